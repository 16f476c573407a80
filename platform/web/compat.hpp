// What Debian's emscripten (3.1.6, libc++ 13) lacks of the C++20 library and of glibc that the
// host sources use. Included before every source of a web build (-include), and nowhere else.
#pragma once

#ifdef __cplusplus
#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <type_traits>
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#include <malloc.h>
#include <cstddef>
// glibc's mallinfo2 is mallinfo with size_t fields; emscripten's allocator has mallinfo alone.
struct mallinfo2 {
    size_t arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks, uordblks, fordblks, keepcost;
};
inline struct mallinfo2 mallinfo2() {
    const struct mallinfo m = mallinfo();
    return {static_cast<size_t>(m.arena),   static_cast<size_t>(m.ordblks),  static_cast<size_t>(m.smblks),
            static_cast<size_t>(m.hblks),   static_cast<size_t>(m.hblkhd),   static_cast<size_t>(m.usmblks),
            static_cast<size_t>(m.fsmblks), static_cast<size_t>(m.uordblks), static_cast<size_t>(m.fordblks),
            static_cast<size_t>(m.keepcost)};
}
#endif
