// Reading an overlay file's name and version: which files are accepted, and what is read.
#include "menu_support.hpp"
#include "overlay_info.hpp"

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>

using namespace menu_test;

namespace {

constexpr std::size_t NacpRel = sizeof(ovl::NroAssetHeader);  // the writer puts the NACP right behind
constexpr std::size_t VersionOffset = offsetof(ovl::NacpStruct, display_version);

// The asset header begins where the image ends, and the NACP follows it. This holds for the
// writer's layout only: after setNacpOffset the file may point elsewhere.
std::size_t nacpStart(const std::vector<u8>& b) { return imageSize(b) + NacpRel; }

// The offset is stored relative to the asset header, not to the start of the file; NacpRel is the
// value that matches the writer's layout.
void setNacpOffset(std::vector<u8>& b, u64 offset) {
    poke(b, imageSize(b) + offsetof(ovl::NroAssetHeader, nacp) + offsetof(ovl::NroAssetSection, offset), offset);
}

// The bytes come from a function, so a case's file is built only when its turn comes. A case that
// expects an error expects an empty name and version too.
struct InfoCase {
    const char* label;
    std::function<std::vector<u8>()> make;
    Result result;
    std::string name;
    std::string version;
};

std::vector<InfoCase> infoCases() {
    const auto good = [] { return overlayBytes("Clock", "1.2.0"); };
    return {
        {"file shorter than start block and NRO header", [] { return std::vector<u8>(127, 0xAB); },
         ResultParseError, "", ""},
        {"plain executable, image size equal to the file length",
         [&] {
             auto b = good();
             // Cutting at the image's end leaves a whole executable with no asset header behind
             // it.
             b.resize(imageSize(b));
             return b;
         },
         ResultParseError, "", ""},
        {"asset header cut short",
         [&] {
             auto b = good();
             b.resize(imageSize(b) + sizeof(ovl::NroAssetHeader) - 1);
             return b;
         },
         ResultParseError, "", ""},
        {"NACP one byte short, name and version present",
         [&] {
             auto b = good();
             // The NACP is the last thing in the file, so this shortens it without touching name
             // or version. The reader has to demand the whole record, not just the fields it uses.
             b.pop_back();
             return b;
         },
         ResultParseError, "", ""},
        {"NACP offset past the end of the file",
         [&] {
             auto b = good();
             // 2^40 is far past the end, but the sum with the image size still fits in 64 bits, so
             // this tests the plain range check without overflow.
             setNacpOffset(b, 1ull << 40);
             return b;
         },
         ResultParseError, "", ""},
        {"NACP position beyond the largest signed 64-bit offset",
         [&] {
             auto b = good();
             // Adding the image size to the largest s64 gives a sum that fits in u64 but would
             // turn negative as a signed file position.
             setNacpOffset(b, static_cast<u64>(std::numeric_limits<s64>::max()));
             return b;
         },
         ResultParseError, "", ""},
        // The 64-bit sum wraps round to a readable NACP at the start of the image: a reader that
        // adds without care would list this file.
        {"NACP position that wraps round to readable bytes",
         [] {
             ovl::OverlayFileContents contents{"Real", "1", {}, ""};
             auto inner = overlayBytes("Wrapped", "6.6.6");
             // The inner file from its NACP to its end becomes the outer file's image, so a
             // complete NACP lies right at the start of that image.
             contents.image.assign(inner.begin() + static_cast<long>(nacpStart(inner)), inner.end());
             auto b = ovl::buildOverlayFile(contents);
             const u64 imageStart = ovl::StartBlockSize + sizeof(ovl::NroHeader);
             // With an imageStart of 100 and an image size of 300, the offset would be 2^64 - 200,
             // and 300 plus that is 100 again.
             setNacpOffset(b, imageStart - imageSize(b));  // wraps: size + offset = imageStart mod 2^64
             return b;
         },
         ResultParseError, "", ""},

        {"well-formed file", good, ResultSuccess, "Clock", "1.2.0"},
        {"magic and version fields hold anything",
         [&] {
             auto b = good();
             poke<u32>(b, ovl::StartBlockSize, 0xDEADBEEF);
             poke<u32>(b, imageSize(b), 0x12345678);
             poke<u32>(b, imageSize(b) + 4, 0xFFFFFFFF);
             return b;
         },
         ResultSuccess, "Clock", "1.2.0"},
        {"NACP size field not consulted",
         [&] {
             auto b = good();
             // The section's size follows its 8-byte offset, hence the 8. A size of 0 must not
             // make the reader refuse the file.
             poke<u64>(b, imageSize(b) + offsetof(ovl::NroAssetHeader, nacp) + 8, 0);
             return b;
         },
         ResultSuccess, "Clock", "1.2.0"},
        {"NACP offset counts from the asset header",
         [] {
             auto b = overlayBytes("Moved", "2.0");
             const std::size_t at = nacpStart(b);
             // Moves the NACP 0x40 bytes back, with filler in the gap. A reader that expects it
             // right behind the asset header would read 0xEE bytes as the name.
             b.insert(b.begin() + static_cast<long>(at), 0x40, 0xEE);
             setNacpOffset(b, NacpRel + 0x40);
             return b;
         },
         ResultSuccess, "Moved", "2.0"},
        {"empty name", [] { return overlayBytes("", "1.0"); }, ResultSuccess, "", "1.0"},
        {"empty version", [] { return overlayBytes("Notes", ""); }, ResultSuccess, "Notes", ""},
        {"16-byte version without NUL, non-NUL byte behind it",
         [] {
             auto b = overlayBytes("Full", "0123456789abcdef");
             // This byte lies just behind the version field; a reader that looks for a NUL beyond
             // the field would return 17 characters or more.
             b[nacpStart(b) + VersionOffset + 16] = 'X';
             return b;
         },
         ResultSuccess, "Full", "0123456789abcdef"},
        {"512-byte name without NUL, author behind it",
         [] {
             auto b = overlayBytes("", "1");
             // Name and author are written straight into the NACP, so the name field has no NUL
             // and an overlong read would append "Author".
             pokeString(b, nacpStart(b), std::string(512, 'n'));
             pokeString(b, nacpStart(b) + 512, "Author");
             return b;
         },
         ResultSuccess, std::string(512, 'n'), "1"},
        {"only the first language entry is read",
         [] {
             auto b = overlayBytes("", "3.1");
             // Starts at 1 to leave the first entry empty: a reader that falls back to another
             // language would return a name here.
             for (std::size_t lang = 1; lang < 16; lang++)
                 pokeString(b, nacpStart(b) + lang * sizeof(ovl::NacpLanguageEntry), "Other language");
             return b;
         },
         ResultSuccess, "", "3.1"},
        {"bytes passed on unchanged: spaces and UTF-8",
         [] { return overlayBytes("  电池 Info  ", " v1 "); }, ResultSuccess, "  电池 Info  ", " v1 "},
    };
}

// The iterator's own descriptor is counted too, but equally in each call, so two counts can still
// be compared.
std::size_t openFileCount() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

TEST(OverlayInfo, FilesAcceptedExactlyWhenTheThreeRecordsCanBeRead) {
    Card card;
    const std::size_t filesBefore = openFileCount();
    for (const InfoCase& c : infoCases()) {
        SCOPED_TRACE(c.label);
        const auto path = card.overlays() / "case.ovl";
        writeBytes(path, c.make());
        const auto [result, name, version] = getOverlayInfo(path.string());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(version, c.version);
    }
    // Checked once after the good and bad files alike, so an early return that skips the close
    // shows up as a higher count.
    EXPECT_EQ(openFileCount(), filesBefore) << "a file was left open";
}

TEST(OverlayInfo, PathsThatAreNotFilesFail) {
    Card card;
    // On Linux a folder can be opened for reading and fails only at the read, so it takes another
    // path through the reader than the missing file.
    std::filesystem::create_directory(card.overlays() / "folder.ovl");
    for (const std::string path : {card.overlays() / "missing.ovl", card.overlays() / "folder.ovl"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(getOverlayInfo(path), std::make_tuple(ResultParseError, std::string(), std::string()));
    }
}

}  // namespace
