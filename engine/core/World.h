#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Math.h"
#include "engine/base/PrefsStore.h"
#include "engine/base/Random.h"
#include "engine/base/SecretStore.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Prefab.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderSettings.h"

namespace engine {

class PhysicsScene;
class AudioSystem;

// Work the world runs once per frame between the update and the routine pass, for services outside the
// object model (the HTTP client polls its transfers here, so routines awaiting an answer see it in the
// same frame). The hook stays registered while its token lives; a token may outlive its world.
class FrameHookToken {
public:
    FrameHookToken() = default;
    FrameHookToken(std::weak_ptr<std::vector<std::function<void()>*>> list, std::function<void()>* fn);
    FrameHookToken(FrameHookToken&& o) noexcept;
    FrameHookToken& operator=(FrameHookToken&& o) noexcept;
    ~FrameHookToken();
    void reset();

private:
    std::weak_ptr<std::vector<std::function<void()>*>> list_;
    std::unique_ptr<std::function<void()>> fn_;
};

struct WorldConfig {
    std::unique_ptr<PrefsStore> prefs;     // in memory when null
    std::unique_ptr<SecretStore> secrets;  // in memory when null
    uint64_t seed = 1;                     // seed of the world's gameplay random generator
    bool audioDevice = false;              // open the real output device
};

// The running engine: every object and component, the frame loop, the clocks, input, physics, the
// scene list, the stores, the audio and the gameplay random generator. One world is current at a time
// (the static facades `Time`, `Input`, `Prefs`, `SceneManager` reach it): the newest live one, so worlds
// may end in any order; tests create one per test.
class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& current();
    static World* currentOrNull();

    // -- objects
    GameObject* createObject(std::string name, Transform* parent = nullptr);
    GameObject* instantiate(const Prefab& prefab, Vec3 position, Quat rotation, Transform* parent = nullptr);
    GameObject* instantiate(const Prefab& prefab, Transform* parent = nullptr);
    GameObject* find(std::string_view name) const;  // first active object with that name
    void destroy(Object* obj, float delaySeconds = 0.f);

    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c);
                t && !c->isDestroying() && (includeInactive || c->isActiveAndEnabled()))
                out.push_back(t);
        return out;
    }
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c);
                t && !c->isDestroying() && (includeInactive || c->isActiveAndEnabled()))
                return t;
        return nullptr;
    }
    const std::vector<std::shared_ptr<GameObject>>& objects() const { return objects_; }

    // The enabled components of type T (active, enabled, woken, not yet disabled) in creation order,
    // kept as they change rather than searched: for lookups every frame. The registry starts on first use.
    // Enabling or disabling one of them changes the list at once: not while walking it (destruction waits
    // for the end of the frame; skip `isDestroying()` ones).
    template <class T>
    const std::vector<T*>& enabledOfType() {
        for (const auto& [key, r] : registries_)
            if (key == &kRegistryKey<T>) return static_cast<TypeRegistry<T>*>(r.get())->items();
        return startRegistry<T>().items();
    }

    // Changes whenever an object gains or loses a component, is destroyed or gets another parent: cached
    // component lookups are good while it holds.
    uint64_t structureEpoch() const { return structureEpoch_; }
    const uint64_t& structureEpochCounter() const { return structureEpoch_; }
    void structureChanged() { ++structureEpoch_; }

    // While a build scope is open, new components are only registered; they wake (awake, onEnable) in
    // creation order when the outermost scope closes.
    class BuildScope {
    public:
        explicit BuildScope(World& w) : w_(w) { ++w_.buildDepth_; }
        ~BuildScope() { w_.endBuild(); }
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        World& w_;
    };

    // -- frame loop
    // One frame: input, starts, physics steps, update, routines, lateUpdate, then end-of-frame work
    // (destruction, scene load, store autosave).
    void tick(float realDt);
    void runFrames(int frames, float dt = 1.f / 60.f);
    void runSeconds(double seconds, float dt = 1.f / 60.f);
    // Registers `fn` to run every frame after the update, before routines resume.
    [[nodiscard]] FrameHookToken addFrameHook(std::function<void()> fn);

    // -- scenes
    SceneList& sceneList() { return scenes_; }
    bool loadScene(std::string_view name);
    bool loadScene(int buildIndex);
    // Loads a scene right away (used at start-up, before the first frame).
    bool loadSceneNow(int buildIndex);
    bool loadSceneNow(std::string_view name);
    int activeSceneIndex() const { return activeIndex_; }
    const std::string& activeSceneName() const { return activeName_; }
    uint64_t scenesLoaded() const { return scenesLoaded_; }

    // -- application events
    void setFocus(bool focused);
    void setPaused(bool paused);
    bool focused() const { return focused_; }
    // Delivers onApplicationQuit, destroys every object and saves the stores. Idempotent.
    void shutdown();
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // -- services
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    InputState& input() { return input_; }
    PrefsStore& prefs() { return *prefs_; }
    SecretStore& secrets() { return *secrets_; }
    RoutineScheduler& routines() { return routines_; }
    PhysicsScene& physics() { return *physics_; }
    AudioSystem& audio() { return *audio_; }
    RenderSettings& renderSettings() { return renderSettings_; }
    QualitySettings& quality() { return quality_; }
    // Gameplay randomness, seeded from the config: two worlds never disturb each other's sequence.
    Random& random() { return random_; }

    // Saves the preferences store now (also done on quit, focus loss, scene load and by autosave)
    // and retries a secrets write that failed.
    void savePrefs();

    // Component bookkeeping, used by GameObject and Component.
    void registerComponent(Component* c);
    void componentEnabledChanged(Component* c);
    void objectActiveChanged(GameObject& go, bool wasActiveInHierarchy);
    void queueStart(Component* c);
    void setCallbacks(Component* c, uint8_t mask);

