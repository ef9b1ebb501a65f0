// The caches the almanac's callers own: rows computed and written on a cache that earlier
// rows have filled are the rows of a new cache, byte for byte. The rows are compared as their
// JSON text, whose numbers read back as the same doubles, and as their text and CSV lines.
#include "almanac/u_AlmanacRows.h"
#include "output/u_AlmanacOut.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TRequest {
    double Lat, Lon;
    const char* Zone; // none: the fixed offset
    int Year, Month, Day;
    int Days;
    long Offset = 0; // seconds east of UTC
};

TAlmanacTable TableOf(const TRequest& r, TModel model) {
    return {.Lat = r.Lat,
            .Lon = r.Lon,
            .Zone = r.Zone ? *NamedZone(r.Zone) : FixedZone(r.Offset, OffsetText(r.Offset)),
            .Altitude = {-3, 10},
            .Model = model,
            .Height = 0};
}

// The rows' JSON, text and CSV, each on a cache of its own.
std::string ColdText(const TAlmanacTable& table, const std::vector<TAlmanacRow>& rows) {
    std::string text;
    for (const TAlmanacRow& row : rows)
        text += AlmanacRowJson(table, row) + AlmanacRowText(table, row) + AlmanacRowCsv(table, row);
    return text;
}

std::string WarmText(const TAlmanacTable& table, const std::vector<TAlmanacRow>& rows,
                     TRowWriterCache& cache) {
    std::string text;
    for (const TAlmanacRow& row : rows)
        for (TAlmanacFormat format :
             {TAlmanacFormat::Json, TAlmanacFormat::Text, TAlmanacFormat::Csv})
            text += AlmanacRow(table, row, format, cache);
    return text;
}

// Requests in an order that makes the caches carry values: the same days at other places
// (the Moon's phase, a covering sky), a place's next days (the Moon's hours, the place),
// earlier days after later ones, days that start together and end apart, -0 after 0, a place
// that differs in its longitude alone, zones with and without changes ahead, days across a
// change of the clocks, and years past the zones' listed changes.
const TRequest Requests[] = {
    {51.48, -0.01, "Europe/London", 2025, 3, 28, 5},
    {51.48, -0.01, "Europe/London", 2025, 4, 2, 3},
    // The same days at a place of the same latitude, further east.
    {51.48, 13.40, "Europe/London", 2025, 4, 2, 3},
    // A day that starts at the same moment as London's and is an hour longer.
    {51.48, -0.01, "Europe/London", 2025, 3, 30, 1},
    {5.32, -4.03, "Africa/Abidjan", 2025, 3, 30, 1},
    // Nuuk's day on which the clocks go forward in the evening: it starts, and has its noon,
    // where the day of a fixed -02:00 does, and is an hour shorter; a last quarter falls in the
    // hour that only the fixed day has.
    {64.18, -51.72, "America/Nuuk", 2065, 3, 28, 1},
    {64.18, -51.72, nullptr, 2065, 3, 28, 1, -2 * 3600},
    {-33.87, 151.21, "Australia/Sydney", 2025, 3, 28, 5},
    {69.65, 18.96, "Europe/Oslo", 2025, 5, 20, 10},
    {51.48, -0.01, "Europe/London", 2025, 3, 20, 10},
    // The same days as London's, whose equinox the next place of the day takes from the cache.
    {5.32, -4.03, "Africa/Abidjan", 2025, 3, 19, 3},
    {0.0, 0.0, "UTC", 2025, 6, 1, 2},
    {-0.0, -0.0, "UTC", 2025, 6, 1, 2},
    {47.56, -52.71, "America/St_Johns", 2025, 11, 1, 4},
    {40.71, -74.01, "America/New_York", 2025, 11, 1, 4},
    {-13.83, -171.76, "Pacific/Apia", 2011, 12, 28, 5},
    {51.48, -0.01, "Europe/London", 2600, 3, 25, 10},
    {-77.85, 166.67, "Antarctica/McMurdo", 2025, 12, 20, 3},
};

class AlmanacCache : public testing::TestWithParam<TModel> {};

