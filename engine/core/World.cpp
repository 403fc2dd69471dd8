/*
 * Drives a world of game objects: delivers the lifecycle calls of components, advances the clock,
 * and puts destruction and scene loads off to the end of the frame. tick() runs starts, physics
 * steps, updates, frame hooks, routines and late updates in that order, then endOfFrame() applies
 * what was put off. Components sit in one list in creation order and in a list per frame hook;
 * removed entries become null until compaction, so passes by index keep their place.
 * loadSceneNow() and shutdown() act at once instead.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/base/PrefsStore.h"
#include "engine/base/SecretStore.h"
#include "engine/components/AudioSystem.h"
#include "engine/components/PhysicsScene.h"
#include "engine/core/MainThread.h"

namespace engine {
namespace {
// Live worlds, oldest first; the newest is current. A list rather than a saved predecessor, so a
// world that ends before a newer one leaves no dangling pointer behind.
std::vector<World*>& liveWorlds() {
    static std::vector<World*> worlds;
    return worlds;
}
// Limits the physics work of one frame; fixedSteps() drops the time beyond it.
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

// Stores left out of the config are replaced by in-memory ones, so prefs_ and secrets_ can be used
// without a null check.
World::World(WorldConfig config)
    : prefs_(config.prefs ? std::move(config.prefs) : PrefsStore::inMemory()),
      secrets_(config.secrets ? std::move(config.secrets) : SecretStore::inMemory()),
      random_(config.seed) {
    // Listed before physics and audio are built, so World::current() already answers with this
    // world during their construction.
    liveWorlds().push_back(this);
    tOnWorldThread = true;
    physics_ = std::make_unique<PhysicsScene>(*this);
    audio_ = std::make_unique<AudioSystem>(config.audioDevice);
}

// Shutdown comes first because its onDisable and onDestroy calls may still use physics and audio.
// The world leaves the list last, so it can still be found while they run.
World::~World() {
    shutdown();
    physics_.reset();
    audio_.reset();
    auto& worlds = liveWorlds();
    worlds.erase(std::remove(worlds.begin(), worlds.end(), this), worlds.end());
}

// For callers that cannot go on without a world; currentOrNull() is the variant to test with.
World& World::current() {
    World* w = currentOrNull();
    if (!w) {
        Log::error("No world is running");
        std::abort();
    }
    return *w;
}

World* World::currentOrNull() {
    const auto& worlds = liveWorlds();
    return worlds.empty() ? nullptr : worlds.back();
}

// ---------------------------------------------------------------- objects

GameObject* World::createObject(std::string name, Transform* parent) {
    auto go = std::make_shared<GameObject>(*this);
    go->setName(std::move(name));
    GameObject* raw = go.get();
    // objects_ owns the object; the returned raw pointer lasts until the object is destroyed.
    objects_.push_back(std::move(go));
    // Passing false keeps the fresh local pose, so the object starts exactly at its parent's pose.
    if (parent) raw->transform().setParent(parent, false);
    return raw;
}

// Position and rotation are world values even under a parent. An empty template is logged and
// gives null, so callers must check the result.
GameObject* World::instantiate(const Prefab& prefab, Vec3 position, Quat rotation, Transform* parent) {
    if (!prefab) {
        Log::error("Instantiate: empty template " + prefab.name);
        return nullptr;
    }
    BuildScope scope(*this);
    GameObject* go = createObject(prefab.name, parent);
    // Placed before the template is built, so build code that reads the pose sees the final one.
    go->transform().setPositionAndRotation(position, rotation);
    prefab.build(*go);
    return go;
}

// Leaves the local pose at its default, so the new object sits at its parent's pose, or at the
// origin without a parent.
GameObject* World::instantiate(const Prefab& prefab, Transform* parent) {
    if (!prefab) {
        Log::error("Instantiate: empty template " + prefab.name);
        return nullptr;
    }
    BuildScope scope(*this);
    GameObject* go = createObject(prefab.name, parent);
    prefab.build(*go);
    return go;
}

// Scans in creation order, so of several objects with one name the oldest active one is returned.
GameObject* World::find(std::string_view name) const {
    for (const auto& o : objects_)
        if (o->name() == name && !o->isDestroying() && o->activeInHierarchy()) return o.get();
    return nullptr;
}

// Marks now and frees later: the object stays in memory until the queue is processed, so code
// further up the call stack can still hold it. Null or an object already marked is ignored.
void World::destroy(Object* obj, float delaySeconds) {
    if (!obj || obj->destroying_) return;
    if (delaySeconds > 0.f) {
        // A delayed object is not marked yet and stays fully live. The due time is in scaled
        // seconds: delay 2 at time 10 means the first frame end at time 12 or later, and never
        // while the time scale is 0.
        delayedDestroy_.push_back({obj->weakSelf(), obj, clock_.time + delaySeconds});
        return;
    }
    obj->destroying_ = true;
    structureChanged();  // lookups skip what is being destroyed
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        // Marks the whole subtree, so that destroying a child afterwards returns early. Only the
        // top object is queued, since destroyNow() walks the subtree again.
        std::vector<Transform*> stack{&go->transform()};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->gameObject().destroying_ = true;
            for (auto& c : t->gameObject().components_) c->destroying_ = true;
            for (Transform* ch : t->children()) stack.push_back(ch);
        }
    }
    // The two queues run in parallel: the entry at an index here guards the raw pointer at the
    // same index in destroyQueue_.
    destroyQueueAlive_.push_back(obj->weakSelf());
    destroyQueue_.push_back(obj);
}

// ---------------------------------------------------------------- component lifecycle

void World::registerComponent(Component* c) {
    c->worldSlot_ = components_.size();
    components_.push_back(c);
    for (int k = 0; k < 3; ++k) {
        // Bit k of the mask stands for list k: 0 is update, 1 lateUpdate, 2 fixedUpdate. A mask of
        // 5 joins the first and the last.
        if (!(c->callbacks_ & (1 << k))) continue;
        c->callbackSlot_[k] = hookLists_[k].size();
        hookLists_[k].push_back(c);
    }
    if (buildDepth_ > 0) {
        c->awakeQueued_ = true;
        awakeQueue_.push_back(c);
    } else {
        wake(c);
    }
}

// Only the outermost of nested builds wakes the queue, in the order the components were added.
void World::endBuild() {
    if (--buildDepth_ > 0) return;
    auto queue = std::move(awakeQueue_);
    awakeQueue_.clear();
    // Clear all flags before the first wake: awake() of one component may activate another of the
    // batch, and wake() turns away a component whose flag is still set. Its own turn in the loop
    // then finds it already awake.
    for (Component* c : queue) c->awakeQueued_ = false;
    for (Component* c : queue) wake(c);
}

// Brings a component as far as its state allows: awake() once in its life, then onEnable() if it
// is enabled, then a queued start(). Repeated calls do no harm because each stage has its flag.
void World::wake(Component* c) {
    if (c->destroying_ || c->awakeQueued_ || !c->owner_->activeInHierarchy()) return;
    if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
        // awake() may have destroyed the component or switched its object off, so both are tested
        // again.
        if (c->destroying_ || !c->owner_->activeInHierarchy()) return;
    }
    if (c->enabled_ && !c->enableCalled_) {
        // Marked before onEnable(), so that the component is in its registries while that runs,
        // and disabling itself there is answered with onDisable().
        markEnabled(c);
        c->onEnable();
        queueStart(c);
    }
}

void World::markEnabled(Component* c) {
    c->enableCalled_ = true;
    // Bit k records that registry k took the component, so markDisabled() removes it from those
    // alone; remove() casts without a type check and relies on this.
    for (size_t k = 0; k < registries_.size(); ++k)
        if (registries_[k].second->add(c)) c->registries_ |= 1u << k;
}

void World::markDisabled(Component* c) {
    c->enableCalled_ = false;
    for (size_t k = 0; c->registries_ != 0 && k < registries_.size(); ++k) {
        if (!(c->registries_ & (1u << k))) continue;
        registries_[k].second->remove(c);
        c->registries_ &= ~(1u << k);
    }
}

// Once started, a component is never queued again; enabling it a second time gives onEnable()
// without start().
void World::queueStart(Component* c) {
    if (c->started_ || c->startQueued_) return;
    c->startQueued_ = true;
    startQueue_.push_back(c);
}

void World::componentEnabledChanged(Component* c) {
    // A component that has not been awake yet needs nothing here: wake() reads enabled_ when its
    // object becomes active.
    if (c->destroying_ || !c->awoken_ || !c->owner_->activeInHierarchy()) return;
    // Comparing with enableCalled_ pairs the calls: setting the same value twice delivers nothing
    // the second time.
    if (c->enabled_ && !c->enableCalled_) {
        markEnabled(c);
        c->onEnable();
        queueStart(c);
    } else if (!c->enabled_ && c->enableCalled_) {
        markDisabled(c);
        c->onDisable();
    }
}

// The caller passes the state from before its change; a flag flipped under an inactive parent
// changes nothing in effect and returns early.
void World::objectActiveChanged(GameObject& root, bool wasActive) {
    const bool now = root.activeInHierarchy();
    if (now == wasActive) return;
    // Parents before children, components in order, like a scene load.
    std::vector<GameObject*> order;
    // The order is collected before any hook runs, because hooks may rearrange the hierarchy.
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        if (g != &root && !g->activeSelf_) continue;  // its subtree was and stays inactive
        order.push_back(g);
        const auto& ch = g->transform().children();
        // Pushed in reverse so that the first child is popped first: a root with A (holding B) and
        // C is visited as root, A, B, C.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
    }
    for (GameObject* g : order) {
        // By index with the size read afresh, since a hook may add components to this very list.
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            if (now) {
                wake(c);
            } else {
                if (c->enableCalled_) {
                    markDisabled(c);
                    c->onDisable();
                }
                // Routines stop even for a component that was disabled, because they are tied to
                // the object being active.
                routines_.stopOwner(c);
            }
        }
    }
}

void World::runPendingStarts() {
    // Repeats until the queue stays empty, so components created or enabled by a start() also
    // start in this pass.
    while (!startQueue_.empty()) {
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        for (Component* c : queue) {
            // Destroying a component nulls its place in the queue.
            if (!c) continue;
            // Cleared before the checks: a component found disabled here is dropped, and its next
            // enabling can queue it again.
            c->startQueued_ = false;
            if (c->destroying_ || c->started_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            c->start();
        }
    }
}

// Leaving a hook takes effect at once by nulling the slot, while joining one waits for
// compactHookLists(). Going from mask 3 to 5 drops lateUpdate now and requests fixedUpdate.
void World::setCallbacks(Component* c, uint8_t mask) {
    if (c->destroying_) return;
    for (int k = 0; k < 3; ++k) {
        if (mask & (1 << k)) continue;
        auto& list = hookLists_[k];
        const size_t slot = c->callbackSlot_[k];
        if (slot < list.size() && list[slot] == c) {
            list[slot] = nullptr;  // safe inside a pass: the lists are walked by index
            hookHoles_ = true;
        }
        // SIZE_MAX means not listed, which is how compactHookLists() tells who still has to join.
        c->callbackSlot_[k] = SIZE_MAX;
    }
    // True if at least one bit is new, that is, not in the old mask; the old mask must therefore
    // be replaced after this line.
    if (mask & ~c->callbacks_) hookRequests_.push_back(c);
    c->callbacks_ = mask;
}

void World::dropFromHookLists(Component* c) {
    for (int k = 0; k < 3; ++k) {
        auto& list = hookLists_[k];
        const size_t slot = c->callbackSlot_[k];
        if (slot < list.size() && list[slot] == c) {
            list[slot] = nullptr;
            hookHoles_ = true;
        }
        c->callbackSlot_[k] = SIZE_MAX;
    }
    // Nulls a pending request too, or the next compaction would follow a pointer to a destroyed
    // component.
    std::replace(hookRequests_.begin(), hookRequests_.end(), c, static_cast<Component*>(nullptr));
}

// Must not run during a pass over the hook lists, since it moves entries; tick() calls it before
// the first pass and endOfFrame() after the last.
void World::compactHookLists() {
    if (!hookHoles_ && hookRequests_.empty()) return;
    // Components asking for a hook late join its list at their place in creation order.
    std::erase(hookRequests_, nullptr);
    const auto byCreation = [](const Component* a, const Component* b) {
        return a->worldSlot_ < b->worldSlot_;
    };
    std::sort(hookRequests_.begin(), hookRequests_.end(), byCreation);
    // A component that changed its mask twice is listed twice; sorting has put the copies side by
    // side.
    hookRequests_.erase(std::unique(hookRequests_.begin(), hookRequests_.end()), hookRequests_.end());
    for (int k = 0; k < 3; ++k) {
        auto& list = hookLists_[k];
        std::erase(list, nullptr);
        std::vector<Component*> joining;
        for (Component* c : hookRequests_)
            if ((c->callbacks_ & (1 << k)) && c->callbackSlot_[k] == SIZE_MAX) joining.push_back(c);
        if (!joining.empty()) {
            std::vector<Component*> merged;
            merged.reserve(list.size() + joining.size());
            // Both inputs are in creation order, so a merge keeps it without sorting the whole
            // list again.
            std::merge(list.begin(), list.end(), joining.begin(), joining.end(), std::back_inserter(merged),
                       byCreation);
            list = std::move(merged);
        }
        // Slots must match the positions again, as setCallbacks() and dropFromHookLists() find
        // entries by them.
        for (size_t i = 0; i < list.size(); ++i) list[i]->callbackSlot_[k] = i;
    }
    hookRequests_.clear();
    hookHoles_ = false;
}

template <class F>
void World::forEachLive(int hook, F&& f) {
    // Indexed, and bounded by the size at the start: components added by a hook wait for the next pass
    // (they have not started yet anyway), and a list that grows meanwhile may move.
    auto& list = hookLists_[hook];
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c && !c->destroying_ && c->started_ && c->enableCalled_) f(c);
    }
}

template <class F>
void World::forEachLive(F&& f) {
    // Same rules as the pass over a hook list, but over all components, for rare events such as
    // focus, pause and quit.
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && !c->destroying_ && c->started_ && c->enableCalled_) f(c);
    }
}

// ---------------------------------------------------------------- frame

void World::tick(float realDt) {
    if (shutDown_) return;
    // Written as a negated comparison so that NaN fails it too. Negative, NaN and infinite input
    // all become a frame of length 0.
    if (!(realDt >= 0.f) || !std::isfinite(realDt)) realDt = 0.f;
    Clock& c = clock_;
    ++c.frameCount;
    c.unscaledDeltaTime = realDt;
    c.unscaledTime += realDt;
    // The cap applies to scaled time only: a frame of 0.5 s at scale 1 adds 0.5 to unscaledTime
    // but 1/3 to time.
    c.deltaTime = std::min(realDt, c.maximumDeltaTime) * c.timeScale;
    c.time += c.deltaTime;

    if (!hookRequests_.empty()) compactHookLists();  // hooks asked for between frames
    input_.beginFrame(realDt);
    // Starts run before the physics steps so that new components get their first fixedUpdate(),
    // and again afterwards for those the steps created, ahead of update().
    runPendingStarts();
    fixedSteps();
    runPendingStarts();
    forEachLive(0, [](Component* comp) { comp->update(); });
    runFrameHooks();
    routines_.resumeFrame(c.frameCount, c.time, c.unscaledTime);
    forEachLive(1, [](Component* comp) { comp->lateUpdate(); });
    audio_->advance(realDt);
    endOfFrame();
}

// The token owns the function and the list holds a plain pointer to it, so the hook lasts as long
// as the token. The function lives on the heap, so neither list growth nor moving the token
// changes its address.
FrameHookToken World::addFrameHook(std::function<void()> fn) {
    auto owned = std::make_unique<std::function<void()>>(std::move(fn));
    frameHooks_->push_back(owned.get());
    FrameHookToken token(frameHooks_, owned.release());
    return token;
}

void World::runFrameHooks() {
    // A hook removed while the list is walked leaves a null slot, compacted afterwards.
    auto& hooks = *frameHooks_;
    // The size is read each time round, so a hook added during the walk already runs in this
    // frame.
    for (size_t i = 0; i < hooks.size(); ++i)
        if (auto* fn = hooks[i]) (*fn)();
    std::erase(hooks, nullptr);
}

FrameHookToken::FrameHookToken(std::weak_ptr<std::vector<std::function<void()>*>> list,
                               std::function<void()>* fn)
    : list_(std::move(list)), fn_(fn) {}

// Moving leaves the source empty, so its destructor unregisters nothing.
FrameHookToken::FrameHookToken(FrameHookToken&& o) noexcept
    : list_(std::move(o.list_)), fn_(std::move(o.fn_)) {}

FrameHookToken& FrameHookToken::operator=(FrameHookToken&& o) noexcept {
    if (this != &o) {
        // Removes the hook held so far before taking over the other one.
        reset();
        list_ = std::move(o.list_);
        fn_ = std::move(o.fn_);
    }
    return *this;
}

FrameHookToken::~FrameHookToken() {
    reset();
}

// Nulls the slot instead of erasing it, because the list may be in the middle of a walk. The weak
// pointer lets a token outlive its world: the lock then fails and just the function is freed.
void FrameHookToken::reset() {
    if (!fn_) return;
    if (auto list = list_.lock())
        for (auto& slot : *list)
            if (slot == fn_.get()) slot = nullptr;
    fn_.reset();
    list_.reset();
}

// Spends scaled time in steps of equal length and carries the rest over: a frame of 1/60 s gives
// two steps of 1/120 s. At time scale 0 nothing accumulates and physics stands still.
void World::fixedSteps() {
    Clock& c = clock_;
    c.fixedAccumulator += c.deltaTime;
    int steps = 0;
    // A tiny tolerance keeps 50 frames of 1/50 s from losing a step to rounding.
    while (c.fixedAccumulator + 1e-7 >= c.fixedDeltaTime) {
        // Reached when a ninth step is due: a frame of 0.1 s at 1/120 s asks for 12, runs 8 and
        // drops the remaining 4.
        if (steps == kMaxFixedStepsPerFrame) {
            c.fixedAccumulator = 0;  // a stall: drop the backlog rather than spiral
            break;
        }
        c.fixedAccumulator -= c.fixedDeltaTime;
        c.fixedTime += c.fixedDeltaTime;
        // While set, Time::deltaTime() returns the step length; it covers the fixedUpdate() calls,
        // the physics step and the routines resumed after it.
        c.inFixedStep = true;
        forEachLive(2, [](Component* comp) { comp->fixedUpdate(); });
        physics_->step(c.fixedDeltaTime);
        ++c.fixedStepCount;
        routines_.resumeFixed(c.frameCount);
        c.inFixedStep = false;
        ++steps;
    }
    // The tolerance can let a step overdraw the accumulator slightly; the debt is forgiven.
    if (c.fixedAccumulator < 0) c.fixedAccumulator = 0;
}

void World::runFrames(int frames, float dt) {
    // Stops early if the world is shut down during a frame.
    for (int i = 0; i < frames && !shutDown_; ++i) tick(dt);
}

void World::runSeconds(double seconds, float dt) {
    if (dt <= 0) return;
    // Rounds up to whole frames: 1 s at 0.25 s gives 4 frames, and at 0.3 s also 4, which is 1.2
    // s. The small subtraction ignores an excess of a billionth of a frame.
    const auto frames = static_cast<int>(std::ceil(seconds / dt - 1e-9));
    runFrames(frames, dt);
}

// The order matters: due delayed destroys join the queue, the queue is emptied, then a requested
// scene replaces the objects, and the lists are compacted last, when no pass is walking them.
void World::endOfFrame() {
    if (!delayedDestroy_.empty()) {
        // Taken out first, so that entries not yet due can be put back into the emptied list
        // during the loop.
        auto pending = std::move(delayedDestroy_);
        delayedDestroy_.clear();
        for (auto& p : pending) {
            if (p.alive.expired()) continue;
            if (clock_.time >= p.due)
                destroy(p.obj, 0.f);
            else
                delayedDestroy_.push_back(p);
        }
    }
    processDestroyQueue();
    if (pendingScene_) applySceneLoad();
    // Compact the component list once per frame; slots of destroyed components are null.
    if (std::find(components_.begin(), components_.end(), nullptr) != components_.end()) {
        components_.erase(std::remove(components_.begin(), components_.end(), nullptr), components_.end());
        // The slot must equal the index, since destruction nulls entries by it and hook lists are
        // ordered by it.
        for (size_t i = 0; i < components_.size(); ++i) components_[i]->worldSlot_ = i;
    }
    compactHookLists();
    prefs_->tick(clock_.unscaledDeltaTime);
}

void World::processDestroyQueue() {
    bool freed = false;
    // onDisable() and onDestroy() may destroy more; those land in the fresh queues and are handled
    // in the next round, still within this call.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        auto alive = std::move(destroyQueueAlive_);
        destroyQueue_.clear();
        destroyQueueAlive_.clear();
        for (size_t i = 0; i < queue.size(); ++i) {
            // Must be tested before the cast: the object may have been freed since it was queued.
            if (alive[i].expired()) continue;
            if (auto* go = dynamic_cast<GameObject*>(queue[i])) {
                destroyNow(*go);
                freed = true;
            } else if (auto* c = dynamic_cast<Component*>(queue[i])) {
                destroyComponentNow(*c);
            }
        }
    }
    if (freed) {
        // Dropping the owning pointers is what turns every Ref to these objects null.
        objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                      [](const std::shared_ptr<GameObject>& o) { return o->dead_; }),
                       objects_.end());
    }
}

// Tears down a whole subtree in two passes, so that when the first onDestroy() runs, each
// component in it has already had its onDisable().
void World::destroyNow(GameObject& root) {
    if (root.dead_) return;
    structureChanged();
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        order.push_back(g);
        for (Transform* ch : g->transform().children()) stack.push_back(&ch->gameObject());
    }
    for (GameObject* g : order) {
        // Marked again, because children may have been attached after destroy() marked the
        // subtree.
        g->destroying_ = true;
        for (auto& c : g->components_) {
            c->destroying_ = true;
            if (c->enableCalled_) {
                markDisabled(c.get());
                c->onDisable();
            }
        }
    }
    for (GameObject* g : order) {
        for (auto& c : g->components_) {
            routines_.stopOwner(c.get());
            // A component that never got awake() gets no onDestroy() either.
            if (c->awoken_) c->onDestroy();
            if (c->startQueued_)
                std::replace(startQueue_.begin(), startQueue_.end(), c.get(),
                             static_cast<Component*>(nullptr));
            if (c->worldSlot_ < components_.size() && components_[c->worldSlot_] == c.get())
                components_[c->worldSlot_] = nullptr;
            dropFromHookLists(c.get());
        }
        g->dead_ = true;
    }
    // Only the top link needs cutting; the links inside the subtree go with it. dead_ tells
    // processDestroyQueue() which objects to release.
    root.transform().detachFromParent();
}

void World::destroyComponentNow(Component& c) {
    GameObject* owner = c.owner_;
    if (owner->dead_) return;  // went with its object earlier in this pass
    structureChanged();
    c.destroying_ = true;
    if (c.enableCalled_) {
        markDisabled(&c);
        c.onDisable();
    }
    routines_.stopOwner(&c);
    if (c.awoken_) c.onDestroy();
    if (c.startQueued_)
        std::replace(startQueue_.begin(), startQueue_.end(), &c, static_cast<Component*>(nullptr));
    if (c.worldSlot_ < components_.size() && components_[c.worldSlot_] == &c)
        components_[c.worldSlot_] = nullptr;
    dropFromHookLists(&c);
    auto& list = owner->components_;
    // Comes last because it drops the owner's pointer, after which c may no longer exist.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; }),
               list.end());
}

// ---------------------------------------------------------------- scenes

bool World::loadScene(std::string_view name) {
    const SceneDef* def = scenes_.byName(name);
    if (!def) {
        Log::error("Scene '" + std::string(name) + "' cannot be loaded: it is not in the scene list");
        return false;
    }
    pendingScene_ = def;
    return true;
}

bool World::loadScene(int buildIndex) {
    const SceneDef* def = scenes_.byIndex(buildIndex);
    if (!def) {
        Log::error("Scene with build index " + std::to_string(buildIndex) +
                   " cannot be loaded: it is not in the scene list");
        return false;
    }
    pendingScene_ = def;
    return true;
}

// Loads inside the call, so existing scene objects are gone when it returns and pointers to them
// must not be used.
bool World::loadSceneNow(int buildIndex) {
    if (!loadScene(buildIndex)) return false;
    applySceneLoad();
    return true;
}

bool World::loadSceneNow(std::string_view name) {
    if (!loadScene(name)) return false;
    applySceneLoad();
    return true;
}

// Destroys the roots that are not persistent, and their children with them; a persistent flag on a
// child does not save it from its root.
void World::unloadSceneObjects() {
    for (const auto& o : objects_)
        if (!o->transform().parent() && !o->persistent_) destroy(o.get(), 0.f);
    delayedDestroy_.erase(std::remove_if(delayedDestroy_.begin(), delayedDestroy_.end(),
                                         [](const PendingDestroy& p) { return p.alive.expired(); }),
                          delayedDestroy_.end());
    processDestroyQueue();
}

void World::applySceneLoad() {
    const SceneDef* def = pendingScene_;
    // Cleared before the work, so that a loadScene() made by an onDestroy() or by the build is
    // kept for a later frame end instead of being wiped.
    pendingScene_ = nullptr;
    if (!def) return;
    unloadSceneObjects();
    // Reset, and the active scene set, before the build, so the new scene starts from default
    // settings and its build code already sees its own index and name.
    renderSettings_ = RenderSettings{};
    activeIndex_ = def->buildIndex;
    activeName_ = def->name;
    ++scenesLoaded_;
    Log::message("Scene loaded: " + def->name + " (" + std::to_string(def->buildIndex) + ")");
    {
        BuildScope scope(*this);
        if (def->build) def->build(*this);
    }
    savePrefs();
}

// ---------------------------------------------------------------- application

void World::setFocus(bool f) {
    if (focused_ == f) return;
    focused_ = f;
    if (!f) input_.releaseAll();
    forEachLive([f](Component* c) { c->onApplicationFocus(f); });
    if (!f) savePrefs();
}

// Unlike setFocus(), this keeps no state: each call is delivered to the components.
void World::setPaused(bool p) {
    forEachLive([p](Component* c) { c->onApplicationPause(p); });
    if (p) savePrefs();
}

// Runs once; the destructor calls it again without effect. Quit handlers run first, while all
// objects still exist.
void World::shutdown() {
    if (shutDown_) return;
    forEachLive([](Component* c) { c->onApplicationQuit(); });
    // From here tick() does nothing and runFrames() ends.
    shutDown_ = true;
    // Persistent objects are included here, unlike in a scene change.
    for (const auto& o : objects_)
        if (!o->transform().parent()) destroy(o.get(), 0.f);
    processDestroyQueue();
    routines_.stopAll();
    // Saved last, so that values written by onDisable() or onDestroy() are kept.
    savePrefs();
}

void World::savePrefs() {
    if (prefs_->dirty()) prefs_->save();
    if (secrets_->dirty()) secrets_->save();  // a secret whose write failed gets another try
}

}  // namespace engine
