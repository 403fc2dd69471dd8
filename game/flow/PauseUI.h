#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widgets.h"

// The in-game hub of a driving scene: the panels over the game (controls and HUD, the pause menu with
// its help and settings pages, the offers of the city's points, finish and reward panels), pause,
// slow motion, gravity and the starts of the event and shop scenes. Tab pauses, B toggles slow motion.
class PauseUI : public engine::Component {
public:
    static engine::InstanceSlot<PauseUI> Instance;

    engine::Ref<engine::UiContainer> pauseCont, questionCont, settingsCont, inGameCont, finishCont, raceCont,
        miniDriftCont, miniDestructiveCont, driftCont, fadeCont, slowMoCont, tuningCont, shopCont,
        doubleRewardCont;
    bool isRacing = true;
    bool isDrift = false;
    engine::Ref<engine::Text> gravityText;
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::GameObject> pauseButton, racingTexts, dayNightButton, backButton, pcQuestionText,
        mobileQuestionText, guideIcons;

    bool isFinished = false;
    bool isOnPause = false;
    bool isSlowMo = false;

    void ShowRaceCont();
    void HideRaceCont();
    void ShowMiniDriftCont();
    void HideMiniDriftCont();
    void ShowMiniDestructiveCont();
    void HideMiniDestructiveCont();
    void ShowTuningCont();
    void HideTuningCont();
    void ShowShopCont();
    void HideShopCont();
    void ShowFinishUI();
    void ShowDriftFinishCont();

    void Pause();
    void SlowMo();
    void StartDriftScene();
    void StartDestructiveScene();
    void OpenShopTunintScene(int scene);
    void ShowFade();
    void SetCutscene(int scene);
    // The help page, with the keyboard or the touch text as the player's input is.
    void ShowHelp();
    void CheckGravity();
    void ChangeGravity(float gravity);
    // The gravity value as the row shows it in the current language (a signed number read left to right).
    std::string gravityLabel() const;
    void BackToMenu();

    void awake() override;
    void start() override;
    void update() override;

private:
    void showGravity(std::string value);
    std::string gravityValue_ = "-10";
    engine::Routine hubStart();
    void showHelpText();
    engine::Routine switchPause();
    engine::Routine reviewPrompt();
    void reportFinish();
    void setControlCanvases(bool enabled);
    void openOffer(engine::Ref<engine::UiContainer>& panel, bool withSlowMo);
    bool switching_ = false;  // a pause switch waits for its frame; a second request meanwhile is dropped
    void closeOffer(engine::Ref<engine::UiContainer>& panel, bool race);
    void pingAd();
    void cursorMenu();
    void updateCursor();
};
