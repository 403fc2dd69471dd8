#include "tools/loadtest/src/Player.h"

#include <cmath>
#include <numbers>

namespace loadtest {

namespace {

constexpr auto kRetryDelay = std::chrono::seconds(1);

// The label of the answer: reports are answered with the room data, the rest with their own name.
std::string_view expectedLabel(RequestKind kind) {
    return kind == RequestKind::Config || kind == RequestKind::Auth || kind == RequestKind::JoinRoom
               ? kindName(kind)
               : "GetRoomDataONLINE";
}

}  // namespace

std::string_view kindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::Config:
            return "Config";
        case RequestKind::Auth:
            return "Auth";
        case RequestKind::JoinRoom:
            return "JoinRoom";
        case RequestKind::Report:
            return "UpdateUserONLINE";
        case RequestKind::Static:
            return "static";
        default:
            return "?";
    }
}

Player::Player(PlayerPlan plan)
    : plan_(std::move(plan)),
      credentials_(deriveCredentials(plan_.identifier)),
      rng_(plan_.seed),
      phase_(plan_.staticTarget ? Phase::Report : Phase::Config) {
    std::uniform_real_distribution<float> place(-800.0f, 800.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    centreX_ = place(rng_);
    centreZ_ = place(rng_);
    radius_ = 20.0f + 80.0f * unit(rng_);
    speed_ = 5.0f + 25.0f * unit(rng_);
    angle_ = 2.0f * std::numbers::pi_v<float> * unit(rng_);
    skin_ = static_cast<int>(unit(rng_) * 5.0f);
    nickname_ = generateNickname(rng_);
    if (plan_.staticTarget) {
        userId_ = 1;
        roomId_ = std::to_string(plan_.room);
    }
}

Request Player::nextRequest() {
    const std::string userId = std::to_string(userId_);
    switch (phase_) {
        case Phase::Config:
            return {RequestKind::Config, "/setuper.php", formEncode({{"Request", "Config"}})};
        case Phase::Auth:
            return {RequestKind::Auth, "/usercontroller.php",
                    formEncode({{"Request", "Auth"},
                                {"Login", credentials_.login},
                                {"Password", credentials_.passwordHash}})};
        case Phase::Join: {
            const std::string room = std::to_string(plan_.room);
            return {RequestKind::JoinRoom, "/roomcontroller.php",
                    formEncode({{"Request", "JoinRoom"},
                                {"Login", credentials_.login},
                                {"UserID", userId},
                                {"Password", credentials_.passwordHash},
                                {"RoomID", room}})};
        }
        default: {
            const std::string data = buildReport();
            return {plan_.staticTarget ? RequestKind::Static : RequestKind::Report, "/roomcontroller.php",
                    formEncode({{"Request", "UpdateUserONLINE"},
                                {"Login", credentials_.login},
                                {"UserID", userId},
                                {"Password", credentials_.passwordHash},
                                {"RoomID", roomId_},
                                {"ONLINEDATA", data}})};
        }
    }
}

std::string Player::buildReport() {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float dt =
        static_cast<float>(config_.periodMs) / 1000.0f / static_cast<float>(config_.ticksPerReport);
    std::vector<std::string> ticks;
    ticks.reserve(config_.ticksPerReport);
    for (int i = 0; i < config_.ticksPerReport; ++i) {
        angle_ += speed_ / radius_ * dt;
        TickSample s;
        s.tick = ++tick_;
        s.x = centreX_ + radius_ * std::cos(angle_);
        s.y = 0.5f + 0.05f * std::sin(angle_ * 7.0f);
        s.z = centreZ_ + radius_ * std::sin(angle_);
        // Driving counter-clockwise seen from above: forward is the tangent of the circle.
        const float fx = -std::sin(angle_), fz = std::cos(angle_);
        float heading = std::atan2(fx, fz) * 180.0f / std::numbers::pi_v<float>;
        s.heading = heading < 0 ? heading + 360.0f : heading;
        s.withVelocity = true;
        s.vx = fx * speed_;
        s.vz = fz * speed_;
        s.ay = speed_ / radius_;
        if (!announced_) {
            s.actions.emplace_back(1, "");
            s.actions.emplace_back(6, profileText(nickname_, skin_, -1, 1, ' '));
            announced_ = true;
        } else {
            if (unit(rng_) < 0.01f)
                s.actions.emplace_back(2, std::to_string(1 + static_cast<int>(unit(rng_) * 8)));
            if (unit(rng_) < 0.02f) {
                health_ = std::max(0, health_ - 15);
                s.actions.emplace_back(4, std::to_string(health_) + " 100");
            }
            if (health_ < 30) {
                health_ = 100;
                s.actions.emplace_back(5, "");
                s.actions.emplace_back(4, "100 100");
            }
        }
        ticks.push_back(tickString(s));
    }
    std::string changes;
    if (unit(rng_) < plan_.roomChangeChance) {
        changes = "lights|" + std::to_string(static_cast<int>(unit(rng_) * 3));
        if (unit(rng_) < 0.5f) changes += "&gate|" + std::string(unit(rng_) < 0.5f ? "open" : "closed");
    }
    return reportText(profileText(nickname_, skin_, -1, 1, '|'), ticks, changes);
}

void Player::scheduleNextReport(Clock::time_point now) {
    // Reports are made on a fixed beat; beats missed while waiting are dropped, as the game
    // holds back reports while one is outstanding, and the next one is sent at once.
    const auto period = std::chrono::milliseconds(config_.periodMs);
    due_ += period;
    while (due_ + period <= now) {
        due_ += period;
        ++heldBack_;
    }
}

void Player::onAnswer(RequestKind kind, std::string_view body, Clock::time_point now, ErrorCounts& errors) {
    const Answer answer = parseAnswer(body);
    if (answer.kind == Answer::Kind::Malformed ||
        (answer.kind == Answer::Kind::Ok && answer.label != expectedLabel(kind))) {
        ++errors.framing;
        if (kind == RequestKind::Report || kind == RequestKind::Static) {
            scheduleNextReport(now);
        } else {
            due_ = now + kRetryDelay;
        }
        return;
    }
    if (answer.kind == Answer::Kind::Refused) {
        ++errors.refused;
        if (kind == RequestKind::Report || kind == RequestKind::Static) {
            scheduleNextReport(now);
        } else {
            due_ = now + kRetryDelay;
        }
        return;
    }
    switch (kind) {
        case RequestKind::Config:
            if (!parseConfig(answer.text, config_)) {
                ++errors.framing;
                due_ = now + kRetryDelay;
                return;
            }
            phase_ = Phase::Auth;
            due_ = now;
            return;
        case RequestKind::Auth: {
            const AuthReply reply = parseAuth(answer.text);
            if (!reply.ok) {
                ++errors.framing;
                due_ = now + kRetryDelay;
                return;
            }
            if (plan_.expectedUserId != 0 && reply.userId != plan_.expectedUserId) ++errors.mismatch;
            userId_ = reply.userId;
            if (!reply.nickname.empty()) nickname_ = fixString(reply.nickname);
            phase_ = plan_.loginOnly ? Phase::Done : Phase::Join;
            due_ = now;
            return;
        }
        case RequestKind::JoinRoom: {
            // The server refuses a join under its label ("JoinRoom?!Room is full"); the tool
            // tries again rather than report into a room it is not in.
            if (!answer.text.empty() && answer.text.front() == '!') {
                ++errors.refused;
                due_ = now + kRetryDelay;
                return;
            }
            roomId_ = std::string(answer.text.substr(0, answer.text.find('@')));
            if (roomId_.empty()) {
                ++errors.framing;
                due_ = now + kRetryDelay;
                return;
            }
            phase_ = Phase::Report;
            std::uniform_int_distribution<int> offset(0, config_.periodMs - 1);
            due_ = now + std::chrono::milliseconds(offset(rng_));
            return;
        }
        default: {
            lastAnswerSize_ = body.size();
            if (!checkRoomData(answer.text).empty()) ++errors.framing;
            scheduleNextReport(now);
            return;
        }
    }
}

void Player::onFailure(Clock::time_point now) {
    if (phase_ == Phase::Report) {
        scheduleNextReport(now);
    } else {
        due_ = now + kRetryDelay;
    }
}

}  // namespace loadtest
