#pragma once
#include <string_view>

namespace vehicle {

// The body shape a car model is built with; one per car of the catalogue.
enum class CarStyle {
    Hatch,
    Sedan,
    Coupe,
    Muscle,
    Roadster,
    Wagon,
    Van,
    Pickup,
    Suv,
    Super,
    Rally,
    Taxi,
    Police,
    Kart,
    Truck,
};
inline constexpr int kCarStyleCount = 15;

std::string_view carStyleName(CarStyle style);

}  // namespace vehicle
