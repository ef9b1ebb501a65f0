// The caches the almanac's callers own: rows computed and written on a cache that earlier
// rows have filled are the rows of a new cache, byte for byte. The rows are compared as their
// JSON text, whose numbers read back as the same doubles, and as their text and CSV lines.
#include "almanac/u_AlmanacRows.h"
#include "output/u_AlmanacOut.h"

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

INSTANTIATE_TEST_SUITE_P(Models, AlmanacCache, testing::Values(TModel::Classic, TModel::Precise),
                         [](const testing::TestParamInfo<TModel>& info) {
                             return std::string(ModelName(info.param));
                         });

} // namespace
