#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Widgets.h"

// The menu of the first-run scene: volume, the next level and level choice.
class MainMenu : public engine::Component {
public:
    static engine::InstanceSlot<MainMenu> Instance;

    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Text> volumeText;

    void NextLevel();
    void ChoseLevel(int i);
    void SetVolume(float v);
    void EndCamera();

    void awake() override;
    void start() override;
};
