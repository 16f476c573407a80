// The vectors that the drawing code works in, their operations by name, and the one place that
// picks which instruction-set variant of a kernel runs.
//
// Everything here is written with the compilers' vector extensions, which GCC and clang both
// compile, so that the kernels are the same whichever builds them. Two operations take an index
// vector known only at run time (lookupBytes, moveLanes); GCC and the arm64 instructions do each
// in one or two instructions, and clang on x86-64 uses the portable definition beside them, which
// the tests hold the others to.
#pragma once

#include <vireo/platform.hpp>

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace vro::gfx::detail {

// ------------------------------------------------------------ the vectors

/// Sixteen bytes: image pixels, glyph levels, lookup tables.
typedef u8 Bytes16 __attribute__((vector_size(16)));
/// Thirty-two bytes: two rows' worth of a run's words, as bytes.
typedef u8 Bytes32 __attribute__((vector_size(32)));
/// A run: eight framebuffer words that lie one after the other (SSE2 on the host, NEON on the
/// console); each operator applies to all eight at once.
typedef u16 Words8 __attribute__((vector_size(16)));
/// A row pair's runs: the sixteen words of a run and the run below it, which lie one after the
/// other; on targets with 16-byte vectors the compiler applies each operator to both halves.
typedef u16 Words16 __attribute__((vector_size(32)));
/// Four and eight 32-bit lanes: image pixels, one a lane.
typedef u32 Lanes4 __attribute__((vector_size(16)));
typedef u32 Lanes8 __attribute__((vector_size(32)));
/// Sixteen bytes as their two halves, and thirty-two as their four quarters, 64 bits each: how
/// vectors are tested for zero and compared in integer registers.
typedef u64 Halves __attribute__((vector_size(16)));
typedef u64 Quarters __attribute__((vector_size(32)));

// ------------------------------------------------------------ loads, stores, lanes

/// A vector from memory of any alignment, and back.
template <typename V>
[[gnu::always_inline]] inline V load(const void* from) {
    V v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
template <typename V>
[[gnu::always_inline]] inline void store(void* to, V v) {
    std::memcpy(to, &v, sizeof v);
}

/// Eight words as a run, and back.
[[gnu::always_inline]] inline Words8 load8(const u16* words) { return load<Words8>(words); }
[[gnu::always_inline]] inline void store8(u16* words, Words8 v) { store(words, v); }

/// Four words as one 64-bit integer: eight words are compared as two of them, in integer
/// registers, one after the other.
[[gnu::always_inline]] inline u64 load4(const u16* words) { return load<u64>(words); }

/// `value` in every lane.
template <typename V, typename T>
[[gnu::always_inline]] inline V splat(T value) {
    return V{} + value;
}

/// The same bits seen as another vector of the same size.
template <typename To, typename From>
[[gnu::always_inline]] inline To as(From v) {
    static_assert(sizeof(To) == sizeof(From));
    return reinterpret_cast<To>(v);
}

/// Whether any bit of the sixteen bytes is set.
template <typename V>
[[gnu::always_inline]] inline bool anySet(V v) {
    const Halves h = as<Halves>(v);
    return (h[0] | h[1]) != 0;
}

/// Whether the sixteen words equal `other` in every lane.
[[gnu::always_inline]] inline bool allEqual(Words16 words, Words16 other) {
    const Quarters q = as<Quarters>(words ^ other);
    return !anySet(Halves(__builtin_shufflevector(q, q, 0, 1) | __builtin_shufflevector(q, q, 2, 3)));
}

/// A row pair's runs from its upper and lower run, and its halves.
[[gnu::always_inline]] inline Words16 join(Words8 upper, Words8 lower) {
    return __builtin_shufflevector(upper, lower, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
[[gnu::always_inline]] inline Words8 upperRun(Words16 pair) { return __builtin_shufflevector(pair, pair, 0, 1, 2, 3, 4, 5, 6, 7); }
[[gnu::always_inline]] inline Words8 lowerRun(Words16 pair) {
    return __builtin_shufflevector(pair, pair, 8, 9, 10, 11, 12, 13, 14, 15);
}

/// Eight image pixels as their first four and their last four.
[[gnu::always_inline]] inline Bytes16 firstFour(Lanes8 pixels) { return as<Bytes16>(__builtin_shufflevector(pixels, pixels, 0, 1, 2, 3)); }
[[gnu::always_inline]] inline Bytes16 lastFour(Lanes8 pixels) { return as<Bytes16>(__builtin_shufflevector(pixels, pixels, 4, 5, 6, 7)); }
/// The first and the last four pixels of two runs of eight: the upper's, then the lower's.
[[gnu::always_inline]] inline Lanes8 firstFours(Lanes8 upper, Lanes8 lower) {
    return __builtin_shufflevector(upper, lower, 0, 1, 2, 3, 8, 9, 10, 11);
}
[[gnu::always_inline]] inline Lanes8 lastFours(Lanes8 upper, Lanes8 lower) {
    return __builtin_shufflevector(upper, lower, 4, 5, 6, 7, 12, 13, 14, 15);
}

/// Sixteen bytes built from two 64-bit integers in registers (two stores and a wider load would
/// stall), and each of their bytes widened to a word.
[[gnu::always_inline]] inline Bytes16 bytesOf(u64 low, u64 high) { return as<Bytes16>(Halves{low, high}); }
[[gnu::always_inline]] inline Words16 widen(Bytes16 bytes) { return __builtin_convertvector(bytes, Words16); }

/// The even bytes of thirty-two (the low bytes of its words), the odd ones (the high bytes), and
/// the two interleaved back into words.
[[gnu::always_inline]] inline Bytes16 evenBytes(Bytes32 b) {
    return __builtin_shufflevector(b, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}
[[gnu::always_inline]] inline Bytes16 oddBytes(Bytes32 b) {
    return __builtin_shufflevector(b, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}
[[gnu::always_inline]] inline Bytes32 interleaveBytes(Bytes16 even, Bytes16 odd) {
    return __builtin_shufflevector(even, odd, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23, 8, 24, 9, 25, 10,
                                   26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

/// Four image pixels (alpha, blue, green, red in memory) sorted into the bytes of eight words:
/// the first four words red | blue << 8, the last four alpha | green << 8.
[[gnu::always_inline]] inline Bytes16 sortPixelChannels(Bytes16 four) {
    return __builtin_shufflevector(four, four, 3, 1, 7, 5, 11, 9, 15, 13, 0, 2, 4, 6, 8, 10, 12, 14);
}
/// The same for two sets of four pixels, one in each half of thirty-two bytes.
[[gnu::always_inline]] inline Bytes32 sortPixelChannels(Bytes32 eight) {
    return __builtin_shufflevector(eight, eight, 3, 1, 7, 5, 11, 9, 15, 13, 0, 2, 4, 6, 8, 10, 12, 14, 19, 17, 23, 21,
                                   27, 25, 31, 29, 16, 18, 20, 22, 24, 26, 28, 30);
}

/// Eight 32-bit lanes, each below 0x8000, narrowed to words.
[[gnu::always_inline]] inline Words8 narrowSmall(Lanes4 low, Lanes4 high) {
#if defined(__SSE2__)
    // Packing with signed saturation keeps values below 0x8000 as they are (one instruction).
    return as<Words8>(_mm_packs_epi32(as<__m128i>(low), as<__m128i>(high)));
#else
    return __builtin_convertvector(__builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7), Words8);
#endif
}

/// All ones in the lanes [from, from + count) of a run, zero elsewhere: the part of a run that a
/// drawing call touches. The other lanes are loaded and stored back unchanged.
[[gnu::always_inline]] inline Words8 laneMask(s32 from, s32 count) {
    const Words8 lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    const Words8 begin = splat<Words8>(static_cast<u16>(from)), end = splat<Words8>(static_cast<u16>(from + count));
    return as<Words8>((lanes >= begin) & (lanes < end));
}

/// `inside` where `mask` is set, `outside` elsewhere.
template <typename V>
[[gnu::always_inline]] inline V select(V mask, V inside, V outside) {
    return (inside & mask) | (outside & ~mask);
}

// ------------------------------------------------------------ lookups by run-time indices

/// table[indices[i]] in every byte i; every index below 16.
[[gnu::always_inline]] inline Bytes16 lookupBytesPortable(Bytes16 table, Bytes16 indices) {
    Bytes16 out;
    for (int i = 0; i < 16; i++) out[i] = table[indices[i] & 15];
    return out;
}
[[gnu::always_inline]] inline Bytes16 lookupBytes(Bytes16 table, Bytes16 indices) {
#if defined(__aarch64__)
    return vqtbl1q_u8(table, indices);
#elif defined(__GNUC__) && !defined(__clang__)
    return __builtin_shuffle(table, indices);
#else
    return lookupBytesPortable(table, indices);
#endif
}

/// table[indices[i]] in every byte i for a table of 32 bytes, its first 16 `low`; every index
/// below 32.
[[gnu::always_inline]] inline Bytes16 lookupBytesPortable(Bytes16 low, Bytes16 high, Bytes16 indices) {
    Bytes16 out;
    for (int i = 0; i < 16; i++) out[i] = (indices[i] & 16) != 0 ? high[indices[i] & 15] : low[indices[i] & 15];
    return out;
}
[[gnu::always_inline]] inline Bytes16 lookupBytes(Bytes16 low, Bytes16 high, Bytes16 indices) {
#if defined(__aarch64__)
    return vqtbl2q_u8(uint8x16x2_t{{low, high}}, indices);
#elif defined(__GNUC__) && !defined(__clang__)
    return __builtin_shuffle(low, high, indices);
#else
    return lookupBytesPortable(low, high, indices);
#endif
}

/// Eight pixels moved `shift` lanes down (lane i takes lane (i + shift) mod 8) and cleared outside
/// the lanes [begin, end): a run that an area covers in part, its pixels put in their lanes.
struct MovedLanes {
    u32 shift, begin, end;

    [[gnu::always_inline]] Lanes8 portable(Lanes8 pixels) const {
        Lanes8 out;
        for (u32 i = 0; i < 8; i++) out[i] = i >= begin && i < end ? pixels[(i + shift) & 7] : 0;
        return out;
    }
    [[gnu::always_inline]] Lanes8 operator()(Lanes8 pixels) const {
#if defined(__GNUC__) && !defined(__clang__)
        const Lanes8 lanes = {0, 1, 2, 3, 4, 5, 6, 7};
        const Lanes8 from = (lanes + shift) & 7, inside = as<Lanes8>((lanes >= begin) & (lanes < end));
        return __builtin_shuffle(pixels, from) & inside;
#else
        return portable(pixels);
#endif
    }
};

// ------------------------------------------------------------ variants

/// The instruction-set variants of a kernel. Portable: the vectors every processor of the target
/// has (SSE2, Streaming SIMD Extensions 2, on x86-64; NEON, the Advanced SIMD instructions, on
/// arm64; SIMD: single instruction, multiple data). Wide: x86-64's AVX2 (Advanced Vector
/// Extensions 2), 32-byte vectors and byte shuffles by index vectors, for processors that have it;
/// on other targets never picked.
enum class Variant : u8 { Portable, Wide };

/// What a kernel may count on in each variant, as compile-time constants: whether bytes are looked
/// up by an index vector in one instruction (lookupBytes), which makes tables worth building.
struct PortableVectors {
    static constexpr Variant variant = Variant::Portable;
#if defined(__aarch64__) || defined(__AVX2__)
    static constexpr bool byteLookup = true;
#else
    static constexpr bool byteLookup = false;
#endif
};
struct WideVectors {
    static constexpr Variant variant = Variant::Wide;
    static constexpr bool byteLookup = true;
};

/// Whether the target has a Wide variant apart from Portable: x86-64 compiled for processors
/// without AVX2, whose variant for AVX2 is picked when the processor has it.
#if defined(__x86_64__) && !defined(__AVX2__)
#define VIREO_GFX_WIDE_VARIANT 1
#else
#define VIREO_GFX_WIDE_VARIANT 0
#endif
inline constexpr bool HaveWideVariant = VIREO_GFX_WIDE_VARIANT;

/// Whether this processor (and its system, which saves the wide registers) runs `variant`.
inline bool canRun(Variant variant) {
    if (variant == Variant::Portable) return true;
#if VIREO_GFX_WIDE_VARIANT
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

/// The variant the drawing calls use: the widest this processor runs.
inline Variant chosenVariant() { return canRun(Variant::Wide) ? Variant::Wide : Variant::Portable; }

/// Kernel::run<Vectors>(args...) compiled for each variant. A kernel's run is always inlined (its
/// lambdas too), so that its whole body is compiled for the target of the variant; vectors never
/// cross a call between code of two vector widths, which would not agree on how they are passed.
template <typename Kernel, typename... Args>
inline void runPortable(Args&&... args) {
    Kernel::template run<PortableVectors>(std::forward<Args>(args)...);
}
#if VIREO_GFX_WIDE_VARIANT
template <typename Kernel, typename... Args>
[[gnu::target("avx2"), gnu::noinline]] void runWide(Args&&... args) {
    Kernel::template run<WideVectors>(std::forward<Args>(args)...);
}
#endif

/// Kernel in `variant`, which this processor must run (canRun); Portable where the target has no
/// other.
template <typename Kernel, typename... Args>
[[gnu::always_inline]] inline void runVariant(Variant variant, Args&&... args) {
#if VIREO_GFX_WIDE_VARIANT
    if (variant == Variant::Wide) return runWide<Kernel>(std::forward<Args>(args)...);
#endif
    (void)variant;
    runPortable<Kernel>(std::forward<Args>(args)...);
}

/// Kernel in the chosen variant: where every kernel's variant is picked.
template <typename Kernel, typename... Args>
[[gnu::always_inline]] inline void runChosen(Args&&... args) {
    runVariant<Kernel>(chosenVariant(), std::forward<Args>(args)...);
}

}  // namespace vro::gfx::detail
