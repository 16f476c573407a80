// The renderer's layer and framebuffer lifecycle, each run in a process of its own on the host
// console: the display steps in their order, fatal set-up failures, and presented frames.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;
using vireo::test::ConsoleRun;
using vireo::test::runInChild;
using vro::gfx::Renderer;

namespace {

/// The log from the renderer's first event on (the display service), as event names.
std::vector<std::string> displayEvents(const ConsoleRun& run) {
    std::vector<std::string> out;
    bool started = false;
    for (const json& e : run.log) {
        // The flag latches: once the display service has opened, every later event is kept
        // whatever its kind, so the opening and closing of other services shows up in the order
        // too.
        started = started || (e.value("event", "") == "service_open" && e.value("service", "") == "vi");
        if (started) out.push_back(e.value("event", ""));
    }
    return out;
}

// Calls init and exit twice each in one child process. The child checks the geometry itself, since
// those variables live in its memory; the parent judges the display steps from the log.
TEST(RendererInit, OpensTheLayerStepByStepAndOnlyOnce) {
    ConsoleRun run = runInChild(vireo::host::defaultConfig(), [](int, char**) {
        Renderer& r = Renderer::get();
        r.init();
        // A second call only writes the geometry again.
        vro::cfg::FramebufferWidth = vro::cfg::FramebufferHeight = vro::cfg::LayerWidth = 1;
        // None of the six values is 1 after init, so the check below passes only if the second
        // call wrote all of them.
        vro::cfg::LayerHeight = vro::cfg::LayerPosX = vro::cfg::LayerPosY = 1;
        r.init();
        const bool geometry = vro::cfg::FramebufferWidth == 448 && vro::cfg::FramebufferHeight == 720 &&
                              vro::cfg::LayerWidth == 672 && vro::cfg::LayerHeight == 1080 &&
                              vro::cfg::LayerPosX == 0 && vro::cfg::LayerPosY == 0;
        r.exit();
        r.exit();  // already released: nothing happens
        return geometry ? 0 : 1;
    });
    ASSERT_EQ(run.status, 0);

    // The first 16 events and the service opened and closed after them come from the first init,
    // the last two from the first exit. A second init that repeated any step would put its events
    // before layer_destroy and break the sequence.
    const std::vector<std::string> expected = {
        "service_open", "vi_service_type", "layer_create", "layer_scaling", "layer_z",
        "layer_stack", "layer_stack", "layer_stack", "layer_stack", "layer_stack", "layer_stack", "layer_stack",
        "layer_stack", "layer_size", "layer_position", "framebuffer_create", "service_open", "service_close",
        "layer_destroy", "service_close"};
    std::vector<std::string> got = displayEvents(run);
    // Events past the expected 20 are cut off; a shorter log keeps its length, so a missing step
    // still fails instead of being padded with empty names.
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_EQ(got, expected);

    ASSERT_EQ(run.events("vi_service_type").size(), 1u);
    EXPECT_EQ(run.events("vi_service_type")[0]["type"], ViServiceType_Manager);
    ASSERT_EQ(run.events("layer_create").size(), 1u);
    EXPECT_EQ(run.events("layer_create")[0]["flags"], 0);
    EXPECT_EQ(run.events("layer_create")[0]["aruid"], 0);
    EXPECT_EQ(run.events("layer_scaling")[0]["mode"], "fit-to-layer");
    EXPECT_EQ(run.events("layer_z")[0]["z"], 255);  // the maximum itself
    // The order of the stacks is compared as well as their set.
    std::vector<int> stacks;
    for (const json& e : run.events("layer_stack")) stacks.push_back(e["stack"]);
    EXPECT_EQ(stacks, (std::vector<int>{0, 2, 3, 5, 4, 10, 6, 1}));
    EXPECT_EQ(run.events("layer_size")[0]["width"], 672);
    EXPECT_EQ(run.events("layer_size")[0]["height"], 1080);
    EXPECT_EQ(run.events("layer_position")[0]["x"], 0.0);
    EXPECT_EQ(run.events("layer_position")[0]["y"], 0.0);
    const json fb = run.events("framebuffer_create").at(0);
    EXPECT_EQ(fb["width"], 448);
    EXPECT_EQ(fb["height"], 720);
    EXPECT_EQ(fb["buffers"], 2);
    // A second destroy from the repeated exit would lie beyond the cut above, so it is counted
    // over the whole log.
    EXPECT_EQ(run.events("layer_destroy").size(), 1u);
    EXPECT_TRUE(run.events("warning").empty()) << "a service was opened outside a service-manager session";
}

// Makes one step of init fail per child and checks the exit status, the reported result and how
// far the set-up had got. The display and layer cases share a last event because no event counted
// here lies between them.
TEST(RendererInit, AFailingStepEndsTheProcessWithItsResult) {
    struct Case {
        const char* service;
        const char* lastEvent;  // the last display event before the failure ("" for none)
    };
    const Case cases[] = {{"vi", ""},
                          {"vi.display", "vi_service_type"},
                          {"vi.layer", "vi_service_type"},
                          {"framebuffer", "layer_position"},
                          {"set", "framebuffer_create"}};
    for (const Case& c : cases) {
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.failService = c.service;
        config.failResult = 0x2A5C;
        ConsoleRun run = runInChild(config, [](int, char**) {
            Renderer::get().init();
            // Reached only if init survives the failure; the status is then 0 and not ExitFatal.
            return 0;
        });
        EXPECT_EQ(run.status, vireo::host::ExitFatal) << c.service;
        const auto fatal = run.events("fatal");
        ASSERT_EQ(fatal.size(), 1u) << c.service;
        EXPECT_EQ(fatal[0]["result"], 0x2A5C) << c.service;

        std::string last;
        for (const json& e : run.log) {
            const std::string name = e.value("event", "");
            if (name == "fatal") break;
            // Only display events count, so a service_open before the failure leaves the name
            // empty, as the "vi" case expects. rfind from position 0 is a prefix test.
            if (name.rfind("layer_", 0) == 0 || name == "vi_service_type" || name == "framebuffer_create") last = name;
        }
        EXPECT_EQ(last, c.lastEvent) << c.service;
    }
}

TEST(RendererFrames, PresentedFramesShowWhatWasDrawnInBothBuffers) {
    ConsoleRun run = runInChild(vireo::host::defaultConfig(), [](int, char**) {
        Renderer& r = Renderer::get();
        r.init();
        r.startFrame();
        r.clearScreen();
        // The four corners and one inner pixel get different values, so swapped or mirrored
        // coordinates show up as a mismatch.
        r.setPixel(0, 0, vro::Color(0xF001));
        r.setPixel(447, 0, vro::Color(0xF002));
        r.setPixel(0, 719, vro::Color(0xF003));
        r.setPixel(447, 719, vro::Color(0xF004));
        r.setPixel(37, 133, vro::Color(0xF005));
        r.drawRect(100, 200, 3, 2, vro::Color(0xF0F0));
        r.endFrame();
        // Between frames there must be no current framebuffer; status 1 reports one.
        if (r.getCurrentFramebuffer() != nullptr) return 1;

        r.startFrame();  // the second buffer
        r.clearScreen();
        r.setPixel(200, 300, vro::Color(0xF006));
        r.endFrame();

        r.startFrame();  // the first buffer again, not cleared by startFrame
        r.setPixel(201, 300, vro::Color(0xF007));
        r.endFrame();
        r.exit();
        return 0;
    });
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.frames.size(), 3u);
    ASSERT_EQ(run.width, 448u);
    ASSERT_EQ(run.height, 720u);

