// The vireo-mkovl command line: what it refuses, and that what it writes reads back.
#include "menu_support.hpp"
#include "overlay_info.hpp"

#include <algorithm>
#include <iterator>

using namespace menu_test;

namespace {

// Takes its arguments by value so that the tool's path can go in front without changing the
// caller's list.
vireo::test::CommandRun runMkovl(std::vector<std::string> args) {
    args.insert(args.begin(), VIREO_BIN_DIR "/vireo-mkovl");
    return vireo::test::runCommand(args);
}

// Binary mode lets zero bytes through like others. A file that cannot be opened gives an empty
// vector, not an exception.
std::vector<u8> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Mkovl, RefusesWhatDoesNotFitWithOneLineAndExitTwo) {
    Card card;
    const std::string out = (card.overlays() / "x.ovl").string();
    // The first two sizes sit one past what LargestNameAndVersionReadBackExactly shows to pass:
    // 512 against 511 bytes, 17 against 16.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"name of 512 bytes", {"--name", std::string(512, 'n'), "--version", "1", "-o", out}},
        {"version of 17 bytes", {"--name", "X", "--version", std::string(17, '1'), "-o", out}},
        {"output in a missing folder", {"--name", "X", "--version", "1", "-o", card.root() + "/no/such/x.ovl"}},
        {"output is a folder", {"--name", "X", "--version", "1", "-o", card.overlays().string()}},
        {"unreadable image", {"--name", "X", "--version", "1", "--image", card.root() + "/none", "-o", out}},
        {"program given as a path", {"--name", "X", "--version", "1", "--program", "../bin/sh", "-o", out}},
        {"program name of two lines", {"--name", "X", "--version", "1", "--program", "a\nb", "-o", out}},
        {"missing version", {"--name", "X", "-o", out}},
        {"unknown option", {"--name", "X", "--version", "1", "--icon", "i.jpg", "-o", out}},
    };
    for (const auto& [label, args] : cases) {
        SCOPED_TRACE(label);
        const vireo::test::CommandRun run = runMkovl(args);
        EXPECT_EQ(run.status, 2);
        // With position 0, rfind tries the start of the text alone, so a result of 0 means that
        // the message begins with the tool's name.
        EXPECT_EQ(run.stderrText.rfind("vireo-mkovl: ", 0), 0u) << run.stderrText;
        EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
        // A refusal that comes only after the output was created would leave the file behind and
        // show here.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(Mkovl, LargestNameAndVersionReadBackExactly) {
    Card card;
    const auto out = card.overlays() / "max.ovl";
    // The name field holds 512 bytes, so 511 leaves room for a closing NUL, while 16 bytes fill
    // the version field to its end.
    const std::string name(511, 'n'), version = "0123456789abcdef";
    ASSERT_EQ(runMkovl({"--name", name, "--version", version, "-o", out.string()}).status, 0);
    EXPECT_EQ(getOverlayInfo(out.string()), std::make_tuple(ResultSuccess, name, version));
}

TEST(Mkovl, ImageAndHostProgramLineLieInsideTheExecutableImage) {
    Card card;
    const auto image = std::filesystem::path(card.root()) / "image.bin";
    writeBytes(image, {'C', 'O', 'D', 'E', 0, 1, 2});
    const auto out = card.overlays() / "demo.ovl";
    ASSERT_EQ(runMkovl({"--name", "Vireo Demo", "--version", "0.1.0", "--image", image.string(), "--program",
                        "vireo-demo", "-o", out.string()})
                  .status,
              0);

    const std::vector<u8> bytes = readAll(out);
    // Searching the image alone keeps a match in the asset section from counting. The min keeps
    // the end iterator inside the vector if the stated size exceeds the file's length.
    const std::string text(bytes.begin(), bytes.begin() + std::min<std::size_t>(imageSize(bytes), bytes.size()));
    // The length 7 is given because the literal has a NUL after CODE, where a string built without
    // a length would stop.
    const std::size_t code = text.find(std::string("CODE\0\1\2", 7));
    const std::size_t line = text.find("\nVIREO-HOST-PROGRAM=vireo-demo\n");
    EXPECT_EQ(code, ovl::StartBlockSize + sizeof(ovl::NroHeader));
    EXPECT_NE(line, std::string::npos);
    EXPECT_EQ(getOverlayInfo(out.string()), std::make_tuple(ResultSuccess, std::string("Vireo Demo"),
                                                            std::string("0.1.0")));
}

}  // namespace
