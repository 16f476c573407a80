// The simulator as a test bench: scripts that tap and select elements by their text, the
// expectations with their failure messages, golden frames, and the element tree in the log.
#include "cards.hpp"
#include "console_run.hpp"

#include <gtest/gtest.h>
#include <vireo.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace vireo::test;
namespace fs = std::filesystem;

/// The launch combination, then the fade-in and the first focus.
const std::string Open = "wait 10\npress L DDOWN RS\nwait 20\n";

/// Three named overlays and twelve entries, more than the list shows at once.
void fillCard(const Card& card) {
    // The first focus after Open falls on this entry, which the focus cases below count on. Its
    // name also takes text beyond ASCII through the script, the messages and the comparison, so
    // its bytes must stay the same in all of them.
    card.addOverlay("a.ovl", "\xe7\x94\xb5\xe6\xb1\xa0\xe7\x8a\xb6\xe6\x80\x81", "1.1");  // 电池状态
    card.addOverlay("b.ovl", "Clock", "1.2.0");
    // The fourth argument names the program behind this entry. The loader test taps it and then
    // looks for vireo-demo as the second program started, so the two names have to match.
    card.addOverlay("c.ovl", "Vireo Demo", "0.3.0", "vireo-demo");
    // Twelve more rows put "Entry 12" below the view when the menu opens, which the "text out of
    // view" case needs. The two-digit numbers keep file names and labels in the same order,
    // d01.ovl with "Entry 01" up to d12.ovl with "Entry 12".
    for (int i = 1; i <= 12; i++) {
        char file[16], name[16];
        std::snprintf(file, sizeof file, "d%02d.ovl", i);
        std::snprintf(name, sizeof name, "Entry %02d", i);
        card.addOverlay(file, name, "1.0");
    }
}

// Writes the text to test.script in the card's root, where each call replaces the script before
// it, and runs the simulator on that card. The options in `extra` go last. Failure messages carry
// this path, which the tests rebuild as the card's root plus "/test.script".
SimRun runScript(const Card& card, const std::string& text, std::vector<std::string> extra = {}) {
    const std::string script = card.root() + "/test.script";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // simulator, a few lines further on, therefore finds a complete file.
    std::ofstream(script) << text;
    std::vector<std::string> args = {"--sd", card.root(), "--script", script};
    args.insert(args.end(), extra.begin(), extra.end());
    return runSimulator(args);
}

// Runs each script against the same card and compares the exit status, the message on stderr and
// the logged events. Only the first case passes; every other one stops at a single failed
// expectation, so one expect_failed event is looked for in each.
TEST(ScriptBench, CommandsAndTheirFailureMessages) {
    Card card;
    fillCard(card);
    const std::string dir = card.root();
    // One script with the failure it must end in. The message begins with the line number of the
    // failing command, which is checked against both stderr and the logged event.
    struct Case {
        const char* label;
        std::string script;
        std::string message;  ///< after "vireo-sim: SCRIPT:"; empty: the script passes
        // The default lets a row leave its options out; only the max-time case gives some.
        std::vector<std::string> args = {};
    };
    const std::vector<Case> cases = {
        {"every command holding",
         Open + "expect shown\nexpect focused \xe7\x94\xb5\xe6\xb1\xa0\xe7\x8a\xb6\xe6\x80\x81\nselect Clock\n"
                "expect focused Clock\nexpect visible \"Vireo Demo\"\nexpect value \"Entry 12\" 1.0\n"
                "select \"Entry 12\"  # far below: the list scrolls after the focus\nwait 60\n"
                "expect visible \"Entry 12\"\ntap \"Entry 01\"  # scrolled out of view again: dragged back\n"
                "expect next-load d01.ovl\nexpect next-load /switch/.overlays/d01.ovl\nexpect hidden\n",
         ""},
        {"shown while hidden", "expect shown\n", "1: expected the overlay shown, found it hidden"},
        {"hidden while shown", Open + "expect hidden\n", "4: expected the overlay hidden, found it shown"},
        {"focus elsewhere", Open + "expect focused Clock\n",
         "4: expected focus on \"Clock\", found focus on \"\xe7\x94\xb5\xe6\xb1\xa0\xe7\x8a\xb6\xe6\x80\x81\""},
        {"focus dropped by a touch", Open + "touch 300 300\nwait 5\nexpect focused Clock\n",
         "6: expected focus on \"Clock\", found no element focused"},
        {"text nowhere", Open + "expect visible Nope\n",
         "4: expected \"Nope\" on screen, found only \"\xe7\x94\xb5\xe6\xb1\xa0\xe7\x8a\xb6\xe6\x80\x81\", \"Clock\""},
        {"text out of view", Open + "expect visible \"Entry 12\"\n",
         "4: expected \"Entry 12\" on screen, found it out of view"},
        {"another value", Open + "expect value Clock 1.2\n", "4: expected \"Clock\" showing \"1.2\", found it showing \"1.2.0\""},
        {"value without its element", Open + "expect value Nope 1.0\n",
         "4: expected \"Nope\" showing \"1.0\", found only \"\xe7\x94\xb5"},
        {"tap without its element", Open + "tap Nope\n",
         "4: expected an element \"Nope\" to tap, found none; on screen: \"\xe7\x94\xb5"},
        {"tap while hidden", "tap Clock\n", "1: expected an element \"Clock\" to tap, found the overlay hidden"},
        {"select without its element", Open + "select Nope\n",
         "4: expected an element \"Nope\" to select, found none; on screen:"},
        {"select while hidden", "select Clock\n", "1: expected focus on \"Clock\", found the overlay hidden"},
        {"no next-load yet", "expect next-load b.ovl\n", "1: expected a next-load request for \"b.ovl\", found none"},
        {"another next-load", Open + "tap Clock\nexpect next-load c.ovl\n",
         "5: expected a next-load request for \"c.ovl\", found \"sdmc:/switch/.overlays/b.ovl\""},
        {"the program ended before", Open + "tap Clock\nwait 10\nexpect next-load sdmc:/switch/.overlays/b.ovl\nexpect shown\n",
         "7: expected the overlay shown, found the program ended with status 0"},
        {"the run stopped before", Open + "wait 100\nexpect shown\n",
         "5: expected the overlay shown, found the run stopped (max-time)", {"--max-time", "1000"}},
        {"no golden", Open + "expect frame " + dir + "/none.png\n",
         "4: expected the next frame to equal \"" + dir + "/none.png\", found no such golden"},
        {"on screen where it should be absent", Open + "expect absent Clock\n",
         "4: expected \"Clock\" absent from the screen, found it on screen, with \"\xe7\x94\xb5\xe6\xb1\xa0\xe7\x8a\xb6\xe6\x80\x81\", \"Clock\""},
        {"removing what is not there", Open + "card remove /nothing.txt\n",
         "4: expected to remove the card file \"/nothing.txt\", found no such file"},
        {"a link out of the card", Open + "card write /outside/x.txt hello\n",
         "4: expected to write the card file \"/outside/x.txt\", found it outside the card (a link leads out of it)"},
    };
    // A folder of the card that is a link to one outside it.
    const std::string outside = makeTempDir("vireo-outside");
    // The link must exist before the loop, as the last case writes through /outside/x.txt. Its
    // target is a separate temporary folder, so a file that got through would show up there after
    // the loop.
    fs::create_directory_symlink(outside, dir + "/outside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SimRun run = runScript(card, c.script, c.args);
        const auto failed = run.events("expect_failed");
        // An empty message marks the passing script. Its nine passes are its nine expect lines:
        // shown, focused twice, visible twice, value, next-load twice and hidden. The select and
        // tap commands leave no expect_passed event when they succeed, so they are not in the
        // count.
        if (c.message.empty()) {
            EXPECT_EQ(run.status, 0) << run.stderrText;
            EXPECT_TRUE(failed.empty());
            EXPECT_EQ(run.events("expect_passed").size(), 9u);
            continue;
        }
        // A failed expectation ends the run with status 1, unlike the status 2 of a script whose
        // commands cannot be accepted at all, which a later test checks.
        EXPECT_EQ(run.status, 1);
        // The message is searched for, not compared whole, so a case may give just its beginning.
        // Several stop inside the list of texts on screen, one of them after the first character
        // of the first entry's name.
        EXPECT_NE(run.stderrText.find("vireo-sim: " + dir + "/test.script:" + c.message), std::string::npos)
            << run.stderrText;
        ASSERT_EQ(failed.size(), 1u);
        // The digits before the first colon are the expected line: "4: expected ..." gives "4".
        // The event holds the line as a number, and a missing field would read as 0, which matches
        // no case.
        EXPECT_EQ(std::to_string(failed[0].value("line", 0)), c.message.substr(0, c.message.find(':')));
        // Both fields default to an empty string, so the joined text equals the bare one only when
        // the two are missing or empty together. The wording itself is checked on stderr above.
        EXPECT_NE(("expected " + failed[0].value("expected", "") + ", found " + failed[0].value("found", "")),
                  "expected , found ");
    }
    // This file comes from the "no golden" case, which named none.png in the card. It is looked
    // for after the loop because all cases share the card's folder.
    EXPECT_TRUE(fs::exists(dir + "/none.actual.png")) << "the frame that had no golden is left beside it";
    EXPECT_FALSE(fs::exists(outside + "/x.txt")) << "nothing was written through the link";
    // The folder is not inside the card, so the test removes it itself, after the check that reads
    // it.
    fs::remove_all(outside);
}

