#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "tests/support/Harness.h"

// What the world keeps so a frame does not search every component: the per-hook lists (only components
// overriding a hook get it), the per-type registries of enabled components, the lookups by type and the
// world matrices kept by transform version. Each must behave exactly like the plain search it replaces.

using namespace engine;

namespace {
std::vector<std::string> gCalls;

struct Plain : Component {};
struct UpdateOnly : Component {
    void update() override { gCalls.push_back(name() + ".update"); }
};
struct UpdateAndLate : UpdateOnly {
    void lateUpdate() override { gCalls.push_back(name() + ".late"); }
};
class HiddenFixed : public Component {
    void fixedUpdate() override { gCalls.push_back("hidden.fixed"); }
};
struct StartAndUpdate : Component {
    void start() override { gCalls.push_back(name() + ".start"); }
    void update() override { gCalls.push_back(name() + ".update"); }
    void onDisable() override { gCalls.push_back(name() + ".disable"); }
    void onDestroy() override { gCalls.push_back(name() + ".destroy"); }
};
// Runs `action` in its update, once.
struct Actor : Component {
    std::function<void()> action;
    void update() override {
        gCalls.push_back(name() + ".update");
        if (auto a = std::move(action)) a();
    }
    void lateUpdate() override { gCalls.push_back(name() + ".late"); }
};
// Drops its update when told, asks for it again later.
struct Sleeper : Component {
    void update() override { gCalls.push_back(name() + ".update"); }
    void sleep() { setCallbacks(callbacks() & ~kUpdate); }
    void wakeUp() { setCallbacks(callbacks() | kUpdate); }
};

static_assert(Component::overriddenCallbacks<Plain>() == 0);
static_assert(Component::overriddenCallbacks<UpdateOnly>() == Component::kUpdate);
static_assert(Component::overriddenCallbacks<UpdateAndLate>() ==
              (Component::kUpdate | Component::kLateUpdate));
// A hook declared private cannot be told from the default: it is called to be safe.
static_assert(Component::overriddenCallbacks<HiddenFixed>() & Component::kFixedUpdate);

class FrameCostTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
    template <class T>
    T* make(const std::string& name, Transform* parent = nullptr) {
        auto* go = GameObject::create(name, parent);
        auto* c = go->template addComponent<T>();
        c->setName(name);
        return c;
    }
    std::vector<std::string> frame() {
        gCalls.clear();
        h.frames(1, 1.f / 60.f);
        return gCalls;
    }
    testing_support::Harness h;
};

using Calls = std::vector<std::string>;

TEST_F(FrameCostTest, HooksRunInCreationOrderOnlyWhereOverridden) {
    make<UpdateOnly>("a");
    make<Plain>("p");
    make<UpdateAndLate>("b");
    make<UpdateOnly>("c");
    EXPECT_EQ(frame(), (Calls{"a.update", "b.update", "c.update", "b.late"}));
    // A hidden override still runs.
    GameObject::create("h")->addComponent<HiddenFixed>();
    gCalls.clear();
    h.frames(1, 0.02f);
    EXPECT_NE(std::find(gCalls.begin(), gCalls.end(), "hidden.fixed"), gCalls.end());
}

TEST_F(FrameCostTest, ChangesDuringTheUpdatePassTakeEffectAsBefore) {
    auto* a = make<Actor>("a");
    auto* b = make<StartAndUpdate>("b");
    auto* c = make<StartAndUpdate>("c");
    frame();

    // Disabled by an earlier component in the same pass: skipped at once; enabled again: no new start.
    a->action = [&] { b->setEnabled(false); };
    EXPECT_EQ(frame(), (Calls{"a.update", "b.disable", "c.update", "a.late"}));
    b->setEnabled(true);
    EXPECT_EQ(frame(), (Calls{"a.update", "b.update", "c.update", "a.late"}));

    // Added during the update: starts before its first update, in the next frame, after the older ones.
    StartAndUpdate* d = nullptr;
    a->action = [&] { d = make<StartAndUpdate>("d"); };
    EXPECT_EQ(frame(), (Calls{"a.update", "b.update", "c.update", "a.late"}));
    EXPECT_EQ(frame(), (Calls{"d.start", "a.update", "b.update", "c.update", "d.update", "a.late"}));

    // Destroyed during the pass: the rest of the frame skips it, its own late update included; it goes
    // at the end of the frame. The lists compact and later components keep their order.
    a->action = [&] {
        h->destroy(&b->gameObject());
        h->destroy(a);
    };
    EXPECT_EQ(frame(), (Calls{"a.update", "c.update", "d.update", "b.disable", "b.destroy"}));
    make<UpdateAndLate>("e");
    EXPECT_EQ(frame(), (Calls{"c.update", "d.update", "e.update", "e.late"}));
    h->destroy(&c->gameObject());  // between frames: no more hooks from now on
    EXPECT_EQ(frame(), (Calls{"d.update", "e.update", "e.late", "c.disable", "c.destroy"}));
    EXPECT_EQ(frame(), (Calls{"d.update", "e.update", "e.late"}));

    // Inactive objects get no hooks; active again, they are back in their place.
    d->gameObject().setActive(false);
    EXPECT_EQ(frame(), (Calls{"e.update", "e.late"}));
    d->gameObject().setActive(true);
    EXPECT_EQ(frame(), (Calls{"d.update", "e.update", "e.late"}));
}

