#pragma once
#include <string>

namespace engine {
class World;
}

namespace scenes {

// The car shops ("4_FreeShop", "6_Shop"): a showroom with every car of the car table on a turntable,
// the shop panel and the double-reward button. `final` makes choosing a car leave for the city.
void buildShop(engine::World& world, bool final);
// "___ShopTuning": the same showroom with the shop panel and the tuning panel, one of them open as
// "ShopTuning" asks.
void buildShopTuning(engine::World& world);
// "5_FreeTuning", "7_Tuning": the showroom's turntable with the tuning screen and the way back.
void buildTuningGarage(engine::World& world, const std::string& title);

}  // namespace scenes
