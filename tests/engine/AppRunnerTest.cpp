/*
 * Runs the real AppRunner for a few frames on a small scene and compares what the scene saw with
 * what the runner reports, logs and writes to disk. The fixture's run() builds a fresh world for
 * each run, and a component in the scene copies the keys and frame steps into the fixture's seen
 * when the application quits; button listeners write their clicks there directly. Recordings and
 * replays are plain text files in a temporary directory, so one run's output can be the next run's
 * input. Each run clears seen, so results needed later have to be copied first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/app/App.h"
#include "engine/app/InputRecording.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiFrame.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Notes each key press and release with the number of the frame in which update() saw it, and the
// length of each step.
struct KeyProbe : Component {
    std::vector<std::string> seen;
    std::vector<float> steps;
    void update() override {
        steps.push_back(Time::unscaledDeltaTime());
        // The keys are asked in this fixed order, so two presses in one frame are listed in the
        // order used here, not in that of the replay file.
        for (Key k : {Key::Up, Key::Tab, Key::LeftShift}) {
            if (Input::getKeyDown(k))
                seen.push_back(std::to_string(Time::frameCount()) + " " + std::string(keyName(k)) + " down");
            if (Input::getKeyUp(k))
                seen.push_back(std::to_string(Time::frameCount()) + " " + std::string(keyName(k)) + " up");
        }
    }
};

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened
// yields an empty string.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A scene with a key probe and two buttons; what they saw is copied out before shutdown destroys them.
class AppRunnerTest : public ::testing::Test {
protected:
    // Lives in the fixture, so it outlasts the world whose components fill it.
    struct Seen {
        std::vector<std::string> keys;
        std::vector<float> steps;
        std::vector<std::string> clicks;
    };
    // Holds plain pointers and owns neither end. The quit callback is the moment to copy, because
    // the probe still exists then.
    struct Copier : Component {
        KeyProbe* p = nullptr;
        Seen* out = nullptr;
        void onApplicationQuit() override {
            out->keys = p->seen;
            out->steps = p->steps;
        }
    };

    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("oc-runner-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A run shuts its world down, so every run gets a world of its own.
    struct Run {
        int exitCode = 0;
        uint64_t frames = 0;
        double clock = 0;
        std::string hash;
        // Matches a line of any level, whereas loggedError also requires the line to be an error.
        bool logged(std::string_view needle) const {
            for (const auto& l : log)
                if (l.text.find(needle) != std::string::npos) return true;
            return false;
        }
        bool loggedError(std::string_view needle) const {
            for (const auto& l : log)
                if (l.level == LogLevel::Error && l.text.find(needle) != std::string::npos) return true;
            return false;
        }
        std::vector<Log::Line> log;
    };
    // Loads the scene, lets the runner go to its end, then collects the results while the harness
    // and its world object are still alive. Without a front end the run depends on the options and
    // the replay alone.
    Run run(const AppOptions& o, FrontEnd* frontEnd = nullptr) {
        // Clears what the previous run left, as the button listeners append to the list.
        seen = {};
        testing_support::Harness h;
        h.addScene(0, "S", [this](World&) {
            auto* copier = GameObject::create("copier")->addComponent<Copier>();
            copier->p = GameObject::create("probe")->addComponent<KeyProbe>();
            copier->out = &seen;
            auto* canvas = GameObject::create("Canvas");
            canvas->addComponent<UiRect>();
            canvas->addComponent<Canvas>();
            // The two controls named Close are deliberate: a click by name cannot tell them apart.
            for (const char* name : {"Play", "Quit", "Close", "Close"}) {
                auto* b = GameObject::create(name, &canvas->transform())->addComponent<Button>();
                // The name is captured by value. It points to a string literal, so it stays valid
                // after the loop has ended.
                b->onClick.addListener([this, name] {
                    // Clicks arrive between two frames, before the counter moves on. A click meant
                    // for frame 4 comes while the counter still says 3, so one is added to name
                    // the frame it precedes.
                    seen.clicks.push_back(std::to_string(Time::frameCount() + 1) + " " + name);
                });
            }
            // Gives the tests a button that exists by name but is inactive.
            GameObject::create("Hidden")->addComponent<Button>()->gameObject().setActive(false);
        });
        h->loadSceneNow(0);
        // The scene is loaded before the runner is made, so frame 1 already finds the probe and
        // the buttons in place.
        AppRunner runner(h.world(), o, frontEnd);
        Run r;
        r.exitCode = runner.run();
        r.frames = runner.framesRun();
        r.clock = h->clock().unscaledTime;
        r.hash = runner.lastStateHash();
        r.log = Log::captured();
        return r;
    }

    // Sets only the mode and the frame limit; the step and everything else keep their defaults.
    AppOptions headless(uint64_t frames) {
        AppOptions o;
        o.headless = true;
        o.frames = frames;
        return o;
    }

    Seen seen;
    std::filesystem::path dir;
};

TEST_F(AppRunnerTest, RunnerReplaysAndRecordsAtFrameBoundaries) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // run opens it.
    std::ofstream(dir / "in.txt") << "3 Up down\n3 Tab down\n4 click Play\n6 Up up\n8 Left Shift down\n";
    AppOptions o = headless(10);
    o.seed = 42;
    o.replay = dir / "in.txt";
    o.record = dir / "out.txt";
    const Run r = run(o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.frames, 10u);
    EXPECT_EQ(seen.keys,
              (std::vector<std::string>{"3 Up down", "3 Tab down", "6 Up up", "8 Left Shift down"}));
    EXPECT_EQ(seen.clicks, std::vector<std::string>{"4 Play"});  // pressed at the boundary of frame 4
    // The step is written once, at frame 1, because it does not change afterwards. The end line
    // carries the number of the first frame that did not run: ten frames give 11.
    EXPECT_EQ(readAll(dir / "out.txt"),
              "# opencity recording 2\nseed 42\nscene S\n1 dt 0.016666668\n3 Up down\n3 Tab down\n"
              "4 click Play\n6 Up up\n8 Left Shift down\n11 end\n");
}

TEST_F(AppRunnerTest, SecondsRunTheirLengthOnTheFixedStep) {
    struct Case {
        std::vector<std::string> args;
        uint64_t frames;
        double clock;
    };
    // 1e-40 used to be taken as is: the clock never reached the end.
    for (const Case& c :
         std::vector<Case>{{{"--headless", "--seconds", "2", "--dt", "0.05"}, 40, 2.0},
                           {{"--headless", "--dt", "1e-40", "--seconds", "0.001"}, 10, 0.001}}) {
        // Goes through parse so that its clamping applies. A step of 1e-40 becomes 0.0001, and
        // 0.001 s then takes 10 frames; 2 s at 0.05 take 40.
        const AppOptions o = AppOptions::parse(c.args);
        ASSERT_EQ(o.error, "");
        const Run r = run(o);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.frames, c.frames);
        EXPECT_NEAR(r.clock, c.clock, 1e-4);
    }
}

TEST_F(AppRunnerTest, AReplayWithAnEndLineStopsThereAndForcesItsSteps) {
    // A step holds until the next dt line: frames 1 and 2 take 0.01, frames 3 and 4 take 0.03125.
    // The end at 5 means that four frames run, with no frame limit set.
    std::ofstream(dir / "in.txt") << "seed 9\nscene S\n1 dt 0.01\n3 dt 0.03125\n5 end\n";
    AppOptions o;
    o.headless = true;
    o.dt = 0.5f;  // overridden by the recorded steps
    o.replay = dir / "in.txt";
    const Run r = run(o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.frames, 4u);
    EXPECT_EQ(seen.steps, (std::vector<float>{0.01f, 0.01f, 0.03125f, 0.03125f}));
}

TEST_F(AppRunnerTest, JitteredStepsAreRecordedAndReplayedExactly) {
    AppOptions o = headless(30);
    o.dtJitter = 0.5f;
    o.record = dir / "jitter.txt";
    const Run recorded = run(o);
    ASSERT_EQ(recorded.exitCode, 0);
    // A copy, because the replay below clears and refills seen.
    const std::vector<float> steps = seen.steps;
    ASSERT_EQ(steps.size(), 30u);
    EXPECT_NE(steps.front(), steps.back()) << "the jitter varies the step";

    // Neither jitter nor a frame limit is set here, so both the steps and the length have to come
    // from the recording.
    AppOptions r;
    r.headless = true;
    r.replay = o.record;
    const Run replayed = run(r);
    ASSERT_EQ(replayed.exitCode, 0);
    EXPECT_EQ(replayed.frames, 30u);
    // Compared without tolerance: the steps must survive being written as text and read back to
    // the last bit, or a replay would drift.
    EXPECT_EQ(seen.steps, steps);
    EXPECT_EQ(replayed.clock, recorded.clock);
}

// A front end without a window: the real UI bridge lays the controls out, and on one frame a pointer
// click lands on the named button, as the painter would report it.
struct ClickingFrontEnd : FrontEnd {
    // The frame after whose drawing the click happens, as counted by the world's clock.
    uint64_t clickAfterFrame = 0;
    std::string target;
    UiBridge bridge;
    ui::Frame frame;
    std::vector<UiClick> clicks;
    bool pumpEvents(World&) override { return true; }
    bool present(World& world, const std::filesystem::path*) override {
        bridge.collect(world, 1280, 720, frame);
        std::vector<ui::Event> events;
        if (world.clock().frameCount == clickAfterFrame) {
            // The last control of the name, which may not be the one a replay finds first.
            Button* hit = nullptr;
            // No break on a match, so the last one found stays in hit. It remains null when no
            // button has the name, and then no event is sent.
            for (Button* b : world.findObjectsOfType<Button>())
                if (b->gameObject().name() == target) hit = b;
            if (hit) events.push_back({hit->instanceId(), ui::Event::Kind::Clicked});
        }
        // Called on each frame, with or without events; the clicks it reports gather in the list
        // until the runner takes them.
        bridge.apply(events, &clicks);
        return true;
    }
    // Hands the clicks over and leaves an empty list behind, so none is delivered twice.
    std::vector<UiClick> takeUiClicks() override { return std::exchange(clicks, {}); }
};

TEST_F(AppRunnerTest, UiClicksAreRecordedBeforeTheNextFrameAndReplayThere) {
    ClickingFrontEnd ui;
    ui.clickAfterFrame = 4;
    ui.target = "Quit";
    AppOptions o = headless(8);
    o.headless = false;
    o.dtGiven = true;
    o.record = dir / "ui.txt";
    const Run recorded = run(o, &ui);
    ASSERT_EQ(recorded.exitCode, 0);
    EXPECT_EQ(seen.clicks, std::vector<std::string>{"5 Quit"});  // clicked while frame 4 was shown
    // The click came while frame 4 was shown, so it is written for frame 5, the first frame that
    // can react to it.
    EXPECT_NE(readAll(dir / "ui.txt").find("\n5 click Quit\n"), std::string::npos) << readAll(dir / "ui.txt");

    EXPECT_FALSE(recorded.logged("not the first active one"));

    AppOptions r;
    r.headless = true;
    r.replay = o.record;
    // The replay has no front end: the click comes from the file alone and must land on the same
    // frame.
    ASSERT_EQ(run(r).exitCode, 0);
    EXPECT_EQ(seen.clicks, std::vector<std::string>{"5 Quit"});

    // Of two controls of one name, a click on the second is recorded with a warning.
    ui.target = "Close";
    // The front end clicks the last button called Close, while a replay presses the first active
    // one. The recording would therefore replay differently, and the log has to say so.
    EXPECT_TRUE(run(o, &ui).logged("the clicked control Close is not the first active one"));
}

// A replayed click that finds no active control ends the run with exit code 1 and an error naming
// the control. An inactive button counts the same as a missing one.
TEST_F(AppRunnerTest, ClickLinesPressTheFirstActiveControlOrFail) {
    struct Case {
        std::string line;
        int exitCode;
        std::vector<std::string> clicks;
        std::string error;
    };
    for (const Case& c :
         std::vector<Case>{{"2 click Quit\n", 0, {"2 Quit"}, ""},
                           {"2 click Hidden\n", 1, {}, "no active UI control named Hidden"},
                           {"2 click Nowhere\n", 1, {}, "no active UI control named Nowhere"}}) {
        std::ofstream(dir / "clicks.txt") << c.line;
        AppOptions o = headless(3);
        o.replay = dir / "clicks.txt";
        const Run r = run(o);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.line;
        EXPECT_EQ(seen.clicks, c.clicks) << c.line;
        if (!c.error.empty()) {
            EXPECT_TRUE(r.loggedError(c.error)) << c.line;
        }
    }
}

TEST_F(AppRunnerTest, RecordingOverTheReplayIsRefusedByPathAndByInode) {
    const std::string lines = "3 Up down\n";
    std::ofstream(dir / "in.txt") << lines;
    // A second name for the same file, which comparing paths alone would not reveal.
    std::filesystem::create_hard_link(dir / "in.txt", dir / "link.txt");
    // The same path, the same path spelled with an extra dot, and the hard link all lead to the
    // replay file.
    for (const auto& target : {dir / "in.txt", dir / "." / "in.txt", dir / "link.txt"}) {
        AppOptions o = headless(5);
        o.replay = dir / "in.txt";
        o.record = target;
        const Run r = run(o);
        EXPECT_EQ(r.exitCode, 1) << target;
        EXPECT_TRUE(r.loggedError("refusing to overwrite")) << target;
        // The refusal has to come before the file is opened for writing, since opening it would
        // already empty it.
        EXPECT_EQ(readAll(dir / "in.txt"), lines) << target;
    }
}

TEST_F(AppRunnerTest, UnusableReplayOrRecordingFailsCleanly) {
    struct Case {
        std::filesystem::path replay, record;
        std::string error;
    };
    // An empty path leaves that option unused. The rows are a replay that does not exist, one that
    // is a directory, a recording to a device that opens but fails each write for lack of space,
    // and a recording into a directory that does not exist.
    for (const Case& c : std::vector<Case>{{dir / "missing.txt", {}, "missing.txt"},
                                           {dir, {}, "not a regular file"},
                                           {{}, "/dev/full", "/dev/full"},
                                           {{}, dir / "no" / "dir" / "rec.txt", "rec.txt"}}) {
        AppOptions o = headless(3);
        o.replay = c.replay;
        o.record = c.record;
        const Run r = run(o);
        EXPECT_EQ(r.exitCode, 1) << c.error;
        EXPECT_TRUE(r.loggedError(c.error)) << c.error;
    }
}

// Makes one change at a time and compares with the hash taken just before it, so each difference
// has a single cause.
TEST(StateHashTest, FollowsBodiesAndPrefs) {
    testing_support::Harness h;
    const std::string before = stateHash(h.world());
    EXPECT_EQ(before.size(), 16u);
    // Hashing twice without a change gives the same text, so taking the hash does not alter the
    // world.
    EXPECT_EQ(stateHash(h.world()), before);
    h->prefs().setInt("Money", 5);
    const std::string withPref = stateHash(h.world());
    EXPECT_NE(withPref, before);
    auto* body = GameObject::create("box")->addComponent<Rigidbody>();
    EXPECT_NE(stateHash(h.world()), withPref);
    // Taken again after the body was added, so the last check sees only its move.
    const std::string atRest = stateHash(h.world());
    body->setPosition({0, 5, 0});
    EXPECT_NE(stateHash(h.world()), atRest);
}

TEST_F(AppRunnerTest, StateHashIsPrintedAtTheEnd) {
    AppOptions o = headless(2);
    o.stateHash = true;
    // Capturing starts before the run and the whole output is compared, so any other text on
    // standard output would fail the test as well.
    testing::internal::CaptureStdout();
    const Run r = run(o);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.hash.size(), 16u);
    EXPECT_EQ(out, "State hash: " + r.hash + "\n");
}

TEST_F(AppRunnerTest, RealtimePacesFramesToTheWallClock) {
    AppOptions o = headless(10);
    o.dt = 0.02f;
    o.realtime = true;
    // Taken before the world is built, so slow loading only adds to the measured time. There is no
    // upper bound, which keeps a busy machine from failing the test.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(o).exitCode, 0);
    // Ten frames of 20 ms cannot end before 200 ms of wall clock have passed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(195));
}

}  // namespace