TEST_F(FrameCostTest, AComponentChoosingItsHooksDropsAtOnceAndRejoinsInItsPlace) {
    auto* s = make<Sleeper>("s");
    make<UpdateOnly>("u");
    frame();
    s->sleep();
    EXPECT_EQ(frame(), (Calls{"u.update"}));
    s->wakeUp();
    EXPECT_EQ(frame(), (Calls{"s.update", "u.update"}));  // creation order, not the order of asking
    // Dropped and asked for again in one frame: still exactly once a frame.
    s->sleep();
    s->wakeUp();
    EXPECT_EQ(frame(), (Calls{"s.update", "u.update"}));
    // Chosen in the constructor: the overridden hooks are not read.
    struct Quiet : UpdateOnly {
        Quiet() { setCallbacks(0); }
    };
    GameObject::create("q")->addComponent<Quiet>()->setName("q");
    EXPECT_EQ(frame(), (Calls{"s.update", "u.update"}));
}

struct Marker : Component {};
struct SpecialMarker : Marker {};

std::vector<Marker*> markersBySearch(World& w) {
    return w.findObjectsOfType<Marker>();
}

TEST_F(FrameCostTest, TypeRegistryMatchesTheSearchAcrossEnableDisableAndDestroy) {
    auto* m1 = make<Marker>("m1");
    auto* m2 = make<SpecialMarker>("m2");
    const auto& reg = h->enabledOfType<Marker>();  // started with components already there
    auto* m3 = make<Marker>("m3");
    auto* child = make<Marker>("child", &m1->transform());
    auto check = [&](const char* step) {
        const auto want = markersBySearch(h.world());
        EXPECT_EQ(std::vector<Marker*>(reg.begin(), reg.end()), want) << step;
    };
    check("start");
    EXPECT_EQ(reg.size(), 4u);
    EXPECT_EQ(h->enabledOfType<SpecialMarker>(),
              (std::vector<SpecialMarker*>{static_cast<SpecialMarker*>(m2)}));

    m2->setEnabled(false);
    check("disabled");
    m2->setEnabled(true);
    check("enabled again: back in creation order");
    EXPECT_EQ(reg[1], m2);
    m1->gameObject().setActive(false);  // the child goes with it
    check("parent inactive");
    EXPECT_EQ(reg.size(), 2u);
    m1->gameObject().setActive(true);
    check("parent active");
    h->destroy(m3);
    h.frames(1);
    check("component destroyed");
    h->destroy(&m1->gameObject());
    h.frames(1);
    check("object destroyed");
    EXPECT_EQ(std::vector<Marker*>(reg.begin(), reg.end()), (std::vector<Marker*>{m2}));
    (void)child;
    // Built inside a scope: joins when it wakes, not before.
    {
        World::BuildScope scope(h.world());
        make<Marker>("late");
        EXPECT_EQ(reg.size(), 1u);
    }
    EXPECT_EQ(reg.size(), 2u);
}

TEST_F(FrameCostTest, RememberedLookupsFollowTheHierarchy) {
    auto* root = GameObject::create("root");
    auto* mid = GameObject::create("mid", &root->transform());
    auto* leaf = GameObject::create("leaf", &mid->transform());
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), nullptr);

    auto* atRoot = root->addComponent<Marker>();
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), atRoot) << "a component added up the chain";
    auto* atMid = mid->addComponent<SpecialMarker>();
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), atMid) << "the nearest one";
    EXPECT_EQ(mid->getComponent<Marker>(), atMid);

    leaf->transform().setParent(&root->transform());
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), atRoot) << "re-parented past it";
    leaf->transform().setParent(&mid->transform());
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), atMid);

    h->destroy(atMid);
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), atRoot) << "one being destroyed is skipped at once";
    EXPECT_EQ(mid->getComponent<Marker>(), nullptr);
    h.frames(1);
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), atRoot);

    auto* other = GameObject::create("other");
    auto* atOther = other->addComponent<Marker>();
    mid->transform().setParent(&other->transform());  // an ancestor moves under another root
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), atOther);
    h->destroy(other);
    h.frames(1);
    EXPECT_EQ(GameObject::find("leaf"), nullptr);
}

