#pragma once
#include "engine/core/Component.h"
#include "engine/render/RenderFrame.h"

namespace engine {

// A global post-processing volume: while its object is active and it is enabled, the frame is drawn
// with its colour grade. Of several, the highest priority wins (the first found on a tie).
class PostProcessVolume : public Component {
public:
    RenderGrade profile{.enabled = true};
    int priority = 0;

    // The grade the active volumes give a frame; off when there is none.
    static RenderGrade current();
};

}  // namespace engine
