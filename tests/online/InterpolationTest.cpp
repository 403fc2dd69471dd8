#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/base/Random.h"
#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/InterpolatorBase.h"
#include "game/online/InterpolatorRB.h"
#include "game/online/InterpolatorTransfrom.h"
#include "game/online/MPPlayer.h"
#include "game/online/OnlineTexts.h"
#include "tests/online/RemoteTemplate.h"
#include "tests/support/Harness.h"

using engine::Vec3;
using Sample = MPPlayer::TransformOnlineData;

namespace {

// A sender driving a curve: speeding up to `topSpeed`, then holding it, on a circle of radius 120 m.
struct Drive {
    float topSpeed = 30.f;
    float radius = 120.f;
    float distanceAt(float t) const {
        const float tAccel = topSpeed / 3.f;  // 3 m/s²
        return t < tAccel ? 1.5f * t * t : 1.5f * tAccel * tAccel + topSpeed * (t - tAccel);
    }
    float speedAt(float t) const { return std::min(topSpeed, 3.f * t); }
    Vec3 position(float t) const {
        const float a = distanceAt(t) / radius;
        return {radius * std::sin(a), 0.f, radius * (1.f - std::cos(a))};
    }
    Vec3 velocity(float t) const {
        const float a = distanceAt(t) / radius;
        return Vec3{std::cos(a), 0.f, std::sin(a)} * speedAt(t);
    }
    float headingDeg(float t) const {
        const Vec3 v = velocity(t) + Vec3{1e-4f, 0, 0};
        float h = glm::degrees(std::atan2(v.x, v.z));
        return h < 0 ? h + 360.f : h;
    }
};

// One tick string as the sender writes it (full rotation and velocity).
std::string tickString(int tick, const Drive& d, float t, bool teleport = false) {
    std::string s;
    auto num = [&](float v) {
        s += '|';
        online::appendInt(s, online::toHundredths(v));
    };
    online::appendInt(s, tick);
    const Vec3 p = d.position(t), v = d.velocity(t);
    num(p.x), num(p.y), num(p.z), num(0.f), num(d.headingDeg(t)), num(0.f);
    s += '_';
    online::appendInt(s, online::toHundredths(v.x));
    num(v.y), num(v.z), num(0), num(0), num(0);
    s += '&';
    if (teleport) s += "1|";
    return s;
}

struct Report {
    double arrives;
    std::string record;
};

// The reports of `seconds` of driving (12 ticks per 2 s), each arriving after 100 ms plus up to
// `jitter` of extra delay; `lost(r)` drops report r.
template <class Lost>
std::vector<Report> reports(const Drive& d, double seconds, double jitter, uint64_t seed, Lost lost) {
    engine::Random rng(seed);
    std::vector<Report> out;
    const double tick = 2.0 / 12;
    for (int r = 0; (r + 1) * 2.0 <= seconds; ++r) {
        std::string ticks;
        for (int k = 1; k <= 12; ++k) {
            const int n = r * 12 + k;
            if (!ticks.empty()) ticks += '/';
            ticks += tickString(n, d, static_cast<float>(n * tick));
        }
        const double delay = 0.1 + jitter * rng.value();
        if (!lost(r)) out.push_back({(r + 1) * 2.0 + delay, "7%bob|0|-1|1%" + ticks});
    }
    return out;
}

struct Playback {
    float maxStep = 0;           // largest drawn move between two frames, m
    float maxStepOverSpeed = 0;  // largest move over what the sender's top speed allows in a frame
    int bigSteps = 0;            // frames that moved more than 2 m
    Vec3 last{0};
    int catchUps = 0;
    float travelled = 0;
    // How far behind the sender the timeline stands each frame, s: (time, delay).
    std::vector<std::pair<double, double>> delays;
};

class InterpolationTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (remote) {
            // A fresh remote car for each case; the last one would stand in the way of the next.
            h->destroy(&remote->gameObject());
            h.frames(1);
            return void(
                remote = h->instantiate(testing_support::remotePlayerTemplate())->getComponent<MPPlayer>());
        }
        auto* go = engine::GameObject::create("Online");
        session = go->addComponent<CoolMultiplayerManager>();
        session->FullRotationSync = true;
        session->RigidBodyVelocitySync = true;
        session->UseRigidbodySync = GetParam();
        h.frames(1);
        remote = h->instantiate(testing_support::remotePlayerTemplate())->getComponent<MPPlayer>();
    }

    // Plays the reports on the manual clock at 60 frames a second.
    Playback play(const std::vector<Report>& rs, double seconds, const Drive& d) {
        Playback pb;
        size_t next = 0;
        const float dt = 1.f / 60.f;
        bool shown = false;
        for (int f = 0; f * dt < seconds; ++f) {
            const double now = f * dt;
            while (next < rs.size() && rs[next].arrives <= now) remote->UpdatePlayer(rs[next++].record);
            h.frames(1, dt);
            if (!remote->interpolator) continue;
            const Vec3 p = remote->drawnPosition();
            const int jumpsBefore = pb.catchUps;
            pb.catchUps = remote->interpolator->catchUpJumps;
            if (shown && pb.catchUps == jumpsBefore) {
                const float step = glm::length(p - pb.last);
                pb.maxStep = std::max(pb.maxStep, step);
                pb.maxStepOverSpeed = std::max(pb.maxStepOverSpeed, step / (d.topSpeed * dt));
                if (step > 2.f) ++pb.bigSteps;
                pb.travelled += step;
            }
            shown = remote->interpolator->selfTickID > 0;
            if (shown) pb.delays.emplace_back(now, now - remote->interpolator->playbackTick() * (2.0 / 12));
            pb.last = p;
        }
        return pb;
    }

    testing_support::Harness h;
    CoolMultiplayerManager* session = nullptr;
    MPPlayer* remote = nullptr;
};

