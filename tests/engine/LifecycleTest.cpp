/*
 * Checks which component hooks fire, in what order and in which frame. Recorder appends a line to
 * the shared gCalls for each hook, and the tests create objects, step frames through the Harness
 * and compare the whole list, so an extra, missing or misplaced call fails alike. Clearing the
 * list midway limits the next comparison to one phase. Other tests follow destruction through Ref,
 * which turns false once its object is gone, and cover lookups and InstanceSlot.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {
// One list for all recorders keeps calls from different components in the order they happened. It
// outlives each fixture, so SetUp has to empty it before a test compares anything.
std::vector<std::string> gCalls;

// Records every hook it receives as "<tag>.<hook>".
class Recorder : public Component {
public:
    explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
    std::string tag;
    void awake() override { gCalls.push_back(tag + ".awake"); }
    void onEnable() override { gCalls.push_back(tag + ".enable"); }
    void start() override { gCalls.push_back(tag + ".start"); }
    void update() override { gCalls.push_back(tag + ".update"); }
    void lateUpdate() override { gCalls.push_back(tag + ".late"); }
    void fixedUpdate() override { gCalls.push_back(tag + ".fixed"); }
    void onDisable() override { gCalls.push_back(tag + ".disable"); }
    void onDestroy() override { gCalls.push_back(tag + ".destroy"); }
    void onApplicationQuit() override { gCalls.push_back(tag + ".quit"); }
    void onApplicationFocus(bool f) override { gCalls.push_back(tag + (f ? ".focus" : ".blur")); }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
    testing_support::Harness h;
};

TEST_F(LifecycleTest, OrderWithinTheFirstFrames) {
    auto* go = GameObject::create("a");
    go->addComponent<Recorder>();
    // Awake and onEnable at creation, start before the first physics step and update.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.awake", "r.enable"}));
    gCalls.clear();
    h.frames(1, Time::fixedDeltaTime());  // exactly one physics step
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.start", "r.fixed", "r.update", "r.late"}));
    gCalls.clear();
    // The same frame again lacks r.start, because start runs once while the other hooks repeat.
    h.frames(1, Time::fixedDeltaTime());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.fixed", "r.update", "r.late"}));
}

TEST_F(LifecycleTest, BuildScopeWakesAfterFieldsAreSet) {
    std::string seenTag;
    struct Reader : Component {
        // Has no initial value, and awake writes through it. The build scope must therefore hold
        // awake back until the pointer is set, which happens only after addComponent has returned.
        std::string* out;
        std::string value;
        void awake() override { *out = value; }
    };
    {
        World::BuildScope scope(h.world());
        auto* r = GameObject::create("x")->addComponent<Reader>();
        r->out = &seenTag;
        r->value = "set-by-builder";
        EXPECT_TRUE(seenTag.empty());
    }
    EXPECT_EQ(seenTag, "set-by-builder");
}

TEST_F(LifecycleTest, InactiveObjectWakesOnActivationAndDisablesOnDeactivation) {
    auto* parent = GameObject::create("p");
    auto* child = GameObject::create("c", &parent->transform());
    // The child's own flag stays on; the inactive parent alone is enough to hold back the hooks of
    // a component added below it.
    parent->setActive(false);
    child->addComponent<Recorder>("c");
    EXPECT_TRUE(gCalls.empty());
    h.frames(2);
    EXPECT_TRUE(gCalls.empty()) << "an inactive object gets no hooks";
    parent->setActive(true);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"c.awake", "c.enable"}));
    gCalls.clear();
    parent->setActive(false);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"c.disable"}));
    gCalls.clear();
    parent->setActive(true);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"c.enable"})) << "awake runs only once";
}

TEST_F(LifecycleTest, DisabledComponentAwakesButDoesNotStartUntilEnabled) {
    auto* go = GameObject::create("a");
    Recorder* r;
    {
        // Without the scope, addComponent would run awake and enable at once, as in the first
        // test, and setEnabled(false) would come too late to prevent the enable.
        World::BuildScope scope(h.world());
        r = go->addComponent<Recorder>();
        r->setEnabled(false);
    }
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.awake"}));
    gCalls.clear();
    h.frames(1, Time::fixedDeltaTime());
    EXPECT_TRUE(gCalls.empty());
    r->setEnabled(true);
    h.frames(1, Time::fixedDeltaTime());
    // The start that was held back while disabled still comes before the first physics step and
    // update the component takes part in.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.enable", "r.start", "r.fixed", "r.update", "r.late"}));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtEndOfFrameAndRefsGoNull) {
    auto* go = GameObject::create("a");
    auto* child = GameObject::create("child", &go->transform());
    child->addComponent<Recorder>("c");
    // The raw pointers go and child must not be followed once the frame that destroys them has
    // run. The Refs can still be tested afterwards, which is why they are taken before the
    // destroy.
    Ref<GameObject> ref = go;
    Ref<Recorder> childRec = child->getComponent<Recorder>();
    h.frames(1);
    gCalls.clear();

    Object::destroy(go);
    EXPECT_TRUE(ref) << "still there until the end of the frame";
    // Destroying the parent marks the child's component at once, though its disable and destroy
    // hooks wait for the end of the frame.
    EXPECT_EQ(child->getComponent<Recorder>(), nullptr) << "a dying component is not found";
    h.frames(1);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRec);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"c.disable", "c.destroy"}));
    EXPECT_EQ(h->find("a"), nullptr);
    EXPECT_EQ(h->find("child"), nullptr);
}

TEST_F(LifecycleTest, DelayedDestroyUsesScaledTime) {
    auto* go = GameObject::create("a");
    Ref<GameObject> ref = go;
    Object::destroy(go, 0.5f);
    // The timer counts 0.4 s here, nothing during the 1.0 s at scale 0, then 0.2 s more: 0.6 s in
    // all, past the 0.5 s asked for.
    h.seconds(0.4);
    EXPECT_TRUE(ref);
    Time::setTimeScale(0.f);
    h.seconds(1.0);
    EXPECT_TRUE(ref) << "time scale 0 holds a delayed destroy";
    Time::setTimeScale(1.f);
    h.seconds(0.2);
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyingAComponentKeepsTheObject) {
    auto* go = GameObject::create("a");
    auto* r = go->addComponent<Recorder>();
    h.frames(1);
    gCalls.clear();
    Object::destroy(r);
    h.frames(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.disable", "r.destroy"}));
    EXPECT_EQ(go->getComponent<Recorder>(), nullptr);
    EXPECT_EQ(h->find("a"), go);
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        // Keeps update from adding another Recorder in each later frame.
        bool done = false;
        void update() override {
            if (done) return;
            done = true;
            gameObject().addComponent<Recorder>("late");
        }
    };
    GameObject::create("s")->addComponent<Spawner>();
    h.frames(1, 0.01f);  // no physics step in this frame
    EXPECT_EQ(gCalls, (std::vector<std::string>{"late.awake", "late.enable"}));
    gCalls.clear();
    h.frames(1, 0.01f);
    // The frames add up: 0.01 + 0.01 s makes one physics step of 0.02 s, so late.fixed appears
    // only now, after the start that this frame owes the new component.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"late.start", "late.fixed", "late.update", "late.late"}));
}

TEST_F(LifecycleTest, FocusAndQuitReachEveryLiveComponent) {
    GameObject::create("a")->addComponent<Recorder>();
    h.frames(1);
    gCalls.clear();
    h->setFocus(false);
    h->setFocus(true);
    h->shutdown();
    // The quit hook comes while the component is still enabled; disable and destroy follow from
    // shutdown itself, with no further frame needed.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"r.blur", "r.focus", "r.quit", "r.disable", "r.destroy"}));
}

TEST_F(LifecycleTest, FindObjectsOfTypeHonoursActiveFlag) {
    auto* a = GameObject::create("a");
    a->addComponent<Recorder>();
    auto* b = GameObject::create("b");
    b->addComponent<Recorder>();
    b->setActive(false);
    EXPECT_EQ(h->findObjectsOfType<Recorder>().size(), 1u);
    // Passing true includes components on inactive objects, so b is counted as well.
    EXPECT_EQ(h->findObjectsOfType<Recorder>(true).size(), 2u);
    EXPECT_EQ(GameObject::find("b"), nullptr) << "find skips inactive objects";
}

struct Manager : Component {
    static InstanceSlot<Manager> Instance;
    // Nothing here resets the slot when the component dies. The test relies on the slot itself
    // reading as empty after the destroy has taken effect.
    void awake() override { Instance = this; }
};
InstanceSlot<Manager> Manager::Instance;

TEST_F(LifecycleTest, InstanceSlotClearsWhenItsComponentIsDestroyed) {
    auto* go = GameObject::create("m");
    go->addComponent<Manager>();
    EXPECT_TRUE(Manager::Instance);
    Object::destroy(go);
    h.frames(1);
    EXPECT_FALSE(Manager::Instance);
}
}  // namespace
