/*
 * Blends the console's layer over a game picture, shows the result in an SDL window and sends the
 * user's input back to the program through a shared memory block. Window::open builds the key map
 * and the picture, then create makes the block and the window. A forked child calls prepareChild
 * to pass the block on, while waitForProgram runs the event loop until that child ends. Each turn
 * there goes from events to published input, then to a new frame and a redraw if something
 * changed. Without SDL the drawing, geometry and control names remain, and Window::open just
 * reports an error.
 */
#include "window.hpp"

#include "frames.hpp"
#include "link.hpp"
#include "loader.hpp"

#include <png.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace vireo::sim {

// ------------------------------------------------------------------ the game picture

namespace {

struct Rgb {
    u8 r, g, b;
};

// Clamping t lets callers run a gradient past its end and keep the last colour. The difference y -
// x is a signed int, so falling channels work too: 200 to 100 at 0.25 gives 175.
Rgb mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto m = [t](u8 x, u8 y) { return static_cast<u8>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

class Canvas {
public:
    explicit Canvas(Image& image) : m_image(image) {}

    // Points outside the image are dropped here, which lets the shapes run over its edges without
    // clipping of their own. Whatever the alpha, the pixel itself ends up opaque; alpha only
    // weighs the new colour against the old one.
    void put(s32 x, s32 y, Rgb c, float alpha = 1.0f) {
        if (x < 0 || y < 0 || x >= static_cast<s32>(m_image.width) || y >= static_cast<s32>(m_image.height)) return;
        u8* p = &m_image.pixels[(static_cast<size_t>(y) * m_image.width + static_cast<size_t>(x)) * 4];
        const Rgb blended = mix({p[0], p[1], p[2]}, c, alpha);
        p[0] = blended.r;
        p[1] = blended.g;
        p[2] = blended.b;
        p[3] = 255;
    }

    void rect(s32 x, s32 y, s32 w, s32 h, Rgb c) {
        for (s32 j = y; j < y + h; ++j)
            for (s32 i = x; i < x + w; ++i) put(i, j, c);
    }

    /// A disc with a soft one-pixel edge.
    void disc(float cx, float cy, float radius, Rgb c, float alpha = 1.0f) {
        // The bounds reach one pixel past the radius so that the soft edge is not cut off.
        for (s32 y = static_cast<s32>(cy - radius - 1); y <= static_cast<s32>(cy + radius + 1); ++y)
            for (s32 x = static_cast<s32>(cx - radius - 1); x <= static_cast<s32>(cx + radius + 1); ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                // Coverage falls from 1 to 0 over one pixel around the radius. With radius 18, a
                // pixel centre at distance 17.5 gets 1, at 18 gets 0.5 and at 18.5 gets 0.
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
    u8 rows[7];
};
// Rows run from top to bottom, and bit 16 is the leftmost column. The table holds just the
// characters the score line uses, so a new text may need new glyphs here.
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

// Each character advances six cells, five for the glyph and one as a gap. A character without a
// glyph, such as the space, draws nothing but still advances.
void text(Canvas& canvas, s32 x, s32 y, const char* s, s32 scale, Rgb color) {
    for (; *s; ++s, x += 6 * scale) {
        for (const Glyph& g : Font) {
            if (g.c != *s) continue;
            for (s32 row = 0; row < 7; ++row)
                for (s32 col = 0; col < 5; ++col)
                    if (g.rows[row] & (16 >> col)) {
                        // The shadow goes first and falls to the right and down (2 pixels at scale
                        // 6), onto cells that come later in the loops, so a lit neighbour paints
                        // over it.
                        canvas.rect(x + col * scale + scale / 3, y + row * scale + scale / 3, scale, scale, {20, 20, 40});
                        canvas.rect(x + col * scale, y + row * scale, scale, scale, color);
                    }
        }
    }
}

}  // namespace

// Paints from back to front: sky, sun, clouds, hills, ground, then the objects. Later shapes
// simply cover earlier ones, so the order of the blocks is part of the picture.
Image gamePicture() {
    Image img;
    img.width = ScreenWidth;
    img.height = ScreenHeight;
    img.pixels.assign(static_cast<size_t>(ScreenWidth) * ScreenHeight * 4, 255);
    Canvas c(img);
    const s32 W = ScreenWidth, H = ScreenHeight;

    // The gradient reaches its end at row 720; mix clamps the factor, so the rows below keep the
    // last colour.
    for (s32 y = 0; y < H; ++y) c.rect(0, y, W, 1, mix({60, 120, 215}, {175, 215, 250}, y / 720.0f));
    // Ten faint discs with radii from 170 down to 98 lie on top of each other. Their alphas add up
    // towards the middle, which makes the glow brighter near the sun.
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
        // The far ridge stays between rows 517 and 683 and the near one between 700 and 840. The
        // near hills thus never hide the far ridge, and both end above the ground at row 900,
        // which covers their lower parts.
        const float far = 600 + 55 * std::sin(x * 0.0042f) + 28 * std::sin(x * 0.011f + 1.0f);
        const float near = 770 + 48 * std::sin(x * 0.0061f + 2.0f) + 22 * std::sin(x * 0.017f);
        for (s32 y = static_cast<s32>(far); y < H; ++y) c.put(x, y, mix({120, 180, 140}, {90, 150, 115}, (y - far) / 300));
        for (s32 y = static_cast<s32>(near); y < H; ++y) c.put(x, y, mix({70, 165, 75}, {45, 120, 55}, (y - near) / 200));
    }
    const s32 groundY = 900;
    c.rect(0, groundY, W, 26, {95, 200, 70});
    c.rect(0, groundY + 26, W, H - groundY - 26, {168, 98, 52});
    // Each brick row is 44 pixels high with joints 88 apart. Odd rows start at 44, half a brick
    // further, which gives the usual bond.
    for (s32 row = 0; groundY + 26 + row * 44 < H; ++row) {
        const s32 y = groundY + 26 + row * 44;
        c.rect(0, y, W, 4, {110, 60, 35});
        for (s32 x = (row % 2) * 44; x < W; x += 88) c.rect(x, y, 4, 44, {110, 60, 35});
    }

    // Floating blocks, coins and a flag: something to jump at.
    for (s32 i = 0; i < 5; ++i) {
        const s32 x = 1000 + i * 72, y = 560;
        c.rect(x, y, 68, 68, {90, 45, 20});
        c.rect(x + 4, y + 4, 60, 60, i == 2 ? Rgb{240, 180, 40} : Rgb{200, 110, 50});
    }
    for (s32 i = 0; i < 4; ++i) {
        c.disc(1040.0f + i * 100, 480, 18, {250, 210, 40});
        c.disc(1040.0f + i * 100, 480, 9, {255, 240, 140});
    }
    c.rect(1760, 620, 10, 280, {230, 230, 230});
    // Two steps of i share one row because of i / 2, and the longer line of the two decides what
    // is seen. The flag is therefore 30 rows high and narrows from 70 to 12 pixels.
    for (s32 i = 0; i < 60; ++i) c.rect(1770, 630 + i / 2, 70 - i, 1, {220, 40, 50});

    text(c, 720, 40, "SCORE 012450", 6, {255, 255, 255});
    text(c, 1200, 40, "WORLD 2-1", 6, {255, 255, 255});
    text(c, 1600, 40, "TIME 287", 6, {255, 255, 255});
    return img;
}

// Reads through libpng's simplified interface: the header first, then the pixels once the size has
// been accepted. The caller's picture is assigned at the very end, so it stays as it was on
// failure, and error then says why.
bool loadGamePicture(const std::string& path, Image& picture, std::string& error) {
    png_image png;
    // libpng expects the structure zeroed, with its version set, before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "cannot read background '" + path + "': " + png.message;
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which works from the format. libpng converts whatever the
    // file holds to four bytes per pixel.
    png.format = PNG_FORMAT_RGBA;
    // Larger pictures only cost memory; they would be scaled down anyway.
    if (png.width == 0 || png.height == 0 || static_cast<u64>(png.width) * png.height > 64ull * 1024 * 1024) {
        // The pixels will not be read, so what the header read allocated has to be released here.
        png_image_free(&png);
        error = "background '" + path + "' is too large (" + std::to_string(png.width) + " x " +
                std::to_string(png.height) + ")";
        return false;
    }
    // Four bytes per pixel: with the limit of 64 Mi pixels above, this takes at most 256 MiB.
    std::vector<u8> src(PNG_IMAGE_SIZE(png));
    // A row stride of 0 asks for rows without padding, the layout scaleToCover indexes.
    if (!png_image_finish_read(&png, nullptr, src.data(), 0, nullptr)) {
        error = "cannot read background '" + path + "': " + png.message;
        png_image_free(&png);
        return false;
    }
    Image original;
    original.width = png.width;
    original.height = png.height;
    original.pixels = std::move(src);
    picture = scaleToCover(original, ScreenWidth, ScreenHeight);
    return true;
}

// Scales with bilinear interpolation until the target is filled, keeping the aspect ratio. The
// result is opaque and has exactly the requested size. A source without pixels, or with fewer than
// its size promises, gives a black picture.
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
    // The source position where the visible part begins, half of what is cut off. A 1000 x 1000
    // source for 1920 x 1080 has scale 1.92, so 562.5 source rows are visible and oy is 218.75,
    // while ox is 0.
    const double ox = (sw - width / scale) / 2, oy = (sh - height / scale) / 2;
    struct Tap {
        u32 i0, i1;
        double w1;
    };
    // Neighbours and weights depend on one axis alone, so they are worked out once per column and
    // once per row instead of for each pixel.
    auto taps = [scale](u32 n, double origin, u32 size) {
        std::vector<Tap> t(n);
        for (u32 d = 0; d < n; ++d) {
            // Maps the centre of an output pixel to a source index, hence the two halves. Doubling
            // a row of 2 pixels gives -0.25, 0.25, 0.75 and 1.25; clamped to 0 ... 1, the outer
            // two take the edge pixel as it is.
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
            // The four weights are products of the two axes' shares and add up to 1, so an even
            // area keeps its colour.
            const double w[4] = {(1 - tx.w1) * (1 - ty.w1), tx.w1 * (1 - ty.w1), (1 - tx.w1) * ty.w1, tx.w1 * ty.w1};
            u8* o = &out.pixels[(size_t(y) * width + x) * 4];
            // A transparent picture shows over black: a game has no transparency.
            for (int ch = 0; ch < 3; ++ch) {
                double v = 0;
                // Each neighbour is weighted by its own alpha before the sum, so the colour hidden
                // in a transparent pixel does not leak in. A channel of 200 at alpha 128
                // contributes 100.4 at full weight.
                for (int k = 0; k < 4; ++k) v += w[k] * p[k][ch] * p[k][3] / 255.0;
                o[ch] = static_cast<u8>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
        }
    }
    return out;
}

// ------------------------------------------------------------------ compositing and geometry

void composite(const Image& game, const LayerFrame* frame, Image& screen) {
    // The output takes the size of the game picture and not the console's screen size. This lets
    // render work at the window's size and screenshot at full size with the same code; the layer
    // is scaled to match.
    const u32 W = game.width, H = game.height;
    screen.width = W;
    screen.height = H;
    screen.pixels.resize(size_t(W) * H * 4);
    // A picture whose buffer does not match its size cannot be copied whole, so the screen is
    // cleared to zeros instead.
    if (game.pixels.size() == screen.pixels.size())
        std::memcpy(screen.pixels.data(), game.pixels.data(), screen.pixels.size());
    else
        std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
    // From here on the game picture already stands in screen. With no frame, an empty one or one
    // with too few pixels, it stays as the result.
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
    struct Axis {
        s32 from = 0, to = 0;
        std::vector<Tap> taps;
    };
    // Handles one axis: origin and span are the layer's in screen pixels, out is the output size
    // and size the framebuffer's. The range from ... to is half-open, and taps[0] belongs to
    // output pixel from, so readers subtract it.
    auto axis = [](s32 origin, s32 span, u32 out, u32 screenSize, u32 size) {
        Axis a;
        // Centre of output pixel d in screen pixels: (d + 0.5) x screenSize / out.
        auto first = [&](s64 screenPos) {  // the first d whose centre is at or after screenPos
            // Solves (2d + 1) x screenSize >= 2 x screenPos x out for the smallest d, in integers.
            // With a screen of 1920, 960 output pixels and screenPos 100, n is 190080 and d is 50,
            // whose centre lies at 101. The limits 0 and out clip a layer that hangs over the
            // edge.
            const s64 n = 2 * screenPos * out - s64(screenSize);
            const s64 d = n <= 0 ? 0 : (n + 2 * s64(screenSize) - 1) / (2 * s64(screenSize));
            return static_cast<s32>(std::min<s64>(d, out));
        };
        a.from = first(origin);
        a.to = first(s64(origin) + span);
        for (s32 d = a.from; d < a.to; ++d) {
            // Puts the pixel centre in framebuffer units times 256, then takes off 128, half a
            // pixel, to count from pixel centres. With a screen and framebuffer of 1920, 960
            // output pixels and a full-width layer, d = 0 gives 256 - 128 = 128, halfway between
            // pixels 0 and 1.
            const s64 num = (s64(2 * d + 1) * screenSize - 2 * s64(out) * origin) * size * 256;
            const s64 pos = num / (2 * s64(out) * span) - 128;
            const u32 i0 = pos <= 0 ? 0 : static_cast<u32>(pos >> 8);
            // Before the first centre or from the last one on there is no second neighbour. The
            // edge pixel is then named twice with weight 0, which also keeps i0 + 1 inside the
            // framebuffer, even when it is one pixel wide.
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
    // Both ranges can be empty when the layer lies beside the screen or is too thin to hold a
    // pixel centre.
    if (x0 >= x1 || y0 >= y1) return;
    const std::vector<Tap>& cols = ax.taps;
    const std::vector<Tap>& rows = ay.taps;

    // Premultiplied, so that transparent neighbours do not darken edges: per pixel the three
    // channels as S x A and the alpha A, each 4-bit channel c counting as c x 17.
    struct Premul {
        u16 r, g, b, a;
    };
    const u32 fw = frame->width;
    std::vector<Premul> pm(size_t(fw) * frame->height);
    for (size_t i = 0; i < pm.size(); ++i) {
        const u16 w = frame->pixels[i];
        // Alpha sits in the top four bits and red in the lowest. Times 17 stretches 0 ... 15 to
        // exactly 0 ... 255, so 8 becomes 136.
        const u16 a = static_cast<u16>((w >> 12) * 17);
        // The largest product is 255 x 255 = 65025, which still fits in 16 bits.
        pm[i] = {static_cast<u16>((w & 0xF) * 17 * a), static_cast<u16>((w >> 4 & 0xF) * 17 * a),
                 static_cast<u16>((w >> 8 & 0xF) * 17 * a), a};
    }

    // out = (S x A + D x (255 - A)) / 255, S x A and A interpolated with weights summing to 65536;
    // every sum stays below 2^32.
    constexpr u32 One = 65536, Scale = 255 * One;
    for (s32 y = y0; y < y1; ++y) {
        // The taps start at the first covered row, hence y - y0; the columns below are indexed the
        // same way.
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
            // Where all four neighbours are transparent the game pixel stays exactly as it is, and
            // the arithmetic is saved.
            if ((p00.a | p01.a | p10.a | p11.a) == 0) continue;
            const u32 wx1 = tx.w1, wx0 = 256 - wx1;
            const u32 w00 = wx0 * wy0, w01 = wx1 * wy0, w10 = wx0 * wy1, w11 = wx1 * wy1;
            const u32 alpha = w00 * p00.a + w01 * p01.a + w10 * p10.a + w11 * p11.a;
            // What the layer leaves for the game picture: 0 where the layer is opaque, and close
            // to Scale where it is almost transparent.
            const u32 inverse = Scale - alpha;
            const u32 r = w00 * p00.r + w01 * p01.r + w10 * p10.r + w11 * p11.r;
            const u32 g = w00 * p00.g + w01 * p01.g + w10 * p10.g + w11 * p11.g;
            const u32 b = w00 * p00.b + w01 * p01.b + w10 * p10.b + w11 * p11.b;
            // Adding Scale / 2 rounds to nearest. With all neighbours at alpha 136 and colour 255
            // over a game value of 100, the result is (34680 + 100 x 119) / 255 = 182.7, stored as
            // 183. The alpha byte of the output is left as copied from the game picture.
            out[0] = static_cast<u8>((r + out[0] * inverse + Scale / 2) / Scale);
            out[1] = static_cast<u8>((g + out[1] * inverse + Scale / 2) / Scale);
            out[2] = static_cast<u8>((b + out[2] * inverse + Scale / 2) / Scale);
        }
    }
}

// Centres the screen in the window and leaves bars on two sides where the shapes differ. For a
// 16:9 screen a window of 1000 x 500 first gives height 562, too tall, so the height becomes 500,
// the width 888 and x 56. An empty window gives an empty rectangle, which windowToScreen answers
// with nothing.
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

// The way back from fitScreen: from a window position to a console screen pixel. Without clamp a
// position in the bars gives nothing; with it the position is pulled to the nearest screen edge,
// as a drag needs.
std::optional<std::pair<s32, s32>> windowToScreen(s32 x, s32 y, const Rect& view, bool clamp) {
    if (view.width <= 0 || view.height <= 0) return std::nullopt;
    const s64 dx = s64(x) - view.x, dy = s64(y) - view.y;
    if (!clamp && (dx < 0 || dy < 0 || dx >= view.width || dy >= view.height)) return std::nullopt;
    // With a view at x 56 that is 888 wide and a screen of 1920, window x 500 gives 444 x 1920 /
    // 888 = 960. The 64-bit product leaves room for positions far outside the window.
    const s64 sx = std::clamp<s64>(dx * ScreenWidth / view.width, 0, ScreenWidth - 1);
    const s64 sy = std::clamp<s64>(dy * ScreenHeight / view.height, 0, ScreenHeight - 1);
    return std::pair<s32, s32>(static_cast<s32>(sx), static_cast<s32>(sy));
}

// Scales a screen position from the layer to the framebuffer: x 960 in a layer at 640 that is 640
// wide gives 160 for a framebuffer of 320. Positions left of or above the layer give nothing. To
// the right and below, the result runs on past the framebuffer's size and is capped at 0x7FFF.
std::optional<std::pair<u32, u32>> screenToFramebuffer(s32 x, s32 y, const Rect& layer, u32 fbWidth, u32 fbHeight) {
    if (layer.width <= 0 || layer.height <= 0 || fbWidth == 0 || fbHeight == 0) return std::nullopt;
    const s64 dx = s64(x) - layer.x, dy = s64(y) - layer.y;
    if (dx < 0 || dy < 0) return std::nullopt;
    // The touch word carries 15 bits per coordinate.
    const s64 fx = std::min<s64>(dx * fbWidth / layer.width, 0x7FFF);
    const s64 fy = std::min<s64>(dy * fbHeight / layer.height, 0x7FFF);
    return std::pair<u32, u32>(static_cast<u32>(fx), static_cast<u32>(fy));
}

// ------------------------------------------------------------------ controls

namespace {

// One row of the table that serves name lookup, the default key map and its description alike. A
// control added there is known to all three.
struct NamedControl {
    const char* name;
    Control control;
    const char* defaultKeys;  ///< SDL key names, comma separated
};

// Held together by a single key, so that a combination of three buttons needs no three fingers.
constexpr u64 LaunchCombo = HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickR;
// publishInput turns these bits into stick positions and removes them from the published buttons.
constexpr u64 StickDirections = 0xFF0000;  // HidNpadButton_StickLLeft ... HidNpadButton_StickRDown

const NamedControl Controls[] = {
    {"A", {Control::Buttons, HidNpadButton_A}, "x"},
    {"B", {Control::Buttons, HidNpadButton_B}, "z"},
    {"X", {Control::Buttons, HidNpadButton_X}, "s"},
    {"Y", {Control::Buttons, HidNpadButton_Y}, "a"},
    {"L", {Control::Buttons, HidNpadButton_L}, "q"},
    {"R", {Control::Buttons, HidNpadButton_R}, "w"},
    {"ZL", {Control::Buttons, HidNpadButton_ZL}, "1"},
    {"ZR", {Control::Buttons, HidNpadButton_ZR}, "2"},
    {"SL", {Control::Buttons, HidNpadButton_AnySL}, "3"},
    {"SR", {Control::Buttons, HidNpadButton_AnySR}, "4"},
    {"DLEFT", {Control::Buttons, HidNpadButton_Left}, "Left"},
    {"DUP", {Control::Buttons, HidNpadButton_Up}, "Up"},
    {"DRIGHT", {Control::Buttons, HidNpadButton_Right}, "Right"},
    {"DDOWN", {Control::Buttons, HidNpadButton_Down}, "Down"},
    {"LS", {Control::Buttons, HidNpadButton_StickL}, "c"},
    {"RS", {Control::Buttons, HidNpadButton_StickR}, "v"},
    {"PLUS", {Control::Buttons, HidNpadButton_Plus}, "Return"},
    {"MINUS", {Control::Buttons, HidNpadButton_Minus}, "Backspace"},
    {"LSLEFT", {Control::Buttons, HidNpadButton_StickLLeft}, "f"},
    {"LSUP", {Control::Buttons, HidNpadButton_StickLUp}, "t"},
    {"LSRIGHT", {Control::Buttons, HidNpadButton_StickLRight}, "h"},
    {"LSDOWN", {Control::Buttons, HidNpadButton_StickLDown}, "g"},
    {"RSLEFT", {Control::Buttons, HidNpadButton_StickRLeft}, "j"},
    {"RSUP", {Control::Buttons, HidNpadButton_StickRUp}, "i"},
    {"RSRIGHT", {Control::Buttons, HidNpadButton_StickRRight}, "l"},
    {"RSDOWN", {Control::Buttons, HidNpadButton_StickRDown}, "k"},
    {"COMBO", {Control::Combo, LaunchCombo}, "F1"},
    {"HOME", {Control::Home, 0}, "Home"},
    {"POWER", {Control::Power, 0}, "End"},
    {"SCREENSHOT", {Control::Screenshot, 0}, "F12"},
};

// Ignores case and gives null for an unknown name. The pointer leads into the static table, so it
// stays valid and its name can serve as the one spelling of the control.
const NamedControl* findControl(const std::string& name) {
    for (const NamedControl& c : Controls)
        if (strcasecmp(c.name, name.c_str()) == 0) return &c;
    return nullptr;
}

}  // namespace

std::optional<Control> controlNamed(const std::string& name) {
    const NamedControl* c = findControl(name);
    if (!c) return std::nullopt;
    return c->control;
}

}  // namespace vireo::sim

// ------------------------------------------------------------------ the window (SDL)

#ifdef VIREO_WITH_SDL

#include <SDL.h>
#include <SDL_syswm.h>

#ifdef VIREO_WINDOW_X11
#include <X11/Xlib.h>
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

// For leak-checking builds: libdbus, which SDL opens for the screen saver and input methods,
// keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace vireo::sim {

namespace {

// The kind has to be compared as well: Home, Power and Screenshot all carry 0 as their buttons and
// would otherwise be taken for one another.
bool sameControl(const Control& a, const Control& b) { return a.kind == b.kind && a.buttons == b.buttons; }

// The carriage return counts as blank so that files with CRLF line ends parse the same way. After
// the first test there is some other character, so the second search always finds one.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

/// The comma-separated key names of a value; empty names are kept (a mistake to report).
std::vector<std::string> splitKeys(const std::string& value) {
    // A blank value means no keys at all, which is how a key map takes a control off the keyboard.
    // By contrast "x," yields "x" and an empty name, which parseKeymap rejects.
    if (trim(value).empty()) return {};
    std::vector<std::string> keys;
    for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        keys.push_back(trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return keys;
        start = comma + 1;
    }
}

// SDL answers with an empty string for a key it has no name for; the question mark keeps the list
// readable.
std::string keyName(s32 key) {
    const char* n = SDL_GetKeyName(key);
    return n && *n ? n : "?";
}

}  // namespace

// Looks up the table's key names through SDL, so they have to be spelled as SDL spells them. If
// two controls named the same key, the later row would win.
Keymap defaultKeymap() {
    Keymap map;
    for (const NamedControl& c : Controls)
        for (const std::string& k : splitKeys(c.defaultKeys)) map.keys[SDL_GetKeyFromName(k.c_str())] = c.control;
    return map;
}

// Lists the controls in table order, in the form parseKeymap reads. A control without a key still
// gets its line, with nothing after the equals sign.
std::string Keymap::describe() const {
    std::string out;
    for (const NamedControl& c : Controls) {
        std::string keys;
        for (const auto& [key, control] : this->keys)
            if (sameControl(control, c.control)) keys += (keys.empty() ? "" : ", ") + keyName(key);
        out += std::string(c.name) + " = " + keys + "\n";
    }
    return out;
}

// Applies the text line by line on top of the map passed in, so controls that are not mentioned
// keep their keys. A failure stops at once with name, line and reason, and leaves the lines before
// it applied; Window::open drops the map in that case. Within one text a control and a key may
// each appear once.
bool parseKeymap(const std::string& text, const std::string& name, Keymap& keymap, std::string& error) {
    std::map<std::string, int> controlLine;  // control name -> line that set it
    std::map<s32, int> keyLine;              // key -> line that gave it
    std::istringstream in(text);
    int lineNo = 0;
    auto fail = [&](const std::string& message) {
        error = name + ":" + std::to_string(lineNo) + ": " + message;
        return false;
    };
    for (std::string raw; std::getline(in, raw);) {
        ++lineNo;
        std::string line = raw;
        // Cut before anything else is looked at, so that "A = x # jump" reads as "A = x".
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected 'NAME = Key', not '" + line + "'");
        const std::string control = trim(line.substr(0, eq));
        const NamedControl* c = findControl(control);
        if (!c) return fail("unknown control '" + control + "'");
        // Compared by the table's spelling, so "dleft" and "DLEFT" count as the same control.
        if (auto it = controlLine.find(c->name); it != controlLine.end())
            return fail(std::string(c->name) + " is already mapped on line " + std::to_string(it->second));
        controlLine[c->name] = lineNo;

        // Collected first and applied after the loop, so a bad key name leaves this line without
        // effect on the map.
        std::vector<s32> keys;
        for (const std::string& k : splitKeys(line.substr(eq + 1))) {
            if (k.empty()) return fail("empty key name");
            const s32 key = SDL_GetKeyFromName(k.c_str());
            if (key == SDLK_UNKNOWN) return fail("unknown key '" + k + "' (SDL key names: 'x', 'Return', 'Left', 'F1', ...)");
            if (auto it = keyLine.find(key); it != keyLine.end())
                return fail("key '" + k + "' is already mapped on line " + std::to_string(it->second));
            keyLine[key] = lineNo;
            keys.push_back(key);
        }
        // The control gets exactly these keys; a key taken from another control leaves it.
        for (auto it = keymap.keys.begin(); it != keymap.keys.end();)
            it = sameControl(it->second, c->control) ? keymap.keys.erase(it) : std::next(it);
        // Assigning also moves a key away from its former control. On the default map, "A = z"
        // removes x from A and takes z from B, which is then left without a key.
        for (s32 key : keys) keymap.keys[key] = c->control;
    }
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

u64 nowNs() {
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

/// A press shorter than this is held this long, so that the console's 20 ms poll sees it even
/// when the key went down and up between two of the window's turns.
constexpr u64 MinPressNs = 120'000'000;
/// How long a program may take to end after the window has asked it to.
constexpr u64 CloseGraceNs = 2'000'000'000;
// Full deflection, the same in both directions, so that negating a value stays in range.
constexpr s32 StickFull = 32767;
// Measured from the centre in either direction, about an eighth of the way; it keeps a stick at
// rest from drifting.
constexpr s32 PadStickDeadZone = 4000;
// Half of a trigger's travel: SDL reports triggers as an axis from 0 to 32767, the console has
// plain buttons.
constexpr s32 TriggerThreshold = 16384;

// Read in two places: handle uses it to note the moment of a press, publishInput to see what is
// held now.
struct PadButton {
    SDL_GameControllerButton button;
    u64 bits;
};
// By position: SDL names the buttons as on a pad whose A is at the bottom.
constexpr PadButton PadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, HidNpadButton_B},
    {SDL_CONTROLLER_BUTTON_B, HidNpadButton_A},
    {SDL_CONTROLLER_BUTTON_X, HidNpadButton_Y},
    {SDL_CONTROLLER_BUTTON_Y, HidNpadButton_X},
    {SDL_CONTROLLER_BUTTON_BACK, HidNpadButton_Minus},
    {SDL_CONTROLLER_BUTTON_START, HidNpadButton_Plus},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, HidNpadButton_StickL},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, HidNpadButton_StickR},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, HidNpadButton_L},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, HidNpadButton_R},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, HidNpadButton_Up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, HidNpadButton_Down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, HidNpadButton_Left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, HidNpadButton_Right},
    {SDL_CONTROLLER_BUTTON_PADDLE1, HidNpadButton_AnySL},
    {SDL_CONTROLLER_BUTTON_PADDLE2, HidNpadButton_AnySR},
};

