#pragma once

class OnFoot;

namespace scenes {

// Getting out of the car and walking (F), with a small hint at the bottom of the screen.
OnFoot* addOnFoot();

}  // namespace scenes