// One run opens the menu, presses the combination again, changes the card and then goes through
// Open once more. The last expectations therefore judge a menu opened after the changes, where the
// removed Clock must be gone. "expect absent Nowhere" holds for a text that was never there.
TEST(ScriptBench, TheCardChangesDuringARunAndTheSystemValuesWithIt) {
    Card card;
    fillCard(card);
    const std::string dir = card.root();
    const SimRun run = runScript(card, Open + "expect visible Clock\npress L DDOWN RS\nwait 20\n"
                                              "card remove /switch/.overlays/b.ovl\n"
                                              "card write \"/notes/a b.txt\" \"hello \"\"world\"\"\"\n"
                                              "card write /notes/a.txt first\ncard write /notes/a.txt second\n"
                                              "card append /notes/list.txt \"Entry A\"\ncard append /notes/list.txt \"\"\n"
                                              "card write /notes/b.txt x\ncard append /notes/b.txt \"Entry B\"\n"
                                              "battery 20 charging\ntimezone Asia/Tokyo\nclock gpu 921.6\n" +
                                              Open + "expect absent Clock\nexpect visible \"Vireo Demo\"\n"
                                                     "expect absent Nowhere\n");
    EXPECT_EQ(run.status, 0) << run.stderrText;
    // One expectation before the changes and three after them: Clock visible, then Clock absent,
    // "Vireo Demo" visible and Nowhere absent.
    EXPECT_EQ(run.events("expect_passed").size(), 4u);
    EXPECT_FALSE(fs::exists(dir + "/switch/.overlays/b.ovl"));
    // Quotes let a path or a text contain spaces, and a doubled quote inside them stands for one
    // quote character. The script's "hello ""world""" is stored as hello "world".
    EXPECT_EQ(readFile(dir + "/notes/a b.txt"), "hello \"world\"");
    // A second write replaces the whole file, and write adds no line end of its own.
    EXPECT_EQ(readFile(dir + "/notes/a.txt"), "second");
    // A file of lines, such as a list that the overlay reads again, is written a line at a time.
    EXPECT_EQ(readFile(dir + "/notes/list.txt"), "Entry A\n\n");
    // Append adds its text and a line end but puts nothing before them. After a write of "x" the
    // file has no line end yet, so "Entry B" continues that line. In list.txt above, the empty
    // text gives an empty line by the same rule.
    EXPECT_EQ(readFile(dir + "/notes/b.txt"), "xEntry B\n");
    const auto system = run.events("system");
    // The three events stand in script order: battery, timezone, clock. The arguments are logged
    // as the strings the script gave, so "20" and "921.6" are compared as text, not as numbers.
    ASSERT_EQ(system.size(), 3u);
    EXPECT_EQ(system[0]["what"], "battery");
    EXPECT_EQ(system[0]["args"], nlohmann::json::array({"20", "charging"}));
    EXPECT_EQ(system[2]["args"], nlohmann::json::array({"gpu", "921.6"}));
}

