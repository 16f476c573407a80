// A file is accepted exactly when its NRO header, its asset header and the whole NACP lie inside
// it; nothing else (magic, versions, section sizes) is checked, so that overlays built by any tool
// chain are listed. Of the NACP only the fields shown are read: a file listed costs an open, four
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
#include <optional>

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

/// Where the file's NACP starts, checked to lie whole inside it; none when the file is not a
/// readable overlay.
std::optional<std::uint64_t> nacpIn(int fd, std::uint64_t fileSize) {
    ovl::NroHeader header;
    if (!readRecordAt(fd, fileSize, ovl::StartBlockSize, &header, sizeof(header))) return std::nullopt;

    ovl::NroAssetHeader assetHeader;
    if (!readRecordAt(fd, fileSize, header.size, &assetHeader, sizeof(assetHeader))) return std::nullopt;

    // The image size is 32 bits and the section offset 64: the sum can wrap, and a position past
    // the largest file offset cannot be read. Both are rejected rather than read elsewhere.
    const std::uint64_t nacpOffset = assetHeader.nacp.offset;
    if (nacpOffset > std::numeric_limits<std::int64_t>::max() - std::uint64_t{header.size}) return std::nullopt;
    const std::uint64_t nacp = header.size + nacpOffset;
    // The whole NACP must lie in the file, though only some of its fields are read.
    if (nacp > fileSize || sizeof(ovl::NacpStruct) > fileSize - nacp) return std::nullopt;
    return nacp;
}

/// A field of the NACP at `nacp`, up to its first NUL.
template <std::size_t Size>
bool readField(int fd, std::uint64_t fileSize, std::uint64_t offset, std::string& out) {
    char field[Size];
    if (!readRecordAt(fd, fileSize, offset, field, Size)) return false;
    out = fieldString(field, Size);
    return true;
}

constexpr std::size_t NameSize = sizeof(ovl::NacpLanguageEntry::name);
constexpr std::size_t AuthorSize = sizeof(ovl::NacpLanguageEntry::author);
constexpr std::size_t VersionSize = sizeof(ovl::NacpStruct::display_version);
constexpr std::size_t NameOffset = offsetof(ovl::NacpStruct, lang);
constexpr std::size_t AuthorOffset = offsetof(ovl::NacpStruct, lang) + offsetof(ovl::NacpLanguageEntry, author);
constexpr std::size_t VersionOffset = offsetof(ovl::NacpStruct, display_version);

/// The file's size when it is a regular file: opening a FIFO named like an overlay would wait
/// for a writer forever, and a device could answer every read.
std::optional<std::uint64_t> regularFileSize(const char* filePath) {
    struct stat status {};
    if (::stat(filePath, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

OverlayInfo readOverlayInfo(const char* filePath, std::uint64_t fileSize) {
    const OverlayInfo failure{ResultParseError, "", ""};

    // Not blocking: a FIFO put in the file's place since its status was looked up must not wait
    // for a writer; its reads then come up short.
    const FileDescriptor file(::open(filePath, O_RDONLY | O_NONBLOCK));
    if (file.get() < 0) return failure;

    const std::optional<std::uint64_t> nacp = nacpIn(file.get(), fileSize);
    std::string name, version;
    if (!nacp || !readField<NameSize>(file.get(), fileSize, *nacp + NameOffset, name) ||
        !readField<VersionSize>(file.get(), fileSize, *nacp + VersionOffset, version))
        return failure;
    return {ResultSuccess, name, version};
}

std::tuple<Result, std::string, std::string> getOverlayInfo(std::string filePath) {
    const std::optional<std::uint64_t> size = regularFileSize(filePath.c_str());
    if (!size) return {ResultParseError, "", ""};
    return readOverlayInfo(filePath.c_str(), *size);
}

OverlayDetails getOverlayDetails(const std::string& filePath) {
    OverlayDetails details;
    const std::optional<std::uint64_t> size = regularFileSize(filePath.c_str());
    if (!size) return details;
    const FileDescriptor file(::open(filePath.c_str(), O_RDONLY | O_NONBLOCK));
    if (file.get() < 0) return details;
    const std::optional<std::uint64_t> nacp = nacpIn(file.get(), *size);
    if (!nacp || !readField<NameSize>(file.get(), *size, *nacp + NameOffset, details.name) ||
        !readField<VersionSize>(file.get(), *size, *nacp + VersionOffset, details.version) ||
        !readField<AuthorSize>(file.get(), *size, *nacp + AuthorOffset, details.author))
        return OverlayDetails{};
    details.result = ResultSuccess;
    details.size = *size;
    return details;
}