private:
    friend class GameObject;
    template <class T>
    static constexpr char kRegistryKey = 0;  // its address names the type
    template <class T>
    TypeRegistry<T>& startRegistry() {
        if (registries_.size() >= 32) {  // one bit each in a component: far more than the engine uses
            Log::error("World: too many component registries");
            std::abort();
        }
        auto reg = std::make_unique<TypeRegistry<T>>();
        TypeRegistry<T>& out = *reg;
        const uint32_t bit = 1u << registries_.size();
        for (Component* c : components_)
            if (c && c->enableCalled_ && out.add(c)) c->registries_ |= bit;
        registries_.emplace_back(&kRegistryKey<T>, std::move(reg));
        return out;
    }
    // enableCalled_ changes only through these, which keep the registries in step.
    void markEnabled(Component* c);
    void markDisabled(Component* c);
    void endBuild();
    void wake(Component* c);
    void runPendingStarts();
    void fixedSteps();
    void runFrameHooks();
    void endOfFrame();
    void processDestroyQueue();
    void destroyNow(GameObject& go);
    void destroyComponentNow(Component& c);
    void applySceneLoad();
    void unloadSceneObjects();
    template <class F>
    void forEachLive(F&& f);
    template <class F>
    void forEachLive(int hook, F&& f);
    void dropFromHookLists(Component* c);
    void compactHookLists();

    Clock clock_;
    InputState input_;
    std::unique_ptr<PrefsStore> prefs_;
    std::unique_ptr<SecretStore> secrets_;
    RoutineScheduler routines_;
    std::shared_ptr<std::vector<std::function<void()>*>> frameHooks_ =
        std::make_shared<std::vector<std::function<void()>*>>();
    std::unique_ptr<PhysicsScene> physics_;
    std::unique_ptr<AudioSystem> audio_;
    RenderSettings renderSettings_;
    QualitySettings quality_;
    SceneList scenes_;
    Random random_;

    std::vector<std::shared_ptr<GameObject>> objects_;
    std::vector<Component*> components_;  // creation order; null slots compacted at the end of frame
    // Per hook (update, lateUpdate, fixedUpdate): the components that have it, in creation order; null
    // slots of destroyed ones compacted at the end of the frame, where late requests join too.
    std::vector<Component*> hookLists_[3];
    std::vector<Component*> hookRequests_;
    std::vector<std::pair<const char*, std::unique_ptr<TypeRegistryBase>>> registries_;
    uint64_t structureEpoch_ = 1;
    bool hookHoles_ = false;
    std::vector<Component*> awakeQueue_;
    std::vector<std::weak_ptr<const void>> startQueueAlive_;
    std::vector<Component*> startQueue_;
    struct PendingDestroy {
        std::weak_ptr<const void> alive;
        Object* obj;
        double due;
    };
    std::vector<PendingDestroy> delayedDestroy_;
    std::vector<std::weak_ptr<const void>> destroyQueueAlive_;
    std::vector<Object*> destroyQueue_;
    int buildDepth_ = 0;

    int activeIndex_ = -1;
    std::string activeName_;
    const SceneDef* pendingScene_ = nullptr;
    uint64_t scenesLoaded_ = 0;
    bool focused_ = true;
    bool quitRequested_ = false;
    bool shutDown_ = false;
};

}  // namespace engine