TEST_P(AlmanacCache, WarmCachesGiveTheRowsOfColdOnes) {
    TAlmanacCache cache;
    TRowWriterCache writerCache;
    for (const TRequest& r : Requests) {
        const TAlmanacTable table = TableOf(r, GetParam());
        const TDateTime first = EncodeDate(r.Year, r.Month, r.Day);
        const std::vector<TAlmanacRow> warm = ComputeAlmanacRows(table, first, r.Days, cache);
        const std::vector<TAlmanacRow> cold = ComputeAlmanacRows(table, first, r.Days);
        ASSERT_EQ(warm.size(), cold.size()) << r.Zone << " " << r.Year;
        const std::string expected = ColdText(table, cold);
        EXPECT_EQ(ColdText(table, warm), expected) << r.Zone << " " << r.Year;
        EXPECT_EQ(WarmText(table, cold, writerCache), expected) << r.Zone << " " << r.Year;
    }
}

// One day at a time, as a chart asks for its days, with the days of other places between.
TEST_P(AlmanacCache, DayByDayOnOneCache) {
    TAlmanacCache cache;
    const TAlmanacTable london =
        TableOf({51.48, -0.01, "Europe/London", 2025, 3, 25, 1}, GetParam());
    const TAlmanacTable sydney =
        TableOf({-33.87, 151.21, "Australia/Sydney", 2025, 3, 25, 1}, GetParam());
    const TDateTime first = EncodeDate(2025, 3, 25);
    for (int i = 0; i < 10; ++i)
        for (const TAlmanacTable* table : {&london, &sydney}) {
            const std::vector<TAlmanacRow> warm = ComputeAlmanacRows(*table, first + i, 1, cache);
            EXPECT_EQ(ColdText(*table, warm),
                      ColdText(*table, ComputeAlmanacRows(*table, first + i, 1)))
                << i;
        }
}

