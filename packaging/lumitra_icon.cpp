// Build tool: writes the program's icon at one size as a PNG file.
//   lumitra_icon SIZE FILE.png
#include "../output/u_Icon.h"
#include "../output/u_Png.h"

#include "../platform/FileWrite.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size <= 0 || size > 4096) {
        std::fprintf(stderr, "Usage: lumitra_icon SIZE FILE.png\n");
        return 2;
    }
    const auto png = EncodePng(MoonIconPixels(size, IconPhase), size, size);
    if (!png) {
        std::fprintf(stderr, "lumitra_icon: the PNG encoder failed\n");
        return 1;
    }
    try {
        WriteWholeFile(argv[2], *png);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumitra_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