#ifdef VIREO_WINDOW_X11
// Closing the window from outside (xdotool windowclose, a crashed window manager) destroys it
// under SDL; the errors that follow for it must not end the simulator, which still has a
// program to end.
::Window g_xWindow = 0;
// Gets the errors that do not concern our window.
XErrorHandler g_previousXErrorHandler = nullptr;

// Drops errors about the window in g_xWindow and passes the others on to the handler that was
// there before. This matters because Xlib's default handler ends the process.
int onXError(Display* display, XErrorEvent* e) {
    if (g_xWindow != 0 && e->resourceid == g_xWindow) return 0;
    return g_previousXErrorHandler ? g_previousXErrorHandler(display, e) : 0;
}
#endif

// Everything runs on the thread that calls waitForProgram: events, the shared block and drawing
// share these fields without locks. The block and the window belong to the object and not to one
// program, so they can outlast the program being waited for.
class SdlWindow final : public Window {
public:
    SdlWindow(Keymap keymap, Image game, std::string shotsDir)
        : m_keymap(std::move(keymap)), m_game(std::move(game)), m_shotsDir(std::move(shotsDir)) {}

    // Also cleans up after a create that failed half way, hence the tests. The pads and the window
    // have to go before SDL_Quit, which shuts down the systems they belong to.
    ~SdlWindow() override {
        for (auto& [id, pad] : m_pads) SDL_GameControllerClose(pad);
        if (m_window) SDL_DestroyWindow(m_window);
        SDL_Quit();
        if (m_link) munmap(m_link, sizeof(host::LinkBlock));
        if (m_linkFd >= 0) close(m_linkFd);
    }

