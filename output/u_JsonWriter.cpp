#include "u_JsonWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// ---- the report's numbers: Grisu2 (Loitsch, "Printing Floating-Point Numbers Quickly and
// Accurately with Integers", 2010), whose digits read back as the value but are not always
// the shortest or the nearest (Grisu3 and later methods find those), as the report has
// always written them

// f × 2^e.
struct TBinary {
    std::uint64_t F;
    int E;
};

// x × y to the upper 64 bits of the product, halves rounded up.
TBinary Times(TBinary x, TBinary y) {
    constexpr std::uint64_t Low = 0xFFFFFFFF;
    const std::uint64_t a = x.F >> 32, b = x.F & Low, c = y.F >> 32, d = y.F & Low;
    const std::uint64_t ad = a * d, bc = b * c;
    const std::uint64_t middle = (b * d >> 32) + (ad & Low) + (bc & Low) + (std::uint64_t{1} << 31);
    return {a * c + (ad >> 32) + (bc >> 32) + (middle >> 32), x.E + y.E + 64};
}

TBinary Normalized(TBinary x) {
    const int shift = __builtin_clzll(x.F);
    return {x.F << shift, x.E - shift};
}

// A positive double and the midpoints to its neighbours, below and above, the three with the
// exponent of the normalized upper one.
struct TBounds {
    TBinary Value, Low, High;
};

TBounds BoundsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr std::uint64_t Hidden = std::uint64_t{1} << 52;
    const std::uint64_t biased = bits >> 52, fraction = bits & (Hidden - 1);
    const TBinary v =
        biased == 0 ? TBinary{fraction, -1074} : TBinary{fraction + Hidden, int(biased) - 1075};
    // At a power of two the double below is half as far as the one above.
    const bool nearerBelow = fraction == 0 && biased > 1;
    const TBinary high = Normalized({2 * v.F + 1, v.E - 1});
    const TBinary low = nearerBelow ? TBinary{4 * v.F - 1, v.E - 2} : TBinary{2 * v.F - 1, v.E - 1};
    return {Normalized(v), {low.F << (low.E - high.E), high.E}, high};
}

// 10^K ≈ F × 2^E for K = -300, -292, ... 324: 10^K scaled into [2^63, 2^64) and rounded to
// the nearest integer.
struct TCachedPower {
    std::uint64_t F;
    int E;
    int K;
};

