/*
 * Produces the background picture, blends a 16-bit layer over it, and maps points between window,
 * screen and framebuffer. The background is either drawn by gamePicture or read by
 * loadGamePicture, which goes through readPng and scaleToCover; both end as opaque RGBA bytes at
 * screen size. composite then writes picture plus layer into a third image whose size follows the
 * picture. For input, fitScreen gives the view rectangle, windowToScreen turns a window point into
 * a screen point, and screenToFramebuffer carries that on into the layer. The functions keep no
 * state between calls.
 */
#include "picture.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vireo::sim {

// ------------------------------------------------------------------ the game picture

namespace {

struct Rgb {
    u8 r, g, b;
};

// Clamping t lets callers pass raw ratios that run below 0 or past 1. The subtraction is done in
// int, so a falling channel works too: 60 to 175 at t = 0.5 gives 117.5, rounded to 118.
Rgb mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto m = [t](u8 x, u8 y) { return static_cast<u8>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Keeps only a reference, so the image must outlive the canvas and its pixels must already have
// their full size before the first put.
class Canvas {
public:
    explicit Canvas(Image& image) : m_image(image) {}

    // Points outside the image are dropped, so shapes may hang over an edge without clipping of
    // their own. Alpha mixes with what is already there, which makes drawing order matter; the
    // pixel itself ends opaque.
    void put(s32 x, s32 y, Rgb c, float alpha = 1.0f) {
        if (x < 0 || y < 0 || x >= static_cast<s32>(m_image.width) || y >= static_cast<s32>(m_image.height)) return;
        u8* p = &m_image.pixels[(static_cast<size_t>(y) * m_image.width + static_cast<size_t>(x)) * 4];
        const Rgb blended = mix({p[0], p[1], p[2]}, c, alpha);
        p[0] = blended.r;
        p[1] = blended.g;
        p[2] = blended.b;
        p[3] = 255;
    }

    // The right and bottom edges are exclusive, and a width or height of zero or less draws
    // nothing.
    void rect(s32 x, s32 y, s32 w, s32 h, Rgb c) {
        for (s32 j = y; j < y + h; ++j)
            for (s32 i = x; i < x + w; ++i) put(i, j, c);
    }

    /// A disc with a soft one-pixel edge.
    void disc(float cx, float cy, float radius, Rgb c, float alpha = 1.0f) {
        // The extra pixel on each side leaves room for the soft edge and for the cast cutting off
        // fractions.
        for (s32 y = static_cast<s32>(cy - radius - 1); y <= static_cast<s32>(cy + radius + 1); ++y)
            for (s32 x = static_cast<s32>(cx - radius - 1); x <= static_cast<s32>(cx + radius + 1); ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                // Coverage falls from 1 to 0 across the rim, measured from the pixel centre: for
                // radius 18 a distance of 17.5 gives 1, 18 gives 0.5 and 18.5 gives 0.
                const float cover = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
                if (cover > 0) put(x, y, c, cover * alpha);
            }
    }

private:
    Image& m_image;
};

// A 5 x 7 pixel font for the score line: each glyph is seven rows of five bits.
struct Glyph {
    char c;
    // Top row first; within a row the bit worth 16 is the left column and the bit worth 1 the
    // right.
    u8 rows[7];
};
constexpr Glyph Font[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},    {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},   {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},     {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {28, 18, 17, 17, 17, 18, 28}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'I', {14, 4, 4, 4, 4, 4, 14}},    {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}}, {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}}, {'-', {0, 0, 0, 31, 0, 0, 0}},
};

// Each character advances five columns plus one blank, so 36 pixels at scale 6. A character
// without a glyph, such as the space, only advances; new captions may need new entries in Font.
void text(Canvas& canvas, s32 x, s32 y, const char* s, s32 scale, Rgb color) {
    for (; *s; ++s, x += 6 * scale) {
        for (const Glyph& g : Font) {
            if (g.c != *s) continue;
            for (s32 row = 0; row < 7; ++row)
                for (s32 col = 0; col < 5; ++col)
                    if (g.rows[row] & (16 >> col)) {
                        // The shadow reaches right and down, into cells that this loop visits
                        // later, so lit neighbours paint over it. Drawing in another order would
                        // leave dark marks inside the letters.
                        canvas.rect(x + col * scale + scale / 3, y + row * scale + scale / 3, scale, scale, {20, 20, 40});
                        canvas.rect(x + col * scale, y + row * scale, scale, scale, color);
                    }
        }
    }
}

}  // namespace

