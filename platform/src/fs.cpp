// File system: the SD card is a host folder. The file-system service opens paths inside the
// card; "sdmc:/" paths of the standard library work while the card is mounted, through an
// entry "sdmc:" in the program's private working directory that points at the card folder.
#include "services.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

using namespace vireo::host;

namespace {

bool g_fsOpen = false;
std::mutex g_fsMutex;
struct OpenFile {
    int fd;
    u32 mode;
};
std::map<Handle, OpenFile> g_files;  // handle -> host descriptor and open mode
Handle g_nextHandle = 1;
bool g_sdmcMounted = false;

std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

bool insideCard(const std::string& full, const std::string& root) {
    return full == root || full.compare(0, root.size() + 1, root + "/") == 0;
}

/// The host path of a card path that may not exist yet: its folder must, inside the card, and
/// its last component is a plain name. Empty when the path is unusable.
std::string hostPathForNew(const char* path, Result& rc) {
    rc = ResultPathNotFound;
    if (path == nullptr || path[0] != '/') return "";
    const std::string p = path;
    const auto slash = p.find_last_of('/');
    const std::string name = p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    const std::string root = realPath(machine().config().sdRoot);
    if (root.empty()) return "";
    const std::string folder = realPath(root + p.substr(0, slash + 1));
    if (folder.empty()) return "";
    if (!insideCard(folder, root)) {
        rc = ResultPathOutsideCard;
        return "";
    }
    rc = 0;
    return folder + "/" + name;
}

/// A power loss at a chosen step, for tests of what a write leaves behind: VIREO_CRASH_AT is
/// "CALL" or "CALL:N", and the program ends at once at the start of the N-th (default: first)
/// call of that file-system function.
void crashPoint(const char* call) {
    const char* at = std::getenv("VIREO_CRASH_AT");
    if (at == nullptr) return;
    const std::string point = at;
    const auto colon = point.find(':');
    if (point.substr(0, colon) != call) return;
    static std::map<std::string, unsigned long> calls;
    const unsigned long n = colon == std::string::npos ? 1 : std::strtoul(point.c_str() + colon + 1, nullptr, 10);
    if (++calls[call] != n) return;
    logEvent("crash", {{"at", point}});
    std::_Exit(137);
}

}  // namespace

Result fsInitialize(void) { return openService("fs", g_fsOpen); }
void fsExit(void) { closeService("fs", g_fsOpen); }

Result fsOpenSdCardFileSystem(FsFileSystem* out) {
    if (!out) return ResultInvalidArgument;
    if (!g_fsOpen) return ResultNotInitialized;
    std::lock_guard lock(g_fsMutex);
    out->s.session = g_nextHandle++;
    return 0;
}

void fsFsClose(FsFileSystem* fs) {
    if (fs) fs->s.session = 0;
}

