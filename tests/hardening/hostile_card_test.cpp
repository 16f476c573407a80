// SD cards that fight back: overlay entries that cannot be read (dangling and looping links, a
// FIFO, a device, a folder, a file without read permission), files truncated at every length,
// offsets far past the end or overflowing, and file and overlay names that are long, not UTF-8,
// or full of spaces, quotes and line breaks. The menu must list exactly the readable overlays,
// never hang, and launch each with its path unchanged.
#include "hardening_support.hpp"
#include "overlay_info.hpp"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <limits>

using namespace hardening;

namespace {

void pokeImageSize(std::vector<u8>& bytes, u32 size) {
    std::memcpy(bytes.data() + ovl::StartBlockSize + offsetof(ovl::NroHeader, size), &size, sizeof size);
}

void pokeNacpOffset(std::vector<u8>& bytes, u64 offset) {
    std::memcpy(bytes.data() + imageSize(bytes) + offsetof(ovl::NroAssetHeader, nacp), &offset, sizeof offset);
}

/// The paths the menu asked the loader for, one run per number of down moves before A.
std::vector<std::string> launches(const Card& card, int choices, int (*program)(int, char**) = menuProgram) {
    std::vector<std::string> paths;
    for (int downs = 0; downs < choices; downs++) {
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.sdRoot = card.root();
        config.scriptText = chooseScript(downs);
        config.maxTimeMs = 6000;
        const ConsoleRun run = runQuiet(config, program, {"ovlmenu", "--skipCombo"}, 240);
        EXPECT_EQ(run.signal, 0) << "downs " << downs;
        EXPECT_EQ(run.status, 0) << "downs " << downs;
        paths.push_back(run.nextLoadPath().value_or("<none>"));
    }
    return paths;
}

TEST(HostileCard, EntriesThatCannotBeReadAreLeftOutAndNothingHangs) {
    Card card;
    const fs::path dir = card.overlays();
    card.addOverlay("good.ovl", "Good", "1.0");
    card.addOverlay("zgood.ovl", "Z Good", "2.0");

    fs::create_symlink(dir / "missing.ovl", dir / "dangling.ovl");
    fs::create_symlink(dir / "loop.ovl", dir / "loop.ovl");
    ASSERT_EQ(mkfifo((dir / "fifo.ovl").c_str(), 0644), 0);  // opening it for reading would wait for a writer
    fs::create_symlink("/dev/zero", dir / "device.ovl");    // endless zeros: readable records everywhere
    fs::create_directory(dir / "folder.ovl");
    writeBytes(dir / "folder.ovl" / "inner.ovl", overlayBytes("Inner", "1"));

    const std::vector<u8> whole = overlayBytes("Cut", "1");
    const std::size_t cuts[] = {0, ovl::StartBlockSize + sizeof(ovl::NroHeader) - 1,
                                imageSize(whole) + sizeof(ovl::NroAssetHeader) - 1, whole.size() - 1};
    for (std::size_t cut : cuts)
        writeBytes(dir / ("cut-" + std::to_string(cut) + ".ovl"), {whole.begin(), whole.begin() + static_cast<long>(cut)});
    std::vector<u8> far = whole;
    pokeImageSize(far, 0xFFFFFFFF);
    writeBytes(dir / "far.ovl", far);

    EXPECT_EQ(launches(card, 3),
              (std::vector<std::string>{OverlayDir + "good.ovl", OverlayDir + "zgood.ovl", OverlayDir + "zgood.ovl"}));
}

/// The menu in a process held to file permissions: root overrides them through two capabilities,
/// which the process gives up before it starts (a process may always narrow its own).
int menuWithoutPermissionOverride(int argc, char** argv) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, caps) != 0) return 101;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) caps[cap / 32].effective &= ~(1u << (cap % 32));
    if (syscall(SYS_capset, &header, caps) != 0) return 102;
    return menuProgram(argc, argv);
}

