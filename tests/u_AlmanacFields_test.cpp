// The selection of the almanac's fields from a --fields list: the names and groups it takes,
// the order and the repeats, and the messages for names it does not know.
#include "options/u_Options.h"
#include "output/u_AlmanacFields.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> NamesOf(const TAlmanacFields& fields) {
    std::vector<std::string> names;
    for (const TAlmanacField& f : fields.Columns)
        names.push_back(f.Name);
    return names;
}

std::vector<std::string> Selected(const std::string& list,
                                  const std::vector<double>& altitudes = {},
                                  TAlmanacFormat format = TAlmanacFormat::Csv) {
    return NamesOf(SelectAlmanacFields(list, altitudes, format));
}

using TNames = std::vector<std::string>;

// Lists as a user writes them: the fields in the order given, each once where it first
// comes, the groups' fields in the row's order, the date taken as given already.
TEST(AlmanacFields, ListsGiveTheirFieldsInOrder) {
    const struct {
        const char* List;
        TNames Names;
    } cases[] = {
        {"sunrise,sunset", {"sunrise", "sunset"}},
        {"sunset,sunrise", {"sunset", "sunrise"}},
        {"sunrise,sunset,sunrise,sunset,sunrise", {"sunrise", "sunset"}},
        {"date,moonset,date", {"moonset"}},
        {"solar_noon", {"solar_noon"}},
        {"twilights",
         {"astronomical_dawn", "nautical_dawn", "civil_dawn", "civil_dusk", "nautical_dusk",
          "astronomical_dusk"}},
        {"golden_hour", {"end_of_golden_hour", "start_of_golden_hour"}},
        {"blue_hour", {"end_of_morning_blue_hour", "start_of_evening_blue_hour"}},
        {"moon",
         {"moonrise", "moonset", "moon_state", "moon_fraction", "moon_phase", "moon_phase_name"}},
        {"phases", {"phase_events"}},
        {"moon_phase_name,moon,phases",
         {"moon_phase_name", "moonrise", "moonset", "moon_state", "moon_fraction", "moon_phase",
          "phase_events"}},
        {"everyday",
         {"civil_dawn", "sunrise", "solar_noon", "sunset", "civil_dusk", "day_length_s",
          "moonrise", "moonset", "moon_phase_name"}},
        {"sun",
         {"astronomical_dawn", "nautical_dawn", "civil_dawn", "end_of_morning_blue_hour",
          "sunrise", "end_of_golden_hour", "solar_noon", "start_of_golden_hour", "sunset",
          "start_of_evening_blue_hour", "civil_dusk", "nautical_dusk", "astronomical_dusk",
          "day_length_s"}},
        {"states",
         {"astronomical_state", "nautical_state", "civil_state", "blue_hour_state",
          "sunrise_sunset_state", "golden_hour_state", "moon_state"}},
        {"sunset,golden_hour,sunrise_sunset_state,offsets",
         {"sunset", "end_of_golden_hour", "start_of_golden_hour", "sunrise_sunset_state",
          "offsets"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Selected(c.List), c.Names) << c.List;
}

// The extra altitudes' fields are named by the altitude in its shortest form, in the order of
// the altitudes; without an altitude there are none.
TEST(AlmanacFields, AltitudeFields) {
    const std::vector<double> altitudes = {6, -0.25};
    EXPECT_EQ(Selected("altitudes", altitudes),
              (TNames{"sun_at_6_morning", "sun_at_6_evening", "sun_at_6_state",
                      "sun_at_-0.25_morning", "sun_at_-0.25_evening", "sun_at_-0.25_state"}));
    EXPECT_EQ(Selected("sun_at_-0.25_evening,states", altitudes),
              (TNames{"sun_at_-0.25_evening", "astronomical_state", "nautical_state",
                      "civil_state", "blue_hour_state", "sunrise_sunset_state",
                      "golden_hour_state", "sun_at_6_state", "sun_at_-0.25_state",
                      "moon_state"}));
    EXPECT_EQ(Selected("altitudes"), TNames{});
    const TAlmanacFields one = SelectAlmanacFields("sun_at_6_evening", altitudes,
                                                   TAlmanacFormat::Json);
    ASSERT_EQ(one.Set.Altitudes.size(), 2u);
    EXPECT_FALSE(one.Set.Altitudes[0].Morning);
    EXPECT_TRUE(one.Set.Altitudes[0].Evening);
    EXPECT_FALSE(one.Set.Altitudes[1].Evening);
}

// "all" is every field, as the CSV and JSON rows have them by default; in text the states,
// which the full table shows in the events' cells, are left out. Only "all" makes the full
// table.
TEST(AlmanacFields, AllAndTheDefaults) {
    const std::vector<double> altitudes = {10};
    const TNames every = NamesOf(AllAlmanacFields(altitudes, TAlmanacFormat::Csv));
    EXPECT_EQ(every.size(), 32u);
    EXPECT_EQ(every.front(), "offsets");
    EXPECT_EQ(every.back(), "season_events");
    EXPECT_EQ(Selected("all", altitudes), every);
    EXPECT_EQ(Selected("moon_phase,all", altitudes).front(), "moon_phase");
    EXPECT_EQ(Selected("moon_phase,all", altitudes).size(), every.size());
    TNames text;
    for (const std::string& name : every)
        if (!name.ends_with("_state"))
            text.push_back(name);
    EXPECT_EQ(Selected("all", altitudes, TAlmanacFormat::Text), text);
    EXPECT_EQ(NamesOf(AllAlmanacFields(altitudes, TAlmanacFormat::Text)), text);
    EXPECT_TRUE(SelectAlmanacFields("all", altitudes, TAlmanacFormat::Text).Full);
    EXPECT_FALSE(SelectAlmanacFields("sun,moon,phases", altitudes, TAlmanacFormat::Text).Full);
    EXPECT_EQ(NamesOf(DefaultAlmanacFields(altitudes, TAlmanacFormat::Text)),
              Selected("everyday", altitudes));
    EXPECT_FALSE(DefaultAlmanacFields(altitudes, TAlmanacFormat::Text).Full);
    for (const TAlmanacFormat format : {TAlmanacFormat::Csv, TAlmanacFormat::Json}) {
        EXPECT_EQ(NamesOf(DefaultAlmanacFields(altitudes, format)), every);
        EXPECT_TRUE(DefaultAlmanacFields(altitudes, format).Full);
    }
}

// A name that is no field nor group: one message naming --fields and the name, with the field
// it belongs to (an azimuth or altitude column) or a near name; an empty name in the list.
TEST(AlmanacFields, UnknownNames) {
    const struct {
        const char* List;
        const char* Message;
    } cases[] = {
        {"sunrse", "unknown field 'sunrse' for --fields; did you mean 'sunrise'?"},
        {"sunrise,Sunset", "unknown field 'Sunset' for --fields; did you mean 'sunset'?"},
        {"twilight", "unknown field 'twilight' for --fields; did you mean 'twilights'?"},
        {"sunrise_azimuth_deg",
         "unknown field 'sunrise_azimuth_deg' for --fields; did you mean 'sunrise'?"},
        {"solar_noon_altitude_deg",
         "unknown field 'solar_noon_altitude_deg' for --fields; did you mean 'solar_noon'?"},
        {"phase_event_times",
         "unknown field 'phase_event_times' for --fields; did you mean 'phase_events'?"},
        {"sun_at_7_state", "unknown field 'sun_at_7_state' for --fields; did you mean "
                           "'sun_at_6_state'?"},
        {"weather", "unknown field 'weather' for --fields"},
        {"sunrise,,sunset",
         "invalid list 'sunrise,,sunset' for --fields: expected names separated by commas"},
        {"sunrise,", "invalid list 'sunrise,' for --fields: expected names separated by commas"},
        {"", "invalid list '' for --fields: expected names separated by commas"},
    };
    for (const auto& c : cases) {
        try {
            SelectAlmanacFields(c.List, {6}, TAlmanacFormat::Csv);
            ADD_FAILURE() << c.List << ": taken";
        } catch (const ECommandLineError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
}

} // namespace