Result fsFsOpenFile(FsFileSystem* fs, const char* path, u32 mode, FsFile* out) {
    if (!fs || !fs->s.session || !path || !out) return ResultInvalidArgument;
    if (mode == 0 || (mode & ~u32(FsOpenMode_Read | FsOpenMode_Write | FsOpenMode_Append)) != 0)
        return ResultInvalidArgument;
    if (path[0] != '/') return ResultPathNotFound;
    const std::string root = realPath(machine().config().sdRoot);
    if (root.empty()) return ResultPathNotFound;
    // Resolve links and ".." on the host, then refuse anything that ends up outside the card.
    const std::string full = realPath(root + path);
    if (full.empty()) return ResultPathNotFound;
    if (!insideCard(full, root)) return ResultPathOutsideCard;
    // A link is no file of the card (whose file system has none), as for deleting and renaming:
    // a settings file that is a link is neither read nor replaced.
    struct stat link;
    if (::lstat((root + path).c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return ResultNotAFile;
    // Without O_NONBLOCK a FIFO in place of the file would block the open until a writer came.
    const int access = (mode & (FsOpenMode_Write | FsOpenMode_Append)) != 0 ? O_RDWR : O_RDONLY;
    int fd = ::open(full.c_str(), access | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ResultPathNotFound;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ResultNotAFile;
    }
    std::lock_guard lock(g_fsMutex);
    out->s.session = g_nextHandle++;
    g_files[out->s.session] = {fd, mode};
    return 0;
}

Result fsFileGetSize(FsFile* f, s64* out) {
    if (!f || !out) return ResultInvalidArgument;
    std::lock_guard lock(g_fsMutex);
    auto it = g_files.find(f->s.session);
    if (it == g_files.end()) return ResultInvalidHandle;
    struct stat st;
    if (fstat(it->second.fd, &st) != 0) return ResultReadFailed;
    *out = st.st_size;
    return 0;
}

Result fsFileRead(FsFile* f, s64 off, void* buf, u64 read_size, u32 /*option*/, u64* bytes_read) {
    if (!f || (!buf && read_size) || off < 0) return ResultInvalidArgument;
    int fd;
    {
        std::lock_guard lock(g_fsMutex);
        auto it = g_files.find(f->s.session);
        if (it == g_files.end()) return ResultInvalidHandle;
        fd = it->second.fd;
    }
    u64 done = 0;
    while (done < read_size) {
        ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, read_size - done, off + static_cast<s64>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ResultReadFailed;
        if (n == 0) break;
        done += static_cast<u64>(n);
    }
    if (bytes_read) *bytes_read = done;
    return 0;
}

void fsFileClose(FsFile* f) {
    if (!f) return;
    std::lock_guard lock(g_fsMutex);
    auto it = g_files.find(f->s.session);
    if (it != g_files.end()) {
        ::close(it->second.fd);
        g_files.erase(it);
    }
    f->s.session = 0;
}

Result fsFsCreateFile(FsFileSystem* fs, const char* path, s64 size, u32 /*option*/) {
    if (!fs || !fs->s.session || size < 0) return ResultInvalidArgument;
    Result rc;
    const std::string full = hostPathForNew(path, rc);
    if (full.empty()) return rc;
    int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? ResultPathAlreadyExists : ResultWriteFailed;
    const bool sized = ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!sized) ::unlink(full.c_str());  // the card's create makes nothing when it fails
    return sized ? 0 : ResultWriteFailed;
}

Result fsFsDeleteFile(FsFileSystem* fs, const char* path) {
    if (!fs || !fs->s.session) return ResultInvalidArgument;
    crashPoint("fsFsDeleteFile");
    Result rc;
    const std::string full = hostPathForNew(path, rc);
    if (full.empty()) return rc;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) return ResultPathNotFound;
    if (!S_ISREG(st.st_mode)) return ResultNotAFile;
    return ::unlink(full.c_str()) == 0 ? 0 : ResultWriteFailed;
}

Result fsFsCreateDirectory(FsFileSystem* fs, const char* path) {
    if (!fs || !fs->s.session) return ResultInvalidArgument;
    Result rc;
    std::string p = path ? path : "";
    while (p.size() > 1 && p.back() == '/') p.pop_back();  // "/config/x/" names the folder x
    const std::string full = hostPathForNew(p.c_str(), rc);
    if (full.empty()) return rc;
    if (::mkdir(full.c_str(), 0755) == 0) return 0;
    return errno == EEXIST ? ResultPathAlreadyExists : ResultWriteFailed;
}

Result fsFsDeleteDirectory(FsFileSystem* fs, const char* path) {
    if (!fs || !fs->s.session) return ResultInvalidArgument;
    Result rc;
    std::string p = path ? path : "";
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::string full = hostPathForNew(p.c_str(), rc);
    if (full.empty()) return rc;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) return ResultPathNotFound;
    if (!S_ISDIR(st.st_mode)) return ResultPathNotFound;
    // Only an empty folder, as the card's own call.
    return ::rmdir(full.c_str()) == 0 ? 0 : ResultWriteFailed;
}

