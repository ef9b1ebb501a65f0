#include "u_CommonTools.h"

#include "../platform/TextConvert.h"
#include "../platform/TextFormat.h"

#include <cmath>

namespace {

std::string RemoveAll(std::string s, const std::string& what) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, what.size());
    return s;
}

std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        s.replace(at, what.size(), with);
    return s;
}

} // namespace

std::string TrimBlanksAndControls(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

double ParseCoordinate(const std::string& text) {
    std::string cleaned = RemoveAll(TrimBlanksAndControls(text), DegreeSign);
    for (const char* mark : DecimalMarks)
        cleaned = ReplaceAll(cleaned, mark, ".");
    return TextToFloat(cleaned);
}

std::optional<double> ShadowLength(double altitude) {
    if (altitude > 0)
        return 1 / std::tan(altitude);
    return std::nullopt;
}

std::string ShadowLengthText(double altitude) {
    return ShadowText(ShadowLength(altitude));
}

std::string ShadowText(std::optional<double> length) {
    return length ? Format("%.2f m", *length) : std::string(" - ");
}

namespace {

// The turn as a world transform: (x, y) goes to
// (M11 x + M21 y + Dx, M12 x + M22 y + Dy), all in single precision.
struct TWorldTransform {
    float M11, M12, M21, M22, Dx, Dy;
};

// Copies the source onto the destination through the transform, whole pixels, no blending:
// each destination pixel's centre is mapped back through the inverse transform, and the
// source pixel that holds it, if any, is copied.
void CopyTransformed(const TBitmap& source, TBitmap& dest, const TWorldTransform& t) {
    const double det = double(t.M11) * t.M22 - double(t.M21) * t.M12;
    const double ax = t.M22 / det, bx = -t.M21 / det; // x = ax X + bx Y
    const double ay = -t.M12 / det, by = t.M11 / det; // y = ay X + by Y
    const double w = source.Width(), h = source.Height();
    const TColor* const pixels = source.Pixels().data();
    const int stride = source.Width();
    // X = px + 0.5 - Dx, exact for every px: Dx is single precision.
    const double X0 = 0.5 - double(t.Dx);
    for (int py = 0; py < dest.Height(); ++py) {
        const double Y = py + 0.5 - double(t.Dy);
        const double bxY = bx * Y, byY = by * Y;
        auto inside = [&](int px) {
            const double X = X0 + px;
            const double x = ax * X + bxY, y = ay * X + byY;
            return x >= 0 && x < w && y >= 0 && y < h;
        };
        // x and y change monotonically along the row, so the pixels that map inside the
        // source form one run: find its ends, then copy the run without further tests.
        int first = 0, last = dest.Width() - 1;
        while (first <= last && !inside(first))
            ++first;
        while (last >= first && !inside(last))
            --last;
        TColor* out = dest.Row(py);
        for (int px = first; px <= last; ++px) {
            const double X = X0 + px;
            const double x = ax * X + bxY, y = ay * X + byY;
            out[px] = pixels[int(y) * stride + int(x)]; // inside, truncation is the floor
        }
    }
}

} // namespace

void RotateBitmap(TBitmap& bitmap, bool adjustSize, TColor background, float angle) {
    const float cosA = float(std::cos((long double)angle));
    const float sinA = float(std::sin((long double)angle));
    TWorldTransform t{cosA, sinA, -sinA, cosA, 0, 0};

    TBitmap turned;
    turned.SetTransparentColor(bitmap.TransparentColor());
    turned.SetTransparentMode(bitmap.TransparentMode());
    turned.Transparent = bitmap.Transparent;
    turned.BrushColor = background;

    const long double W = bitmap.Width(), H = bitmap.Height();
    if (adjustSize) {
        turned.SetWidth(int(std::nearbyint(W * std::fabs(cosA) + H * std::fabs(sinA))));
        turned.SetHeight(int(std::nearbyint(W * std::fabs(sinA) + H * std::fabs(cosA))));
    } else {
        turned.SetWidth(bitmap.Width());
        turned.SetHeight(bitmap.Height());
    }
    const long double W2 = turned.Width(), H2 = turned.Height();
    t.Dx = float((W2 - W * cosA + H * sinA) / 2);
    t.Dy = float((H2 - W * sinA - H * cosA) / 2);

    CopyTransformed(bitmap, turned, t);
    // The bitmap takes the turned image and its transparency settings; its canvas stays.
    turned.BrushColor = bitmap.BrushColor;
    turned.PenColor = bitmap.PenColor;
    bitmap = std::move(turned);
}
