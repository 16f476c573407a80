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
std::map<Handle, int> g_files;  // handle -> host descriptor
Handle g_nextHandle = 1;
bool g_sdmcMounted = false;

std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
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
    if (mode & (FsOpenMode_Write | FsOpenMode_Append)) return ResultInvalidArgument;  // the card is read only here
    if (path[0] != '/') return ResultPathNotFound;
    const std::string root = realPath(machine().config().sdRoot);
    if (root.empty()) return ResultPathNotFound;
    // Resolve links and ".." on the host, then refuse anything that ends up outside the card.
    const std::string full = realPath(root + path);
    if (full.empty()) return ResultPathNotFound;
    if (full != root && full.compare(0, root.size() + 1, root + "/") != 0) return ResultPathOutsideCard;
    // Without O_NONBLOCK a FIFO in place of the file would block the open until a writer came.
    int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ResultPathNotFound;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ResultNotAFile;
    }
    std::lock_guard lock(g_fsMutex);
    out->s.session = g_nextHandle++;
    g_files[out->s.session] = fd;
    return 0;
}

Result fsFileGetSize(FsFile* f, s64* out) {
    if (!f || !out) return ResultInvalidArgument;
    std::lock_guard lock(g_fsMutex);
    auto it = g_files.find(f->s.session);
    if (it == g_files.end()) return ResultInvalidHandle;
    struct stat st;
    if (fstat(it->second, &st) != 0) return ResultReadFailed;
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
        fd = it->second;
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
        ::close(it->second);
        g_files.erase(it);
    }
    f->s.session = 0;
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
