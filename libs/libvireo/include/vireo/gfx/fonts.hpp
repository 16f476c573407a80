// The console's shared fonts as stb_truetype sees them (standard, the language's local font,
// extension), the choice of font for a character, and the process-wide cache of rasterised glyphs.
#pragma once

#include <vireo/cfg.hpp>
#include <vireo/platform.hpp>

#include <stb/stb_truetype.h>

#include <bit>
#include <cwctype>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vro::gfx {

/// A font file that stb_truetype cannot open. The fonts are the system's own, so this only
/// happens with a damaged or wrongly configured font; init treats it like a failed font load.
inline constexpr Result ResultFontUnreadable = MAKERESULT(349, 1);

}  // namespace vro::gfx

namespace vro::gfx::detail {

/// Far beyond any text the framebuffer can show; keeps glyph bitmaps and pen sums in range.
inline constexpr float MaxFontSize = 2048.0f;

inline bool usableFontSize(float fontSize) { return fontSize > 0.0f && fontSize <= MaxFontSize; }

/// The font that draws `cp`: the extension font whenever it has the character, the local font
/// for what the standard font lacks, else the standard font (whose missing-glyph box is drawn
/// for characters that no font has). `local` is null without a local font.
inline stbtt_fontinfo* selectFont(stbtt_fontinfo* ext, stbtt_fontinfo* standard, stbtt_fontinfo* local, u32 cp) {
    const int codepoint = static_cast<int>(cp);
    if (stbtt_FindGlyphIndex(ext, codepoint) != 0) return ext;
    if (local != nullptr && stbtt_FindGlyphIndex(standard, codepoint) == 0) return local;
    return standard;
}

/// The three shared fonts, opened once by load.
class Fonts {
public:
    /// Loads the standard, the language's local and the extension font; 0 or the first failure.
    Result load() {
        static PlFontData stdFontData, localFontData, extFontData;

        Result rc = plGetSharedFontByType(&stdFontData, PlSharedFontType_Standard);
        if (R_FAILED(rc)) return rc;
        if (!open(&m_std, stdFontData.address)) return ResultFontUnreadable;

        u64 languageCode = 0;
        if (R_SUCCEEDED(setGetSystemLanguage(&languageCode))) {
            cfg::systemLanguageCode = languageCode;
            SetLanguage language = SetLanguage_ENUS;
            rc = setMakeLanguage(languageCode, &language);
            if (R_FAILED(rc)) return rc;

            m_hasLocal = true;
            switch (language) {
                case SetLanguage_ZHCN:
                case SetLanguage_ZHHANS:
                    rc = plGetSharedFontByType(&localFontData, PlSharedFontType_ChineseSimplified);
                    break;
                case SetLanguage_KO:
                    rc = plGetSharedFontByType(&localFontData, PlSharedFontType_KO);
                    break;
                case SetLanguage_ZHTW:
                case SetLanguage_ZHHANT:
                    rc = plGetSharedFontByType(&localFontData, PlSharedFontType_ChineseTraditional);
                    break;
                default:
                    m_hasLocal = false;
                    break;
            }
            if (R_FAILED(rc)) return rc;

            if (m_hasLocal && !open(&m_local, localFontData.address)) return ResultFontUnreadable;
        }

        rc = plGetSharedFontByType(&extFontData, PlSharedFontType_NintendoExt);
        if (R_FAILED(rc)) return rc;
        if (!open(&m_ext, extFontData.address)) return ResultFontUnreadable;
        return 0;
    }

    /// Text before init (or after a failed font load) measures as nothing instead of crashing.
    bool loaded() const { return m_std.data != nullptr && m_ext.data != nullptr; }

    stbtt_fontinfo* fontFor(u32 cp) { return selectFont(&m_ext, &m_std, m_hasLocal ? &m_local : nullptr, cp); }

private:
    static bool open(stbtt_fontinfo* font, const void* address) {
        if (address == nullptr) return false;
        const auto* data = static_cast<const unsigned char*>(address);
        const int offset = stbtt_GetFontOffsetForIndex(data, 0);
        return offset >= 0 && stbtt_InitFont(font, data, offset) != 0;
    }

