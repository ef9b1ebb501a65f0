// Any text as a coordinate: a finite number of degrees, or the conversion error.
#include "platform/TextConvert.h"
#include "tools/u_CommonTools.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (!std::isfinite(ParseCoordinate(text)))
            std::abort();
    } catch (const EConvertError&) {
    }
    return 0;
}
