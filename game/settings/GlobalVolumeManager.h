#pragma once
#include "engine/core/Component.h"
#include "engine/core/Statics.h"

// Process-wide switchboard for the master volume. Four independent reasons (player, pause, ad, focus)
// silence the game; the volume in effect before the first of them comes back when the last one clears.
// All state is static so it outlives scene loads; the component only runs the start check.
class GlobalVolumeManager : public engine::Component {
public:
    static constexpr const char* MUTECODE = "SoundMute";

    static engine::Static<bool> AdMuted;
    static engine::Static<bool> PauseMuted;
    static engine::Static<bool> FocusMuted;
    static engine::Static<bool> PlayerMuted;
    static engine::Static<bool> ReducedVol;
    static engine::Static<bool> initialCheckDone;
    static engine::Static<float> volumeWasMute;
    static engine::Static<float> volumeReducedWas;

    // Once per process: a present "SoundMute" key mutes the player reason.
    static void InitialCheck();
    static bool IsMutedAnyType();

    static void MuteSoundPlayer();
    static void UnMuteSoundPlayer();
    static void MuteSoundPause();
    static void UnMuteSoundPause();
    static void MuteSoundAd();
    static void UnMuteSoundAd();
    static void MuteSoundFocus();
    static void UnMuteSoundFocus();

    // While muted the new volume is only remembered, so it is heard after the last unmute.
    static void SetNewVolume(float newVol);
    // Reduced mode plays at 1/3.25 of the volume and also raises the pause reason.
    static void ReduceSound();
    static void UnReduceSound();

    static void SaveMuteVol();
    static void UpdateMuteState();

    void awake() override { InitialCheck(); }

private:
    static void mute(engine::Static<bool>& reason);
    static void unmute(engine::Static<bool>& reason);
};