TEST(ScriptBench, CardPathsAndSystemValuesAreCheckedBeforeTheRun) {
    Card card;
    // The paths cover a step upwards, a relative path, a dot component and the root itself, all
    // refused with the same words. Where a command takes several forms, a missing argument and an
    // unknown word share the message that lists what is accepted.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"card write /../x.txt a", "is not a path inside the card"},
        {"card write notes.txt a", "is not a path inside the card"},
        {"card remove /a/./b", "is not a path inside the card"},
        {"card remove /", "is not a path inside the card"},
        {"card write /a.txt", "'card' takes write PATH TEXT, append PATH TEXT or remove PATH"},
        {"card erase /a.txt", "'card' takes write PATH TEXT, append PATH TEXT or remove PATH"},
        {"card append /a.txt", "'card' takes write PATH TEXT, append PATH TEXT or remove PATH"},
        {"card append a.txt b", "is not a path inside the card"},
        {"battery 101", "'battery' takes a charge of 0 ... 100 percent"},
        {"battery 50 plugged", "'battery' takes a charge of 0 ... 100 percent"},
        {"temperature gpu 40", "'temperature' takes soc or pcb"},
        {"temperature soc hot", "'temperature' takes soc or pcb"},
        {"clock cpu 0", "'clock' takes cpu, gpu or mem and a rate in MHz"},
        {"timezone Mars/Olympus", "'timezone' takes a time zone of the host's database, such as Europe/Paris, not 'Mars/Olympus'"},
        {"timezone ../../etc/passwd", "not '../../etc/passwd'"},
        {"expect absent", "'expect' takes shown, hidden"},
    };
    for (const auto& c : cases) {
        const SimRun run = runScript(card, std::string(c.line) + "\n");
        EXPECT_EQ(run.status, 2) << c.line;
        // The number sits between colons, as in "test.script:1: ", so this search tells a message
        // tied to the line from one about the whole script.
        EXPECT_NE(run.stderrText.find(":1: "), std::string::npos) << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << c.line << ": " << run.stderrText;
    }
    // The options take the same values.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--battery", "101"}, {"--temperature", "soc=hot"}, {"--clock", "cpu"}, {"--timezone", "Nowhere"}}) {
        // The card comes first and the option under test after it, without a script.
        std::vector<std::string> all = {"--sd", card.root()};
        all.insert(all.end(), args.begin(), args.end());
        const SimRun run = runSimulator(all);
        EXPECT_EQ(run.status, 2) << args[0];
        // The complaint repeats the option and its value before saying what it takes, for example
        // "--battery 101: takes". Option and value are joined with a space here, as the message
        // does.
        EXPECT_NE(run.stderrText.find(args[0] + " " + args[1] + ": takes"), std::string::npos) << run.stderrText;
    }
}

// The golden is made by the simulator itself: the first run takes a shot 10 frames after Open and
// the second compares at the same frame, so the pulsing highlight is at the same point. The third
// waits 40 frames, which is 30 frames or 0.5 s later at 60 frames a second, and must differ.
TEST(ScriptBench, FrameExpectationComparesExactlyAndLeavesTheMismatchBesideTheGolden) {
    Card card;
    fillCard(card);
    const std::string golden = card.root() + "/menu.png";
    // An ASSERT, because without this shot the later runs would fail for want of a golden and say
    // nothing about the comparison.
    ASSERT_EQ(runScript(card, Open + "wait 10\nshot " + golden + "\n").status, 0);
    ASSERT_TRUE(fs::exists(golden));

    const SimRun same = runScript(card, Open + "wait 10\nexpect frame " + golden + "\n");
    EXPECT_EQ(same.status, 0) << same.stderrText;
    EXPECT_EQ(same.events("expect_passed").size(), 1u);

    // The highlight pulses: half a second later the frame differs.
    const SimRun later = runScript(card, Open + "wait 40\nexpect frame " + golden + "\n");
    EXPECT_EQ(later.status, 1);
    // A frame of the right size that differs is reported by a pixel's position and the two
    // colours, so both halves of that sentence are looked for.
    EXPECT_NE(later.stderrText.find("found pixel ("), std::string::npos) << later.stderrText;
    EXPECT_NE(later.stderrText.find("where the golden has #"), std::string::npos) << later.stderrText;
    // The frame that was found is left next to the golden under the same stem, menu.png giving
    // menu.actual.png, and the golden keeps its own name.
    EXPECT_TRUE(fs::exists(card.root() + "/menu.actual.png"));
}

// VIREO_UPDATE_GOLDENS=1 makes a frame expectation write its golden when it is missing or
// differs, and pass; the next run without it compares with what was written.
TEST(ScriptBench, FrameExpectationWritesItsGoldenInUpdateMode) {
    Card card;
    fillCard(card);
    const std::string golden = card.root() + "/goldens/menu.png";
    // The folder is made beforehand, so the first pass meets a missing file and not a missing
    // folder.
    fs::create_directories(card.root() + "/goldens");
    // On the first pass there is no golden. On the second, the file still holds the frame of "wait
    // 10", which differs from that of "wait 40", so the same expectation now has to replace it.
    for (const char* wait : {"wait 10\n", "wait 40\n"}) {  // missing, then another frame
        SCOPED_TRACE(wait);
        const std::string script = Open + wait + "expect frame " + golden + "\n";
        // The variable is set in this process for the simulator it starts, and removed straight
        // after that run. Left in place, it would make the next run write the golden again instead
        // of comparing, and would reach later tests as well.
        setenv("VIREO_UPDATE_GOLDENS", "1", 1);
        const SimRun update = runScript(card, script);
        unsetenv("VIREO_UPDATE_GOLDENS");
        EXPECT_EQ(update.status, 0) << update.stderrText;
        EXPECT_EQ(update.events("golden_written").size(), 1u);
        EXPECT_NE(update.stderrText.find("VIREO_UPDATE_GOLDENS=1: wrote " + golden), std::string::npos) << update.stderrText;
        // The same script without the variable passes only if the golden just written equals the
        // frame. The two event checks below tell a real comparison from another write.
        const SimRun again = runScript(card, script);
        EXPECT_EQ(again.status, 0) << again.stderrText;
        EXPECT_EQ(again.events("expect_passed").size(), 1u);
        EXPECT_TRUE(again.events("golden_written").empty());
    }
    // Although the second pass met a frame that differed, update mode leaves no picture of the
    // mismatch behind, and no file under the ".new" name either.
    EXPECT_FALSE(fs::exists(card.root() + "/goldens/menu.actual.png"));
    EXPECT_FALSE(fs::exists(golden + ".new"));
}

