/*
 * Runs the game's frame loop from the first input to the shutdown of the world, with helpers that
 * compare paths and fingerprint the world's state. In each pass the window and any replay feed
 * input, the recorder takes down that input and the chosen step, the world ticks, and then the
 * picture is drawn or the thread sleeps. Clicks come out of drawing, so they wait in a list until
 * the next pass. A replay can be recorded again, since replay and recorder work side by side on
 * the same frame numbers.
 */
#include "engine/app/App.h"

#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include "engine/base/Log.h"
#include "engine/base/PrefsStore.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"

namespace engine {
namespace {
// Global because a signal handler is given no context of its own. The handler just sets it and the
// loop reads it between frames, so a tick in progress is finished first.
std::atomic<bool> gStopSignal{false};
void onSignal(int) {
    gStopSignal = true;
}
}  // namespace

// For two existing files, equivalent also sees through links. If it fails, or one file is not
// there yet, the normalised paths are compared, which works for path parts that do not exist.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
        const bool same = std::filesystem::equivalent(a, b, ec);
        if (!ec) return same;
    }
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

std::string stateHash(World& world) {
    std::string bytes;
    auto put = [&bytes](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    for (const Rigidbody* body : world.findObjectsOfType<Rigidbody>()) {
        const std::string& name = body->gameObject().name();
        // The terminating NUL goes in too, so that the end of a name is marked and does not run
        // into the pose bytes.
        put(name.data(), name.size() + 1);
        const Vec3 p = body->position();
        const Quat q = body->rotation();
        // Copied into an array so that the hash does not depend on how the vector and quaternion
        // lay out their members. The floats count bit by bit: even -0 in place of 0 changes the
        // hash.
        const float pose[7] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z};
        put(pose, sizeof pose);
    }
    bytes += world.prefs().dumpText();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
    return hex;
}

AppRunner::AppRunner(World& world, const AppOptions& options, FrontEnd* frontEnd)
    : world_(world), options_(options), frontEnd_(frontEnd) {}

// Buttons are searched before toggles, so a button wins when both share a name. Whether the
// control is interactable is left to pressControl.
Component* AppRunner::findControl(const std::string& name) const {
    for (Button* b : world_.findObjectsOfType<Button>())
        if (b->gameObject().name() == name && b->isActiveAndEnabled()) return b;
    for (Toggle* t : world_.findObjectsOfType<Toggle>())
        if (t->gameObject().name() == name && t->isActiveAndEnabled()) return t;
    return nullptr;
}

// A false return does not stop the replay; run() goes on and returns 1 at the end.
bool AppRunner::pressControl(const std::string& name, uint64_t frame) {
    const std::string where = "Replay: frame " + std::to_string(frame) + ": ";
    Component* c = findControl(name);
    if (!c) {
        Log::error(where + "no active UI control named " + name);
        return false;
    }
    if (auto* b = dynamic_cast<Button*>(c)) {
        if (!b->interactable) {
            Log::error(where + "the button " + name + " is not interactable");
            return false;
        }
        b->click();
        return true;
    }
    // findControl returns nothing but buttons and toggles, so what is not a button must be a
    // toggle. A new kind of control there needs its own branch here.
    auto* t = static_cast<Toggle*>(c);
    if (!t->interactable) {
        Log::error(where + "the toggle " + name + " is not interactable");
        return false;
    }
    t->setIsOn(!t->isOn());
    return true;
}

// Appends to the list, so clicks still waiting from an earlier call are kept.
void AppRunner::takeUiClicks(std::vector<std::string>& into) {
    if (!frontEnd_) return;
    for (UiClick& click : frontEnd_->takeUiClicks()) {
        // A replay presses the first active control of the name; say so when that is another one.
        const Component* first = findControl(click.name);
        if (!options_.record.empty() && (!first || first->instanceId() != click.controlId))
            Log::message("Recording: the clicked control " + click.name +
                         " is not the first active one of that name; the replay will press that one");
        into.push_back(std::move(click.name));
    }
}

