// Pictures for the screen: PNG and JPEG files of the SD card or bytes in memory, decoded once with
// stb_image (the framework's own build of it, stb_image.c beside the platform, linked with the
// framework) into the renderer's image layout and drawn with its opacity. A file that cannot be a
// picture, or one past the size limits, gives an empty bitmap and a logged warning, never a crash.
//
//     vro::Bitmap logo = vro::Bitmap::load("/config/myoverlay/logo.png");
//     logo.draw(*renderer, 20, 40);  // nothing when it failed
#pragma once

#include <vireo/log.hpp>
#include <vireo/platform.hpp>
#include <vireo/renderer.hpp>
#include <vireo/sdcard.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The decoder, in C (platform/libnx/stb_image.c). A decoded picture is 8-bit red, green, blue,
// alpha from malloc; `budget` bounds each allocation the decoding makes.
extern "C" {
int vireo_image_info(const unsigned char* bytes, int length, int* width, int* height);
unsigned char* vireo_image_decode(const unsigned char* bytes, int length, int* width, int* height, std::size_t budget);
const char* vireo_image_failure(void);
}

namespace vro {

/// How large a picture may be. A decoded pixel takes 4 bytes and stb_image needs about as much
/// again while it decodes, so the pixel limit is what bounds the memory a picture costs.
struct ImageLimits {
    s64 maxFileBytes = 2 * 1024 * 1024;
    u32 maxPixels = 512 * 1024;  // a whole screen is 448 × 720 = 322560
    u32 maxSide = 4096;          // either side
};

/// Why a picture is empty.
enum class ImageError : u8 {
    None,           // decoded
    Empty,          // never loaded
    Missing,        // no such file
    Unreadable,     // the card or the file could not be read
    FileTooLarge,   // more bytes than ImageLimits::maxFileBytes
    TooLarge,       // a side or the pixel count past the limits
    UnknownFormat,  // neither PNG nor JPEG
    Malformed,      // the decoder gave up
};

inline const char* imageErrorText(ImageError error) {
    switch (error) {
        case ImageError::None: return "decoded";
        case ImageError::Empty: return "nothing loaded";
        case ImageError::Missing: return "no such file";
        case ImageError::Unreadable: return "not readable";
        case ImageError::FileTooLarge: return "file too large";
        case ImageError::TooLarge: return "too many pixels";
        case ImageError::UnknownFormat: return "neither PNG nor JPEG";
        case ImageError::Malformed: return "malformed";
    }
    return "malformed";
}

/// A decoded picture: width × height pixels of 4 bytes, alpha, blue, green, red in memory, each
/// already at the framebuffer's 4-bit level (the layout Renderer::drawImageBlendSrc draws). Moves,
/// never copies: a picture is converted once and drawn from the same pixels every frame.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

    /// `size` bytes of a PNG or JPEG file. `origin` names it in the warning of a failure.
    static Bitmap decode(const void* data, std::size_t size, const char* origin = "image", const ImageLimits& limits = {});

    /// decode on the card file `path`, read whole when it is within limits.maxFileBytes.
    static Bitmap load(const char* path, const ImageLimits& limits = {});

    /// `width` × `height` pixels of 8-bit red, green, blue, alpha (a program's own drawing),
    /// converted; empty when a side is 0 or the pixels are past `limits`.
    static Bitmap fromRgba8(const u8* rgba, u32 width, u32 height, const ImageLimits& limits = {});

    bool empty() const { return m_pixels == nullptr; }
    s32 width() const { return m_width; }
    s32 height() const { return m_height; }
    ImageError error() const { return m_error; }
    /// The pixels in the renderer's image layout; null when empty.
    const u8* pixels() const { return m_pixels.get(); }

