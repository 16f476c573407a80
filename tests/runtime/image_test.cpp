// Pictures read from card files: a good one decoded, and every file that cannot be one (missing,
// a folder, past the byte limit, past the pixel limit, cut short, garbage) giving an empty
// picture and one warning, in a process of its own so the warnings can be read.
#include "console_run.hpp"

#include <vireo.hpp>

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Encodes a w by h picture with every byte 0xC0, alpha included. One flat colour compresses well,
// so a picture can have very many pixels and still be a small file.
std::string png(int w, int h) {
    std::string out;
    const std::vector<u8> pixels(static_cast<size_t>(w) * h * 4, 0xC0);
    // The encoder takes a plain function pointer, so the lambda captures nothing and reaches the
    // string through the context argument. It appends, so output handed over in several pieces
    // still joins up.
    stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                           &out, w, h, 4, pixels.data(), w * 4);
    return out;
}

TEST(ImageFiles, EachBadFileGivesAnEmptyPictureAndOneWarning) {
    const std::string card = vireo::test::makeTempDir("vireo-image");
    const std::string dir = card + "/config/i";
    const std::string good = png(20, 10);
    vireo::test::writeText(dir + "/good.png", good);
    // A valid picture comes first, so only the size can rule this file out: the padding alone
    // fills the limit and the picture's bytes go past it.
    vireo::test::writeText(dir + "/big.png", good + std::string(vro::ImageLimits{}.maxFileBytes, '\0'));
    vireo::test::writeText(dir + "/huge.png", png(1024, 1024));  // a megapixel, a few kilobytes
    // The first half still holds the PNG signature, so the file counts as a PNG that fails to
    // decode, not as an unknown format.
    vireo::test::writeText(dir + "/cut.png", good.substr(0, good.size() / 2));
    vireo::test::writeText(dir + "/garbage.png", std::string("\x01\x02\xff\xfe garbage", 12));
    vireo::test::writeText(dir + "/empty.png", "");
    std::filesystem::create_directories(dir + "/folder.png");

    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.sdRoot = card;
    // Runs in the child, where the card folder is the root of the paths. The result is a bit mask
    // that becomes the exit status: 5 would mean the bad-file loop (1) and the good picture (4)
    // failed.
    const vireo::test::ConsoleRun run = vireo::test::runInChild(config, [](int, char**) {
        using vro::ImageError;
        const struct {
            const char* name;
            ImageError error;
        } cases[] = {
            {"missing.png", ImageError::Missing},      {"folder.png", ImageError::Unreadable},
            {"big.png", ImageError::FileTooLarge},     {"huge.png", ImageError::TooLarge},
            {"cut.png", ImageError::Malformed},        {"garbage.png", ImageError::UnknownFormat},
            {"empty.png", ImageError::UnknownFormat},
        };
        int failures = 0;
        for (const auto& c : cases) {
            const vro::Bitmap b = vro::Bitmap::load((std::string("/config/i/") + c.name).c_str());
            if (!b.empty() || b.error() != c.error) failures |= 1;
        }
        // The element over a file that failed stands, with its placeholder.
        vro::elm::Image image("/config/i/cut.png");
        // This second load of cut.png accounts for the eighth expected warning.
        if (image.loaded() || image.error() != ImageError::Malformed) failures |= 2;
        const vro::Bitmap b = vro::Bitmap::load("/config/i/good.png");
        if (b.width() != 20 || b.height() != 10 || b.pixel(5, 5) != vro::Color(11, 11, 11, 11)) failures |= 4;  // 192 of 255 is level 11
        return failures;
    });
    EXPECT_EQ(run.status, 0) << "a check in the child failed";
    std::vector<std::string> warnings;
    for (const auto& e : run.events("log"))
        if (e["level"] == "warning") warnings.push_back(e["text"]);
    // In load order: the seven cases, then the element. The limits are spelled out here, so
    // changing them in the library means changing these texts too.
    const char* const expected[] = {
        "image /config/i/missing.png: no such file, nothing shown",
        "image /config/i/folder.png: not readable, nothing shown",
        "over the 2097152-byte limit",
        "image /config/i/huge.png: 1024 x 1024 pixels, over the limit of 524288 (4096 a side); nothing shown",
        "image /config/i/cut.png: malformed",
        "image /config/i/garbage.png: neither PNG nor JPEG, nothing shown",
        "image /config/i/empty.png: neither PNG nor JPEG, nothing shown",
        "image /config/i/cut.png: malformed",
    };
    // Also proves that good.png warned about nothing, and keeps the loop below within the expected
    // array.
    ASSERT_EQ(warnings.size(), std::size(expected));
    for (size_t i = 0; i < warnings.size(); i++) EXPECT_NE(warnings[i].find(expected[i]), std::string::npos) << warnings[i];
    std::filesystem::remove_all(card);
}

}  // namespace
