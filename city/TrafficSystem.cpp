#include "city/TrafficSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "city/CityMaker.h"
#include "city/LanePaths.h"
#include "city/Pedestrians.h"
#include "city/TrafficCar.h"
#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/RunStats.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshGen.h"

namespace city {

using engine::Vec3;

engine::InstanceSlot<TrafficSystem> TrafficSystem::Instance;
engine::Static<int> TrafficSystem::RunCap{-1};

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kFallenDepth = -1.5f;    // the root of a car on the road is at y = 0
constexpr float kStuckFigure = 30.f;     // standing this long counts as stuck in the figures
constexpr float kStuckRecover = 20.f;    // standing this long out of sight: taken away
constexpr float kFlippedRecover = 2.f;   // lying over this long out of sight: taken away
constexpr float kFlippedRescue = 12.f;   // lying over this long in sight: put back on the road
constexpr float kOffRouteRecover = 4.f;  // off its lane this long out of sight: taken away
constexpr float kOffRouteRescue = 15.f;  // off its lane this long in sight: put back on the road
constexpr float kLostLateral = 4.f;      // further than this from its lane: off the route
constexpr int kRouteEdges = 5;
constexpr float kTurnLook = 2.5f;  // look-ahead in and just before a turn

Vec3 flat(Vec3 v) {
    return {v.x, 0.f, v.z};
}
Vec3 rightOf(Vec3 d) {
    return {d.z, 0.f, -d.x};
}
engine::Quat facing(Vec3 d) {
    return glm::angleAxis(yawOf(d), engine::kUp);
}
}  // namespace

struct TrafficSystem::Car {
    engine::Ref<engine::GameObject> object;
    engine::Ref<engine::Rigidbody> body;
    std::function<void(Vec3, float)> drive;
    float half = 2.25f;  // half length
    float halfWidth = 0.9f;
    float pace = 1.f;        // share of the city speed this driver likes
    std::vector<int> route;  // route[0] is the edge it is on
    float along = 0;         // metres into route[0]
    float lateral = 0;       // metres right of route[0]'s centre line
    int lane = -1;           // the last lane it drove along
    bool onRoute = false;
    bool committed = false;  // to the crossing at the end of its lane
    float offset = 0;        // steering this far right of the lane (swerving round something)
    float offsetGoal = 0;
    int swerveInto = -1;  // the lane it swerves into
    float blocked = 0;    // standing behind something that does not move
    float pressed = 0;    // ... and touching it
    float backOff = 0;    // reversing away from it
    float stationary = 0;
    float flipped = 0;
    float offRoute = 0;
    bool countedStuck = false;
    bool gone = false;  // taken away this step; erased once every car has had its step
    float speed = 0;
    std::array<int, 2> crossings{};
    engine::Random rng;
};

struct TrafficSystem::SignalHead {
    engine::Ref<engine::MeshRenderer> lamp;
    int crossing = 0;
    int axis = 0;
    int shown = -1;
};

struct TrafficSystem::Thing {
    const engine::Transform* transform;
    Vec3 velocity;
    float half, halfWidth;
};

TrafficSystem::TrafficSystem() = default;
TrafficSystem::~TrafficSystem() = default;

void TrafficSystem::awake() {
    Instance = this;
    rng_.seed(gameObject().world().random().nextU64());
}

void TrafficSystem::onDestroy() {
    reportFigures();
}

void TrafficSystem::setPlayer(engine::Transform* t) {
    player = t;
    playerObject = t ? &t->gameObject() : nullptr;
}

engine::Transform* TrafficSystem::currentPlayer() const {
    return playerObject ? player : nullptr;
}

void TrafficSystem::setMaxVehicles(int n) {
    maxVehicles = std::max(0, n);
}

int TrafficSystem::cap() const {
    return RunCap.get() >= 0 ? RunCap.get() : std::max(0, maxVehicles);
}

void TrafficSystem::noteCollision(bool withPlayer) {
    if (withPlayer)
        ++figures_.playerHits;
    else
        ++figures_.collisions;
}

std::vector<TrafficSystem::CarView> TrafficSystem::cars() const {
    std::vector<CarView> out;
    for (const auto& c : cars_)
        out.push_back({c->object.get(), c->lane, c->onRoute, c->route.empty() ? -1 : c->route.front(),
                       c->along, c->speed, c->offset, c->committed, c->stationary, c->crossings});
    return out;
}

bool TrafficSystem::ready() {
    if (!prepared_ && city) prepare();
    return prepared_ && makeCar && currentPlayer();
}

void TrafficSystem::prepare() {
    const CityLayout& layout = city->layout();
    graph_ = std::make_unique<LaneGraph>(layout.laneGraph);
    paths_ = std::make_unique<LanePaths>(*graph_);
    crossings_ = layout.crossings;
    const float half = layout.ground.size * 0.5f;
    groundMin_ = {layout.ground.center.x - half, layout.ground.center.z - half};
    groundMax_ = {layout.ground.center.x + half, layout.ground.center.z + half};
    // Neighbouring crossings start their cycles apart, so the city does not switch all at once.
    signalOffset_.clear();
    for (const Crossing& c : crossings_)
        signalOffset_.push_back(static_cast<float>((c.gridX * 7 + c.gridZ * 3) % 8) * signals.cycle() / 8.f);
    const auto& lanes = graph_->lanes();
    entryArm_.assign(lanes.size(), -1);
    side_.assign(lanes.size(), {-1, -1});
    for (size_t i = 0; i < lanes.size(); ++i) {
        const Lane& l = lanes[i];
        if (l.crossingAtEnd >= 0 && static_cast<size_t>(l.crossingAtEnd) < crossings_.size()) {
            const auto& arms = crossings_[static_cast<size_t>(l.crossingAtEnd)].arms;
            for (int a = 0; a < 4; ++a)
                if (arms[static_cast<size_t>(a)] == l.street) entryArm_[i] = a;
        }
        for (size_t j = 0; j < lanes.size(); ++j) {
            const Lane& o = lanes[j];
            if (o.street != l.street || o.forward != l.forward) continue;
            if (o.index == l.index + 1) side_[i][0] = static_cast<int>(j);  // towards the centre line
            if (o.index == l.index - 1) side_[i][1] = static_cast<int>(j);  // towards the kerb
        }
    }
    occupancy_.assign(static_cast<size_t>(paths_->edgeCount()), {});
    inside_.assign(crossings_.size(), {});
    insideThrough_.assign(crossings_.size(), {});
    arriving_.assign(crossings_.size(), {});
    prepared_ = !lanes.empty();
    if (!prepared_) engine::Log::error("TrafficSystem: the city has no lanes; no traffic");
    if (prepared_ && showSignals) buildSignalHeads();
}