/// A PNG file of one chunk list: IHDR with the size given, IDAT with `rows` rows of zeros (the
/// image the header promises, or only the start of it), IEND.
std::vector<u8> pngOfSize(u32 width, u32 height, u32 rows) {
    // The fixed signature that opens every PNG file. It must be right, or the file would be turned
    // down before its header is read.
    std::vector<u8> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG stores its numbers with the most significant byte first, whatever the host's order. A
    // width of 448, 0x1C0, becomes 00 00 01 C0.
    auto be32 = [](std::vector<u8>& v, u32 x) {
        for (int shift : {24, 16, 8, 0}) v.push_back(static_cast<u8>(x >> shift));
    };
    // The length counts the data alone, while the checksum covers the type and the data. That is
    // why the two are joined in `body` before the CRC is taken. The type is a pointer to four
    // characters, and its closing zero is not copied.
    auto chunk = [&](const char* type, const std::vector<u8>& data) {
        be32(out, static_cast<u32>(data.size()));
        std::vector<u8> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, static_cast<u32>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<u8> header;
    be32(header, width);
    be32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk("IHDR", header);
    // Each row is one filter byte followed by four bytes a pixel. 400 rows of 20000 pixels come to
    // 400 x 80001 = 32,000,400 bytes, only the start of the picture the header promises. The sizes
    // are widened before they are multiplied.
    const std::vector<u8> raw(static_cast<size_t>(rows) * (1 + size_t(width) * 4), 0);
    // compressBound gives the largest size the packed data can have. compress2 then puts the real
    // size into the same variable, and the resize drops the unused rest so that no stray zeros end
    // up in the chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<u8> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

// A golden is only read when it is a regular file whose header gives the frame's size: a header
// that promises a huge picture (a few hundred bytes, or a zero bomb that inflates to gigabytes)
// fails at once and on one line, and a FIFO or a folder does not hang or crash the run.
TEST(ScriptBench, AHostileGoldenFailsOnOneLineWithoutItsMemoryOrAHang) {
    Card card;
    fillCard(card);
    const fs::path dir = card.root();
    // The header promises 30000 x 30000 pixels, 3.6 GB at four bytes each, but the file holds a
    // single row. A reader that reserved the picture's memory from the header would show in the
    // memory check at the end.
    writeBytes(dir / "huge.png", pngOfSize(30000, 30000, 1));
    writeBytes(dir / "bomb.png", pngOfSize(20000, 20000, 400));  // zeros: a thousand to one
    // This header gives the right size, so the file passes the size check and has to fail in the
    // decoder. Half of the file still holds the whole header and ends inside the picture data.
    writeBytes(dir / "cut.png", [] {
        std::vector<u8> whole = pngOfSize(448, 720, 720);
        whole.resize(whole.size() / 2);
        return whole;
    }());
    // Nothing ever writes to this FIFO, so opening it for reading in the ordinary way would wait
    // for good. The type of the file has to be looked at before it is opened.
    ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.png");
    const struct {
        const char* file;
        std::string found;
    } cases[] = {
        {"huge.png", "found a golden of 30000 x 30000 where the frame is 448 x 720"},
        {"bomb.png", "found a golden of 20000 x 20000 where the frame is 448 x 720"},
        {"cut.png", "found an unreadable golden ("},
        {"fifo.png", "found an unreadable golden (not a regular file)"},
        {"folder.png", "found an unreadable golden (not a regular file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string golden = (dir / c.file).string();
        // The script is written here and not through runScript, because these runs go through a
        // shell that can limit their time and keep stderr apart.
        std::ofstream(dir / "test.script") << Open << "expect frame " << golden << "\n";
        // A run that hangs is ended by timeout with a status other than 1, so it fails the check
        // below. The order of the redirections matters: stderr is first pointed at the captured
        // output and stdout is then thrown away, which leaves only the messages. The other way
        // round, both would be lost.
        const ShellRun run = runShell("timeout 60 " VIREO_BIN_DIR "/vireo-sim --sd " + card.root() + " --script " +
                                      card.root() + "/test.script --max-time 5000 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 1) << run.output;
        // One line end in all of stderr means the failure took one line and nothing else, such as
        // a decoder's warning, was printed.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_NE(run.output.find(": expected the next frame to equal \"" + golden + "\", " + c.found), std::string::npos)
            << run.output;
        // The frame is left beside the golden whatever stood in the golden's place, even a folder
        // or a FIFO: folder.png gives folder.actual.png.
        EXPECT_TRUE(fs::is_regular_file(dir / (fs::path(c.file).stem().string() + ".actual.png")));
    }
    // For children, ru_maxrss is the peak of the largest one waited for so far, not a sum, and on
    // Linux it is in kilobytes. It covers runs of earlier tests in this process too. The limit is
    // about 1 GB, while the bomb's picture would take 1.6 GB decoded and the huge one 3.6 GB.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 1'000'000) << "kilobytes at most in a run: the golden was decoded";
}

TEST(ScriptBench, LoaderCycleCarriesTheScriptIntoTheNextProgram) {
    Card card;
    fillCard(card);
    // The tap ends the menu; the demo it starts goes on with the rest of the script, and the
    // menu's request is still the run's last one.
    const SimRun run = runScript(card,
                                 Open + "tap \"Vireo Demo\"\nwait 30\nexpect shown\nexpect focused \"Show swatch\"\n"
                                        "expect next-load c.ovl\npress B\nwait 30\nexpect hidden\n",
                                 {"--loader", "--max-time", "8000"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.events("expect_failed").empty());
    // The passes are counted across both programs. All four expectations stand after the tap, so
    // they are judged while the demo has taken over or after B has hidden it.
    EXPECT_EQ(run.events("expect_passed").size(), 4u);
    const auto starts = run.events("program_start");
    // At least two, since the loader may start a program again after the demo. Only the second is
    // looked at, the one that the tap asked for.
    ASSERT_GE(starts.size(), 2u);
    EXPECT_NE(starts[1].value("program", "").find("vireo-demo"), std::string::npos);
}

// Runs with --loader, where the end of one program would normally lead to the next, and closes
// once with the menu open and once before it was ever shown. In both cases the log must hold one
// start, one request and one exit.
TEST(ScriptBench, CloseEndsTheProgramThroughItsClosePathAndTheLoaderCycleWithIt) {
    Card card;
    fillCard(card);
    // As when the window closes: no next program, shown or hidden.
    for (const std::string& script : {Open + "close\nwait 60\n", std::string("wait 30\nclose\n")}) {
        SCOPED_TRACE(script);
        const SimRun run = runScript(card, script, {"--loader", "--max-time", "5000"});
        EXPECT_EQ(run.status, 0) << run.stderrText;
        const auto requests = run.events("exit_request");
        ASSERT_EQ(requests.size(), 1u);
        // The reason tells a close asked for by the script from any other request to exit.
        EXPECT_EQ(requests[0].value("reason", ""), "script");
        EXPECT_EQ(run.events("program_start").size(), 1u);
        ASSERT_EQ(run.events("exit").size(), 1u);
        EXPECT_EQ(run.events("exit")[0].value("status", -1), 0);
        EXPECT_TRUE(run.events("stop").empty()) << "ended by the program, not a time limit";
    }
}

TEST(ScriptBench, AnExitRequestAtAnyFrameAroundAHideEndsTheProgramAtOnce) {
    Card card;
    fillCard(card);
    // B starts the five-frame fade-out once the poller has passed it on; the close lands at each
    // frame from before the fade to after the overlay is hidden, at every phase of the 20 ms
    // poll, and the program still ends through its shutdown within two frames.
    for (int frame = 0; frame <= 14; frame++) {
        SCOPED_TRACE("close " + std::to_string(frame) + " frames after B");
        const SimRun run = runScript(card, Open + "press B\nwait " + std::to_string(frame) + "\nclose\nwait 120\n",
                                     {"--max-time", "8000"});
        EXPECT_EQ(run.status, 0) << run.stderrText;
        const auto requests = run.events("exit_request"), exits = run.events("exit");
        // Exactly one of each, asserted because their times are subtracted below. The long wait
        // after the close gives the program time to end by itself, which the missing kill and stop
        // events confirm.
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_EQ(exits.size(), 1u) << "the program ended on its own";
        EXPECT_EQ(exits[0].value("status", -1), 0);
        EXPECT_TRUE(run.events("kill").empty());
        EXPECT_TRUE(run.events("stop").empty()) << "ended by the program, not a time limit";
        // The times are in milliseconds, so two frames are 2 x 1000 / 60, about 33.3 ms.
        EXPECT_LE(exits[0].value("t", 0.0) - requests[0].value("t", 0.0), 2 * 1000.0 / 60) << "within two frames";
    }
}

TEST(ScriptBench, TreeLogShowsTheElementsInOrderWithTheFocus) {
    Card card;
    card.addOverlay("b.ovl", "Clock", "1.2.0");
    card.addOverlay("c.ovl", "Vireo Demo", "0.3.0");
    const SimRun plain = runScript(card, Open + "press DDOWN\nwait 60\n");
    EXPECT_TRUE(plain.events("tree").empty()) << "the tree is logged only when asked for";

    const SimRun run = runScript(card, Open + "press DDOWN\nwait 60\n", {"--log-tree"});
    const auto trees = run.events("tree");
    ASSERT_GE(trees.size(), 3u);
    // Each tree is compared with the one before it, without the time, which would differ in any
    // case. The two are copies, so erasing the time leaves the logged events as they were.
    for (size_t i = 1; i < trees.size(); i++) {
        auto a = trees[i - 1], b = trees[i];
        a.erase("t");
        b.erase("t");
        EXPECT_NE(a, b) << "an event only when something changed";
    }
    const auto& last = trees.back();
    EXPECT_TRUE(last.value("shown", false));
    const auto& root = last["root"];
    EXPECT_EQ(root.value("kind", ""), "frame");
    EXPECT_EQ(root.value("w", 0), 448);
    // The menu's frame has two children, a custom drawer first and the list second. That is why
    // the menu tests read the entries from index 1.
    ASSERT_EQ(root["children"].size(), 2u);
    EXPECT_EQ(root["children"][0].value("kind", ""), "custom-drawer");
    const auto& list = root["children"][1];
    EXPECT_EQ(list.value("kind", ""), "list");
    ASSERT_EQ(list["children"].size(), 2u);
    const auto& clock = list["children"][0];
    const auto& demo = list["children"][1];
    EXPECT_EQ(clock.value("text", ""), "Clock");
    EXPECT_EQ(clock.value("value", ""), "1.2.0");
    EXPECT_EQ(demo.value("text", ""), "Vireo Demo");
    // The default is the opposite of what is expected, so a missing field fails the check instead
    // of passing for an unfocused entry. The other flags here are read in the same way.
    EXPECT_FALSE(clock.value("focused", true));
    EXPECT_TRUE(demo.value("focused", false)) << "Down moved the focus to the second entry";
    // The rows touch: the second begins where the first ends, with no gap between them.
    EXPECT_EQ(demo.value("y", 0), clock.value("y", 0) + clock.value("h", 0));
    EXPECT_FALSE(last.contains("text")) << "no text where an element has none";
    // Hiding is logged too.
    const SimRun hidden = runScript(card, Open + "press B\nwait 30\n", {"--log-tree"});
    const auto hiddenTrees = hidden.events("tree");
    ASSERT_FALSE(hiddenTrees.empty());
    // The last event says the overlay is hidden and holds no root. Code that walks the logged
    // trees has to look at "shown" before it reaches for the root.
    EXPECT_FALSE(hiddenTrees.back().value("shown", true));
    EXPECT_FALSE(hiddenTrees.back().contains("root"));
}

// A list of more entries than a report writes out each time: the scripts still find every entry
// (in view or not, above or below), and the tree log holds the entries in view, not all of them.
TEST(ScriptBench, ALongListIsFoundWholeAndLoggedByItsView) {
    Card card;
    for (int i = 1; i <= 300; i++) {
        char file[16], name[16];
        std::snprintf(file, sizeof file, "d%03d.ovl", i);
        std::snprintf(name, sizeof name, "Entry %03d", i);
        // Entry 250 alone has the value 2.5, so finding that value proves that the script reached
        // this very entry far below the view, and not another one.
        card.addOverlay(file, name, i == 250 ? "2.5" : "1.0");
    }
    // The script goes down to entry 40, back up to entry 20, and then taps entry 2, which is above
    // the view by then. The request for d002.ovl shows that the tap landed on the right row after
    // the list had scrolled back.
    const SimRun run = runScript(card,
                                 Open + "expect value \"Entry 250\" 2.5\nselect \"Entry 040\"\nwait 60\n"
                                        "expect focused \"Entry 040\"\nexpect visible \"Entry 040\"\n"
                                        "select \"Entry 020\"\nwait 60\ntap \"Entry 002\"\nexpect next-load d002.ovl\n",
                                 {"--log-tree"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.events("expect_failed").empty());
    const auto trees = run.events("tree");
    ASSERT_FALSE(trees.empty());
    size_t logged = 0;
    for (const auto& tree : trees) {
        // Events logged while the menu is hidden have no root, and reading a missing key of a
        // constant JSON value is undefined, so they are passed over first.
        if (!tree.value("shown", false)) continue;
        const auto& list = tree["root"]["children"][1];
        ASSERT_EQ(list.value("kind", ""), "list");
        // The list reports its full length in "count" although it writes out just a few children.
        // The "index" of each child tells where it stands among the 300.
        EXPECT_EQ(list.value("count", 0), 300);
        EXPECT_LE(list["children"].size(), 12u) << "the entries in view and the focused one";
        // Adds up the children over all trees, so that the check after the loop fails if every
        // tree was hidden or empty and the checks in here judged nothing.
        logged += list["children"].size();
        for (const auto& entry : list["children"]) EXPECT_TRUE(entry.contains("index"));
    }
    EXPECT_GT(logged, 0u);
}

/// An author's own element: a coloured row that describes itself, optionally (and wrongly) as its
/// own child.
class Swatch : public vro::elm::Element {
public:
    explicit Swatch(bool cyclic) : m_cyclic(cyclic) {}
    // Takes the focus from whichever side it comes. Without this, "select Red" in the script could
    // not put the focus on the row.
    Element* requestFocus(Element*, vro::FocusDirection) override { return this; }
    void draw(vro::gfx::Renderer* r) override { r->drawRect(getX(), getY(), getWidth(), getHeight(), vro::Color(0xF00F)); }
    // Keeps the position and width it has already been given and sets only its own height, 70.
    void layout(u16, u16, u16, u16) override { setBoundaries(getX(), getY(), getWidth(), 70); }
    // This is what scripts and the tree log get to know of the element: "expect visible Red" finds
    // it by the text given here, as drawing puts out no text at all.
    void describe(vro::elm::Description& out) override {
        out.kind = "swatch";
        out.text = "Red";
        out.value = "on";
        // Lists the element among its own children, so whoever follows the description meets the
        // same element again at each level. Only a limit on the depth ends that.
        if (m_cyclic) out.children.push_back(this);
    }

private:
    bool m_cyclic;
};

// Set by the test before each run and read when the screen is built. The framework makes the
// screen from its type, with no argument that could carry the choice.
bool g_cyclic = false;

class SwatchGui : public vro::Gui {
public:
    // The swatch is the list's second item, and the test reads it from that place in the logged
    // tree. Elements are made with new and handed to the list, and the list to the frame; nothing
    // here deletes them.
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(97);
        auto* list = new vro::elm::List();
        list->addItem(new vro::elm::ListItem("First"));
        list->addItem(new Swatch(g_cyclic));
        frame->setContent(list);
        return frame;
    }
};

class SwatchOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<SwatchGui>(); }
};

// Counts levels, not nodes: a node without children gives 1, and a parent one more than its
// deepest child. A frame with a list of plain rows gives 3.
size_t depthOf(const nlohmann::json& node) {
    size_t deepest = 0;
    if (node.contains("children"))
        for (const auto& child : node["children"]) deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
}

// Runs the same script on an ordinary element and on one that contains itself. The time limit ends
// each run, so the exit status is not judged, only the events.
TEST(ScriptBench, AnAuthorsElementIsFoundByWhatItDescribes) {
    for (bool cyclic : {false, true}) {
        SCOPED_TRACE(cyclic ? "describes itself as its own child" : "an ordinary element");
        g_cyclic = cyclic;
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.scriptText = "wait 5\nexpect visible Red\nselect Red\nexpect focused Red\n";
        config.logTree = true;
        config.maxTimeMs = 1500;  // the overlay stays open
        const ConsoleRun run = runInChild(config, [](int argc, char** argv) {
            return vro::loop<SwatchOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv);
        }, {"program", "--skipCombo"});
        EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
        // Visible and focused; the select between them leaves no event of its own when it works.
        EXPECT_EQ(run.events("expect_passed").size(), 2u);
        const auto trees = run.events("tree");
        ASSERT_FALSE(trees.empty());
        // Here the list is the frame's first child, unlike in the menu, where a custom drawer
        // comes before it.
        const auto& swatch = trees.back()["root"]["children"][0]["children"][1];  // frame > list > swatch
        EXPECT_EQ(swatch.value("kind", ""), "swatch");
        EXPECT_EQ(swatch.value("value", ""), "on");
        EXPECT_TRUE(swatch.value("focused", false));
        // A cycle is cut at the framework's depth limit instead of hanging the program.
        EXPECT_LE(depthOf(trees.back()["root"]), 40u);
    }
}


/// A row above a row of buttons, and `g_rows` numbered rows below them.
size_t g_rows = 0;

class ButtonsGui : public vro::Gui {
public:
    // "Above" comes first and so gets the first focus, with the buttons right below it. With
    // g_rows at 1000 the numbered rows run from "Row 0" to "Row 999"; with 0 there are none.
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(97);
        auto* list = new vro::elm::List();
        list->addItem(new vro::elm::ListItem("Above"));
        list->addItem(new vro::elm::ButtonRow({{"Less", nullptr}, {"More", nullptr}, {"Most", nullptr}}));
        for (size_t i = 0; i < g_rows; i++) list->addItem(new vro::elm::ListItem("Row " + std::to_string(i)));
        frame->setContent(list);
        return frame;
    }
};

class ButtonsOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<ButtonsGui>(); }
};

