// Boots the host console once for all element tests and opens the display layer.
#include "console_run.hpp"
#include "elements_support.hpp"

namespace {

class Boot : public ::testing::Environment {
public:
    void SetUp() override {
        vireo::test::bootInProcess();
        vro::gfx::Renderer::get().init();
    }
};

const auto* const boot = ::testing::AddGlobalTestEnvironment(new Boot);

}  // namespace