Result fsFsRenameFile(FsFileSystem* fs, const char* cur_path, const char* new_path) {
    if (!fs || !fs->s.session) return ResultInvalidArgument;
    crashPoint("fsFsRenameFile");
    Result rc;
    const std::string from = hostPathForNew(cur_path, rc);
    if (from.empty()) return rc;
    const std::string to = hostPathForNew(new_path, rc);
    if (to.empty()) return rc;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return ResultPathNotFound;
    if (!S_ISREG(st.st_mode)) return ResultNotAFile;
    // The card's file system does not replace a file by renaming another over it.
    if (::lstat(to.c_str(), &st) == 0) return ResultPathAlreadyExists;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : ResultWriteFailed;
}

Result fsFileWrite(FsFile* f, s64 off, const void* buf, u64 write_size, u32 option) {
    if (!f || (!buf && write_size) || off < 0) return ResultInvalidArgument;
    crashPoint("fsFileWrite");
    OpenFile file;
    {
        std::lock_guard lock(g_fsMutex);
        auto it = g_files.find(f->s.session);
        if (it == g_files.end()) return ResultInvalidHandle;
        file = it->second;
    }
    if ((file.mode & (FsOpenMode_Write | FsOpenMode_Append)) == 0) return ResultInvalidArgument;
    // VIREO_CARD_FULL in the environment: a card with no room left, for tests of what a failed
    // write leaves behind. Creating a file of a size succeeds, as on a host disk, which keeps
    // such a file sparse; writing into it fails.
    if (std::getenv("VIREO_CARD_FULL") != nullptr && write_size > 0) return ResultWriteFailed;
    struct stat st;
    if (fstat(file.fd, &st) != 0) return ResultWriteFailed;
    if ((file.mode & FsOpenMode_Append) == 0 && static_cast<u64>(off) + write_size > static_cast<u64>(st.st_size))
        return ResultOutOfRange;
    u64 done = 0;
    while (done < write_size) {
        ssize_t n = ::pwrite(file.fd, static_cast<const char*>(buf) + done, write_size - done, off + static_cast<s64>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ResultWriteFailed;
        done += static_cast<u64>(n);
    }
    if ((option & FsWriteOption_Flush) != 0 && ::fsync(file.fd) != 0) return ResultWriteFailed;
    return 0;
}

Result fsFileFlush(FsFile* f) {
    if (!f) return ResultInvalidArgument;
    std::lock_guard lock(g_fsMutex);
    auto it = g_files.find(f->s.session);
    if (it == g_files.end()) return ResultInvalidHandle;
    return ::fsync(it->second.fd) == 0 ? 0 : ResultWriteFailed;
}

Result fsdevMountSdmc(void) {
    std::lock_guard lock(g_fsMutex);
    if (!g_fsOpen) return ResultNotInitialized;
    if (g_sdmcMounted) return MAKERESULT(Module_Fs, 8);
    const std::string& dir = machine().workDir();
    if (dir.empty()) return ResultNotInitialized;
    std::string root = realPath(machine().config().sdRoot);
    if (root.empty()) root = machine().config().sdRoot;  // a missing card lists nothing
    std::string link = dir + "/sdmc:";
    unlink(link.c_str());
    // The working folder is the simulator's: a mount that fails there (a full temporary folder)
    // is its output failing, not an empty card.
    if (symlink(root.c_str(), link.c_str()) != 0)
        machine().failOutput("cannot mount the SD card at", link, std::strerror(errno));
    g_sdmcMounted = true;
    return 0;
}

int fsdevUnmountDevice(const char* name) {
    std::lock_guard lock(g_fsMutex);
    if (!name || std::string(name) != "sdmc" || !g_sdmcMounted) return -1;
    unlink((machine().workDir() + "/sdmc:").c_str());
    g_sdmcMounted = false;
    return 0;
}
