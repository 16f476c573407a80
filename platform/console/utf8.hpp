// Strict UTF-8 decoding, shared by the services' decode_utf8 and the console's own text checks.
#pragma once

#include <vireo/platform.hpp>

#include <string>
#include <string_view>

namespace vireo::host {

/// Decodes one character of a NUL-terminated string: its byte count, or -1 when the bytes are
/// not valid UTF-8 (overlong forms, surrogates and anything above U+10FFFF included).
ssize_t decodeUtf8(u32* out, const u8* in);

bool isValidUtf8(const std::string& text);
/// The text with every byte that does not start a valid character replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace vireo::host