constexpr TCachedPower CachedPowers[] = {
    {0xAB70FE17C79AC6CA, -1060, -300}, {0xFF77B1FCBEBCDC4F, -1034, -292},
    {0xBE5691EF416BD60C, -1007, -284}, {0x8DD01FAD907FFC3C, -980, -276},
    {0xD3515C2831559A83, -954, -268},  {0x9D71AC8FADA6C9B5, -927, -260},
    {0xEA9C227723EE8BCB, -901, -252},  {0xAECC49914078536D, -874, -244},
    {0x823C12795DB6CE57, -847, -236},  {0xC21094364DFB5637, -821, -228},
    {0x9096EA6F3848984F, -794, -220},  {0xD77485CB25823AC7, -768, -212},
    {0xA086CFCD97BF97F4, -741, -204},  {0xEF340A98172AACE5, -715, -196},
    {0xB23867FB2A35B28E, -688, -188},  {0x84C8D4DFD2C63F3B, -661, -180},
    {0xC5DD44271AD3CDBA, -635, -172},  {0x936B9FCEBB25C996, -608, -164},
    {0xDBAC6C247D62A584, -582, -156},  {0xA3AB66580D5FDAF6, -555, -148},
    {0xF3E2F893DEC3F126, -529, -140},  {0xB5B5ADA8AAFF80B8, -502, -132},
    {0x87625F056C7C4A8B, -475, -124},  {0xC9BCFF6034C13053, -449, -116},
    {0x964E858C91BA2655, -422, -108},  {0xDFF9772470297EBD, -396, -100},
    {0xA6DFBD9FB8E5B88F, -369, -92},   {0xF8A95FCF88747D94, -343, -84},
    {0xB94470938FA89BCF, -316, -76},   {0x8A08F0F8BF0F156B, -289, -68},
    {0xCDB02555653131B6, -263, -60},   {0x993FE2C6D07B7FAC, -236, -52},
    {0xE45C10C42A2B3B06, -210, -44},   {0xAA242499697392D3, -183, -36},
    {0xFD87B5F28300CA0E, -157, -28},   {0xBCE5086492111AEB, -130, -20},
    {0x8CBCCC096F5088CC, -103, -12},   {0xD1B71758E219652C, -77, -4},
    {0x9C40000000000000, -50, 4},      {0xE8D4A51000000000, -24, 12},
    {0xAD78EBC5AC620000, 3, 20},       {0x813F3978F8940984, 30, 28},
    {0xC097CE7BC90715B3, 56, 36},      {0x8F7E32CE7BEA5C70, 83, 44},
    {0xD5D238A4ABE98068, 109, 52},     {0x9F4F2726179A2245, 136, 60},
    {0xED63A231D4C4FB27, 162, 68},     {0xB0DE65388CC8ADA8, 189, 76},
    {0x83C7088E1AAB65DB, 216, 84},     {0xC45D1DF942711D9A, 242, 92},
    {0x924D692CA61BE758, 269, 100},    {0xDA01EE641A708DEA, 295, 108},
    {0xA26DA3999AEF774A, 322, 116},    {0xF209787BB47D6B85, 348, 124},
    {0xB454E4A179DD1877, 375, 132},    {0x865B86925B9BC5C2, 402, 140},
    {0xC83553C5C8965D3D, 428, 148},    {0x952AB45CFA97A0B3, 455, 156},
    {0xDE469FBD99A05FE3, 481, 164},    {0xA59BC234DB398C25, 508, 172},
    {0xF6C69A72A3989F5C, 534, 180},    {0xB7DCBF5354E9BECE, 561, 188},
    {0x88FCF317F22241E2, 588, 196},    {0xCC20CE9BD35C78A5, 614, 204},
    {0x98165AF37B2153DF, 641, 212},    {0xE2A0B5DC971F303A, 667, 220},
    {0xA8D9D1535CE3B396, 694, 228},    {0xFB9B7CD9A4A7443C, 720, 236},
    {0xBB764C4CA7A44410, 747, 244},    {0x8BAB8EEFB6409C1A, 774, 252},
    {0xD01FEF10A657842C, 800, 260},    {0x9B10A4E5E9913129, 827, 268},
    {0xE7109BFBA19C0C9D, 853, 276},    {0xAC2820D9623BF429, 880, 284},
    {0x80444B5E7AA7CF85, 907, 292},    {0xBF21E44003ACDD2D, 933, 300},
    {0x8E679C2F5E44FF8F, 960, 308},    {0xD433179D9C8CB841, 986, 316},
    {0x9E19DB92B4E31BA9, 1013, 324},
};

// The power that takes a number of binary exponent e to one of exponent -60 to -32: the
// first K from ceil((-61 - e) × log10(2)) on.
const TCachedPower& CachedPowerFor(int e) {
    const int f = -61 - e;
    const int k = f * 78913 / (1 << 18) + (f > 0 ? 1 : 0);
    return CachedPowers[(300 + k + 7) / 8];
}

// value = Digits × 10^Exponent.
struct TDecimal {
    char Digits[20];
    int Count = 0;
    int Exponent = 0;
};

// The last digit lowered while the decimal stays within the interval and comes nearer the
// value: rest is the interval's top less the decimal, toValue its top less the value, width
// its width, unit one of the last digit.
void Weed(TDecimal& d, std::uint64_t toValue, std::uint64_t width, std::uint64_t rest,
          std::uint64_t unit) {
    while (rest < toValue && width - rest >= unit &&
           (rest + unit < toValue || toValue - rest > rest + unit - toValue)) {
        --d.Digits[d.Count - 1];
        rest += unit;
    }
}

// The count of decimal digits of n > 0, and the power of ten of the first.
int DigitsOf(std::uint32_t n, std::uint32_t& first) {
    int count = 1;
    for (first = 1; count < 10 && n >= first * 10; ++count)
        first *= 10;
    return count;
}

