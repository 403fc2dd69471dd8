#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

// Switches a group of scenery objects off in a scene's mobile version (on otherwise), and lets the
// B key toggle slow motion in scenes whose hub does not already own that key.
class MobileManager : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> objects;
    bool isDestroyableOnMobile = false;  // the scene is set up for a phone: `objects` go off
    bool isTimeScaled = false;           // slow motion is on
    // Off in scenes whose hub toggles slow motion on B itself: a second toggle would undo it.
    bool slowMotionKey = true;

    void start() override;
    void update() override;
};
