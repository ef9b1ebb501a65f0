// The real main window, driven headless.
#include "WindowTestMain.h"
#include "LockHolder.h"
#include "app/QtPlatform.h"
#include "app/frm_Main.h"
#include "astronomy/Lumitra.h"
#include "platform/IniFile.h"
#include "platform/Program.h"
#include "reports/u_Moon.h"
#include "reports/u_Sun.h"
#include "tools/u_CommonTools.h"
#include "tools/u_DateTimeTools.h"
#include "tools/u_PassInputs.h"

#include <QApplication>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string settingsPath = SettingsFilePath(ExecutablePath());

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The memo text of a report: heading, empty line, report, final line break.
QString MemoOf(const char* heading, const std::string& report) {
    QString text = QString(heading) + "\n\n" + QString::fromStdString(report) + "\n";
    return text.replace("\r\n", "\n");
}

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(settingsPath);
        boxesSeen.clear();
    }
    void TearDown() override {
        if (form && form->isVisible()) {
            fs::remove_all(settingsPath);
            form->close();
        }
        delete form;
        fs::remove_all(settingsPath);
    }
    void Show() {
        form = new TfrmMain();
        form->show();
        QApplication::processEvents();
    }
    // The inputs of a pass as the window holds them.
    TPassInputs Inputs() const {
        return ReadPassInputs(form->edtLat->text().toStdString(),
                              form->edtLon->text().toStdString(), DateTimeOf(form->dtpDate->date()),
                              DateTimeOf(form->dtpTime->time()),
                              form->edtTimeZone->text().toStdString());
    }
    // The memo the window should show for its current inputs.
    QString ExpectedMemo(const char* heading,
                         std::string (*report)(TDateTime, double, double, double)) const {
        const TPassInputs in = Inputs();
        return MemoOf(heading, report(in.Utc, in.Offset, in.Lat, in.Lon));
    }
    QString ExpectedSunMemo() const { return ExpectedMemo("Sun", SunReport); }
    QString ExpectedMoonMemo() const { return ExpectedMemo("Moon", MoonReport); }
    TfrmMain* form = nullptr;
};

TEST_F(Window, ControlsAtTheirPlaces) {
    Show();
    EXPECT_EQ(form->windowTitle(), "Lumitra Demo");
    EXPECT_EQ(form->size(), QSize(713, 338));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->font().family(), "Tahoma");
    EXPECT_EQ(form->font().pixelSize(), 12);
    struct Control {
        const char* Name;
        const char* Parent;
        QRect Rect;
        const char* Caption;
    } controls[] = {
        {"lblLat", "frmMain", {8, 8, 49, 14}, "Latitude:"},
        {"lblLon", "frmMain", {156, 8, 59, 14}, "Longitude:"},
        {"lblDate", "frmMain", {304, 8, 30, 14}, "Date:"},
        {"lblTime", "frmMain", {430, 8, 31, 14}, "Time:"},
        {"lblTzOffset", "frmMain", {556, 8, 90, 14}, "Time Zone UTC:"},
        {"edtLat", "frmMain", {8, 25, 142, 22}, nullptr},
        {"dtpDate", "frmMain", {304, 25, 120, 22}, nullptr},
        {"dtpTime", "frmMain", {430, 25, 120, 22}, nullptr},
        {"edtLon", "frmMain", {156, 25, 142, 22}, nullptr},
        {"pnlCenter", "frmMain", {0, 53, 713, 285}, nullptr},
        {"imgMoonPhase", "pnlCenter", {605, 25, 100, 100}, nullptr},
        {"lblMoonPhase", "pnlCenter", {605, 0, 70, 14}, "Moon Phase:"},
        {"mmoSun", "pnlCenter", {3, 0, 295, 281}, nullptr},
        {"mmoMoon", "pnlCenter", {304, 0, 295, 281}, nullptr},
        {"btnCalc", "pnlCenter", {605, 223, 100, 25}, "Calculate"},
        {"btnExit", "pnlCenter", {605, 254, 100, 25}, "Exit"},
        {"btnNow", "frmMain", {680, 25, 31, 22}, ">|<"},
        {"edtTimeZone", "frmMain", {556, 25, 118, 22}, nullptr},
    };
    for (const Control& c : controls) {
        auto* w = form->findChild<QWidget*>(c.Name);
        ASSERT_NE(w, nullptr) << c.Name;
        EXPECT_EQ(w->parentWidget()->objectName(), c.Parent) << c.Name;
        EXPECT_EQ(w->pos(), c.Rect.topLeft()) << c.Name;
        if (auto* label = qobject_cast<QLabel*>(w); label && c.Caption) {
            EXPECT_EQ(label->text(), c.Caption);
            // A label grows to fit its caption in the font in use.
            EXPECT_GE(w->width(), c.Rect.width()) << c.Name;
        } else {
            EXPECT_EQ(w->size(), c.Rect.size()) << c.Name;
        }
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), c.Caption);
            EXPECT_FALSE(button->isDefault());
        }
    }
    EXPECT_EQ(form->btnNow->toolTip(), "Reset Date and Time");
    for (QPlainTextEdit* memo : {form->mmoSun, form->mmoMoon}) {
        EXPECT_TRUE(memo->isReadOnly());
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    EXPECT_TRUE(form->dtpDate->calendarPopup());
}

