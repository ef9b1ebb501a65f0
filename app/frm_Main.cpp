#include "frm_Main.h"

#include "../platform/FileWrite.h"
#include "../platform/IniFile.h"
#include "../platform/Program.h"
#include "../reports/u_Pass.h"
#include "../tools/u_CommonTools.h"
#include "../tools/u_DateTimeTools.h"
#include "../tools/u_PassInputs.h"
#include "QtPlatform.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVariant>
#include <algorithm>
#include <vector>

TfrmMain* frmMain = nullptr;

namespace {

const char* const SettingsSection = "Main";

template <class T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    T* control = new T(parent);
    control->setObjectName(name);
    control->setGeometry(left, top, width, height);
    return control;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                  const char* caption) {
    QLabel* label = Make<QLabel>(parent, name, left, top, width, height);
    label->setText(caption);
    // Labels size themselves to their caption, as wide as the font in use needs.
    label->resize(label->size().expandedTo(label->sizeHint()));
    return label;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, int left, int top, int width,
                         int height) {
    QPlainTextEdit* memo = Make<QPlainTextEdit>(parent, name, left, top, width, height);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setFocusPolicy(Qt::StrongFocus);
    memo->setTabChangesFocus(true);
    // Tab stops every eight average characters, as in a classic multi-line edit.
    memo->setTabStopDistance(8 * memo->fontMetrics().averageCharWidth());
    return memo;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                        const char* caption) {
    QPushButton* button = Make<TButton>(parent, name, left, top, width, height);
    button->setText(caption);
    button->setAutoDefault(false);
    return button;
}

TSettingsFiles SettingsFiles() {
    return SettingsFilesFor(ExecutablePath());
}

// Centres the window, with its frame where it has one, on the desktop that spans all screens,
// never left of or above it.
void CentreOnDesktop(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect desktop = screen->virtualGeometry();
    const QSize framed = window->frameGeometry().size();
    const int left = desktop.left() + (desktop.width() - framed.width()) / 2;
    const int top = desktop.top() + (desktop.height() - framed.height()) / 2;
    window->move(std::max(left, desktop.left()), std::max(top, desktop.top()));
}

std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Shows a stored value in its edit and remembers its bytes, so that a value the user leaves
// as it was is written back byte for byte, bytes that are not UTF-8 included.
void ShowStored(QLineEdit* edit, const std::string& stored) {
    const QString text = QString::fromStdString(stored);
    edit->setText(text);
    edit->setProperty("storedBytes", QByteArray::fromStdString(stored));
    edit->setProperty("storedText", text);
}

std::string ValueToStore(const QLineEdit* edit) {
    const QVariant shown = edit->property("storedText");
    if (shown.isValid() && edit->text() == shown.toString())
        return edit->property("storedBytes").toByteArray().toStdString();
    return TextOf(edit);
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmMain");
    setWindowTitle("Lumitra Demo");
    setFixedSize(713, 338);
    // Where Tahoma is missing, a font of similar width stands in for it.
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans Condensed", "Liberation Sans Narrow",
                                          "Liberation Sans", "DejaVu Sans"});
    QFont font("Tahoma");
    font.setPixelSize(12);
    setFont(font);

    lblLat = MakeLabel(this, "lblLat", 8, 8, 49, 14, "Latitude:");
    lblLon = MakeLabel(this, "lblLon", 156, 8, 59, 14, "Longitude:");
    lblDate = MakeLabel(this, "lblDate", 304, 8, 30, 14, "Date:");
    lblTime = MakeLabel(this, "lblTime", 430, 8, 31, 14, "Time:");
    lblTzOffset = MakeLabel(this, "lblTzOffset", 556, 8, 90, 14, "Time Zone UTC:");
    edtLat = Make<QLineEdit>(this, "edtLat", 8, 25, 142, 22);
    edtLat->setText("53.0");
    dtpDate = Make<TDatePicker>(this, "dtpDate", 304, 25, 120, 22);
    dtpDate->setCalendarPopup(true);
    dtpDate->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    dtpDate->setDisplayFormat(DateDisplayFormat(QLocale::system()));
    dtpTime = Make<TTimePicker>(this, "dtpTime", 430, 25, 120, 22);
    dtpTime->setDisplayFormat(TimeDisplayFormat(QLocale::system()));
    edtLon = Make<QLineEdit>(this, "edtLon", 156, 25, 142, 22);
    edtLon->setText("28.0");
    pnlCenter = Make<QFrame>(this, "pnlCenter", 0, 53, 713, 285);
    pnlCenter->setFrameShape(QFrame::NoFrame);
    imgMoonPhase = Make<TImage>(pnlCenter, "imgMoonPhase", 605, 25, 100, 100);
    imgMoonPhase->SetTransparent(true);
    lblMoonPhase = MakeLabel(pnlCenter, "lblMoonPhase", 605, 0, 70, 14, "Moon Phase:");
    mmoSun = MakeMemo(pnlCenter, "mmoSun", 3, 0, 295, 281);
    mmoMoon = MakeMemo(pnlCenter, "mmoMoon", 304, 0, 295, 281);
    btnCalc = MakeButton(pnlCenter, "btnCalc", 605, 223, 100, 25, "Calculate");
    btnExit = MakeButton(pnlCenter, "btnExit", 605, 254, 100, 25, "Exit");
    btnNow = MakeButton(this, "btnNow", 680, 25, 31, 22, ">|<");
    btnNow->setToolTip("Reset Date and Time");
    edtTimeZone = Make<QLineEdit>(this, "edtTimeZone", 556, 25, 118, 22);

    QWidget* tabOrder[] = {edtLat,  dtpDate, dtpTime, edtLon, mmoSun,
                           mmoMoon, btnCalc, btnExit, btnNow, edtTimeZone};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Every change of the date by the user recalculates; changes made from code are made
    // with the picker's signals blocked.
    connect(dtpDate, &QDateEdit::dateChanged, this,
            [this] { RunHandler(this, [this] { btnCalcClick(); }); });
    connect(btnCalc, &QPushButton::clicked, this,
            [this] { RunHandler(this, [this] { btnCalcClick(); }); });
    connect(btnNow, &QPushButton::clicked, this,
            [this] { RunHandler(this, [this] { btnNowClick(); }); });
    connect(btnExit, &QPushButton::clicked, this,
            [this] { RunHandler(this, [this] { btnExitClick(); }); });
}