// The digits of the interval's top (low, value and high of exponent -60 to -32), cut after
// the first digit at which the cut decimal lies within the interval, then weeded toward the
// value.
void PutDigits(TDecimal& d, TBinary low, TBinary value, TBinary high) {
    std::uint64_t width = high.F - low.F, toValue = high.F - value.F;
    const int shift = -high.E;
    const std::uint64_t one = std::uint64_t{1} << shift;
    auto whole = static_cast<std::uint32_t>(high.F >> shift);
    std::uint64_t fraction = high.F & (one - 1);
    std::uint32_t power;
    for (int left = DigitsOf(whole, power) - 1; left >= 0; --left, power /= 10) {
        d.Digits[d.Count++] = char('0' + whole / power);
        whole %= power;
        const std::uint64_t rest = (std::uint64_t{whole} << shift) + fraction;
        if (rest <= width) {
            d.Exponent += left;
            Weed(d, toValue, width, rest, std::uint64_t{power} << shift);
            return;
        }
    }
    do {
        fraction *= 10;
        width *= 10;
        toValue *= 10;
        d.Digits[d.Count++] = char('0' + (fraction >> shift));
        fraction &= one - 1;
        --d.Exponent;
    } while (fraction > width);
    Weed(d, toValue, width, fraction, one);
}

// The digits of a positive double; the interval narrowed by one unit at either end for the
// rounding of the products.
TDecimal Grisu2(double value) {
    const TBounds b = BoundsOf(value);
    const TCachedPower& c = CachedPowerFor(b.High.E);
    const TBinary power{c.F, c.E};
    const TBinary low = Times(b.Low, power), high = Times(b.High, power);
    TDecimal d;
    d.Exponent = -c.K;
    PutDigits(d, {low.F + 1, low.E}, Times(b.Value, power), {high.F - 1, high.E});
    return d;
}

// The exponent's sign and at least two of its digits.
char* PutExponent(char* p, int exponent) {
    *p++ = exponent < 0 ? '-' : '+';
    const int e = std::abs(exponent);
    if (e >= 100)
        *p++ = char('0' + e / 100);
    *p++ = char('0' + e / 10 % 10);
    *p++ = char('0' + e % 10);
    return p;
}

// Digits × 10^Exponent with the point at n digits from the start: fixed for -4 < n <= 15,
// else "d.ddde+XX".
char* PutDecimal(char* p, const TDecimal& d) {
    const int k = d.Count, n = d.Count + d.Exponent;
    if (k <= n && n <= 15) {
        std::memcpy(p, d.Digits, std::size_t(k));
        std::memset(p + k, '0', std::size_t(n - k));
        return PutText(p + n, ".0");
    }
    if (0 < n && n <= 15) {
        std::memcpy(p, d.Digits, std::size_t(n));
        p[n] = '.';
        std::memcpy(p + n + 1, d.Digits + n, std::size_t(k - n));
        return p + k + 1;
    }
    if (-4 < n && n <= 0) {
        p = PutText(p, "0.");
        std::memset(p, '0', std::size_t(-n));
        std::memcpy(p - n, d.Digits, std::size_t(k));
        return p - n + k;
    }
    *p++ = d.Digits[0];
    if (k > 1) {
        *p++ = '.';
        std::memcpy(p, d.Digits + 1, std::size_t(k - 1));
        p += k - 1;
    }
    *p++ = 'e';
    return PutExponent(p, n - 1);
}

// ---- strings

// The letter of a control character's short escape (\b, \t, \n, \f, \r); '\0' for the others.
char ShortEscape(unsigned char c) {
    switch (c) {
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    default:
        return '\0';
    }
}

// A control character, '"' or '\' after a '\': with shortForms the short escapes where JSON
// has them, every other control character as \u00xx.
void PutEscape(TJsonWriter& w, unsigned char c, bool shortForms) {
    char* p = Room(w, 8);
    const char letter = c == '"' || c == '\\' ? char(c) : shortForms ? ShortEscape(c) : '\0';
    if (letter != '\0') {
        p[0] = '\\';
        p[1] = letter;
        w.P = p + 2;
    } else {
        w.P = p + std::snprintf(p, 8, "\\u%.4x", int(c));
    }
}