    // Sets up the shared block first and the window second. On failure it returns with error set
    // and leaves what it has made so far to the destructor.
    bool create(std::string& error) {
        // Taken before any fork, so that prepareChild can tell whether its parent is still this
        // process.
        m_simulatorPid = getpid();
        m_linkFd = memfd_create("vireo-link", 0);  // inherited by the programs: no close-on-exec
        // A new memfd is empty; without a length, touching the mapping would raise SIGBUS.
        if (m_linkFd < 0 || ftruncate(m_linkFd, sizeof(host::LinkBlock)) != 0) {
            error = std::string("cannot create the console link: ") + std::strerror(errno);
            return false;
        }
        void* p = mmap(nullptr, sizeof(host::LinkBlock), PROT_READ | PROT_WRITE, MAP_SHARED, m_linkFd, 0);
        if (p == MAP_FAILED) {
            error = std::string("cannot map the console link: ") + std::strerror(errno);
            return false;
        }
        m_link = static_cast<host::LinkBlock*>(p);  // zero-filled: every counter and flag starts at 0
        m_link->gameReceivesInput = 1;
        m_link->magic = host::LinkMagic;

        const char* wanted = std::getenv("SDL_VIDEODRIVER");
        // Answers the common case with a plain message before SDL starts. A driver named in
        // SDL_VIDEODRIVER skips this, since it may need no display.
        if (!wanted && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            error = "cannot open the window: no display (DISPLAY or WAYLAND_DISPLAY)";
            return false;
        }
        // By position on every pad, so that the button under the right thumb is always A.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        // The picture is composited in software; the plain window surface takes it as it is.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#ifdef VIREO_WINDOW_X11
        // The handler holds for the whole process, so the one it replaces is kept for onXError to
        // call.
        g_previousXErrorHandler = XSetErrorHandler(onXError);
#endif
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            error = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        // Without a display SDL falls back to drawing nowhere; a window nobody sees is no window
        // (unless SDL_VIDEODRIVER asked for exactly that).
        const char* driver = SDL_GetCurrentVideoDriver();
        // With SDL_VIDEODRIVER=dummy the dummy driver is accepted; the same driver chosen by SDL
        // as a fallback is refused.
        if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
            !(wanted && !strcasecmp(wanted, driver))) {
            error = "cannot open the window: no display (DISPLAY or WAYLAND_DISPLAY)";
            return false;
        }
        m_window = SDL_CreateWindow("vireo-sim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth / 2,
                                    ScreenHeight / 2, SDL_WINDOW_RESIZABLE);
        if (!m_window) {
            error = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(m_window, 320, 180);
#ifdef VIREO_WINDOW_X11
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        // SDL leaves these raw events off by default. They are needed for handle to see the
        // DestroyNotify of a window closed from outside, and are enabled only when SDL really runs
        // on X11.
        if (SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11)
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
        // The first picture is drawn here, before waitForProgram runs its loop.
        m_dirty = true;
        render();
        // Comes after render, since SDL may replace its X window while it sets up drawing, and
        // onXError has to know the current one.
        noteXWindow();
        return true;
    }

