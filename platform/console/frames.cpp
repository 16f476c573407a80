#include "frames.hpp"

#include <fcntl.h>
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

FILE* openRegularFile(const std::string& path, PngRead& failure, std::string& error) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; then regular files only.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        failure = errno == ENOENT ? PngRead::Missing : PngRead::Unreadable;
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        close(fd);
        failure = PngRead::Unreadable;
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        error = std::strerror(errno);
        close(fd);
        failure = PngRead::Unreadable;
    }
    return f;
}

}  // namespace vireo::host