bool NeedsEscape(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

// A UTF-8 sequence by its first byte: its length (0 for a byte that starts none) and the
// range of its second byte (Unicode's table 3-7: no overlong form, no surrogate, nothing past
// U+10FFFF); the others are 80 to BF.
struct TLead {
    std::size_t Length;
    int Low, High;
};

TLead LeadOf(unsigned char c) {
    if (c < 0x80)
        return {1, 0, 0};
    if (c < 0xC2 || c > 0xF4)
        return {0, 0, 0};
    if (c < 0xE0)
        return {2, 0x80, 0xBF};
    if (c < 0xF0)
        return {3, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF};
    return {4, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF};
}

// How many bytes from text[i] fit the sequence its first byte starts: all of them for a
// valid one, fewer where a byte does not fit or the text ends, 0 when none starts there.
std::size_t FittingBytes(std::string_view text, std::size_t i, const TLead& lead) {
    if (lead.Length == 0)
        return 0;
    std::size_t n = 1;
    for (; n < lead.Length && i + n < text.size(); ++n) {
        const auto c = static_cast<unsigned char>(text[i + n]);
        if (c < (n == 1 ? lead.Low : 0x80) || c > (n == 1 ? lead.High : 0xBF))
            break;
    }
    return n;
}

std::string HexByte(char c) {
    char text[4];
    std::snprintf(text, sizeof text, "%.2X", int(static_cast<unsigned char>(c)));
    return text;
}

// The refusal of a broken sequence from text[i] whose first fitting bytes fit, in the words
// of the library the report was first written with.
[[noreturn]] void RefuseUtf8(std::string_view text, std::size_t i, std::size_t fitting) {
    const std::size_t at = i + fitting;
    if (fitting > 0 && at == text.size())
        throw EJsonText("[json.exception.type_error.316] incomplete UTF-8 string; last byte: 0x" +
                        HexByte(text.back()));
    const std::size_t bad = fitting == 0 ? i : at;
    throw EJsonText("[json.exception.type_error.316] invalid UTF-8 byte at index " +
                    std::to_string(bad) + ": 0x" + HexByte(text[bad]));
}

} // namespace

void PutString(TJsonWriter& w, std::string_view text) {
    Put(w, "\"");
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!NeedsEscape(c))
            continue;
        PutRaw(w, text.substr(from, i - from));
        PutEscape(w, c, false);
        from = i + 1;
    }
    PutRaw(w, text.substr(from));
    Put(w, "\"");
}

void PutUtf8String(TJsonWriter& w, std::string_view text, TBadUtf8 bad) {
    Put(w, "\"");
    std::size_t from = 0, i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const TLead lead = LeadOf(c);
        const std::size_t fitting = FittingBytes(text, i, lead);
        const bool valid = lead.Length > 0 && fitting == lead.Length;
        if (valid && !NeedsEscape(c)) {
            i += fitting;
            continue;
        }
        PutRaw(w, text.substr(from, i - from));
        if (valid) {
            PutEscape(w, c, true);
        } else if (bad == TBadUtf8::Refuse) {
            RefuseUtf8(text, i, fitting);
        } else {
            Put(w, "\xEF\xBF\xBD");
        }
        // A byte that broke a sequence is read again as the start of the next.
        i += fitting > 0 ? fitting : 1;
        from = i;
    }
    PutRaw(w, text.substr(from));
    Put(w, "\"");
}

void PutFloatNumber(TJsonWriter& w, double value) {
    if (!std::isfinite(value)) {
        PutNull(w);
        return;
    }
    char* p = Room(w, 32);
    if (std::signbit(value))
        *p++ = '-';
    w.P = value == 0 ? PutText(p, "0.0") : PutDecimal(p, Grisu2(std::fabs(value)));
}

// ---- the indented layout

namespace {

void PutLineStart(TJsonWriter& w) {
    const std::size_t blanks = 2 * std::size_t(w.Depth);
    char* p = Room(w, blanks + 1);
    *p++ = '\n';
    std::memset(p, ' ', blanks);
    w.P = p + blanks;
}

} // namespace

void OpenIndentedObject(TJsonWriter& w) {
    Put(w, "{");
    ++w.Depth;
}

void PutIndentedKey(TJsonWriter& w, std::string_view key) {
    if (Last(w) != '{')
        Put(w, ",");
    PutLineStart(w);
    char* p = Room(w, key.size() + 4);
    *p++ = '"';
    std::memcpy(p, key.data(), key.size());
    w.P = PutText(p + key.size(), "\": ");
}

void CloseIndentedObject(TJsonWriter& w) {
    --w.Depth;
    if (Last(w) != '{')
        PutLineStart(w);
    Put(w, "}");
}
