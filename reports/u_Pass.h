// One calculation pass on converted inputs: the Moon report, the phase picture and the Sun
// report, made in this order and each handed on as soon as it is made, so that a failure
// leaves what came before it in place.
#pragma once

#include "../platform/Bitmap.h"
#include "../tools/u_PassInputs.h"

#include <functional>
#include <string>

struct TPassOutput {
    std::function<void()> BeginMoon; // called before the Moon report is made; may be empty
    std::function<void(const std::string&)> MoonText;
    TImageControl& Picture;
    std::function<void()> BeginSun; // called before the Sun report is made; may be empty
    std::function<void(const std::string&)> SunText;
};

// Raises EConvertError as the reports do; what was handed on before stays handed on.
void RunCalculationPass(const TPassInputs& in, const TPassOutput& out);
