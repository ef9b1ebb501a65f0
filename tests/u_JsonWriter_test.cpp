// The JSON writer: the report's numbers and strings in the forms the report has always had,
// the rows' strings, the indented layout against nlohmann::json's, and the whole report read
// back and written again by that library.
#include "output/u_Json.h"
#include "output/u_JsonWriter.h"
#include "reports/u_PassResult.h"
#include "tools/u_PassInputs.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using TOrderedJson = nlohmann::ordered_json;

std::string FloatText(double value) {
    std::string out;
    {
        TJsonWriter w(out);
        PutFloatNumber(w, value);
    }
    return out;
}

std::string Utf8Text(const std::string& text) {
    std::string out;
    {
        TJsonWriter w(out);
        PutUtf8String(w, text);
    }
    return out;
}

std::string RowText(const std::string& text) {
    std::string out;
    {
        TJsonWriter w(out);
        PutString(w, text);
    }
    return out;
}

// The report's numbers keep their forms: a point on whole numbers, fixed from 1e-4 up to
// 1e15 and an exponent of two digits beyond, Grisu2's digits where they are not the shortest
// (1e23) or not the nearest, null for what is not finite.
TEST(JsonWriter, FloatNumberEdges) {
    const struct {
        double Value;
        const char* Text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.0, "-2.0"},
        {100.0, "100.0"},
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e14, "100000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {1e15, "1e+15"},
        {1.5e15, "1.5e+15"},
        {1e23, "9.999999999999999e+22"},
        {1e100, "1e+100"},
        {402272.7488824467, "402272.74888244667"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatText(c.Value), c.Text);
}