    void prepareChild() override {
        // Its own process group, so that Ctrl-C reaches only the simulator, which then closes
        // the window and ends the program; and it dies with the simulator whatever happens.
        setpgid(0, 0);
        // The child has to ask for this itself, because a fork clears the setting; an ordinary
        // exec keeps it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != m_simulatorPid) std::_Exit(1);  // the simulator died before the line above
        // The descriptor stays open across exec, so its number is enough for the program to map
        // the same block.
        setenv("VIREO_LINK_FD", std::to_string(m_linkFd).c_str(), 1);
        // A new console: no permission has been taken from the game yet.
        m_link->gameReceivesInput = 1;
    }

    // Runs the window until the child has ended and returns its wait status, or 0 when the child
    // can no longer be waited for. It polls instead of blocking in waitpid, as the window has to
    // stay alive meanwhile.
    int waitForProgram(pid_t pid, const std::string& loaderStatePath) override {
        // The window was closed before this wait began, so the deadline set back then may have
        // passed; the grace time starts anew.
        if (m_closing) m_closeDeadline = nowNs() + CloseGraceNs;
        for (;;) {
            int ws = 0;
            const pid_t r = waitpid(pid, &ws, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) {
                programEnded(loaderStatePath);
                return r == pid ? ws : 0;
            }
            // The signal is sent once; the loop then goes on until waitpid collects the child.
            if (m_closing && !m_killed && nowNs() >= m_closeDeadline) {
                std::fprintf(stderr, "vireo-sim: the program did not end after the window closed; killing it\n");
                kill(pid, SIGKILL);
                m_killed = true;
            }
            SDL_Event ev;
            // Sleeps for at most 4 ms, which bounds how late input and new frames are noticed. The
            // queue is then emptied, so that one turn publishes the result of everything that came
            // in.
            if (SDL_WaitEventTimeout(&ev, 4)) {
                handle(ev);
                while (SDL_PollEvent(&ev)) handle(ev);
            }
            const u64 now = nowNs();
            publishInput(now);
            readFrame(now);
            updateTitle(now);
            if (m_dirty) render();
        }
    }

private:
    Keymap m_keymap;
    // The game picture at full size, the source for both scaling and screenshots, and the buffer a
    // screenshot is composited in.
    Image m_game, m_screen;
    std::string m_shotsDir;
    pid_t m_simulatorPid = 0;
    int m_linkFd = -1;
    host::LinkBlock* m_link = nullptr;
    SDL_Window* m_window = nullptr;
    Image m_viewGame, m_viewScreen;  // the game picture and the screen at the window's size
    // Something visible has changed since the last drawing; several changes in one turn cost one
    // redraw.
    bool m_dirty = false;
    // The X window was destroyed from outside; drawing, hiding and the title then leave SDL's
    // window alone.
    bool m_windowLost = false;
    bool m_closing = false, m_killed = false;
    // Meaningful only while m_closing is set.
    u64 m_closeDeadline = 0;