// Painted back to front, each step covering the last: sky, sun, clouds, hills, ground, objects,
// text. Positions are fixed pixel numbers, so they do not follow a change of ScreenWidth or
// ScreenHeight.
Image gamePicture() {
    Image img;
    img.width = ScreenWidth;
    img.height = ScreenHeight;
    img.pixels.assign(static_cast<size_t>(ScreenWidth) * ScreenHeight * 4, 255);
    Canvas c(img);
    const s32 W = ScreenWidth, H = ScreenHeight;

    // The gradient ends at y = 720 and the lower colour holds below that, because mix clamps.
    for (s32 y = 0; y < H; ++y) c.rect(0, y, W, 1, mix({60, 120, 215}, {175, 215, 250}, y / 720.0f));
    // Ten faint discs, radius 170 down to 98, lie on top of each other, so the glow builds up
    // towards the middle to about 57 percent (1 - 0.92^10).
    for (float r = 170; r > 90; r -= 8) c.disc(1540, 210, r, {255, 240, 170}, 0.08f);
    c.disc(1540, 210, 85, {255, 228, 110});

    // Clouds: clusters of discs, placed by hand.
    const float clouds[][3] = {{820, 170, 1.0f}, {1150, 300, 0.8f}, {260, 120, 0.9f}, {1780, 420, 0.7f}};
    for (const auto& cl : clouds) {
        const float s = cl[2];
        c.disc(cl[0], cl[1], 48 * s, {250, 252, 255});
        c.disc(cl[0] - 60 * s, cl[1] + 18 * s, 36 * s, {250, 252, 255});
        c.disc(cl[0] + 62 * s, cl[1] + 14 * s, 40 * s, {250, 252, 255});
        c.disc(cl[0] + 20 * s, cl[1] + 30 * s, 38 * s, {250, 252, 255});
    }

    // Far and near hills, then the ground with its brick rows.
    for (s32 x = 0; x < W; ++x) {
        // The far ridge stays within 517 to 683 and the near one within 700 to 840, so the near
        // hills start lower and both run down behind the ground at 900.
        const float far = 600 + 55 * std::sin(x * 0.0042f) + 28 * std::sin(x * 0.011f + 1.0f);
        const float near = 770 + 48 * std::sin(x * 0.0061f + 2.0f) + 22 * std::sin(x * 0.017f);
        for (s32 y = static_cast<s32>(far); y < H; ++y) c.put(x, y, mix({120, 180, 140}, {90, 150, 115}, (y - far) / 300));
        for (s32 y = static_cast<s32>(near); y < H; ++y) c.put(x, y, mix({70, 165, 75}, {45, 120, 55}, (y - near) / 200));
    }
    const s32 groundY = 900;
    c.rect(0, groundY, W, 26, {95, 200, 70});
    c.rect(0, groundY + 26, W, H - groundY - 26, {168, 98, 52});
    // Bricks are 88 wide and 44 high; odd rows shift their joints by half a brick.
    for (s32 row = 0; groundY + 26 + row * 44 < H; ++row) {
        const s32 y = groundY + 26 + row * 44;
        c.rect(0, y, W, 4, {110, 60, 35});
        for (s32 x = (row % 2) * 44; x < W; x += 88) c.rect(x, y, 4, 44, {110, 60, 35});
    }

    // Floating blocks, coins and a flag: something to jump at.
    for (s32 i = 0; i < 5; ++i) {
        // A step of 72 with blocks 68 wide leaves gaps of 4 pixels.
        const s32 x = 1000 + i * 72, y = 560;
        c.rect(x, y, 68, 68, {90, 45, 20});
        c.rect(x + 4, y + 4, 60, 60, i == 2 ? Rgb{240, 180, 40} : Rgb{200, 110, 50});
    }
    for (s32 i = 0; i < 4; ++i) {
        c.disc(1040.0f + i * 100, 480, 18, {250, 210, 40});
        c.disc(1040.0f + i * 100, 480, 9, {255, 240, 140});
    }
    c.rect(1760, 620, 10, 280, {230, 230, 230});
    // Because of i / 2, two strips share each line and the wider one shows, giving a pennant 30
    // lines high that narrows from 70 to 12 pixels.
    for (s32 i = 0; i < 60; ++i) c.rect(1770, 630 + i / 2, 70 - i, 1, {220, 40, 50});

    text(c, 720, 40, "SCORE 012450", 6, {255, 255, 255});
    text(c, 1200, 40, "WORLD 2-1", 6, {255, 255, 255});
    text(c, 1600, 40, "TIME 287", 6, {255, 255, 255});
    return img;
}