// The report's strings: the short escapes, the other control characters as \u00xx, UTF-8
// as it is, each maximal subpart of a broken sequence as U+FFFD.
TEST(JsonWriter, Utf8Strings) {
    const struct {
        std::string Text, Json;
    } cases[] = {
        {"a\tb\x01\"\\\xC3\xA9", "\"a\\tb\\u0001\\\"\\\\\xC3\xA9\""},
        {"\b\f\n\r\x1F\x7F", "\"\\b\\f\\n\\r\\u001f\x7F\""},
        {"a\xE2\x82z\xFF", "\"a\xEF\xBF\xBDz\xEF\xBF\xBD\""},
        {"\xC0\xAF\t\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\\t\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"Europe/\xF4\x90\x80\x80", "\"Europe/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8Text(c.Text), c.Json) << testing::PrintToString(c.Text);
}

// The rows' strings: every control character as \u00xx, UTF-8 as it is.
TEST(JsonWriter, RowStrings) {
    const struct {
        std::string Text, Json;
    } cases[] = {
        {"Europe/Berlin", "\"Europe/Berlin\""},
        {"", "\"\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"a\tb\nc\x01\x1F\x7F", "\"a\\u0009b\\u000ac\\u0001\\u001f\x7F\""},
        {std::string("\0x", 2), "\"\\u0000x\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x99", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x99\""},
        // each maximal subpart of a broken sequence as U+FFFD
        {"\xC3\xA9\xFF\xE2\x82", "\"\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"a\xC0\x80\n\xE2\x82z", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\\u000a\xEF\xBF\xBDz\""},
        {"Europe/\xFF", "\"Europe/\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowText(c.Text), c.Json);
}

// The indented layout against the library's dump(2): nesting, an empty object, null, and
// more than the writer's buffer holds, with a string longer than half of it.
TEST(JsonWriter, IndentedLayoutEqualsTheLibrary) {
    std::vector<std::string> keys;
    for (int i = 0; i < 500; ++i)
        keys.push_back(std::string(1, 'n').append(std::to_string(i)));
    std::string out;
    TOrderedJson expected;
    {
        TJsonWriter w(out);
        OpenIndentedObject(w);
        PutIndentedKey(w, "a");
        PutFloatNumber(w, 1.0);
        PutIndentedKey(w, "empty");
        OpenIndentedObject(w);
        CloseIndentedObject(w);
        PutIndentedKey(w, "inner");
        OpenIndentedObject(w);
        PutIndentedKey(w, "none");
        PutNull(w);
        const std::string longText(3000, 'x');
        PutIndentedKey(w, "long");
        PutUtf8String(w, longText);
        for (int i = 0; i < 500; ++i) {
            PutIndentedKey(w, keys[std::size_t(i)]);
            PutFloatNumber(w, i / 7.0);
        }
        CloseIndentedObject(w);
        CloseIndentedObject(w);
        expected["a"] = 1.0;
        expected["empty"] = TOrderedJson::object();
        TOrderedJson inner;
        inner["none"] = nullptr;
        inner["long"] = longText;
        for (int i = 0; i < 500; ++i)
            inner[keys[std::size_t(i)]] = i / 7.0;
        expected["inner"] = inner;
    }
    EXPECT_EQ(out, expected.dump(2));
}

// Whole reports read back and written again by the library give the same bytes: places on
// both sides of the equator and the date line, the poles, days without a rise or a set,
// offsets of every kind, both models and zone names that need escaping.
TEST(JsonWriter, ReportIsTheLibrarysText) {
    const struct {
        const char *Lat, *Lon, *Offset;
        double Date, Time;
        const char* Zone;
    } cases[] = {
        {"52.52", "13.405", "+02:00", 45464, 0.6, "Europe/Berlin"},
        {"-33.87", "151.21", "+10:00", 45300, 0.25, "Australia/Sydney"},
        {"78.22", "15.65", "+02:00", 45444, 0.5, "Arctic/Longyearbyen"},
        {"-90", "0", "+00:00", 45280, 0.1, "Antarctica/Troll"},
        {"90", "180", "+14:00", 45000, 0.999, "Pacific/Kiritimati"},
        {"27.7", "85.3", "+05:45", 44000, 0.3, "Asia/Kathmandu"},
        {"-9.8", "-139", "-09:30", 46000, 0.75, "Pacific/Marquesas"},
        {"0", "-179.99", "-12:00", 42000, 0, "Etc/GMT+12"},
        {"-45.86", "-67.5", "-03:00", 43000, 0.4, "America/Argentina/ComodRivadavia"},
        {"10", "20", "+01:00", 45100, 0.5, "odd\tzone \"name\"\x01\\"},
        {"10", "20", "+01:00", 45100, 0.5, ""},
    };
    for (const auto& c : cases) {
        const TPassInputs in = ReadPassInputs(c.Lat, c.Lon, c.Date, c.Time, c.Offset);
        for (const bool precise : {false, true}) {
            const TPassResult r = precise ? RunPrecisePass(in, 0, nullptr) : RunPass(in, nullptr);
            const std::string report = ReportJson(in, c.Date + c.Time, r.Moon, r.Sun, c.Zone,
                                                  precise ? "precise" : "classic");
            EXPECT_EQ(report, TOrderedJson::parse(report).dump(2) + "\n") << c.Lat << " " << c.Lon;
        }
    }
}

// A zone that is not UTF-8 (from TZ) is written with U+FFFD for each broken sequence: the
// report reads back, the rest of its bytes as with a zone of those bytes made valid.
TEST(JsonWriter, ReportReplacesWhatIsNotUtf8InAZone) {
    const TPassInputs in = ReadPassInputs("1", "2", 45000, 0.5, "+00:00");
    const TPassResult r = RunPass(in, nullptr);
    const struct {
        std::string Zone, Read;
    } cases[] = {
        {"Odd\xFFName", "Odd\uFFFDName"},
        {"Odd\xE2\x82", "Odd\uFFFD"},
        {"\xC0\xAFzone", "\uFFFD\uFFFDzone"},
        {"/tmp/\xED\xA0\x80/zone", "/tmp/\uFFFD\uFFFD\uFFFD/zone"},
    };
    for (const auto& c : cases) {
        const std::string report = ReportJson(in, 45000.5, r.Moon, r.Sun, c.Zone);
        const TOrderedJson read = TOrderedJson::parse(report);
        EXPECT_EQ(read.at("input").at("zone"), c.Read) << testing::PrintToString(c.Zone);
        EXPECT_EQ(report, ReportJson(in, 45000.5, r.Moon, r.Sun,
                                     read.at("input").at("zone").get<std::string>()));
    }
}

} // namespace
