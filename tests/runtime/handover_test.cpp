// The next-overlay request as the loader receives it.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SetNextOverlay, PathAndArguments) {
    struct Case {
        std::string path, origArgs, args;
    };
    // The arguments are the part of the path after its last slash, the original arguments and
    // --skipCombo, joined by single spaces. Empty original arguments therefore leave two spaces in
    // a row, and a path ending in a slash leaves an empty name in front of them.
    const Case cases[] = {
        {"sdmc:/switch/.overlays/a.ovl", "", "a.ovl  --skipCombo"},
        {"sdmc:/switch/.overlays/a.ovl", "x", "a.ovl x --skipCombo"},
        {"b.ovl", "", "b.ovl  --skipCombo"},
        {"sdmc:/dir/", "", "  --skipCombo"},
    };
    for (const auto& c : cases) {
        const auto r = vireo::test::runInChild(vireo::host::defaultConfig(), [&](int, char**) {
            vro::setNextOverlay(c.path, c.origArgs);
            return 0;
        });
        const auto requests = r.events("next_load");
        // Stops the test here unless exactly one request was logged, since requests[0] is read
        // below.
        ASSERT_EQ(requests.size(), 1u) << c.path;
        EXPECT_EQ(requests[0].value("path", ""), c.path);
        EXPECT_EQ(requests[0].value("args", ""), c.args) << c.path << " " << c.origArgs;
    }
}

}  // namespace