    // Input.
    std::set<s32> m_keysDown;
    // Opened pads by instance id, which is what a removal event names. They are owned here and
    // closed on removal or in the destructor.
    std::map<SDL_JoystickID, SDL_GameController*> m_pads;
    std::array<u64, 64> m_pressedAt{};  // per button bit: when it last went down
    // The triggers that were down in the previous turn, to recognise a fresh pull.
    u64 m_triggersHeld = 0;
    // The mouse button as it is, and the touch as the console sees it; after a short click the
    // touch lasts longer than the button.
    bool m_mouseHeld = false, m_touching = false;
    u64 m_touchPressedAt = 0;
    // In framebuffer pixels, already converted by touchPoint.
    u32 m_touchX = 0, m_touchY = 0;

    // The console's picture and status.
    LayerFrame m_frame;
    // Whether the console has a layer now. Without one nothing is blended, and touches are mapped
    // with the default layer.
    bool m_haveFrame = false;
    // The sequence number of the last frame copied whole.
    u32 m_seenSeq = 0;
    u64 m_lastFrameNumber = 0;
    u64 m_fpsStart = 0;
    u32 m_fpsFrames = 0, m_fps = 0;
    std::string m_nextLoad = "none";
    std::string m_title;
    u64 m_titleAt = 0;
    u32 m_shotCount = 0;