// Tab walks the inputs in their tab positions, each picker being one stop; Shift+Tab walks
// back the same way.
TEST_F(Window, TabOrder) {
    Show();
    QApplication::setActiveWindow(form);
    const std::vector<QWidget*> expected = {
        form->edtLat,  form->dtpDate, form->dtpTime, form->edtLon,      form->mmoSun, form->mmoMoon,
        form->btnCalc, form->btnExit, form->btnNow,  form->edtTimeZone, form->edtLat};
    form->edtLat->setFocus();
    std::vector<QWidget*> forward = {QApplication::focusWidget()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(forward, expected);
    std::vector<QWidget*> backward = {QApplication::focusWidget()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(backward, std::vector<QWidget*>(expected.rbegin(), expected.rend()));
}

// Whether the pickers show, to the millisecond, the machine's local time at an instant between
// two UTC clock readings. The instant is the shown time less the offset in force at either
// reading, so that a change of offset between them (daylight saving time) is no failure, and
// date and time count together, so that midnight is none.
::testing::AssertionResult ShowsLocalTimeBetween(const TfrmMain* form, TDateTime before,
                                                 TDateTime after) {
    auto milliseconds = [](const QDate& date, const QTime& time) {
        return date.toJulianDay() * 86400000 + time.msecsSinceStartOfDay();
    };
    auto text = [](const QDate& date, const QTime& time) {
        return (date.toString(Qt::ISODate) + " " + time.toString("HH:mm:ss.zzz")).toStdString();
    };
    const QDate date = form->dtpDate->date();
    const QTime time = form->dtpTime->time();
    const qint64 shown = milliseconds(date, time);
    const qint64 from = milliseconds(DateOf(before), TimeOf(before));
    const qint64 to = milliseconds(DateOf(after), TimeOf(after));
    for (const TDateTime reading : {before, after}) {
        const qint64 instant = shown - qRound64(SystemUtcOffset(reading) * 3600000);
        if (from <= instant && instant <= to)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the pickers show " << text(date, time) << ", not a local time between "
           << text(DateOf(before), TimeOf(before)) << " UTC (offset "
           << UtcOffsetToText(SystemUtcOffset(before)) << ") and "
           << text(DateOf(after), TimeOf(after)) << " UTC (offset "
           << UtcOffsetToText(SystemUtcOffset(after)) << ")";
}

// The offset the window shows for the moment in its pickers.
std::string ExpectedOffsetText(const TfrmMain* form) {
    return UtcOffsetToText(
        SystemUtcOffset(DateTimeOf(form->dtpDate->date()) + DateTimeOf(form->dtpTime->time())));
}

TEST_F(Window, FirstShowFillsInputsAndTheSunMemo) {
    const TDateTime before = UtcNow();
    Show();
    const TDateTime after = UtcNow();
    EXPECT_TRUE(boxesSeen.empty());
    EXPECT_EQ(form->edtLat->text(), "53.0");
    EXPECT_EQ(form->edtLon->text(), "28.0");
    EXPECT_TRUE(ShowsLocalTimeBetween(form, before, after));
    EXPECT_EQ(form->edtTimeZone->text().toStdString(), ExpectedOffsetText(form));
    EXPECT_EQ(form->mmoSun->toPlainText(), ExpectedSunMemo());
    EXPECT_TRUE(form->mmoSun->toPlainText().startsWith("Sun\n\nDawn:\t"));
    EXPECT_EQ(form->mmoMoon->toPlainText(), ExpectedMoonMemo());
    EXPECT_TRUE(form->mmoMoon->toPlainText().startsWith("Moon\n\nRise:\t"));
    EXPECT_EQ(form->focusWidget(), form->btnCalc);
}

TEST_F(Window, StoredPlaceIsReadAtStart) {
    std::ofstream(settingsPath) << "[Main]\nLat=-33,8688\nLon=151.2093\xC2\xB0\n";
    Show();
    EXPECT_EQ(form->edtLat->text(), "-33,8688");
    EXPECT_EQ(form->edtLon->text(), QString::fromUtf8("151.2093\xC2\xB0"));
    EXPECT_EQ(form->mmoSun->toPlainText(), ExpectedSunMemo());
}

TEST_F(Window, EmptyStoredLatitudeFailsTheFirstPass) {
    std::ofstream(settingsPath) << "[Main]\nLat=\n";
    Show();
    EXPECT_EQ(form->edtLat->text(), "");
    EXPECT_EQ(form->edtLon->text(), "28.0");
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(boxesSeen[0].Text, "'' is not a valid floating point value.");
    EXPECT_EQ(boxesSeen[0].Title, "frm_main_test"); // from the name of this test program
    EXPECT_EQ(boxesSeen[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->mmoSun->toPlainText(), "");
    EXPECT_EQ(form->mmoMoon->toPlainText(), "");
}

TEST_F(Window, UserDateChangeRecalculatesTimeChangeDoesNot) {
    Show();
    const QString first = form->mmoSun->toPlainText();
    form->edtLat->setText("10");
    form->dtpTime->setFocus();
    QTest::keyClick(form->dtpTime, Qt::Key_Up);
    EXPECT_EQ(form->mmoSun->toPlainText(), first);

    const QDate before = form->dtpDate->date();
    form->dtpDate->setFocus();
    form->dtpDate->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(form->dtpDate, Qt::Key_Up);
    EXPECT_EQ(form->dtpDate->date(), before.addDays(1));
    EXPECT_NE(form->mmoSun->toPlainText(), first);
    EXPECT_EQ(form->mmoSun->toPlainText(), ExpectedSunMemo()); // the new latitude and date
    EXPECT_EQ(form->mmoMoon->toPlainText(), ExpectedMoonMemo());
    EXPECT_TRUE(boxesSeen.empty());
}

// The pickers hold the moment with its milliseconds.
TEST_F(Window, NowKeepsMilliseconds) {
    Show();
    std::set<int> milliseconds;
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(7);
        const TDateTime before = UtcNow();
        QTest::mouseClick(form->btnNow, Qt::LeftButton);
        const TDateTime after = UtcNow();
        EXPECT_TRUE(ShowsLocalTimeBetween(form, before, after)) << "click " << i;
        milliseconds.insert(form->dtpTime->time().msec());
    }
    EXPECT_GT(milliseconds.size(), 1u);
}

TEST_F(Window, NowRefillsInputsWithoutRecalculating) {
    Show();
    {
        const QSignalBlocker fromCode(form->dtpDate);
        form->dtpDate->setDate(QDate(2001, 5, 5));
    }
    form->dtpTime->setTime(QTime(3, 4, 5));
    form->edtTimeZone->setText("+09:30");
    QTest::mouseClick(form->btnCalc, Qt::LeftButton);
    const QString result = form->mmoSun->toPlainText();
    const QString moonResult = form->mmoMoon->toPlainText();
    EXPECT_NE(result.indexOf("05.05.01"), -1);

    const TDateTime before = UtcNow();
    QTest::mouseClick(form->btnNow, Qt::LeftButton);
    const TDateTime after = UtcNow();
    EXPECT_TRUE(ShowsLocalTimeBetween(form, before, after));
    EXPECT_EQ(form->edtTimeZone->text().toStdString(), ExpectedOffsetText(form));
    EXPECT_EQ(form->mmoSun->toPlainText(), result);
    EXPECT_EQ(form->mmoMoon->toPlainText(), moonResult);
}

TEST_F(Window, BadInputShowsTheErrorAndKeepsEarlierResults) {
    Show();
    const QString first = form->mmoSun->toPlainText();
    const QString firstMoon = form->mmoMoon->toPlainText();
    struct Case {
        const char* Lat;
        const char* Lon;
        const char* Offset;
        const char* Message;
    } cases[] = {
        {"abc", "28.0", "+02:00", "'abc' is not a valid floating point value."},
        {"53.0", "1,234.5", "+02:00", "'1.234.5' is not a valid floating point value."},
        {"53.0", "28.0", "+02:3x", "'3x' is not a valid integer value."},
        {"53.0", "28.0", "  5.5 ", "'5.5' is not a valid integer value."},
        {"<b>53</b> &lt;", "28.0", "+02:00",
         "'<b>53</b> &lt;' is not a valid floating point value."},
    };
    for (const Case& c : cases) {
        boxesSeen.clear();
        form->edtLat->setText(c.Lat);
        form->edtLon->setText(c.Lon);
        form->edtTimeZone->setText(c.Offset);
        QTest::mouseClick(form->btnCalc, Qt::LeftButton);
        ASSERT_EQ(boxesSeen.size(), 1u) << c.Message;
        EXPECT_EQ(boxesSeen[0].Text, c.Message);
        EXPECT_EQ(boxesSeen[0].Format, Qt::PlainText); // shown as typed, never as markup
        EXPECT_EQ(form->mmoSun->toPlainText(), first);
        EXPECT_EQ(form->mmoMoon->toPlainText(), firstMoon);
    }
}

// The pass fills the Moon memo, then the picture, then the Sun memo. At the end of the
// calendar the Sun report fails: the Moon memo and the picture of this pass stay, and the
// Sun memo keeps only its heading.
TEST_F(Window, OutOfCalendarMomentStopsThePassAtTheSunReport) {
    Show();
    const QImage picture = form->imgMoonPhase->pixmap().toImage();
    {
        const QSignalBlocker fromCode(form->dtpDate);
        form->dtpDate->setDate(QDate(9999, 12, 31));
    }
    form->dtpTime->setTime(QTime(20, 0));
    form->edtTimeZone->setText("+00:00");
    QTest::mouseClick(form->btnCalc, Qt::LeftButton);
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_TRUE(boxesSeen[0].Text.endsWith(" Julian cannot be represented as a DateTime."));
    EXPECT_EQ(form->mmoMoon->toPlainText(), ExpectedMoonMemo());
    EXPECT_NE(form->imgMoonPhase->pixmap().toImage(), picture);
    EXPECT_EQ(form->mmoSun->toPlainText(), "Sun\n\n");
}

// Each pass paints the phase picture at the size of the image control, white left out.
TEST_F(Window, PassPaintsThePicture) {
    Show();
    const QImage shown =
        form->imgMoonPhase->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(100, 100));
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(50, 50)), 255);
    const TBitmap& picture = form->imgMoonPhase->Picture();
    EXPECT_EQ(shown, ImageOf(picture, true));
    const TPassInputs in = Inputs();
    TMemoryImage expected(100, 100);
    DrawMoonPhase(expected, in.Utc, in.Lat, in.Lon);
    EXPECT_EQ(picture.Pixels(), expected.Picture.Pixels());
}

