// Sets the regional separators for one test and restores the defaults after it.
#pragma once

#include "platform/TextFormat.h"

struct RegionalGuard {
    RegionalGuard(const char* decimal, const char* time) { SetRegionalSettings({decimal, time}); }
    ~RegionalGuard() { SetRegionalSettings(TRegionalSettings{}); }
};
