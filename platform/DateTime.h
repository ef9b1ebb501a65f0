// Moments and calendar dates.
//
// A TDateTime is a day count from 1899-12-30 00:00 held in a double; the fraction is the time
// of day. The count is linear for every value, before 1899-12-30 as well: the calendar day of
// v starts at floor(v), and the Julian date is always v + 2415018.5. Calendar fields are
// proleptic Gregorian; dates can be built for the years 1 to 9999.
#pragma once

#include <cstdint>

using TDateTime = double;

constexpr double HoursPerDay = 24.0;
constexpr double MinutesPerDay = 1440.0;
constexpr double MillisecondsPerDay = 86400000.0;

// The start of the calendar day that holds v (floor of v).
TDateTime DayStart(TDateTime v);
// v - DayStart(v): the time of day, 0 <= result < 1.
TDateTime TimeOfDayPart(TDateTime v);

TDateTime AddDays(TDateTime v, std::int32_t n);
TDateTime AddHours(TDateTime v, double n);
TDateTime AddMinutes(TDateTime v, double n);
TDateTime AddMilliseconds(TDateTime v, double n);

// Calendar fields of a moment; Millisecond is 0..999.
struct TDateTimeFields {
    int Year;
    int Month;
    int Day;
    int Hour;
    int Minute;
    int Second;
    int Millisecond;
};

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);

// The day count of a calendar date; raises EConvertError for a date outside the years 1..9999
// or a day that the month does not have.
TDateTime EncodeDate(int year, int month, int day);
// The fraction of a day of a time of day; raises EConvertError for an invalid time.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(const TDateTimeFields& f);

// The calendar fields of a moment, rounded to the nearest millisecond first (ties to even),
// in the proleptic Gregorian calendar for any year (year 0 before year 1, 10000 after 9999).
// Raises EConvertError with the Julian-date message for a moment more than ten billion days
// from the origin, or one that is not a number.
TDateTimeFields DecodeDateTime(TDateTime v);

// The machine's current local date and time, with milliseconds.
TDateTime Now();
// The UTC moment now, to the millisecond.
TDateTime UtcNow();
