/*
 * Decides a car's acceleration, the signals' states and entry to a crossing from the arguments
 * alone, keeping no state. The walk signal is worked out from the car signals of both axes, so the
 * two cannot drift apart. The caller passes the signal state into the junction query.
 */
#include "city/TrafficRules.h"

#include <algorithm>
#include <cmath>

namespace city {

float followingAccel(float speed, float desiredSpeed, float gap, float leaderSpeed,
                     const FollowingParams& p) {
    speed = std::max(0.f, speed);
    const float v0 = std::max(0.1f, desiredSpeed);
    const float free = 1.f - std::pow(std::min(speed / v0, 2.f), 4.f);
    float interaction = 0.f;
    if (std::isfinite(gap)) {
        const float closing = speed - leaderSpeed;
        // At 10 m/s behind an equally fast leader this is 2.5 + 12 = 14.5 m. The inner max keeps a
        // leader pulling away from making it negative, which squaring would turn into braking.
        const float wanted =
            p.minGap + std::max(0.f, speed * p.timeHeadway +
                                         speed * closing / (2.f * std::sqrt(p.maxAccel * p.comfortBrake)));
        // Touching or overlapping cars count as 0.1 m apart, which avoids dividing by zero.
        const float g = std::max(gap, 0.1f);
        interaction = (wanted / g) * (wanted / g);
    }
    return std::clamp(p.maxAccel * (free - interaction), -p.hardBrake, p.maxAccel);
}

SignalState signalFor(int axis, double t, float offset, const SignalTiming& timing) {
    const double cycle = timing.cycle();
    double phase = std::fmod(t + offset, cycle);
    // fmod keeps the sign of a negative time.
    if (phase < 0) phase += cycle;
    // Axis 0 owns the first half of the cycle, axis 1 the second.
    const double own = axis == 0 ? phase : std::fmod(phase + cycle * 0.5, cycle);
    if (own < timing.green) return SignalState::Green;
    if (own < timing.green + timing.amber) return SignalState::Amber;
    if (own < timing.green + timing.clearance) return SignalState::AllRed;
    return SignalState::Red;
}

WalkSignal walkSignalFor(int crossedAxis, double t, float offset, const SignalTiming& timing) {
    if (signalFor(crossedAxis, t, offset, timing) != SignalState::Red) return WalkSignal::DontWalk;
    // The crossed street is at red: the other axis has its green, amber or red both ways.
    const SignalState alongside = signalFor(1 - crossedAxis, t, offset, timing);
    if (alongside != SignalState::Green) return WalkSignal::Clearing;
    // With the defaults the walk runs for the first 8 s of the 11 s green.
    const SignalState soon =
        signalFor(1 - crossedAxis, t + std::max(0.f, timing.walkEndsEarly), offset, timing);
    return soon == SignalState::Green ? WalkSignal::Walk : WalkSignal::Clearing;
}

bool mayEnterJunction(const JunctionQuery& q) {
    // Tested before the signal, so a full exit also holds cars at unsignalled corners.
    if (q.exitBlocked) return false;
    if (!q.signalled) return true;
    if (q.crossTrafficInside) return false;
    switch (q.signal) {
        case SignalState::Green:
            return !q.leftTurn || (!q.oncomingInside && !q.oncomingApproaching);
        case SignalState::Amber:
        case SignalState::AllRed:
            // Asks for oncomingMoving, not oncomingApproaching: a car standing at the opposite
            // line no longer holds the turn back.
            return q.leftTurn && q.atStopLine && !q.oncomingInside && !q.oncomingMoving;
        case SignalState::Red:
            return false;
    }
    return false;
}

}  // namespace city
