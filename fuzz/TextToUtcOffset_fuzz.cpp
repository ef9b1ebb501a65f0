// Any text as a UTC offset: finite hours, or the conversion error.
#include "platform/TextConvert.h"
#include "tools/u_DateTimeTools.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const double hours = TextToUtcOffset(text);
        // Whole hours and minutes of 32-bit counts.
        if (!std::isfinite(hours) || std::fabs(hours) > 2147483648.0 + 2147483648.0 / 60)
            std::abort();
    } catch (const EConvertError&) {
    }
    return 0;
}