    // Notes the time for each bit set. Nothing is published here; publishInput keeps these bits
    // down until MinPressNs has passed. A time of 0 stands for never pressed.
    void press(u64 bits, u64 now) {
        for (int i = 0; i < 64; ++i)
            if (bits >> i & 1) m_pressedAt[i] = now;
    }

    /// The X window SDL currently draws into.
    void noteXWindow() {
#ifdef VIREO_WINDOW_X11
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!m_windowLost && SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11)
            g_xWindow = info.info.x11.window;
#endif
    }

    // The first call counts and later ones return at once, so repeated close events cannot push
    // the deadline back. The program is asked through the shared block, and waitForProgram kills
    // it if the deadline passes.
    void requestClose() {
        if (m_closing) return;
        m_closing = true;
        m_link->closeRequested = 1;
        m_closeDeadline = nowNs() + CloseGraceNs;
        // Gone at once for the user; the program ends within a frame or two.
        if (!m_windowLost) SDL_HideWindow(m_window);
    }

    // Asked anew each time because the window can be resized. It uses window coordinates, the same
    // ones mouse events carry.
    Rect view() {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        return fitScreen(w, h);
    }

    /// The framebuffer point under a window position, or nothing outside the layer's reach.
    std::optional<std::pair<u32, u32>> touchPoint(s32 x, s32 y, bool drag) {
        // A drag is clamped to the screen, while a first press in the bars is no touch at all.
        auto s = windowToScreen(x, y, view(), drag);
        if (!s) return std::nullopt;
        const Rect layer = m_haveFrame ? m_frame.layer : DefaultLayer;
        const u32 fw = m_haveFrame ? m_frame.width : DefaultFramebufferWidth;
        const u32 fh = m_haveFrame ? m_frame.height : DefaultFramebufferHeight;
        auto p = screenToFramebuffer(s->first, s->second, layer, fw, fh);
        // A drag that leaves the layer to the left or top stays at its edge.
        if (!p && drag) p = screenToFramebuffer(std::max(s->first, layer.x), std::max(s->second, layer.y), layer, fw, fh);
        return p;
    }

    void handle(const SDL_Event& ev) {
        const u64 now = nowNs();
        switch (ev.type) {
            case SDL_QUIT: requestClose(); break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) requestClose();
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Keys released while another window has the keyboard are never reported.
                    m_keysDown.clear();
                    m_mouseHeld = false;
                }
                // Any window event may mean a new size or an uncovered area, so the picture is
                // drawn again.
                m_dirty = true;
                break;
#ifdef VIREO_WINDOW_X11
            case SDL_SYSWMEVENT:
                if (ev.syswm.msg->subsystem == SDL_SYSWM_X11) {
                    const XEvent& xe = ev.syswm.msg->msg.x11.event;
                    // SDL may replace its X window by a new one; only the current one counts.
                    if (xe.type == DestroyNotify && xe.xdestroywindow.window == g_xWindow) {
                        m_windowLost = true;
                        requestClose();
                    }
                    noteXWindow();
                }
                break;
