// Boots the host console once for all element tests and opens the display layer.
#include "console_run.hpp"
#include "elements_support.hpp"

namespace {

const auto* const boot = ::testing::AddGlobalTestEnvironment(new vireo::test::RendererBoot);

}  // namespace
