// Outputs and working files that cannot be written end the run with one line naming the file and
// the reason, and status 74: frames on a full disk, a log on /dev/full, a full temporary folder
// (the working folder, the SD card's mount in it, the loader state).
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

/// A small tmpfs, filled or with few inodes; nothing when this machine does not allow mounts.
class TinyDisk {
public:
    TinyDisk(const std::string& dir, const std::string& options) : m_dir(dir) {
        fs::create_directories(dir);
        m_mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TinyDisk() {
        if (m_mounted) umount(m_dir.c_str());
    }
    bool mounted() const { return m_mounted; }
    /// Takes every free block.
    void fill() const {
        std::ofstream out(m_dir + "/fill", std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), block.size())) {
        }
    }

private:
    std::string m_dir;
    bool m_mounted = false;
};

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

// The thread sanitizer's runtime keeps a file of its own open in TMPDIR (tsan.rodata.PID), which
// takes an inode and blocks of a tiny temporary folder before the simulator asks for any.
#if defined(__SANITIZE_THREAD__)
constexpr bool RuntimeUsesTmpdir = true;
#else
constexpr bool RuntimeUsesTmpdir = false;
#endif

}  // namespace

TEST(SimOutput, WhatCannotBeWrittenIsOneLineAndStatus74) {
    const std::string dir = vireo::test::makeTempDir("vireo-sim-output");
    const std::string disk = dir + "/disk", script = dir + "/open.script";
    std::ofstream(script) << "wait 30\npress L DDOWN RS\nwait 30\n";
    const std::string onSample = std::string(VIREO_BIN_DIR) + "/vireo-sim --script " + script + " --max-time 2000";
    // A card of its own, so that the sample card's private copy does not take the disk first.
    fs::create_directories(dir + "/card");
    const std::string sim = onSample + " --sd " + dir + "/card";
    struct Case {
        const char* what;
        const char* diskOptions;  ///< tmpfs options; null: no disk needed
        bool fill;
        std::string command;
        std::string line;
    } cases[] = {
        {"log on /dev/full", nullptr, false, sim + " --log /dev/full",
         "vireo-sim: cannot write the log '/dev/full': No space left on device"},
        {"frames on a full disk", "size=64k", true, sim + " --frames " + disk + "/frames",
         "vireo-sim: cannot write frame '" + disk + "/frames/000001.png': No space left on device"},
        {"no inode for the working folder", "size=64k,nr_inodes=1", false, "TMPDIR=" + disk + " " + sim,
         "vireo-sim: cannot create the working folder '" + disk + "/vireo-run-"},
        {"no inode for the card's mount", "size=64k,nr_inodes=2", false, "TMPDIR=" + disk + " " + sim,
         "vireo-sim: cannot mount the SD card at '" + disk + "/vireo-run-"},
        {"no space for the loader state", "size=64k", true, "TMPDIR=" + disk + " " + sim,
         "vireo-sim: cannot write the loader state '" + disk + "/vireo-loader-"},
        {"no space for the sample card's copy", "size=64k", true, "TMPDIR=" + disk + " " + onSample,
         "vireo-sim: cannot copy the sample card '" + disk + "/vireo-card-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (RuntimeUsesTmpdir && c.command.rfind("TMPDIR=", 0) == 0) continue;
        std::optional<TinyDisk> tiny;
        if (c.diskOptions) {
            tiny.emplace(disk, c.diskOptions);
            // The cases without a disk come first and have run.
            if (!tiny->mounted()) GTEST_SKIP() << c.what << ": this machine does not allow mounting a tmpfs";
            if (c.fill) tiny->fill();
        }
        const vireo::test::ShellRun r = vireo::test::runShell(c.command + " 2>&1");
        EXPECT_EQ(r.status, vireo::host::ExitOutput) << r.output;
        const auto failures = linesWith(r.output, "vireo-sim: cannot");
        ASSERT_EQ(failures.size(), 1u) << r.output;
        EXPECT_EQ(failures[0].rfind(c.line, 0), 0u) << failures[0];
        EXPECT_EQ(r.output.find("libpng"), std::string::npos) << r.output;
        if (c.diskOptions) {
            // Nothing half-written is left: no empty frame, no working folder.
            for (const auto& e : fs::recursive_directory_iterator(disk))
                EXPECT_TRUE(e.path().filename() == "fill" || (e.is_directory() && e.path().filename() == "frames"))
                    << e.path();
        }
    }
    fs::remove_all(dir);
}