bool TrafficSystem::inSight(Vec3 p) const {
    engine::Transform* eye = camera_ ? &camera_->transform() : currentPlayer();
    if (!eye) return false;
    const Vec3 d = p - eye->position();
    const float dist = glm::length(d);
    if (dist > 160.f) return false;
    if (dist < 40.f) return true;
    return glm::dot(d / dist, eye->forward()) > 0.3f;
}

int TrafficSystem::pickConnection(int lane, engine::Random& rng) const {
    // A U-turn only where there is no other way on.
    const std::vector<int> choices = laneKeepingChoices(*graph_, lane);
    std::array<int, 8> plain{};
    int count = 0;
    for (int e : choices)
        if (graph_->edges()[static_cast<size_t>(e)].turn != Turn::UTurn &&
            count < static_cast<int>(plain.size()))
            plain[static_cast<size_t>(count++)] = e;
    if (count > 0) return plain[static_cast<size_t>(rng.range(0, count))];
    return choices.empty() ? -1
                           : choices[static_cast<size_t>(rng.range(0, static_cast<int>(choices.size())))];
}

void TrafficSystem::extendRoute(Car& car) {
    const auto& edges = graph_->edges();
    while (static_cast<int>(car.route.size()) < kRouteEdges) {
        const LaneEdge& last = edges[static_cast<size_t>(car.route.back())];
        int next = -1;
        if (last.turn == Turn::Along)
            next = pickConnection(graph_->laneOf(last.from), car.rng);
        else
            next = paths_->alongEdge(graph_->laneOf(last.to));
        if (next < 0) break;
        car.route.push_back(next);
    }
}

void TrafficSystem::resetRoute(Car& car, int lane, float along) {
    car.route.clear();
    car.route.push_back(paths_->alongEdge(lane));
    car.along = along;
    car.lane = lane;
    car.onRoute = true;
    car.committed = false;
    car.offset = car.offsetGoal = 0;
    car.offRoute = 0;
    extendRoute(car);
}

bool TrafficSystem::reacquire(Car& car) {
    const Vec3 pos = car.object->transform().position();
    const Vec3 fwd = flat(car.object->transform().forward());
    const auto near = graph_->nearest(pos);
    if (!near || near->distance > 3.f) return false;
    if (glm::dot(near->direction, fwd) < 0.6f * glm::length(fwd)) return false;
    resetRoute(car, near->lane, near->along);
    return true;
}

bool TrafficSystem::putOnRoad(engine::Rigidbody& body) const {
    if (!graph_) return false;
    const Vec3 pos = body.transform().position();
    auto near = graph_->nearest(pos);
    if (!near) return false;
    const Lane& lane = graph_->lanes()[static_cast<size_t>(near->lane)];
    // Away from the lane's ends, where the crossings are.
    const float along = std::clamp(near->along, std::min(6.f, lane.length * 0.5f),
                                   std::max(lane.length - 6.f, lane.length * 0.5f));
    const Vec3 at = lane.start + lane.direction * along + Vec3(0, 0.3f, 0);
    body.setVelocity(Vec3(0));
    body.setAngularVelocity(Vec3(0));
    body.setPosition(at);
    body.setRotation(facing(lane.direction));
    body.transform().setPositionAndRotation(at, facing(lane.direction));
    return true;
}

bool TrafficSystem::advance(Car& car) {
    // Off the end of its edge: on to the next one.
    const auto& edges = graph_->edges();
    const int done = car.route.front();
    const LaneEdge& e = edges[static_cast<size_t>(done)];
    car.along -= paths_->length(done);
    car.route.erase(car.route.begin());
    if (e.turn == Turn::Along) {
        car.committed = false;
    } else {
        const int from = graph_->laneOf(e.from);
        const int arm = entryArm_[static_cast<size_t>(from)];
        const int axis = arm >= 0 ? arm % 2 : 0;
        ++car.crossings[static_cast<size_t>(axis)];
        ++figures_.crossingsByAxis[static_cast<size_t>(axis)];
        ++figures_.junctionCrossings;
    }
    extendRoute(car);
    if (car.route.empty()) return false;
    const LaneEdge& now = edges[static_cast<size_t>(car.route.front())];
    if (now.turn == Turn::Along) car.lane = graph_->laneOf(now.from);
    return true;
}

