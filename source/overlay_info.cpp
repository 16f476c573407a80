// A file is accepted exactly when its NRO header, its asset header and the whole NACP lie inside
// it; nothing else (magic, versions, section sizes) is checked, so that overlays built by any tool
// chain are listed. Of the NACP only the two fields shown are read: a file costs an open, four
// reads at their offsets and a close, about 0.7 KB read, beside the status its caller looked up.
#include "overlay_info.hpp"

#include "overlay_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

/// Closes the file it holds when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

/// Reads one whole record at `offset`, in one call unless it is interrupted; a record that ends
/// past the file's end is not read.
bool readRecordAt(int fd, std::uint64_t fileSize, std::uint64_t offset, void* record, std::size_t size) {
    if (offset > fileSize || size > fileSize - offset) return false;
    auto* out = static_cast<char*>(record);
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string fieldString(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    return std::string(field, nul != nullptr ? static_cast<const char*>(nul) - field : size);
}

}  // namespace

OverlayInfo readOverlayInfo(const char* filePath, std::uint64_t fileSize) {
    const OverlayInfo failure{ResultParseError, "", ""};

    // Not blocking: a FIFO put in the file's place since its status was looked up must not wait
    // for a writer; its reads then come up short.
    const FileDescriptor file(::open(filePath, O_RDONLY | O_NONBLOCK));
    if (file.get() < 0) return failure;

    ovl::NroHeader header;
    if (!readRecordAt(file.get(), fileSize, ovl::StartBlockSize, &header, sizeof(header))) return failure;

    ovl::NroAssetHeader assetHeader;
    if (!readRecordAt(file.get(), fileSize, header.size, &assetHeader, sizeof(assetHeader))) return failure;

    // The image size is 32 bits and the section offset 64: the sum can wrap, and a position past
    // the largest file offset cannot be read. Both are rejected rather than read elsewhere.
    const std::uint64_t nacpOffset = assetHeader.nacp.offset;
    if (nacpOffset > std::numeric_limits<std::int64_t>::max() - std::uint64_t{header.size}) return failure;
    const std::uint64_t nacp = header.size + nacpOffset;
    // The whole NACP must lie in the file, though only its name and version are read.
    if (nacp > fileSize || sizeof(ovl::NacpStruct) > fileSize - nacp) return failure;

    char name[sizeof(ovl::NacpLanguageEntry::name)];
    char version[sizeof(ovl::NacpStruct::display_version)];
    if (!readRecordAt(file.get(), fileSize, nacp + offsetof(ovl::NacpStruct, lang), name, sizeof(name)) ||
        !readRecordAt(file.get(), fileSize, nacp + offsetof(ovl::NacpStruct, display_version), version,
                      sizeof(version)))
        return failure;

    return {ResultSuccess, fieldString(name, sizeof(name)), fieldString(version, sizeof(version))};
}

std::tuple<Result, std::string, std::string> getOverlayInfo(std::string filePath) {
    // Only regular files: opening a FIFO named like an overlay would wait for a writer forever,
    // and a device could answer every read.
    struct stat status {};
    if (::stat(filePath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return {ResultParseError, "", ""};
    return readOverlayInfo(filePath.c_str(), static_cast<std::uint64_t>(status.st_size));
}
