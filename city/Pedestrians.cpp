#include "city/Pedestrians.h"

#include <algorithm>
#include <cmath>

#include "city/CityMaker.h"
#include "city/TrafficSystem.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"

namespace city {
namespace {

using engine::Color;
using engine::Mat4;
using engine::Vec2;
using engine::Vec3;

constexpr float kMinStrip = 8.f;     // shorter sidewalk pieces (corner squares) are crossed, not walked
constexpr float kLookAhead = 1.6f;   // seconds of a car's path a pedestrian keeps out of
constexpr float kClearance = 1.2f;   // beyond the car's side
constexpr float kAsideSpeed = 3.2f;  // a quick sideways hop
constexpr float kAsideSeconds = 0.9f;
constexpr float kHitMargin = 0.25f;  // a pedestrian's own half width
constexpr float kMaxSlide = 7.f;

const Color kShirts[] = {{0.75f, 0.2f, 0.18f}, {0.2f, 0.35f, 0.7f}, {0.9f, 0.85f, 0.75f},
                         {0.25f, 0.55f, 0.3f}, {0.95f, 0.7f, 0.2f}, {0.35f, 0.35f, 0.38f},
                         {0.6f, 0.3f, 0.6f},   {0.1f, 0.1f, 0.12f}};
const Color kTrousers[] = {
    {0.15f, 0.18f, 0.3f}, {0.12f, 0.12f, 0.12f}, {0.45f, 0.4f, 0.32f}, {0.3f, 0.3f, 0.34f}};
const Color kSkins[] = {
    {0.94f, 0.78f, 0.65f}, {0.78f, 0.58f, 0.42f}, {0.55f, 0.38f, 0.26f}, {0.36f, 0.24f, 0.16f}};

Vec2 flat(Vec3 v) {
    return {v.x, v.z};
}

Mat4 boxAt(const Mat4& frame, Vec3 center, Vec3 size) {
    return glm::scale(glm::translate(frame, center), size);
}

}  // namespace

engine::Transform* PedestrianSystem::currentFocus() const {
    if (focus) return focus;
    if (TrafficSystem* t = TrafficSystem::Instance.get())
        if (engine::Transform* p = t->currentPlayer()) return p;
    if (engine::Camera* cam = engine::Camera::main()) return &cam->transform();
    return nullptr;
}

void PedestrianSystem::start() {
    if (!city) return;
    kerb_ = city->options().kerbHeight;
    for (const Rect& r : city->layout().sidewalks) {
        const Vec2 s = r.size();
        if (!(std::max(s.x, s.y) >= kMinStrip) || !(std::min(s.x, s.y) > 0.8f)) continue;
        strips_.push_back(r);
        alongX_.push_back(s.x >= s.y);
    }
    mesh_ = std::make_shared<engine::Mesh>();
    mesh_->name = "Pedestrians";
    renderer_ = gameObject().addComponent<engine::MeshRenderer>();
    renderer_->mesh = mesh_;
    auto skin = std::make_shared<engine::Material>("Pedestrians", engine::ShaderKind::Lit);
    skin->setFloat("specular", 0.05f);
    renderer_->sharedMaterials = {skin};
    renderer_->castShadows = false;
    populate();
    rebuildMesh();
}

bool PedestrianSystem::place(Pedestrian& p, Vec3 around) {
    engine::Random& rng = gameObject().world().random();
    // A strip within reach of the focus, and a spot on it inside the radius, so the crowd stays
    // where the player is.
    const Vec2 focus = flat(around);
    const float reach = radius * 0.9f;
    candidates_.clear();
    for (size_t i = 0; i < strips_.size(); ++i) {
        const Rect& r = strips_[i];
        const Vec2 nearest = glm::clamp(focus, r.min, r.max);
        if (glm::distance(nearest, focus) < reach * 0.95f) candidates_.push_back(static_cast<int>(i));
    }
    if (candidates_.empty()) return false;
    const int pick = candidates_[static_cast<size_t>(rng.range(0, static_cast<int>(candidates_.size())))];
    const Rect& r = strips_[static_cast<size_t>(pick)];
    const bool alongX = alongX_[static_cast<size_t>(pick)];
    const Vec2 s = r.size(), c = r.center();
    const float across = alongX ? s.y : s.x;
    const float lane = rng.range(-0.3f, 0.3f) * across;
    const float acrossAt = (alongX ? c.y : c.x) + lane;
    const float acrossGap = acrossAt - (alongX ? focus.y : focus.x);
    const float half = std::sqrt(std::max(0.f, reach * reach - acrossGap * acrossGap));
    const float f = alongX ? focus.x : focus.y;
    const float lo = std::max((alongX ? r.min.x : r.min.y) + 0.5f, f - half);
    const float hi = std::min((alongX ? r.max.x : r.max.y) - 0.5f, f + half);
    const float along = rng.range(lo, std::max(lo, hi));
    p = Pedestrian{};
    p.strip = pick;
    p.lane = lane;
    p.position = alongX ? Vec3{along, kerb_, acrossAt} : Vec3{acrossAt, kerb_, along};
    const float dir = rng.value() < 0.5f ? -1.f : 1.f;
    p.heading = alongX ? Vec3{dir, 0, 0} : Vec3{0, 0, dir};
    p.speed = rng.range(1.0f, 1.7f);
    p.stride = rng.range(0.f, 6.28f);
    p.look = static_cast<uint8_t>(rng.range(0, 256));
    return true;
}

void PedestrianSystem::gatherMovers() {
    movers_.clear();
    if (movers) {
        movers(movers_);
        return;
    }
    TrafficSystem* traffic = TrafficSystem::Instance.get();
    if (!traffic) return;
    auto add = [&](engine::GameObject* o) {
        if (!o) return;
        PedestrianMover m;
        m.position = o->transform().position();
        m.rotation = o->transform().rotation();
        if (auto* body = o->getComponent<engine::Rigidbody>()) m.velocity = body->velocity();
        movers_.push_back(m);
    };
    for (const TrafficSystem::CarView& c : traffic->cars()) add(c.object);
    if (engine::Transform* p = traffic->currentPlayer()) add(&p->gameObject());
}

void PedestrianSystem::step(Pedestrian& p, float dt) {
    const Rect& r = strips_[static_cast<size_t>(p.strip)];
    const bool alongX = alongX_[static_cast<size_t>(p.strip)];
    if (p.state == State::Fallen) {
        p.position += p.slide * dt;
        p.slide *= std::exp(-3.f * dt);
        p.timer -= dt;
        if (p.timer <= 0.f) p.state = State::Walking;
    } else {
        // Keep out of every car's path over the next moments; a car too close to dodge knocks one over.
        for (const PedestrianMover& m : movers_) {
            const Vec2 rel = flat(p.position - m.position);
            const Vec2 v = flat(m.velocity);
            const float speed = glm::length(v);
            const Vec3 local = glm::inverse(m.rotation) * Vec3{rel.x, 0, rel.y};
            if (std::abs(local.x) < m.halfSize.x + kHitMargin &&
                std::abs(local.z) < m.halfSize.y + kHitMargin &&
                std::abs(p.position.y - m.position.y) < 2.5f) {
                if (speed > hitSpeed) {
                    p.state = State::Fallen;
                    p.timer = getUpSeconds;
                    p.slide = Vec3{v.x, 0, v.y} * std::min(0.7f, kMaxSlide / speed);
                    p.heading = glm::normalize(Vec3{v.x, 0, v.y});
                    ++hits_;
                    if (onHit) onHit(p, m);
                    break;
                }
                continue;
            }
            if (speed < 0.5f) continue;
            const float t = glm::dot(rel, v) / (speed * speed);
            if (t <= 0.f || t > kLookAhead) continue;
            const Vec2 miss = rel - v * t;
            if (glm::length(miss) > m.halfSize.x + kClearance) continue;
            // Out of the path on the side already nearer; straight ahead: to the car's right.
            Vec2 out{v.y, -v.x};
            out /= speed;
            if (glm::dot(out, miss) < 0.f) out = -out;
            p.aside = Vec3{out.x, 0, out.y};
            p.state = State::SteppingAside;
            p.timer = kAsideSeconds;
        }
    }
    if (p.state == State::SteppingAside) {
        p.position += p.aside * (kAsideSpeed * dt);
        p.timer -= dt;
        if (p.timer <= 0.f) p.state = State::Walking;
    } else if (p.state == State::Walking) {
        // Along the strip, turning at its ends, drifting back to its own line across it.
        p.position += p.heading * (p.speed * dt);
        p.stride += p.speed * dt * 4.2f;
        const Vec2 c = r.center();
        const float lo = (alongX ? r.min.x : r.min.y) + 0.5f, hi = (alongX ? r.max.x : r.max.y) - 0.5f;
        float& along = alongX ? p.position.x : p.position.z;
        float& across = alongX ? p.position.z : p.position.x;
        const float home = (alongX ? c.y : c.x) + p.lane;
        across += std::clamp(home - across, -0.8f * dt, 0.8f * dt);
        Vec3& h = p.heading;
        h = alongX ? Vec3{h.x >= 0.f ? 1.f : -1.f, 0, 0} : Vec3{0, 0, h.z >= 0.f ? 1.f : -1.f};
        if (along < lo) along = lo, h = -h;
        if (along > hi) along = hi, h = -h;
    }
    p.position.y = r.contains(flat(p.position), 0.05f) ? kerb_ : 0.f;
}

void PedestrianSystem::populate() {
    // Without a focus in reach of a sidewalk nobody walks yet: they would stand where no one sees them.
    engine::Transform* f = currentFocus();
    Pedestrian probe;
    if (strips_.empty() || count <= 0 || !f || !place(probe, f->position())) return;
    people_.resize(static_cast<size_t>(count));
    for (Pedestrian& p : people_) place(p, f->position());
}

void PedestrianSystem::update() {
    if (people_.empty()) populate();
    if (people_.empty()) return;
    const float dt = engine::Time::deltaTime();
    if (dt > 0.f) {
        gatherMovers();
        for (Pedestrian& p : people_) step(p, dt);
    }
    if (engine::Transform* f = currentFocus()) {
        const Vec3 at = f->position();
        // Outside the city (no sidewalk in reach) they stay where they are.
        for (Pedestrian& p : people_)
            if (glm::distance(flat(p.position), flat(at)) > radius && !place(p, at)) break;
    }
    rebuildMesh();
}

void PedestrianSystem::rebuildMesh() {
    if (!mesh_) return;
    // Written in place every frame: the figures' boxes keep their slots, so only the corners, normals and
    // colours change, and the vectors keep their storage.
    static const engine::Mesh unit = engine::MeshGen::box(Vec3{1});
    constexpr size_t kBoxes = 6;
    const size_t perBox = unit.vertexCount();
    const size_t boxes = people_.size() * kBoxes;
    engine::Mesh& m = *mesh_;
    if (m.positions.size() != boxes * perBox) {
        m.clear();
        m.name = "Pedestrians";
        m.positions.resize(boxes * perBox);
        m.normals.resize(boxes * perBox);
        m.colors.resize(boxes * perBox);
        m.uvs.reserve(boxes * perBox);
        m.indices.reserve(boxes * unit.indices.size());
        for (size_t b = 0; b < boxes; ++b) {
            const auto base = static_cast<uint32_t>(b * perBox);
            if (unit.uvs.empty())
                m.uvs.resize(m.uvs.size() + perBox, Vec2(0));
            else
                m.uvs.insert(m.uvs.end(), unit.uvs.begin(), unit.uvs.end());
            for (uint32_t i : unit.indices) m.indices.push_back(base + i);
        }
    }
    size_t at = 0;
    const auto put = [&](const Mat4& box, Color c) {
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(box)));
        for (size_t v = 0; v < perBox; ++v, ++at) {
            m.positions[at] = Vec3(box * engine::Vec4(unit.positions[v], 1.f));
            const Vec3 n = normalMatrix * unit.normals[v];
            const float len = glm::length(n);
            m.normals[at] = len > 1e-20f ? n / len : engine::kUp;
            m.colors[at] = c;
        }
    };
    for (const Pedestrian& p : people_) {
        const Color shirt = kShirts[p.look % 8], legs = kTrousers[(p.look >> 3) % 4],
                    skin = kSkins[(p.look >> 5) % 4];
        const float yaw = std::atan2(p.heading.x, p.heading.z);
        Mat4 frame = glm::rotate(glm::translate(Mat4(1.f), p.position), yaw, engine::kUp);
        if (p.state == State::Fallen) {
            // Flat on the back, feet towards where the car came from.
            frame =
                glm::rotate(glm::translate(frame, Vec3{0, 0.14f, 0}), glm::half_pi<float>(), Vec3{1, 0, 0});
            frame = glm::translate(frame, Vec3{0, -0.85f, 0});
        }
        const float swing = p.state == State::Walking ? std::sin(p.stride) * 0.45f : 0.f;
        for (float side : {-1.f, 1.f}) {
            Mat4 leg = glm::translate(frame, Vec3{side * 0.1f, 0.86f, 0});
            leg = glm::rotate(leg, swing * side, Vec3{1, 0, 0});
            put(boxAt(leg, {0, -0.43f, 0}, {0.14f, 0.86f, 0.17f}), legs);
        }
        put(boxAt(frame, {0, 1.16f, 0}, {0.42f, 0.6f, 0.24f}), shirt);
        // Arms swing against the legs.
        for (float side : {-1.f, 1.f}) {
            Mat4 arm = glm::translate(frame, Vec3{side * 0.27f, 1.42f, 0});
            arm = glm::rotate(arm, -swing * side * 0.8f, Vec3{1, 0, 0});
            put(boxAt(arm, {0, -0.3f, 0}, {0.11f, 0.6f, 0.13f}), shirt);
        }
        put(boxAt(frame, {0, 1.58f, 0.01f}, {0.21f, 0.24f, 0.22f}), skin);
    }
    m.finish();
}

}  // namespace city
