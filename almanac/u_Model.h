// The model that computes: the classic formulas of the window, or the precise engine. Chosen
// by value and passed down to what computes.
#pragma once

enum class TModel { Classic, Precise };

// "classic" or "precise".
inline const char* ModelName(TModel model) {
    return model == TModel::Precise ? "precise" : "classic";
}
