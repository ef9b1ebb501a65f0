// The shortest decimal text of a double, as the rows write their numbers.
#pragma once

// Writes the shortest text that reads back as value at p (room for 24 characters), exactly
// as std::to_chars(p, p + 24, value) writes it, in a third of its time; returns the end.
char* PutShortest(char* p, double value);
