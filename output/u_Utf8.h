// Text that must be UTF-8 (JSON, the chart's text) made from names that come from outside the
// program (a TZ value, a zone file's path, a place's name), which may hold any bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The step from a byte of a text: a well-formed UTF-8 sequence of Length bytes, or a maximal
// subpart of an ill-formed one (the longest start of a sequence that could still have become
// well-formed, at least one byte), which one U+FFFD stands for. Overlong forms, surrogates
// (U+D800 to U+DFFF) and code points above U+10FFFF are ill-formed.
struct TUtf8Step {
    std::size_t Length;
    bool WellFormed;
};

// The step at text[at], at < text.size().
TUtf8Step Utf8StepAt(std::string_view text, std::size_t at);

// Whether the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The text as well-formed UTF-8: each maximal subpart of an ill-formed sequence replaced by
// U+FFFD, everything else as it is (a valid text comes back unchanged).
std::string ValidUtf8(std::string_view text);

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
