// The shortest decimal text of a double, as the rows write their numbers.
#pragma once

#include <cstddef>

// The room PutShortest needs: its text has at most 24 characters, but it may write past
// them, up to this many from where it starts, so that it copies fixed lengths.
constexpr std::size_t ShortestRoom = 64;

// Writes the shortest text that reads back as value at p (room for ShortestRoom characters),
// exactly as std::to_chars(p, p + 24, value) writes it, faster; returns the end.
char* PutShortest(char* p, double value);