TEST_P(InterpolationTest, DropsAndJitterNeverMakeTheCarJump) {
    const Drive d;
    struct Case {
        const char* name;
        double jitter;
        double lossRate;
        uint64_t seed;
        // Fastest drawn speed over the sender's: the transform variant follows the samples, the body
        // may be pulled a little faster toward its sample; after a loss both play back faster (at
        // most 1.5 times) to win back the delay.
        float transformSpeed, bodySpeed;
    };
    const Case cases[] = {
        {"clean", 0.0, 0.0, 1, 1.05f, 1.25f},
        {"jitter 200 ms", 0.2, 0.0, 2, 1.1f, 1.25f},
        {"5% lost and jitter", 0.2, 0.05, 3, 1.5f * 1.05f, 1.5f * 1.25f},
        {"5% lost and jitter, other seed", 0.2, 0.05, 11, 1.5f * 1.05f, 1.5f * 1.25f},
    };
    for (const Case& c : cases) {
        SetUp();
        engine::Random loss(c.seed * 7919);
        int dropped = 0;
        const auto rs = reports(d, 120, c.jitter, c.seed, [&](int r) {
            // Never the first report (the car must appear), and never two in a row (that is a long gap).
            static int lastLost = -10;
            if (r == 0) lastLost = -10;
            const bool lost = r > 0 && r - lastLost > 1 && loss.value() < c.lossRate;
            if (lost) lastLost = r, ++dropped;
            return lost;
        });
        if (c.lossRate > 0) {
            EXPECT_GE(dropped, 1) << c.name;
        }
        const Playback pb = play(rs, 132, d);
        EXPECT_EQ(pb.catchUps, 0) << c.name;
        EXPECT_EQ(pb.bigSteps, 0) << c.name << " largest step " << pb.maxStep;
        EXPECT_LE(pb.maxStepOverSpeed, GetParam() ? c.bodySpeed : c.transformSpeed) << c.name;
        // And it got where the sender went, within a few metres.
        EXPECT_LT(glm::length(pb.last - d.position(120.f)), 5.f)
            << c.name << " at " << pb.last.x << "," << pb.last.y << "," << pb.last.z << " tick "
            << remote->interpolator->selfTickID;
        EXPECT_GT(pb.travelled, 2500.f) << c.name;
    }
}

TEST_P(InterpolationTest, OnlyALongGapMakesTheCatchUpJump) {
    const Drive d;
    // Four reports in a row lost: 8 s of ticks, beyond the 36 ticks the buffer may lag.
    const auto rs = reports(d, 40, 0.1, 5, [](int r) { return r >= 5 && r <= 8; });
    const Playback pb = play(rs, 44, d);
    EXPECT_EQ(pb.catchUps, 1);
    EXPECT_EQ(pb.bigSteps, 0);
    EXPECT_LT(glm::length(pb.last - d.position(40.f)), 5.f);
}

