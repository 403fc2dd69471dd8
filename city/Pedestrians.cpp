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
constexpr float kFlankRoom = 0.7f;       // beside a moving car's side, nearer than this is too near
constexpr float kKerbStand = 0.35f;      // where one waits: this far back from the kerb edge
constexpr float kBriskFactor = 1.3f;     // over a street people walk faster than along it
constexpr float kBriskMin = 1.6f;        // m/s
constexpr float kCarOnCrosswalk = 0.5f;  // margin round a car's box that keeps people off the band
constexpr float kCarPathMargin = 1.f;    // beyond the crosswalk's ends, a car's path still counts
constexpr float kPassGap = 0.75f;        // centre to centre, side by side, when people pass each other
constexpr float kSeeAhead = 3.5f;        // m: someone nearer in one's way is sidestepped
constexpr float kSidestepSpeed = 1.2f;   // m/s across one's way
constexpr float kEdgeRoom = 0.3f;        // a sidestep stays this far inside the sidewalk or the band
constexpr float kCell = 4.f;             // ground cells for finding neighbours (more than kSeeAhead)
constexpr uint32_t kBuckets = 256;       // cells hashed into this many lists (a power of two)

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

// Across the crosswalk's band (along the street it crosses), the horizontal perpendicular of `across`.
Vec3 bandAxis(Vec3 across) {
    return {-across.z, 0, across.x};
}

// To the right of a walker heading along `h` (the side the traffic keeps to).
Vec3 rightOf(Vec3 h) {
    return {h.z, 0, -h.x};
}

uint32_t bucketOf(int cx, int cz) {
    return (static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cz) * 19349663u) & (kBuckets - 1);
}

int cellOf(float v) {
    return static_cast<int>(std::floor(v / kCell));
}

}  // namespace

engine::InstanceSlot<PedestrianSystem> PedestrianSystem::Instance;

int PedestrianSystem::cornerAt(Vec2 point) const {
    const auto& crossings = city->layout().crossings;
    for (size_t i = 0; i < crossings.size(); ++i) {
        const Crossing& c = crossings[i];
        if (!c.area().contains(point, 0.05f)) continue;
        const int k =
            static_cast<int>(i) * 4 + (point.x > c.center.x ? 1 : 0) + (point.y > c.center.z ? 2 : 0);
        return k;
    }
    return -1;
}

engine::Transform* PedestrianSystem::currentFocus() const {
    if (focus) return focus;
    if (TrafficSystem* t = TrafficSystem::Instance.get())
        if (engine::Transform* p = t->currentPlayer()) return p;
    if (engine::Camera* cam = engine::Camera::main()) return &cam->transform();
    return nullptr;
}

