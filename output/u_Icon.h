// The program's icon: the Moon phase picture of the window, drawn smooth at any size.
#pragma once

#include <cstdint>
#include <vector>

// How many samples a side each icon pixel averages.
constexpr int IconSamples = 4;

// The phase picture (the window's yellow disk with its dark part grey, not turned) for the
// phase (0 new, 0.5 full), as size x size pixels 0xAARRGGBB, not premultiplied: each pixel
// the mean of IconSamples x IconSamples samples, the white around the disk transparent.
// Empty when size is not positive.
std::vector<std::uint32_t> MoonIconPixels(int size, double phase);

// The phase the installed icons show: a waxing gibbous Moon.
constexpr double IconPhase = 0.35;
