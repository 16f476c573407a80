// Shared by the renderer_fast tests: the console booted on a switchable card, and a fixture that
// draws the same thing twice from the same buffer, through the renderer and through the per-pixel
// reference, and compares the whole buffers.
#pragma once

#include "menu_screen.hpp"
#include "reference_renderer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vireo::test {

using vro::Color;
using vro::gfx::Renderer;

/// The instruction-set variants of the drawing kernels that this processor runs, by name: each
/// is held to the per-pixel rule, whichever the drawing calls pick.
inline std::vector<std::pair<const char*, vro::gfx::detail::Variant>> runnableVariants() {
    using vro::gfx::detail::Variant;
    std::vector<std::pair<const char*, Variant>> variants = {{"portable", Variant::Portable}};
    if (vro::gfx::detail::HaveWideVariant && vro::gfx::detail::canRun(Variant::Wide))
        variants.push_back({"wide", Variant::Wide});
    return variants;
}

/// Starting contents of the buffer: each exercises other paths (noise: no two runs alike;
/// uniform: every run like the last; stripes: runs alike for a while, some of them mixed).
enum class Backdrop { Clear, Noise, Uniform, Stripes };

class FastVsReference : public ::testing::Test {
protected:
    Renderer& r = Renderer::get();
    std::mt19937 rng{20240611};

    void SetUp() override {
        Renderer::setOpacity(1.0f);
        r.startFrame();
        ASSERT_NE(r.getCurrentFramebuffer(), nullptr);
    }
    void TearDown() override {
        while (r.currentScissor() != nullptr) r.disableScissoring();
        r.endFrame();
        Renderer::setOpacity(1.0f);
    }

    u16* fb() { return static_cast<u16*>(r.getCurrentFramebuffer()); }
    size_t words() { return r.getFramebufferSize() / 2; }

    std::vector<u16> snapshot() { return std::vector<u16>(fb(), fb() + words()); }
    void restore(const std::vector<u16>& b) { std::copy(b.begin(), b.end(), fb()); }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void paint(Backdrop backdrop) {
        const u16 one = static_cast<u16>(uniform(0, 0xFFFF));
        const u16 other = static_cast<u16>(uniform(0, 0xFFFF));
        u16* const b = fb();
        for (size_t i = 0; i < words(); i++) {
            switch (backdrop) {
                case Backdrop::Clear: b[i] = 0; break;
                case Backdrop::Noise: b[i] = static_cast<u16>(uniform(0, 0xFFFF)); break;
                case Backdrop::Uniform: b[i] = one; break;
                case Backdrop::Stripes: b[i] = 0; break;
            }
        }
        if (backdrop == Backdrop::Stripes)
            for (s32 y = 0; y < vro::cfg::FramebufferHeight; y++)
                for (s32 x = 0; x < vro::cfg::FramebufferWidth; x++)
                    b[ReferenceRenderer::blockLinearIndex(x, y)] = ((x / 19 + y / 5) % 3 == 0) ? other : one;
    }

    /// A colour whose alpha is 0, 15 or in between, each about as often.
    Color randomColor() {
        const int kind = uniform(0, 2);
        const u8 alpha = kind == 0 ? 0 : kind == 1 ? 15 : static_cast<u8>(uniform(1, 14));
        return Color(static_cast<u8>(uniform(0, 15)), static_cast<u8>(uniform(0, 15)), static_cast<u8>(uniform(0, 15)),
                     alpha);
    }

    /// Pushes 0 to 3 scissor rectangles: inside, straddling the edges, empty or negative in size,
    /// or reaching far beyond the framebuffer.
    void pushRandomScissors() {
        for (int n = uniform(0, 3); n > 0; n--) {
            if (uniform(0, 5) == 0) {
                r.enableScissoring(uniform(-0x7FFFFFFF, 0), uniform(-0x7FFFFFFF, 0), 0x7FFFFFFF, 0x7FFFFFFF);
            } else {
                r.enableScissoring(uniform(-60, 460), uniform(-60, 740), uniform(-3, 300), uniform(-3, 400));
            }
        }
    }

    /// The buffer after `draw` from the current contents, through the renderer and through the
    /// reference, compared word by word (the bytes beyond the visible area included).
    void expectSameAsReference(const std::function<void()>& draw, const std::string& what) {
        expectSameAsReference(draw, draw, what);
    }

    /// `draw` through the fast renderer against `rule`, the same drawing in other calls, through
    /// the reference.
    void expectSameAsReference(const std::function<void()>& draw, const std::function<void()>& rule,
                               const std::string& what) {
        const std::vector<u16> start = snapshot();
        draw();
        const std::vector<u16> fast = snapshot();
        restore(start);
        {
            ReferenceDrawing reference(r);
            rule();
        }
        const std::vector<u16> expected = snapshot();
        if (fast == expected) return;
        ADD_FAILURE() << what << ": " << describeFirstDifference(fast, expected);
    }

private:
    std::string describeFirstDifference(const std::vector<u16>& fast, const std::vector<u16>& expected) {
        size_t differing = 0, first = fast.size();
        for (size_t i = 0; i < fast.size(); i++)
            if (fast[i] != expected[i]) {
                differing++;
                if (first == fast.size()) first = i;
            }
        std::ostringstream out;
        out << differing << " words differ; the first, word " << first;
        for (s32 y = 0; y < vro::cfg::FramebufferHeight; y++)
            for (s32 x = 0; x < vro::cfg::FramebufferWidth; x++)
                if (ReferenceRenderer::blockLinearIndex(x, y) == first) out << " at (" << x << ", " << y << ")";
        out << std::hex << ", is 0x" << fast[first] << " instead of 0x" << expected[first];
        return out.str();
    }
};

}  // namespace vireo::test
