#include "frames.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) linear[static_cast<size_t>(y) * width + x] = blockLinear[blockLinearOffset(x, y, stride) / 2];
}

bool writePngRgba8(const std::string& path, const std::vector<u8>& rgba, u32 width, u32 height, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        error = "PNG encoding failed";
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
    if (std::fclose(f) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const std::vector<u16>& linear, u32 width, u32 height, std::string& error) {
    std::vector<u8> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < linear.size() && i * 4 < rgba.size(); ++i) {
        u16 p = linear[i];
        rgba[i * 4 + 0] = static_cast<u8>((p & 0xF) * 17);
        rgba[i * 4 + 1] = static_cast<u8>(((p >> 4) & 0xF) * 17);
        rgba[i * 4 + 2] = static_cast<u8>(((p >> 8) & 0xF) * 17);
        rgba[i * 4 + 3] = static_cast<u8>(((p >> 12) & 0xF) * 17);
    }
    return writePngRgba8(path, rgba, width, height, error);
}

}  // namespace vireo::host
