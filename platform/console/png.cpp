// PNG files through libpng: the frames the console writes and the goldens it compares with.
// (The web flavour has the same functions over stb's PNG code, web/png.cpp.)
#include "frames.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace vireo::host {

namespace {

struct PngError {
    std::string message;
    int savedErrno = 0;
};

// libpng's own handler prints "libpng error" lines; the caller reports the failure once instead.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    e->savedErrno = errno;  // a failed write leaves the reason here
    e->message = message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Kept apart from the caller's strings: a function that calls setjmp must not build or change a
// local object between the jump's set-up and its return (GCC warns that it might be clobbered).
bool encodePng(FILE* f, const std::vector<u8>& rgba, u32 width, u32 height, PngError& pngError) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y) png_write_row(png, rgba.data() + static_cast<size_t>(y) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePngRgba8(const std::string& path, const std::vector<u8>& rgba, u32 width, u32 height, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    PngError pngError;
    if (!encodePng(f, rgba, width, height, pngError)) {
        std::fclose(f);
        std::remove(path.c_str());  // no empty or cut-off file is left
        error = pngError.savedErrno ? std::strerror(pngError.savedErrno)
                : pngError.message.empty() ? "PNG encoding failed" : pngError.message;
        return false;
    }
    if (std::fflush(f) != 0 || std::ferror(f)) {
        error = std::strerror(errno);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    if (std::fclose(f) != 0) {
        error = std::strerror(errno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

PngRead readPngRgba8(const std::string& path, u32 expectedWidth, u32 expectedHeight, std::vector<u8>& rgba,
                     u32& width, u32& height, std::string& error) {
    PngRead failure = PngRead::Unreadable;
    FILE* f = openRegularFile(path, failure, error);
    if (!f) return failure;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, f)) {
        error = image.message[0] ? image.message : "cannot read the file";
        std::fclose(f);
        return PngRead::Unreadable;
    }
    width = image.width;
    height = image.height;
    // The header's size is checked before anything is decoded: the pixels' buffer is then the
    // frame's size, whatever the file claims or its compressed data inflate to.
    if (width != expectedWidth || height != expectedHeight) {
        png_image_free(&image);
        std::fclose(f);
        return PngRead::OtherSize;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    const bool read = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
    if (!read) error = image.message;
    png_image_free(&image);
    std::fclose(f);
    return read ? PngRead::Ok : PngRead::Unreadable;
}

}  // namespace vireo::host