// There are two kinds of failure: a libpng error fills the error text, while a refusal by fits
// leaves it empty and keeps the width and height in image for the caller's message. An empty fits
// accepts every size. After any failure the pixels are empty.
bool readPng(const std::string& path, Image& image, std::string& error,
             const std::function<bool(u32 width, u32 height)>& fits) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    // libpng's simplified interface needs a zeroed structure with the version set before the first
    // call.
    png.version = PNG_IMAGE_VERSION;
    image = {};
    error.clear();
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = png.message;
        return false;
    }
    // Asks libpng to convert whatever the file holds to four 8-bit channels. It has to come before
    // PNG_IMAGE_SIZE, which computes the buffer size from the format.
    png.format = PNG_FORMAT_RGBA;
    image.width = png.width;
    image.height = png.height;
    // Asked after the header is read but before the pixel buffer is allocated, so a refused
    // picture costs no large allocation. The read is abandoned here, so libpng's state must be
    // freed by hand.
    if (fits && !fits(png.width, png.height)) {
        png_image_free(&png);
        return false;
    }
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        image.pixels.clear();
        return false;
    }
    return true;
}

// The picture is replaced only on success; on failure it keeps its old content.
bool loadGamePicture(const std::string& path, Image& picture, std::string& error) {
    Image original;
    // Larger pictures only cost memory; they would be scaled down anyway.
    const auto fits = [](u32 w, u32 h) { return w != 0 && h != 0 && static_cast<u64>(w) * h <= 64ull * 1024 * 1024; };
    if (!readPng(path, original, error, fits)) {
        // readPng clears the error at the start, so an empty one here means that fits refused the
        // size.
        if (!error.empty())
            error = "cannot read background '" + path + "': " + error;
        else
            error = "background '" + path + "' is too large (" + std::to_string(original.width) + " x " +
                    std::to_string(original.height) + ")";
        return false;
    }
    picture = scaleToCover(original, ScreenWidth, ScreenHeight);
    return true;
}

