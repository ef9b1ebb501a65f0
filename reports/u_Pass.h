// One calculation pass on converted inputs: the Moon record, the phase picture and the Sun
// record, made in this order and each handed on as soon as it is made, so that a failure
// leaves what came before it in place.
#pragma once

#include "../platform/Bitmap.h"
#include "../tools/u_PassInputs.h"
#include "u_Moon.h"
#include "u_Sun.h"

#include <functional>

struct TPassOutput {
    std::function<void()> BeginMoon; // called before the Moon record is made; may be empty
    std::function<void(const TMoonRecord&)> Moon;
    TImageControl* Picture = nullptr; // painted from the Moon record; nothing when null
    std::function<void()> BeginSun;   // called before the Sun record is made; may be empty
    std::function<void(const TSunRecord&)> Sun;
};

// The engine runs once for each record. Raises EConvertError as the records and the
// writers called through out do; what was handed on before stays handed on.
void RunCalculationPass(const TPassInputs& in, const TPassOutput& out);