    /// The pixel at (x, y) as a framebuffer colour; transparent outside.
    Color pixel(s32 x, s32 y) const {
        if (empty() || x < 0 || y < 0 || x >= m_width || y >= m_height) return Color(0x0000);
        const u8* p = m_pixels.get() + (std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4;
        return Color(static_cast<u8>(p[3] >> 4), static_cast<u8>(p[2] >> 4), static_cast<u8>(p[1] >> 4),
                     static_cast<u8>(p[0] >> 4));
    }

    /// This picture at `width` × `height`: each new pixel the average of the pixels it covers,
    /// weighted by their alpha (a pixel narrower than the old ones repeats the one it lies in).
    /// Empty when this one is, or a side is 0.
    Bitmap scaled(s32 width, s32 height) const;

    /// The largest size of this picture's proportions within `width` × `height` (never larger
    /// than it is, never a side of 0 unless the box has one), and scaled() to it.
    Bitmap fittedInto(s32 width, s32 height) const;

    /// Every pixel blended over the framebuffer at (x, y) with the renderer's opacity.
    void draw(gfx::Renderer& renderer, s32 x, s32 y) const {
        if (!empty()) renderer.drawImageBlendSrc(x, y, m_width, m_height, m_pixels.get());
    }

private:
    struct Release {
        void operator()(u8* p) const { std::free(p); }
    };
    /// Malloc'd (the decoder's result or ours), so that a decoded picture is converted in place.
    using Pixels = std::unique_ptr<u8[], Release>;

    static Bitmap failed(ImageError error) {
        Bitmap b;
        b.m_error = error;
        return b;
    }
    static bool withinLimits(u64 width, u64 height, const ImageLimits& limits) {
        return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide &&
               width * height <= limits.maxPixels;
    }
    /// Rounds every 8-bit channel of `rgba` (red, green, blue, alpha) to its 4-bit level and
    /// reorders the pixel to alpha, blue, green, red, in place.
    static void convertInPlace(u8* rgba, std::size_t count) {
        const auto level = [](u8 v) { return static_cast<u8>((v * 15 + 127) / 255 * 17); };
        for (std::size_t i = 0; i < count; i++, rgba += 4) {
            const u8 r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
            rgba[0] = level(a);
            rgba[1] = level(b);
            rgba[2] = level(g);
            rgba[3] = level(r);
        }
    }

    Pixels m_pixels;
    s32 m_width = 0, m_height = 0;
    ImageError m_error = ImageError::Empty;
};

inline Bitmap Bitmap::decode(const void* data, std::size_t size, const char* origin, const ImageLimits& limits) {
    if (origin == nullptr) origin = "image";
    const u8* bytes = static_cast<const u8*>(data);
    static constexpr u8 Png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr u8 Jpeg[] = {0xFF, 0xD8, 0xFF};
    // The signature first: only the PNG and JPEG readers are built.
    const bool png = bytes != nullptr && size >= sizeof Png && std::memcmp(bytes, Png, sizeof Png) == 0;
    const bool jpeg = bytes != nullptr && size >= sizeof Jpeg && std::memcmp(bytes, Jpeg, sizeof Jpeg) == 0;
    if (!png && !jpeg) {
        log::warning("image %s: neither PNG nor JPEG, nothing shown", origin);
        return failed(ImageError::UnknownFormat);
    }
    if (size > static_cast<u64>(limits.maxFileBytes) || size > 0x7FFFFFFF) {
        log::warning("image %s: %llu bytes, over the %lld-byte limit; nothing shown", origin,
                     static_cast<unsigned long long>(size), static_cast<long long>(limits.maxFileBytes));
        return failed(ImageError::FileTooLarge);
    }
    const int length = static_cast<int>(size);
    int w = 0, h = 0;
    // The header alone tells the size: a picture past the limits is never decoded. A PNG's
    // is read here, as stb_image refuses sizes it deems too large as if they were malformed.
    if (png && size >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
        const auto be32 = [](const u8* p) { return u64(p[0]) << 24 | u64(p[1]) << 16 | u64(p[2]) << 8 | p[3]; };
        const u64 pw = be32(bytes + 16), ph = be32(bytes + 20);
        if (pw > 0 && ph > 0 && !withinLimits(pw, ph, limits)) {
            log::warning("image %s: %llu x %llu pixels, over the limit of %u (%u a side); nothing shown", origin,
                         static_cast<unsigned long long>(pw), static_cast<unsigned long long>(ph), limits.maxPixels,
                         limits.maxSide);
            return failed(ImageError::TooLarge);
        }
    }
    if (vireo_image_info(bytes, length, &w, &h) == 0) {
        log::warning("image %s: malformed (%s), nothing shown", origin, vireo_image_failure());
        return failed(ImageError::Malformed);
    }
    if (!withinLimits(static_cast<u64>(w), static_cast<u64>(h), limits)) {
        log::warning("image %s: %d x %d pixels, over the limit of %u (%u a side); nothing shown", origin, w, h,
                     limits.maxPixels, limits.maxSide);
        return failed(ImageError::TooLarge);
    }
    // What decoding this picture needs at most at once: the compressed data gathered (it grows by
    // doubling), 8 bytes a pixel (16-bit channels) with a filter byte a row, and a JPEG's blocks
    // padded to 16 pixels. Past it a zlib stream inflates to more than the picture can hold.
    const std::size_t budget = 2 * size + 8 * std::size_t(w) * std::size_t(h) + 64 * (std::size_t(w) + std::size_t(h)) + 65536;
    int dw = 0, dh = 0;
    u8* rgba = vireo_image_decode(bytes, length, &dw, &dh, budget);
    if (rgba == nullptr || dw != w || dh != h) {
        log::warning("image %s: malformed (%s), nothing shown", origin, rgba == nullptr ? vireo_image_failure() : "size");
        std::free(rgba);
        return failed(ImageError::Malformed);
    }
    convertInPlace(rgba, std::size_t(w) * std::size_t(h));
    Bitmap b;
    b.m_pixels = Pixels(rgba);
    b.m_width = w;
    b.m_height = h;
    b.m_error = ImageError::None;
    return b;
}

inline Bitmap Bitmap::load(const char* path, const ImageLimits& limits) {
    if (path == nullptr) return failed(ImageError::Missing);
    std::string data;
    s64 size = 0;
    switch (hlp::readSdCardFile(path, limits.maxFileBytes, data, &size)) {
        case hlp::ReadStatus::Ok: break;
        case hlp::ReadStatus::Missing:
            log::warning("image %s: no such file, nothing shown", path);
            return failed(ImageError::Missing);
        case hlp::ReadStatus::TooLarge:
            log::warning("image %s: %lld bytes, over the %lld-byte limit; nothing shown", path, static_cast<long long>(size),
                         static_cast<long long>(limits.maxFileBytes));
            return failed(ImageError::FileTooLarge);
        case hlp::ReadStatus::Failed:
        case hlp::ReadStatus::NoFileSystem:
            log::warning("image %s: not readable, nothing shown", path);
            return failed(ImageError::Unreadable);
    }
    return decode(data.data(), data.size(), path, limits);
}

inline Bitmap Bitmap::fromRgba8(const u8* rgba, u32 width, u32 height, const ImageLimits& limits) {
    if (rgba == nullptr || !withinLimits(width, height, limits)) return failed(ImageError::TooLarge);
    const std::size_t bytes = std::size_t(width) * height * 4;
    Pixels pixels(static_cast<u8*>(std::malloc(bytes)));
    if (!pixels) return failed(ImageError::TooLarge);
    std::memcpy(pixels.get(), rgba, bytes);
    convertInPlace(pixels.get(), std::size_t(width) * height);
    Bitmap b;
    b.m_pixels = std::move(pixels);
    b.m_width = static_cast<s32>(width);
    b.m_height = static_cast<s32>(height);
    b.m_error = ImageError::None;
    return b;
}

inline Bitmap Bitmap::scaled(s32 width, s32 height) const {
    if (empty() || width <= 0 || height <= 0) return failed(empty() ? m_error : ImageError::TooLarge);
    const std::size_t count = std::size_t(width) * std::size_t(height);
    Pixels out(static_cast<u8*>(std::malloc(count * 4)));
    if (!out) return failed(ImageError::TooLarge);
    const u8* in = m_pixels.get();
    const auto span = [](s32 i, s32 to, s32 from) {
        const s32 a = static_cast<s32>(s64(i) * from / to);
        return std::pair<s32, s32>(a, std::max<s32>(a + 1, static_cast<s32>(s64(i + 1) * from / to)));
    };
    u8* o = out.get();
    for (s32 y = 0; y < height; y++) {
        const auto [y0, y1] = span(y, height, m_height);
        for (s32 x = 0; x < width; x++, o += 4) {
            const auto [x0, x1] = span(x, width, m_width);
            // Alpha-weighted, so that a transparent pixel's colour does not bleed into its neighbours.
            u64 alpha = 0, blue = 0, green = 0, red = 0;
            for (s32 sy = y0; sy < y1; sy++)
                for (s32 sx = x0; sx < x1; sx++) {
                    const u8* p = in + (std::size_t(sy) * std::size_t(m_width) + std::size_t(sx)) * 4;
                    const u32 a = p[0] >> 4;
                    alpha += a;
                    blue += u64(p[1] >> 4) * a;
                    green += u64(p[2] >> 4) * a;
                    red += u64(p[3] >> 4) * a;
                }
            const u64 n = u64(y1 - y0) * u64(x1 - x0);
            const auto level = [](u64 sum, u64 weight) { return weight == 0 ? u8{0} : static_cast<u8>((sum * 2 + weight) / (weight * 2) * 17); };
            o[0] = level(alpha, n);
            o[1] = level(blue, alpha);
            o[2] = level(green, alpha);
            o[3] = level(red, alpha);
        }
    }
    Bitmap b;
    b.m_pixels = std::move(out);
    b.m_width = width;
    b.m_height = height;
    b.m_error = ImageError::None;
    return b;
}

inline Bitmap Bitmap::fittedInto(s32 width, s32 height) const {
    if (empty() || width <= 0 || height <= 0) return failed(empty() ? m_error : ImageError::TooLarge);
    s64 w = m_width, h = m_height;
    if (w > width) {
        h = std::max<s64>(1, h * width / w);
        w = width;
    }
    if (h > height) {
        w = std::max<s64>(1, w * height / h);
        h = height;
    }
    return scaled(static_cast<s32>(w), static_cast<s32>(h));
}

}  // namespace vro
