// Strict conversion of text to numbers, and the conversion error.
//
// The grammars are exact: what they do not name is an error, so "nan", "inf", hexadecimal
// numbers, digit grouping and values beyond the type's range never slip through.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The program's conversion failure; what() is the message shown to the user, whole: a NUL
// byte in it (one typed into a field) is kept as a blank, so that the message is not cut there.
class EConvertError : public std::runtime_error {
  public:
    explicit EConvertError(std::string message) : std::runtime_error(WithoutNul(message)) {}

  private:
    static std::string WithoutNul(std::string text) {
        for (char& c : text)
            if (c == '\0')
                c = ' ';
        return text;
    }
};

// "'<text>' is not a valid floating point value"
EConvertError InvalidFloatError(std::string_view text);
// "'<text>' is not a valid integer value"
EConvertError InvalidIntegerError(std::string_view text);
// "<jd, %.2f> Julian cannot be represented as a DateTime"
EConvertError InvalidJulianDateError(double julianDate);

// Decimal text with "." as the decimal separator, whatever the regional settings: optional
// spaces, an optional sign, digits with an optional "." and fraction digits (at least one
// digit in all), an optional exponent ("E" or "e", an optional sign, digits), optional
// spaces, and nothing else. A value beyond the range of a double is an error; one too small
// for it becomes the nearest double (0 or subnormal). Raises InvalidFloatError(text).
double TextToFloat(std::string_view text);

// Optional leading spaces, an optional sign, then decimal digits up to the end; the value
// must fit 32 bits. Raises InvalidIntegerError(text).
std::int32_t TextToInt(std::string_view text);
