// The JSON writer against nlohmann::json, whose bytes the report and the batch's ids have
// always had: the report's numbers, its strings and its indented layout, the ids' strings
// with broken UTF-8, and the whole report read back and written again by the library.
#include "output/u_Json.h"
#include "output/u_JsonWriter.h"
#include "reports/u_PassResult.h"
#include "tools/u_PassInputs.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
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

std::string Library(double value) {
    return nlohmann::json(value).dump();
}

std::string Utf8Text(const std::string& text, TBadUtf8 bad) {
    std::string out;
    {
        TJsonWriter w(out);
        PutUtf8String(w, text, bad);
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

double FromBits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Where the layouts meet (1e-4 and 1e-5, 1e15 and 1e16), whole numbers, the ends of the
// doubles, and values whose Grisu2 digits are not the shortest (1e23) or not the nearest.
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
    for (const auto& c : cases) {
        EXPECT_EQ(FloatText(c.Value), c.Text);
        EXPECT_EQ(FloatText(c.Value), Library(c.Value)) << c.Text;
        EXPECT_EQ(FloatText(-c.Value), Library(-c.Value)) << c.Text;
    }
}

// Doubles of every kind (random bits), the values a report holds, whole numbers, and the
// doubles next to each power of ten and of two.
TEST(JsonWriter, FloatNumberEqualsTheLibraryOnASample) {
    std::mt19937_64 random(20270105);
    for (int i = 0; i < 2000000; ++i) {
        const double v = FromBits(random());
        ASSERT_EQ(FloatText(v), Library(v)) << Library(v);
    }
    std::uniform_real_distribution<double> angle(-400, 400), fraction(0, 1),
        distance(356000, 407000), offset(-26, 26), shadow(0, 1e6);
    for (int i = 0; i < 300000; ++i)
        for (const double v :
             {angle(random), fraction(random), distance(random), offset(random), shadow(random),
              std::ldexp(fraction(random), -1060), std::round(distance(random) * 1e10)}) {
            ASSERT_EQ(FloatText(v), Library(v)) << Library(v);
        }
    for (int k = -325; k <= 308; ++k) {
        double v = std::pow(10.0, k);
        for (int step = 0; step < 4; ++step) {
            ASSERT_EQ(FloatText(v), Library(v)) << Library(v);
            v = std::nextafter(v, 0.0);
        }
    }
    for (int e = -1074; e <= 1023; ++e)
        for (const double v : {std::ldexp(1.0, e), std::nextafter(std::ldexp(1.0, e), 0.0)})
            ASSERT_EQ(FloatText(v), Library(v)) << Library(v);
}

// A random string of the pieces UTF-8 is checked on: ASCII, control characters, quotes and
// backslashes, valid sequences of each length, and bytes that break one (continuations alone,
// overlong forms, surrogates, past U+10FFFF, sequences cut short, bytes no sequence starts
// with).
std::string RandomText(std::mt19937_64& random) {
    static const std::vector<std::string> pieces = {"a",
                                                    "Z",
                                                    "/",
                                                    " ",
                                                    "\x7F",
                                                    "\"",
                                                    "\\",
                                                    "\t",
                                                    "\n",
                                                    "\b",
                                                    "\f",
                                                    "\r",
                                                    std::string(1, '\0'),
                                                    "\x01",
                                                    "\x1F",
                                                    "\xC3\xA9",
                                                    "\xE2\x82\xAC",
                                                    "\xF0\x9F\x8C\x99",
                                                    "\xED\x9F\xBF",
                                                    "\xF4\x8F\xBF\xBF",
                                                    "\x80",
                                                    "\xBF",
                                                    "\xC0\xAF",
                                                    "\xC1",
                                                    "\xE0\x80\xAF",
                                                    "\xE0\x9F",
                                                    "\xED\xA0\x80",
                                                    "\xF0\x8F\xBF\xBF",
                                                    "\xF4\x90\x80\x80",
                                                    "\xF5",
                                                    "\xFF",
                                                    "\xC3",
                                                    "\xE2\x82",
                                                    "\xF0\x9F\x8C"};
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), count(0, 8);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    for (std::size_t n = count(random); n > 0; --n)
        text += random() % 4 == 0 ? std::string(1, char(byte(random))) : pieces[piece(random)];
    return text;
}

// The ids' strings as the library writes them with replacement, and the report's: the same
// text, or the same refusal.
TEST(JsonWriter, Utf8StringEqualsTheLibrary) {
    std::mt19937_64 random(20270106);
    for (int i = 0; i < 200000; ++i) {
        const std::string text = RandomText(random);
        const nlohmann::json j = text;
        ASSERT_EQ(Utf8Text(text, TBadUtf8::Replace),
                  j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
            << TOrderedJson(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        std::string library;
        try {
            library = j.dump();
        } catch (const nlohmann::json::type_error& e) {
            library = std::string("refused: ") + e.what();
        }
        std::string ours;
        try {
            ours = Utf8Text(text, TBadUtf8::Refuse);
        } catch (const EJsonText& e) {
            ours = std::string("refused: ") + e.what();
        }
        ASSERT_EQ(ours, library);
    }
    EXPECT_EQ(Utf8Text("a\tb\x01\"\\\xC3\xA9", TBadUtf8::Refuse),
              "\"a\\tb\\u0001\\\"\\\\\xC3\xA9\"");
    EXPECT_EQ(Utf8Text("a\xE2\x82z\xFF", TBadUtf8::Replace), "\"a\xEF\xBF\xBDz\xEF\xBF\xBD\"");
}

// The rows' strings: every control character as \u00xx, every other byte as it is.
TEST(JsonWriter, RowStrings) {
    const struct {
        std::string Text, Json;
    } cases[] = {
        {"Europe/Berlin", "\"Europe/Berlin\""},
        {"", "\"\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"a\tb\nc\x01\x1F\x7F", "\"a\\u0009b\\u000ac\\u0001\\u001f\x7F\""},
        {std::string("\0x", 2), "\"\\u0000x\""},
        {"\xC3\xA9\xFF\xE2\x82", "\"\xC3\xA9\xFF\xE2\x82\""},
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
        PutUtf8String(w, longText, TBadUtf8::Refuse);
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
            const TPassResult r = precise ? RunPrecisePass(in, 0, false) : RunPass(in, false);
            const std::string report = ReportJson(in, c.Date + c.Time, r.Moon, r.Sun, c.Zone,
                                                  precise ? "precise" : "classic");
            EXPECT_EQ(report, TOrderedJson::parse(report).dump(2) + "\n") << c.Lat << " " << c.Lon;
        }
    }
}

// A zone that is not UTF-8 (from TZ) is refused as the library refused it.
TEST(JsonWriter, ReportRefusesAZoneThatIsNotUtf8) {
    const TPassInputs in = ReadPassInputs("1", "2", 45000, 0.5, "+00:00");
    const TPassResult r = RunPass(in, false);
    for (const std::string zone : {"Odd\xFFName", "Odd\xE2\x82", "\xC0\xAFzone"}) {
        std::string library;
        try {
            (void)nlohmann::json(zone).dump();
        } catch (const nlohmann::json::type_error& e) {
            library = e.what();
        }
        ASSERT_FALSE(library.empty());
        try {
            (void)ReportJson(in, 45000.5, r.Moon, r.Sun, zone);
            ADD_FAILURE() << "not refused: " << zone;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), library);
        }
    }
}

} // namespace
