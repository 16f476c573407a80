// Shared by the fuzz targets: a check that aborts (libFuzzer keeps the input), reading typed
// values off the input bytes, and the host console booted once inside the fuzzer's process,
// with the display layer and the fonts ready.
#pragma once

#include "console.hpp"
#include "machine.hpp"

#include <vireo.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vireo::fuzz {

inline void require(bool condition) {
    if (!condition) std::abort();
}

/// Values taken from the front of the input; past its end every value is 0.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    template <typename T>
    T take() {
        T value{};
        const size_t n = std::min(sizeof(T), m_size - m_pos);
        std::memcpy(&value, m_data + m_pos, n);
        m_pos += n;
        return value;
    }

    bool empty() const { return m_pos >= m_size; }

    /// Up to `max` bytes as a string (which may hold NUL bytes).
    std::string bytes(size_t max) {
        const size_t n = std::min(max, m_size - m_pos);
        std::string out(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return out;
    }

    std::string rest() { return bytes(m_size - m_pos); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

/// Boots the console in this process with system language `language`, runs __appInit and opens
/// the renderer (layer, framebuffers, fonts). The console's private working folder goes at exit.
/// The fuzzer's artifacts need an absolute -artifact_prefix, since the console changes folder.
inline void bootConsole(const std::string& language) {
    static bool booted = false;
    if (booted) return;
    booted = true;
    host::ConsoleConfig config = host::defaultConfig();
    config.language = language;
    config.stopWhenIdle = false;
    host::boot(config);
    __appInit();
    vro::gfx::Renderer::get().init();
    std::atexit([] { host::machine().cleanupWorkDir(); });
}

}  // namespace vireo::fuzz
