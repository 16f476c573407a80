// vireo-framecmp: compares two frames (PNG files such as a script's "shot" writes) pixel by pixel.
//   vireo-framecmp ACTUAL.png GOLDEN.png
// Exit status 0 when both have the same size and pixels, 1 when they differ (the first differing
// pixel and the count are printed), 2 when a file cannot be read.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

bool readPng(const char* path, Image& out) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        std::fprintf(stderr, "vireo-framecmp: cannot read '%s': %s\n", path, png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    if (png.width == 0 || png.height == 0 || png.width > 8192 || png.height > 8192) {
        std::fprintf(stderr, "vireo-framecmp: '%s' has an unusable size\n", path);
        png_image_free(&png);
        return false;
    }
    out.width = png.width;
    out.height = png.height;
    out.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "vireo-framecmp: cannot read '%s': %s\n", path, png.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vireo-framecmp ACTUAL.png GOLDEN.png\n", stderr);
        return 2;
    }
    Image actual, golden;
    if (!readPng(argv[1], actual) || !readPng(argv[2], golden)) return 2;
    if (actual.width != golden.width || actual.height != golden.height) {
        std::printf("%s is %u x %u, %s is %u x %u\n", argv[1], actual.width, actual.height, argv[2], golden.width,
                    golden.height);
        return 1;
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < size_t(actual.width) * actual.height; ++i) {
        if (std::memcmp(&actual.rgba[i * 4], &golden.rgba[i * 4], 4) != 0 && differing++ == 0) first = i;
    }
    if (differing == 0) return 0;
    const unsigned char* a = &actual.rgba[first * 4];
    const unsigned char* g = &golden.rgba[first * 4];
    std::printf("%zu pixels differ; the first at (%zu, %zu): %02x%02x%02x%02x, golden %02x%02x%02x%02x\n", differing,
                first % actual.width, first / actual.width, a[0], a[1], a[2], a[3], g[0], g[1], g[2], g[3]);
    return 1;
}