// What select and tap reach from wherever the focus and the view are: a button of a row that
// does not hold the focus yet, and a row thousands of entries down a list.
TEST(ScriptBench, SelectReachesAButtonOfAnUnfocusedRowAndTapAnyRowOfALongList) {
    // Each case makes three checks. In the first, Most and then More are selected with the focus
    // back on Above in between, so the row of buttons is entered anew each time. In the second,
    // the missing "Row 900" shows that the view really is at the end and not spread over the list.
    const struct {
        const char* what;
        size_t rows;
        const char* script;
        size_t passed;
        int maxTimeMs;  // the overlay stays open
    } cases[] = {
        {"a later button of the row below the focus", 0,
         "wait 5\nexpect focused Above\nselect Most\nexpect focused Most\nselect Above\nselect More\nexpect focused More\n", 3, 2'000},
        {"a row far down a long list, and back", 1000,
         "wait 5\ntap \"Row 999\"\nwait 3\nexpect visible \"Row 999\"\nexpect absent \"Row 900\"\ntap \"Row 500\"\nwait 3\nexpect visible \"Row 500\"\n", 3, 40'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before the run, since the list is filled from it when the screen is built.
        g_rows = c.rows;
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.scriptText = c.script;
        config.maxTimeMs = c.maxTimeMs;
        const ConsoleRun run = runInChild(config, [](int argc, char** argv) {
            return vro::loop<ButtonsOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv);
        }, {"program", "--skipCombo"});
        EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
        EXPECT_EQ(run.events("expect_passed").size(), c.passed) << run.stderrText;
    }
}

/// The first node of `kind` with `text` in a tree, depth first; null when there is none.
const nlohmann::json* findNode(const nlohmann::json& node, const std::string& kind, const std::string& text) {
    if (node.value("kind", "") == kind && node.value("text", "") == text) return &node;
    if (node.contains("children"))
        for (const auto& child : node["children"])
            if (const nlohmann::json* found = findNode(child, kind, text)) return found;
    return nullptr;
}

TEST(ScriptBench, TheGallerysElementsAreFoundByWhatTheyShow) {
    Card card;
    const std::string script = card.root() + "/gallery.script";
    // A steps the choice from Normal to Hard; the tap lands in the middle of the labelled bar's
    // row, which is on its track ((216 - 97) / 268 of the way along); the named steps move one on.
    // A header cut on screen is found by its whole title.
    std::ofstream(script) << "wait 20\nselect Difficulty\nexpect focused Difficulty\npress A\nwait 3\n"
                             "select Quality\nexpect focused Quality\npress DRIGHT\nwait 3\n"
                             "tap Volume\nwait 5\nselect \"Entry 1\"\nwait 30\n"
                             "expect visible \"A category header whose title is far too long for its row\"\n";
    // The card only lends its folder for the script here; it is not passed on as the SD card. What
    // follows "--" is the program to run and that program's own arguments.
    const SimRun run = runSimulator({"--script", script, "--log-tree", "--max-time", "3000", "--", "vireo-gallery",
                                     "--skipCombo"});
    EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
    EXPECT_EQ(run.events("expect_passed").size(), 3u) << run.stderrText;
    const auto trees = run.events("tree");
    ASSERT_FALSE(trees.empty());
    const nlohmann::json& root = trees.back()["root"];
    EXPECT_EQ(root.value("kind", ""), "overlay-frame");
    EXPECT_EQ(root.value("text", ""), "Gallery");
    EXPECT_EQ(root.value("value", ""), "Every element of the toolkit");
    struct Case {
        const char* kind;
        const char* text;
        const char* value;  // null: none
    };
    // The values are those left by the script: one step of the choice, a tap on the bar at (216 -
    // 97) / 268 = 0.444, shown as 44 %, and one named step. The header stands for elements that
    // have no value.
    const Case cases[] = {
        {"category-header", "Text", nullptr},
        {"choice", "Difficulty", "Hard"},
        {"labelled-track-bar", "Volume", "44 %"},
        {"named-step-track-bar", "Quality", "High"},
    };
    for (const Case& c : cases) {
        const nlohmann::json* node = findNode(root, c.kind, c.text);
        ASSERT_NE(node, nullptr) << c.kind << " " << c.text;
        // A missing value is read as "(none)" on both sides, so an element that should have none
        // fails if it reports even an empty one.
        EXPECT_EQ(node->value("value", "(none)"), c.value != nullptr ? c.value : "(none)") << c.kind;
        // The script ends with the focus on "Entry 1", so none of these may still hold it.
        EXPECT_FALSE(node->value("focused", true)) << c.kind;
    }
    // A text block describes its whole text, and its height holds its lines.
    bool sawBlock = false;
    for (const auto& child : root["children"][1]["children"]) {
        if (child.value("kind", "") != "text-block") continue;
        sawBlock = true;
        EXPECT_FALSE(child.value("text", "").empty());
        EXPECT_GT(child.value("h", 0), vro::style::TextBlockBaseline);
    }
    // The loop above checks nothing if the gallery has no text block, so finding one is checked
    // separately.
    EXPECT_TRUE(sawBlock);
}

// The gallery's dialog as a script meets it: select moves between its buttons (Left and Right,
// not Up and Down), A answers, and a tap on the footer's Back while it is open cancels it as B
// would, on the screen it is over.
TEST(ScriptBench, TheGallerysDialogIsAnsweredBySelectAndCancelledByTheFootersBack) {
    Card card;
    const std::string script = card.root() + "/dialog.script";
    // Used twice in the script: it moves to the entry, opens the dialog with A and waits 10 frames
    // before the buttons are judged.
    const std::string open = "select \"Delete the save\"\npress A\nwait 10\n";
    // The first time, the dialog is answered: the focus starts on Cancel, goes to Delete and on to
    // "Keep a copy", and A makes that the answer. The second time, it is cancelled by the touch at
    // (60, 690). The last lines show that the screen below is still open, with the focus back on
    // the entry that opened the dialog.
    std::ofstream(script) << "wait 20\npress X\nwait 10\nselect Dialog\npress A\nwait 10\n" << open
                          << "expect focused Cancel\nselect Delete\nexpect focused Delete\n"
                             "select \"Keep a copy\"\nexpect focused \"Keep a copy\"\npress A\nwait 10\n"
                             "expect value Answer \"Keep a copy\"\n"
                          << open << "expect visible Delete\ntouch 60 690\nwait 3\nlift\nwait 10\n"
                          << "expect shown\nexpect absent Delete\nexpect value Answer cancelled\n"
                             "expect focused \"Delete the save\"\n";
    const SimRun run = runSimulator({"--script", script, "--max-time", "4000", "--", "vireo-gallery", "--skipCombo"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
    EXPECT_EQ(run.events("expect_passed").size(), 9u) << run.stderrText;
}

/// The sample card's menu with its favourites and details switched on: the footer shows
/// "Y ★  X Info  − Settings" after Back and OK, the focus on Clock.
const std::string EntryActionsOn = Open + "press MINUS\nwait 10\nselect \"Favourites and details\"\npress A\nwait 5\n"
                                          "press B\nwait 10\nselect Clock\n";

/// A finger down at (x0, 690) in the footer, moved to (x1, 690), and lifted.
std::string footerTouch(int x0, int x1) {
    // The second touch comes without a lift between them, so it moves the same finger. With x0
    // equal to x1 it is a plain tap. The waits give the program frames in which to see each
    // position before the next step.
    return "touch " + std::to_string(x0) + " 690\nwait 3\ntouch " + std::to_string(x1) + " 690\nwait 3\nlift\nwait 10\n";
}

TEST(ScriptBench, TheMenusFooterHintsAreTappedLikeTheirButtons) {
    // The hints' middles in the footer: ★ 216, Info 284, Settings 368; beside them 440.
    const std::string settingsShown = "expect visible \"Favourites and details\"\n";
    // Checks first that the overlay is shown, because the entry would be missing from a hidden one
    // as well.
    const std::string settingsAbsent = "expect shown\nexpect absent \"Favourites and details\"\n";
    // A hint is pressed only when the finger goes down and comes up on it. From 340 to 395 it
    // stays within Settings and opens it; from 368 to 440 it leaves, and from 440 to 368 it began
    // elsewhere, so neither does anything. Sliding from Settings to the star must not press the
    // star either. A second tap on the star takes the mark off again.
    const struct {
        const char* what;
        std::string script;
    } cases[] = {
        {"Settings tapped by its text", settingsAbsent + "tap Settings\nwait 10\n" + settingsShown},
        {"Settings tapped where it is drawn", footerTouch(368, 368) + settingsShown},
        {"a finger slid within Settings", footerTouch(340, 395) + settingsShown},
        {"a finger slid off Settings", footerTouch(368, 440) + settingsAbsent + "expect visible Clock\n"},
        {"a finger slid from Settings onto the star", footerTouch(368, 216) + settingsAbsent + "expect absent \"★ Clock\"\n"},
        {"a finger slid onto Settings", footerTouch(440, 368) + settingsAbsent},
        {"the star tapped twice", footerTouch(216, 216) + "expect visible \"★ Clock\"\nexpect focused \"★ Clock\"\n" +
                                      footerTouch(216, 216) + "expect visible Clock\nexpect absent \"★ Clock\"\n"},
        {"the star on the focused entry", "select \"Fan Control\"\n" + footerTouch(216, 216) +
                                              "expect visible \"★ Fan Control\"\nexpect visible Clock\n"},
        {"Info tapped", "select \"Fan Control\"\n" + footerTouch(284, 284) + "expect visible Hide\nexpect visible Author\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These cases use no card of their own, so the script goes to the test folder, and each
        // case overwrites the one before.
        const std::string script = testing::TempDir() + "footer.script";
        std::ofstream(script) << EntryActionsOn << c.script;
        const SimRun run = runSimulator({"--check-damage", "--script", script, "--max-time", "4000"});
        EXPECT_EQ(run.status, 0) << run.stderrText;
        EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
        // The cases have different numbers of expectations, so this only makes sure that the
        // script got as far as judging something.
        EXPECT_FALSE(run.events("expect_passed").empty());
    }
}

}  // namespace

/// A choice whose selection the overlay keeps in its settings file, saved at each step.
class UnitsGui : public vro::Gui {
public:
    // Builds the choice from the saved index, or from 0, which is Celsius, when nothing has been
    // saved. A new run therefore starts where the last one stopped.
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("Units");
        auto* list = new vro::elm::List();
        list->addItem(new vro::elm::CategoryHeader("Display"));
        auto* units = new vro::elm::ChoiceListItem("Units", {"Celsius", "Fahrenheit", "Kelvin"},
                                                   static_cast<size_t>(m_settings.getInt("display", "units", 0)));
        // The listener holds `this` and uses m_settings, so this screen has to outlive the item.
        // Saving at each step puts the choice on the card at once, with no need for an orderly end
        // of the program.
        units->setChoiceChangedListener([this](size_t index, const std::string&) {
            m_settings.setInt("display", "units", static_cast<s64>(index));
            m_settings.save();
        });
        list->addItem(units);
        frame->setContent(list);
        return frame;
    }

private:
    vro::Settings m_settings{"units"};
};

class UnitsOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<UnitsGui>(); }
};

