// Levelled log lines: `log` events with their level and text, below-threshold lines dropped.
#include "console_run.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Log, LinesBecomeLogEventsWithTheirLevel) {
    const auto r = vireo::test::runInChild(vireo::host::defaultConfig(), [](int, char**) {
        vro::log::debug("dropped at the default threshold");
        vro::log::info("loaded %d entries from %s", 3, "settings.ini");
        vro::log::warning("no clock service");
        // threshold() gives access to the setting itself, so the assignment applies from the next
        // call on: the debug line below is kept, while the one at the top was dropped.
        vro::log::threshold() = vro::log::Level::Debug;
        vro::log::debug("now kept");
        vro::log::threshold() = vro::log::Level::Error;
        vro::log::warning("dropped above it");
        // The long text goes in as a %s argument, so the limit is tested on the formatted line and
        // not on the format string.
        vro::log::error("%s", std::string(2000, 'x').c_str());
        return 0;
    });
    ASSERT_EQ(r.status, 0);
    const auto lines = r.events("log");
    // Six calls are made and two fall below the threshold of their moment, leaving four. The loop
    // below relies on this count to stay inside expected.
    ASSERT_EQ(lines.size(), 4u);
    const std::pair<const char*, std::string> expected[] = {
        {"info", "loaded 3 entries from settings.ini"},
        {"warning", "no clock service"},
        {"debug", "now kept"},
        {"error", std::string(vro::log::MaxLineLength - 1, 'x')},  // cut at the longest line kept
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["level"], expected[i].first) << i;
        EXPECT_EQ(lines[i]["text"], expected[i].second) << i;
    }
}

}  // namespace
