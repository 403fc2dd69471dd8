#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// Base of everything the scene owns (game objects and components): a name, an id, and the weak self
// that `Ref` uses to notice destruction.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    uint64_t instanceId() const { return id_; }

    // True from the moment destruction was requested (it takes effect at the end of the frame).
    bool isDestroying() const { return destroying_; }

    std::weak_ptr<const void> weakSelf() const { return weak_from_this(); }

    // Destroys a game object (with its children and components) or a single component at the end of
    // this frame, or once `delaySeconds` of scaled game time have passed.
    static void destroy(Object* obj, float delaySeconds = 0.f);

protected:
    friend class World;
    std::string name_;
    uint64_t id_;
    bool destroying_ = false;
};

}  // namespace engine
