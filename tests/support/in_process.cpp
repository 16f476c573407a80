// Linked into every test program declared RUNS IN_PROCESS: the console booted in the test
// process and the renderer opened before the first test.
#include "console_run.hpp"

namespace {

class InProcessBoot : public ::testing::Environment {
public:
    void SetUp() override { vireo::test::openInProcess(); }
};

const auto* const boot = ::testing::AddGlobalTestEnvironment(new InProcessBoot);

}  // namespace
