/*
 * Blanks control bytes one for one; the unsigned cast spares UTF-8 bytes.
 */
#include "u_Options.h"

std::string OneLine(const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return line;
}