// Bilinear scaling that fills the whole target and keeps the proportions. A source with a zero
// side or too few pixels gives an opaque black picture instead of a failure.
Image scaleToCover(const Image& src, u32 width, u32 height) {
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * height * 4, 255);
    const u32 sw = src.width, sh = src.height;
    if (sw == 0 || sh == 0 || src.pixels.size() < size_t(sw) * sh * 4) {
        for (size_t i = 0; i < out.pixels.size(); i += 4) out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = 0;
        return out;
    }
    // The larger of the two scales; the overflow is cut off evenly.
    const double scale = std::max(double(width) / sw, double(height) / sh);
    // Half of the source overflow on each axis. For 1600 x 1200 into 1920 x 1080 the scales are
    // 1.2 and 0.9; 1.2 wins, 900 source rows are used, and oy is 150 while ox is 0.
    const double ox = (sw - width / scale) / 2, oy = (sh - height / scale) / 2;
    struct Tap {
        u32 i0, i1;
        double w1;
    };
    auto taps = [scale](u32 n, double origin, u32 size) {
        std::vector<Tap> t(n);
        for (u32 d = 0; d < n; ++d) {
            // Maps pixel centre to pixel centre. At scale 2 and origin 0, d = 1 gives 0.25: three
            // quarters of source pixel 0 and one quarter of pixel 1. The clamp and the min below
            // keep both indices inside the source.
            const double f = std::clamp(origin + (d + 0.5) / scale - 0.5, 0.0, size - 1.0);
            const u32 i0 = static_cast<u32>(f);
            t[d] = {i0, std::min(i0 + 1, size - 1), f - i0};
        }
        return t;
    };
    const std::vector<Tap> cols = taps(width, ox, sw), rows = taps(height, oy, sh);
    for (u32 y = 0; y < height; ++y) {
        const Tap& ty = rows[y];
        for (u32 x = 0; x < width; ++x) {
            const Tap& tx = cols[x];
            const u8* p[4] = {&src.pixels[(size_t(ty.i0) * sw + tx.i0) * 4], &src.pixels[(size_t(ty.i0) * sw + tx.i1) * 4],
                              &src.pixels[(size_t(ty.i1) * sw + tx.i0) * 4], &src.pixels[(size_t(ty.i1) * sw + tx.i1) * 4]};
            // In the same order as p, upper pair then lower pair; the four weights sum to 1.
            const double w[4] = {(1 - tx.w1) * (1 - ty.w1), tx.w1 * (1 - ty.w1), (1 - tx.w1) * ty.w1, tx.w1 * ty.w1};
            u8* o = &out.pixels[(size_t(y) * width + x) * 4];
            // A transparent picture shows over black: a game has no transparency.
            for (int ch = 0; ch < 3; ++ch) {
                double v = 0;
                for (int k = 0; k < 4; ++k) v += w[k] * p[k][ch] * p[k][3] / 255.0;
                o[ch] = static_cast<u8>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
        }
    }
    return out;
}

// ------------------------------------------------------------------ compositing and geometry

