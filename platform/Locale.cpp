#include "Locale.h"

#include <clocale>
#include <langinfo.h>

namespace {

// The formats that %T, %R and %r stand for.
std::string Expanded(const std::string& format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char c = format[i + 1];
            const char* with = c == 'T'   ? "%H:%M:%S"
                               : c == 'R' ? "%H:%M"
                               : c == 'r' ? "%I:%M:%S %p"
                                          : nullptr;
            out += with ? std::string(with) : format.substr(i, 2);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// One piece of a format: a conversion's letter (its flags, width and E or O modifier
// skipped), or 0 for a literal character.
struct TPiece {
    char Conversion;
    char Literal;
};

// The piece at i, moving i past it.
TPiece PieceAt(const std::string& f, std::size_t& i) {
    if (f[i] != '%' || i + 1 >= f.size())
        return {0, f[i++]};
    ++i;
    if (f[i] == '%')
        return {0, f[i++]};
    while (i < f.size() && std::string("_-0^#").find(f[i]) != std::string::npos)
        ++i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9')
        ++i;
    if (i < f.size() && (f[i] == 'E' || f[i] == 'O'))
        ++i;
    return {i < f.size() ? f[i++] : char(0), 0};
}

// A letter or digit, or a byte of a character beyond ASCII: part of a word such as the "h"
// of "14h30" or the hour sign of "14時30", which stands for a unit, not between the fields.
bool IsWordCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z');
}

bool IsHour(char c) {
    return c == 'H' || c == 'I' || c == 'k' || c == 'l';
}

// The value of nl_langinfo for the item in the environment's locale for the category, or
// empty when that locale is missing. The category is switched for the time of the call and
// then set back.
std::string LangInfo(int category, nl_item item) {
    const std::string before = std::setlocale(category, nullptr);
    if (std::setlocale(category, "") == nullptr)
        return "";
    std::string value = nl_langinfo(item);
    std::setlocale(category, before.c_str());
    return value;
}

} // namespace

std::string TimeSeparatorOfFormat(const std::string& format) {
    const std::string f = Expanded(format);
    std::size_t i = 0;
    while (i < f.size() && !IsHour(PieceAt(f, i).Conversion)) {
    }
    std::string separator;
    while (i < f.size()) {
        const TPiece piece = PieceAt(f, i);
        if (piece.Conversion == 'M')
            return separator;
        if (piece.Conversion != 0 || IsWordCharacter(piece.Literal))
            return "";
        separator += piece.Literal;
    }
    return "";
}

TRegionalSettings RegionalSettingsOfEnvironment() {
    TRegionalSettings settings;
    const std::string decimal = LangInfo(LC_NUMERIC, RADIXCHAR);
    if (!decimal.empty())
        settings.DecimalSeparator = decimal;
    const std::string separator = TimeSeparatorOfFormat(LangInfo(LC_TIME, T_FMT));
    if (!separator.empty())
        settings.TimeSeparator = separator;
    return settings;
}
