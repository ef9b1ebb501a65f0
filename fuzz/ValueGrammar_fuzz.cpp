// Any text as a coordinate and as an offset in the command line's grammar: a finite value or
// none, never a crash; a text the window reads as a coordinate without a degree sign inside
// it is read to the window's value; an offset is whole minutes of at most 59 past the hour.
#include "options/u_ValueGrammar.h"
#include "platform/TextConvert.h"
#include "tools/u_CommonTools.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Whether the text holds a degree sign with a digit after it somewhere (which the grammar
// reads as degrees then minutes, and the window drops).
bool DegreeSignBeforeADigit(const std::string& text) {
    for (std::size_t at = text.find(DegreeSign); at != std::string::npos;
         at = text.find(DegreeSign, at + 1))
        if (text.find_first_of("0123456789", at) != std::string::npos)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool latitude : {true, false}) {
        const std::optional<double> degrees = CoordinateOfText(text, latitude);
        if (degrees && !std::isfinite(*degrees))
            std::abort();
        try {
            const double window = ParseCoordinate(text);
            if (!DegreeSignBeforeADigit(text) && (!degrees || *degrees != window))
                std::abort();
        } catch (const EConvertError&) {
        }
    }
    if (const std::optional<long> seconds = OffsetOfText(text); seconds && *seconds % 60 != 0)
        std::abort();
    return 0;
}
