// The model that computes: the classic formulas of the window, or the precise engine. Chosen
// by value and passed down to what computes.
#pragma once

#include "../options/u_Options.h"

#include <string>

enum class TModel { Classic, Precise };

// "classic" or "precise".
inline const char* ModelName(TModel model) {
    return model == TModel::Precise ? "precise" : "classic";
}

// "classic" or "precise". Raises ECommandLineError naming --model and the text.
inline TModel ParseModel(const std::string& text) {
    if (text == "classic")
        return TModel::Classic;
    if (text == "precise")
        return TModel::Precise;
    throw ECommandLineError("unknown model '" + text +
                            "' for --model: expected classic or precise");
}