void TrafficSystem::buildOccupancy() {
    for (int e : touched_) occupancy_[static_cast<size_t>(e)].clear();
    touched_.clear();
    for (auto& a : inside_) a = {};
    for (auto& a : insideThrough_) a = {};
    for (auto& a : arriving_) a = {};
    const auto& edges = graph_->edges();
    const auto& lanes = graph_->lanes();
    auto crossesOncoming = [](Turn t) { return t == Turn::Left || t == Turn::UTurn; };
    for (size_t i = 0; i < cars_.size(); ++i) {
        const Car& c = *cars_[i];
        if (!c.onRoute || c.route.empty()) continue;
        const int e = c.route.front();
        if (occupancy_[static_cast<size_t>(e)].empty()) touched_.push_back(e);
        occupancy_[static_cast<size_t>(e)].push_back({c.along, static_cast<int>(i)});
        const LaneEdge& edge = edges[static_cast<size_t>(e)];
        if (edge.turn != Turn::Along) {
            const int from = graph_->laneOf(edge.from);
            const int cross = lanes[static_cast<size_t>(from)].crossingAtEnd;
            const int arm = entryArm_[static_cast<size_t>(from)];
            if (cross < 0 || arm < 0) continue;
            ++inside_[static_cast<size_t>(cross)][static_cast<size_t>(arm)];
            if (!crossesOncoming(edge.turn))
                ++insideThrough_[static_cast<size_t>(cross)][static_cast<size_t>(arm)];
        } else if (c.route.size() >= 2) {
            const int lane = graph_->laneOf(edge.from);
            const int cross = lanes[static_cast<size_t>(lane)].crossingAtEnd;
            const int arm = entryArm_[static_cast<size_t>(lane)];
            if (cross < 0 || arm < 0) continue;
            const bool left = crossesOncoming(edges[static_cast<size_t>(c.route[1])].turn);
            const float toLine = paths_->length(e) - c.along - c.half;
            // Committed at the line: as good as inside.
            if (c.committed && toLine < 10.f) {
                ++inside_[static_cast<size_t>(cross)][static_cast<size_t>(arm)];
                if (!left) ++insideThrough_[static_cast<size_t>(cross)][static_cast<size_t>(arm)];
            }
            // Coming up to the line to go straight on or right: what an oncoming left turn waits for.
            if (!left && toLine < 12.f + 3.5f * std::max(0.f, c.speed)) {
                auto& flags = arriving_[static_cast<size_t>(cross)][static_cast<size_t>(arm)];
                const bool moving = c.committed || c.speed > 3.f;
                if (moving || toLine < 8.f) flags |= 1;
                if (moving) flags |= 2;
            }
        }
    }
}

void TrafficSystem::spawnOne(bool firstFill) {
    engine::Transform* p = currentPlayer();
    const Vec3 centre = p->position();
    const float rMin = firstFill ? 30.f : spawnRadiusMin;
    const float rMax = spawnRadiusMax;
    const auto& lanes = graph_->lanes();
    if (candidateTimer_ <= 0.f || glm::distance(flat(centre), flat(candidateCentre_)) > 30.f) {
        candidateTimer_ = 1.f;
        candidateCentre_ = centre;
        candidateLanes_.clear();
        for (size_t i = 0; i < lanes.size(); ++i) {
            const Lane& l = lanes[i];
            const Vec3 a = flat(l.start - centre), b = flat(l.end - centre);
            const float t = std::clamp(-glm::dot(a, l.direction), 0.f, l.length);
            const float nearest = glm::length(a + l.direction * t);
            const float farthest = std::max(glm::length(a), glm::length(b));
            if (nearest < rMax && farthest > rMin && l.length > 20.f)
                candidateLanes_.push_back(static_cast<int>(i));
        }
    }
    if (candidateLanes_.empty()) return;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int lane =
            candidateLanes_[static_cast<size_t>(rng_.range(0, static_cast<int>(candidateLanes_.size())))];
        const Lane& l = lanes[static_cast<size_t>(lane)];
        const float along = rng_.range(8.f, l.length - 8.f);
        const Vec3 at = l.start + l.direction * along;
        const float d = glm::length(flat(at - centre));
        if (d < rMin || d > rMax) continue;
        if (!firstFill && inSight(at)) continue;
        bool clear = glm::length(flat(at - centre)) > 15.f;
        for (const auto& c : cars_)
            if (clear && c->object && glm::length(flat(c->object->transform().position() - at)) < 14.f)
                clear = false;
        if (!clear) continue;

        TrafficCarBody body =
            makeCar(gameObject().world(), at + Vec3(0, 0.05f, 0), facing(l.direction), rng_.nextU64());
        if (!body.object) return;
        auto car = std::make_unique<Car>();
        car->object = body.object;
        car->body = body.object->getComponent<engine::Rigidbody>();
        car->drive = std::move(body.drive);
        car->half = body.length * 0.5f;
        car->halfWidth = body.width * 0.5f;
        car->rng.seed(rng_.nextU64());
        car->pace = car->rng.range(0.85f, 1.05f);
        body.object->addComponent<TrafficCar>()->system = this;
        resetRoute(*car, lane, along);
        const float v = citySpeedKmh / 3.6f * car->pace * 0.6f;
        if (car->body) car->body->setVelocity(l.direction * v);
        car->speed = v;
        cars_.push_back(std::move(car));
        ++figures_.spawned;
        return;
    }
}

void TrafficSystem::despawn(size_t index, bool recovered) {
    Car& c = *cars_[index];
    retired_.push_back(c.crossings);
    if (engine::GameObject* go = c.object.get()) {
        // Out of the physics world at once; the object itself goes at the end of the frame.
        go->setActive(false);
        engine::Object::destroy(go);
    }
    if (recovered) ++figures_.recovered;
    ++figures_.despawned;
    c.gone = true;
}

void TrafficSystem::sweep() {
    std::erase_if(cars_, [](const std::unique_ptr<Car>& c) { return c->gone; });
}

