// The pickers' display formats in every locale the toolkit knows: what a time and a date show
// in each, read back as text, and what the time picker makes of its format.
#include "app/QtPlatform.h"

#include <QApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <string>

namespace {

QList<QLocale> AllLocales() {
    return QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                    QLocale::AnyTerritory);
}

bool HasLetter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The texts taken out of what was shown, in any case ("AP" shows the marker in capitals).
QString Without(QString shown, const QStringList& texts) {
    for (const QString& text : texts)
        if (!text.isEmpty())
            shown.remove(text, Qt::CaseInsensitive);
    return shown;
}

// The number in the locale's digits, with zeros before it to the width.
QString LocaleDigits(const QLocale& locale, int n, int width = 1) {
    QString digits;
    for (QChar c : QString::number(n).rightJustified(width, '0'))
        digits += locale.toString(c.digitValue());
    return digits;
}

// Whether the numbers stand in the text in this order, each in the locale's digits.
bool InOrder(const QLocale& locale, const QString& text, std::initializer_list<int> numbers) {
    qsizetype at = 0;
    for (int n : numbers) {
        at = text.indexOf(LocaleDigits(locale, n), at);
        if (at < 0)
            return false;
        at += LocaleDigits(locale, n).size();
    }
    return true;
}

// What is wrong with a time format in the locale, or nothing: each time of day shows its hour,
// minute and second in this order and no letter but the AM/PM marker, and the morning and
// the afternoon are told apart.
std::string TimeFault(const QLocale& locale, const QString& format) {
    for (const QTime& t : {QTime(4, 5, 6), QTime(16, 33, 5), QTime(0, 0, 0), QTime(12, 59, 59)}) {
        const QString shown = locale.toString(t, format);
        const QString rest = Without(shown, {locale.amText(), locale.pmText()});
        const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
        if (HasLetter(rest))
            return "a letter left in '" + shown.toStdString() + "'";
        if (!InOrder(locale, rest, {t.hour(), t.minute(), t.second()}) &&
            !InOrder(locale, rest, {hour12, t.minute(), t.second()}))
            return "no hour, minute and second in '" + shown.toStdString() + "'";
    }
    if (locale.toString(QTime(4, 5, 6), format) == locale.toString(QTime(16, 5, 6), format))
        return "04:05:06 and 16:05:06 both show as '" +
               locale.toString(QTime(4, 5, 6), format).toStdString() + "'";
    return {};
}

// The time picker's format as it was before the day periods and words were dropped from it:
// the locale's long time format without its zone.
QString EarlierTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression("\\s*[,;]?\\s*[(\\[]?\\s*\\bt+\\b\\s*[)\\]]?"));
    return format.trimmed();
}

// In every locale the time picker shows the hours, minutes and seconds and, where the locale
// uses it, the AM/PM marker, and nothing else of letters; the picker itself reads the format
// as those sections and shows what the locale writes (under the address sanitizer this also
// finds the picker reading past its text, as it did with ee_GH's upper-cased marker first).
TEST(TimeDisplayFormat, EveryLocaleShowsOnlyItsFields) {
    const QList<QLocale> locales = AllLocales();
    ASSERT_GT(locales.size(), 500);
    for (const QLocale& locale : locales) {
        const QString format = TimeDisplayFormat(locale);
        EXPECT_EQ(TimeFault(locale, format), "")
            << locale.name().toStdString() << ": " << format.toStdString();
        QTimeEdit picker;
        picker.setLocale(locale);
        picker.setDisplayFormat(format);
        const bool twelveHours = format.contains('h');
        const QDateTimeEdit::Sections sections = QDateTimeEdit::HourSection |
                                                 QDateTimeEdit::MinuteSection |
                                                 QDateTimeEdit::SecondSection;
        EXPECT_EQ(picker.displayedSections(),
                  twelveHours ? sections | QDateTimeEdit::AmPmSection : sections)
            << locale.name().toStdString() << ": " << format.toStdString();
        picker.setTime(QTime(16, 33, 5));
        EXPECT_EQ(picker.text().toStdString(),
                  locale.toString(QTime(16, 33, 5), format).toStdString())
            << locale.name().toStdString();
    }
}

// Where the long format already showed only its fields, the picker keeps it exactly: the
// window looks as it did in those locales.
TEST(TimeDisplayFormat, FormatsThatWereRightStayAsTheyWere) {
    int kept = 0;
    for (const QLocale& locale : AllLocales()) {
        const QString earlier = EarlierTimeFormat(locale);
        if (!TimeFault(locale, earlier).empty())
            continue;
        EXPECT_EQ(TimeDisplayFormat(locale).toStdString(), earlier.toStdString())
            << locale.name().toStdString();
        ++kept;
    }
    EXPECT_GT(kept, 500); // nearly every locale
}