TEST_P(InterpolationTest, TheCarCatchesUpAfterLostOrLateReports) {
    const Drive d;
    struct Case {
        const char* name;
        std::vector<int> lost;
        int late;        // this report arrives together with the next one
        double flowing;  // when the reports flow again, s
    };
    const Case cases[] = {
        {"one report lost", {5}, -1, 14},
        {"two reports lost", {5, 6}, -1, 16},
        {"a report 2 s late", {}, 5, 14},
        {"two losses close together", {5, 7}, -1, 18},
    };
    for (const Case& c : cases) {
        SetUp();
        auto rs = reports(d, 60, 0.1, 9,
                          [&](int r) { return std::find(c.lost.begin(), c.lost.end(), r) != c.lost.end(); });
        if (c.late >= 0) {
            rs[c.late].arrives += 2.0;
            std::stable_sort(rs.begin(), rs.end(),
                             [](const Report& a, const Report& b) { return a.arrives < b.arrives; });
        }
        const Playback pb = play(rs, 60, d);
        // The delay the stream settles on before the trouble (reports 0-4 arrive by 10.2 s).
        double steady = 0;
        int n = 0;
        for (const auto& [t, delay] : pb.delays)
            if (t > 6 && t < 12) steady += delay, ++n;
        ASSERT_GT(n, 0) << c.name;
        steady /= n;
        EXPECT_LT(steady, 3.0) << c.name;
        // The last moment the car is still well behind: a few seconds after the reports flow again.
        double lastBehind = 0, worst = 0;
        for (const auto& [t, delay] : pb.delays) {
            if (t > 12) worst = std::max(worst, delay);
            if (delay > steady + 0.5) lastBehind = t;
        }
        // The delay gathered while starved is won back at half a second per second, not kept.
        EXPECT_LT(worst, steady + 4.5) << c.name;
        EXPECT_LT(lastBehind - c.flowing, 2 * (worst - steady) + 1.0)
            << c.name << ": steady " << steady << " s, worst " << worst << " s, behind until " << lastBehind;
        EXPECT_EQ(pb.catchUps, 0) << c.name;
        EXPECT_EQ(pb.bigSteps, 0) << c.name << " largest step " << pb.maxStep;
    }
}

TEST_P(InterpolationTest, ATeleportSampleIsAppliedAtOnce) {
    const Drive d;
    remote->UpdatePlayer("7%bob|0|-1|1%" + tickString(1, d, 0) + "/" + tickString(2, d, 0.2f));
    h.seconds(1.0);
    remote->UpdatePlayer("7%bob|0|-1|1%3|500000|0|500000|0|0|0_0|0|0|0|0|0&1|*2|3");
    // The segment toward the teleport ends, then the car is there.
    h.seconds(0.5);
    EXPECT_NEAR(remote->drawnPosition().x, 5000.f, 0.05f);
    EXPECT_NEAR(remote->drawnPosition().z, 5000.f, 0.05f);
    EXPECT_EQ(remote->interpolator->teleportsApplied, 1);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, InterpolationTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RigidBody" : "Transform"; });

// The buffer rules on the transform variant, sample by sample.
class BufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = engine::GameObject::create("Model");
        ip = model->addComponent<InterpolatorTransfrom>();
        h.frames(1);
    }
    static Sample at(int tick, float x) {
        return Sample(tick, {x, 0, 0}, engine::Quat(1, 0, 0, 0), Vec3(0), Vec3(0));
    }
    static std::vector<Sample> run(int first, int last) {
        std::vector<Sample> v;
        for (int t = first; t <= last; ++t) v.push_back(at(t, static_cast<float>(t)));
        return v;
    }
    std::vector<int> buffered() const {
        std::vector<int> v;
        for (const Sample& s : ip->futureTransformUpdates) v.push_back(s.tickID);
        return v;
    }
    testing_support::Harness h;
    engine::GameObject* model = nullptr;
    InterpolatorTransfrom* ip = nullptr;
};

