#pragma once

namespace city {
class CityMaker;
class TrafficSystem;
}  // namespace city

namespace scenes {

// Hands the scene's traffic system (made by the driving rig) the city and the traffic cars: the car
// table's traffic designs in a spread of paints, each a full physics car driven by a TrafficDriver.
// Null (logged) when the scene has no traffic system.
city::TrafficSystem* addTraffic(city::CityMaker& city);

}  // namespace scenes