// Extreme places, moments and offsets: each ends in both reports in full, or in the error
// box with the Julian-date message; never in a crash or a text with "nan" in it.
TEST_F(Window, ExtremeInputs) {
    Show();
    struct Case {
        const char *Lat, *Lon;
        QDate Date;
        QTime Time;
        const char* Offset;
        const char* Error; // nullptr: both reports
    } cases[] = {
        {"90", "0", {2024, 6, 21}, {12, 0}, "+00:00", nullptr},
        {"-90", "0", {2024, 6, 21}, {12, 0}, "+00:00", nullptr},
        {"89.9999", "180", {2024, 12, 21}, {0, 0}, "+14:00", nullptr},
        {"-89.9999", "-180", {2024, 12, 21}, {23, 59, 59, 999}, "-14:00", nullptr},
        {"0", "400", {2024, 3, 20}, {12, 0}, "+00:00", nullptr},
        {"45", "-400", {2024, 3, 20}, {12, 0}, "+00:00", nullptr},
        {"53", "28", {1, 1, 1}, {0, 0}, "+00:00", nullptr},
        {"53", "28", {1, 1, 1}, {0, 0}, "-14:00", nullptr},
        {"53",
         "28",
         {1, 1, 1},
         {0, 0},
         "+14:00",
         "1721424.93 Julian cannot be represented as a DateTime."},
        {"53", "28", {9999, 12, 30}, {12, 0}, "+00:00", nullptr},
        {"53",
         "28",
         {9999, 12, 31},
         {23, 59, 59, 999},
         "+00:00",
         "5373484.93 Julian cannot be represented as a DateTime."},
        {"53", "28", {2024, 6, 21}, {12, 0}, "+9999:00", nullptr},
        {"53",
         "28",
         {2024, 6, 21},
         {12, 0},
         "+2147483647:00",
         "-87018002.07 Julian cannot be represented as a DateTime."},
        {"53",
         "28",
         {2024, 6, 21},
         {12, 0},
         "+99999999999:00",
         "'+99999999999' is not a valid integer value."},
    };
    for (const Case& c : cases) {
        boxesSeen.clear();
        form->edtLat->setText(c.Lat);
        form->edtLon->setText(c.Lon);
        {
            const QSignalBlocker fromCode(form->dtpDate);
            form->dtpDate->setDate(c.Date);
        }
        form->dtpTime->setTime(c.Time);
        form->edtTimeZone->setText(c.Offset);
        QTest::mouseClick(form->btnCalc, Qt::LeftButton);
        const QString what = QString("%1 %2 %3 %4").arg(c.Lat, c.Lon, c.Date.toString(), c.Offset);
        if (c.Error) {
            ASSERT_EQ(boxesSeen.size(), 1u) << what.toStdString();
            EXPECT_EQ(boxesSeen[0].Text, c.Error);
            continue;
        }
        EXPECT_TRUE(boxesSeen.empty()) << what.toStdString();
        EXPECT_EQ(form->mmoMoon->toPlainText(), ExpectedMoonMemo()) << what.toStdString();
        EXPECT_EQ(form->mmoSun->toPlainText(), ExpectedSunMemo()) << what.toStdString();
        EXPECT_EQ(form->mmoMoon->toPlainText().count('\n'), 15); // heading, blank, 13 lines
        EXPECT_EQ(form->mmoSun->toPlainText().count('\n'), 12);
        EXPECT_FALSE(form->mmoMoon->toPlainText().contains("nan", Qt::CaseInsensitive));
        EXPECT_FALSE(form->mmoSun->toPlainText().contains("nan", Qt::CaseInsensitive));
    }
}

