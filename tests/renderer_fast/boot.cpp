// Boots the console once for all renderer_fast tests, on a card the menu frames can switch.
#include "fast_support.hpp"

namespace {

class Boot : public ::testing::Environment {
public:
    void SetUp() override { vireo::test::SwitchableCard::get(); }
};

const auto* const boot = ::testing::AddGlobalTestEnvironment(new Boot);

}  // namespace
