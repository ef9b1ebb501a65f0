// The regional separators from the C library's locale (the command line's) beside those from
// the toolkit's locale (the window's).
#include "app/QtPlatform.h"
#include "platform/Locale.h"

#include <QLocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(TimeSeparatorOfFormat, BetweenTheHoursAndTheMinutes) {
    struct Case {
        const char* Format;
        const char* Separator;
    } cases[] = {
        {"%H:%M:%S", ":"},    {"%H.%M.%S", "."},
        {"%T", ":"},          {"%R", ":"},
        {"%r", ":"},          {"%Z %I:%M:%S %p", ":"},
        {"%OH:%OM:%OS", ":"}, {"%-H.%M", "."},
        {"%Hh%M", ""},        {"%p %I\xE6\x99\x82%M", ""},
        {"%H%%%M", "%"},      {"%H %M", " "},
        {"%H1%M", ""},        {"", ""},
        {"%M:%S", ""},        {"%H:%S", ""},
        {"%H", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeSeparatorOfFormat(c.Format), c.Separator) << c.Format;
}

// Both sources of the separators agree for most locales; of these, which the tests' build
// compiles, en_US, de_DE, fr_FR, fi_FI and ja_JP agree (the hour sign of Japanese times is a
// word, not a separator, for both). Where they differ the command line prints the C
// library's separators and the window the toolkit's: for Arabic and Persian the C library's
// decimal separator is "." and the toolkit's U+066B, the Arabic decimal separator; for
// Danish the C library writes times with ":" and the toolkit with "."; for Swiss French the
// C library's decimal separator is "." and the toolkit's ",".
TEST(RegionalSettings, TheCLibraryBesideTheToolkit) {
    struct Case {
        const char* Locale;
        TRegionalSettings Library;
        TRegionalSettings Toolkit;
    } cases[] = {
        {"en_US", {".", ":"}, {".", ":"}},        {"de_DE", {",", ":"}, {",", ":"}},
        {"fr_FR", {",", ":"}, {",", ":"}},        {"fi_FI", {",", "."}, {",", "."}},
        {"ja_JP", {".", ":"}, {".", ":"}},        {"ar_EG", {".", ":"}, {"\xD9\xAB", ":"}},
        {"fa_IR", {".", ":"}, {"\xD9\xAB", ":"}}, {"da_DK", {",", ":"}, {",", "."}},
        {"fr_CH", {".", ":"}, {",", ":"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(setenv("LC_ALL", (std::string(c.Locale) + ".UTF-8").c_str(), 1), 0);
        const TRegionalSettings library = RegionalSettingsOfEnvironment();
        const TRegionalSettings toolkit = RegionalSettingsOf(QLocale(c.Locale));
        EXPECT_EQ(library.DecimalSeparator, c.Library.DecimalSeparator) << c.Locale;
        EXPECT_EQ(library.TimeSeparator, c.Library.TimeSeparator) << c.Locale;
        EXPECT_EQ(toolkit.DecimalSeparator, c.Toolkit.DecimalSeparator) << c.Locale;
        EXPECT_EQ(toolkit.TimeSeparator, c.Toolkit.TimeSeparator) << c.Locale;
    }
    unsetenv("LC_ALL");
}

// Each category follows its own variable; a locale that is not installed gives "." and ":".
TEST(RegionalSettings, EachCategoryFromTheEnvironment) {
    unsetenv("LC_ALL");
    setenv("LANG", "C", 1);
    setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
    setenv("LC_TIME", "fi_FI.UTF-8", 1);
    TRegionalSettings s = RegionalSettingsOfEnvironment();
    EXPECT_EQ(s.DecimalSeparator, ",");
    EXPECT_EQ(s.TimeSeparator, ".");
    setenv("LC_ALL", "xx_YY.UTF-8", 1);
    s = RegionalSettingsOfEnvironment();
    EXPECT_EQ(s.DecimalSeparator, ".");
    EXPECT_EQ(s.TimeSeparator, ":");
    for (const char* name : {"LC_ALL", "LANG", "LC_NUMERIC", "LC_TIME"})
        unsetenv(name);
}

} // namespace
