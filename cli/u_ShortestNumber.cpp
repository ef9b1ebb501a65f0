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

// "00" to "99", for two digits at a time.
constexpr char DigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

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

// Writes value, of n digits, at p, two digits at a time from the last; returns the end.
char* PutDigits(char* p, std::uint64_t value, int n) {
    char* q = p + n;
    while (value >= 100) {
        q -= 2;
        std::memcpy(q, DigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        q -= 2;
        std::memcpy(q, DigitPairs + 2 * value, 2);
    } else {
        *--q = char('0' + value);
    }
    return p + n;
}

// "d.ddde+XX": the digits with a point after the first, and at least two of the exponent.
char* PutScientific(char* p, std::uint64_t digits, int n, int exponent) {
    PutDigits(p + 1, digits, n);
    p[0] = p[1];
    if (n > 1) {
        p[1] = '.';
        p += n + 1;
    } else {
        p += 1;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int e = std::abs(exponent);
    if (e < 10)
        *p++ = '0';
    return PutDigits(p, std::uint64_t(e), DigitCount(std::uint64_t(e)));
}

// The digits times ten to the exponent, written out with a point where it falls.
char* PutFixed(char* p, std::uint64_t digits, int n, int exponent) {
    if (exponent >= 0) {
        p = PutDigits(p, digits, n);
        std::memset(p, '0', std::size_t(exponent));
        return p + exponent;
    }
    const int point = n + exponent; // digits before the point
    if (point > 0) {
        PutDigits(p + 1, digits, n);
        std::memmove(p, p + 1, std::size_t(point));
        p[point] = '.';
        return p + n + 1;
    }
    p[0] = '0';
    p[1] = '.';
    std::memset(p + 2, '0', std::size_t(-point));
    return PutDigits(p + 2 - point, digits, n);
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
    // The shorter of the two; the fixed one where they are as long.
    return fixedLength <= scientificLength ? PutFixed(p, digits, n, exponent)
                                           : PutScientific(p, digits, n, scientific);
}
