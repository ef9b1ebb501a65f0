// A whole calculation pass through the window's code (ReadPassInputs, RunCalculationPass),
// from fuzzed latitude, longitude and offset texts and a fuzzed local moment within the
// pickers' range. Every input ends in the three results or in the conversion error; every
// result that comes out holds what the reports promise: no "nan" or "inf", azimuths from 0 to
// 360, moonrise and moonset inside the UTC day, the Sun's events about its noon, 13 and 10
// lines.
#include "astronomy/Lumitra.h"
#include "platform/TextConvert.h"
#include "reports/u_Pass.h"
#include "tests/ReportLines.h"
#include "tools/u_PassInputs.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Every number after "az: " and after "Azimuth:\t" lies from 0 to 360.
void CheckAzimuths(const std::string& text) {
    for (const char* mark : {"az: ", "Azimuth:\t"}) {
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + 1)) {
            const double az = std::strtod(text.c_str() + at + std::strlen(mark), nullptr);
            Check(az >= 0 && az <= 360);
        }
    }
}

void CheckText(const std::string& text, std::size_t lines) {
    Check(ReportLines(text).size() == lines);
    for (const char* bad : {"nan", "NAN", "inf", "INF"})
        Check(text.find(bad) == std::string::npos);
    CheckAzimuths(text);
}

// Solar noon within half a day (and the equation of time) of the moment, midnight half a day
// before it, every morning event paired with its evening one and both symmetric about noon.
// Beyond a million degrees of longitude a double no longer holds the solar day.
void CheckSunTimes(const TPassInputs& in) {
    if (std::fabs(in.Lon) > 1e6)
        return;
    const TSunTimes t = ComputeSunTimes(in.Utc, in.Lat, in.Lon);
    Check(std::fabs(t[SolarNoon].Time - in.Utc) <= 0.5 + 0.013);
    Check(std::fabs(t[SolarMidnight].Time - (t[SolarNoon].Time - 0.5)) <= 1e-9);
    for (std::size_t i = 2; i < t.size(); i += 2) {
        Check((t[i].Time == 0) == (t[i + 1].Time == 0));
        if (t[i].Time == 0)
            continue;
        Check(t[i].Time <= t[SolarNoon].Time && t[SolarNoon].Time <= t[i + 1].Time);
        Check(std::fabs((t[i].Time + t[i + 1].Time) / 2 - t[SolarNoon].Time) <= 1e-6);
    }
}

// The input: 4 bytes of day, 4 bytes of millisecond of the day, then the latitude, longitude
// and offset texts separated by line feeds.
struct TFuzzPass {
    TDateTime Date = 0, Time = 0;
    std::string Lat, Lon, Offset;
};

TFuzzPass Split(const std::uint8_t* data, std::size_t size) {
    TFuzzPass p;
    if (size < 8)
        return p;
    std::uint32_t day = 0, ms = 0;
    std::memcpy(&day, data, 4);
    std::memcpy(&ms, data + 4, 4);
    const double firstDay = EncodeDate(1, 1, 1), lastDay = EncodeDate(9999, 12, 31);
    p.Date = firstDay + day % std::uint32_t(lastDay - firstDay + 1);
    p.Time = (ms % 86400000u) / MillisecondsPerDay;
    std::string rest(reinterpret_cast<const char*>(data + 8), size - 8);
    std::string* fields[] = {&p.Lat, &p.Lon, &p.Offset};
    std::size_t field = 0;
    for (char c : rest) {
        if (c == '\n' && field < 2)
            ++field;
        else
            *fields[field] += c;
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TFuzzPass p = Split(data, size);
    TPassInputs in{};
    try {
        in = ReadPassInputs(p.Lat, p.Lon, p.Date, p.Time, p.Offset);
    } catch (const EConvertError&) {
        return 0;
    }
    try {
        const TDateTime t0 = DayStart(in.Utc);
        const TMoonTimes moonTimes = ComputeMoonTimes(in.Utc, in.Lat, in.Lon);
        for (TDateTime e : {moonTimes.Rise, moonTimes.Set})
            Check(e == 0 || (e >= t0 && e <= t0 + 1));
        CheckSunTimes(in);
        TMemoryImage picture(100, 100);
        RunCalculationPass(
            in, {
                    .BeginMoon = nullptr,
                    .Moon = [&](const TMoonRecord& m) { CheckText(MoonReport(m, in.Offset), 13); },
                    .Picture = &picture,
                    .BeginSun = nullptr,
                    .Sun = [&](const TSunRecord& s) { CheckText(SunReport(s, in.Offset), 10); },
                });
        Check(picture.Picture.Width() == 100 && picture.Picture.Height() == 100);
    } catch (const EConvertError&) {
    }
    return 0;
}
