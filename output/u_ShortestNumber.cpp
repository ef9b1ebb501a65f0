#include "u_ShortestNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// fmt's Dragonbox gives the shortest digits that read back as the double, and the exponent;
// the layout below is the C++ library's.
#include <fmt/format.h>

namespace {

// Below 1e15 a double's shortest digits placed at their exponent are its fixed text; larger
// integers, zero, and what is not finite are left to the library.
constexpr double SmallestHandled = 1e-300;
constexpr double LargestHandled = 1e15;

constexpr std::uint64_t PowersOfTen[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000};

// The number of decimal digits of value, 1 to 19.
int DigitCount(std::uint64_t value) {
    const int bits = 64 - __builtin_clzll(value | 1);
    const int guess = bits * 1233 >> 12; // about log10(2) × bits
    return guess + (value >= PowersOfTen[guess] ? 1 : 0);
}

// Writes the four digits of value < 10000 at p.
void PutFour(char* p, std::uint32_t value) {
    std::memcpy(p, DigitPairs + 2 * (value / 100), 2);
    std::memcpy(p + 2, DigitPairs + 2 * (value % 100), 2);
}

void PutEight(char* p, std::uint32_t value) {
    PutFour(p, value / 10000);
    PutFour(p + 4, value % 10000);
}

// The digits of a significand (at most 17), written with leading zeros to end at Digits + 24:
// the text starts at Digits + 24 - n. Room is left after them, so that the layouts below
// copy fixed lengths, faster than copies of the exact length.
struct TDigits {
    char Digits[64];
};

const char* DigitsOf(TDigits& d, std::uint64_t value, int n) {
    constexpr std::uint64_t Eight = 100000000;
    const std::uint64_t high = value / Eight;
    PutEight(d.Digits + 16, std::uint32_t(value - high * Eight));
    const std::uint64_t top = high / Eight;
    PutEight(d.Digits + 8, std::uint32_t(high - top * Eight));
    d.Digits[7] = char('0' + top);
    return d.Digits + 24 - n;
}

// Writes the exponent's sign and at least two of its digits at p; returns the end.
char* PutExponent(char* p, int exponent) {
    *p++ = exponent < 0 ? '-' : '+';
    const int e = std::abs(exponent);
    if (e >= 100) {
        *p++ = char('0' + e / 100);
        std::memcpy(p, DigitPairs + 2 * (e % 100), 2);
    } else {
        std::memcpy(p, DigitPairs + 2 * e, 2);
    }
    return p + 2;
}

// "d.ddde+XX": the digits with a point after the first, and at least two of the exponent.
char* PutScientific(char* p, const char* digits, int n, int exponent) {
    p[0] = digits[0];
    if (n > 1) {
        p[1] = '.';
        std::memcpy(p + 2, digits + 1, 32);
        p += n + 1;
    } else {
        p += 1;
    }
    *p++ = 'e';
    return PutExponent(p, exponent);
}

// The digits times ten to the exponent, written out with a point where it falls. The
// fixed form is only the shorter while the zeros it adds are few: at most 15 after the
// digits (below 1e15) and 3 before them.
char* PutFixed(char* p, const char* digits, int n, int exponent) {
    if (exponent >= 0) {
        std::memcpy(p, digits, 32);
        std::memset(p + n, '0', 16);
        return p + n + exponent;
    }
    const int point = n + exponent; // digits before the point
    if (point > 0) {
        std::memcpy(p, digits, 32);
        p[point] = '.';
        std::memcpy(p + point + 1, digits + point, 32);
        return p + n + 1;
    }
    p[0] = '0';
    p[1] = '.';
    std::memset(p + 2, '0', 8);
    std::memcpy(p + 2 - point, digits, 32);
    return p + 2 - point + n;
}

} // namespace

char* PutShortest(char* p, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= SmallestHandled && magnitude < LargestHandled))
        return std::to_chars(p, p + 24, value).ptr;
    const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
    const std::uint64_t digits = decimal.significand;
    const int n = DigitCount(digits);
    const int exponent = decimal.exponent; // value = digits × 10^exponent
    const int scientific = exponent + n - 1;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + (std::abs(scientific) >= 100 ? 3 : 2);
    const int fixedLength = exponent >= 0 ? n + exponent : (n + exponent > 0 ? n + 1 : 2 - exponent);
    if (value < 0)
        *p++ = '-';
    TDigits text;
    const char* const written = DigitsOf(text, digits, n);
    // The shorter of the two; the fixed one where they are as long.
    return fixedLength <= scientificLength ? PutFixed(p, written, n, exponent)
                                           : PutScientific(p, written, n, scientific);
}