// Settings files of every shape: the window opens with what can be read, or the defaults.
TEST_F(Window, SettingsFilesOfEveryShape) {
    struct Case {
        const char* What;
        std::string Content; // written as the file; "<dir>" puts a folder in its place
        const char *Lat, *Lon;
    } cases[] = {
        {"LF", "[Main]\nLat=1.5\nLon=2.5\n", "1.5", "2.5"},
        {"CRLF", "[Main]\r\nLat=1.5\r\nLon=2.5\r\n", "1.5", "2.5"},
        {"byte-order mark", "\xEF\xBB\xBF[Main]\r\nLat=1.5\r\n", "1.5", "28.0"},
        {"binary junk line", std::string("[Main]\n\x00\x01\xFE\xFF=\x7F\nLat=1.5\n", 22), "1.5",
         "28.0"},
        {"one megabyte",
         "[Main]\n" + std::string(1 << 20, 'x') + "\nLat=1.5\nLon=" + std::string(3000, '7') + "\n",
         "1.5", nullptr},
        {"a folder in its place", "<dir>", "53.0", "28.0"},
    };
    for (const Case& c : cases) {
        fs::remove_all(settingsPath);
        if (c.Content == "<dir>")
            fs::create_directory(settingsPath);
        else
            std::ofstream(settingsPath, std::ios::binary) << c.Content;
        boxesSeen.clear();
        TfrmMain window;
        window.show();
        QApplication::processEvents();
        EXPECT_TRUE(window.isVisible()) << c.What;
        EXPECT_EQ(window.edtLat->text(), c.Lat) << c.What;
        if (c.Lon)
            EXPECT_EQ(window.edtLon->text(), c.Lon) << c.What;
        else
            EXPECT_EQ(window.edtLon->text(), QString(2047, '7')) << c.What; // cut at 2047
        fs::remove_all(settingsPath);
        window.close();
    }
}