Mat4 freshMatrix(const Transform& t) {
    const Mat4 m = glm::translate(Mat4(1.f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
                   glm::scale(Mat4(1.f), t.localScale());
    return t.parent() ? freshMatrix(*t.parent()) * m : m;
}
Quat freshRotation(const Transform& t) {
    return t.parent() ? freshRotation(*t.parent()) * t.localRotation() : t.localRotation();
}

TEST_F(FrameCostTest, KeptWorldMatricesEqualAFreshWalkAfterEveryChange) {
    auto* a = GameObject::create("a");
    auto* b = GameObject::create("b", &a->transform());
    auto* c = GameObject::create("c", &b->transform());
    auto* d = GameObject::create("d");
    Transform& leaf = c->transform();
    b->transform().setLocalPosition({0, 1, 2});
    leaf.setLocalPosition({3, 0, 0});
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"nothing moved", [] {}},
        {"root moved",
         [&] {
             a->transform().setPosition({10, 0, -4});
         }},
        {"root turned",
         [&] {
             a->transform().setEulerAngles({0, 90, 0});
         }},
        {"middle scaled",
         [&] {
             b->transform().setLocalScale({2, 1, 0.5f});
         }},
        {"leaf moved",
         [&] {
             leaf.setLocalPosition({1, 2, 3});
         }},
        {"leaf turned",
         [&] {
             leaf.rotate({10, 20, 30});
         }},
        {"re-parented, world kept", [&] { leaf.setParent(&d->transform()); }},
        {"new parent moved",
         [&] {
             d->transform().setPosition({-5, 5, 5});
         }},
        {"old parent moved",
         [&] {
             a->transform().setPosition({1, 1, 1});
         }},
        {"re-parented, local kept", [&] { leaf.setParent(&b->transform(), false); }},
        {"grandparent moved",
         [&] {
             a->transform().setPosition({7, 0, 0});
         }},
        {"made a root", [&] { leaf.setParent(nullptr); }},
    };
    for (const auto& [what, change] : steps) {
        (void)leaf.localToWorldMatrix();  // keep the value from before the change
        (void)leaf.rotation();
        change();
        for (const Transform* t : {&a->transform(), &b->transform(), &leaf}) {
            EXPECT_EQ(t->localToWorldMatrix(), freshMatrix(*t)) << what << ": " << t->gameObject().name();
            EXPECT_EQ(t->rotation(), freshRotation(*t)) << what << ": " << t->gameObject().name();
            const Vec3 freshPosition =
                t->parent() ? t->parent()->transformPoint(t->localPosition()) : t->localPosition();
            EXPECT_EQ(t->position(), freshPosition) << what << ": " << t->gameObject().name();
        }
    }
}

// A helper thread (parallel physics work) computes afresh and leaves the caches alone.
TEST_F(FrameCostTest, AHelperThreadGetsFreshValuesWithoutTouchingTheCaches) {
    auto* root = GameObject::create("root");
    auto* atRoot = root->addComponent<Marker>();
    auto* leaf = GameObject::create("leaf", &root->transform());
    root->transform().setPosition({1, 2, 3});
    leaf->transform().setLocalPosition({0, 0, 5});
    const Mat4 kept = leaf->transform().localToWorldMatrix();
    EXPECT_EQ(leaf->getComponentInParent<Marker>(), atRoot);
    Marker* seen = nullptr;
    Mat4 seenMatrix{0.f};
    Vec3 seenPosition{0};
    root->transform().setPosition({-4, 0, 0});  // the kept values are stale now
    std::thread([&] {
        seen = leaf->getComponentInParent<Marker>();
        seenMatrix = leaf->transform().localToWorldMatrix();
        seenPosition = leaf->transform().position();
    }).join();
    EXPECT_EQ(seen, atRoot);
    EXPECT_EQ(seenMatrix, freshMatrix(leaf->transform()));
    EXPECT_NE(seenMatrix, kept);
    EXPECT_EQ(seenPosition, Vec3(-4, 0, 5));
    EXPECT_EQ(leaf->transform().localToWorldMatrix(), seenMatrix);
}

}  // namespace
