#include "u_ValueGrammar.h"

#include "../platform/TextConvert.h"
#include "../tools/u_CommonTools.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The marks of a coordinate's parts, as the reader sees them once the text is normalised.
constexpr char DegreeMark = '\x01';
constexpr char MinuteMark = '\x02';
constexpr char SecondMark = '\x03';

// What each written mark stands for: the decimal marks for ".", the degree, minute and second
// signs (the prime and double prime as well as the apostrophe and the quote) for the reader's.
struct TMarkSpelling {
    const char* Text;
    char Mark;
};
constexpr TMarkSpelling MarkSpellings[] = {
    {DecimalMarks[0], '.'},       {DecimalMarks[1], '.'},
    {DegreeSign, DegreeMark},     {"'", MinuteMark},
    {"\xE2\x80\xB2", MinuteMark}, {"\"", SecondMark},
    {"\xE2\x80\xB3", SecondMark},
};

std::string Normalised(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const TMarkSpelling* found = nullptr;
        for (const TMarkSpelling& s : MarkSpellings)
            if (text.substr(i).starts_with(s.Text))
                found = &s;
        out += found ? found->Mark : (text[i] == '\t' ? ' ' : text[i]);
        i += found ? std::strlen(found->Text) : 1;
    }
    return out;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ';
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

// The hemisphere letter at one end of the text, removed with the blanks beside it: +1 for N
// or E, -1 for S or W, 0 for none.
int TakeHemisphere(std::string& text, bool latitude) {
    const std::string_view letters = latitude ? "NnSs" : "EeWw";
    const auto sign = [&](char c) { return c == letters[0] || c == letters[1] ? 1 : -1; };
    const bool first = !text.empty() && letters.find(text.front()) != std::string_view::npos;
    const bool last = text.size() > 1 && letters.find(text.back()) != std::string_view::npos;
    if (first && last)
        return 0; // "N51N": neither end is taken, so the text is refused
    if (first) {
        const int s = sign(text.front());
        text.erase(0, SkipBlanks(text, 1));
        return s;
    }
    if (last) {
        const int s = sign(text.back());
        text.pop_back();
        while (!text.empty() && IsBlank(text.back()))
            text.pop_back();
        return s;
    }
    return 0;
}

// A number of a degrees-minutes-seconds text: digits with at most one ".", one digit at least.
struct TPart {
    std::string Number;
    char Mark = 0;
};