void TrafficSystem::fixedUpdate() {
    if (!ready()) return;
    const float dt = engine::Time::fixedDeltaTime();
    clock_ += dt;
    runTime_ += dt;
    candidateTimer_ -= dt;
    cameraSearch_ -= dt;
    if (cameraSearch_ <= 0.f) {
        cameraSearch_ = 1.f;
        engine::Camera* cam = engine::Camera::main();
        camera_ = cam;
    }

    // The player's car too goes back on the road when it fell off the world or lies on its roof.
    if (auto* body = currentPlayer()->gameObject().getComponent<engine::Rigidbody>()) {
        const Vec3 p = body->transform().position();
        const bool off = p.y < kFallenDepth * 2.f || p.x < groundMin_.x || p.x > groundMax_.x ||
                         p.z < groundMin_.y || p.z > groundMax_.y;
        playerFlipped_ = body->transform().up().y < 0.3f && glm::length(body->velocity()) < 2.f
                             ? playerFlipped_ + dt
                             : 0.f;
        if (off || playerFlipped_ > 3.f) {
            engine::Log::message(off ? "The player's car left the world; back on the road"
                                     : "The player's car lay on its roof; back on the road");
            putOnRoad(*body);
            playerFlipped_ = 0.f;
        }
    }

    for (auto& c : cars_)
        if (c->body) c->speed = glm::dot(c->body->velocity(), flat(c->object->transform().forward()));
    buildOccupancy();
    for (size_t i = 0; i < cars_.size(); ++i) {
        if (!cars_[i]->object || !cars_[i]->body)
            despawn(i, false);
        else
            stepCar(i, dt);
    }
    sweep();
    const int limit = cap();
    const bool firstFill = runTime_ < 2.f;
    for (int n = 0; n < (firstFill ? 4 : 1) && static_cast<int>(cars_.size()) < limit; ++n)
        spawnOne(firstFill);
    // Over the cap (it was lowered): the farthest car out of sight goes.
    if (static_cast<int>(cars_.size()) > limit) {
        const Vec3 centre = currentPlayer()->position();
        int far = -1;
        float farD = 0;
        for (size_t i = 0; i < cars_.size(); ++i) {
            const Vec3 p = cars_[i]->object->transform().position();
            const float d = glm::distance(p, centre);
            if (!inSight(p) && d > farD) far = static_cast<int>(i), farD = d;
        }
        if (far >= 0) despawn(static_cast<size_t>(far), false);
        sweep();
    }
    figures_.alive = static_cast<int>(cars_.size());
    figures_.peak = std::max(figures_.peak, figures_.alive);
}

