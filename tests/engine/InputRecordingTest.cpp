/*
 * Checks the text format that carries recorded input from InputRecorder to InputReplay. The
 * recorder writes an optional seed and scene, then steps, keys and clicks by frame, and close adds
 * the last frame; the replay parses this and answers by frame number. Besides the round trip, the
 * tests cover files with keys alone, malformed or huge input whose error output must stay small,
 * and write failures.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/InputRecording.h"
#include "engine/base/Log.h"
#include "engine/core/Input.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Feeds frames 1 to upTo, each into a fresh InputState, so an entry such as "2 Up down" names the
// very frame that delivered the event.
std::vector<std::string> keysAt(const InputReplay& replay, uint64_t upTo) {
    std::vector<std::string> seen;
    for (uint64_t f = 1; f <= upTo; ++f) {
        InputState in;
        replay.feed(f, in);
        for (const auto& e : in.pendingKeys())
            seen.push_back(std::to_string(f) + " " + std::string(keyName(e.key)) +
                           (e.down ? " down" : " up"));
    }
    return seen;
}

class InputRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("oc-rec-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    testing_support::Harness h;
    std::filesystem::path dir;
};

TEST_F(InputRecordingTest, ParsesGoodLinesAndLogsBadOnes) {
    // Comments and blank lines count towards the line numbers, so the bad lines are 5, 6 and 7.
    // The good ones, 1, 2 and 8, are still kept although parse returns false, which makes 3
    // events.
    std::istringstream src(
        "3 Tab down\n4 Left Shift down\n# comment\n\nfive Tab up\n6 Tab sideways\n7 Nope down\n9 Tab up\n");
    InputReplay replay;
    EXPECT_FALSE(replay.parse(src, "rec"));
    EXPECT_EQ(replay.eventCount(), 3u);
    EXPECT_TRUE(h.loggedError("rec:5"));
    EXPECT_TRUE(h.loggedError("rec:6"));
    EXPECT_TRUE(h.loggedError("rec:7"));
    EXPECT_TRUE(h.loggedError("rec: 3 bad lines"));
    InputState in;
    replay.feed(4, in);
    // Fed events are only pending until beginFrame turns them into the state that getKeyDown
    // reads.
    in.beginFrame(0.016f);
    EXPECT_TRUE(in.getKeyDown(Key::LeftShift));
}

TEST_F(InputRecordingTest, OldPlainKeyFilesStillReplay) {
    // The first line ends in CR LF and the others in LF alone; the carriage return must not become
    // part of the word "down".
    std::istringstream src("2 Up down\r\n5 Up up\n5 Space down\n");
    InputReplay replay;
    ASSERT_TRUE(replay.parse(src, "old"));
    EXPECT_EQ(keysAt(replay, 6), (std::vector<std::string>{"2 Up down", "5 Up up", "5 Space down"}));
    EXPECT_FALSE(replay.seed());
    EXPECT_EQ(replay.startScene(), "");
    EXPECT_FALSE(replay.stepFor(3));
    EXPECT_FALSE(replay.endFrame());
}

TEST_F(InputRecordingTest, RecordThenReplayGivesHeaderStepsKeysAndClicks) {
    const auto file = dir / "rec.txt";
    {
        InputRecorder rec;
        // The seed is odd and far above 2^53, so a detour through a double would change it and
        // fail the comparison below.
        ASSERT_TRUE(rec.open(file, 987654321987654321ull, "FreeMap"));
        rec.recordStep(1, 1.f / 60.f);
        rec.recordStep(2, 1.f / 60.f);  // unchanged: no line
        rec.record(2, {{Key::Up, true}});
        rec.recordStep(3, 0.0173219f);
        rec.recordClick(4, "Play Button");
        rec.record(5, {{Key::Up, false}, {Key::LeftShift, true}});
        ASSERT_TRUE(rec.close(9));
    }
    InputReplay replay;
    ASSERT_TRUE(replay.load(file));
    EXPECT_EQ(replay.seed(), 987654321987654321ull);
    EXPECT_EQ(replay.startScene(), "FreeMap");
    EXPECT_EQ(replay.endFrame(), 9u);
    EXPECT_EQ(replay.stepFor(1), 1.f / 60.f);
    EXPECT_EQ(replay.stepFor(2), 1.f / 60.f);
    EXPECT_EQ(replay.stepFor(3), 0.0173219f);  // bit-exact, or a replay drifts
    // A step holds until another replaces it: frame 8 has no line of its own and still gets the
    // value from frame 3, just as frame 2 gets that of frame 1.
    EXPECT_EQ(replay.stepFor(8), 0.0173219f);
    EXPECT_EQ(replay.clicksFor(4), std::vector<std::string>{"Play Button"});
    EXPECT_TRUE(replay.clicksFor(5).empty());
    EXPECT_EQ(keysAt(replay, 8), (std::vector<std::string>{"2 Up down", "5 Up up", "5 Left Shift down"}));
}

TEST_F(InputRecordingTest, HostileFilesAreBoundedAndReportedBriefly) {
    struct Case {
        std::string name;
        std::string content;
        std::string expectedError;
    };
    std::string many;
    for (int i = 0; i < 300000; ++i) many += "garbage line " + std::to_string(i) + "\n";
    // Holds each byte value once, the newline included, so the first line breaks off after byte 9.
    // Its report must show the leading bytes as escapes.
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    const std::vector<Case> cases = {
        {"many", many, "300000 bad lines"},
        {"long", "1 Up down\n" + std::string(5'000'000, 'x') + "\n2 Up up\n", "line longer than 4096 bytes"},
        {"binary", "1 " + binary + "\n", "\\x00\\x01\\x02"},
        {"frame0", "0 Up down\n", "frame 0 never plays"},
        {"badstep", "3 dt -1\n", "(0, 1]"},
        {"twoseeds", "seed 1\nseed 2\n", "a second seed line"},
    };
    for (const Case& c : cases) {
        Log::startCapture();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before load opens it.
        std::ofstream(dir / c.name, std::ios::binary) << c.content;
        InputReplay replay;
        EXPECT_FALSE(replay.load(dir / c.name)) << c.name;
        EXPECT_TRUE(h.loggedError(c.expectedError)) << c.name;
        // Never more than the first few bad lines, each short and printable.
        size_t lines = 0;
        for (const auto& l : Log::captured()) {
            ++lines;
            EXPECT_LT(l.text.size(), 400u) << c.name;
            for (unsigned char ch : l.text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << c.name;
        }
        // The one extra line is for the closing summary, such as "300000 bad lines".
        EXPECT_LE(lines, static_cast<size_t>(InputReplay::kReportedBadLines) + 1) << c.name;
    }
}

TEST_F(InputRecordingTest, NonRegularAndOversizedFilesAreRefused) {
    struct Case {
        std::filesystem::path path;
        std::string expectedError;
    };
    {
        std::ofstream big(dir / "big");
        // Seeking past the end and writing one byte gives a file of kMaxBytes + 2 bytes without
        // writing the content in between.
        big.seekp(static_cast<std::streamoff>(InputReplay::kMaxBytes) + 1);
        big << '\n';
    }
    // /dev/zero never reaches an end, so it has to be refused by its file type and not by reading
    // up to the size limit.
    for (const Case& c : std::vector<Case>{{dir, "not a regular file"},
                                           {"/dev/zero", "not a regular file"},
                                           {dir / "missing", "no such file"},
                                           {dir / "big", "larger than 64 MiB"}}) {
        Log::startCapture();
        InputReplay replay;
        EXPECT_FALSE(replay.load(c.path)) << c.path;
        EXPECT_TRUE(h.loggedError(c.expectedError)) << c.path;
    }
}

TEST_F(InputRecordingTest, WriteFailuresAreReported) {
    InputRecorder full;
    // /dev/full can be opened but fails writes for lack of space, so open must push the header out
    // at once to return false here.
    EXPECT_FALSE(full.open("/dev/full", 1, "S"));
    EXPECT_TRUE(h.loggedError("/dev/full"));
    InputRecorder missing;
    EXPECT_FALSE(missing.open(dir / "no" / "such" / "rec.txt", 1, "S"));
    InputRecorder plain;
    ASSERT_TRUE(plain.open("/dev/full"));  // no header yet: the failure shows on the first flush
    plain.record(1, {{Key::Up, true}});
    // The failure is already known before close, so record itself has to flush, and close must
    // still report it.
    EXPECT_TRUE(plain.failed());
    EXPECT_FALSE(plain.close(2));
}

TEST(PrintableExcerpt, EscapesAndTruncates) {
    EXPECT_EQ(printableExcerpt("ab\x1b[2J\xff"), "ab\\x1b[2J\\xff");
    // The limit counts the characters kept and the dots come on top: 10 letters plus 3 dots.
    EXPECT_EQ(printableExcerpt(std::string(100, 'a'), 10), "aaaaaaaaaa...");
}

}  // namespace