void TfrmMain::FormShow() {
    btnNowClick();
    {
        const TIniFile settings(SettingsFileToRead(SettingsFiles()));
        const std::vector<std::string> place =
            settings.ReadStrings(SettingsSection, {{"Lat", "53.0"}, {"Lon", "28.0"}});
        ShowStored(edtLat, place[0]);
        ShowStored(edtLon, place[1]);
    }
    btnCalc->setFocus();
    btnCalcClick();
}

void TfrmMain::btnNowClick() {
    const TDateTime now = Now();
    {
        const QSignalBlocker fromCode(dtpDate);
        dtpDate->setDate(DateOf(DayStart(now)));
    }
    dtpTime->setTime(TimeOf(TimeOfDayPart(now)));
    edtTimeZone->setText(QString::fromStdString(UtcOffsetToText(SystemUtcOffset(now))));
}

void TfrmMain::btnCalcClick() {
    const TPassInputs in =
        ReadPassInputs(TextOf(edtLat), TextOf(edtLon), DateTimeOf(dtpDate->date()),
                       DateTimeOf(dtpTime->time()), TextOf(edtTimeZone));
    // The Moon memo, the picture, then the Sun memo; each memo is cleared and given its
    // heading before its record is made.
    auto startMemo = [](QPlainTextEdit* memo, const char* heading) {
        return [memo, heading] {
            memo->clear();
            AppendMemoLine(memo, heading);
        };
    };
    RunCalculationPass(in, {
                               .BeginMoon = startMemo(mmoMoon, "Moon\r\n"),
                               .Moon =
                                   [&](const TMoonRecord& moon) {
                                       AppendMemoLine(mmoMoon, MoonReport(moon, in.Offset));
                                   },
                               .Picture = imgMoonPhase,
                               .BeginSun = startMemo(mmoSun, "Sun\r\n"),
                               .Sun =
                                   [&](const TSunRecord& sun) {
                                       AppendMemoLine(mmoSun, SunReport(sun, in.Offset));
                                   },
                           });
}

void TfrmMain::btnExitClick() {
    close();
}

void TfrmMain::FormClose() {
    // Both keys in one update: a failure or a second window closing at the same moment never
    // leaves the latitude of one place with the longitude of another.
    const TSettingsFiles files = SettingsFiles();
    MakeFolders(DirectoryOf(files.Write)); // the user's folder, the first time
    TIniFile settings(files.Write);
    settings.WriteStrings(SettingsSection,
                          {{"Lat", ValueToStore(edtLat)}, {"Lon", ValueToStore(edtLon)}});
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    RunHandler(this, [this] { FormShow(); });
    CentreOnDesktop(this);
    // The window manager puts its frame around the window only after this; the framed window
    // is centred once more when the frame is known, as the window first becomes active.
    setProperty("centreWithFrame", true);
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only at the first activation: later the user may have moved the window.
    if (event->type() == QEvent::ActivationChange && property("centreWithFrame").toBool()) {
        setProperty("centreWithFrame", false);
        if (frameGeometry().size() != size())
            CentreOnDesktop(this);
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A close whose settings cannot be written keeps the window open once, with the error
    // shown; the next close request tries the write again and closes the window whatever
    // comes of it, so that nobody is kept in a window that cannot be closed.
    const bool failedBefore = property("closeFailed").toBool();
    if (RunHandler(this, [this] { FormClose(); }) || failedBefore) {
        event->accept();
        return;
    }
    setProperty("closeFailed", true);
    event->ignore();
}