TEST(ScriptBench, ASettingSavedInOneRunIsShownByTheNext) {
    Card card;
    // Every call starts a new child process on the same card, so the settings file on that card is
    // the only thing that carries the choice from one call to the next.
    const auto run = [&](const std::string& script) {
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.sdRoot = card.root();
        config.scriptText = script;
        return runInChild(config, [](int argc, char** argv) {
            return vro::loop<UnitsOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv);
        }, {"program", "--skipCombo"});
    };
    // The tap steps the choice from index 0 to index 1, Celsius to Fahrenheit, and thereby saves
    // it.
    const ConsoleRun first = run("wait 5\nexpect value Units Celsius\ntap Units\nexpect value Units Fahrenheit\n");
    EXPECT_TRUE(first.events("expect_failed").empty()) << first.stderrText;
    EXPECT_EQ(first.events("expect_passed").size(), 2u);
    // Nothing is pressed in this run, so Fahrenheit can only come from the saved file.
    const ConsoleRun second = run("wait 5\nexpect value Units Fahrenheit\n");
    EXPECT_TRUE(second.events("expect_failed").empty()) << second.stderrText;
    EXPECT_EQ(second.events("expect_passed").size(), 1u);
    // The frame titled "Units" shows no value, so the choice is the one judged; a header has none.
    for (const auto& [script, found] : {std::pair{"wait 5\nexpect value Units Celsius\n", "it showing \"Fahrenheit\""},
                                        std::pair{"wait 5\nexpect value Display On\n", "it without a value"}}) {
        // Both scripts are meant to fail, and what they report as found is compared whole. The
        // first wants the old value from an item that shows another, the second a value from a
        // header.
        const ConsoleRun failing = run(script);
        ASSERT_EQ(failing.events("expect_failed").size(), 1u) << script;
        EXPECT_EQ(failing.events("expect_failed")[0].value("found", ""), found);
    }
}

