// The Sun's nodes of the precise sky, SunMotionAt at each multiple of SunStepDays, over the
// years 1800 to 2200, computed with ERFA when the program is built (make_sun_nodes.cpp writes
// the table): a sky inside those years takes them from here rather than computing them again,
// the same nodes bit for bit. One eraEpv00 costs as much as a whole day of the almanac.
#pragma once

#include "ErfaNodes.h"

#include <cstddef>
#include <cstdint>

struct TBuiltNodes {
    std::int64_t FirstIndex; // the index of the first node: its instant over SunStepDays
    std::size_t Count;
    const TMotionNode* Nodes;
};

extern const TBuiltNodes BuiltSunNodes;

// The built node of that index, or nullptr outside the table.
inline const TMotionNode* BuiltSunNode(std::int64_t index) {
    const std::int64_t i = index - BuiltSunNodes.FirstIndex;
    return i >= 0 && std::size_t(i) < BuiltSunNodes.Count ? BuiltSunNodes.Nodes + i : nullptr;
}