// A settings file that cannot be read gives the defaults. Root reads every file, so this
// runs for other users only; a folder in the file's place covers the same path for root.
TEST_F(Window, UnreadableSettingsGiveTheDefaults) {
    std::ofstream(settingsPath) << "[Main]\nLat=1.5\n";
    fs::permissions(settingsPath, fs::perms::none);
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    Show();
    EXPECT_EQ(form->edtLat->text(), "53.0");
    EXPECT_TRUE(boxesSeen.empty());
}

TEST_F(Window, CloseWritesTheTextsAsTyped) {
    std::ofstream(settingsPath) << "; kept\n[Main]\nLat=1\nOther=x\n";
    Show();
    form->edtLat->setText("52,5");
    form->edtLon->setText(" -13.4\xC2\xB0");
    QTest::mouseClick(form->btnExit, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(FileText(settingsPath), "; kept\n[Main]\nLat=52,5\nOther=x\nLon= -13.4\xC2\xB0\n");
    EXPECT_EQ(TIniFile(settingsPath).ReadString("Main", "Lat", ""), "52,5");
}

// Permissions do not stop root, so a directory where the file belongs makes the write fail.
TEST_F(Window, FailedWriteKeepsTheWindowOpenAndRetries) {
    Show();
    fs::create_directory(settingsPath);
    form->edtLat->setText("48.1");
    form->close();
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(boxesSeen[0].Text.toStdString(), "Unable to write to " + settingsPath + ".");
    EXPECT_TRUE(form->isVisible());
    fs::remove(settingsPath);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(TIniFile(settingsPath).ReadString("Main", "Lat", ""), "48.1");
}

// Where the settings can be written nowhere, the first close shows the error and keeps the
// window open; the second tries once more, shows the error again and closes the window. A
// file without write permission bits stops root as well.
TEST_F(Window, SecondCloseClosesWhateverComesOfTheWrite) {
    std::ofstream(settingsPath) << "[Main]\nLat=1\nLon=2\n";
    fs::permissions(settingsPath, fs::perms::owner_read | fs::perms::group_read);
    Show();
    form->edtLat->setText("48.1");
    form->close();
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(boxesSeen[0].Text.toStdString(), "Unable to write to " + settingsPath + ".");
    EXPECT_TRUE(form->isVisible());
    form->close();
    EXPECT_EQ(boxesSeen.size(), 2u);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(TIniFile(settingsPath).ReadString("Main", "Lat", ""), "1");
}

// Another process holding the settings' lock holds the close up a few seconds at most: the
// close then shows the error and the window stays open, and the second close closes. (The
// holder lets go by itself after a minute, so a close that waited for it without bound would
// write and close at the first attempt.)
TEST_F(Window, CloseWhileAnotherProcessHoldsTheLock) {
    const std::string old = "[Main]\nLat=1\nLon=2\n";
    std::ofstream(settingsPath) << old;
    const fs::path settings(settingsPath);
    std::string lockFile = settings.parent_path().string();
    lockFile.append("/.").append(settings.filename().string()).append(".lock");
    Show();
    form->edtLat->setText("48.1");
    THeldLock held = HoldLockElsewhere(lockFile);
    ASSERT_GT(held.Holder, 0) << "the other process could not take the lock on " << lockFile;
    form->close();
    const std::size_t boxesAfterFirst = boxesSeen.size();
    const bool openAfterFirst = form->isVisible();
    form->close();
    const bool openAfterSecond = form->isVisible();
    ReleaseLock(held);
    ASSERT_EQ(boxesAfterFirst, 1u)
        << "after the first close, with the window " << (openAfterFirst ? "open" : "closed");
    EXPECT_EQ(boxesSeen[0].Text.toStdString(), "Unable to write to " + settingsPath + ".");
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(boxesSeen.size(), 2u) << "after the second close";
    EXPECT_FALSE(openAfterSecond);
    EXPECT_EQ(FileText(settingsPath), old);
}

// A FIFO in the settings file's place neither holds up the start nor the close: the defaults
// are shown, the close reports the write error, and the second close closes.
TEST_F(Window, FifoInPlaceOfTheSettings) {
    ASSERT_EQ(mkfifo(settingsPath.c_str(), 0666), 0);
    Show();
    EXPECT_EQ(form->edtLat->text(), "53.0");
    form->close();
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(boxesSeen[0].Text.toStdString(), "Unable to write to " + settingsPath + ".");
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fs::is_fifo(settingsPath));
}