// The formats of common locales, which stay as they were, and of those whose long format held
// a day period, words or letters for the units, which become the short format's fields with
// the seconds added.
TEST(TimeDisplayFormat, CommonAndMendedLocales) {
    struct Case {
        const char* Locale;
        const char* Format;
        const char* Afternoon; // 16:33:05 as shown
    } cases[] = {
        {"C", "HH:mm:ss", "16:33:05"},
        {"en_US", "h:mm:ss AP", "4:33:05 PM"},
        {"en_GB", "HH:mm:ss", "16:33:05"},
        {"de_DE", "HH:mm:ss", "16:33:05"},
        {"fi_FI", "H.mm.ss", "16.33.05"},
        {"zh_CN", "HH:mm:ss", "16:33:05"},
        {"zh_HK", "APh:mm:ss", "\u4E0B\u53484:33:05"},
        {"zh_TW", "Aph:mm:ss", "\u4E0B\u53484:33:05"},
        {"ja_JP", "H:mm:ss", "16:33:05"},
        {"ko_KR", "Ap h:mm:ss", "\uC624\uD6C4 4:33:05"},
        {"bg_BG", "H:mm:ss", "16:33:05"},
        {"fr_CA", "HH:mm:ss", "16:33:05"},
        {"fr_CH", "HH:mm:ss", "16:33:05"},
        {"nn_NO", "HH:mm:ss", "16:33:05"},
        {"nds_DE", "H.mm.ss", "16.33.05"},
        {"th_TH", "HH:mm:ss", "16:33:05"},
        {"ee_GH", "Ap h:mm:ss", "\u0263etr\u0254 4:33:05"}, // the marker in its own case
        {"dz_BT", "h:mm:ss Ap",
         "\u0F24:\u0F23\u0F23:\u0F20\u0F25 \u0F55\u0FB1\u0F72\u0F0B\u0F46\u0F0B"},
    };
    for (const Case& c : cases) {
        const QLocale locale(c.Locale);
        ASSERT_EQ(locale.name().toStdString(), c.Locale);
        EXPECT_EQ(TimeDisplayFormat(locale).toStdString(), c.Format) << c.Locale;
        EXPECT_EQ(locale.toString(QTime(16, 33, 5), TimeDisplayFormat(locale)).toStdString(),
                  c.Afternoon)
            << c.Locale;
    }
}

// The cutting down on its own, with the separator ".": fields kept in order with what stands
// between them where that is plain, everything else dropped or replaced.
TEST(PickerTimeFormat, FieldsAndTheirSeparators) {
    struct Case {
        const char* Format;
        const char* Picker;
    } cases[] = {
        {"HH:mm:ss", "HH:mm:ss"},         // plain: as it is
        {"h:mm:ss AP", "h:mm:ss Ap"},     // the marker in the locale's own case
        {"a h:mm:ss", "Ap h:mm:ss"},      //
        {"HH:mm", "HH:mm:ss"},            // seconds as the minutes are set off
        {"H.m", "H.m.s"},                 // one digit as the minutes
        {"Bh:mm", "Aph:mm:ss"},           // the day period's place takes the marker
        {"h:mm B", "h:mm:ss Ap"},         //
        {"h:mm", "h:mm:ss Ap"},           // 12 hours need the marker
        {"H:mm B", "H:mm:ss"},            // 24 hours need no day period
        {"AP h:mm B", "Ap h:mm:ss"},      // the marker once
        {"HH 'h' mm", "HH.mm.ss"},        // a quoted word between numbers
        {"H\u6642mm\u5206", "H.mm.ss"},   // letters between numbers
        {"H mm", "H.mm.ss"},              // blanks alone between numbers
        {"HHmm", "HH.mm.ss"},             // nothing between numbers
        {"'kl'. HH:mm", "HH:mm:ss"},      // what stands before the first field
        {"H:mm 'ch'.", "H:mm:ss"},        // and after the last
        {"AP 'ga' h:mm", "Ap h:mm:ss"},   // a word beside the marker
        {"APh:mm", "Aph:mm:ss"},          // nothing beside the marker
        {"HH:mm:ss t", "HH:mm:ss"},       // the zone
        {"HH:mm:ss.zzz", "HH:mm:ss"},     // milliseconds are no field of the picker
        {"HH'.'mm", "HH'.'mm'.'ss"},      // a quoted separator is plain
        {"HH''mm", "HH''mm''ss"},         // so is a quote
        {"HH 'o''clock' mm", "HH.mm.ss"}, // a quote inside a word
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickerTimeFormat(QString::fromUtf8(c.Format), ".").toStdString(), c.Picker)
            << c.Format;
}

// The letters of a locale's own words in its short date format (the Bulgarian "г." for the
// year), which the date picker shows as the locale writes them.
QStringList QuotedWords(const QLocale& locale) {
    QStringList words;
    QRegularExpressionMatchIterator quoted =
        QRegularExpression("'([^']*)'").globalMatch(locale.dateFormat(QLocale::ShortFormat));
    while (quoted.hasNext())
        words << quoted.next().captured(1);
    return words;
}

// The names of the months in the locale that are words (some locales name them by their
// numbers), longest first, so that a long name is taken out whole.
QStringList MonthNames(const QLocale& locale) {
    QStringList names;
    for (int month = 1; month <= 12; ++month)
        for (QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat})
            for (const QString& name :
                 {locale.monthName(month, type), locale.standaloneMonthName(month, type)})
                if (HasLetter(name))
                    names << name;
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return names;
}

// In every locale the date picker shows the day, the month (as a number or by its name) and
// the year in four digits, in the locale's order and words, and no token of the format is
// left as a letter.
TEST(DateDisplayFormat, EveryLocaleShowsOnlyItsFields) {
    for (const QLocale& locale : AllLocales()) {
        const QString format = DateDisplayFormat(locale);
        for (const QDate& date : {QDate(2026, 12, 25), QDate(987, 1, 2)}) {
            const QString shown = locale.toString(date, format);
            const QString rest = Without(Without(shown, QuotedWords(locale)), MonthNames(locale));
            EXPECT_FALSE(HasLetter(rest))
                << locale.name().toStdString() << ": '" << shown.toStdString() << "'";
            const bool monthNamed = Without(shown, QuotedWords(locale)) != rest;
            EXPECT_TRUE(InOrder(locale, rest, {date.day()}) &&
                        (monthNamed || InOrder(locale, rest, {date.month()})) &&
                        rest.contains(LocaleDigits(locale, date.year(), 4)))
                << locale.name().toStdString() << ": '" << shown.toStdString() << "'";
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
