// PNG files through stb's reader and writer: libpng has no WebAssembly build to link with.
// The same functions as the host's png.cpp, and the same pixels.
#include "frames.hpp"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace vireo::host {

namespace {

struct Sink {
    FILE* file;
    bool failed = false;
};

void writeTo(void* context, void* data, int size) {
    auto* sink = static_cast<Sink*>(context);
    if (!sink->failed && std::fwrite(data, 1, static_cast<size_t>(size), sink->file) != static_cast<size_t>(size))
        sink->failed = true;
}

}  // namespace

bool writePngRgba8(const std::string& path, const std::vector<u8>& rgba, u32 width, u32 height, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    Sink sink{f};
    const bool encoded = stbi_write_png_to_func(writeTo, &sink, static_cast<int>(width), static_cast<int>(height), 4,
                                                rgba.data(), static_cast<int>(width * 4)) != 0;
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    const int savedErrno = errno;
    if (std::fclose(f) != 0 || !encoded || sink.failed || !flushed) {
        error = !encoded ? "PNG encoding failed" : std::strerror(savedErrno ? savedErrno : errno);
        std::remove(path.c_str());  // no empty or cut-off file is left
        return false;
    }
    return true;
}

PngRead readPngRgba8(const std::string& path, u32 expectedWidth, u32 expectedHeight, std::vector<u8>& rgba,
                     u32& width, u32& height, std::string& error) {
    PngRead failure = PngRead::Unreadable;
    FILE* f = openRegularFile(path, failure, error);
    if (!f) return failure;
    // A PNG of a frame's size is well below this; a larger file is not one to compare with.
    constexpr long MaxBytes = 64L << 20;
    std::string bytes;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || size > MaxBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        error = size > MaxBytes ? "larger than any frame's PNG" : "cannot read the file";
        std::fclose(f);
        return PngRead::Unreadable;
    }
    bytes.resize(static_cast<size_t>(size));
    const bool whole = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int w = 0, h = 0, channels = 0;
    if (!whole || !stbi_info_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &channels)) {
        error = whole && stbi_failure_reason() ? stbi_failure_reason() : "cannot read the file";
        return PngRead::Unreadable;
    }
    width = static_cast<u32>(w);
    height = static_cast<u32>(h);
    // The header's size is checked before anything is decoded, as the host's reader does.
    if (width != expectedWidth || height != expectedHeight) return PngRead::OtherSize;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) {
        error = stbi_failure_reason() ? stbi_failure_reason() : "not a PNG file";
        return PngRead::Unreadable;
    }
    rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return PngRead::Ok;
}

}  // namespace vireo::host
