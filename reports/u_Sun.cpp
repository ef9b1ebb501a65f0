/*
 * Builds the Sun record from the classic engine and writes the Sun report from it.
 * ComputeSunRecord stores each event under its index in TSunTimes, and SunReport picks five of
 * them through SunReportEvents, so the table decides which lines appear and in what order.
 */
#include "u_Sun.h"

#include "../platform/TextFormat.h"
#include "../tools/u_CommonTools.h"

const std::array<TSunReportEvent, 5> SunReportEvents = {{
    {"Dawn", CivilDawn, false},
    {"Rise", Sunrise, false},
    {"Noon", SolarNoon, true},
    {"Set", Sunset, false},
    {"Dusk", CivilDusk, false},
}};

// Listed in the order of the day, each entry tied to its index by name. With too few entries the
// array would still compile, its last ones value-initialised.
const std::array<TSunTimeName, SunTimeCount> SunTimesOfTheDay = {{
    {SolarMidnight, "solar_midnight"},
    {AstronomicalDawn, "astronomical_dawn"},
    {NauticalDawn, "nautical_dawn"},
    {CivilDawn, "civil_dawn"},
    {Sunrise, "sunrise"},
    {EndOfSunrise, "end_of_sunrise"},
    {EndOfGoldenHour, "end_of_golden_hour"},
    {SolarNoon, "solar_noon"},
    {StartOfGoldenHour, "start_of_golden_hour"},
    {StartOfSunset, "start_of_sunset"},
    {Sunset, "sunset"},
    {CivilDusk, "civil_dusk"},
    {NauticalDusk, "nautical_dusk"},
    {AstronomicalDusk, "astronomical_dusk"},
}};

namespace {

TSkyEvent SunEventAt(TDateTime time, const TObserver& place) {
    const TSunPosition p = ComputeSunPosition(time, place);
    return {time, AzimuthFromNorth(p.Azimuth), Degrees(p.Altitude)};
}

} // namespace

TSunRecord ComputeSunRecord(TDateTime utc, double lat, double lng) {
    const TObserver place = ObserverAt(lat, lng);
    const TSunTimes times = ComputeSunTimes(utc, lat, lng);
    const TSunNow now = ComputeSunNow(utc, place);
    TSunRecord sun{
        .Times = {},
        .Azimuth = AzimuthFromNorth(now.Position.Azimuth),
        .Altitude = Degrees(now.Position.Altitude),
        .Shadow = ShadowLength(now.Position.Altitude),
        .RightAscension = RightAscensionDegrees(now.Coords.RA),
        .Declination = Degrees(now.Coords.Dec),
    };
    for (std::size_t i = 0; i < times.size(); ++i)
        if (times[i].Time != 0)
            sun.Times[i] = SunEventAt(times[i].Time, place);
    return sun;
}

std::string SunReport(const TSunRecord& sun, double offset) {
    std::string text;
    for (const TSunReportEvent& e : SunReportEvents) {
        const TMaybeEvent& event = sun.Times[e.Entry];
        // The altitude is read only when the event exists. The suffix lands inside the brackets,
        // after the degree sign, as in "[az: 180.00° alt: 61.50]".
        const std::string suffix =
            e.WithAltitude && event ? Format(" alt: %.2f", event->Altitude) : std::string();
        text += EventLine(e.Label, event, offset, suffix) + "\r\n";
    }
    // Each event line already ends in "\r\n", so the one added here makes a blank line; nothing
    // follows the shadow.
    return text + "\r\n" + "Azimuth:" + "\t" + Format("%.2f", sun.Azimuth) + "\r\n" +
           "Altitude:" + "\t" + Format("%.2f", sun.Altitude) + "\r\n" + "\r\n" + "Shadow:" + "\t" +
           ShadowText(sun.Shadow);
}

std::string SunReport(TDateTime utc, double offset, double lat, double lng) {
    return SunReport(ComputeSunRecord(utc, lat, lng), offset);
}