/// A row counting the Y presses it took while focused, under a footer hint for Y given either
/// as the plain text or as an action.
class StarsGui : public vro::Gui {
public:
    explicit StarsGui(bool asAction) : m_asAction(asAction) {}
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("Stars");
        // The same hint for Y is given in two forms, as an action that names its button or as text
        // that merely shows the symbol. The row and its listener are the same for both, so any
        // difference in the count comes from the footer.
        if (m_asAction)
            frame->setFooterActions(std::nullopt, std::nullopt, {{HidNpadButton_Y, "Star"}});
        else
            frame->setFooterHints(std::nullopt, std::nullopt, "\uE0A3 Star");
        auto* list = new vro::elm::List();
        auto* row = new vro::elm::ListItem("Starred", "0");
        // Gets the pressed keys as a bit mask. Returning false for anything but Y leaves those
        // keys to the framework, and true marks the press as taken. The row shows the new count at
        // once, which is what the script reads.
        row->setClickListener([this, row](u64 keys) {
            if ((keys & HidNpadButton_Y) == 0) return false;
            row->setValue(std::to_string(++m_stars));
            return true;
        });
        list->addItem(row);
        frame->setContent(list);
        return frame;
    }

private:
    bool m_asAction;
    int m_stars = 0;
};

class StarsOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<StarsGui>(asAction); }
    // Static because vro::loop makes the overlay from its type alone and passes no arguments. It
    // has to be set before the loop starts.
    static inline bool asAction = false;
};

TEST(ScriptBench, OnlyAFooterHintGivenAsAnActionIsTappable) {
    for (const bool asAction : {false, true}) {
        SCOPED_TRACE(asAction ? "as an action" : "as text");
        vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
        config.checkDamage = true;
        // Touches the middle of the hint while the row has the focus. As an action, the touch acts
        // like Y and the count goes to 1; as text, it does nothing and the count stays at 0.
        config.scriptText = "wait 5\nexpect focused Starred\ntouch 216 690\nwait 3\nlift\nwait 10\n"
                            "expect value Starred " + std::string(asAction ? "1" : "0") + "\n";
        // The flag is set inside the function that the child runs, just before the loop creates
        // the overlay that reads it.
        const ConsoleRun run = runInChild(config, [asAction](int argc, char** argv) {
            StarsOverlay::asAction = asAction;
            return vro::loop<StarsOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv);
        }, {"program", "--skipCombo"});
        EXPECT_EQ(run.status, 0) << run.stderrText;
        EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
        EXPECT_EQ(run.events("expect_passed").size(), 2u) << run.stderrText;
    }
}