// The rows' text, or the error that stopped them, on the cache or on one of their own.
std::string RowsOf(const TRequest& r, TModel model, TAlmanacCache* cache) {
    const TAlmanacTable table = TableOf(r, model);
    const TDateTime first = EncodeDate(r.Year, r.Month, r.Day);
    try {
        return ColdText(table, cache ? ComputeAlmanacRows(table, first, r.Days, *cache)
                                     : ComputeAlmanacRows(table, first, r.Days));
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// Requests one after another on one cache. The local days of zones at +14 and -12 reach far
// into the UTC days beside them, and a place far from its zone's meridian has its solar day
// hours from its clock's: each request needs a sky over a span of its own, which may start or
// end inside the margin of the one before it.
struct TSequence {
    const char* What;
    std::vector<TRequest> Requests;
};

const TSequence Sequences[] = {
    {"Auckland's days at Mexico's longitude, then Guayaquil's days in the mid-Pacific",
     {{15.1474, -102.9375, "Pacific/Auckland", 2026, 7, 24, 3},
      {8.0073, -151.5408, "America/Guayaquil", 2026, 7, 21, 5}}},
    {"Chatham's day in Colorado, then Guayaquil's days in the South China Sea",
     {{39.9688, -105.3323, "Pacific/Chatham", 2026, 7, 22, 1},
      {17.3375, 113.8066, "America/Guayaquil", 2026, 7, 19, 2}}},
    {"+14 in the Pacific, then Chatham's days in Siberia",
     {{-30.9063, -151.7712, "Etc/GMT-14", 2026, 7, 18, 5},
      {59.8667, 78.5687, "Pacific/Chatham", 2026, 7, 16, 3}}},
    {"-12 in New Guinea, then Chatham's days in the Indian Ocean",
     {{-9.331, 144.3406, "Etc/GMT+12", 2026, 7, 24, 1},
      {1.0516, 52.9785, "Pacific/Chatham", 2026, 7, 23, 5}}},
    {"Kiritimati and Baker Island on the same dates, a day and two hours apart",
     {{1.87, -157.36, "Pacific/Kiritimati", 2026, 3, 10, 2},
      {0.19, -176.48, "Etc/GMT+12", 2026, 3, 10, 2}}},
    {"+14:00 at the date line's east side, -12:00 at its west side",
     {{-16.5, -179.9, nullptr, 2026, 9, 1, 3, 14 * 3600},
      {-16.5, 179.9, nullptr, 2026, 9, 1, 3, -12 * 3600}}},
    {"days that touch: a place's next days",
     {{1.87, -157.36, "Pacific/Kiritimati", 2026, 7, 1, 3},
      {1.87, -157.36, "Pacific/Kiritimati", 2026, 7, 4, 3}}},
    {"days that overlap",
     {{0.19, -176.48, "Etc/GMT+12", 2026, 7, 1, 6}, {-40.0, 176.0, "Etc/GMT+12", 2026, 7, 4, 6}}},
    {"days a few days apart",
     {{8.0073, -151.5408, "America/Guayaquil", 2026, 7, 14, 3},
      {8.0073, -151.5408, "America/Guayaquil", 2026, 7, 21, 5}}},
    {"days half a year apart",
     {{15.1474, -102.9375, "Pacific/Auckland", 2026, 7, 24, 3},
      {15.1474, -102.9375, "Pacific/Auckland", 2027, 1, 24, 3}}},
    {"a day inside forty",
     {{1.87, -157.36, "Pacific/Kiritimati", 2026, 6, 15, 40},
      {-17.5, 170.0, "Etc/GMT+12", 2026, 7, 1, 1}}},
    {"polar days: McMurdo in its summer, then Tromso in its winter",
     {{-77.85, 166.67, "Antarctica/McMurdo", 2025, 12, 19, 4},
      {69.65, 18.96, "Europe/Oslo", 2025, 12, 17, 4}}},
    // How a chart asks: the day before, the days, the day after.
    {"a chart's days in a zone at +14",
     {{1.87, -157.36, "Pacific/Kiritimati", 2026, 2, 27, 1},
      {1.87, -157.36, "Pacific/Kiritimati", 2026, 2, 28, 3},
      {1.87, -157.36, "Pacific/Kiritimati", 2026, 3, 3, 1}}},
    {"a chart's days at -12:00 on the far side of the date line",
     {{-16.5, 179.9, nullptr, 2026, 2, 27, 1, -12 * 3600},
      {-16.5, 179.9, nullptr, 2026, 2, 28, 1, -12 * 3600},
      {-16.5, 179.9, nullptr, 2026, 3, 1, 1, -12 * 3600}}},
    // How the almanac asks: blocks of days, one after the other.
    {"the almanac's blocks of days",
     {{1.87, -157.36, "Pacific/Kiritimati", 2026, 1, 1, AlmanacBlockDays},
      {1.87, -157.36, "Pacific/Kiritimati", 2026, 4, 11, AlmanacBlockDays},
      {1.87, -157.36, "Pacific/Kiritimati", 2026, 7, 20, 20}}},
};

// Each request's rows through a shared cache are its rows alone, byte for byte, whatever came
// before it, in the order given and in the reverse order.
TEST_P(AlmanacCache, EachRequestGetsTheRowsItGetsAloneInEitherOrder) {
    for (const TSequence& sequence : Sequences)
        for (const bool reversed : {false, true}) {
            std::vector<TRequest> requests = sequence.Requests;
            if (reversed)
                std::reverse(requests.begin(), requests.end());
            TAlmanacCache cache;
            for (std::size_t i = 0; i < requests.size(); ++i) {
                const std::string alone = RowsOf(requests[i], GetParam(), nullptr);
                ASSERT_EQ(alone.rfind("{", 0), 0u) << sequence.What << ": " << alone;
                EXPECT_EQ(RowsOf(requests[i], GetParam(), &cache), alone)
                    << sequence.What << (reversed ? ", reversed" : "") << ", request " << i;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Models, AlmanacCache, testing::Values(TModel::Classic, TModel::Precise),
                         [](const testing::TestParamInfo<TModel>& info) {
                             return std::string(ModelName(info.param));
                         });

} // namespace
