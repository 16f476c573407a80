// Pictures: PNG and JPEG decoded to the framebuffer's levels, every kind of bad input refused
// without a crash, scaling, and the image element's layout, placeholder, report and damage.
#include "stage.hpp"

#include <stb/stb_image_write.h>
// Part of stb_image_write's code (Debian's libstb has it) that its header leaves undeclared.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int length, int* outLength, int quality);

#include <cstdlib>
#include <string>
#include <vector>

namespace vireo::test {
namespace {

using vro::Bitmap;
using vro::ImageError;
using vro::ImageLimits;

/// `w` × `h` pixels of `channels` bytes encoded as a PNG (or a JPEG).
std::string encode(const std::vector<u8>& pixels, int w, int h, int channels, bool jpeg = false) {
    std::string out;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (jpeg)
        stbi_write_jpg_to_func(append, &out, w, h, channels, pixels.data(), 100);
    else
        stbi_write_png_to_func(append, &out, w, h, channels, pixels.data(), w * channels);
    return out;
}

/// A 3 × 2 PNG: opaque orange, half-transparent green, transparent; opaque white, black, blue.
std::string smallPng() {
    return encode({255, 128, 0, 255, 0, 255, 0, 128, 9, 9, 9, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 255}, 3, 2, 4);
}

/// A 1 × 1 PNG whose pixel data inflates to `inflated` bytes (zeros): a few kilobytes of file.
std::string inflatingPng(size_t inflated) {
    const auto be32 = [](u32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const auto chunk = [&](const std::string& kind, const std::string& data) {
        const std::string body = kind + data;
        u32 crc = 0xFFFFFFFF;
        for (unsigned char c : body) {
            crc ^= c;
            for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return be32(static_cast<u32>(data.size())) + body + be32(~crc);
    };
    std::vector<u8> zeros(inflated, 0);
    int length = 0;
    u8* packed = stbi_zlib_compress(zeros.data(), static_cast<int>(zeros.size()), &length, 8);
    const std::string idat(reinterpret_cast<const char*>(packed), static_cast<size_t>(length));
    std::free(packed);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(1) + be32(1) + std::string("\x08\x06\0\0\0", 5)) +
           chunk("IDAT", idat) + chunk("IEND", "");
}

Bitmap decode(const std::string& bytes, const ImageLimits& limits = {}) {
    return Bitmap::decode(bytes.data(), bytes.size(), "test", limits);
}

TEST(Bitmap, PngAndJpegDecodeToTheFramebuffersLevels) {
    const Bitmap png = decode(smallPng());
    ASSERT_EQ(png.error(), ImageError::None);
    EXPECT_EQ(png.width(), 3);
    EXPECT_EQ(png.height(), 2);
    EXPECT_EQ(png.pixel(0, 0), Color(15, 8, 0, 15));  // 128 rounds to level 8
    EXPECT_EQ(png.pixel(1, 0), Color(0, 15, 0, 8));
    EXPECT_EQ(png.pixel(2, 0).a, 0);
    EXPECT_EQ(png.pixel(0, 1), Color(0xFFFF));
    EXPECT_EQ(png.pixel(2, 1), Color(0, 0, 15, 15));
    EXPECT_EQ(png.pixel(3, 0), Color(0x0000));  // outside

    // Grey without alpha comes out opaque; a JPEG of one flat colour keeps it within a level.
    const Bitmap grey = decode(encode(std::vector<u8>(16, 0x77), 4, 4, 1));
    ASSERT_FALSE(grey.empty());
    EXPECT_EQ(grey.pixel(3, 3), Color(7, 7, 7, 15));
    std::vector<u8> flat;
    for (int i = 0; i < 16 * 16; i++) flat.insert(flat.end(), {200, 40, 90});
    const Bitmap jpeg = decode(encode(flat, 16, 16, 3, true));
    ASSERT_EQ(jpeg.error(), ImageError::None);
    const Color c = jpeg.pixel(8, 8);
    EXPECT_EQ(c.a, 15);
    EXPECT_NEAR(c.r, 12, 1);
    EXPECT_NEAR(c.g, 2, 1);
    EXPECT_NEAR(c.b, 5, 1);
}

TEST(Bitmap, BadInputGivesAnEmptyBitmapWithItsReason) {
    const std::string png = smallPng();
    std::vector<u8> noise(3000);
    for (size_t i = 0; i < noise.size(); i++) noise[i] = static_cast<u8>(i * 7919 >> 3);
    const std::string garbage(noise.begin(), noise.end());
    const std::string wide = encode(std::vector<u8>(300 * 4, 0xFF), 300, 1, 4);
    const std::string big = encode(std::vector<u8>(40 * 40 * 4, 0xFF), 40, 40, 4);
    // A PNG whose header claims 100000 × 100000 pixels: refused before anything is decoded.
    std::string claims = png;
    const u8 side[4] = {0x00, 0x01, 0x86, 0xA0};
    claims.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    claims.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    std::vector<u8> flat(16 * 16 * 3, 0x80);
    const std::string jpeg = encode(flat, 16, 16, 3, true);
    // A Huffman table of 16 x 255 codes where a table holds 256: stb would write past its table.
    std::string codes = jpeg;
    const size_t table = codes.find("\xFF\xC4");
    ASSERT_NE(table, std::string::npos);
    codes.replace(table + 5, 16, std::string(16, '\xFF'));
    // Progressive JPEGs are refused (stb's reader of damaged ones reads freed memory).
    std::string progressive = jpeg;
    const size_t frame = progressive.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    progressive[frame + 1] = '\xC2';
    // A scan whose first component takes tables 2, which no segment defined (the writer defines 0
    // and 1): stb would decode it with a table it never set.
    std::string undefined = jpeg;
    const size_t scan = undefined.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    undefined[scan + 6] = '\x22';

    ImageLimits small;
    small.maxPixels = 1000;
    small.maxSide = 200;
    small.maxFileBytes = 1024;
    const struct {
        const char* what;
        std::string bytes;
        ImageError error;
    } cases[] = {
        {"nothing", "", ImageError::UnknownFormat},
        {"binary garbage", garbage, ImageError::UnknownFormat},
        {"a GIF", "GIF89a\x01\x00\x01\x00", ImageError::UnknownFormat},
        {"the PNG signature alone", png.substr(0, 8), ImageError::Malformed},
        {"a PNG cut in its header", png.substr(0, 20), ImageError::Malformed},
        {"a PNG cut in its pixels", png.substr(0, png.size() - 20), ImageError::Malformed},
        {"a PNG signature over garbage", png.substr(0, 8) + garbage.substr(0, 500), ImageError::Malformed},
        {"the JPEG signature alone", jpeg.substr(0, 3), ImageError::Malformed},
        {"a JPEG cut in its header", jpeg.substr(0, 40), ImageError::Malformed},
        {"a JPEG table of too many codes", codes, ImageError::Malformed},
        {"a progressive JPEG", progressive, ImageError::Malformed},
        {"a JPEG scan naming an undefined table", undefined, ImageError::Malformed},
        {"a header claiming 10^10 pixels", claims, ImageError::TooLarge},
        {"a side past the limit", wide, ImageError::TooLarge},
        {"more pixels than the limit", big, ImageError::TooLarge},
        {"more bytes than the limit", png + std::string(2000, '\0'), ImageError::FileTooLarge},
    };
    for (const auto& c : cases) {
        const Bitmap b = decode(c.bytes, small);
        EXPECT_TRUE(b.empty()) << c.what;
        EXPECT_EQ(b.error(), c.error) << c.what << ": " << vro::imageErrorText(b.error());
        EXPECT_EQ(b.pixels(), nullptr) << c.what;
    }
    EXPECT_EQ(Bitmap::decode(nullptr, 100).error(), ImageError::UnknownFormat);
    // Within every limit, but inflating to 16 MiB for one pixel: refused before the memory is taken.
    const std::string bomb = inflatingPng(16 << 20);
    ASSERT_LT(bomb.size(), 300000u);
    EXPECT_EQ(decode(bomb).error(), ImageError::Malformed);
    EXPECT_EQ(decode(inflatingPng(5)).error(), ImageError::None);  // the same PNG, its data the right size
    EXPECT_EQ(Bitmap().error(), ImageError::Empty);
}

TEST(Bitmap, ScalingAveragesByAlphaAndFittingKeepsTheProportions) {
    // Transparent red beside opaque blue: the average is blue at half alpha, no red bleeding in.
    const u8 pair[] = {255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 255, 255};
    const Bitmap b = Bitmap::fromRgba8(pair, 2, 2);
    const Bitmap half = b.scaled(1, 1);
    ASSERT_EQ(half.width(), 1);
    EXPECT_EQ(half.pixel(0, 0), Color(0, 0, 15, 8));
    // Larger repeats the pixel each new one lies in.
    const Bitmap twice = b.scaled(4, 2);
    EXPECT_EQ(twice.pixel(2, 0), Color(0, 0, 15, 15));
    EXPECT_EQ(twice.pixel(1, 1).a, 0);
    EXPECT_TRUE(b.scaled(0, 3).empty());

    const Bitmap wide = Bitmap::fromRgba8(std::vector<u8>(400 * 100 * 4, 0xFF).data(), 400, 100);
    const Bitmap fitted = wide.fittedInto(200, 200);
    EXPECT_EQ(fitted.width(), 200);
    EXPECT_EQ(fitted.height(), 50);
    const Bitmap tall = wide.fittedInto(400, 10);
    EXPECT_EQ(tall.width(), 40);
    EXPECT_EQ(tall.height(), 10);
    EXPECT_EQ(wide.fittedInto(1000, 1000).width(), 400);  // never larger
}

TEST_F(ElementsTest, AnImageIsCentredInItsRowAndMadeSmallerToFit) {
    const std::string png = smallPng();
    vro::elm::Image image(png.data(), png.size(), "small.png");
    image.setBoundaries(0, 100, 400, 0);
    image.invalidate();
    EXPECT_EQ(image.getHeight(), 2 + 2 * vro::elm::Image::MarginY);
    image.frame(&renderer);
    const s32 x = (400 - 3) / 2, y = 100 + vro::elm::Image::MarginY;
    EXPECT_EQ(px(x, y), Color(15, 8, 0, 0).rgba);  // the pixel keeps the cleared buffer's alpha
    EXPECT_EQ(px(x + 2, y + 1), Color(0, 0, 15, 0).rgba);
    EXPECT_EQ(px(x - 1, y), 0);

    // Wider than the row: fitted to the row's width within the margins, and the height asked for.
    vro::elm::Image wide(Bitmap::fromRgba8(std::vector<u8>(800 * 100 * 4, 0xFF).data(), 800, 100));
    wide.setBoundaries(0, 0, 400, 0);
    wide.invalidate();
    EXPECT_EQ(wide.shown().width(), 400 - 2 * vro::elm::Image::MarginX);
    EXPECT_EQ(wide.shown().height(), 45);
    vro::elm::Image capped(Bitmap::fromRgba8(std::vector<u8>(100 * 100 * 4, 0xFF).data(), 100, 100), 30);
    capped.setBoundaries(0, 0, 400, 0);
    capped.invalidate();
    EXPECT_EQ(capped.shown().height(), 30);
    EXPECT_EQ(capped.getHeight(), 30 + 2 * vro::elm::Image::MarginY);
    vro::elm::Description d;
    capped.setCaption("Logo");
    capped.describe(d);
    EXPECT_STREQ(d.kind, "image");
    EXPECT_EQ(d.text, "Logo");
    EXPECT_EQ(d.value, "30 x 30");
}

TEST_F(ElementsTest, AFailedImageShowsAnOutlinedPlaceholder) {
    vro::elm::Image image("garbage", 7, "junk");  // neither PNG nor JPEG
    EXPECT_FALSE(image.loaded());
    image.setBoundaries(0, 100, 400, 0);
    image.invalidate();
    const s32 side = vro::elm::Image::PlaceholderSide;
    EXPECT_EQ(image.getHeight(), side + 2 * vro::elm::Image::MarginY);
    image.frame(&renderer);
    const s32 x = (400 - side) / 2, y = 100 + vro::elm::Image::MarginY;
    const u16 edge = vro::activeTheme().separator.rgba;
    EXPECT_EQ(px(x, y), edge);
    EXPECT_EQ(px(x + side - 1, y + side - 1), edge);
    EXPECT_EQ(px(x + side / 2, y + side / 2), 0);  // hollow
    vro::elm::Description d;
    image.describe(d);
    EXPECT_EQ(d.value, "neither PNG nor JPEG");
}

TEST_F(ElementsTest, AnImageRedrawnByItsDamageLooksAsOneDrawnWhole) {
    std::vector<std::string> mismatches;
    renderer.setDamageCheck(true, [&](const std::string& m) { mismatches.push_back(m); });
    const std::string png = smallPng();
    vro::elm::Image* image = nullptr;
    vro::elm::ListItem* below = nullptr;
    Stage stage([&](vro::elm::List& list) {
        list.addItem(new vro::elm::ListItem("Above"));
        list.addItem(image = new vro::elm::Image(png.data(), png.size(), "small.png"));
        list.addItem(below = new vro::elm::ListItem("Below"));
    });
    const auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            renderer.endFrame();
            renderer.startFrame();
            stage.frame(0);
        }
    };
    frames(3);
    const s32 belowBefore = below->getY();
    // A taller picture, then a failed one: the rows below move with it.
    image->setBitmap(Bitmap::fromRgba8(std::vector<u8>(50 * 80 * 4, 0xC0).data(), 50, 80));
    frames(2);
    EXPECT_EQ(below->getY(), belowBefore + 78);
    // Another picture of the same size moves nothing: only the element's own change redraws it.
    image->setBitmap(Bitmap::fromRgba8(std::vector<u8>(50 * 80 * 4, 0x30).data(), 50, 80));
    frames(2);
    image->setBitmap(Bitmap());
    frames(2);
    EXPECT_EQ(image->error(), ImageError::Empty);
    renderer.setDamageCheck(false);
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
}

}  // namespace
}  // namespace vireo::test
