#include "QtPlatform.h"

#include "../platform/Program.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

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

namespace {

// What a piece of a time format stands for: a field the picker shows, a day period ("B"), a
// word (any other letter, a quoted text with letters), or plain characters between them.
enum class TTimePart { Hour, Minute, Second, AmPm, DayPeriod, Word, Plain };

struct TTimeToken {
    TTimePart Part;
    QString Text;
};

// The field letters of a time format; "A" and "a" may take a "P" or "p" after them.
constexpr std::pair<char, TTimePart> TimeFieldLetters[] = {
    {'H', TTimePart::Hour},      {'h', TTimePart::Hour},      {'m', TTimePart::Minute},
    {'s', TTimePart::Second},    {'A', TTimePart::AmPm},      {'a', TTimePart::AmPm},
    {'B', TTimePart::DayPeriod}, {'b', TTimePart::DayPeriod},
};

std::optional<TTimePart> FieldOfLetter(QChar c) {
    for (const auto& [letter, part] : TimeFieldLetters)
        if (c == QLatin1Char(letter))
            return part;
    return std::nullopt;
}

bool HasLetter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.isLetter() || c.isMark(); });
}

// The length of the quoted text that opens at i, its quotes included; "''" inside it is a
// quote. An unclosed one runs to the end.
qsizetype QuotedLength(const QString& format, qsizetype i) {
    for (qsizetype j = i + 1; j < format.size(); ++j) {
        if (format[j] != '\'')
            continue;
        if (j + 1 < format.size() && format[j + 1] == '\'')
            ++j;
        else
            return j + 1 - i;
    }
    return format.size() - i;
}

// The piece of the format that begins at i: a quoted text, a field (a run of its letter, or
// an AM/PM marker), or one other character.
TTimeToken TimeTokenAt(const QString& format, qsizetype i) {
    const QChar c = format[i];
    if (c == '\'') {
        const QString quoted = format.mid(i, QuotedLength(format, i));
        return {HasLetter(quoted) ? TTimePart::Word : TTimePart::Plain, quoted};
    }
    const std::optional<TTimePart> field = FieldOfLetter(c);
    if (!field)
        return {c.isLetter() || c.isMark() ? TTimePart::Word : TTimePart::Plain, QString(c)};
    qsizetype n = 1;
    if (*field == TTimePart::AmPm)
        n += i + 1 < format.size() && (format[i + 1] == 'P' || format[i + 1] == 'p');
    else
        while (i + n < format.size() && format[i + n] == c)
            ++n;
    return {*field, format.mid(i, n)};
}

std::vector<TTimeToken> TimeTokens(const QString& format) {
    std::vector<TTimeToken> tokens;
    for (qsizetype i = 0; i < format.size(); i += tokens.back().Text.size())
        tokens.push_back(TimeTokenAt(format, i));
    return tokens;
}

bool Has(const std::vector<TTimeToken>& tokens, TTimePart part) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [part](const TTimeToken& t) { return t.Part == part; });
}

bool IsShownField(TTimePart part) {
    return part == TTimePart::Hour || part == TTimePart::Minute || part == TTimePart::Second ||
           part == TTimePart::AmPm;
}

// What goes between two shown fields for the pieces that stood between them: those pieces
// when they are plain characters, not blanks alone between two numbers. Otherwise, a blank
// beside the AM/PM marker and the separator between two numbers.
QString SeparatorFor(const std::vector<TTimeToken>& between, bool besideAmPm,
                     const QString& separator) {
    QString plain;
    for (const TTimeToken& t : between)
        plain += t.Part == TTimePart::Plain ? t.Text : QString();
    const bool worded = !std::all_of(between.begin(), between.end(), [](const TTimeToken& t) {
        return t.Part == TTimePart::Plain;
    });
    if (besideAmPm)
        return worded ? QString(" ") : plain;
    return worded || plain.trimmed().isEmpty() ? separator : plain;
}

// A shown field with what goes before it.
struct TShownField {
    QString Before;
    TTimeToken Field;
};