void TrafficSystem::stepCar(size_t index, float dt) {
    Car& c = *cars_[index];
    engine::Transform& tr = c.object->transform();
    const Vec3 pos = tr.position();
    const Vec3 centre = currentPlayer()->position();

    if (pos.y < kFallenDepth || pos.x < groundMin_.x || pos.x > groundMax_.x || pos.z < groundMin_.y ||
        pos.z > groundMax_.y) {
        ++figures_.fallen;
        engine::Log::error("Traffic car fell off the world at (" + std::to_string(pos.x) + ", " +
                           std::to_string(pos.y) + ", " + std::to_string(pos.z) + "); taken away");
        despawn(index, true);
        return;
    }
    if (glm::length(flat(pos - centre)) > despawnRadius) {
        despawn(index, false);
        return;
    }
    c.stationary = std::abs(c.speed) < 0.5f ? c.stationary + dt : 0.f;
    if (c.stationary > kStuckFigure && !c.countedStuck) {
        c.countedStuck = true;
        ++figures_.stuck;
    }
    c.flipped = tr.up().y < 0.35f ? c.flipped + dt : 0.f;
    const bool seen = inSight(pos);
    if ((c.flipped > kFlippedRecover || c.stationary > kStuckRecover) && !seen) {
        despawn(index, true);
        return;
    }
    if (c.flipped > kFlippedRescue) {
        putOnRoad(*c.body);
        ++figures_.recovered;
        c.flipped = 0;
        c.onRoute = false;
    }

    if (c.onRoute) {
        for (int guard = 0; guard < 3 && c.onRoute; ++guard) {
            const EdgeProjection pr = paths_->project(c.route.front(), pos);
            c.along = pr.along;
            c.lateral = pr.lateral;
            if (c.along < paths_->length(c.route.front()) - 0.05f || c.route.size() < 2) break;
            c.along = 0;
            if (!advance(c)) c.onRoute = false;
        }
        if (c.onRoute && (std::abs(c.lateral - c.offset) > kLostLateral || c.flipped > 0.f))
            c.onRoute = false;
    }
    if (!c.onRoute) {
        if (tr.up().y > 0.8f && reacquire(c)) {
            c.offRoute = 0;
        } else {
            c.offRoute += dt;
            c.drive(pos + tr.forward() * 5.f, 0.f);
            if (c.offRoute > kOffRouteRecover && !seen) {
                despawn(index, true);
            } else if (c.offRoute > kOffRouteRescue) {
                putOnRoad(*c.body);
                ++figures_.recovered;
                c.offRoute = 0;
            }
            return;
        }
    }

    const auto& edges = graph_->edges();
    const float speed = std::max(0.f, c.speed);
    const float v0 = citySpeedKmh / 3.6f * c.pace;
    auto edgeSpeed = [&](int e) {
        switch (edges[static_cast<size_t>(e)].turn) {
            case Turn::Along:
                return v0;
            case Turn::Straight:
                return v0 * 0.9f;
            case Turn::Right:
                return 5.5f;
            case Turn::Left:
                return 7.f;
            case Turn::UTurn:
                return 4.f;
        }
        return v0;
    };
    // Slow for the bends ahead in time.
    float desired = edgeSpeed(c.route.front());
    float toStart = paths_->length(c.route.front()) - c.along;
    for (size_t k = 1; k < c.route.size() && toStart < 60.f; ++k) {
        const float v = edgeSpeed(c.route[k]);
        desired = std::min(desired, std::sqrt(v * v + 2.f * 1.5f * toStart));
        toStart += paths_->length(c.route[k]);
    }

    // The nearest car ahead on the route.
    float gap = kInf, leaderSpeed = 0.f;
    bool leaderStill = false;
    float run = -c.along;
    for (size_t k = 0; k < c.route.size() && run < 80.f; ++k) {
        const int e = c.route[k];
        for (const auto& [a, j] : occupancy_[static_cast<size_t>(e)]) {
            if (j == static_cast<int>(index) || (k == 0 && a <= c.along)) continue;
            const Car& o = *cars_[static_cast<size_t>(j)];
            const float g = run + a - c.half - o.half;
            if (g < gap) gap = g, leaderSpeed = o.speed, leaderStill = false;
        }
        run += paths_->length(e);
    }
    // Things in the lane that are not following it: the player, and cars knocked off or swerving.
    // Where something off the lanes stands along the route: how far ahead (to its middle), how far
    // right of the centre line, how wide it is seen from the path (a car standing across the lane is
    // long sideways) and how long. False when it is not beside the next few edges.
    struct Seen {
        float ahead, lateral, reach, lengthwise;
        Vec3 direction;
    };
    auto locate = [&](const engine::Transform& ot, float half, float halfWidth, float lateralGoal,
                      Seen& out) {
        const Vec3 at = ot.position();
        if (glm::length(flat(at - pos)) > 60.f) return false;
        float r = -c.along;
        for (size_t k = 0; k < c.route.size() && k < 3; ++k) {
            const int e = c.route[k];
            const EdgeProjection pr = paths_->project(e, at);
            const float cosA = std::min(1.f, std::abs(glm::dot(flat(ot.forward()), pr.direction)));
            const float sinA = std::sqrt(std::max(0.f, 1.f - cosA * cosA));
            out = {r + pr.along, pr.lateral, c.halfWidth + halfWidth * cosA + half * sinA + 0.3f,
                   half * cosA + halfWidth * sinA, pr.direction};
            if (std::abs(pr.lateral - lateralGoal) < out.reach && pr.along > 0.01f &&
                pr.along < paths_->length(e) - 0.01f)
                return true;
            r += paths_->length(e);
        }
        return false;
    };
    std::vector<Thing>& things = things_;
    things.clear();
    if (auto* pb = currentPlayer()->gameObject().getComponent<engine::Rigidbody>())
        things.push_back({currentPlayer(), pb->velocity(), 2.4f, 1.f});
    for (size_t j = 0; j < cars_.size(); ++j) {
        const Car& o = *cars_[j];
        if (j == index || o.gone || !o.object || (o.onRoute && std::abs(o.offset) < 0.3f)) continue;
        things.push_back(
            {&o.object->transform(), o.body ? o.body->velocity() : Vec3(0), o.half, o.halfWidth});
    }
    bool homeLaneBlocked = false;
    float creepGap = kInf;
    for (const Thing& t : things) {
        Seen seen;
        if (locate(*t.transform, t.half, t.halfWidth, 0.f, seen) && seen.ahead > -seen.lengthwise - c.half &&
            seen.ahead < 20.f)
            homeLaneBlocked = true;
        // In the way of where it is steering to: stop for it, well back when it stands still so there
        // is room to steer round. Only in the way of where the car is now, while it swerves: creep on.
        const bool atGoal = locate(*t.transform, t.half, t.halfWidth, c.offset, seen) && seen.ahead > 0.f;
        if (!atGoal) {
            if (locate(*t.transform, t.half, t.halfWidth, c.lateral, seen) && seen.ahead > 0.f)
                creepGap = std::min(creepGap, seen.ahead - c.half - seen.lengthwise);
            continue;
        }
        const bool still = glm::length(t.velocity) < 0.5f;
        const float g = seen.ahead - c.half - seen.lengthwise - (still ? 6.f : 0.f);
        if (g < gap) {
            gap = g;
            leaderSpeed = glm::dot(t.velocity, seen.direction);
            leaderStill = still;
        }
    }
    // People on a crosswalk the route passes over, or at its kerb about to step on: stop short of the
    // band until they are past the car's path. One still on the kerb is let go first only when the car
    // could not stop in comfort (they wait for it).
    if (const PedestrianSystem* people = PedestrianSystem::Instance.get()) {
        for (const CrosswalkUser& u : people->crosswalkUsers()) {
            const float g = crosswalkGap(c, u, speed);
            if (g < gap) gap = g, leaderSpeed = 0.f, leaderStill = false;
        }
    }
    // Would a car at this offset from the lane pass everything that stands near?
    auto corridorClear = [&](float goal) {
        for (const Thing& t : things) {
            Seen seen;
            if (locate(*t.transform, t.half, t.halfWidth, goal, seen) &&
                seen.ahead > -seen.lengthwise - c.half - 3.f && seen.ahead < 30.f)
                return false;
        }
        return true;
    };

    // Round something that stands in the lane, by the neighbouring lane when it is free.
    const int edge0 = c.route.front();
    const bool onLane = edges[static_cast<size_t>(edge0)].turn == Turn::Along;
    const float laneLeft = paths_->length(edge0) - c.along;
    c.blocked = leaderStill && gap < 9.f && speed < 1.f ? c.blocked + dt : 0.f;
    // In a crossing, the lane it is heading for decides which way is free.
    const int swerveLane =
        onLane ? c.lane
               : (c.route.size() >= 2 ? graph_->laneOf(edges[static_cast<size_t>(c.route[1])].from) : -1);
    const float swerveAlong = onLane ? c.along : 0.f;
    if (c.blocked > 3.f && c.offsetGoal == 0.f && swerveLane >= 0 && (!onLane || laneLeft > 30.f)) {
        for (int s = 0; s < 2; ++s) {
            const int lane = side_[static_cast<size_t>(swerveLane)][static_cast<size_t>(s)];
            if (lane < 0) continue;
            bool free = true;
            for (const auto& [a, j] : occupancy_[static_cast<size_t>(paths_->alongEdge(lane))])
                if (a > swerveAlong - 25.f && a < swerveAlong + 25.f) free = false;
            if (!free) continue;
            const Lane& home = graph_->lanes()[static_cast<size_t>(swerveLane)];
            const Lane& other = graph_->lanes()[static_cast<size_t>(lane)];
            const float goal = glm::dot(flat(other.start - home.start), rightOf(home.direction));
            if (!corridorClear(goal)) continue;  // something stands in that lane too
            c.offsetGoal = goal;
            c.swerveInto = lane;
            c.blocked = 0;
            break;
        }
    }
    if (c.offsetGoal != 0.f && (!homeLaneBlocked || (onLane && laneLeft < 15.f))) c.offsetGoal = 0.f;
    // Not over in the other lane yet: let what comes along it pass first.
    bool waitForLane = false;
    if (c.offsetGoal != 0.f && c.swerveInto >= 0 && std::abs(c.lateral) < std::abs(c.offsetGoal) * 0.7f) {
        const int e = paths_->alongEdge(c.swerveInto);
        for (const auto& [a, j] : occupancy_[static_cast<size_t>(e)])
            // Coming up from behind, or beside and just ahead; one standing behind waits for it.
            if ((a > swerveAlong - 25.f && a < swerveAlong && cars_[static_cast<size_t>(j)]->speed > 1.f) ||
                (a >= swerveAlong && a < swerveAlong + 8.f))
                waitForLane = true;
    }
    const float step = 1.5f * dt;
    c.offset += std::clamp(c.offsetGoal - c.offset, -step, step);

    // The crossing at the end of the lane.
    if (onLane && c.route.size() >= 2 && !c.committed) {
        const float toLine = laneLeft - c.half;
        if (toLine < 40.f) {
            const int lane = c.lane;
            const Lane& l = graph_->lanes()[static_cast<size_t>(lane)];
            const LaneEdge& next = edges[static_cast<size_t>(c.route[1])];
            const int cross = l.crossingAtEnd;
            const int arm = entryArm_[static_cast<size_t>(lane)];
            JunctionQuery q;
            if (cross >= 0 && arm >= 0) {
                const Crossing& cr = crossings_[static_cast<size_t>(cross)];
                q.signalled = cr.armCount() >= 3;
                q.signal = signalFor(arm % 2, clock_, signalOffset_[static_cast<size_t>(cross)], signals);
                q.leftTurn = next.turn == Turn::Left || next.turn == Turn::UTurn;
                q.atStopLine = toLine < 4.f && speed < 2.f && gap >= toLine;
                const auto& in = inside_[static_cast<size_t>(cross)];
                q.crossTrafficInside =
                    in[static_cast<size_t>((arm + 1) % 4)] || in[static_cast<size_t>((arm + 3) % 4)];
                const size_t opposite = static_cast<size_t>((arm + 2) % 4);
                q.oncomingInside = insideThrough_[static_cast<size_t>(cross)][opposite] > 0;
                q.oncomingApproaching = (arriving_[static_cast<size_t>(cross)][opposite] & 1) != 0;
                q.oncomingMoving = (arriving_[static_cast<size_t>(cross)][opposite] & 2) != 0;
            } else {
                q.signalled = false;
            }
            // Room after the crossing for the whole car.
            if (c.route.size() >= 3) {
                float room = kInf;
                for (const auto& [a, j] : occupancy_[static_cast<size_t>(c.route[2])])
                    room = std::min(room, a - cars_[static_cast<size_t>(j)]->half);
                q.exitBlocked = room < 2.f * c.half + 2.f;
            }
            const bool allowed = mayEnterJunction(q);
            const float commitAt = std::max(3.f, speed * speed / (2.f * 2.5f) + 2.f);
            if (allowed && toLine < commitAt) {
                c.committed = true;
            } else if (!allowed && !q.exitBlocked && !q.crossTrafficInside &&
                       q.signal == SignalState::Amber && toLine < speed * speed / (2.f * 6.f)) {
                c.committed = true;  // too close to stop for the amber: go on through
            }
            if (!c.committed) {
                const float g = toLine - 1.f + following.minGap;
                if (g < gap) gap = g, leaderSpeed = 0.f, leaderStill = false;
            }
        }
    }

    const float accel = followingAccel(speed, desired, gap, leaderSpeed, following);
    float target = std::max(0.f, speed + accel * 0.6f);
    if (gap < 0.5f) target = 0.f;
    if (creepGap < kInf) target = creepGap > 0.3f ? std::min(target, 1.5f) : 0.f;
    if (waitForLane) target = 0.f;
    // Nose against something that will not move: back off a little, when nobody is close behind.
    c.pressed = leaderStill && gap < 1.f && speed < 0.3f ? c.pressed + dt : 0.f;
    if (c.pressed > 4.f && c.backOff <= 0.f) {
        float behind = kInf;
        for (const auto& [a, j] : occupancy_[static_cast<size_t>(edge0)])
            if (a < c.along)
                behind = std::min(behind, c.along - a - c.half - cars_[static_cast<size_t>(j)]->half);
        if (behind > 4.f) c.backOff = 2.f;
        c.pressed = 0.f;
    }
    if (c.backOff > 0.f) {
        c.backOff -= dt;
        target = -1.5f;
    }
    // Aim ahead on the route, shifted by the swerve. The look-ahead grows with speed, but in a turn (or
    // just before one) it stays short: pure pursuit aimed far along a bend cuts inside it, over the kerb.
    float look = std::clamp(3.f + 0.5f * speed, 4.f, 14.f);
    auto bends = [&](size_t k) {
        return k < c.route.size() && edges[static_cast<size_t>(c.route[k])].turn != Turn::Along &&
               edges[static_cast<size_t>(c.route[k])].turn != Turn::Straight;
    };
    if (bends(0) || (onLane && laneLeft < look && bends(1))) look = std::min(look, kTurnLook);
    float s = c.along + look;
    size_t k = 0;
    while (k + 1 < c.route.size() && s > paths_->length(c.route[k])) s -= paths_->length(c.route[k++]);
    Vec3 aim = paths_->pointAt(c.route[k], s);
    aim += rightOf(paths_->directionAt(c.route[k], s)) * c.offset;
    c.drive(aim, target);
}

