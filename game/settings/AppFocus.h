#pragma once
#include "engine/core/Component.h"

// Feeds the focus reason of the mute switchboard: silent while the app is in the background.
class AppFocus : public engine::Component {
public:
    void onApplicationFocus(bool focused) override;
};
