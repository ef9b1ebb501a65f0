// The shortest decimal text of a double, as the rows write their numbers.
#pragma once

#include <cstddef>

// The room PutShortest needs: its text has at most 24 characters, but it may write past
// them, up to this many from where it starts, so that it copies fixed lengths.
constexpr std::size_t ShortestRoom = 64;

// "00" to "99", for writing two digits at a time: those of n < 100 start at 2 n.
inline constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the shortest text that reads back as value at p (room for ShortestRoom characters),
// exactly as std::to_chars(p, p + 24, value) writes it, faster; returns the end.
char* PutShortest(char* p, double value);