float TrafficSystem::signalOffset(int crossing) const {
    return crossing >= 0 && static_cast<size_t>(crossing) < signalOffset_.size()
               ? signalOffset_[static_cast<size_t>(crossing)]
               : 0.f;
}

WalkSignal TrafficSystem::walkSignalAt(int crossing, int arm) const {
    if (!prepared_ || crossing < 0 || static_cast<size_t>(crossing) >= crossings_.size() || arm < 0 ||
        crossings_[static_cast<size_t>(crossing)].armCount() < 3)
        return WalkSignal::None;
    return walkSignalFor(arm % 2, clock_, signalOffset_[static_cast<size_t>(crossing)], signals);
}

float TrafficSystem::crosswalkGap(const Car& c, const CrosswalkUser& u, float speed) const {
    constexpr float kPastPath = 1.f;  // beyond the car's side, a pedestrian is out of its way
    constexpr float kStopShort = 1.f;
    const Vec3 pos = c.object->transform().position();
    if (u.waiting && u.held) return kInf;  // the walk signal keeps them on the kerb
    if (glm::length(flat((u.from + u.to) * 0.5f - pos)) > 60.f) return kInf;
    const float length = glm::length(flat(u.to - u.from));
    if (length < 0.1f) return kInf;
    float run = -c.along;
    for (size_t k = 0; k < c.route.size() && k < 3 && run < 50.f; ++k) {
        const int e = c.route[k];
        const float edgeLength = paths_->length(e);
        const EdgeProjection pa = paths_->project(e, u.from), pb = paths_->project(e, u.to);
        if ((pa.lateral > 0.f) != (pb.lateral > 0.f)) {
            // Where the path meets the crosswalk, along each.
            const float t = pa.lateral / (pa.lateral - pb.lateral);
            const float at = pa.along + (pb.along - pa.along) * t;
            if (at > 0.01f && at < edgeLength - 0.01f) {
                const float walked = glm::dot(flat(u.position - u.from), flat(u.to - u.from)) / length;
                if (walked > t * length + c.halfWidth + kPastPath) return kInf;
                const float nose = run + at - u.halfWidth - c.half;
                if (nose < -0.5f) return kInf;  // on the band already: through
                if (u.waiting && speed > 1.f &&
                    speed * speed > 2.f * following.comfortBrake * std::max(0.5f, nose - kStopShort))
                    return kInf;
                return nose - kStopShort + following.minGap;
            }
        }
        run += edgeLength;
    }
    return kInf;
}

