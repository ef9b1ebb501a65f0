// Writes the C++ source of the built Sun nodes (BuiltSunNodes.h): every node of the years 1800
// to 2200, and one more on each side, as exact hexadecimal numbers.
//   make_sun_nodes OUTPUT.cpp
#include "ErfaNodes.h"

#include "../platform/DateTime.h"

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sun_nodes OUTPUT.cpp\n");
        return 2;
    }
    const long first = long(std::floor(EncodeDate(1800, 1, 1) / SunStepDays)) - 1;
    const long last = long(std::ceil(EncodeDate(2201, 1, 1) / SunStepDays)) + 1;
    std::vector<TMotionNode> nodes(std::size_t(last - first + 1));
    // eraEpv00 is slow (some 7 ms a year of nodes, 3 s in all): the nodes in four slices side
    // by side, a share of the cores a parallel build leaves.
    constexpr long threads = 4;
    std::vector<std::thread> workers;
    for (long w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            for (long i = first + w; i <= last; i += threads)
                nodes[std::size_t(i - first)] = SunMotionAt(double(i) * SunStepDays);
        });
    for (std::thread& worker : workers)
        worker.join();

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(
        out,
        "// Written by make_sun_nodes: do not edit.\n#include \"astronomy/BuiltSunNodes.h\"\n\n"
        "namespace {\n\nconst TMotionNode Table[] = {\n");
    for (const TMotionNode& n : nodes)
        std::fprintf(out, "{{%a,%a,%a},{%a,%a,%a}},\n", n.Position[0], n.Position[1], n.Position[2],
                     n.Velocity[0], n.Velocity[1], n.Velocity[2]);
    std::fprintf(out,
                 "};\n\n} // namespace\n\nconst TBuiltNodes BuiltSunNodes = {%ld, %zu, Table};\n",
                 first, nodes.size());
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