void composite(const Image& game, const LayerFrame* frame, Image& screen) {
    // The output takes the game picture's size, which may differ from the screen's; the layer
    // rectangle is in screen pixels and is scaled to it below.
    const u32 W = game.width, H = game.height;
    screen.width = W;
    screen.height = H;
    screen.pixels.resize(size_t(W) * H * 4);
    if (game.pixels.size() == screen.pixels.size())
        std::memcpy(screen.pixels.data(), game.pixels.data(), screen.pixels.size());
    else
        std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
    // Without a usable frame the plain game picture is the result. These checks also keep zero out
    // of the divisions below and guarantee enough framebuffer pixels for the conversion.
    if (W == 0 || H == 0 || !frame || frame->width == 0 || frame->height == 0 ||
        frame->pixels.size() < size_t(frame->width) * frame->height)
        return;
    const Rect& L = frame->layer;
    if (L.width <= 0 || L.height <= 0) return;

    // The output pixels whose centres lie in the layer, and for each the framebuffer position
    // under that centre in 24.8 fixed point, clamped at the framebuffer's edges.
    struct Tap {
        u32 i0, i1, w1;  // the two neighbours and the weight of the second (0 ... 256)
    };
    // Covers from up to but not including to; taps[k] belongs to output pixel from + k.
    struct Axis {
        s32 from = 0, to = 0;
        std::vector<Tap> taps;
    };
    auto axis = [](s32 origin, s32 span, u32 out, u32 screenSize, u32 size) {
        Axis a;
        // Centre of output pixel d in screen pixels: (d + 0.5) x screenSize / out.
        auto first = [&](s64 screenPos) {  // the first d whose centre is at or after screenPos
            // The centre condition solved for d in whole numbers and rounded up. With screenSize
            // 1920, out 960 and screenPos 100, n / 3840 is 49.5, so d is 50: its centre is at 101,
            // that of 49 at 99. Limiting d to 0 ... out clips layers that reach off the screen.
            const s64 n = 2 * screenPos * out - s64(screenSize);
            const s64 d = n <= 0 ? 0 : (n + 2 * s64(screenSize) - 1) / (2 * s64(screenSize));
            return static_cast<s32>(std::min<s64>(d, out));
        };
        a.from = first(origin);
        // The end uses the same rule as the start, so two layers that touch never claim the same
        // output pixel.
        a.to = first(s64(origin) + span);
        for (s32 d = a.from; d < a.to; ++d) {
            // Everything is multiplied out before the one division, to lose no precision; the 128
            // is the half pixel from centre to index. For a 1280 framebuffer across a full 1920
            // screen and output, d = 1 gives 256 - 128 = 128: halfway between pixels 0 and 1.
            const s64 num = (s64(2 * d + 1) * screenSize - 2 * s64(out) * origin) * size * 256;
            const s64 pos = num / (2 * s64(out) * span) - 128;
            const u32 i0 = pos <= 0 ? 0 : static_cast<u32>(pos >> 8);
            // At the edges both neighbours are the same pixel with weight 0, so i0 + 1 never
            // passes the last one, even when size is 1.
            if (pos <= 0 || i0 >= size - 1)
                a.taps.push_back({pos <= 0 ? 0 : size - 1, pos <= 0 ? 0 : size - 1, 0});
            else
                a.taps.push_back({i0, i0 + 1, static_cast<u32>(pos & 0xFF)});
        }
        return a;
    };
    const Axis ax = axis(L.x, L.width, W, ScreenWidth, frame->width);
    const Axis ay = axis(L.y, L.height, H, ScreenHeight, frame->height);
    const s32 x0 = ax.from, x1 = ax.to, y0 = ay.from, y1 = ay.to;
    if (x0 >= x1 || y0 >= y1) return;
    const std::vector<Tap>& cols = ax.taps;
    const std::vector<Tap>& rows = ay.taps;

    // Premultiplied, so that transparent neighbours do not darken edges: per pixel the three
    // channels as S x A and the alpha A, each 4-bit channel c counting as c x 17.
    struct Premul {
        // The largest product, 255 x 255 = 65025, still fits 16 bits.
        u16 r, g, b, a;
    };
    const u32 fw = frame->width;
    std::vector<Premul> pm(size_t(fw) * frame->height);
    for (size_t i = 0; i < pm.size(); ++i) {
        // Red sits in the lowest four bits, then green, blue, and alpha at the top: 0xF00F is
        // opaque red, stored as r = 65025 and a = 255.
        const u16 w = frame->pixels[i];
        const u16 a = static_cast<u16>((w >> 12) * 17);
        pm[i] = {static_cast<u16>((w & 0xF) * 17 * a), static_cast<u16>((w >> 4 & 0xF) * 17 * a),
                 static_cast<u16>((w >> 8 & 0xF) * 17 * a), a};
    }

    // out = (S x A + D x (255 - A)) / 255, S x A and A interpolated with weights summing to 65536;
    // every sum stays below 2^32.
    constexpr u32 One = 65536, Scale = 255 * One;
    for (s32 y = y0; y < y1; ++y) {
        const Tap& ty = rows[y - y0];
        const Premul* r0 = &pm[size_t(ty.i0) * fw];
        const Premul* r1 = &pm[size_t(ty.i1) * fw];
        const u32 wy1 = ty.w1, wy0 = 256 - wy1;
        u8* out = &screen.pixels[(size_t(y) * W + x0) * 4];
        for (s32 x = x0; x < x1; ++x, out += 4) {
            const Tap& tx = cols[x - x0];
            const Premul& p00 = r0[tx.i0];
            const Premul& p01 = r0[tx.i1];
            const Premul& p10 = r1[tx.i0];
            const Premul& p11 = r1[tx.i1];
            // Fully transparent here, so the game pixel stays as it is.
            if ((p00.a | p01.a | p10.a | p11.a) == 0) continue;
            const u32 wx1 = tx.w1, wx0 = 256 - wx1;
            const u32 w00 = wx0 * wy0, w01 = wx1 * wy0, w10 = wx0 * wy1, w11 = wx1 * wy1;
            const u32 alpha = w00 * p00.a + w01 * p01.a + w10 * p10.a + w11 * p11.a;
            const u32 inverse = Scale - alpha;
            const u32 r = w00 * p00.r + w01 * p01.r + w10 * p10.r + w11 * p11.r;
            const u32 g = w00 * p00.g + w01 * p01.g + w10 * p10.g + w11 * p11.g;
            const u32 b = w00 * p00.b + w01 * p01.b + w10 * p10.b + w11 * p11.b;
            // Half of Scale rounds to nearest. Red 255 at alpha 136 over 100 gives (34680 + 100 x
            // 119) / 255, or 183. The alpha byte keeps the game picture's value.
            out[0] = static_cast<u8>((r + out[0] * inverse + Scale / 2) / Scale);
            out[1] = static_cast<u8>((g + out[1] * inverse + Scale / 2) / Scale);
            out[2] = static_cast<u8>((b + out[2] * inverse + Scale / 2) / Scale);
        }
    }
}