void TrafficSystem::update() {
    if (prepared_) showSignalStates();
    reportFigures();
}

void TrafficSystem::buildSignalHeads() {
    // One post on the kerbside corner of every way into a signalled crossing, its lamp lit in the
    // colour that traffic arriving there obeys.
    auto lit = [](const char* name, engine::Color c, engine::Color glow) {
        auto m = std::make_shared<engine::Material>(name, engine::ShaderKind::Lit);
        m->setColor(c);
        m->setEmission(glow);
        return m;
    };
    signalMaterials_ = {lit("Signal Green", {0.1f, 0.9f, 0.3f}, {0.1f, 0.9f, 0.3f}),
                        lit("Signal Amber", {1.f, 0.7f, 0.1f}, {1.f, 0.7f, 0.1f}),
                        lit("Signal Red", {0.95f, 0.1f, 0.08f}, {0.95f, 0.1f, 0.08f})};
    const auto post = lit("Signal Post", {0.2f, 0.21f, 0.23f}, {0, 0, 0});
    static const auto postMesh =
        std::make_shared<const engine::Mesh>(engine::MeshGen::box({0.16f, 3.2f, 0.16f}));
    static const auto lampMesh =
        std::make_shared<const engine::Mesh>(engine::MeshGen::box({0.45f, 0.45f, 0.45f}));
    const float laneWidth = city->layout().params.laneWidth;
    engine::World::BuildScope scope(gameObject().world());
    engine::GameObject* root = gameObject().world().createObject("TrafficLights");
    static const engine::Mesh walkLampBox = engine::MeshGen::box({0.24f, 0.32f, 0.24f});
    walkLampMesh_ = std::make_shared<engine::Mesh>();
    walkLampMesh_->name = "WalkLamps";
    const auto& lanes = graph_->lanes();
    for (size_t i = 0; i < lanes.size(); ++i) {
        const Lane& l = lanes[i];
        const int arm = entryArm_[i];
        if (l.index != 0 || arm < 0 || crossings_[static_cast<size_t>(l.crossingAtEnd)].armCount() < 3)
            continue;
        const Vec3 foot = l.end + rightOf(l.direction) * (laneWidth * 0.5f + 1.2f) - l.direction * 0.5f;
        engine::GameObject* p = gameObject().world().createObject("Signal", &root->transform());
        p->transform().setPosition(foot + Vec3(0, 1.6f, 0));
        auto* r = p->addComponent<engine::MeshRenderer>();
        r->mesh = postMesh;
        r->sharedMaterials = {post};
        r->castShadows = false;
        engine::GameObject* head = gameObject().world().createObject("Lamp", &p->transform());
        head->transform().setLocalPosition({0, 1.8f, 0});
        auto* lamp = head->addComponent<engine::MeshRenderer>();
        lamp->mesh = lampMesh;
        lamp->sharedMaterials = {signalMaterials_[2]};
        lamp->castShadows = false;
        heads_.push_back({lamp, l.crossingAtEnd, arm % 2, -1});
        // The walk lamp for the crosswalk over this street, on the post's road side below the head.
        const Vec3 at = foot + Vec3(0, 2.35f, 0) - rightOf(l.direction) * 0.16f;
        engine::Mesh& m = *walkLampMesh_;
        const auto base = static_cast<uint32_t>(m.positions.size());
        for (size_t v = 0; v < walkLampBox.vertexCount(); ++v) {
            m.positions.push_back(walkLampBox.positions[v] + at);
            m.normals.push_back(walkLampBox.normals[v]);
            m.colors.push_back(engine::Color{1.f, 0.22f, 0.08f});
            if (!walkLampBox.uvs.empty()) m.uvs.push_back(walkLampBox.uvs[v]);
        }
        for (uint32_t k : walkLampBox.indices) m.indices.push_back(base + k);
        walkLamps_.push_back({l.crossingAtEnd, arm, -1});
    }
    if (walkLamps_.empty()) return;
    walkLampMesh_->finish();
    engine::GameObject* lamps = gameObject().world().createObject("WalkLamps");
    auto* r = lamps->addComponent<engine::MeshRenderer>();
    r->mesh = walkLampMesh_;
    r->sharedMaterials = {std::make_shared<engine::Material>("Walk Lamps", engine::ShaderKind::Unlit)};
    r->castShadows = false;
}

