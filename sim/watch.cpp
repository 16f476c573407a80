#include "watch.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace vireo::sim {

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

template <class T>
bool readAt(int fd, T& out, unsigned long long offset) {
    return pread(fd, &out, sizeof out, static_cast<off_t>(offset)) == static_cast<ssize_t>(sizeof out);
}

/// `count` entries of `size` bytes from `offset` on lie within a file of `fileSize` bytes.
bool within(unsigned long long offset, unsigned long long count, unsigned long long size, unsigned long long fileSize) {
    // No overflow: a table's count and entry size are 16-bit, a segment is one entry.
    return offset <= fileSize && count * size <= fileSize - offset;
}

template <class Ehdr, class Phdr>
std::string checkElf(int fd, unsigned long long fileSize) {
    Ehdr eh;
    if (!readAt(fd, eh, 0)) return "it is cut off in its ELF header";
    if (eh.e_type != ET_EXEC && eh.e_type != ET_DYN) return "it is an ELF file but not a program";
    if (eh.e_phnum == 0 || eh.e_phentsize < sizeof(Phdr) || !within(eh.e_phoff, eh.e_phnum, eh.e_phentsize, fileSize))
        return "its program headers lie past its end";
    // No section headers at all is allowed (a stripped image may drop them); the linker writes
    // them last, so a table cut off means a file still being written.
    if (eh.e_shnum != 0 && !within(eh.e_shoff, eh.e_shnum, eh.e_shentsize, fileSize))
        return "its section headers lie past its end";
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Phdr ph;
        if (!readAt(fd, ph, eh.e_phoff + static_cast<unsigned long long>(i) * eh.e_phentsize))
            return "its program headers lie past its end";
        if (ph.p_type == PT_LOAD && !within(ph.p_offset, 1, ph.p_filesz, fileSize))
            return "a segment lies past its end";
    }
    return "";
}

long long ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

std::string incompleteProgram(const std::string& path) {
    Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0) return "it cannot be read";
    if (!S_ISREG(st.st_mode)) return "it is not a file";
    if (access(path.c_str(), X_OK) != 0) return "it is not executable";
    unsigned char ident[EI_NIDENT] = {};
    const ssize_t got = pread(f.fd, ident, sizeof ident, 0);
    if (got >= 2 && ident[0] == '#' && ident[1] == '!') return "";
    if (got < SELFMAG || std::char_traits<char>::compare(reinterpret_cast<char*>(ident), ELFMAG, SELFMAG) != 0)
        return got < SELFMAG ? "it is empty or cut off" : "it is neither an ELF image nor a script";
    if (got < EI_NIDENT) return "it is cut off in its ELF header";
    const auto size = static_cast<unsigned long long>(st.st_size);
    if (ident[EI_CLASS] == ELFCLASS64) return checkElf<Elf64_Ehdr, Elf64_Phdr>(f.fd, size);
    if (ident[EI_CLASS] == ELFCLASS32) return checkElf<Elf32_Ehdr, Elf32_Phdr>(f.fd, size);
    return "its ELF class is unknown";
}

ProgramWatch::ProgramWatch() : m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

ProgramWatch::~ProgramWatch() {
    if (m_inotify >= 0) close(m_inotify);
}

void ProgramWatch::watch(const std::string& path, unsigned long long nowNs) {
    namespace fs = std::filesystem;
    const fs::path p = fs::absolute(path);
    // The same file again (a relaunch): what was judged of it holds, so that a build that ends
    // between the judgement and the start is still seen.
    if (p.string() == m_path) return;
    m_path = p.string();
    if (m_inotify >= 0 && m_folderWatch >= 0) inotify_rm_watch(m_inotify, m_folderWatch);
    m_folderWatch = -1;
    m_folder = p.parent_path().string();
    m_name = p.filename().string();
    watchFolder();
    notified();  // what was pending concerned the file before
    m_running = m_seen = look();
    m_pending = false;
    m_lookedAt = nowNs;
}

void ProgramWatch::watchFolder() {
    if (m_inotify < 0 || m_folderWatch >= 0) return;
    // A build replaces the file (a new file, or one renamed into place) or rewrites it; either
    // ends with a close or a rename, and a change of its mode when the linker marks it executable.
    m_folderWatch = inotify_add_watch(m_inotify, m_folder.c_str(),
                                      IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                          IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
}

bool ProgramWatch::notified() {
    if (m_inotify < 0) return false;
    bool concerned = false;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(m_inotify, buf, sizeof buf)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->wd != m_folderWatch) continue;
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder went: looked for again at the next look.
                if (e->mask & IN_IGNORED) m_folderWatch = -1;
                concerned = true;
            } else if (e->len > 0 && m_name == e->name) {
                concerned = true;
            }
        }
    }
    return concerned;
}

ProgramWatch::FileState ProgramWatch::look() const {
    struct stat st;
    FileState s;
    if (stat(m_path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mode = st.st_mode;
    s.mtimeNs = ns(st.st_mtim);
    s.ctimeNs = ns(st.st_ctim);
    return s;
}

ProgramWatch::Report ProgramWatch::poll(unsigned long long nowNs) {
    if (m_path.empty()) return {};
    const bool told = notified();
    if (!told && !m_pending && nowNs - m_lookedAt < PollNs) return {};
    m_lookedAt = nowNs;
    watchFolder();
    const FileState s = look();
    if (!m_pending) {
        if (s == m_running) return {};
        m_pending = true;
        m_seen = s;
        m_changedAt = nowNs;
        return {Change::Changed, ""};
    }
    if (!(s == m_seen)) {
        m_seen = s;
        m_changedAt = nowNs;
        return {};
    }
    if (nowNs - m_changedAt < SettleNs) return {};
    m_pending = false;
    m_running = s;
    std::string why = s.exists ? incompleteProgram(m_path) : "it does not exist";
    if (why.empty()) return {Change::Ready, ""};
    return {Change::Incomplete, std::move(why)};
}

}  // namespace vireo::sim