// A stored value the user leaves as it was is written back as its bytes stood, bytes that
// are not UTF-8 included; a changed one as typed.
TEST_F(Window, UntouchedValuesKeepTheirBytes) {
    std::ofstream(settingsPath, std::ios::binary) << "[Main]\nLat=5\xFF"
                                                     "3\nLon=2\xE9\n";
    Show();
    form->edtLon->setText("13.4");
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(FileText(settingsPath), "[Main]\nLat=5\xFF"
                                      "3\nLon=13.4\n");
}

// A NUL byte typed into a field does not cut the error message: it shows as a blank.
TEST_F(Window, MessageWithANulByteIsShownWhole) {
    Show();
    boxesSeen.clear();
    form->edtLat->setText(QString::fromUtf8("53\0N", 4));
    QTest::mouseClick(form->btnCalc, Qt::LeftButton);
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(boxesSeen[0].Text, "'53 N' is not a valid floating point value.");
}

// Installed (a data folder ../share/lumitra beside the executable's folder), the window reads
// the shipped default until the user's file exists, then writes the user's file, making its
// folder.
TEST_F(Window, InstalledWindowUsesTheUsersFile) {
    const fs::path exeFolder = fs::path(ExecutablePath()).parent_path();
    const fs::path marker = exeFolder / ".." / "share" / "lumitra";
    const fs::path home = fs::temp_directory_path() / ("lumitra-xdg-" + std::to_string(getpid()));
    struct TCleanUp {
        fs::path Marker, Home;
        ~TCleanUp() {
            fs::remove_all(Marker.parent_path());
            fs::remove_all(Home);
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("XDG_CONFIG_DIRS");
        }
    } cleanUp{marker, home};
    ASSERT_FALSE(fs::exists(marker.parent_path())) << "a share folder beside the build's";
    fs::create_directories(marker);
    fs::create_directories(home / "xdg" / "Lumitra");
    std::ofstream(home / "xdg" / "Lumitra" / "LumitraDemo.ini") << "[Main]\nLat=11\nLon=22\n";
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (home / "xdg").c_str(), 1);
    Show();
    EXPECT_EQ(form->edtLat->text(), "11");
    EXPECT_EQ(form->edtLon->text(), "22");
    form->edtLat->setText("12");
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(fs::exists(settingsPath));
    const fs::path user = home / "config" / "Lumitra" / "LumitraDemo.ini";
    EXPECT_EQ(FileText(user.string()), "[Main]\nLat=12\nLon=22\n");
    EXPECT_EQ(FileText((home / "xdg" / "Lumitra" / "LumitraDemo.ini").string()),
              "[Main]\nLat=11\nLon=22\n");
}

