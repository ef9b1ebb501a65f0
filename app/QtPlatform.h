// What the window needs of the toolkit beyond its widgets: the default error report through
// which every handler runs, the user's regional separators, moments to and from the pickers'
// values, and memo lines.
#pragma once

#include "../platform/DateTime.h"
#include "../platform/TextFormat.h"

#include <QDate>
#include <QLocale>
#include <QTime>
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

// Appends a text as one more line: the text, then a line break. "\r\n" in the text breaks it
// into lines.
void AppendMemoLine(QPlainTextEdit* memo, const std::string& text);
