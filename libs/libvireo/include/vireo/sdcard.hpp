// Whole files of the SD card through the file-system service, with the file system opened and
// closed around each use: reading one, and replacing one so that no crash leaves half a file.
#pragma once

#include <vireo/helpers.hpp>
#include <vireo/platform.hpp>

#include <string>
#include <utility>

namespace vro {

namespace hlp {

/// How reading a whole file of the SD card went; NoFileSystem: the card's file system could not be
/// opened (before the program's start-up has opened the service, say).
enum class ReadStatus { Ok, Missing, TooLarge, Failed, NoFileSystem };

/// Reads the card file `path` whole into `out`, with the file system opened and closed around
/// it. A file larger than `maxSize` is not read; its size goes to `sizeOut` when given.
inline ReadStatus readSdCardFile(const char* path, s64 maxSize, std::string& out, s64* sizeOut = nullptr) {
    FsFileSystem fsSdmc;
    if (R_FAILED(fsOpenSdCardFileSystem(&fsSdmc))) return ReadStatus::NoFileSystem;
    ScopeGuard fsGuard([&] { fsFsClose(&fsSdmc); });

    FsFile file;
    if (Result rc = fsFsOpenFile(&fsSdmc, path, FsOpenMode_Read, &file); R_FAILED(rc)) {
        // The file system's "path not found" (module 2, description 1).
        return R_MODULE(rc) == 2 && R_DESCRIPTION(rc) == 1 ? ReadStatus::Missing : ReadStatus::Failed;
    }
    ScopeGuard fileGuard([&] { fsFileClose(&file); });

    s64 size = 0;
    if (R_FAILED(fsFileGetSize(&file, &size)) || size < 0) return ReadStatus::Failed;
    if (sizeOut != nullptr) *sizeOut = size;
    if (size > maxSize) return ReadStatus::TooLarge;
    std::string data(static_cast<std::size_t>(size), '\0');
    u64 readSize = 0;
    Result rc = fsFileRead(&file, 0, data.data(), static_cast<u64>(size), FsReadOption_None, &readSize);
    if (R_FAILED(rc) || readSize != static_cast<u64>(size)) return ReadStatus::Failed;
    out = std::move(data);
    return ReadStatus::Ok;
}

/// Whether the card file `path` is there and opens as a file.
inline bool sdCardFileOpens(FsFileSystem& fsSdmc, const std::string& path) {
    FsFile file;
    if (R_FAILED(fsFsOpenFile(&fsSdmc, path.c_str(), FsOpenMode_Read, &file))) return false;
    fsFileClose(&file);
    return true;
}

/// Replaces the card file `path` with `data` so that a crash or power loss at any point, also in
/// a save after one that a crash cut short, leaves the newest whole text readable. The card's
/// file system cannot rename over a file, so the new text is written to "<path>.new", which
/// becomes "<path>.ready" once complete; the old file is deleted and the ready one renamed into
/// place. A "<path>.ready" that outlived a crash is complete and newest: readSdCardFileReplaced
/// prefers it, and the next replacement first puts it in place, so that it is never deleted
/// before a newer text has taken its name. A failure (a full card) removes the ".new" it made.
/// The folder must exist.
inline bool writeSdCardFileReplacing(const std::string& path, const std::string& data) {
    FsFileSystem fsSdmc;
    if (R_FAILED(fsOpenSdCardFileSystem(&fsSdmc))) return false;
    ScopeGuard fsGuard([&] { fsFsClose(&fsSdmc); });

    const std::string fresh = path + ".new", ready = path + ".ready";
    if (sdCardFileOpens(fsSdmc, ready)) {
        fsFsDeleteFile(&fsSdmc, path.c_str());
        if (R_FAILED(fsFsRenameFile(&fsSdmc, ready.c_str(), path.c_str()))) return false;
    } else {
        // Not a file of ours: an empty folder of that name is cleared away so that the name
        // serves again (anything else makes the rename below fail, the old file untouched).
        fsFsDeleteDirectory(&fsSdmc, ready.c_str());
    }
    fsFsDeleteFile(&fsSdmc, fresh.c_str());  // a half-written one from a crash, if any
    if (R_FAILED(fsFsCreateFile(&fsSdmc, fresh.c_str(), static_cast<s64>(data.size()), 0))) return false;
    ScopeGuard freshGuard([&] { fsFsDeleteFile(&fsSdmc, fresh.c_str()); });
    {
        FsFile file;
        if (R_FAILED(fsFsOpenFile(&fsSdmc, fresh.c_str(), FsOpenMode_Write, &file))) return false;
        ScopeGuard fileGuard([&] { fsFileClose(&file); });
        if (R_FAILED(fsFileWrite(&file, 0, data.data(), data.size(), FsWriteOption_Flush))) return false;
    }
    fsFsDeleteFile(&fsSdmc, ready.c_str());
    if (R_FAILED(fsFsRenameFile(&fsSdmc, fresh.c_str(), ready.c_str()))) return false;
    freshGuard.dismiss();
    fsFsDeleteFile(&fsSdmc, path.c_str());
    return R_SUCCEEDED(fsFsRenameFile(&fsSdmc, ready.c_str(), path.c_str()));
}

/// Reads a file that writeSdCardFileReplacing writes: its complete ".ready" copy when a crash
/// left one, else the file itself. A ".ready" that does not read as a file (a folder of that
/// name) is passed over.
inline ReadStatus readSdCardFileReplaced(const std::string& path, s64 maxSize, std::string& out) {
    const ReadStatus ready = readSdCardFile((path + ".ready").c_str(), maxSize, out);
    return ready == ReadStatus::Ok ? ready : readSdCardFile(path.c_str(), maxSize, out);
}

/// Creates the card folder `path` and the folders above it; true when it exists afterwards.
inline bool makeSdCardFolders(const std::string& path) {
    FsFileSystem fsSdmc;
    if (R_FAILED(fsOpenSdCardFileSystem(&fsSdmc))) return false;
    ScopeGuard fsGuard([&] { fsFsClose(&fsSdmc); });
    Result rc = 0;
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // 2/2 is "path already exists": a folder made before, or by another overlay.
        rc = fsFsCreateDirectory(&fsSdmc, folder.c_str());
        if (R_FAILED(rc) && !(R_MODULE(rc) == 2 && R_DESCRIPTION(rc) == 2)) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace hlp

}  // namespace vro
