#pragma once
#include "city/CityLayout.h"
#include "city/CityParams.h"

namespace city {

// Lays out a grid city: streets with a crossing at every grid node (the outer ring closed), blocks
// filled with buildings, parks and empty lots, lamps along the sidewalks and at the crossings, one
// spawn point per lane and the lane graph. The city is centred on the origin, ground at y = 0.
// Pure function of the (clamped) parameters: one seed always gives the same layout.
CityLayout generateCity(const CityParams& params);

}  // namespace city