void PedestrianSystem::awake() {
    Instance = this;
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
    // Which sidewalk ends and which crosswalk ends meet at each corner square.
    const CityLayout& layout = city->layout();
    corners_.assign(layout.crossings.size() * 4, Corner{});
    for (size_t i = 0; i < strips_.size(); ++i) {
        const Rect& r = strips_[i];
        const Vec2 c = r.center();
        for (const bool low : {true, false}) {
            const Vec2 end =
                alongX_[i] ? Vec2{low ? r.min.x : r.max.x, c.y} : Vec2{c.x, low ? r.min.y : r.max.y};
            const int k = cornerAt(end);
            if (k < 0) continue;
            Corner& corner = corners_[static_cast<size_t>(k)];
            const size_t slot = corner.strips[0] < 0 ? 0 : 1;
            if (corner.strips[slot] >= 0) continue;
            corner.strips[slot] = static_cast<int>(i);
            corner.low[slot] = low;
        }
    }
    zebras_.assign(layout.crosswalks.size(), Zebra{});
    for (size_t i = 0; i < layout.crosswalks.size(); ++i) {
        const Crosswalk& w = layout.crosswalks[i];
        if (!(w.length() > 1.f) || !(w.halfWidth > 0.2f)) continue;
        const int ka = cornerAt(flat(w.a)), kb = cornerAt(flat(w.b));
        if (ka < 0 || kb < 0 || ka == kb || corners_[static_cast<size_t>(ka)].strips[0] < 0 ||
            corners_[static_cast<size_t>(kb)].strips[0] < 0)
            continue;
        zebras_[i] = {ka, kb};
        for (const auto& [k, fromA] : {std::pair{ka, true}, std::pair{kb, false}}) {
            Corner& corner = corners_[static_cast<size_t>(k)];
            const size_t slot = corner.walks[0] < 0 ? 0 : 1;
            if (corner.walks[slot] >= 0) continue;
            corner.walks[slot] = static_cast<int>(i);
            corner.fromA[slot] = fromA;
        }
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

Vec3 PedestrianSystem::stripEnd(const Pedestrian& p, int strip, bool low) const {
    const Rect& r = strips_[static_cast<size_t>(strip)];
    const bool alongX = alongX_[static_cast<size_t>(strip)];
    const Vec2 c = r.center();
    const float along = low ? (alongX ? r.min.x : r.min.y) + 0.5f : (alongX ? r.max.x : r.max.y) - 0.5f;
    const float across = (alongX ? c.y : c.x) + p.lane;
    return alongX ? Vec3{along, kerb_, across} : Vec3{across, kerb_, along};
}

void PedestrianSystem::turnTo(Pedestrian& p, int strip, bool low) {
    p.state = State::Turning;
    p.crosswalk = -1;
    p.nextStrip = strip;
    p.nextWay = low ? 1.f : -1.f;
    p.target = stripEnd(p, strip, low);
}

void PedestrianSystem::aimAtKerb(Pedestrian& p, int crosswalk, bool fromA) {
    const Crosswalk& w = city->layout().crosswalks[static_cast<size_t>(crosswalk)];
    const Vec3 across = fromA ? w.across() : -w.across();
    const float offset = std::clamp(p.lane, 0.5f - w.halfWidth, w.halfWidth - 0.5f);
    p.state = State::Turning;
    p.crosswalk = crosswalk;
    p.toB = fromA;
    p.target = (fromA ? w.a : w.b) - across * kKerbStand + bandAxis(across) * offset;
    p.target.y = kerb_;
}

void PedestrianSystem::walkOnFrom(Pedestrian& p, int corner, Vec3 heading) {
    // Beyond a crosswalk: on along the way it was going where a sidewalk goes on, else along the
    // street just crossed.
    engine::Random& rng = gameObject().world().random();
    const Corner& k = corners_[static_cast<size_t>(corner)];
    int pick = -1;
    float best = -1.f;
    for (size_t i = 0; i < 2; ++i) {
        if (k.strips[i] < 0) continue;
        const Vec3 away = alongX_[static_cast<size_t>(k.strips[i])] ? Vec3{k.low[i] ? 1.f : -1.f, 0, 0}
                                                                    : Vec3{0, 0, k.low[i] ? 1.f : -1.f};
        const float weight = (glm::dot(away, heading) > 0.5f ? 3.f : 1.f) * rng.range(0.f, 1.f);
        if (weight > best) best = weight, pick = static_cast<int>(i);
    }
    if (pick < 0) return;
    turnTo(p, k.strips[static_cast<size_t>(pick)], k.low[static_cast<size_t>(pick)]);
}

void PedestrianSystem::atStripEnd(Pedestrian& p, bool low) {
    // At a corner: back the way it came, round the corner, or over one of the two streets; straight
    // on over the street ahead is the likeliest.
    const Rect& r = strips_[static_cast<size_t>(p.strip)];
    const bool alongX = alongX_[static_cast<size_t>(p.strip)];
    const Vec2 c = r.center();
    const int corner =
        cornerAt(alongX ? Vec2{low ? r.min.x : r.max.x, c.y} : Vec2{c.x, low ? r.min.y : r.max.y});
    if (corner < 0) {
        p.heading = -p.heading;
        return;
    }
    const Corner& k = corners_[static_cast<size_t>(corner)];
    engine::Random& rng = gameObject().world().random();
    float weights[4] = {1.f, 0, 0, 0};  // back, the other sidewalk, crosswalk 0, crosswalk 1
    for (size_t i = 0; i < 2; ++i)
        if (k.strips[i] >= 0 && k.strips[i] != p.strip) weights[1] = 3.f;
    const auto& walks = city->layout().crosswalks;
    for (size_t i = 0; i < 2; ++i) {
        if (k.walks[i] < 0) continue;
        const Crosswalk& w = walks[static_cast<size_t>(k.walks[i])];
        const Vec3 over = k.fromA[i] ? w.across() : -w.across();
        weights[2 + i] = glm::dot(over, p.heading) > 0.5f ? 4.f : 3.f;
    }
    float total = 0;
    for (float w : weights) total += w;
    float roll = rng.range(0.f, total);
    int choice = 0;
    while (choice < 3 && roll >= weights[choice]) roll -= weights[choice++];
    if (weights[choice] <= 0.f) choice = 0;
    if (choice == 0) {
        p.heading = -p.heading;
    } else if (choice == 1) {
        const size_t other = k.strips[0] == p.strip ? 1 : 0;
        turnTo(p, k.strips[other], k.low[other]);
    } else {
        const size_t i = static_cast<size_t>(choice - 2);
        aimAtKerb(p, k.walks[i], k.fromA[i]);
    }
}

bool PedestrianSystem::wayClear(const Pedestrian& p) const {
    // In the crosswalk's frame: along it (s, from its middle) and along the street (q, from its
    // centre line). Clear when no car stands on the band and none would reach it within the
    // look-ahead somewhere along the crosswalk.
    const Crosswalk& w = city->layout().crosswalks[static_cast<size_t>(p.crosswalk)];
    const Vec3 u = w.across(), n = bandAxis(u);
    const Vec3 mid = w.center();
    const float halfLength = w.length() * 0.5f;
    for (const PedestrianMover& m : movers_) {
        const Vec3 rel = m.position - mid;
        const float s = glm::dot(rel, u), q = glm::dot(rel, n);
        const Vec3 fwd = m.rotation * Vec3{0, 0, 1}, side = m.rotation * Vec3{1, 0, 0};
        const float reachQ =
            std::abs(glm::dot(fwd, n)) * m.halfSize.y + std::abs(glm::dot(side, n)) * m.halfSize.x;
        const float reachS =
            std::abs(glm::dot(fwd, u)) * m.halfSize.y + std::abs(glm::dot(side, u)) * m.halfSize.x;
        const float bandQ = w.halfWidth + reachQ + kCarOnCrosswalk;
        const float spanS = halfLength + reachS + kCarPathMargin;
        if (std::abs(q) < bandQ && std::abs(s) < spanS) return false;
        const float vq = glm::dot(m.velocity, n), vs = glm::dot(m.velocity, u);
        if (glm::length(flat(m.velocity)) < 1.f || q * vq >= 0.f) continue;
        const float t = (std::abs(q) - bandQ) / std::abs(vq);
        if (t < waitLookAhead && std::abs(s + vs * t) < spanS) return false;
    }
    return true;
}

Vec3 PedestrianSystem::overOf(const Pedestrian& p) const {
    const Crosswalk& w = city->layout().crosswalks[static_cast<size_t>(p.crosswalk)];
    return p.toB ? w.across() : -w.across();
}

WalkSignal PedestrianSystem::walkSignalOver(int crosswalk) const {
    if (!city || crosswalk < 0 || static_cast<size_t>(crosswalk) >= city->layout().crosswalks.size())
        return WalkSignal::None;
    if (walkSignal) return walkSignal(crosswalk);
    const Crosswalk& w = city->layout().crosswalks[static_cast<size_t>(crosswalk)];
    if (const TrafficSystem* t = TrafficSystem::Instance.get(); t && t->city.get() == city.get())
        return t->walkSignalAt(w.crossing, w.arm);
    return WalkSignal::None;
}

void PedestrianSystem::planSidesteps() {
    // Everyone into a hashed cell list (kept storage: no allocation once the crowd is made).
    bucketHead_.assign(kBuckets, -1);
    bucketNext_.resize(people_.size());
    for (size_t i = 0; i < people_.size(); ++i) {
        const uint32_t b = bucketOf(cellOf(people_[i].position.x), cellOf(people_[i].position.z));
        bucketNext_[i] = bucketHead_[b];
        bucketHead_[b] = static_cast<int>(i);
    }
    const float dt = engine::Time::deltaTime();
    const auto velocityOf = [&](const Pedestrian& q) {
        if (q.state == State::Walking || q.state == State::Turning) return q.heading * q.speed;
        if (q.state == State::Crossing) return q.heading * std::max(kBriskMin, q.speed * kBriskFactor);
        return Vec3{0};
    };
    for (size_t i = 0; i < people_.size(); ++i) {
        Pedestrian& p = people_[i];
        if (p.state != State::Walking && p.state != State::Crossing) {
            if (p.state != State::SteppingAside) p.sidestep = 0;
            continue;
        }
        // The nearest one ahead in the way (closing in, or standing) decides: pass on the side one is
        // already on; dead ahead, each keeps to its right.
        const Vec3 ahead3 = p.state == State::Crossing ? overOf(p) : p.heading;
        const Vec2 fwd = flat(ahead3), right = flat(rightOf(ahead3));
        const Vec3 mine = velocityOf(p);
        float nearest = kSeeAhead, need = 0;
        bool someone = false;
        const int cx = cellOf(p.position.x), cz = cellOf(p.position.z);
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                for (int j = bucketHead_[bucketOf(cx + dx, cz + dz)]; j >= 0;
                     j = bucketNext_[static_cast<size_t>(j)]) {
                    if (static_cast<size_t>(j) == i) continue;
                    const Pedestrian& q = people_[static_cast<size_t>(j)];
                    if (q.state == State::Fallen) continue;
                    const Vec2 d = flat(q.position - p.position);
                    const float along = glm::dot(d, fwd), side = glm::dot(d, right);
                    if (along < -0.2f || along > nearest || std::abs(side) >= kPassGap) continue;
                    // Walking the same way no slower, or already level and moving apart: no need.
                    const float closing = glm::dot(flat(mine - velocityOf(q)), fwd);
                    if (closing < 0.2f && along > 0.3f) continue;
                    nearest = along;
                    someone = true;
                    need = (side > 0.05f ? -1.f : 1.f) * (kPassGap - std::abs(side));
                }
        float goal = someone ? p.sidestep + need : 0.f;
        // Within the sidewalk or the crosswalk's band.
        float lo = 0, hi = 0;
        if (p.state == State::Walking) {
            const Rect& r = strips_[static_cast<size_t>(p.strip)];
            const bool alongX = alongX_[static_cast<size_t>(p.strip)];
            const float k = alongX ? rightOf(p.heading).z : rightOf(p.heading).x;  // +-1
            const float base = (alongX ? r.center().y : r.center().x) + p.lane;
            const float a = (alongX ? r.min.y : r.min.x) + kEdgeRoom - base,
                        b = (alongX ? r.max.y : r.max.x) - kEdgeRoom - base;
            lo = std::min(a * k, b * k), hi = std::max(a * k, b * k);
        } else {
            const Crosswalk& w = city->layout().crosswalks[static_cast<size_t>(p.crosswalk)];
            const float room = std::max(0.f, w.halfWidth - kEdgeRoom);
            const float offset = glm::dot(p.target - w.center(), rightOf(ahead3));
            lo = -room - offset, hi = room - offset;
        }
        goal = lo <= hi ? std::clamp(goal, lo, hi) : 0.f;
        p.sidestep += std::clamp(goal - p.sidestep, -kSidestepSpeed * dt, kSidestepSpeed * dt);
    }
}

float PedestrianSystem::groundAt(const Pedestrian& p) const {
    const State doing = p.state == State::SteppingAside || p.state == State::Fallen ? p.resume : p.state;
    if (doing == State::Crossing && p.crosswalk >= 0) {
        // Down off the kerb between the crosswalk's ends.
        const Crosswalk& w = city->layout().crosswalks[static_cast<size_t>(p.crosswalk)];
        const float s = glm::dot(p.position - w.a, w.across());
        return s > 0.f && s < w.length() ? 0.f : kerb_;
    }
    if (doing == State::Turning || doing == State::Waiting) return kerb_;
    return strips_[static_cast<size_t>(p.strip)].contains(flat(p.position), 0.05f) ? kerb_ : 0.f;
}

void PedestrianSystem::step(Pedestrian& p, float dt) {
    if (p.state == State::Fallen) {
        p.position += p.slide * dt;
        p.slide *= std::exp(-3.f * dt);
        p.timer -= dt;
        if (p.timer <= 0.f) p.state = p.resume;
    } else {
        // Keep out of every car's path over the next moments; a car too close to dodge knocks one over.
        // At the kerb only a car that would hit makes one hop back: passing ones are waited for.
        const float clearance = p.state == State::Waiting ? kHitMargin + 0.3f : kClearance;
        for (const PedestrianMover& m : movers_) {
            const Vec2 rel = flat(p.position - m.position);
            const Vec2 v = flat(m.velocity);
            const float speed = glm::length(v);
            // Too far to touch now or to come near within the look-ahead.
            const float reach = speed * kLookAhead + glm::length(m.halfSize) + kClearance + kHitMargin;
            if (glm::dot(rel, rel) > reach * reach) continue;
            const Vec3 local = glm::inverse(m.rotation) * Vec3{rel.x, 0, rel.y};
            const bool along = std::abs(local.z) < m.halfSize.y + kHitMargin;
            if (along && std::abs(local.x) < m.halfSize.x + kHitMargin &&
                std::abs(p.position.y - m.position.y) < 2.5f && speed > hitSpeed) {
                if (p.state != State::SteppingAside) p.resume = p.state;
                p.state = State::Fallen;
                p.timer = getUpSeconds;
                p.slide = Vec3{v.x, 0, v.y} * std::min(0.7f, kMaxSlide / speed);
                p.heading = glm::normalize(Vec3{v.x, 0, v.y});
                ++hits_;
                if (onHit) onHit(p, m);
                break;
            }
            if (speed < 0.5f) continue;
            // Against or beside a moving car's flank (a slow one nudging, or its side swinging round a
            // corner): out away from that side before it speeds up.
            if (along && std::abs(local.x) < m.halfSize.x + kFlankRoom) {
                const Vec3 out = m.rotation * Vec3{local.x < 0.f ? -1.f : 1.f, 0, 0};
                p.aside = glm::normalize(Vec3{out.x, 0, out.z});
                if (p.state != State::SteppingAside) p.resume = p.state;
                p.state = State::SteppingAside;
                p.timer = kAsideSeconds * 0.5f;
                continue;
            }
            const float t = glm::dot(rel, v) / (speed * speed);
            if (t <= 0.f || t > kLookAhead) continue;
            const Vec2 miss = rel - v * t;
            if (glm::length(miss) > m.halfSize.x + clearance) continue;
            // Out of the path on the side already nearer; straight ahead: to the car's right.
            Vec2 out{v.y, -v.x};
            out /= speed;
            if (glm::dot(out, miss) < 0.f) out = -out;
            p.aside = Vec3{out.x, 0, out.y};
            if (p.state != State::SteppingAside) p.resume = p.state;
            p.state = State::SteppingAside;
            p.timer = kAsideSeconds;
        }
    }
    switch (p.state) {
        case State::SteppingAside:
            p.position += p.aside * (kAsideSpeed * dt);
            p.timer -= dt;
            if (p.timer <= 0.f) p.state = p.resume;
            break;
        case State::Walking: {
            // Along the strip, drifting back to its own line across it; at an end, a corner.
            const Rect& r = strips_[static_cast<size_t>(p.strip)];
            const bool alongX = alongX_[static_cast<size_t>(p.strip)];
            p.position += p.heading * (p.speed * dt);
            p.stride += p.speed * dt * 4.2f;
            const Vec2 c = r.center();
            const float lo = (alongX ? r.min.x : r.min.y) + 0.5f, hi = (alongX ? r.max.x : r.max.y) - 0.5f;
            float& along = alongX ? p.position.x : p.position.z;
            float& across = alongX ? p.position.z : p.position.x;
            const float home =
                (alongX ? c.y : c.x) + p.lane +
                glm::dot(rightOf(p.heading), alongX ? Vec3{0, 0, 1} : Vec3{1, 0, 0}) * p.sidestep;
            const float drift = (std::abs(p.sidestep) > 0.01f ? 2.f * kSidestepSpeed : 0.8f) * dt;
            across += std::clamp(home - across, -drift, drift);
            Vec3& h = p.heading;
            h = alongX ? Vec3{h.x >= 0.f ? 1.f : -1.f, 0, 0} : Vec3{0, 0, h.z >= 0.f ? 1.f : -1.f};
            if (along < lo) along = lo, atStripEnd(p, true);
            if (along > hi) along = hi, atStripEnd(p, false);
            break;
        }
        case State::Crossing: {
            // Straight over to the target on the far kerb, off its line by the sidestep.
            const float speed = std::max(kBriskMin, p.speed * kBriskFactor);
            const Vec3 over = overOf(p), side = rightOf(over);
            Vec3 to = p.target - p.position;
            to.y = 0;
            const float ahead = glm::dot(to, over);
            const float drift = 2.f * kSidestepSpeed * dt;
            const float lateral = std::clamp(glm::dot(to, side) + p.sidestep, -drift, drift);
            p.stride += speed * dt * 4.2f;
            p.heading = over;
            if (ahead > speed * dt) {
                p.position += over * (speed * dt) + side * lateral;
                break;
            }
            const Vec3 end = p.target + side * p.sidestep;
            p.position = Vec3{end.x, p.position.y, end.z};
            const Zebra& z = zebras_[static_cast<size_t>(p.crosswalk)];
            p.crosswalk = -1;
            walkOnFrom(p, p.toB ? z.cornerB : z.cornerA, p.heading);
            if (p.state == State::Crossing) p.state = State::Walking;  // nowhere on: stand on the kerb
            break;
        }
        case State::Turning: {
            Vec3 to = p.target - p.position;
            to.y = 0;
            const float left = glm::length(to);
            p.stride += p.speed * dt * 4.2f;
            if (left > 1e-4f) p.heading = to / left;
            if (left > p.speed * dt) {
                p.position += p.heading * (p.speed * dt);
                break;
            }
            p.position = Vec3{p.target.x, p.position.y, p.target.z};
            if (p.crosswalk >= 0) {
                p.state = State::Waiting;
                p.waited = 0;
            } else {
                p.strip = p.nextStrip;
                p.state = State::Walking;
                const bool alongX = alongX_[static_cast<size_t>(p.strip)];
                p.heading = alongX ? Vec3{p.nextWay, 0, 0} : Vec3{0, 0, p.nextWay};
            }
            break;
        }
        case State::Waiting: {
            const Crosswalk& w = city->layout().crosswalks[static_cast<size_t>(p.crosswalk)];
            const Vec3 over = p.toB ? w.across() : -w.across();
            p.heading = over;
            // At signals only the walk lets one go; waiting for it is no reason to give up.
            const WalkSignal signal = walkSignalOver(p.crosswalk);
            const bool walk = signal == WalkSignal::None || signal == WalkSignal::Walk;
            if (walk) p.waited += dt;
            if (walk && wayClear(p)) {
                // Straight over to the same line on the far kerb.
                const Vec3 from = p.toB ? w.a : w.b;
                const float offset = glm::dot(p.position - from, bandAxis(over));
                p.target = (p.toB ? w.b : w.a) + over * kKerbStand + bandAxis(over) * offset;
                p.target.y = kerb_;
                p.state = State::Crossing;
            } else if (p.waited > giveUpSeconds) {
                // Tired of waiting: on along this side instead.
                const Zebra& z = zebras_[static_cast<size_t>(p.crosswalk)];
                p.crosswalk = -1;
                walkOnFrom(p, p.toB ? z.cornerA : z.cornerB, bandAxis(over));
            }
            break;
        }
        case State::Fallen:
            break;
    }
    p.position.y = groundAt(p);
}

bool PedestrianSystem::sendAcross(size_t index, int crosswalk, bool fromA) {
    if (index >= people_.size() || crosswalk < 0 || static_cast<size_t>(crosswalk) >= zebras_.size() ||
        zebras_[static_cast<size_t>(crosswalk)].cornerA < 0)
        return false;
    Pedestrian& p = people_[index];
    const Zebra& z = zebras_[static_cast<size_t>(crosswalk)];
    const Corner& k = corners_[static_cast<size_t>(fromA ? z.cornerA : z.cornerB)];
    p.strip = k.strips[0];
    aimAtKerb(p, crosswalk, fromA);
    p.position = p.target;
    p.state = State::Waiting;
    p.waited = 0;
    p.heading = fromA ? city->layout().crosswalks[static_cast<size_t>(crosswalk)].across()
                      : -city->layout().crosswalks[static_cast<size_t>(crosswalk)].across();
    return true;
}

bool PedestrianSystem::walkAlong(size_t index, int strip, float along, float lane, bool towardsMax) {
    if (index >= people_.size() || strip < 0 || static_cast<size_t>(strip) >= strips_.size()) return false;
    Pedestrian& p = people_[index];
    const Rect& r = strips_[static_cast<size_t>(strip)];
    const bool alongX = alongX_[static_cast<size_t>(strip)];
    const Vec2 c = r.center(), s = r.size();
    p.strip = strip;
    p.lane = std::clamp(lane, -0.5f * (alongX ? s.y : s.x), 0.5f * (alongX ? s.y : s.x));
    p.crosswalk = -1;
    p.state = State::Walking;
    p.sidestep = 0;
    const float at = (alongX ? r.min.x : r.min.y) + std::clamp(along, 0.5f, (alongX ? s.x : s.y) - 0.5f);
    const float across = (alongX ? c.y : c.x) + p.lane;
    p.position = alongX ? Vec3{at, kerb_, across} : Vec3{across, kerb_, at};
    const float way = towardsMax ? 1.f : -1.f;
    p.heading = alongX ? Vec3{way, 0, 0} : Vec3{0, 0, way};
    return true;
}

void PedestrianSystem::gatherUsers() {
    users_.clear();
    const auto& walks = city->layout().crosswalks;
    for (const Pedestrian& p : people_) {
        const State doing = p.state == State::SteppingAside || p.state == State::Fallen ? p.resume : p.state;
        if (p.crosswalk < 0 || (doing != State::Waiting && doing != State::Crossing)) continue;
        const Crosswalk& w = walks[static_cast<size_t>(p.crosswalk)];
        const bool waiting = doing == State::Waiting;
        const WalkSignal signal = waiting ? walkSignalOver(p.crosswalk) : WalkSignal::None;
        users_.push_back({p.position, p.toB ? w.a : w.b, p.toB ? w.b : w.a, w.halfWidth, waiting,
                          signal == WalkSignal::DontWalk || signal == WalkSignal::Clearing});
    }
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
        planSidesteps();
        for (Pedestrian& p : people_) step(p, dt);
    }
    gatherUsers();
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
        // Every box is turned and scaled, never sheared: its faces' normals turn with the unit axes.
        glm::mat3 turn(box);
        for (int k = 0; k < 3; ++k) {
            const float len = glm::length(turn[k]);
            turn[k] = len > 1e-20f ? turn[k] / len : Vec3(0);
        }
        for (size_t v = 0; v < perBox; ++v, ++at) {
            m.positions[at] = Vec3(box * engine::Vec4(unit.positions[v], 1.f));
            m.normals[at] = turn * unit.normals[v];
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
        const bool moving =
            p.state == State::Walking || p.state == State::Turning || p.state == State::Crossing;
        const float swing = moving ? std::sin(p.stride) * 0.45f : 0.f;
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