    stbtt_fontinfo m_std{};
    stbtt_fontinfo m_local{};
    stbtt_fontinfo m_ext{};
    bool m_hasLocal = false;
};

/// One rasterised glyph, with what laying out and drawing it need. `left` and `top` place the
/// bitmap's first pixel relative to the pen on the baseline; `advance` is the pen's movement in
/// pixels; `marks` tells whether the character leaves marks at all (white space and glyphs
/// without a bitmap do not). Only the coverage reduced to 4 bits is kept, which is all that
/// drawing uses: `levels`, one byte per pixel, `width` × `height`, rows top to bottom; null when
/// the glyph has no bitmap.
struct Glyph {
    static constexpr size_t LevelSlack = 8;

    int left;
    int top;
    int advance;
    int width;
    int height;
    bool marks;
    std::unique_ptr<u8[]> levels;

    bool hasBitmap() const { return levels != nullptr; }
    size_t pixels() const { return hasBitmap() ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0; }

    /// Takes stb_truetype's bitmap (freed here) as levels.
    void takeBitmap(u8* bitmap) {
        if (bitmap != nullptr && width > 0 && height > 0) {
            const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
            // LevelSlack more, so that eight levels can be read from anywhere in a row.
            levels = std::make_unique<u8[]>(count + LevelSlack);
            for (size_t i = 0; i < count; i++) levels[i] = bitmap[i] >> 4;
        }
        stbtt_FreeBitmap(bitmap, nullptr);
    }
};

/// Whether character `cp` drawn as `glyph` leaves marks: spaces and characters without a bitmap do not.
inline bool leavesMarks(const Glyph& glyph, u32 cp) {
    if (!glyph.hasBitmap()) return false;
    // White space in ASCII is the same in every locale: space and \t to \r.
    if (cp < 0x80) return cp != ' ' && (cp < '\t' || cp > '\r');
    return !std::iswspace(static_cast<wint_t>(cp));
}

/// Grows with every new (character, size, monospace) combination; nothing is evicted.
class GlyphCache {
public:
    static GlyphCache& get() {
        static GlyphCache cache;
        return cache;
    }

    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;
    ~GlyphCache() = default;

private:
    /// The ASCII glyphs of one size and monospace flag (`key`: the size's float bits, the flag
    /// in the sign bit), null where not looked up yet.
    struct AsciiGlyphs {
        static constexpr u32 Count = 0x80;
        u32 key = 0;
        const Glyph* glyphs[Count] = {};
    };

public:
    /// A text's way to its glyphs, all of one size and monospace flag: its ASCII characters are
    /// found in a table of that size, indexed by code. The few sizes of a screen each keep a table;
    /// a further size takes the place of the one set up longest ago, and a text whose table was
    /// taken meanwhile (by a text laid out while it is) goes on through the map.
    class Lookup {
    public:
        Lookup(GlyphCache& cache, float fontSize, bool monospace)
            : m_cache(cache), m_fontSize(fontSize), m_monospace(monospace),
              m_key(std::bit_cast<u32>(fontSize) | (monospace ? 1u << 31 : 0u)), m_table(cache.table(m_key)) {}

        const Glyph& find(Fonts& fonts, u32 cp) {
            if (cp < AsciiGlyphs::Count && m_table.key == m_key) [[likely]] {
                const Glyph*& known = m_table.glyphs[cp];
                if (known == nullptr) known = &m_cache.find(fonts, cp, m_fontSize, m_monospace);
                return *known;
            }
            return m_cache.find(fonts, cp, m_fontSize, m_monospace);
        }

    private:
        GlyphCache& m_cache;
        const float m_fontSize;
        const bool m_monospace;
        const u32 m_key;
        AsciiGlyphs& m_table;
    };

