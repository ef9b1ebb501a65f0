// The rows' shortest numbers against the C++ library's std::to_chars, which they must equal
// character for character.
#include "output/u_ShortestNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Library(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string Ours(double value) {
    char text[ShortestRoom];
    return std::string(text, PutShortest(text, value));
}

// Where the two layouts meet (1e-4, 1e-5: fixed and scientific of equal length), digits
// either side of the point, exponents of one, two and three digits, the edges of the range
// handled here and what is left to the library.
TEST(ShortestNumber, EdgesOfTheLayout) {
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            0.0001,
                            0.00012,
                            0.00001,
                            0.000123456,
                            1e-7,
                            123.456,
                            359.99999999999994,
                            86400.0,
                            100000.0,
                            1e15,
                            999999999999999.9,
                            1e16,
                            1e21,
                            1e22,
                            1e23,
                            123456789012345680000.0,
                            1e-300,
                            9.9999999999999e-301,
                            5e-324,
                            2.2250738585072014e-308,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (const double v : cases) {
        EXPECT_EQ(Ours(v), Library(v)) << Library(v);
        EXPECT_EQ(Ours(-v), Library(-v)) << Library(-v);
    }
    EXPECT_EQ(Ours(0.0001), "1e-04");
    EXPECT_EQ(Ours(86400.0), "86400");
    EXPECT_EQ(Ours(-0.00012), "-0.00012");
}

// Doubles of every kind (random bits), the values rows hold (angles, fractions, seconds of a
// day) and values next to powers of ten.
TEST(ShortestNumber, EqualsTheLibraryOnASample) {
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 1000000; ++i) {
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        ASSERT_EQ(Ours(v), Library(v)) << Library(v);
    }
    std::uniform_real_distribution<double> angle(-400, 400), fraction(0, 1), seconds(0, 86400);
    for (int i = 0; i < 300000; ++i)
        for (const double v : {angle(random), fraction(random), seconds(random),
                               fraction(random) * 1e-6})
            ASSERT_EQ(Ours(v), Library(v)) << Library(v);
    for (int e = -310; e <= 22; ++e)
        for (int k = -50; k <= 50; ++k) {
            const double v = std::pow(10.0, e) * (1 + k * 1e-3);
            for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e308)})
                ASSERT_EQ(Ours(w), Library(w)) << Library(w);
        }
}

} // namespace
