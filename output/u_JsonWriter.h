// The program's one JSON writer: the report (indented, one member a line) and the almanac's
// and the batch's rows (one object a line) are written with it. A text goes into a buffer on
// the stack and is handed to the string whenever the buffer lacks room for the next piece
// and at the end, so that writing a value is no call into the string. Numbers and strings
// come in two forms: the rows' and the report's, each as its readers have always had it.
#pragma once

#include "u_ShortestNumber.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

struct TJsonWriter {
    std::string& Out;
    char Buffer[4096];
    char* P = Buffer;
    int Depth = 0; // the indented objects open around the next member

    explicit TJsonWriter(std::string& out) : Out(out) {}
    TJsonWriter(const TJsonWriter&) = delete;
    TJsonWriter& operator=(const TJsonWriter&) = delete;
    ~TJsonWriter();
};

// The buffer handed to the string.
inline void Flush(TJsonWriter& w) {
    w.Out.append(w.Buffer, w.P);
    w.P = w.Buffer;
}

inline TJsonWriter::~TJsonWriter() {
    Flush(*this);
}

// Where the next n characters (at most the buffer's size) go.
inline char* Room(TJsonWriter& w, std::size_t n) {
    if (std::size_t(w.Buffer + sizeof w.Buffer - w.P) < n)
        Flush(w);
    return w.P;
}

// The last character written, '\0' before the first.
inline char Last(const TJsonWriter& w) {
    return w.P > w.Buffer ? w.P[-1] : w.Out.empty() ? '\0' : w.Out.back();
}

// Writes a literal at p; returns the end.
template <std::size_t N> char* PutText(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

template <std::size_t N> void Put(TJsonWriter& w, const char (&text)[N]) {
    static_assert(N < sizeof w.Buffer);
    w.P = PutText(Room(w, N), text);
}

// Text written as it stands: through the buffer, or straight into the string when longer.
inline void PutRaw(TJsonWriter& w, std::string_view text) {
    if (text.size() > sizeof w.Buffer / 2) {
        Flush(w);
        w.Out.append(text);
        return;
    }
    char* p = Room(w, text.size());
    std::memcpy(p, text.data(), text.size());
    w.P = p + text.size();
}

inline void PutNull(TJsonWriter& w) {
    Put(w, "null");
}

// A comma before the next member or element, unless it opens its object or array.
inline void PutComma(TJsonWriter& w) {
    const char last = Last(w);
    if (last != '{' && last != '[')
        Put(w, ",");
}

// The key of the next member, after a comma unless it opens its object. Keys are the
// program's own names: short, and nothing in them to escape.
inline void PutKey(TJsonWriter& w, std::string_view key) {
    PutComma(w);
    char* p = Room(w, key.size() + 3);
    *p++ = '"';
    std::memcpy(p, key.data(), key.size());
    p += key.size();
    *p++ = '"';
    *p++ = ':';
    w.P = p;
}

// ---- the rows' forms

// The shortest text that reads back as value, as std::to_chars writes it: 1, 0.5, 1e-05;
// "nan" and "inf" as it writes them.
inline void PutNumber(TJsonWriter& w, double value) {
    w.P = PutShortest(Room(w, ShortestRoom), value);
}

// A string in quotes: '"' and '\' after a '\', every control character as \u00xx, UTF-8 as it
// is, U+FFFD for each maximal subpart of an ill-formed sequence (see u_Utf8.h).
void PutString(TJsonWriter& w, std::string_view text);

// ---- the report's forms

// The report's scalars are written as nlohmann::json writes them, the library the report was
// first written with, so that its readers keep their forms: a number always with a point or
// an exponent (1.0, 0.0001, 1e-05, 1.5e+15: a float, never an integer), Grisu2's digits, null
// for what is not finite; a string with the short escapes (\b, \t, \n, \f, \r), the other
// control characters as \u00xx, UTF-8 as it is. Bytes that are not UTF-8 are replaced as in
// the rows' strings.

// A double in the report's form.
void PutFloatNumber(TJsonWriter& w, double value);

// A string in the report's form.
void PutUtf8String(TJsonWriter& w, std::string_view text);

// The indented layout: "{", then each member on a line of its own, two blanks deeper than
// its object, the key followed by ": ", then "}" on a line of its own ("{}" when empty).
void OpenIndentedObject(TJsonWriter& w);
void PutIndentedKey(TJsonWriter& w, std::string_view key);
void CloseIndentedObject(TJsonWriter& w);
