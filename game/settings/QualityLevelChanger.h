#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Widgets.h"

// The raise and lower buttons of graphics quality on the settings screen. A click switches the level
// at once without the expensive changes (the next scene start applies those), moves the camera's view
// distance with it and saves the level under "Quality".
class QualityLevelChanger : public engine::Component {
public:
    engine::Ref<engine::Text> _qualityLevelT;  // shows the current level number

    void start() override;
    void OnClick_Increase();
    void OnClick_Decrease();
    void RefreshUI();

private:
    void step(int by);
};