int AppRunner::run() {
    // Clears a signal left from an earlier run in this process, which would end this one at once.
    gStopSignal = false;
    if (!options_.replay.empty() && !options_.record.empty() && sameFile(options_.replay, options_.record)) {
        Log::error("--record " + options_.record.string() +
                   " is the file being replayed; refusing to overwrite it");
        return 1;
    }
    if (!replay_ && !options_.replay.empty()) {
        InputReplay loaded;
        if (!loaded.load(options_.replay)) return 1;
        replay_ = std::move(loaded);
    }
    InputRecorder recorder;
    if (!options_.record.empty() && !recorder.open(options_.record, options_.seed, world_.activeSceneName()))
        return 1;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const bool fixedStep = !frontEnd_ || options_.dtGiven;
    // A replay without a length of its own stops where the recorded run stopped.
    const std::optional<uint64_t> stopBefore =
        !options_.frames && !options_.seconds && replay_ ? replay_->endFrame() : std::nullopt;
    std::mt19937 jitterSource(std::random_device{}());
    std::uniform_real_distribution<float> jitter(-options_.dtJitter, options_.dtJitter);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto deadline = last;
    int exitCode = 0;
    bool screenshotTaken = false;
    std::vector<std::string> uiClicks;
    // Asked twice per pass: at the top to leave the loop, and after the tick to know that this
    // picture is the last. With --frames 3 the third tick makes frames_ 3, the screenshot is taken
    // and the next pass breaks; --frames 0 ticks nothing. The 1e-9 absorbs rounding in the summed
    // clock.
    auto lastFrameReached = [&] {
        return (options_.frames && frames_ >= *options_.frames) ||
               (options_.seconds && world_.clock().unscaledTime + 1e-9 >= *options_.seconds);
    };
    while (!world_.quitRequested() && !gStopSignal) {
        if (lastFrameReached()) break;
        // The frame about to be ticked; replay, recorder and error messages all count by this
        // number.
        const uint64_t frame = world_.clock().frameCount + 1;
        if (stopBefore && frame >= *stopBefore) break;
        if (frontEnd_ && !frontEnd_->pumpEvents(world_)) break;
        // Clicks of the last frame's UI were handled as it was drawn; they belong before this frame.
        for (const std::string& name : uiClicks) recorder.recordClick(frame, name);
        uiClicks.clear();
        if (replay_) {
            replay_->feed(frame, world_.input());
            for (const std::string& name : replay_->clicksFor(frame)) {
                if (pressControl(name, frame))
                    recorder.recordClick(frame, name);
                else
                    exitCode = 1;
            }
        }
        // Comes after the replay has fed its input, so that recording a replay keeps the replayed
        // keys as well.
        recorder.record(frame, world_.input().pendingKeys());
        // The step has up to three sources and the last one wins: the configured step, then
        // measured time or jitter, then the replay's recorded step. The final value goes to
        // recordStep, so the recording of a jittered run holds the steps really taken.
        float dt = options_.dt;
        if (!fixedStep) {
            const auto now = Clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
            if (dt > 0.25f) dt = 0.25f;  // a stall (debugger, window drag) must not fling the cars
        } else if (options_.dtJitter > 0) {
            // A jitter of 0.5 on a step of 0.02 gives steps between 0.01 and 0.03.
            dt *= 1.f + jitter(jitterSource);
        }
        if (replay_)
            if (auto recorded = replay_->stepFor(frame)) dt = *recorded;
        recorder.recordStep(frame, dt);
        const auto tickStart = Clock::now();
        world_.tick(dt);
        const double tickSeconds = std::chrono::duration<double>(Clock::now() - tickStart).count();
        ++frames_;
        // The first seconds (models made, the traffic filling its ring) are kept apart from the rest.
        if (world_.clock().time > kTickWarmUpSeconds) {
            tickSecondsAfterWarmUp_ += tickSeconds;
            ++framesAfterWarmUp_;
        }
        tickSecondsAll_ += tickSeconds;
        if (frontEnd_) {
            const bool capture = lastFrameReached() && !options_.screenshot.empty();
            if (!frontEnd_->present(world_, capture ? &options_.screenshot : nullptr)) exitCode = 1;
            if (capture) screenshotTaken = true;
            takeUiClicks(uiClicks);
        } else if (options_.realtime) {
            // Sleep to the frame's step on a running deadline, so timers keep wall-clock time; after a
            // long stall start afresh rather than rush to catch up.
            deadline += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
            const auto now = Clock::now();
            // When the frame is up to 250 ms late the deadline stays as it is, so the next frames
            // sleep less or not at all until the lost time is made up.
            if (deadline > now)
                std::this_thread::sleep_until(deadline);
            else if (now - deadline > std::chrono::milliseconds(250))
                deadline = now;
        }
    }
    if (gStopSignal) Log::message("Stopped by signal; saving");
    if (frontEnd_ && !options_.screenshot.empty() && !screenshotTaken) {
        // Stopped before the planned last frame (window closed, quit): keep what is on screen now.
        if (!frontEnd_->present(world_, &options_.screenshot)) exitCode = 1;
    }
    // Adds the clicks of a picture drawn after the loop to those still waiting from the last
    // frame. They get the number of the first frame that did not run, the same one that close() is
    // given.
    takeUiClicks(uiClicks);
    for (const std::string& name : uiClicks) recorder.recordClick(world_.clock().frameCount + 1, name);
    if (!options_.record.empty() && !recorder.close(world_.clock().frameCount + 1)) exitCode = 1;
    // Must come before the shutdown, as it reads the bodies and preferences of the running world.
    if (options_.stateHash) {
        stateHash_ = stateHash(world_);
        std::printf("State hash: %s\n", stateHash_.c_str());
        std::fflush(stdout);
    }
    world_.shutdown();
    // From here on a further Ctrl+C ends the process in the usual way.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return exitCode;
}

}  // namespace engine
