// --watch's judgement of a program file: a whole program or what a build leaves half way, and
// the watch that reports a replaced file once it has stayed the same. Time is passed in, so the
// steps of a build are laid out exactly.
#include "watch.hpp"

#include "files.hpp"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using vireo::sim::incompleteProgram;
using vireo::sim::ProgramWatch;
using Change = ProgramWatch::Change;

namespace {

/// A whole host program to cut up.
std::string program() { return vireo::test::readFile(std::string(VIREO_BIN_DIR) + "/vireo-noop"); }

void write(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms(0755)) {
    vireo::test::writeText(path, bytes);
    fs::permissions(path, mode);
}

constexpr unsigned long long Ms = 1'000'000;

}  // namespace

TEST(ProgramFile, OnlyAWholeProgramIsStarted) {
    const std::string dir = vireo::test::makeTempDir("vireo-watch");
    const std::string whole = program();
    ASSERT_GT(whole.size(), 4096u);
    // Without section headers the segments are what tells a cut-off image: one cut a byte short
    // of the end of its last loaded segment.
    std::string noSections = whole;
    Elf64_Ehdr eh;
    std::memcpy(&eh, whole.data(), sizeof eh);
    eh.e_shnum = 0;
    std::memcpy(noSections.data(), &eh, sizeof eh);
    size_t loadEnd = 0;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, whole.data() + eh.e_phoff + i * eh.e_phentsize, sizeof ph);
        if (ph.p_type == PT_LOAD) loadEnd = std::max<size_t>(loadEnd, ph.p_offset + ph.p_filesz);
    }
    ASSERT_GT(loadEnd, 4096u);
    noSections.resize(loadEnd - 1);
    struct Case {
        const char* name;
        std::string bytes;
        fs::perms mode;
        const char* reason;  ///< empty: a whole program
    } cases[] = {
        {"whole", whole, fs::perms(0755), ""},
        {"script", "#!/bin/sh\nexit 0\n", fs::perms(0755), ""},
        {"half", whole.substr(0, whole.size() / 2), fs::perms(0755), "its section headers lie past its end"},
        {"headers-only", whole.substr(0, 2048), fs::perms(0755), "its section headers lie past its end"},
        {"cut-header", whole.substr(0, 40), fs::perms(0755), "it is cut off in its ELF header"},
        {"no-sections-half", noSections, fs::perms(0755), "a segment lies past its end"},
        {"empty", "", fs::perms(0755), "it is empty or cut off"},
        {"text", "hello, world\n", fs::perms(0755), "it is neither an ELF image nor a script"},
        {"not-executable", whole, fs::perms(0644), "it is not executable"},
    };
    for (const Case& c : cases) {
        write(fs::path(dir) / c.name, c.bytes, c.mode);
        EXPECT_EQ(incompleteProgram(dir + "/" + c.name), c.reason) << c.name;
    }
    fs::create_directory(dir + "/folder");
    EXPECT_EQ(incompleteProgram(dir + "/folder"), "it is not a file");
    EXPECT_EQ(incompleteProgram(dir + "/missing"), "it cannot be read");
    fs::remove_all(dir);
}

