/*
 * Drives the settings page and the saved on/off switches through the test harness, then compares
 * the preference store, camera, fog, mixer, cursor and label texts with the expected results.
 * Stored state is written before the first frame, because the components load it when they start;
 * a test that seeds the store later would check the defaults instead. Each fixture builds its
 * objects, lets frames run so the start code executes, and then acts through public methods or
 * widgets. The harness keeps the store, so an object can be destroyed and built again on the same
 * saved values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "engine/components/AudioSystem.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/settings/SettingToggle.h"
#include "game/settings/SettingsManager.h"
#include "scenes/SettingsPage.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// The settings page built under a panel, with or without a camera in the scene.
class SettingsTest : public ::testing::Test {
protected:
    // Objects are created inside a BuildScope on the harness's world, and no frame runs here, so a
    // test can still change widgets before the start code sees them. With withCamera false,
    // `camera` stays null and must not be read.
    void build(bool withCamera = true) {
        World::BuildScope scope(h.world());
        if (withCamera) camera = GameObject::create("Camera")->addComponent<Camera>();
        auto* page = GameObject::create("Page");
        page->addComponent<UiRect>();
        manager = scenes::addSettingsPage(page);
    }
    // Start plus the frame the camera search waits.
    void started() { h.frames(2); }
    // dB starts at 1, above the -80 to 0 range expected in these tests, so a failed lookup cannot
    // pass for a real level.
    float mixer(const char* name) {
        float dB = 1.f;
        EXPECT_TRUE(h->audio().getParameter(name, dB)) << name;
        return dB;
    }
    testing_support::Harness h;
    // Plain pointers into the harness's world, null until build() fills them; the fixture does not
    // own the objects.
    Camera* camera = nullptr;
    SettingsManager* manager = nullptr;
};

// Nothing is stored beforehand, so each value below comes from the first-run path: a view distance
// of 200 has to reach the store, the camera, the fog and the label alike.
TEST_F(SettingsTest, FreshInstallAppliesTheFirstRunDefaults) {
    build();
    started();
    PrefsStore& p = h->prefs();
    EXPECT_EQ(p.getInt("FirstSeen"), 1);
    EXPECT_EQ(p.getFloat("ViewDistance"), 200.f);
    EXPECT_EQ(camera->farClipPlane, 200.f);
    EXPECT_TRUE(h->renderSettings().fog);
    EXPECT_EQ(h->renderSettings().fogEndDistance, 200.f);
    EXPECT_EQ(manager->viewDistanceText->text, "200");
    EXPECT_EQ(p.getInt("PostProcessing"), 1);
    EXPECT_TRUE(manager->PP_Toggle->isOn());
    EXPECT_NEAR(mixer("MusicVolume"), -34.1f, 0.05f);
    EXPECT_NEAR(mixer("SoundsVolume"), -19.4f, 0.05f);
    EXPECT_EQ(manager->curMusicText->text, "25");
    EXPECT_EQ(manager->curSoundsText->text, "50");
    EXPECT_FLOAT_EQ(manager->musicSlider->value(), 0.25f);
    // The fallback of -1 tells a stored 0 from a missing key, which plain getInt could blur.
    EXPECT_EQ(p.getInt("Cursor", -1), 0);
    EXPECT_FALSE(manager->cursorVisToggle->isOn());
    EXPECT_TRUE(Input::cursorLocked());
    EXPECT_FALSE(Input::cursorVisible());
    EXPECT_EQ(p.getFloat("DayNightTimer"), 90.f);
    EXPECT_EQ(manager->curDayNightText->text, "90");
    // The settings screen is a menu: two frames later the cursor is free for it.
    h.frames(2);
    EXPECT_FALSE(Input::cursorLocked());
    EXPECT_TRUE(Input::cursorVisible());
}

TEST_F(SettingsTest, LaterStartKeepsTheQualityViewDistanceAndSwitchesTheCursorOptionOff) {
    PrefsStore& p = h->prefs();
    // FirstSeen marks a returning player, which keeps the first-run defaults from overwriting the
    // values seeded below.
    p.setInt("FirstSeen", 1);
    p.setFloat("ViewDistance", 500.f);
    p.setInt("Cursor", 1);
    p.setFloat("Music", 0.8f);
    p.setInt("PostProcessing", 0);
    build();
    // Switched on without notifying, so no listener writes the store. The off state checked later
    // must therefore come from the start code, which also turns the stored 1 into 0.
    manager->cursorVisToggle->setIsOnWithoutNotify(true);
    started();
    EXPECT_EQ(camera->farClipPlane, 1000.f) << "the saved distance is not applied again";
    EXPECT_EQ(p.getFloat("ViewDistance"), 500.f);
    EXPECT_EQ(p.getInt("PostProcessing"), 0);
    EXPECT_EQ(manager->curMusicText->text, "80");
    EXPECT_EQ(p.getInt("Cursor"), 0);
    EXPECT_FALSE(manager->cursorVisToggle->isOn());
    EXPECT_TRUE(Input::cursorLocked());
}

TEST_F(SettingsTest, WithoutACameraTheManagerKeepsLookingEveryFrame) {
    build(false);
    // Even the first-run mark waits for a camera: after five frames without one, nothing has been
    // written. One frame after a camera appears, the defaults are applied to it.
    h.frames(5);
    EXPECT_FALSE(h->prefs().hasKey("FirstSeen"));
    auto* late = GameObject::create("Camera")->addComponent<Camera>();
    h.frames(1);
    EXPECT_EQ(h->prefs().getInt("FirstSeen"), 1);
    EXPECT_EQ(late->farClipPlane, 200.f);
}

// One volume and what it must produce: the mixer level, the percentage label, and whether an error
// is logged. Values outside 0..1 are logged and treated as the nearer end, so 4 gives 0 dB and
// "100".
struct VolumeCase {
    const char* name;
    float volume;
    float dB;
    const char* text;
    bool error;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VolumeCase; failures then print the case's name instead of raw bytes.
void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.name;
}

class VolumeTest : public SettingsTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTest, MusicAndSoundsMapToDecibelsWithoutRaisingTheirSliders) {
    const VolumeCase& c = GetParam();
    build();
    started();
    int raised = 0;
    // Attached after the start code has run, so only slider events caused by the two calls below
    // are counted.
    manager->musicSlider->onValueChanged.addListener([&](float) { ++raised; });
    manager->soundsSlider->onValueChanged.addListener([&](float) { ++raised; });
    manager->ChangeMusic(c.volume);
    manager->ChangeSounds(c.volume);
    EXPECT_NEAR(mixer("MusicVolume"), c.dB, 0.05f);
    EXPECT_NEAR(mixer("SoundsVolume"), c.dB, 0.05f);
    EXPECT_EQ(manager->curMusicText->text, c.text);
    EXPECT_EQ(manager->curSoundsText->text, c.text);
    EXPECT_EQ(raised, 0);
    // Compared with the flag rather than just expected, so the cases within range also prove that
    // nothing was logged.
    EXPECT_EQ(h.loggedError("volume must lie in 0..1"), c.error);
    EXPECT_FLOAT_EQ(h->prefs().getFloat("Music", -1.f), manager->musicSlider->value());
}

// The mapping is not linear: half volume gives -19.37 dB, where a straight line from -80 to 0
// would give -40. The case names become part of the test names, so they must be unique and free of
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Settings, VolumeTest,
                         ::testing::Values(VolumeCase{"silent", 0.f, -80.f, "0", false},
                                           VolumeCase{"full", 1.f, 0.f, "100", false},
                                           VolumeCase{"quarter", 0.25f, -34.06f, "25", false},
                                           VolumeCase{"half", 0.5f, -19.37f, "50", false},
                                           VolumeCase{"below", -0.3f, -80.f, "0", true},
                                           VolumeCase{"above", 4.f, 0.f, "100", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ControlsApplyAndSaveTheirValues) {
    build();
    started();
    // Unlike the Change methods tested above, setting the slider does notify, and that event
    // carries 640 to the camera, fog, label and store.
    manager->viewDistanceSlider->setValue(640.f);
    EXPECT_EQ(camera->farClipPlane, 640.f);
    EXPECT_EQ(h->renderSettings().fogEndDistance, 640.f);
    EXPECT_EQ(manager->viewDistanceText->text, "640");
    EXPECT_EQ(h->prefs().getFloat("ViewDistance"), 640.f);

    manager->ChangeDayNightTimer(45.5f);
    EXPECT_EQ(manager->curDayNightText->text, "45.5");
    EXPECT_EQ(h->prefs().getFloat("DayNightTimer"), 45.5f);

    manager->PP_Toggle->setIsOn(false);
    EXPECT_EQ(h->prefs().getInt("PostProcessing", -1), 0);

    manager->cursorVisToggle->setIsOn(true);
    EXPECT_EQ(h->prefs().getInt("Cursor"), 1);
    // The toggle stores the choice; the cursor itself is checked only after this call has applied
    // it.
    manager->UpdateCursor();
    EXPECT_FALSE(Input::cursorLocked());
    EXPECT_TRUE(Input::cursorVisible());
}

TEST_F(SettingsTest, CorruptStoredValuesAreLoggedAndNotApplied) {
    h->prefs().setInt("FirstSeen", 1);
    // Comparisons with NaN are false, so a plain "below 0 or above 1" test would let it through.
    // It has to be logged and leave the mixer at -80.
    h->prefs().setFloat("Music", std::numeric_limits<float>::quiet_NaN());
    build();
    started();
    EXPECT_TRUE(h.loggedError("Music volume must lie in 0..1"));
    EXPECT_EQ(mixer("MusicVolume"), -80.f);
    manager->ChangeViewDistance(-5.f);
    EXPECT_TRUE(h.loggedError("View distance must be a positive number"));
    EXPECT_EQ(camera->farClipPlane, 1000.f);
}

// Saved on/off switches. "Restarting" destroys the toggle object and builds it again on the same store.
class SettingsToggleTest : public ::testing::Test {
protected:
    // Value, key and listener are set before the frame runs, because loading happens in it. The
    // event raised by loading is therefore recorded too.
    SettingToggle* make(const std::string& name, bool value, std::string key = "", bool withControl = true) {
        auto* go = GameObject::create(name);
        if (withControl) go->addComponent<Toggle>();
        auto* t = go->addComponent<SettingToggle>();
        t->value = value;
        t->saveKey = std::move(key);
        t->onChange.addListener([this, t](bool v) { raised.push_back({t, v}); });
        h.frames(1);
        return t;
    }
    // The name is copied before the object goes, since it is also the storage key. Clearing
    // `raised` drops entries that point to the destroyed toggle; callers must use the returned
    // pointer from then on.
    SettingToggle* restart(SettingToggle* t, bool value) {
        std::string name = t->gameObject().name();
        Object::destroy(&t->gameObject());
        h.frames(1);
        raised.clear();
        return make(name, value);
    }
    testing_support::Harness h;
    std::vector<std::pair<SettingToggle*, bool>> raised;
};

// A present key means on and an absent one off; the separate EverSave key tells "saved as off"
// from "never saved", where the scene value counts.
struct LoadCase {
    const char* name;
    std::function<void(PrefsStore&)> stored;
    bool sceneValue;
    bool saveValue;
    bool expected;
    bool keyAfter;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class ToggleLoadTest : public SettingsToggleTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ToggleLoadTest, LoadsFromTheKeysOrSavesTheSceneValue) {
    const LoadCase& c = GetParam();
    c.stored(h->prefs());
    auto* go = GameObject::create("SoundMute");
    auto* control = go->addComponent<Toggle>();
    auto* t = go->addComponent<SettingToggle>();
    t->value = c.sceneValue;
    t->saveValue = c.saveValue;
    std::vector<bool> seen;
    t->onChange.addListener([&](bool v) { seen.push_back(v); });
    h.frames(1);
    EXPECT_EQ(t->value, c.expected);
    EXPECT_EQ(control->isOn(), c.expected);
    // Loading raises onChange exactly once, with the loaded value rather than the scene's.
    EXPECT_EQ(seen, std::vector<bool>{c.expected});
    EXPECT_EQ(h->prefs().hasKey("SoundMute"), c.keyAfter);
    EXPECT_EQ(h->prefs().hasKey("SoundMuteEverSave"), c.saveValue);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ToggleLoadTest,
    ::testing::Values(LoadCase{"FreshOn", [](PrefsStore&) {}, true, true, true, true},
                      LoadCase{"FreshOff", [](PrefsStore&) {}, false, true, false, false},
                      LoadCase{"SavedOnOverridesSceneOff",
                               [](PrefsStore& p) {
                                   p.setString("SoundMuteEverSave", "");
                                   p.setString("SoundMute", "");
                               },
                               false, true, true, true},
                      LoadCase{"DeletedKeyWithEverSaveIsOff",
                               [](PrefsStore& p) { p.setString("SoundMuteEverSave", ""); }, true, true, false,
                               false},
                      LoadCase{"NotSavedKeepsSceneValue", [](PrefsStore&) {}, true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsToggleTest, DefaultOnRemembersBeingSwitchedOff) {
    SettingToggle* t = make("Radio", true);
    EXPECT_TRUE(t->value);
    t->myToggle->setIsOn(false);
    EXPECT_FALSE(t->value);
    EXPECT_FALSE(h->prefs().hasKey("Radio"));
    EXPECT_TRUE(h.logged("ProceedNewValue"));
    // One event from loading and one from the click.
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_FALSE(raised.back().second);

    // The scene value is on again, yet the switch must come back off: its key is gone but the
    // EverSave mark remains.
    t = restart(t, true);
    EXPECT_FALSE(t->value);
    EXPECT_FALSE(t->myToggle->isOn());
}

TEST_F(SettingsToggleTest, EqualSaveKeysMirrorWithoutRaisingEachOther) {
    SettingToggle* a = make("MuteA", true, "mute");
    SettingToggle* b = make("MuteB", true, "mute");
    SettingToggle* other = make("Other", true, "");
    SettingToggle* unkeyed = make("Unkeyed", true, "");
    raised.clear();
    a->myToggle->setIsOn(false);
    EXPECT_FALSE(b->value);
    EXPECT_FALSE(b->myToggle->isOn());
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].first, a);
    // MuteB's key still says on although b now shows off: only the switch the player used writes
    // to the store.
    EXPECT_TRUE(h->prefs().hasKey("MuteB")) << "the mirror saves nothing of its own";
    EXPECT_TRUE(other->value);
    other->myToggle->setIsOn(false);
    EXPECT_TRUE(unkeyed->value) << "the empty default key mirrors nothing";
}

TEST_F(SettingsToggleTest, WithoutAToggleControlItLogsAndStillReportsItsValue) {
    // Both keys are stored, so the value must turn from the scene's off to on even without a
    // control to show it.
    h->prefs().setString("LoneEverSave", "");
    h->prefs().setString("Lone", "");
    SettingToggle* t = make("Lone", false, "", false);
    EXPECT_TRUE(h.loggedError("Not toggle component found on this object"));
    EXPECT_TRUE(t->value);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(raised[0].second);
}

}  // namespace
