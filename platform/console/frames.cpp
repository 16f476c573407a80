#include "frames.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace vireo::host {

u32 blockLinearOffset(u32 x, u32 y, u32 stride) {
    const u32 gobsPerRow = stride / 64;
    const u32 blockBytes = 64 * 8 * 16;  // one GOB wide, 16 GOBs high
    const u32 bx = x * 2;                // byte column
    return (y / 128) * gobsPerRow * blockBytes + (bx / 64) * blockBytes + ((y % 128) / 8) * 512 +
           ((bx % 64) / 32) * 256 + ((y % 8) / 2) * 64 + ((bx % 32) / 16) * 32 + (y % 2) * 16 + (bx % 16);
}

void deswizzle(const u16* blockLinear, u32 width, u32 height, u32 stride, std::vector<u16>& linear) {
    linear.resize(static_cast<size_t>(width) * height);
    // The offset is a sum of a term in x alone and a term in y alone, and eight pixels from a
    // multiple of 8 on lie in 16 consecutive bytes: a table of the x terms of each group of eight,
    // then one copy of 16 bytes per group and row.
    std::vector<u32> groups((width + 7) / 8);
    for (u32 g = 0; g < groups.size(); ++g) groups[g] = blockLinearOffset(g * 8, 0, stride) / 2;
    const u32 whole = width / 8;
    for (u32 y = 0; y < height; ++y) {
        const u16* const row = blockLinear + (blockLinearOffset(0, y, stride) / 2);
        u16* out = linear.data() + static_cast<size_t>(y) * width;
        for (u32 g = 0; g < whole; ++g, out += 8) std::memcpy(out, row + groups[g], 8 * sizeof(u16));
        if (whole < groups.size()) std::memcpy(out, row + groups[whole], (width % 8) * sizeof(u16));
    }
}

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

}  // namespace

bool writePngRgba8(const std::string& path, const std::vector<u8>& rgba, u32 width, u32 height, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    PngError pngError;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());  // no empty or cut-off file is left
        error = pngError.savedErrno ? std::strerror(pngError.savedErrno)
                : pngError.message.empty() ? "PNG encoding failed" : pngError.message;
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

std::vector<u8> toRgba8(const std::vector<u16>& linear) {
    // Each byte of a pixel holds two 4-bit channels, widened to two 8-bit ones (c x 17) by a table.
    static const auto widened = [] {
        std::array<std::array<u8, 2>, 256> t{};
        for (u32 b = 0; b < 256; ++b) t[b] = {static_cast<u8>((b & 0xF) * 17), static_cast<u8>((b >> 4) * 17)};
        return t;
    }();
    std::vector<u8> rgba(linear.size() * 4);
    for (size_t i = 0; i < linear.size(); ++i) {
        const u16 p = linear[i];
        std::memcpy(&rgba[i * 4], widened[p & 0xFF].data(), 2);
        std::memcpy(&rgba[i * 4 + 2], widened[p >> 8].data(), 2);
    }
    return rgba;
}

bool writePng(const std::string& path, const std::vector<u16>& linear, u32 width, u32 height, std::string& error) {
    std::vector<u8> rgba = toRgba8(linear);
    rgba.resize(static_cast<size_t>(width) * height * 4);
    return writePngRgba8(path, rgba, width, height, error);
}

PngRead readPngRgba8(const std::string& path, u32 expectedWidth, u32 expectedHeight, std::vector<u8>& rgba,
                     u32& width, u32& height, std::string& error) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; then regular files only.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return errno == ENOENT ? PngRead::Missing : PngRead::Unreadable;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        close(fd);
        return PngRead::Unreadable;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        error = std::strerror(errno);
        close(fd);
        return PngRead::Unreadable;
    }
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
