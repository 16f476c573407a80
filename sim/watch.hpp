// vireo-sim --watch: the running program's file, watched for a build that replaces it.
#pragma once

#include <sys/stat.h>

#include <string>

namespace vireo::sim {

/// Empty when `path` is a whole program the system can start: a regular file we may execute,
/// either a script ("#!") or an ELF image whose headers and loaded segments all lie within the
/// file. Otherwise why not ("its program headers lie past its end", ...): what a linker that is
/// still writing the file, or that stopped half way, leaves behind.
std::string incompleteProgram(const std::string& path);

/// Watches one file: the folder it is in through inotify, and a look at the file itself every
/// PollNs in any case (a folder replaced by a clean build, a symbolic link into another folder,
/// no inotify at all). Time is passed in, so that what it reports follows from the calls alone.
class ProgramWatch {
public:
    /// How long the file must stay the same before it is judged: a build writes it in steps.
    static constexpr unsigned long long SettleNs = 300'000'000;
    /// How often the file is looked at without a notification.
    static constexpr unsigned long long PollNs = 500'000'000;

    enum class Change {
        None,
        Changed,     ///< the file differs from the one started: waiting until it stays the same
        Ready,       ///< it has stayed the same for SettleNs and is a whole program
        Incomplete,  ///< it has stayed the same for SettleNs but is not a whole program (reason)
    };
    struct Report {
        Change change = Change::None;
        std::string reason;
    };

    ProgramWatch();
    ~ProgramWatch();
    ProgramWatch(const ProgramWatch&) = delete;
    ProgramWatch& operator=(const ProgramWatch&) = delete;

    /// Watches `path` from now on; the file as it is now is the one running. The path watched
    /// already (the program relaunched) keeps the state its last judgement found.
    void watch(const std::string& path, unsigned long long nowNs);
    const std::string& path() const { return m_path; }

    /// What has happened since the last call: Changed once when the file starts to differ from
    /// the one running, then once Ready or Incomplete; after either, the file as judged is the
    /// one to compare with.
    Report poll(unsigned long long nowNs);

private:
    struct FileState {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        mode_t mode = 0;
        long long mtimeNs = 0, ctimeNs = 0;
        bool operator==(const FileState&) const = default;
    };
    FileState look() const;
    /// Reads the pending notifications: whether one concerns the file.
    bool notified();
    void watchFolder();

    std::string m_path, m_folder, m_name;
    int m_inotify = -1, m_folderWatch = -1;
    FileState m_running, m_seen;
    bool m_pending = false;
    unsigned long long m_changedAt = 0, m_lookedAt = 0;
};

}  // namespace vireo::sim
