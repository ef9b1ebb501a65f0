/*
 * Expands printf-like formats from typed arguments and keeps the regional separators. FormatText
 * walks the format once and gives each code except "%%" the next argument. Expect checks that the
 * argument is there and of the code's type, then FixedText or IntegerText prints it, while a
 * string goes in unchanged. The settings are one static object that SetRegionalSettings
 * overwrites, so a reference from RegionalSettings shows later changes too.
 */
#include "TextFormat.h"

#include <charconv>
#include <stdexcept>

namespace {

TRegionalSettings& CurrentSettings() {
    static TRegionalSettings settings;
    return settings;
}

std::string FixedText(double v, int decimals) {
    char buf[400];
    // The largest doubles have 309 digits before the point; with a sign and the point, 400
    // characters leave room for 89 decimals. When the text does not fit, to_chars reports an error
    // and nothing is cut short.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        throw std::invalid_argument("number too long to format");
    std::string out;
    for (const char* p = buf; p != r.ptr; ++p) {
        if (*p == '.')
            out += CurrentSettings().DecimalSeparator;
        else
            out += *p;
    }
    return out;
}

std::string IntegerText(std::int64_t v, int minDigits) {
    char buf[32];
    // The magnitude as unsigned, so that the smallest 64-bit value prints too.
    std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : v;
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    std::string digits(buf, r.ptr);
    // The minus sign does not count as a digit: -5 with minDigits 2 gives "-05".
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, minDigits - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

// Types are not converted here: an int given to "%f" throws.
template <class T> const T& Expect(const TFormatArg* arg, const TFormatArg* end) {
    if (arg == end || !std::holds_alternative<T>(*arg))
        throw std::invalid_argument("format argument does not match its code");
    return std::get<T>(*arg);
}

} // namespace

const TRegionalSettings& RegionalSettings() {
    return CurrentSettings();
}

void SetRegionalSettings(const TRegionalSettings& settings) {
    CurrentSettings() = settings;
}

std::string FormatText(std::string_view format, std::initializer_list<TFormatArg> args) {
    std::string out;
    const TFormatArg* arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i < format.size() && format[i] == '%') {
            out += '%';
            continue;
        }
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            precision = 0;
            // The loop leaves i on the code letter; "%.f" has no digits and means precision 0.
            while (++i < format.size() && format[i] >= '0' && format[i] <= '9')
                precision = precision * 10 + (format[i] - '0');
        }
        // A format that ends inside a code gives a NUL here and so reaches the default case.
        char code = i < format.size() ? format[i] : '\0';
        switch (code) {
        case 'f':
            out += FixedText(Expect<double>(arg, args.end()), precision < 0 ? 2 : precision);
            break;
        case 'd':
            out +=
                IntegerText(Expect<std::int64_t>(arg, args.end()), precision < 0 ? 1 : precision);
            break;
        case 's':
            out += Expect<std::string_view>(arg, args.end());
            break;
        default:
            throw std::invalid_argument("unknown format code");
        }
        ++arg;
    }
    if (arg != args.end())
        throw std::invalid_argument("more format arguments than codes");
    return out;
}