    /// The cached glyph, rasterised from `font` on the first request. The key holds the code point
    /// in the high half and the size's float bits in the low half, with the monospace flag in the
    /// sign bit.
    const Glyph& find(Fonts& fonts, u32 cp, float fontSize, bool monospace) {
        const u64 key = (static_cast<u64>(cp) << 32) | std::bit_cast<u32>(fontSize) | (monospace ? 1u << 31 : 0u);
        // Most lookups find one of the glyphs looked up last: a small table in front of the map,
        // indexed by the top bits of the key times an odd constant, which every bit of it moves.
        Recent& recent = m_recent[(key * 0x9E3779B97F4A7C15ull) >> (64 - RecentBits)];
        if (recent.key == key && recent.glyph != nullptr) [[likely]]
            return *recent.glyph;
        const Glyph& glyph = findInMap(fonts, key, cp, fontSize, monospace);
        recent = {key, &glyph};
        return glyph;
    }

    size_t size() const { return m_glyphs.size(); }

    /// The heap bytes the cache holds: its map's buckets and entries, the glyphs' levels and the
    /// tables in front of the map.
    size_t bytes() const {
        size_t n = m_glyphs.bucket_count() * sizeof(void*) + sizeof m_recent + sizeof m_ascii;
        // An entry of the map: its key and glyph, the link to the next one and the cached hash.
        n += m_glyphs.size() * (sizeof(std::pair<const u64, Glyph>) + 2 * sizeof(void*));
        for (const auto& [key, glyph] : m_glyphs) n += glyph.hasBitmap() ? glyph.pixels() + Glyph::LevelSlack : 0;
        return n;
    }

    /// The pixels of all cached glyph bitmaps.
    size_t pixels() const {
        size_t n = 0;
        for (const auto& [key, glyph] : m_glyphs) n += glyph.pixels();
        return n;
    }

    /// No glyph may be in use.
    void clear() {
        m_glyphs.clear();
        for (Recent& r : m_recent) r = {};
        for (AsciiGlyphs& t : m_ascii) t = {};
    }

private:
    GlyphCache() = default;

    /// The glyph of `key` in the map, rasterised if it is new.
    [[gnu::noinline]] const Glyph& findInMap(Fonts& fonts, u64 key, u32 cp, float fontSize, bool monospace) {
        auto [it, inserted] = m_glyphs.try_emplace(key, Glyph{});
        Glyph& glyph = it->second;
        if (inserted) {
            const int codepoint = static_cast<int>(cp);
            stbtt_fontinfo* const font = fonts.fontFor(cp);
            const float scale = stbtt_ScaleForPixelHeight(font, fontSize);
            stbtt_GetCodepointBitmapBoxSubpixel(font, codepoint, scale, scale, 0, 0, &glyph.left, &glyph.top, nullptr,
                                                nullptr);
            int xAdvance = 0;
            stbtt_GetCodepointHMetrics(font, monospace ? 'W' : codepoint, &xAdvance, nullptr);
            // Font units and size bound it far below 2^31 (see MaxFontSize).
            glyph.advance = static_cast<int>(static_cast<s64>(static_cast<float>(xAdvance) * scale));
            glyph.takeBitmap(
                stbtt_GetCodepointBitmap(font, scale, scale, codepoint, &glyph.width, &glyph.height, nullptr, nullptr));
            glyph.marks = leavesMarks(glyph, cp);
        }
        return glyph;
    }

    std::unordered_map<u64, Glyph> m_glyphs;  // its entries stay where they are as it grows

    static constexpr int RecentBits = 8;
    struct Recent {
        u64 key = 0;
        const Glyph* glyph = nullptr;
    };
    Recent m_recent[1 << RecentBits];

    static constexpr size_t AsciiTables = 8;
    AsciiGlyphs m_ascii[AsciiTables];
    size_t m_nextAscii = 0;

    AsciiGlyphs& table(u32 key) {
        for (AsciiGlyphs& t : m_ascii)
            if (t.key == key) return t;
        AsciiGlyphs& t = m_ascii[m_nextAscii];
        m_nextAscii = (m_nextAscii + 1) % AsciiTables;
        t = {};
        t.key = key;
        return t;
    }
};

}  // namespace vro::gfx::detail
