/*
 * Puts strings, numbers and the indented layout into the writer's buffer. The rows' strings are
 * escaped here by hand, while the report's scalars are formatted by nlohmann::json and copied in.
 * The layout functions share the writer's depth and its last character, which tells whether a
 * comma or a line break is due.
 */
#include "u_JsonWriter.h"

#include "u_Utf8.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// '"' and '\' after a '\', a control character as \u00xx.
void PutEscape(TJsonWriter& w, unsigned char c) {
    // An escape takes six characters at most, and snprintf adds a terminating zero: seven of the
    // eight.
    char* p = Room(w, 8);
    if (c == '"' || c == '\\') {
        p[0] = '\\';
        p[1] = char(c);
        w.P = p + 2;
    } else {
        w.P = p + std::snprintf(p, 8, "\\u%.4x", int(c));
    }
}

bool NeedsEscape(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

// Whether a text is ASCII with nothing to escape: written as it stands.
bool IsPlainText(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80 || u == '"' || u == '\\')
            return false;
    }
    return true;
}

} // namespace

void PutString(TJsonWriter& w, std::string_view text) {
    // Up to half the buffer, the text and its two quotes fit in one piece of Room.
    if (text.size() <= sizeof w.Buffer / 2 && IsPlainText(text)) {
        char* p = Room(w, text.size() + 2);
        *p++ = '"';
        std::memcpy(p, text.data(), text.size());
        p[text.size()] = '"';
        w.P = p + text.size() + 1;
        return;
    }
    Put(w, "\"");
    // Everything before from is already written; the bytes from there to i are clean and wait to
    // be copied in one run. For a"b the run a goes out, then the escape, and b follows after the
    // loop.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const TUtf8Step step = Utf8StepAt(text, i);
            if (!step.WellFormed) {
                PutRaw(w, text.substr(from, i - from));
                PutRaw(w, ReplacementCharacter);
                from = i + step.Length;
            }
            i += step.Length;
            continue;
        }
        if (NeedsEscape(c)) {
            PutRaw(w, text.substr(from, i - from));
            PutEscape(w, c);
            from = i + 1;
        }
        ++i;
    }
    PutRaw(w, text.substr(from));
    Put(w, "\"");
}

void PutUtf8String(TJsonWriter& w, std::string_view text) {
    // Made well-formed first, the library's strict dump has nothing to refuse.
    PutRaw(w, nlohmann::json(ValidUtf8(text)).dump());
}

void PutFloatNumber(TJsonWriter& w, double value) {
    PutRaw(w, nlohmann::json(value).dump());
}

// ---- the indented layout

namespace {

void PutLineStart(TJsonWriter& w) {
    const std::size_t blanks = 2 * std::size_t(w.Depth);
    char* p = Room(w, blanks + 1);
    *p++ = '\n';
    std::memset(p, ' ', blanks);
    w.P = p + blanks;
}

} // namespace

void OpenIndentedObject(TJsonWriter& w) {
    Put(w, "{");
    ++w.Depth;
}

void PutIndentedKey(TJsonWriter& w, std::string_view key) {
    // A finished value never ends in '{', as strings end in their quote, so that character means
    // an object just opened.
    if (Last(w) != '{')
        Put(w, ",");
    PutLineStart(w);
    char* p = Room(w, key.size() + 4);
    *p++ = '"';
    std::memcpy(p, key.data(), key.size());
    w.P = PutText(p + key.size(), "\": ");
}

void CloseIndentedObject(TJsonWriter& w) {
    // Lowered first, so that the closing brace lines up with the line that opened the object.
    --w.Depth;
    if (Last(w) != '{')
        PutLineStart(w);
    Put(w, "}");
}
