// Frames as the display shows them: the block-linear framebuffer de-swizzled to linear
// RGBA4444, and PNG output (each 4-bit channel c written as c x 17, alpha kept).
#pragma once

#include <vireo/platform.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace vireo::host {

/// Byte offset of pixel (x, y) of a 16-bit block-linear surface (GOBs of 64 bytes x 8 rows,
/// blocks 16 GOBs high) whose rows are `stride` bytes long.
u32 blockLinearOffset(u32 x, u32 y, u32 stride);

void deswizzle(const u16* blockLinear, u32 width, u32 height, u32 stride, std::vector<u16>& linear);

bool writePng(const std::string& path, const std::vector<u16>& linear, u32 width, u32 height, std::string& error);
/// The RGBA8 pixels that writePng writes for a frame.
std::vector<u8> toRgba8(const std::vector<u16>& linear);
enum class PngRead { Ok, Missing, Unreadable, OtherSize };
/// Reads a PNG file of `expectedWidth` x `expectedHeight` as RGBA8 pixels, row after row. Only a
/// regular file is read (a FIFO is not waited on), and its pixels only when its header gives that
/// size (OtherSize: `width` and `height` say what it gives), so memory stays bounded whatever the
/// file holds. Missing and Unreadable leave the reason in `error`.
PngRead readPngRgba8(const std::string& path, u32 expectedWidth, u32 expectedHeight, std::vector<u8>& rgba, u32& width,
                     u32& height, std::string& error);
/// Opens a file for reading when it is a regular one, without waiting on a FIFO; null with the
/// reason in `error` and `failure` (Missing or Unreadable) otherwise.
FILE* openRegularFile(const std::string& path, PngRead& failure, std::string& error);
/// RGBA8 pixels, row after row.
bool writePngRgba8(const std::string& path, const std::vector<u8>& rgba, u32 width, u32 height, std::string& error);

}  // namespace vireo::host