TEST(ProgramWatch, ABuildIsJudgedOnceTheFileHasStayedTheSame) {
    const std::string dir = vireo::test::makeTempDir("vireo-watch");
    const fs::path file = fs::path(dir) / "prog";
    const std::string whole = program();
    write(file, whole);
    ProgramWatch watch;
    unsigned long long t = 1000 * Ms;
    watch.watch(file.string(), t);
    EXPECT_EQ(watch.poll(t += Ms).change, Change::None);
    EXPECT_EQ(watch.poll(t += ProgramWatch::PollNs).change, Change::None) << "nothing changed";

    // A linker: the old file removed, the new one written in two steps, marked executable last.
    fs::remove(file);
    write(file, whole.substr(0, 1000), fs::perms(0644));
    EXPECT_EQ(watch.poll(t += Ms).change, Change::Changed);
    EXPECT_EQ(watch.poll(t += ProgramWatch::SettleNs / 2).change, Change::None);
    {
        std::FILE* f = std::fopen(file.c_str(), "ab");
        std::fwrite(whole.data() + 1000, 1, whole.size() - 1000, f);
        std::fclose(f);
    }
    EXPECT_EQ(watch.poll(t += ProgramWatch::SettleNs / 2).change, Change::None) << "a write starts the wait anew";
    fs::permissions(file, fs::perms(0755));
    const unsigned long long marked = t += Ms;
    EXPECT_EQ(watch.poll(marked).change, Change::None);
    EXPECT_EQ(watch.poll(marked + ProgramWatch::SettleNs - 1).change, Change::None);
    EXPECT_EQ(watch.poll(t = marked + ProgramWatch::SettleNs).change, Change::Ready);
    EXPECT_EQ(watch.poll(t += ProgramWatch::PollNs).change, Change::None) << "reported once";

    // A build that stopped half way: judged incomplete once, and the next change is seen.
    fs::remove(file);
    write(file, whole.substr(0, whole.size() / 2));
    EXPECT_EQ(watch.poll(t += Ms).change, Change::Changed);
    const ProgramWatch::Report half = watch.poll(t += ProgramWatch::SettleNs);
    EXPECT_EQ(half.change, Change::Incomplete);
    EXPECT_EQ(half.reason, "its section headers lie past its end");
    EXPECT_EQ(watch.poll(t += ProgramWatch::PollNs).change, Change::None);
    write(file, whole);
    EXPECT_EQ(watch.poll(t += Ms).change, Change::Changed);
    EXPECT_EQ(watch.poll(t += ProgramWatch::SettleNs).change, Change::Ready);

    // A whole file renamed into place, as a build that writes beside it does.
    write(fs::path(dir) / "prog.tmp", whole);
    fs::rename(fs::path(dir) / "prog.tmp", file);
    EXPECT_EQ(watch.poll(t += Ms).change, Change::Changed);
    EXPECT_EQ(watch.poll(t += ProgramWatch::SettleNs).change, Change::Ready);

    // Removed by a clean: nothing to start.
    fs::remove(file);
    EXPECT_EQ(watch.poll(t += Ms).change, Change::Changed);
    EXPECT_EQ(watch.poll(t += ProgramWatch::SettleNs).reason, "it does not exist");
    fs::remove_all(dir);
}

TEST(ProgramWatch, AFileOutsideTheWatchedFolderIsLookedAtInAnyCase) {
    // The program is a symbolic link to a build folder: the link's folder never hears of the
    // build, the regular look at the file sees it.
    const std::string dir = vireo::test::makeTempDir("vireo-watch");
    fs::create_directories(dir + "/build");
    write(dir + "/build/prog", program());
    fs::create_symlink(dir + "/build/prog", dir + "/prog");
    ProgramWatch watch;
    unsigned long long t = 1000 * Ms;
    watch.watch(dir + "/prog", t);
    write(dir + "/build/prog.tmp", program());
    fs::rename(dir + "/build/prog.tmp", dir + "/build/prog");
    EXPECT_EQ(watch.poll(t += Ms).change, Change::None);
    EXPECT_EQ(watch.poll(t += ProgramWatch::PollNs).change, Change::Changed);
    EXPECT_EQ(watch.poll(t += ProgramWatch::SettleNs).change, Change::Ready);

    // The watched folder replaced, as by a clean build: watched again once it is back.
    const std::string other = vireo::test::makeTempDir("vireo-watch");
    write(other + "/prog", program());
    ProgramWatch inFolder;
    inFolder.watch(other + "/prog", t);
    fs::remove_all(other);
    EXPECT_EQ(inFolder.poll(t += Ms).change, Change::Changed);
    EXPECT_EQ(inFolder.poll(t += ProgramWatch::SettleNs).reason, "it does not exist");
    write(other + "/prog", program());
    EXPECT_EQ(inFolder.poll(t += ProgramWatch::PollNs).change, Change::Changed);
    EXPECT_EQ(inFolder.poll(t += ProgramWatch::SettleNs).change, Change::Ready);
    write(other + "/prog.tmp", program());
    fs::rename(other + "/prog.tmp", other + "/prog");
    EXPECT_EQ(inFolder.poll(t += Ms).change, Change::Changed) << "the new folder is watched";
    fs::remove_all(other);
    fs::remove_all(dir);
}
