// The records of an overlay file (".ovl") as far as the menu reads them: an NRO executable
// whose asset section, behind the executable image, carries the application control data.
// Shared by the reader and by the tool that writes such files, so that both agree on offsets.
#pragma once

#include <vireo/platform.hpp>

#include <cstddef>

namespace ovl {

/// Bytes before the NRO header: the executable's entry branch and module offset.
constexpr std::size_t StartBlockSize = 0x10;

struct NroSegment {
    u32 file_off;
    u32 size;
};

struct NroHeader {
    u32 magic;
    u32 unk1;
    u32 size;  ///< size of the executable image; the asset header starts at this file offset
    u32 unk2;
    NroSegment segments[3];
    u32 bss_size;
    u32 unk3;
    u8 build_id[0x20];
    u8 padding[0x20];
};

struct NroAssetSection {
    u64 offset;  ///< from the first byte of the asset header
    u64 size;
};

struct NroAssetHeader {
    u32 magic;
    u32 version;
    NroAssetSection icon;
    NroAssetSection nacp;
    NroAssetSection romfs;
};

struct NacpLanguageEntry {
    char name[0x200];
    char author[0x100];
};

struct NacpStruct {
    NacpLanguageEntry lang[16];
    u8 reserved_0x3000[0x60];
    char display_version[0x10];
    u8 rest[0x4000 - 0x3070];
};

static_assert(sizeof(NroHeader) == 0x70);
static_assert(sizeof(NroAssetHeader) == 0x38);
static_assert(sizeof(NacpLanguageEntry) == 0x300);
static_assert(sizeof(NacpStruct) == 0x4000);
static_assert(offsetof(NroHeader, size) == 0x08);
static_assert(offsetof(NroAssetHeader, nacp) == 0x18);
static_assert(offsetof(NacpStruct, display_version) == 0x3060);

constexpr u32 NroMagic = 0x304F524E;    // "NRO0"
constexpr u32 AssetMagic = 0x54455341;  // "ASET"

}  // namespace ovl
