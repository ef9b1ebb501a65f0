// Number and text formatting with the user's regional separators.
//
// The regional settings are one process-wide value: the program sets it at start from the
// user's locale, and every printing operation reads it at the moment of the call. Formatting
// never depends on the C library's locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

struct TRegionalSettings {
    std::string DecimalSeparator = ".";
    std::string TimeSeparator = ":";
};

const TRegionalSettings& RegionalSettings();
void SetRegionalSettings(const TRegionalSettings& settings);

using TFormatArg = std::variant<std::int64_t, double, std::string_view>;

// printf-style formatting for the codes the program uses: "%s", "%d", "%.Nd" (at least N
// digits), "%.Nf" (fixed, N decimals, correctly rounded, regional decimal separator, no digit
// grouping), "%f" (as "%.2f") and "%%". A code that does not match its argument, or a missing
// argument, raises std::invalid_argument: formats are the program's own constants.
std::string FormatText(std::string_view format, std::initializer_list<TFormatArg> args);

inline TFormatArg ToFormatArg(double v) {
    return v;
}
inline TFormatArg ToFormatArg(int v) {
    return std::int64_t{v};
}
inline TFormatArg ToFormatArg(long v) {
    return std::int64_t{v};
}
inline TFormatArg ToFormatArg(long long v) {
    return std::int64_t{v};
}
inline TFormatArg ToFormatArg(std::string_view v) {
    return v;
}
inline TFormatArg ToFormatArg(const std::string& v) {
    return std::string_view(v);
}
inline TFormatArg ToFormatArg(const char* v) {
    return std::string_view(v);
}

template <class... A> std::string Format(std::string_view format, const A&... args) {
    return FormatText(format, {ToFormatArg(args)...});
}
