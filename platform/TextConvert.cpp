/*
 * Turns text into doubles and 32-bit integers, and builds the errors for text that fails. For a
 * double, DecimalPart first matches the whole text and cuts out the number, and only that goes to
 * strtod_l; an integer is checked and summed in a single pass. The Skip helpers return the index
 * after what they skip, or the one given when nothing matches, so calls chain even at the end of
 * the text.
 */
#include "TextConvert.h"

#include "TextFormat.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipSpaces(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

std::size_t SkipDigits(std::string_view s, std::size_t i) {
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    return i;
}

std::size_t SkipSign(std::string_view s, std::size_t i) {
    return i < s.size() && (s[i] == '+' || s[i] == '-') ? i + 1 : i;
}

// The number's own characters, without the surrounding spaces, when the text follows the
// decimal grammar; otherwise an empty view.
std::string_view DecimalPart(std::string_view s) {
    std::size_t begin = SkipSpaces(s, 0);
    std::size_t i = SkipSign(s, begin);
    std::size_t intEnd = SkipDigits(s, i);
    // Digits are counted on both sides of the point, so "5." and ".5" pass while "." alone is
    // refused.
    std::size_t digits = intEnd - i;
    i = intEnd;
    if (i < s.size() && s[i] == '.') {
        std::size_t fracEnd = SkipDigits(s, i + 1);
        digits += fracEnd - (i + 1);
        i = fracEnd;
    }
    if (digits == 0)
        return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t expDigits = SkipSign(s, i + 1);
        std::size_t expEnd = SkipDigits(s, expDigits);
        // An exponent without digits spoils the whole text: "1e+" is not read as 1.
        if (expEnd == expDigits)
            return {};
        i = expEnd;
    }
    std::size_t end = i;
    if (SkipSpaces(s, i) != s.size())
        return {};
    return s.substr(begin, end - begin);
}

locale_t ClassicLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

} // namespace

EConvertError InvalidFloatError(std::string_view text) {
    return EConvertError(Format("'%s' is not a valid floating point value", text));
}

EConvertError InvalidIntegerError(std::string_view text) {
    return EConvertError(Format("'%s' is not a valid integer value", text));
}

EConvertError InvalidJulianDateError(double julianDate) {
    // The number gets two decimals and the regional decimal separator, which may differ from the
    // "." that TextToFloat reads.
    return EConvertError(Format("%f Julian cannot be represented as a DateTime", julianDate));
}

double TextToFloat(std::string_view text) {
    std::string number(DecimalPart(text));
    if (number.empty())
        throw InvalidFloatError(text);
    // The grammar is checked above; the C library only does the correctly rounded conversion,
    // in the classic locale so that "." is the separator whatever the process locale says.
    double value = strtod_l(number.c_str(), nullptr, ClassicLocale());
    // strtod_l returns infinity on overflow, so "1e999" is caught here.
    if (std::isinf(value))
        throw InvalidFloatError(text);
    return value;
}

std::int32_t TextToInt(std::string_view text) {
    std::size_t i = SkipSign(text, SkipSpaces(text, 0));
    // For empty text i is 0 and there is no character before it to look at.
    bool negative = i > 0 && text[i - 1] == '-';
    if (i == text.size())
        throw InvalidIntegerError(text);
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            throw InvalidIntegerError(text);
        magnitude = magnitude * 10 + (text[i] - '0');
        // Tested after each digit, so a long text cannot overflow the 64-bit sum. 2147483648
        // itself passes for the sake of "-2147483648"; without the minus the test after the loop
        // refuses it.
        if (magnitude > 2147483648LL)
            throw InvalidIntegerError(text);
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL)
        throw InvalidIntegerError(text);
    return static_cast<std::int32_t>(value);
}
