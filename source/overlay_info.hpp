// Reading an overlay file's name, version and author from the application control data it carries.
#pragma once

#include <vireo/platform.hpp>

#include <cstdint>
#include <string>
#include <tuple>

constexpr int Module_OverlayLoader = 348;

constexpr Result ResultSuccess = 0;
/// Module 348, description 1: the file is not a readable overlay.
constexpr Result ResultParseError = MAKERESULT(Module_OverlayLoader, 1);
static_assert(ResultParseError == 860);

/// (Result, name, version), as getOverlayInfo gives them.
using OverlayInfo = std::tuple<Result, std::string, std::string>;

/// The (Result, name, version) of the overlay file at `filePath`. Both strings are the raw
/// bytes of their fields up to the first NUL; on any failure the Result is ResultParseError
/// and both strings are empty. Keeps no state and leaves no file open.
OverlayInfo getOverlayInfo(std::string filePath);

/// The same for a regular file whose size the caller has just looked up (a scan that looked at
/// each file's status anyway): what lies past `fileSize` counts as missing.
OverlayInfo readOverlayInfo(const char* filePath, std::uint64_t fileSize);

/// What the menu's details screen shows of one overlay file: the name, version and author of
/// its first language entry, and the file's size. Read only when the screen opens; on any
/// failure the Result is ResultParseError and the rest empty.
struct OverlayDetails {
    Result result = ResultParseError;
    std::string name, version, author;
    u64 size = 0;
};
OverlayDetails getOverlayDetails(const std::string& filePath);
