// The report as one JSON object, written from the records of a pass.
#pragma once

#include "../platform/DateTime.h"
#include "../reports/u_Moon.h"
#include "../reports/u_Sun.h"
#include "../tools/u_PassInputs.h"

#include <string>

// One JSON object with a final line end: the model, the inputs as understood (with the local
// moment they were read from) and every value of both records as numbers in full precision:
// times in ISO 8601, UTC and local at the input's offset (an event null as a whole when it
// does not happen), angles in degrees (azimuths from the north through the east), the
// distance in kilometres, shadows in metres (null while the body is down).
// docs/json-and-csv.md lists every key.
std::string ReportJson(const TPassInputs& in, TDateTime local, const TMoonRecord& moon,
                       const TSunRecord& sun, const std::string& zone = "",
                       const char* model = "classic");

// A moment as "YYYY-MM-DDTHH:MM:SS.mmm", rounded to the millisecond, followed by the suffix.
std::string IsoTimeText(TDateTime moment, const std::string& suffix);

// The ISO 8601 designator of the shift the program applies for an offset: the whole hours
// and the rounded minutes, as "+HH:MM" or "-HH:MM"; empty for a shift of a day or more,
// which the designator cannot express.
std::string OffsetDesignator(double offset);
