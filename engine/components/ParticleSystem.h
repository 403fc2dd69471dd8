#pragma once
#include <cstddef>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"

namespace engine {

struct RenderFrame;

// A pool of short-lived soft particles (tyre smoke, dust) in world space. The pool holds `capacity`
// particles from the first emission on; emitting into a full pool replaces the oldest, so the steady
// state allocates nothing. Particles rise with `buoyancy`, slow with `drag`, grow from `startSize` to
// `endSize` and fade out over their life; they age in scaled time (they hang still while paused).
class ParticleSystem : public Component {
public:
    size_t capacity = 2048;
    float lifetime = 2.5f;  // s
    float startSize = 0.5f, endSize = 3.f;
    float drag = 1.2f;      // 1/s
    float buoyancy = 0.6f;  // m/s^2 upwards
    Color color{0.85f, 0.85f, 0.86f, 0.55f};

    void emit(Vec3 position, Vec3 velocity);
    size_t aliveCount() const { return alive_; }
    // The live particles as frame particles, appended.
    void collect(RenderFrame& frame) const;
    // Advances the particles by dt seconds (the frame update does this with the scaled delta).
    void simulate(float dt);

    void update() override;

private:
    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age;
    };
    std::vector<Particle> pool_;  // the first alive_ entries are live, oldest first after a wrap
    size_t alive_ = 0;
    size_t next_ = 0;  // slot to reuse when full
};

}  // namespace engine