#endif
            case SDL_KEYDOWN: {
                // Autorepeat would renew the press time again and again and stretch a key's hold
                // beyond its release.
                if (ev.key.repeat) break;
                auto it = m_keymap.keys.find(ev.key.keysym.sym);
                if (it == m_keymap.keys.end()) break;
                const Control& c = it->second;
                if (c.kind == Control::Buttons || c.kind == Control::Combo) {
                    m_keysDown.insert(ev.key.keysym.sym);
                    press(c.buttons, now);
                } else if (c.kind == Control::Home) {
                    // Home and power are counters and not states, so two quick presses remain two,
                    // however late they are read.
                    m_link->homePresses.fetch_add(1);
                } else if (c.kind == Control::Power) {
                    m_link->powerPresses.fetch_add(1);
                } else if (c.kind == Control::Screenshot) {
                    readFrame(now);  // the latest frame, even if events have kept the window busy
                    screenshot();
                }
                break;
            }
            case SDL_KEYUP: m_keysDown.erase(ev.key.keysym.sym); break;
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.button != SDL_BUTTON_LEFT) break;
                // A press in the bars or left of or above the layer starts no touch, and the
                // motion that follows is then ignored.
                if (auto p = touchPoint(ev.button.x, ev.button.y, false)) {
                    m_mouseHeld = m_touching = true;
                    m_touchPressedAt = now;
                    std::tie(m_touchX, m_touchY) = *p;
                    // Keeps motion and the release coming when the pointer leaves the window with
                    // the button down; otherwise the touch could stay down.
                    SDL_CaptureMouse(SDL_TRUE);
                }
                break;
            case SDL_MOUSEMOTION:
                if (!m_mouseHeld) break;
                if (auto p = touchPoint(ev.motion.x, ev.motion.y, true)) std::tie(m_touchX, m_touchY) = *p;
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.button != SDL_BUTTON_LEFT || !m_mouseHeld) break;
                // Ends the hold only; publishInput lifts the touch once it has lasted long enough.
                m_mouseHeld = false;
                SDL_CaptureMouse(SDL_FALSE);
                break;
            case SDL_CONTROLLERDEVICEADDED:
                if (SDL_IsGameController(ev.cdevice.which)) {
                    if (SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which)) {
                        // The event that adds a pad carries a device index, the one that removes
                        // it an instance id, so the pad is filed under the latter.
                        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                        if (m_pads.count(id))
                            SDL_GameControllerClose(pad);  // reported twice: opened already
                        else
                            m_pads[id] = pad;
                    }
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (auto it = m_pads.find(ev.cdevice.which); it != m_pads.end()) {
                    SDL_GameControllerClose(it->second);
                    m_pads.erase(it);
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE) {
                    m_link->homePresses.fetch_add(1);
                    break;
                }
                // Just the moment of the press is noted. Whether the button is still down is read
                // from the pad in publishInput, so no release event is needed.
                for (const PadButton& b : PadButtons)
                    if (b.button == ev.cbutton.button) press(b.bits, now);
                break;
            default: break;
        }
    }

    // Merges keys, pads and mouse into the state the console polls. Buttons from all sources are
    // joined; for each stick, keys go before pads, and among several pads the one pushed furthest
    // counts.
    void publishInput(u64 now) {
        u64 held = 0;
        for (s32 key : m_keysDown)
            if (auto it = m_keymap.keys.find(key); it != m_keymap.keys.end()) held |= it->second.buttons;

        s32 padSticks[4] = {0, 0, 0, 0};
        u64 triggers = 0;
        for (auto& [id, pad] : m_pads) {
            for (const PadButton& b : PadButtons)
                if (SDL_GameControllerGetButton(pad, b.button)) held |= b.bits;
            if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= TriggerThreshold)
                triggers |= HidNpadButton_ZL;
            if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= TriggerThreshold)
                triggers |= HidNpadButton_ZR;
            const SDL_GameControllerAxis axes[4] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                                    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY};
            for (int s = 0; s < 2; ++s) {
                // The console's y grows upwards, SDL's downwards.
                const s32 x = std::clamp<s32>(SDL_GameControllerGetAxis(pad, axes[2 * s]), -StickFull, StickFull);
                const s32 y = -std::clamp<s32>(SDL_GameControllerGetAxis(pad, axes[2 * s + 1]), -StickFull, StickFull);
                const s64 m = s64(x) * x + s64(y) * y;
                // Compares squared lengths, so the dead zone is a circle: 3000 on both axes gives
                // 18'000'000, above 16'000'000, and counts although each axis alone would not.
                if (m > s64(PadStickDeadZone) * PadStickDeadZone &&
                    m > s64(padSticks[2 * s]) * padSticks[2 * s] + s64(padSticks[2 * s + 1]) * padSticks[2 * s + 1]) {
                    padSticks[2 * s] = x;
                    padSticks[2 * s + 1] = y;
                }
            }
        }
        // Triggers are axes and send no button event, so a fresh pull is recognised here and gets
        // its minimum hold like any button.
        press(triggers & ~m_triggersHeld, now);
        m_triggersHeld = triggers;
        held |= triggers;

        u64 latched = 0;
        // A key that was down for 5 ms has left m_keysDown, but its bit stays set here until 120
        // ms after the press.
        for (int i = 0; i < 64; ++i)
            if (m_pressedAt[i] != 0 && now - m_pressedAt[i] < MinPressNs) latched |= 1ull << i;
        const u64 down = held | latched;

        // Stick keys deflect their stick fully; without one, the pads' sticks count.
        s32 sticks[4];
        for (int s = 0; s < 2; ++s) {
            // Bits 16 to 19 belong to the left stick and bits 20 to 23 to the right one; the shift
            // brings either group to the bottom.
            const u64 dirs = down >> (16 + 4 * s) & 0xF;  // left, up, right, down
            if (dirs) {
                // Opposite keys cancel out: left and right together give 0. Up and right together
                // give full deflection on both axes.
                sticks[2 * s] = (dirs & 4 ? StickFull : 0) - (dirs & 1 ? StickFull : 0);
                sticks[2 * s + 1] = (dirs & 2 ? StickFull : 0) - (dirs & 8 ? StickFull : 0);
            } else {
                sticks[2 * s] = padSticks[2 * s];
                sticks[2 * s + 1] = padSticks[2 * s + 1];
            }
        }
        m_link->buttons = down & ~StickDirections;
        for (int i = 0; i < 4; ++i) m_link->sticks[i] = sticks[i];

        // A click shorter than MinPressNs is kept for that long, like a short key press.
        if (m_touching && !m_mouseHeld && now - m_touchPressedAt >= MinPressNs) m_touching = false;
        // Bit 31 says that there is a touch, y takes bits 15 to 29 and x the lowest 15. A touch at
        // x 100, y 50 gives 0x80190064, and one at 0, 0 still differs from no touch.
        m_link->touch = m_touching ? (1u << 31) | (m_touchY & 0x7FFF) << 15 | (m_touchX & 0x7FFF) : 0;
    }

    // Copies the console's frame out of the shared block without a lock. The sequence number is
    // odd while the frame is being written, and a copy counts only if the number is the same
    // before and after it.
    void readFrame(u64 now) {
        // Counts frames over stretches of at least a second; the first call merely starts the
        // clock.
        if (m_fpsStart == 0 || now - m_fpsStart >= 1'000'000'000) {
            m_fps = m_fpsStart == 0 ? 0 : m_fpsFrames;
            m_fpsFrames = 0;
            m_fpsStart = now;
        }
        const u32 seq = m_link->frameSeq.load(std::memory_order_acquire);
        if (seq == m_seenSeq || (seq & 1)) return;
        // The sizes come from the other process and may be caught in the middle of a change.
        // Capping them before the copy keeps it within the shared array whatever they say.
        const u32 w = std::min(m_link->frameWidth.load(), host::LinkMaxWidth);
        const u32 h = std::min(m_link->frameHeight.load(), host::LinkMaxHeight);
        LayerFrame f;
        f.width = w;
        f.height = h;
        f.layer = {m_link->layerX, m_link->layerY, m_link->layerWidth, m_link->layerHeight};
        f.pixels.assign(m_link->frame, m_link->frame + size_t(w) * h);
        const bool created = m_link->layerCreated != 0;
        const u64 number = m_link->frameNumber;
        // Keeps the copying above from being moved past the second look at the sequence number,
        // which would make that check worthless.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_link->frameSeq.load(std::memory_order_relaxed) != seq) return;  // torn: the next turn reads it
        m_seenSeq = seq;
        // The block can change without a new frame number; such an update is shown but does not
        // count for the frame rate.
        if (number != m_lastFrameNumber) ++m_fpsFrames;
        m_lastFrameNumber = number;
        m_frame = std::move(f);
        m_haveFrame = created;
        m_dirty = true;
    }

    // Shows the state between two programs: the layer disappears and the title names the next
    // load. When the loader state names none, the title keeps the one it had.
    void programEnded(const std::string& loaderStatePath) {
        if (auto state = readLoaderState(loaderStatePath); state && state->hasNextLoad)
            m_nextLoad = state->path + " (" + state->args + ")";
        m_haveFrame = false;  // its layer went with it
        m_dirty = true;
        if (!m_windowLost && !m_closing) {
            // The loop that normally does this has ended, so title and picture are brought up to
            // date here, without waiting for the interval.
            updateTitle(nowNs(), true);
            render();
        }
    }

    // Builds the title at most four times a second and passes it to SDL only when its text has
    // changed.
    void updateTitle(u64 now, bool force = false) {
        if (!force && now - m_titleAt < 250'000'000) return;
        m_titleAt = now;
        const std::string title = std::string("vireo-sim | game input: ") + (m_link->gameReceivesInput ? "on" : "off") +
                                  " | next load: " + m_nextLoad + " | " + std::to_string(m_fps) + " fps";
        if (title != m_title && !m_windowLost) {
            m_title = title;
            SDL_SetWindowTitle(m_window, m_title.c_str());
        }
    }

    /// Composites at the window's size, in software: no renderer needed, and with a window of
    /// half the screen's size a quarter of the work of the full screen.
    void render() {
        m_dirty = false;
        if (m_windowLost || m_closing) return;
        // Fetched for each drawing, because a resize makes the earlier surface invalid.
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface) return;
        const Rect v = fitScreen(surface->w, surface->h);
        if (v.width <= 0 || v.height <= 0) return;
        // Scaling the game picture is costly and depends only on the window's size, so the result
        // is kept until that changes.
        if (m_viewGame.width != u32(v.width) || m_viewGame.height != u32(v.height))
            m_viewGame = scaleToCover(m_game, u32(v.width), u32(v.height));
        composite(m_viewGame, m_haveFrame ? &m_frame : nullptr, m_viewScreen);
        // Clears the bars beside the picture, which the copy below does not reach.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        // The top left corner of the view within the surface. The pitch is the byte length of a
        // row and can be larger than its pixels need.
        u8* dst = static_cast<u8*>(surface->pixels) + size_t(v.y) * surface->pitch +
                  size_t(v.x) * surface->format->BytesPerPixel;
        // Converts to whatever pixel format the surface has. RGBA32 names the byte order R, G, B,
        // A on any machine, which is how Image stores its pixels.
        SDL_ConvertPixels(v.width, v.height, SDL_PIXELFORMAT_RGBA32, m_viewScreen.pixels.data(), v.width * 4,
                          surface->format->format, dst, surface->pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(m_window);
    }

    void screenshot() {
        // Composited from the full-size picture, so a screenshot does not depend on the window's
        // size. That picture is made at ScreenWidth x ScreenHeight by either source, which matches
        // the size given to the PNG writer.
        composite(m_game, m_haveFrame ? &m_frame : nullptr, m_screen);
        namespace fs = std::filesystem;
        const fs::path dir = m_shotsDir.empty() ? fs::path(".") : fs::path(m_shotsDir);
        std::error_code ec;
        fs::path path;
        // Numbers already present in the folder are skipped, so earlier screenshots are not
        // overwritten. The counter goes on from the last one used.
        do {
            char name[32];
            std::snprintf(name, sizeof name, "vireo-shot-%04u.png", ++m_shotCount);
            path = dir / name;
        } while (fs::exists(path, ec));
        std::string error;
        if (host::writePngRgba8(path.string(), m_screen.pixels, ScreenWidth, ScreenHeight, error))
            std::printf("vireo-sim: screenshot %s\n", path.string().c_str());
        else
            std::fprintf(stderr, "vireo-sim: cannot save screenshot '%s': %s\n", path.string().c_str(), error.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

// Checks the options first and opens the window last. On failure it returns null with error set,
// and usage tells the caller whether the options were at fault (true) or the window could not be
// set up (false).
std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error, bool& usage) {
    usage = true;
    Keymap keymap = defaultKeymap();
    if (!options.keymapFile.empty()) {
        FILE* f = std::fopen(options.keymapFile.c_str(), "rb");
        struct stat st;
        // Opening a folder for reading can succeed, so the file type is tested as well.
        if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (f) std::fclose(f);
            error = "cannot read key map '" + options.keymapFile + "'";
            return nullptr;
        }
        std::string text;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
        if (!parseKeymap(text, options.keymapFile, keymap, error)) return nullptr;
    }
    Image game;
    if (options.background.empty())
        game = gamePicture();
    else if (!loadGamePicture(options.background, game, error))
        return nullptr;
    // Made and tested in advance, so that a folder that cannot be written is reported at the start
    // and not at the first screenshot.
    if (!options.shotsDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.shotsDir, ec);
        if (!std::filesystem::is_directory(options.shotsDir, ec) || access(options.shotsDir.c_str(), W_OK) != 0) {
            error = "cannot write screenshots to '" + options.shotsDir + "'";
            return nullptr;
        }
    }
    usage = false;
    auto window = std::make_unique<SdlWindow>(std::move(keymap), std::move(game), options.shotsDir);
    // Returning here destroys the half-built window, whose destructor releases what create had
    // made.
    if (!window->create(error)) return nullptr;
    return window;
}

}  // namespace vireo::sim

#else  // no SDL in this build

namespace vireo::sim {

// Counts as a usage error, because the option asks for something this build does not have.
std::unique_ptr<Window> Window::open(const WindowOptions&, std::string& error, bool& usage) {
    usage = true;
    error = "--window is not available: this vireo-sim was built without SDL2 (install libsdl2-dev and rebuild)";
    return nullptr;
}

}  // namespace vireo::sim

#endif
