/*
 * Checks the rules by which the game goes silent and gets its sound back. Several reasons can mute
 * at once: the first one remembers the current volume, later ones leave that memory alone, and
 * clearing the last one restores it. The state is static and shared by the mute functions, the
 * managers and AppFocus, so the tests set a volume first and count on starting with no reason set.
 */
#include <gtest/gtest.h>

#include "engine/components/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "game/settings/AppFocus.h"
#include "game/settings/GlobalVolumeManager.h"
#include "tests/support/Harness.h"

using namespace engine;
using GVM = GlobalVolumeManager;

namespace {

class VolumeTest : public ::testing::Test {
protected:
    // Needs both the zero volume and the pause; either one alone does not count.
    static bool silent() { return AudioListener::volume() == 0.f && AudioListener::pause(); }
    testing_support::Harness h;
};

// Function pointers and a pointer to the flag let one test body run for four reasons. The flag is
// read through the pointer during the test, so it shows the current value.
struct Reason {
    const char* name;
    void (*mute)();
    void (*unmute)();
    const Static<bool>* flag;
};

// Adds the parameter to the existing fixture and so keeps silent() and the harness.
class VolumeReasonTest : public VolumeTest, public ::testing::WithParamInterface<Reason> {};

TEST_P(VolumeReasonTest, MuteSilencesOnceAndUnmuteRestoresThePreviousVolume) {
    const Reason& r = GetParam();
    AudioListener::setVolume(0.7f);
    r.mute();
    EXPECT_TRUE(r.flag->get());
    EXPECT_TRUE(GVM::IsMutedAnyType());
    EXPECT_TRUE(silent());
    // A second mute of the same reason must not remember the silent volume.
    r.mute();
    // One unmute undoes two mutes: a reason is a flag, not a counter.
    r.unmute();
    EXPECT_FALSE(GVM::IsMutedAnyType());
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.7f);
    EXPECT_FALSE(AudioListener::pause());
}

// The lambda makes the end of the test name, for which gtest takes only letters, digits and
// underscores, without repeats.
INSTANTIATE_TEST_SUITE_P(
    Reasons, VolumeReasonTest,
    ::testing::Values(Reason{"player", GVM::MuteSoundPlayer, GVM::UnMuteSoundPlayer, &GVM::PlayerMuted},
                      Reason{"pause", GVM::MuteSoundPause, GVM::UnMuteSoundPause, &GVM::PauseMuted},
                      Reason{"ad", GVM::MuteSoundAd, GVM::UnMuteSoundAd, &GVM::AdMuted},
                      Reason{"focus", GVM::MuteSoundFocus, GVM::UnMuteSoundFocus, &GVM::FocusMuted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VolumeTest, PauseDuringAnAdStaysSilentUntilTheLastReasonClears) {
    AudioListener::setVolume(0.7f);
    GVM::MuteSoundAd();
    GVM::MuteSoundPlayer();
    GVM::UnMuteSoundAd();
    // The ad is over, but the player's own mute is still set.
    EXPECT_TRUE(silent());
    GVM::UnMuteSoundPlayer();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.7f);
    EXPECT_FALSE(AudioListener::pause());
    EXPECT_TRUE(h.logged("MuteSoundPlayer"));
    EXPECT_TRUE(h.logged("UnMuteSoundPlayer"));
}

TEST_F(VolumeTest, UnmutingAReasonThatIsNotSetLeavesTheVolumeAlone) {
    // Another party (a race fade) wrote the volume; a stray unmute must not restore the remembered 0.4.
    AudioListener::setVolume(0.6f);
    GVM::UnMuteSoundPause();
    GVM::UnMuteSoundAd();
    GVM::UnMuteSoundFocus();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.6f);
    // A cleared reason unmuted again changes nothing either.
    GVM::MuteSoundAd();
    GVM::UnMuteSoundAd();
    AudioListener::setVolume(0.2f);
    // The remembered volume is 0.6 by now, from the ad mute above; restoring it here would
    // overwrite the 0.2.
    GVM::UnMuteSoundAd();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.2f);
}

