// Drawing by damage: a screen of the framework's elements and of unusual ones of an author's own
// (tests/support/author_elements.hpp) driven by frames of input decoded from the bytes (buttons,
// held directions, touches and drags anywhere, over the header too, input-mode changes, a fade),
// each frame drawn by damage with the damage check on. Besides crashes: no frame drawn by damage
// differs from the same frame drawn whole.
#define VIREO_MAIN
#include "fuzz_support.hpp"

#include "author_elements.hpp"

#include <cstdio>
#include <memory>
#include <string>

namespace {

using vireo::fuzz::ByteReader;

class FuzzGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override { return vireo::test::authorScreen(); }
};

class FuzzOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<FuzzGui>(); }
};

/// Each frame costs a whole drawing beside the one by damage and a present: an input gets this many.
constexpr int MaxFrames = 160;

constexpr u64 Buttons[] = {0,
                           HidNpadButton_Down,
                           HidNpadButton_Up,
                           HidNpadButton_Left,
                           HidNpadButton_Right,
                           HidNpadButton_A,
                           HidNpadButton_B,
                           HidNpadButton_X,
                           HidNpadButton_Y};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vireo::fuzz::bootConsole("en-US");
    vro::gfx::Renderer::get().setDamageCheck(true, [](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    vro::impl::dispatchState = {};
    vro::elm::Element::setInputMode(vro::InputMode::Controller);
    vro::gfx::Renderer::setOpacity(1.0f);

    auto overlay = std::make_unique<FuzzOverlay>();
    overlay->changeTo(overlay->loadInitialGui());
    vro::Gui* gui = overlay->getCurrentGui().get();
    vro::gfx::Renderer& renderer = vro::gfx::Renderer::get();

    bool touching = false;
    HidTouchState point{};
    u64 held = 0;
    for (int frame = 0; frame < MaxFrames && !in.empty(); frame++) {
        renderer.startFrame();
        gui->draw(&renderer);
        renderer.endFrame();

        const u8 op = in.take<u8>();
        u64 down = 0;
        switch (op % 8) {
            case 0:
            case 1:
            case 2: down = Buttons[in.take<u8>() % std::size(Buttons)]; break;  // a press
            case 3: held = Buttons[in.take<u8>() % std::size(Buttons)]; break;  // held from now on (0: none)
            case 4:                                                               // the finger down, or moved
                touching = true;
                point.x = in.take<u16>() % 460;
                point.y = in.take<u16>() % 730;
                break;
            case 5: {  // a drag step: up over the header, or across
                const s8 dx = in.take<s8>(), dy = in.take<s8>();
                point.x = static_cast<u32>(std::clamp<s32>(static_cast<s32>(point.x) + dx, 0, 459));
                point.y = static_cast<u32>(std::clamp<s32>(static_cast<s32>(point.y) + dy, 0, 729));
                break;
            }
            case 6: touching = false; break;
            case 7: {  // a fade step or back to full opacity (a frame of another opacity is drawn whole)
                const u8 v = in.take<u8>();
                vro::gfx::Renderer::setOpacity(v & 0x80 ? 1.0f : static_cast<float>(v) / 128.0f);
                break;
            }
        }
        overlay->handleInput(down, down | held, touching, point, {}, {});
    }

    vro::gfx::Renderer::setOpacity(1.0f);
    overlay.reset();
    return 0;
}
