#include "TimeZone.h"

#include <ctime>

long UtcOffsetSecondsAt(const TDateTimeFields& utc) {
    tzset();
    tm u{};
    u.tm_year = utc.Year - 1900;
    u.tm_mon = utc.Month - 1;
    u.tm_mday = utc.Day;
    u.tm_hour = utc.Hour;
    u.tm_min = utc.Minute;
    u.tm_sec = utc.Second;
    const time_t t = timegm(&u);
    tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return 0; // no rules for this moment: the clock reads as UTC
    return local.tm_gmtoff;
}