TEST_F(BufferTest, BatchesAppendOnlyNewTicksAndResetWhenTooFarAhead) {
    ip->LoadTicksArray(run(10, 14));  // the first batch: the car is put at tick 10
    EXPECT_EQ(ip->selfTickID, 10);
    EXPECT_NEAR(model->transform().position().x, 10.f, 1e-5);
    EXPECT_EQ(buffered(), (std::vector<int>{11, 12, 13, 14}));

    ip->LoadTicksArray(run(5, 10));  // all at or below the reached tick
    EXPECT_EQ(buffered(), (std::vector<int>{11, 12, 13, 14}));
    ip->LoadTicksArray(run(13, 17));  // repeats two, adds three
    EXPECT_EQ(buffered(), (std::vector<int>{11, 12, 13, 14, 15, 16, 17}));

    ip->LoadTicksArray(run(17 + 36, 17 + 37));  // 36 ticks after the last buffered: appended
    EXPECT_EQ(ip->futureTransformUpdates.back().tickID, 54);
    EXPECT_EQ(ip->catchUpJumps, 0);
    ip->LoadTicksArray(run(54 + 37, 54 + 38));  // 37 after it: the buffer starts again there
    EXPECT_EQ(buffered(), (std::vector<int>{91, 92}));
    EXPECT_EQ(ip->selfTickID, 90);
    EXPECT_EQ(ip->to.tickID, 91);
    EXPECT_EQ(ip->catchUpJumps, 1);
}

TEST_F(BufferTest, AReportOvertakenByALaterOneIsMergedInTickOrder) {
    ip->LoadTicksArray(run(1, 2));
    ip->LoadTicksArray(run(15, 17));
    ip->LoadTicksArray(run(3, 14));  // sent before the last batch, arrived after it
    std::vector<int> expected;
    for (int t = 2; t <= 17; ++t) expected.push_back(t);
    EXPECT_EQ(buffered(), expected);
}

TEST_F(BufferTest, PlaybackSlowsWhileTheBufferIsLow) {
    ip->LoadTicksArray(run(1, 3));  // put at 1, two buffered
    const float tick = 2.f / 12;
    int frames = 0;
    while (ip->selfTickID < 2 && frames < 600) h.frames(1, 1.f / 600), ++frames;
    // The segment to tick 2 took 1.2 ticks of real time (to a frame).
    EXPECT_NEAR(frames / 600.f, tick * 1.2f, 2.f / 600);

    ip->LoadTicksArray(run(4, 10));
    frames = 0;
    const int from = ip->selfTickID;
    while (ip->selfTickID < from + 1 && frames < 600) h.frames(1, 1.f / 600), ++frames;
    EXPECT_NEAR(frames / 600.f, tick, 2.f / 600);
}

TEST_F(BufferTest, ASegmentAcrossLostTicksKeepsTheSendersSpeed) {
    ip->LoadTicksArray(run(1, 2));
    h.seconds(1.0);  // reached 2, starved
    ASSERT_EQ(ip->selfTickID, 2);
    ip->LoadTicksArray({at(14, 14.f), at(15, 15.f), at(16, 16.f), at(17, 17.f)});  // ticks 3-13 lost
    h.frames(2);
    EXPECT_EQ(ip->segmentTicks, 12);
    // 12 m over 12 tick intervals: about 6 m/s, the speed the samples imply.
    const float x0 = model->transform().position().x;
    h.frames(60);
    EXPECT_NEAR(model->transform().position().x - x0, 6.f, 0.6f);
}

TEST(InterpolatorRBTest, FarTargetsAreReachedInOneMoveNearOnesByBlending) {
    for (const float distance : {60.f, 50.f}) {
        testing_support::Harness h;
        auto* model = engine::GameObject::create("Model");
        auto* rb = model->addComponent<engine::Rigidbody>();
        rb->interpolate = true;
        rb->setUseGravity(false);
        model->addComponent<engine::BoxCollider>()->setSize({1.8f, 1.2f, 4.3f});
        auto* ip = model->addComponent<InterpolatorRB>();
        ip->InitializeRB(rb);
        h.frames(1);
        EXPECT_FLOAT_EQ(rb->mass(), 0.5f);
        ip->LoadTicksArray({Sample(1, Vec3(0), engine::Quat(1, 0, 0, 0), Vec3(0), Vec3(0))});
        ip->LoadTicksArray({Sample(2, {distance, 0, 0}, engine::Quat(1, 0, 0, 0), Vec3(0), Vec3(0))});
        h.frames(2, 0.25f);  // the segment toward the far sample is over: the timeline stands on it
        h.frames(1, 0.02f);
        if (distance > 55) {
            EXPECT_NEAR(rb->position().x, distance, 0.01f);
        } else {
            EXPECT_LT(rb->position().x, distance * 0.2f);
        }
    }
}