std::optional<double> NumberOf(const std::string& number) {
    try {
        return TextToFloat(number);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// The parts of "51°30'15\"", "51 30 15", "51:30:15" and their mixtures, or none.
std::optional<std::vector<TPart>> PartsOf(std::string_view text) {
    std::vector<TPart> parts;
    std::size_t i = 0;
    bool parted = true; // a part may begin here
    while (i < text.size()) {
        if (!parted || parts.size() == 3)
            return std::nullopt;
        TPart part;
        while (i < text.size() && (IsDigit(text[i]) || text[i] == '.'))
            part.Number += text[i++];
        if (part.Number.find_first_of("0123456789") == std::string::npos ||
            part.Number.find('.') != part.Number.rfind('.'))
            return std::nullopt;
        const std::size_t afterNumber = i;
        i = SkipBlanks(text, i);
        parted = i > afterNumber;
        if (i < text.size() &&
            (text[i] == DegreeMark || text[i] == MinuteMark || text[i] == SecondMark)) {
            part.Mark = text[i];
            i = SkipBlanks(text, i + 1);
            parted = true;
        } else if (i < text.size() && text[i] == ':') {
            i = SkipBlanks(text, i + 1);
            parted = i < text.size(); // a part must follow a colon
            if (!parted)
                return std::nullopt;
        }
        parts.push_back(part);
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// Degrees from the parts: each mark in its place, a fraction only in the last part, minutes
// and seconds below 60.
std::optional<double> DegreesOfParts(const std::vector<TPart>& parts) {
    constexpr char Marks[] = {DegreeMark, MinuteMark, SecondMark};
    constexpr double Scale[] = {1, 60, 3600};
    double degrees = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const TPart& p = parts[k];
        if ((p.Mark != 0 && p.Mark != Marks[k]) ||
            (k + 1 < parts.size() && p.Number.find('.') != std::string::npos))
            return std::nullopt;
        const std::optional<double> value = NumberOf(p.Number);
        if (!value || (k > 0 && *value >= 60))
            return std::nullopt;
        // One part alone is read exactly as the decimal number it is.
        degrees = k == 0 ? *value : degrees + *value / Scale[k];
    }
    return degrees;
}

std::optional<double> GrammarCoordinate(const std::string& text, bool latitude) {
    std::string body = Normalised(TrimBlanksAndControls(text));
    const int hemisphere = TakeHemisphere(body, latitude);
    double sign = hemisphere == 0 ? 1 : hemisphere;
    if (hemisphere == 0 && !body.empty() && (body[0] == '+' || body[0] == '-')) {
        sign = body[0] == '-' ? -1 : 1;
        body.erase(0, 1);
    }
    if (body.empty() || !(IsDigit(body[0]) || body[0] == '.'))
        return std::nullopt;
    for (char c : body)
        if (static_cast<unsigned char>(c) < ' ' && c != DegreeMark && c != MinuteMark &&
            c != SecondMark)
            return std::nullopt;
    // A plain number, exponent and all, is read as the window reads it.
    const bool plain = body.find_first_of(std::string(" :") + DegreeMark + MinuteMark +
                                          SecondMark) == std::string::npos;
    std::optional<double> degrees;
    if (plain)
        degrees = NumberOf(body);
    else if (const std::optional<std::vector<TPart>> parts = PartsOf(body))
        degrees = DegreesOfParts(*parts);
    if (!degrees)
        return std::nullopt;
    return sign * *degrees;
}

// Digits alone, at most nine of them past the leading zeros, as a number.
std::optional<long> DigitsValue(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    while (text.size() > 1 && text[0] == '0')
        text.remove_prefix(1);
    if (text.size() > 9)
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The text with its ASCII letters in upper case, whatever the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

// The minutes after the colon of an offset: digits, blanks and a "+" before them allowed, as
// the window reads them; none for the empty text.
std::optional<long> MinutesValue(std::string_view text) {
    text.remove_prefix(SkipBlanks(text, 0));
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    return DigitsValue(text);
}

} // namespace

std::optional<double> CoordinateOfText(const std::string& text, bool latitude) {
    if (const std::optional<double> degrees = GrammarCoordinate(text, latitude))
        return degrees;
    try {
        return ParseCoordinate(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

std::optional<long> OffsetOfText(const std::string& text) {
    const std::string t = Upper(TrimBlanksAndControls(text));
    if (t.empty() || t == "Z" || t == "UTC")
        return 0;
    std::size_t i = t.starts_with("UTC") ? 3 : 0;
    const bool signed_ = i < t.size() && (t[i] == '+' || t[i] == '-');
    if (i == 3 && !signed_)
        return std::nullopt;
    const long sign = signed_ && t[i] == '-' ? -1 : 1;
    i += signed_ ? 1 : 0;
    const std::string_view rest = std::string_view(t).substr(i);
    const std::size_t colon = rest.find(':');
    std::optional<long> hours, minutes = 0;
    if (colon != std::string_view::npos) {
        hours = DigitsValue(rest.substr(0, colon));
        const std::string_view m = rest.substr(colon + 1);
        minutes = m.empty() ? std::optional<long>(0) : MinutesValue(m);
    } else if (rest.size() == 4) {
        hours = DigitsValue(rest.substr(0, 2));
        minutes = DigitsValue(rest.substr(2));
    } else {
        hours = DigitsValue(rest);
    }
    if (!hours || !minutes || *minutes > 59)
        return std::nullopt;
    return sign * (*hours * 3600 + *minutes * 60);
}
