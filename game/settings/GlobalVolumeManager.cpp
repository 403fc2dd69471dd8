/*
 * Keeps four mute flags and derives the listener's volume and pause state from them together.
 * Raising a flag goes through mute, which stores the audible volume before silencing; clearing one
 * goes through unmute, and sound returns once no flag is left. Reduced mode keeps the full volume
 * apart in volumeReducedWas, while volumeWasMute holds what the next full unmute plays.
 */
#include "game/settings/GlobalVolumeManager.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/components/AudioSystem.h"
#include "game/flow/SavedData.h"

using engine::AudioListener;

engine::Static<bool> GlobalVolumeManager::AdMuted{false};
engine::Static<bool> GlobalVolumeManager::PauseMuted{false};
engine::Static<bool> GlobalVolumeManager::FocusMuted{false};
engine::Static<bool> GlobalVolumeManager::PlayerMuted{false};
engine::Static<bool> GlobalVolumeManager::ReducedVol{false};
engine::Static<bool> GlobalVolumeManager::initialCheckDone{false};
engine::Static<float> GlobalVolumeManager::volumeWasMute{0.4f};
engine::Static<float> GlobalVolumeManager::volumeReducedWas{0.4f};

namespace {
constexpr float kReducedDivisor = 3.25f;
}

void GlobalVolumeManager::InitialCheck() {
    if (initialCheckDone) return;
    initialCheckDone = true;
    if (saved::SoundMute.present()) MuteSoundPlayer();
}

bool GlobalVolumeManager::IsMutedAnyType() {
    return AdMuted || PauseMuted || FocusMuted || PlayerMuted;
}

void GlobalVolumeManager::SaveMuteVol() {
    // Once a reason is raised the listener is at 0, so a second reason must not store that as the
    // volume to bring back.
    if (!IsMutedAnyType() && AudioListener::volume() > 0.f) volumeWasMute = AudioListener::volume();
}

void GlobalVolumeManager::UpdateMuteState() {
    const bool muted = IsMutedAnyType();
    // With ad and focus both raised, clearing the ad still gives 0 here; clearing focus as well
    // brings volumeWasMute back.
    AudioListener::setVolume(muted ? 0.f : volumeWasMute.get());
    AudioListener::setPause(muted);
}

void GlobalVolumeManager::mute(engine::Static<bool>& reason) {
    // A reason is a flag, not a count: two mutes for the same reason are undone by one unmute.
    if (reason) return;
    // Must come before the flag is raised, since SaveMuteVol stores nothing while any reason is
    // up.
    SaveMuteVol();
    reason = true;
    UpdateMuteState();
}

void GlobalVolumeManager::unmute(engine::Static<bool>& reason) {
    // Without this return, a needless unmute would overwrite a volume set since the last mute with
    // the older volumeWasMute.
    if (!reason) return;
    reason = false;
    UpdateMuteState();
}

void GlobalVolumeManager::MuteSoundPlayer() {
    engine::Log::message("MuteSoundPlayer");
    mute(PlayerMuted);
}

void GlobalVolumeManager::UnMuteSoundPlayer() {
    engine::Log::message("UnMuteSoundPlayer");
    unmute(PlayerMuted);
}

void GlobalVolumeManager::MuteSoundPause() {
    mute(PauseMuted);
}
void GlobalVolumeManager::UnMuteSoundPause() {
    unmute(PauseMuted);
}
void GlobalVolumeManager::MuteSoundAd() {
    mute(AdMuted);
}
void GlobalVolumeManager::UnMuteSoundAd() {
    unmute(AdMuted);
}
void GlobalVolumeManager::MuteSoundFocus() {
    mute(FocusMuted);
}
void GlobalVolumeManager::UnMuteSoundFocus() {
    unmute(FocusMuted);
}

void GlobalVolumeManager::SetNewVolume(float newVol) {
    if (IsMutedAnyType()) {
        volumeWasMute = newVol;
        if (ReducedVol) volumeReducedWas = newVol;
    } else if (ReducedVol) {
        volumeReducedWas = newVol;  // the full volume that leaving reduced mode brings back
        AudioListener::setVolume(newVol / 3.f);
    } else {
        AudioListener::setVolume(newVol);
    }
    engine::Log::message("SetNewVol:" + std::to_string(static_cast<int>(AudioListener::volume() * 100.f)));
}

void GlobalVolumeManager::ReduceSound() {
    if (ReducedVol) return;
    ReducedVol = true;
    // The full volume is read before the pause reason silences it; the reduced one is what unmuting plays.
    volumeReducedWas = IsMutedAnyType() ? volumeWasMute.get() : AudioListener::volume();
    const float reduced = volumeReducedWas / kReducedDivisor;
    if (IsMutedAnyType())
        volumeWasMute = reduced;
    else
        AudioListener::setVolume(reduced);
    // From an unmuted 0.65: volumeReducedWas keeps 0.65, the listener drops to 0.2, and this call
    // stores 0.2 in volumeWasMute before silencing.
    MuteSoundPause();
}

void GlobalVolumeManager::UnReduceSound() {
    if (!ReducedVol) return;
    ReducedVol = false;
    // Set before UpdateMuteState reads it; if another reason is still up, the full volume waits
    // here for the last unmute.
    volumeWasMute = volumeReducedWas.get();
    // Cleared directly because unmute would return early if the pause reason had already gone,
    // leaving the reduced volume playing.
    PauseMuted = false;
    UpdateMuteState();
}
