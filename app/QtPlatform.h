// What the window needs of the toolkit beyond its widgets: the default error report through
// which every handler runs, the user's regional separators, moments to and from the pickers'
// values, memo lines, and the image control that shows a bitmap.
#pragma once

#include "../platform/Bitmap.h"
#include "../platform/DateTime.h"
#include "../platform/TextFormat.h"

#include <QDate>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
#include <functional>

class QPlainTextEdit;
class QWidget;

// Runs a handler; an error it raises ends it and is shown in the error box (the message with
// a full stop appended where due, the application title as caption, an error icon and OK).
// Returns whether the handler completed.
bool RunHandler(QWidget* owner, const std::function<void()>& handler);

// The decimal and time separators of a locale.
TRegionalSettings RegionalSettingsOf(const QLocale& locale);

QDate DateOf(TDateTime v);
QTime TimeOf(TDateTime v);
TDateTime DateTimeOf(const QDate& date);
TDateTime DateTimeOf(const QTime& time);

// The time picker's display format for a locale: the hours, minutes, seconds and, where the
// locale uses one, the AM/PM marker, with no other letters. That is its long time format
// without the time-zone token and the brackets, comma or blanks around it ("H:mm:ss (t)"
// gives "H:mm:ss") where nothing else in it is a letter; otherwise PickerTimeFormat of its
// short time format with its time separator (or ":").
QString TimeDisplayFormat(const QLocale& locale);
// A time format cut down to what a picker shows: the hour, minute, second and AM/PM fields in
// their order, seconds added after the minutes where there are none, and an AM/PM marker
// where the hours count to 12 (in the place of a day period "B" where there is one), each
// marker written "Ap", the locale's text in its own case. Day
// periods, zones, quoted texts and every other letter are dropped, and what stands before the
// first field and after the last. Between two fields stand the characters that stood there;
// where those were letters, or blanks alone between two numbers, the separator stands
// between numbers and a blank beside the marker ("Bh:mm" gives "Aph:mm:ss", "H時mm分" with
// ":" gives "H:mm:ss").
QString PickerTimeFormat(const QString& format, const QString& separator);
// The date picker's display format: the locale's short date format, its order and separators
// kept, with the year in four digits ("M/d/yy" gives "M/d/yyyy").
QString DateDisplayFormat(const QLocale& locale);

// Appends a text as one more line: the text, then a line break. "\r\n" in the text breaks it
// into lines.
void AppendMemoLine(QPlainTextEdit* memo, const std::string& text);

// A bitmap as an image with an alpha channel: when the bitmap is transparent and shown so, its
// transparent colour becomes fully transparent, every other pixel opaque.
QImage ImageOf(const TBitmap& bitmap, bool showTransparent);

// The image control: shows its picture at the top-left corner at natural size, not stretched.
class TImage : public QLabel, public TImageControl {
  public:
    explicit TImage(QWidget* parent);
    int Width() const override { return width(); }
    int Height() const override { return height(); }
    void SetPicture(const TBitmap& bitmap) override;
    void SetTransparent(bool transparent) override;
    const TBitmap& Picture() const { return picture_; }

  private:
    void Show();
    TBitmap picture_;
    bool transparent_ = false;
};

// A push button that Return and Enter press while it has the focus, as Space does, without
// being a default button.
class TButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A date or time picker that is one stop for the Tab key: Tab and Shift+Tab leave it, the
// arrow keys move between its fields.
template <class Edit> class TPicker : public Edit {
  public:
    using Edit::Edit;

  protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

using TDatePicker = TPicker<QDateEdit>;
using TTimePicker = TPicker<QTimeEdit>;