TEST_F(VolumeTest, SilenceAtTheFirstMuteKeepsTheRememberedVolume) {
    AudioListener::setVolume(0.f);
    GVM::MuteSoundFocus();
    GVM::UnMuteSoundFocus();
    // A volume of 0 is not remembered, or the unmute would bring back silence. The starting value
    // of 0.4 is restored instead.
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.4f);
    // Only the first reason takes the volume: a write while muted is overwritten on restore.
    AudioListener::setVolume(0.8f);
    GVM::MuteSoundPlayer();
    AudioListener::setVolume(0.3f);
    // The listener stands at 0.3 when this second reason arrives, yet the 0.8 taken by the first
    // one is what returns.
    GVM::MuteSoundPause();
    GVM::UnMuteSoundPause();
    GVM::UnMuteSoundPlayer();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.8f);
}

TEST_F(VolumeTest, SetNewVolumeWhileMutedIsHeardAfterTheLastUnmute) {
    AudioListener::setVolume(0.5f);
    GVM::MuteSoundPlayer();
    GVM::MuteSoundAd();
    // While muted, the new volume replaces the remembered one and the listener stays at zero. The
    // log gives the audible volume in percent, hence 0 here and 25 for the 0.25 below.
    GVM::SetNewVolume(0.9f);
    EXPECT_TRUE(silent());
    EXPECT_TRUE(h.logged("SetNewVol:0"));
    GVM::UnMuteSoundAd();
    EXPECT_TRUE(silent());
    GVM::UnMuteSoundPlayer();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.9f);
    GVM::SetNewVolume(0.25f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.25f);
    EXPECT_TRUE(h.logged("SetNewVol:25"));
}

TEST_F(VolumeTest, ReducedModePlaysAThirdAndRestoresTheLastFullVolume) {
    AudioListener::setVolume(0.65f);
    // Reducing also sets the pause reason, so nothing is heard until that is cleared.
    GVM::ReduceSound();
    EXPECT_TRUE(GVM::ReducedVol.get());
    EXPECT_TRUE(GVM::PauseMuted.get());
    EXPECT_TRUE(silent());
    GVM::UnMuteSoundPause();
    // The reduced volume has one decimal: 0.65 / 3 is about 0.217 and plays as 0.2, and 0.9 gives
    // 0.3.
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.2f);
    GVM::SetNewVolume(0.9f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.3f);
    GVM::UnReduceSound();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.9f);
    EXPECT_FALSE(GVM::ReducedVol.get());
}

struct StartCase {
    const char* name;
    bool hasKey;
    bool expectMuted;
};

class VolumeStartTest : public VolumeTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(VolumeStartTest, InitialCheckMutesThePlayerReasonOncePerProcess) {
    // The key's presence decides, not its value: 0 mutes as well.
    if (GetParam().hasKey) Prefs::setInt(GVM::MUTECODE, 0);
    AudioListener::setVolume(0.7f);
    // The check runs while the component is added; no frame is needed.
    GameObject::create("Volume")->addComponent<GVM>();
    EXPECT_TRUE(GVM::initialCheckDone.get());
    EXPECT_EQ(GVM::PlayerMuted.get(), GetParam().expectMuted);
    EXPECT_EQ(silent(), GetParam().expectMuted);
    // The next scene's manager does not check again, so an unmute by the game stays.
    GVM::UnMuteSoundPlayer();
    // In the keyPresent case a second check would mute again, as the key is still stored.
    GameObject::create("Volume2")->addComponent<GVM>();
    EXPECT_FALSE(GVM::PlayerMuted.get());
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.7f);
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeStartTest,
                         ::testing::Values(StartCase{"keyPresent", true, true},
                                           StartCase{"keyAbsent", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VolumeTest, AppFocusMutesInTheBackground) {
    GameObject::create("Focus")->addComponent<AppFocus>();
    h.frames(1);
    AudioListener::setVolume(0.55f);
    h->setFocus(false);
    EXPECT_TRUE(GVM::FocusMuted.get());
    EXPECT_TRUE(silent());
    // Muted while already in the background, so the returning focus clears its own reason and the
    // sound waits for the player's.
    GVM::MuteSoundPlayer();
    h->setFocus(true);
    EXPECT_FALSE(GVM::FocusMuted.get());
    EXPECT_TRUE(silent());
    GVM::UnMuteSoundPlayer();
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.55f);
}

}  // namespace