void TrafficSystem::showSignalStates() {
    for (SignalHead& h : heads_) {
        engine::MeshRenderer* lamp = h.lamp.get();
        if (!lamp) continue;
        const SignalState s =
            signalFor(h.axis, clock_, signalOffset_[static_cast<size_t>(h.crossing)], signals);
        const int shown = s == SignalState::Green ? 0 : s == SignalState::Amber ? 1 : 2;
        if (shown == h.shown) continue;
        h.shown = shown;
        lamp->sharedMaterials = {signalMaterials_[static_cast<size_t>(shown)]};
    }
    // Walk lamps: white for the walk, red while nobody may start (the colours change a few times a cycle,
    // so the one mesh is written seldom). Looked at four times a second: the walk starts and ends
    // seconds away from any change of the heads beside it.
    if (!walkLampMesh_ || walkLamps_.empty()) return;
    const auto tick = static_cast<int64_t>(std::floor(clock_ * 4.0));
    if (tick == walkLampTick_) return;
    walkLampTick_ = tick;
    const engine::Color kShades[] = {{0.92f, 1.f, 0.95f}, {1.f, 0.22f, 0.08f}};
    const size_t perLamp = walkLampMesh_->vertexCount() / walkLamps_.size();
    bool changed = false;
    for (size_t i = 0; i < walkLamps_.size(); ++i) {
        WalkLamp& w = walkLamps_[i];
        const WalkSignal s =
            walkSignalFor(w.arm % 2, clock_, signalOffset_[static_cast<size_t>(w.crossing)], signals);
        const int shown = s == WalkSignal::Walk ? 0 : 1;
        if (shown == w.shown) continue;
        w.shown = shown;
        changed = true;
        std::fill_n(walkLampMesh_->colors.begin() + static_cast<std::ptrdiff_t>(i * perLamp), perLamp,
                    kShades[shown]);
    }
    if (changed) walkLampMesh_->finish();
}

void TrafficSystem::reportFigures() {
    using engine::RunStats;
    // Counters add to the run's figures, so a run through several city visits sums them up.
    const TrafficFigures& f = figures_;
    TrafficFigures& r = reported_;
    auto add = [](const char* name, int now, int& before) {
        if (now != before) RunStats::add(name, now - before);
        before = now;
    };
    RunStats::set("traffic_alive", f.alive);
    RunStats::raise("traffic_peak", f.peak);
    RunStats::set("traffic_cap", cap());
    add("traffic_spawned", f.spawned, r.spawned);
    add("traffic_fallen", f.fallen, r.fallen);
    add("traffic_stuck", f.stuck, r.stuck);
    add("traffic_recovered", f.recovered, r.recovered);
    add("junction_crossings", f.junctionCrossings, r.junctionCrossings);
    add("junction_crossings_x", f.crossingsByAxis[0], r.crossingsByAxis[0]);
    add("junction_crossings_z", f.crossingsByAxis[1], r.crossingsByAxis[1]);
    add("traffic_collisions", f.collisions, r.collisions);
    add("traffic_player_hits", f.playerHits, r.playerHits);
}

}  // namespace city