    // The expected picture is row by row, index y * 448 + x: pixel (37, 133) is word 59621 and the
    // last corner, (447, 719), is word 322559.
    std::vector<u16> first(448 * 720, 0);
    auto put = [&](u32 x, u32 y, u16 v) { first[y * 448 + x] = v; };
    put(0, 0, 0xF001);
    put(447, 0, 0xF002);
    put(0, 719, 0xF003);
    put(447, 719, 0xF004);
    put(37, 133, 0xF005);
    for (u32 y = 200; y < 202; y++)
        for (u32 x = 100; x < 103; x++) put(x, y, 0xF0F0);
    EXPECT_TRUE(run.frames[0] == first) << "the console's view of the buffer differs from the renderer's addressing";

    EXPECT_EQ(run.pixel(1, 200, 300), 0xF006);
    // The first frame put 0xF001 here, so zero shows that the second frame does not carry the
    // first one's pixels.
    EXPECT_EQ(run.pixel(1, 0, 0), 0x0000);

    // Frame three must be frame one plus a single pixel. A clear in startFrame would lose the
    // corners, and drawing into the second buffer would show 0xF006 at (200, 300).
    std::vector<u16> third = first;
    third[300 * 448 + 201] = 0xF007;
    EXPECT_TRUE(run.frames[2] == third);
}

}  // namespace