// The shown fields of the format in their order. A day period takes the AM/PM marker's
// place where the hours count to 12 and the format has no marker of its own. The marker is
// written "Ap", the locale's text in its own case: the toolkit's picker reads past the end of
// its text when an upper-cased marker opens it in some locales (ee_GH's "AP h:mm").
std::vector<TShownField> ShownFields(const std::vector<TTimeToken>& tokens,
                                     const QString& separator) {
    const bool twelveHours = std::any_of(tokens.begin(), tokens.end(), [](const TTimeToken& t) {
        return t.Part == TTimePart::Hour && t.Text[0] == 'h';
    });
    bool wantsAmPm = twelveHours && !Has(tokens, TTimePart::AmPm);
    std::vector<TShownField> shown;
    std::vector<TTimeToken> between;
    for (TTimeToken t : tokens) {
        if (t.Part == TTimePart::DayPeriod && wantsAmPm) {
            t.Part = TTimePart::AmPm;
            wantsAmPm = false;
        }
        if (t.Part == TTimePart::AmPm)
            t.Text = "Ap";
        if (!IsShownField(t.Part)) {
            between.push_back(t);
            continue;
        }
        const bool besideAmPm = t.Part == TTimePart::AmPm ||
                                (!shown.empty() && shown.back().Field.Part == TTimePart::AmPm);
        shown.push_back(
            {shown.empty() ? QString() : SeparatorFor(between, besideAmPm, separator), t});
        between.clear();
    }
    if (wantsAmPm)
        shown.push_back({" ", {TTimePart::AmPm, "Ap"}});
    return shown;
}

// The seconds after the minutes, as the minutes are set off from the hours, where the fields
// have none.
void AddSeconds(std::vector<TShownField>& shown, const QString& separator) {
    const auto has = [&](TTimePart part) {
        return std::any_of(shown.begin(), shown.end(),
                           [part](const TShownField& f) { return f.Field.Part == part; });
    };
    if (has(TTimePart::Second) || !has(TTimePart::Minute))
        return;
    const auto minutes = std::find_if(shown.begin(), shown.end(), [](const TShownField& f) {
        return f.Field.Part == TTimePart::Minute;
    });
    const bool afterHours =
        minutes != shown.begin() && std::prev(minutes)->Field.Part == TTimePart::Hour;
    const QString before = afterHours ? minutes->Before : separator;
    const QString seconds = minutes->Field.Text.size() > 1 ? "ss" : "s";
    shown.insert(std::next(minutes), {before, {TTimePart::Second, seconds}});
}

// The locale's time separator where it is plain characters, else ":".
QString PlainTimeSeparator(const QLocale& locale) {
    const QString separator = QString::fromStdString(RegionalSettingsOf(locale).TimeSeparator);
    return separator.trimmed().isEmpty() || HasLetter(separator) ? QString(":") : separator;
}

// Whether the format has no letters but those of the shown fields.
bool IsPlainTimeFormat(const QString& format) {
    const std::vector<TTimeToken> tokens = TimeTokens(format);
    return !Has(tokens, TTimePart::Word) && !Has(tokens, TTimePart::DayPeriod);
}

} // namespace

QString PickerTimeFormat(const QString& format, const QString& separator) {
    std::vector<TShownField> shown = ShownFields(TimeTokens(format), separator);
    AddSeconds(shown, separator);
    QString picker;
    for (const TShownField& f : shown)
        picker += f.Before + f.Field.Text;
    return picker;
}

QString TimeDisplayFormat(const QLocale& locale) {
    // The zone token "t" as a word, with what sets it off: ", t", " (t)", " [t]", "t ".
    static const QRegularExpression zone("\\s*[,;]?\\s*[(\\[]?\\s*\\bt+\\b\\s*[)\\]]?");
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(zone);
    format = format.trimmed();
    if (IsPlainTimeFormat(format))
        return format;
    return PickerTimeFormat(locale.timeFormat(QLocale::ShortFormat), PlainTimeSeparator(locale));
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
