#pragma once
#include <cstdint>

namespace city {

// Car following: the intelligent-driver model. The acceleration a driver wants at `speed` (m/s) on a
// road where it would drive `desiredSpeed`, `gap` metres (bumper to bumper) behind a leader moving at
// `leaderSpeed`; a free road is a gap of infinity.
struct FollowingParams {
    float maxAccel = 1.6f;      // m/s^2
    float comfortBrake = 2.5f;  // m/s^2
    float minGap = 2.5f;        // m, standing
    float timeHeadway = 1.2f;   // s
    float hardBrake = 8.f;      // the most it asks for, m/s^2
};
float followingAccel(float speed, float desiredSpeed, float gap, float leaderSpeed,
                     const FollowingParams& params = {});

// Signals at the city's crossings: the two axes take turns, each green for `green` seconds followed
// by `clearance` seconds in which it shows amber, then red both ways.
// Every crossing runs the same cycle shifted by its own offset, so the rule is the same everywhere.
struct SignalTiming {
    float green = 11.f;
    float clearance = 4.f;
    float amber = 2.f;
    float walkEndsEarly = 3.f;  // s before the end of its green the walk beside it stops
    float cycle() const { return 2.f * (green + clearance); }
};

// AllRed: red both ways at the end of this axis' turn; Red: the other axis has its turn.
enum class SignalState : uint8_t { Green, Amber, AllRed, Red };

// The state shown to traffic arriving along `axis` (0: streets along X, 1: along Z) at time `t`
// (seconds) of a crossing whose cycle is shifted by `offset`.
SignalState signalFor(int axis, double t, float offset, const SignalTiming& timing = {});

// Walk signals over the arms of a signalled crossing. People cross an arm while the cars on its street
// are held at red: the walk runs with the other axis' green (the traffic alongside) and stops
// `walkEndsEarly` seconds before that green does, so whoever has just stepped off still has the amber
// and the red both ways to get over (Clearing: nobody starts). Someone still on the road after that
// finishes, and the cars give way to them. Cars turning into the arm from the green axis cross the walk
// while it runs; they give way to the walkers. None: no signal, a zebra.
enum class WalkSignal : uint8_t { None, Walk, Clearing, DontWalk };

// The walk signal over a crosswalk on a street along `crossedAxis` (0: X, 1: Z), at time `t` of a
// crossing whose cycle is shifted by `offset`.
WalkSignal walkSignalFor(int crossedAxis, double t, float offset, const SignalTiming& timing = {});

// What a car waiting to enter a crossing knows when it asks whether it may go.
struct JunctionQuery {
    bool signalled = true;  // false where nothing crosses (a corner): always free
    SignalState signal = SignalState::Green;
    bool leftTurn = false;             // a left turn or a U-turn, across the oncoming lanes
    bool atStopLine = false;           // first in the queue, (nearly) standing at the line
    bool crossTrafficInside = false;   // a car from the other axis is still in the crossing
    bool oncomingInside = false;       // a car from the opposite arm is in the crossing
    bool oncomingApproaching = false;  // a car from the opposite arm is close: moving in or at the line
    bool oncomingMoving = false;       // ... and still moving in (or too close to stop)
    bool exitBlocked = false;          // no room on the lane after the crossing
};

// May the car enter now? Green lets straight and right-turning traffic go, and a left turn when no
// oncoming car is inside or on its way; amber and the red both ways let a left turn that waited at the
// line go once no oncoming car is inside or still coming (so a left turn never waits more than one
// cycle). Nobody enters while cross traffic is still inside or the exit has no room.
bool mayEnterJunction(const JunctionQuery& q);

}  // namespace city
