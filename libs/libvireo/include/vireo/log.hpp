// Levelled log lines for overlay authors. Every line goes to the system's debug output (on the
// host: a `log` event in the simulator's event log and a line on standard error); on the console
// it is also appended to a file on the SD card, where it can be read after the run.
//
//     vro::log::info("loaded %d entries", count);
//     vro::log::warning("no settings file, using the defaults");
#pragma once

#include <vireo/sdcard.hpp>
#include <vireo/platform.hpp>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vro::log {

enum class Level : u8 { Debug = 0, Info = 1, Warning = 2, Error = 3 };

constexpr const char* levelName(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warning: return "warning";
        case Level::Error: return "error";
    }
    return "info";
}

/// Lines below this level are dropped; Info unless changed.
inline Level& threshold() {
    static Level level = Level::Info;
    return level;
}

/// The SD-card file the console appends to; set it to the overlay's own folder.
inline std::string& filePath() {
    static std::string path = "/config/vireo/overlay.log";
    return path;
}

/// The longest line kept; a longer message is cut there.
inline constexpr std::size_t MaxLineLength = 1024;

namespace detail {

/// Appends `line` to the card file, creating it (and its folder) when missing.
inline void appendToCard(const std::string& path, const std::string& line) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || !hlp::makeSdCardFolders(path.substr(0, slash))) return;
    FsFileSystem fsSdmc;
    if (R_FAILED(fsOpenSdCardFileSystem(&fsSdmc))) return;
    hlp::ScopeGuard fsGuard([&] { fsFsClose(&fsSdmc); });
    fsFsCreateFile(&fsSdmc, path.c_str(), 0, 0);  // fails harmlessly when it exists
    FsFile file;
    if (R_FAILED(fsFsOpenFile(&fsSdmc, path.c_str(), FsOpenMode_Write | FsOpenMode_Append, &file))) return;
    hlp::ScopeGuard fileGuard([&] { fsFileClose(&file); });
    s64 size = 0;
    if (R_FAILED(fsFileGetSize(&file, &size))) return;
    fsFileWrite(&file, size, line.data(), line.size(), FsWriteOption_Flush);
}

}  // namespace detail

/// One line at `level`, printf-style.
inline void vwrite(Level level, const char* format, va_list args) {
    if (level < threshold() || format == nullptr) return;
    char message[MaxLineLength];
    std::vsnprintf(message, sizeof message, format, args);
    const std::string line = std::string("[") + levelName(level) + "] " + message + "\n";
    svcOutputDebugString(line.data(), line.size());
#ifdef __SWITCH__
    detail::appendToCard(filePath(), line);
#endif
}

#define VIREO_LOG_FUNCTION(name, level)                   \
    __attribute__((format(printf, 1, 2))) inline void name(const char* format, ...) { \
        va_list args;                                     \
        va_start(args, format);                           \
        vwrite(level, format, args);                      \
        va_end(args);                                     \
    }
VIREO_LOG_FUNCTION(debug, Level::Debug)
VIREO_LOG_FUNCTION(info, Level::Info)
VIREO_LOG_FUNCTION(warning, Level::Warning)
VIREO_LOG_FUNCTION(error, Level::Error)
#undef VIREO_LOG_FUNCTION

}  // namespace vro::log