// A remote player made from the game's template by a session that syncs remote cars as rigid bodies.
MPPlayer* rigidBodyRemote(testing_support::Harness& h) {
    auto* session = engine::GameObject::create("Online")->addComponent<CoolMultiplayerManager>();
    session->FullRotationSync = session->RigidBodyVelocitySync = session->UseRigidbodySync = true;
    h.frames(1);
    return h->instantiate(testing_support::remotePlayerTemplate())->getComponent<MPPlayer>();
}

}  // namespace

// A remote car under rigid-body sync floats on its samples as a kinematic body: it pushes a light free
// box in its path out of the way and keeps to its samples, and it draws between its physics poses.
TEST(InterpolatorRBTest, ARemoteCarPushesWhatIsInItsWayAndKeepsItsLine) {
    testing_support::Harness h;
    MPPlayer* remote = rigidBodyRemote(h);
    remote->UpdatePlayer("7%bob|0|-1|1%");
    h.frames(2);
    ASSERT_TRUE(remote->curCar);
    auto* body = remote->curCar->getComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->isKinematic());

    auto* box = engine::GameObject::create("Box");
    box->transform().setPosition({10.f, 0.8f, 0.f});
    auto* boxBody = box->addComponent<engine::Rigidbody>();
    boxBody->setMass(50.f);
    boxBody->setUseGravity(false);
    box->addComponent<engine::BoxCollider>()->setSize(Vec3(1.f));

    // 10 m/s along x, one sample every sixth of a second, from x = -20.
    const auto at = [](int n) { return Vec3{-20.f + 10.f * static_cast<float>(n) / 6.f, 0.f, 0.f}; };
    // Reports of 12 samples every 2 s, as a sender streams them. Frames of 1/90 s take one or two
    // physics steps: drawn from its steps alone the car would judder by a step's travel.
    const auto report = [&](int r) {
        std::vector<Sample> batch;
        for (int n = r * 12 + 1; n <= r * 12 + 12; ++n)
            batch.emplace_back(n, at(n), engine::Quat(1, 0, 0, 0), Vec3{10.f, 0, 0}, Vec3(0));
        remote->interpolator->LoadTicksArray(batch);
    };
    report(0);
    report(1);
    float lastDrawn = 0, lastStep = 0, worst = 0;
    for (int f = 0; f < 6 * 90; ++f) {
        if (f % 180 == 0) report(2 + f / 180);
        h.frames(1, 1.f / 90.f);
        const float x = remote->drawnPosition().x;
        if (f > 90) worst = std::max(worst, std::abs((x - lastDrawn) - lastStep));
        lastStep = x - lastDrawn;
        lastDrawn = x;
    }
    EXPECT_LT(worst, 0.1f) << "the drawn car stepped unevenly";
    EXPECT_GT(box->transform().position().x, 13.f) << "the box was not pushed";
    EXPECT_GT(body->position().x, 20.f) << "the remote car was held up";
    EXPECT_NEAR(body->position().z, 0.f, 0.05f) << "the remote car was pushed off its line";
    EXPECT_NEAR(body->position().y, 0.f, 0.05f);
}

// A local car that rams a standing remote car shoves it aside; the remote car then finds its way back
// to its sample.
TEST(InterpolatorRBTest, ARammedRemoteCarIsShovedAndComesBack) {
    testing_support::Harness h;
    MPPlayer* remote = rigidBodyRemote(h);
    remote->UpdatePlayer("7%bob|0|-1|1%1|0|0|0|0|0|0_0|0|0|0|0|0&");
    h.frames(10);
    auto* body = remote->curCar->getComponent<engine::Rigidbody>();
    ASSERT_NEAR(body->position().x, 0.f, 0.01f);

    auto* ram = engine::GameObject::create("Ram");
    ram->transform().setPosition({-6.f, 0.8f, 0.f});
    auto* ramBody = ram->addComponent<engine::Rigidbody>();
    ramBody->setMass(1200.f);
    ramBody->setUseGravity(false);
    ram->addComponent<engine::BoxCollider>()->setSize({4.f, 1.f, 1.5f});
    h.frames(1);
    ramBody->setVelocity({12.f, 0, 0});
    float farthest = 0;
    for (int f = 0; f < 60; ++f) {
        h.frames(1, 1.f / 60.f);
        farthest = std::max(farthest, body->position().x);
    }
    EXPECT_GT(farthest, 0.5f) << "the blow moved the remote car";
    EXPECT_LT(farthest, 6.f) << "a shove, not a launch";
    h.seconds(20.0);
    EXPECT_NEAR(body->position().x, 0.f, 0.2f) << "back on its sample";
}