// Return and Enter press the focused button, as Space does; no button is a default button.
TEST_F(Window, ReturnAndEnterPressTheFocusedButton) {
    Show();
    form->edtLat->setText("10");
    form->btnCalc->setFocus();
    QTest::keyClick(form->btnCalc, Qt::Key_Return);
    EXPECT_EQ(form->mmoSun->toPlainText(), ExpectedSunMemo());
    form->edtLat->setText("20");
    QTest::keyClick(form->btnCalc, Qt::Key_Enter);
    EXPECT_EQ(form->mmoSun->toPlainText(), ExpectedSunMemo());
    form->edtLat->setText("30");
    QTest::keyClick(form->btnCalc, Qt::Key_Enter, Qt::KeypadModifier); // the keypad's Enter
    EXPECT_EQ(form->mmoSun->toPlainText(), ExpectedSunMemo());
    form->edtLat->setText("40");
    QTest::keyClick(form->btnCalc, Qt::Key_Return, Qt::ControlModifier); // not a press
    EXPECT_NE(form->mmoSun->toPlainText(), ExpectedSunMemo());
    EXPECT_FALSE(form->btnCalc->isDefault());
    EXPECT_FALSE(form->btnCalc->autoDefault());
    form->btnExit->setFocus();
    QTest::keyClick(form->btnExit, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
}

// The letters of a format's fields in their order, each run once: "dd.MM.yy" gives "dMy".
QString FieldOrder(const QString& format) {
    QString order;
    for (QChar c : format)
        if (QString("dMyHhmsAaP").contains(c) && !order.endsWith(c))
            order += c;
    return order;
}

// The pickers' formats in locales whose formats gave two-digit years and leftover brackets
// or commas around the time zone: four-digit years in the locale's order, no zone token.
TEST(PickerFormats, FourDigitYearsAndNoZoneToken) {
    for (const char* name : {"en_US", "de_DE", "fr_FR", "es_ES", "eu_ES", "ca_ES", "sq_AL", "be_BY",
                             "zh_TW", "ko_KR", "ja_JP", "fi_FI"}) {
        const QLocale locale(name);
        const QString date = DateDisplayFormat(locale);
        EXPECT_EQ(FieldOrder(date), FieldOrder(locale.dateFormat(QLocale::ShortFormat))) << name;
        EXPECT_TRUE(QDate(2026, 12, 22).toString(date).contains("2026")) << name;
        EXPECT_TRUE(QDate(987, 1, 2).toString(date).contains("0987")) << name;
        const QString time = TimeDisplayFormat(locale);
        QString unquoted = time;
        unquoted.remove(QRegularExpression("'[^']*'"));
        EXPECT_FALSE(unquoted.contains('t')) << name << ": " << time.toStdString();
        EXPECT_FALSE(unquoted.contains(QRegularExpression("[()\\[\\]]|[,;]$|^[,;]"))) << name;
        EXPECT_EQ(time, time.trimmed()) << name;
        EXPECT_TRUE(unquoted.contains('m')) << name;
        EXPECT_TRUE(unquoted.contains('s')) << name;
    }
}

TEST(RegionalSettings, FromTheLocale) {
    TRegionalSettings german = RegionalSettingsOf(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.DecimalSeparator, ",");
    EXPECT_EQ(german.TimeSeparator, ":");
    TRegionalSettings c = RegionalSettingsOf(QLocale::c());
    EXPECT_EQ(c.DecimalSeparator, ".");
    EXPECT_EQ(c.TimeSeparator, ":");
    TRegionalSettings finnish = RegionalSettingsOf(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(finnish.DecimalSeparator, ",");
    EXPECT_EQ(finnish.TimeSeparator, ".");
}

} // namespace

int main(int argc, char** argv) {
    return RunWindowTests(argc, argv);
}
