#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widgets.h"

// Numbered tutorial windows, each shown once and in increasing order: a window opens only when its
// index is above the highest shown so far ("Guide"), except 0, which repeats until a higher one was
// shown. An open window pauses the game; in a race it closes itself after 4 real seconds. A separate
// pause hint accompanies the pause menu until it has been closed once ("PauseGuide").
class GuideSystem : public engine::Component {
public:
    static engine::InstanceSlot<GuideSystem> Instance;

    int32_t guideId = 0;  // the window shown at start or after `timer`, and the one HideGuide closes
    bool showOnStart = false;
    int32_t timer = 0;  // real seconds; 0 or less: no timed window
    engine::Ref<engine::UiContainer> background;
    std::vector<engine::Ref<engine::UiContainer>> guideCont;  // indexed by guide index
    engine::Ref<engine::UiContainer> pauseCont;
    bool cursorMenu = true;    // on closing, back to the play cursor (else keep the menu cursor)
    bool finishGuide = false;  // every request to show a window marks the first run done ("FirstCome")
    int32_t maxGuide = 0;
    bool isShown = false;

    void ShowGuideWindow(int id);
    void HideGuide();
    void ShowPauseGuide();
    void HidePauseGuide();
    engine::Routine WaitForTimer();
    engine::Routine WaitForHide();

    void awake() override;
    void start() override;

private:
    // True when window `id` was put on screen.
    bool showWindow(int id);
    engine::UiContainer* window(int id) const;
    void menuCursor();
};
