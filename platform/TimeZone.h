// The machine's time-zone rules, from the C library (the TZ variable or the system zone).
#pragma once

#include "DateTime.h"

// The offset of the local clock from UTC, in seconds (east positive), that the machine's
// current zone and its daylight-saving rules put in force at the UTC moment given by the
// fields. The zone is read afresh at each call, so a change of TZ takes effect at once.
long UtcOffsetSecondsAt(const TDateTimeFields& utc);