// Centres the screen's shape in the window, leaving bars on two sides. With a 1920 x 1080 screen,
// a 2000 x 900 window would need height 1125, so it gets 1600 x 900 at x = 200. In a tiny window
// one side can round down to 0, which windowToScreen rejects.
Rect fitScreen(s32 width, s32 height) {
    if (width <= 0 || height <= 0) return {0, 0, 0, 0};
    // The larger screen that fits: full width unless that would be too tall.
    s64 w = width, h = s64(width) * ScreenHeight / ScreenWidth;
    if (h > height) {
        h = height;
        w = s64(height) * ScreenWidth / ScreenHeight;
    }
    return {static_cast<s32>((width - w) / 2), static_cast<s32>((height - h) / 2), static_cast<s32>(w),
            static_cast<s32>(h)};
}

// The view is a rectangle such as fitScreen returns. With clamp set, a point in the bars or
// outside the window lands on the nearest screen edge; otherwise it gives no result.
std::optional<std::pair<s32, s32>> windowToScreen(s32 x, s32 y, const Rect& view, bool clamp) {
    if (view.width <= 0 || view.height <= 0) return std::nullopt;
    const s64 dx = s64(x) - view.x, dy = s64(y) - view.y;
    // Tested before scaling, because division rounds towards zero and could turn a point just left
    // of the view into column 0.
    if (!clamp && (dx < 0 || dy < 0 || dx >= view.width || dy >= view.height)) return std::nullopt;
    const s64 sx = std::clamp<s64>(dx * ScreenWidth / view.width, 0, ScreenWidth - 1);
    const s64 sy = std::clamp<s64>(dy * ScreenHeight / view.height, 0, ScreenHeight - 1);
    return std::pair<s32, s32>(static_cast<s32>(sx), static_cast<s32>(sy));
}

// Takes screen coordinates. Points left of or above the layer give no result; those past its right
// or bottom edge give values of fbWidth or fbHeight and more, so the result is not always a valid
// pixel index. With a layer at x = 320, 1280 wide, and fbWidth 640, x = 960 becomes 320.
std::optional<std::pair<u32, u32>> screenToFramebuffer(s32 x, s32 y, const Rect& layer, u32 fbWidth, u32 fbHeight) {
    if (layer.width <= 0 || layer.height <= 0 || fbWidth == 0 || fbHeight == 0) return std::nullopt;
    const s64 dx = s64(x) - layer.x, dy = s64(y) - layer.y;
    if (dx < 0 || dy < 0) return std::nullopt;
    // The touch word carries 15 bits per coordinate.
    const s64 fx = std::min<s64>(dx * fbWidth / layer.width, 0x7FFF);
    const s64 fy = std::min<s64>(dy * fbHeight / layer.height, 0x7FFF);
    return std::pair<u32, u32>(static_cast<u32>(fx), static_cast<u32>(fy));
}

}  // namespace vireo::sim
