/*
 * Converts between calendar fields and a linear day count, and reads the system clock as such a
 * count. Encoding checks the fields, turns the date into days since 1970 and shifts them to the
 * 1899 origin, then adds the time as a fraction of a day. Decoding runs the other way, rounding to
 * milliseconds before it splits off the day.
 */
#include "DateTime.h"

#include "TextConvert.h"

#include <cmath>
#include <ctime>

namespace {

// Days from 1970-01-01 to 1899-12-30, the origin of the day count.
constexpr std::int64_t UnixEpochDay = 25569;

// Proleptic Gregorian date to days since 1970-01-01, for any year.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Counts years from March, so that a leap day comes last in its year and January and February
    // belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days, and 719468 is the days from 0000-03-01 to 1970-01-01.
    // For 2000-03-01, era is 5 and doe 0, giving 730485 - 719468 = 11017.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // Division truncates toward zero, so negative days are lowered first to get the floor; doe
    // then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// DecodeDateTime splits moments within ten billion days of the origin (some 27 million
// years), where the millisecond count still fits a 64-bit integer.
constexpr double DecodableDays = 1e10;

} // namespace

TDateTime DayStart(TDateTime v) {
    return std::floor(v);
}

TDateTime TimeOfDayPart(TDateTime v) {
    return v - std::floor(v);
}

TDateTime AddDays(TDateTime v, std::int32_t n) {
    return v + n;
}

TDateTime AddHours(TDateTime v, double n) {
    return (v * HoursPerDay + n) / HoursPerDay;
}

TDateTime AddMinutes(TDateTime v, double n) {
    return (v * MinutesPerDay + n) / MinutesPerDay;
}

TDateTime AddMilliseconds(TDateTime v, double n) {
    return (v * MillisecondsPerDay + n) / MillisecondsPerDay;
}

bool IsValidDate(int year, int month, int day) {
    // The month is checked before DaysInMonth uses it as an array index.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           millisecond >= 0 && millisecond < 1000;
}

TDateTime EncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day))
        throw EConvertError("Invalid argument to date encode");
    return static_cast<double>(DaysFromCivil(year, month, day) + UnixEpochDay);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (!IsValidTime(hour, minute, second, millisecond))
        throw EConvertError("Invalid argument to time encode");
    return ((hour * 60 + minute) * 60000.0 + second * 1000.0 + millisecond) / MillisecondsPerDay;
}

TDateTime EncodeDateTime(const TDateTimeFields& f) {
    return EncodeDate(f.Year, f.Month, f.Day) +
           EncodeTime(f.Hour, f.Minute, f.Second, f.Millisecond);
}

TDateTimeFields DecodeDateTime(TDateTime v) {
    // Rounding before the split lets a time just short of midnight carry into the next day,
    // instead of giving hour 24.
    const double ms = std::nearbyint(v * MillisecondsPerDay);
    // The floor keeps the time of day positive before the origin: -0.25 gives day -1 and 18:00.
    const double day = std::floor(ms / MillisecondsPerDay);
    // Written as a negation so that NaN, which fails every comparison, is refused too, before the
    // casts to integers.
    if (!(std::fabs(day) <= DecodableDays))
        throw InvalidJulianDateError(v + 2415018.5);
    const auto msOfDay = static_cast<std::int64_t>(ms - day * MillisecondsPerDay);
    TDateTimeFields f{};
    CivilFromDays(static_cast<std::int64_t>(day) - UnixEpochDay, f.Year, f.Month, f.Day);
    f.Hour = static_cast<int>(msOfDay / 3600000);
    f.Minute = static_cast<int>(msOfDay / 60000 % 60);
    f.Second = static_cast<int>(msOfDay / 1000 % 60);
    f.Millisecond = static_cast<int>(msOfDay % 1000);
    return f;
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    TDateTimeFields f{
        local.tm_year + 1900, local.tm_mon + 1,         local.tm_mday, local.tm_hour, local.tm_min,
        local.tm_sec,         int(ts.tv_nsec / 1000000)};
    // EncodeTime would raise for second 60.
    if (f.Second > 59) // a leap second shows as the last millisecond of its minute
        f = {f.Year, f.Month, f.Day, f.Hour, f.Minute, 59, 999};
    return EncodeDateTime(f);
}

TDateTime UtcNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Unix time is already linear in UTC days, so no calendar fields are needed.
    return 25569.0 + (double(ts.tv_sec) * 1000 + double(ts.tv_nsec / 1000000)) / MillisecondsPerDay;
}
