// Text made well-formed UTF-8: each maximal subpart of an ill-formed sequence as one U+FFFD,
// as the Unicode standard recommends, checked on a table and against nlohmann::json's own
// decoder on every short text of the bytes where the rules change.
#include "output/u_Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

const std::string R = "\xEF\xBF\xBD"; // U+FFFD

TEST(Utf8, MaximalSubpartsBecomeOneReplacementEach) {
    const struct {
        std::string Text, Valid;
    } cases[] = {
        {"", ""},
        {"Europe/Berlin", "Europe/Berlin"},
        {std::string("a\0b\x7F", 4), std::string("a\0b\x7F", 4)},
        // é, €, 🌙: two, three and four bytes
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x99", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x99"},
        // the ends of each range: U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000,
        // U+10FFFF
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF"},
        {"\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"\xFF", R},
        {"Europe/\xFF", "Europe/" + R},
        {"a\xFE\xFF" "b", "a" + R + R + "b"},
        {"\x80", R},
        {"\xBF\x80", R + R},
        // a sequence cut short at the end, and before a byte that cannot continue it
        {"\xC3", R},
        {"\xE2\x82", R},
        {"\xF0\x9F\x8C", R},
        {"\xE2\x82z", R + "z"},
        {"\xE2\x82\xE2\x82\xAC", R + "\xE2\x82\xAC"},
        {"\xF0\x9F\x8C\xF0\x9F\x8C\x99", R + "\xF0\x9F\x8C\x99"},
        // overlong forms
        {"\xC0\x80", R + R},
        {"\xC1\xBF", R + R},
        {"\xE0\x80\x80", R + R + R},
        {"\xE0\x9F\xBF", R + R + R},
        {"\xF0\x80\x80\x80", R + R + R + R},
        {"\xF0\x8F\xBF\xBF", R + R + R + R},
        // surrogates
        {"\xED\xA0\x80", R + R + R},
        {"\xED\xBF\xBF", R + R + R},
        {"\xED\xA0\x80\xED\xB0\x80", R + R + R + R + R + R},
        // above U+10FFFF
        {"\xF4\x90\x80\x80", R + R + R + R},
        {"\xF5\x80\x80\x80", R + R + R + R},
        {"\xF7\xBF\xBF\xBF", R + R + R + R},
        // the Unicode standard's own example of the practice
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidUtf8(c.Text), c.Valid) << testing::PrintToString(c.Text);
        EXPECT_EQ(IsValidUtf8(c.Text), c.Text == c.Valid) << testing::PrintToString(c.Text);
    }
}

// Every text of up to four of the bytes where the rules change: well-formed exactly where
// nlohmann::json's strict decoder takes it, and replaced as its replacing decoder replaces.
TEST(Utf8, AgreesWithTheJsonLibrarysDecoder) {
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                   0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> texts{""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& t : texts)
            for (const unsigned char b : edges)
                longer.push_back(t + char(b));
        texts = std::move(longer);
        for (const std::string& t : texts) {
            const nlohmann::json j = t;
            bool strict = true;
            try {
                (void)j.dump();
            } catch (const nlohmann::json::type_error&) {
                strict = false;
            }
            ASSERT_EQ(IsValidUtf8(t), strict) << testing::PrintToString(t);
            ASSERT_EQ(nlohmann::json(ValidUtf8(t)).dump(),
                      j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                << testing::PrintToString(t);
        }
    }
}

} // namespace
