#include "QtPlatform.h"

#include "../platform/Program.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <algorithm>
#include <exception>

bool RunHandler(QWidget* owner, const std::function<void()>& handler) {
    std::string message;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        message = e.what();
    }
    QMessageBox box(QMessageBox::Critical,
                    QString::fromStdString(ApplicationTitle(ExecutablePath())),
                    QString::fromStdString(ErrorReportText(message)), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText); // the message quotes what the user typed
    box.exec();
    return false;
}

TRegionalSettings RegionalSettingsOf(const QLocale& locale) {
    TRegionalSettings settings;
    settings.DecimalSeparator = locale.decimalPoint().toStdString();
    // The separator is what stands between the hours and the minutes of the time format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype hours = format.indexOf(QRegularExpression("[hH]"));
    if (hours >= 0) {
        qsizetype i = hours;
        while (i < format.size() && (format[i] == 'h' || format[i] == 'H'))
            ++i;
        qsizetype end = i;
        while (end < format.size() && format[end] != 'm' && !format[end].isLetter())
            ++end;
        if (end > i && end < format.size() && format[end] == 'm')
            settings.TimeSeparator = format.mid(i, end - i).toStdString();
    }
    return settings;
}

QDate DateOf(TDateTime v) {
    const TDateTimeFields f = DecodeDateTime(v);
    return QDate(f.Year, f.Month, f.Day);
}

QTime TimeOf(TDateTime v) {
    const TDateTimeFields f = DecodeDateTime(v);
    return QTime(f.Hour, f.Minute, f.Second, f.Millisecond);
}

TDateTime DateTimeOf(const QDate& date) {
    return EncodeDate(date.year(), date.month(), date.day());
}

TDateTime DateTimeOf(const QTime& time) {
    return EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}

QString TimeDisplayFormat(const QLocale& locale) {
    // The zone token "t" as a word, with what sets it off: ", t", " (t)", " [t]", "t ".
    static const QRegularExpression zone("\\s*[,;]?\\s*[(\\[]?\\s*\\bt+\\b\\s*[)\\]]?");
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(zone);
    return format.trimmed();
}

QString DateDisplayFormat(const QLocale& locale) {
    static const QRegularExpression shortYear("(?<!y)y{1,3}(?!y)");
    QString format = locale.dateFormat(QLocale::ShortFormat);
    format.replace(shortYear, "yyyy");
    return format;
}

void TButton::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter comes with the keypad modifier.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void AppendMemoLine(QPlainTextEdit* memo, const std::string& text) {
    QString line = QString::fromStdString(text);
    line.replace("\r\n", "\n");
    memo->setPlainText(memo->toPlainText() + line + "\n");
}

QImage ImageOf(const TBitmap& bitmap, bool showTransparent) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    const std::vector<std::uint32_t> shown = ShownPixels(bitmap, showTransparent);
    for (int y = 0; y < bitmap.Height(); ++y)
        std::copy_n(shown.begin() + std::ptrdiff_t(y) * bitmap.Width(), bitmap.Width(),
                    reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

TImage::TImage(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
}

void TImage::SetPicture(const TBitmap& bitmap) {
    picture_ = bitmap;
    Show();
}

void TImage::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Show();
}

void TImage::Show() {
    setPixmap(QPixmap::fromImage(ImageOf(picture_, transparent_)));
}
