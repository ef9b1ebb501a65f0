/*
 * Turns pixels 0xAARRGGBB into an 8-bit RGBA PNG held in a string, and writes a picture's PNG to a
 * file. EncodePng checks the size and reorders the bytes, then Encode runs libpng, whose output
 * AppendBytes collects. A failure inside libpng comes back as an empty optional, which
 * WritePicture turns into an exception.
 */
#include "u_Png.h"

#include "../platform/FileWrite.h"

#include <cstdint>
#include <png.h>
#include <stdexcept>
#include <vector>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// libpng's messages are not printed: a failure is reported by the caller.
void Fail(png_structp png, png_const_charp) {
    // libpng requires that its error handler not return; the 1 makes setjmp in Encode yield true
    // and take the clean-up branch.
    png_longjmp(png, 1);
}

void NoWarning(png_structp, png_const_charp) {}

// libpng reports a fatal error by a long jump back to png_jmpbuf; nothing with a destructor
// may live between that point and the failing call.
bool Encode(const std::vector<png_bytep>& rows, int width, int height, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, NoWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null test comes first, so setjmp is reached only with both structures made. Neither
    // pointer changes after it, so both are still valid to destroy after a jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::optional<std::string> EncodePng(const std::vector<std::uint32_t>& argb, int width,
                                     int height) {
    if (width <= 0 || height <= 0 || argb.size() != std::size_t(width) * std::size_t(height))
        return std::nullopt;
    std::vector<png_byte> rgba(argb.size() * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        // The narrowing to a byte keeps the low eight bits: 0x80FFCC00 becomes FF, CC, 00, 80.
        rgba[4 * i + 0] = png_byte(argb[i] >> 16);
        rgba[4 * i + 1] = png_byte(argb[i] >> 8);
        rgba[4 * i + 2] = png_byte(argb[i]);
        rgba[4 * i + 3] = png_byte(argb[i] >> 24);
    }
    // The rows point into rgba, which must not be resized before Encode returns. Both vectors live
    // out here, beyond the reach of the jump.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = rgba.data() + y * std::size_t(width) * 4;
    std::string out;
    if (!Encode(rows, width, height, out))
        return std::nullopt;
    return out;
}

std::optional<std::string> EncodePng(const TBitmap& bitmap) {
    return EncodePng(ShownPixels(bitmap, true), bitmap.Width(), bitmap.Height());
}

void WritePicture(const TBitmap& picture, const std::string& path) {
    // Encoded in full before the file is touched, so a failed encoding leaves what is at the path
    // as it was.
    const std::optional<std::string> png = EncodePng(picture);
    if (!png)
        throw std::runtime_error("Unable to write to " + path);
    WriteWholeFile(path, *png);
}