TEST(HostileCard, FileWithoutReadPermissionIsLeftOut) {
    Card card;
    card.addOverlay("good.ovl", "Good", "1.0");
    card.addOverlay("secret.ovl", "Secret", "1.0");
    fs::permissions(card.overlays() / "secret.ovl", fs::perms::none);
    EXPECT_EQ(launches(card, 2, menuWithoutPermissionOverride),
              (std::vector<std::string>{OverlayDir + "good.ovl", OverlayDir + "good.ovl"}));
    // Readable again, it is listed after good.ovl: the run above did leave out a real overlay.
    fs::permissions(card.overlays() / "secret.ovl", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(launches(card, 2, menuWithoutPermissionOverride),
              (std::vector<std::string>{OverlayDir + "good.ovl", OverlayDir + "secret.ovl"}));
}

TEST(HostileCard, OverlayFolderThatIsNoFolderGivesTheEmptyState) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"a file", [](const fs::path& p) { writeBytes(p, overlayBytes("Not", "1")); }},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); }},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p, p); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Card card;
        fs::remove_all(card.overlays());
        c.make(card.overlays());
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.sdRoot = card.root();
        config.scriptText = chooseScript(1);
        config.maxTimeMs = 3000;
        const auto run = vireo::test::runInChild(config, menuProgram, {"ovlmenu", "--skipCombo"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.events("next_load").empty());
        ASSERT_FALSE(run.frames.empty());
        // "No Overlays found!" in white at (105, 380), size 25.
        int white = 0;
        for (u32 y = 355; y < 386; y++)
            for (u32 x = 35; x < 398; x++) white += (run.pixel(run.frames.size() - 1, x, y) & 0x0FFF) == 0x0FFF;
        EXPECT_GT(white, 100);
    }
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(OverlayFileReader, EveryTruncationIsRejectedAndOnlyTheWholeFileRead) {
    Card card;
    const fs::path path = card.overlays() / "cut.ovl";
    // A 511-byte name and a 16-byte version: the records end exactly where the file does.
    const std::vector<u8> whole = overlayBytes(std::string(511, 'n'), "0123456789abcdef");
    writeBytes(path, whole);
    const std::size_t descriptors = openDescriptors();

    const auto [result, name, version] = getOverlayInfo(path.string());
    EXPECT_EQ(result, ResultSuccess);
    EXPECT_EQ(name, std::string(511, 'n'));
    EXPECT_EQ(version, "0123456789abcdef");

    int accepted = 0;
    for (std::size_t length = whole.size(); length-- > 0;) {
        fs::resize_file(path, length);
        const auto info = getOverlayInfo(path.string());
        if (info != std::tuple<Result, std::string, std::string>{ResultParseError, "", ""} && accepted++ < 5)
            ADD_FAILURE() << "a file cut to " << length << " of " << whole.size() << " bytes was read";
    }
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST(OverlayFileReader, OffsetsFarPastTheEndOrOverflowingAreRejected) {
    Card card;
    const std::vector<u8> whole = overlayBytes("Far", "1");
    const u64 size = imageSize(whole), length = whole.size();
    const u64 int64Max = static_cast<u64>(std::numeric_limits<s64>::max());
    struct Case {
        const char* what;
        std::optional<u32> image;
        std::optional<u64> nacp;
    };
    const Case cases[] = {
        {"image size at the largest u32", 0xFFFFFFFFu, std::nullopt},
        {"image size with the top bit set", 0x80000000u, std::nullopt},
        {"image size equal to the file length", static_cast<u32>(length), std::nullopt},
        {"asset header one byte short of the end", static_cast<u32>(length - sizeof(ovl::NroAssetHeader) + 1), std::nullopt},
        {"NACP 4 GiB on", std::nullopt, u64{1} << 32},
        {"NACP at 2^62", std::nullopt, u64{1} << 62},
        {"NACP position at the largest signed offset", std::nullopt, int64Max - size},
        {"NACP position one past the largest signed offset", std::nullopt, int64Max - size + 1},
        {"NACP offset with the top bit set", std::nullopt, u64{1} << 63},
        {"NACP offset at the largest u64", std::nullopt, std::numeric_limits<u64>::max()},
        {"NACP position wrapping round to 0", std::nullopt, 0 - size},
        {"NACP position wrapping round into the file", std::nullopt, 16 - size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bytes = whole;
        if (c.nacp) pokeNacpOffset(bytes, *c.nacp);
        if (c.image) pokeImageSize(bytes, *c.image);
        const fs::path path = card.overlays() / "far.ovl";
        writeBytes(path, bytes);
        EXPECT_EQ(getOverlayInfo(path.string()), (std::tuple<Result, std::string, std::string>{ResultParseError, "", ""}));
    }
}

TEST(HostileNames, LongBrokenAndQuotedNamesAreListedDrawnAndLaunchedUnchanged) {
    Card card;
    struct Entry {
        std::string file, name, version;
    };
    // In the order of their file names' bytes.
    const std::vector<Entry> entries = {
        {std::string(251, 'a') + ".ovl", [] {
             std::string name;
             while (name.size() + 3 <= 510) name += "电";
             return name + "x";  // 511 bytes, the most a name holds with its NUL
         }(), "1"},
        {"bad\xFF\xFE name.ovl", "broken \xC3\x28 and cut \xF0\x9F", "\xFF\xFF"},
        {"my \"odd\" 'clock'.ovl", "line one\nline two\n\n\nline five", "1.0\n2"},
        {"tab\there.ovl", "", "0123456789abcdef"},
    };
    for (const Entry& e : entries) card.addOverlay(e.file, e.name, e.version);

    for (int downs = 0; downs < static_cast<int>(entries.size()); downs++) {
        SCOPED_TRACE("downs " + std::to_string(downs));
        const ConsoleRun run = runMenu(card.root(), chooseScript(downs));
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(run.events("frame").empty());
        ASSERT_TRUE(run.loader && run.loader->hasNextLoad);
        EXPECT_EQ(run.loader->path, OverlayDir + entries[downs].file);
        EXPECT_EQ(vireo::sim::splitArguments(run.loader->args),
                  (std::vector<std::string>{entries[downs].file, "--skipCombo"}));
    }
}

}  // namespace
