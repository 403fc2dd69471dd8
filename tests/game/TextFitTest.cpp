#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/PauseUI.h"
#include "game/flow/ReviewPrompt.h"
#include "game/flow/SavedData.h"
#include "game/localization/DoNotTranslate.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/Languages.h"
#include "game/localization/TextLanguage.h"
#include "game/localization/Tr.h"
#include "game/localization/TranslatableString.h"
#include "game/localization/TranslationCatalog.h"
#include "game/online/LocalServerHost.h"
#include "game/services/AppRating.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "tests/support/UiOwners.h"

// Every translated label of every scene, in every language, fits its box in a 1280x720 window: its
// text wraps inside the width without splitting a word and its lines fit the height, at its own size
// or, for a label that shrinks to fit, at no less than its smallest size. Hidden panels (the pause
// menu, the help page, the offers) are measured too: a label is checked wherever it will show.

using namespace engine;

namespace {

using testing_support::pathOf;

constexpr float kW = 1280, kH = 720;

// The label's rectangle on screen, through its parents' rectangles up to its screen-space canvas, in the
// current layout direction; false for labels on world-space cards (name tags over cars), which scale with
// the distance.
bool screenRect(GameObject& go, ScreenRect& out) {
    std::vector<GameObject*> chain;
    Canvas* canvas = nullptr;
    for (Transform* t = &go.transform(); t; t = t->parent()) {
        GameObject* g = &t->gameObject();
        if ((canvas = g->getComponent<Canvas>())) break;
        chain.push_back(g);
    }
    if (!canvas || canvas->worldSpace) return false;
    const float scale = canvas->scaleFor(kH);
    out = {0, 0, kW, kH};
    const auto* root = canvas->getComponent<UiRect>();
    bool mirrored = UiLayout::RightToLeft && !(root && root->keepChildrenLeftToRight);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (auto* r = (*it)->getComponent<UiRect>()) {
            out = r->resolve(out, scale, mirrored);
            mirrored = mirrored && !r->keepChildrenLeftToRight;
        }
    return true;
}

// Whether the label lies within the nearest panel (an object with an image) above it: a row that has
// slipped out of its panel's rectangle shows over the scene.
bool insidePanel(GameObject& go, const ScreenRect& r) {
    for (Transform* t = go.transform().parent(); t; t = t->parent()) {
        GameObject& p = t->gameObject();
        if (p.getComponent<Canvas>()) return true;
        if (!p.getComponent<Image>()) continue;
        ScreenRect pr;
        if (!screenRect(p, pr) || (pr.w >= kW && pr.h >= kH)) return true;
        return r.x >= pr.x - 0.5f && r.y >= pr.y - 0.5f && r.x + r.w <= pr.x + pr.w + 0.5f &&
               r.y + r.h <= pr.y + pr.h + 0.5f;
    }
    return true;
}

// The part of the rectangle the painter gives a label's text: buttons keep a margin, toggles their box.
ScreenRect textBox(const GameObject& go, ScreenRect r) {
    if (go.getComponent<Button>()) {
        const float pad = std::min(r.h * 0.25f, r.w * 0.1f);
        return {r.x + pad, r.y, r.w - 2.f * pad, r.h};
    }
    if (go.getComponent<Toggle>()) {
        const float gap = std::min(r.h, r.w) * 1.25f;
        return {r.x + gap, r.y, std::max(0.f, r.w - gap), r.h};
    }
    return r;
}

// Labels whose text is built at run time from records: the object's name, the keys it shows and the
// longest value the placeholder takes.
struct RunTimeLabel {
    const char* object;
    std::array<const char*, 5> keys;
    const char* arg;
};
const RunTimeLabel kRunTimeLabels[] = {
    {"OnFootHintText", {"world.onFoot.getOut", "world.onFoot.getIn", "world.onFoot.walkBack"}, ""},
    {"PickerMessage",
     {"flow.picker.lockedCar", "flow.picker.lockedThis", "flow.picker.selected", "flow.picker.unlocked",
      "flow.picker.unlockedThis"},
     "Roadster"},
    {"Unlock", {"flow.picker.unlock"}, "Roadster"},
    {"Car0", {"flow.picker.locked"}, "Roadster"},
    {"Side", {"flow.side.police", "flow.side.robber"}, ""},
    {"Speed", {"hub.speed"}, "9999"},
    {"Pay", {"shop.money.gain"}, "300"},
    {"Car1", {"flow.picker.locked"}, "Roadster"},
    {"Car2", {"flow.picker.locked"}, "Roadster"},
    {"Car3", {"flow.picker.locked"}, "Roadster"},
    {"Car4", {"flow.picker.locked"}, "Roadster"},
    {"DoubleReward/Double", {"shop.reward.double"}, "$9,999"},
    {"HouseBanner/Text", {"flow.ad.banner"}, ""},
    {"HouseInterstitial/Text", {"flow.ad.title"}, ""},
    {"HouseInterstitial/Close/Text", {"flow.ad.close"}, ""},
    {"Letter",
     {"city.map.tuning", "city.map.race", "city.map.drift", "city.map.shop", "city.map.destruction"},
     ""},
};

// Whether the object's path ends with `tail` ("Close/Text" names a Text under a Close).
bool matches(const GameObject& go, std::string_view tail) {
    const std::string p = pathOf(go);
    return p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0 &&
           (p.size() == tail.size() || p[p.size() - tail.size() - 1] == '/');
}

// The labels that do not fit, each named with its scene, object, language and measurements.
std::vector<std::string> misfits(World& world, const std::string& scene, size_t& checked) {
    const text::FontLibrary& fonts = text::FontLibrary::shared();
    std::vector<std::string> out;
    // Objects in panels never shown yet have not woken: their labels are found through the objects and
    // their records read from the catalog by key. A label built at run time is measured with every
    // text it can show (kRunTimeLabels).
    struct Label {
        GameObject* go;
        std::function<std::vector<std::string>()> texts;  // in the current language
    };
    std::vector<Label> labels;
    for (const auto& obj : world.objects()) {
        if (!obj || obj->isDestroying()) continue;
        if (auto* tl = obj->getComponent<TavixTranslation::TextLanguage>()) {
            TranslatableString text = tl->_text;
            if (!tl->key.empty()) {
                EXPECT_TRUE(TavixTranslation::TranslationCatalog::ensureLoaded().fill(tl->key, text))
                    << scene << " " << pathOf(*obj) << ": no record " << tl->key;
            }
            labels.push_back({obj.get(), [text] { return std::vector<std::string>{text.GetString()}; }});
            continue;
        }
        for (const RunTimeLabel& r : kRunTimeLabels)
            if (matches(*obj, r.object))
                labels.push_back({obj.get(), [&r] {
                                      std::vector<std::string> out;
                                      for (const char* key : r.keys)
                                          if (key) out.push_back(TavixTranslation::trf(key, {r.arg}));
                                      return out;
                                  }});
    }
    // Buttons side by side (one parent, one height, one top) whose labels shrink to fit: one that is
    // drawn much smaller than its neighbours reads as the odd one out ("Reparieren" beside "Zeitlupe").
    struct RowButton {
        const GameObject* parent;
        float top, height, size;
        std::string where;
    };
    for (const TavixTranslation::LanguageInfo& lang : TavixTranslation::languages()) {
        saved::Language.set(lang.code);
        UiLayout::RightToLeft = TavixTranslation::LanguageManager::IsRightToLeft();
        std::vector<RowButton> row;
        for (const Label& entry : labels)
            for (const std::string& s : entry.texts()) {
                GameObject& go = *entry.go;
                auto* label = go.getComponent<Text>();
                ScreenRect rect;
                if (!label || !screenRect(go, rect)) continue;
                if (s.empty()) continue;
                const ScreenRect box = textBox(go, rect);
                ++checked;
                text::LayoutOptions o;
                o.language = lang.tag;
                o.bold = label->font.find("Bold") != std::string::npos;
                o.maxWidth = box.w;
                o.size = label->fontSize;
                // As the painter sizes it: a button's label in a one-line box, or with lines of its own,
                // shrinks before it wraps.
                const bool keepLines = go.getComponent<Button>() && label->bestFit &&
                                       text::keepsWrittenLines(s, box.h, label->maxSize);
                if (label->bestFit)
                    o.size = text::fitTextSize(fonts, s, box.w, box.h, label->minSize, label->maxSize, o,
                                               keepLines);
                const text::TextLayout l = text::layoutText(fonts, s, o);
                const size_t writtenLines = 1 + static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
                // "Zurück in die Stadt" on two lines in a one-line button reads as two labels.
                // Nor does any button's label run to three lines ("Double / your prize: / +$445").
                const bool wrappedButton =
                    go.getComponent<Button>() &&
                    ((keepLines && l.lines.size() > writtenLines) || l.lines.size() > 2);
                // A single word wraps only where words have no spaces between them: "Slow-mo" broken
                // after its hyphen reads as two words. A button's label without spaces is one word in
                // Chinese and Japanese too ("フリーレース" broken into "フリーレー" and "ス").
                const std::string_view tag = lang.tag;
                const bool spacedWords = tag.rfind("ja", 0) != 0 && tag.rfind("zh", 0) != 0;
                const bool wrappedWord = (spacedWords || go.getComponent<Button>()) &&
                                         s.find(' ') == std::string::npos && l.lines.size() > writtenLines;
                const bool fits = !l.brokeWord && !wrappedWord && !wrappedButton &&
                                  l.width() <= box.w + 0.5f && l.height() <= box.h + 0.5f;
                const bool readable = o.size >= std::min(label->fontSize, scenes::kReadableTextSize);
                const bool inside = insidePanel(go, rect);
                if (go.getComponent<Button>() && label->bestFit && go.transform().parent())
                    row.push_back({&go.transform().parent()->gameObject(), rect.y, rect.h, o.size,
                                   pathOf(go) + " \"" + s + "\""});
                if (fits && readable && inside) continue;
                out.push_back(
                    scene + " " + lang.code + " " + pathOf(go) + (inside ? "" : " (outside its panel)") +
                    (wrappedButton ? " (wraps in its button: " + std::to_string(l.lines.size()) + " lines)"
                                   : "") +
                    " \"" + s + "\": " + std::to_string(l.width()) + "x" + std::to_string(l.height()) +
                    " at " + std::to_string(o.size) + " in " + std::to_string(box.w) + "x" +
                    std::to_string(box.h));
            }
        for (const RowButton& a : row)
            for (const RowButton& b : row)
                if (a.parent == b.parent && std::abs(a.top - b.top) < 0.5f &&
                    std::abs(a.height - b.height) < 0.5f && a.size < 0.85f * b.size)
                    out.push_back(scene + " " + lang.code + " " + a.where + " at " + std::to_string(a.size) +
                                  " beside " + b.where + " at " + std::to_string(b.size));
    }
    saved::Language.set("ENG");
    UiLayout::RightToLeft = false;
    return out;
}

// The measure itself: a label too long for its box, and one too small to read, are caught.
TEST(TextFitTest, ALongOrTinyLabelIsReported) {
    testing_support::Harness h;
    {
        World::BuildScope scope(h.world());
        GameObject* canvas = &scenes::addCanvas("Canvas")->gameObject();
        GameObject* panel = scenes::addPanel(canvas, "Panel", {0.5f, 0.5f}, {400, 200}, {0, 0}, {0, 0, 0, 1});
        scenes::translate(scenes::addLabel(panel, "Narrow", "", {0.5f, 0.5f}, {40, 20}, {0, 0}, 20),
                          "hub.help.keyboard");
        Text* tiny = scenes::addLabel(panel, "Tiny", "", {0.5f, 0}, {300, 40}, {0, 30}, 20);
        scenes::translate(tiny, "hub.pause.resume");
        tiny->minSize = tiny->maxSize = 6;
        scenes::translate(scenes::addLabel(panel, "Roomy", "", {0.5f, 1}, {380, 60}, {0, -40}, 20),
                          "hub.pause.resume");
    }
    h.frames(1);
    size_t checked = 0;
    const auto bad = misfits(h.world(), "test", checked);
    EXPECT_EQ(checked, 33u);
    EXPECT_EQ(std::count_if(bad.begin(), bad.end(),
                            [](const std::string& b) { return b.find("Narrow") != b.npos; }),
              11);
    EXPECT_EQ(
        std::count_if(bad.begin(), bad.end(), [](const std::string& b) { return b.find("Tiny") != b.npos; }),
        11);
    EXPECT_EQ(bad.size(), 22u) << "the roomy label fits in every language";
}

// On a desktop and on a touch screen, whose screens show some texts of their own; online, so the city's
// online panel is built (nothing answers there).
TEST(TextFitTest, EveryTranslatedLabelOfEverySceneFitsInEveryLanguage) {
    for (const bool touch : {false, true})
        for (const SceneDef& def : scenes::sceneTable()) {
            SCOPED_TRACE(def.name + (touch ? " (touch)" : ""));
            testing_support::Harness h(WorldConfig{.seed = 7});
            Input::TouchScreen = touch;
            ServerChoice::NetworkAllowed = true;
            scenes::registerScenes(h->sceneList());
            h->prefs().setString("ServerURL", "http://127.0.0.1:9/");
            h->prefs().setInt("FirstCome", 1);
            h->prefs().setInt("Guide", 9);
            saved::Language.set("ENG");
            ASSERT_TRUE(h->loadSceneNow(def.buildIndex));
            h.frames(2);
            size_t checked = 0;
            const auto bad = misfits(h.world(), def.name, checked);
            // A scene with the hub has its pause menu, pages and offers: dozens of labels in each language.
            if (h.world().findObjectOfType<PauseUI>(true)) {
                EXPECT_GT(checked, 11u * 40u);
            }
            for (const std::string& b : bad) ADD_FAILURE() << b;
        }
}

// The review prompt is built only when it opens, so the scene walk above never sees it.
TEST(TextFitTest, TheReviewPromptFitsInEveryLanguage) {
    testing_support::Harness h(WorldConfig{.seed = 7});
    scenes::registerScenes(h->sceneList());
    h->prefs().setInt("FirstCome", 1);
    h->prefs().setInt("Guide", 9);
    saved::Language.set("ENG");
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.frames(2);
    ASSERT_TRUE(AppRating::Instance);
    auto* prompt = AppRating::Instance->getComponent<ReviewPrompt>();
    ASSERT_TRUE(prompt);
    size_t before = 0;
    (void)misfits(h.world(), "FreeMap", before);
    prompt->launchReviewFlow(ReviewInfo{"fit"}, {});
    h.frames(2);
    ASSERT_TRUE(prompt->isShowing());
    size_t checked = 0;
    const auto bad = misfits(h.world(), "FreeMap", checked);
    for (const std::string& b : bad) ADD_FAILURE() << b;
    // Message, hint, send and not now, in each of the eleven languages.
    EXPECT_GE(checked - before, 4u * 11u);
}

// The double-prize offer of a timed event's finish shows its amount, built when it opens.
TEST(TextFitTest, TheDoublePrizeOfferFitsInEveryLanguage) {
    for (const char* scene : {"Drift_0", "Destructive_0"}) {
        SCOPED_TRACE(scene);
        testing_support::Harness h(WorldConfig{.seed = 7});
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        h->prefs().setInt("FutureMoney", 445);
        h->prefs().setInt("PrizePaid", 1);  // the event paid it, so the offer names it
        saved::Language.set("ENG");
        ASSERT_TRUE(h->loadSceneNow(scene));
        h.frames(2);
        ASSERT_TRUE(PauseUI::Instance && PauseUI::Instance->doubleRewardCont);
        PauseUI::Instance->doubleRewardCont->show();  // as the finish opens it
        h.frames(20);
        Transform* found = PauseUI::Instance->doubleRewardCont->transform().find("Double");
        GameObject* offer = found ? &found->gameObject() : nullptr;
        ASSERT_TRUE(offer && offer->getComponent<Text>());
        ASSERT_FALSE(offer->getComponent<TavixTranslation::TextLanguage>()) << "built at run time";
        EXPECT_EQ(offer->getComponent<Text>()->text, "Double your prize:\n+$445");
        size_t checked = 0;
        const auto bad = misfits(h.world(), scene, checked);
        for (const std::string& b : bad) ADD_FAILURE() << b;
    }
}

// Arabic screens are the English ones mirrored, laid out again the moment the language changes: every
// element drawn takes the place mirrored about the window's centre line (same size, same height), side-
// aligned texts swap sides, and what lies in a map keeps its places inside the map. Back in English every
// element is exactly where it was. Each scene names elements that must cross the centre line (a
// left-anchored button moves right) and arrows that turn round.
struct MirrorCase {
    const char* scene;
    std::vector<const char*> crossing;  // objects whose rectangle lies on one side of the centre line
    const char* turned;                 // a label that shows its partner arrow in Arabic, or null
    bool settingsOpen = false;          // looked at with the pause menu and its settings page open
};

// Every object's drawn components by their widget ids.
std::map<uint64_t, GameObject*> widgetOwners(World& world) {
    std::map<uint64_t, GameObject*> out;
    for (const auto& obj : world.objects()) {
        if (!obj || obj->isDestroying()) continue;
        for (Component* c : std::initializer_list<Component*>{
                 obj->getComponent<Image>(), obj->getComponent<Text>(), obj->getComponent<Button>(),
                 obj->getComponent<Slider>(), obj->getComponent<Toggle>()})
            if (c) out[c->instanceId()] = obj.get();
    }
    return out;
}

// The nearest object above `go` (or itself) whose children keep their left-to-right places.
GameObject* keptAncestor(GameObject& go) {
    for (Transform* t = go.transform().parent(); t; t = t->parent())
        if (auto* r = t->gameObject().getComponent<UiRect>(); r && r->keepChildrenLeftToRight)
            return &t->gameObject();
    return nullptr;
}

bool worldCard(GameObject& go) {
    for (Transform* t = &go.transform(); t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<Canvas>()) return c->worldSpace;
    return false;
}

TEST(TextFitTest, ArabicScreensAreMirroredAndEnglishComesBackExactly) {
    const MirrorCase cases[] = {
        {"FreeMap", {"MiniMap", "PauseButton"}, nullptr},
        {"FreeMap", {"BigMap", "PauseMenu", "LanguageLabel", "ViewDistanceValue"}, nullptr, true},
        {"Racing_0", {"BackButton", "RaceBoard"}, nullptr},
        {"6_Shop", {"Previous", "Next", "BackToCity"}, nullptr},
        {"5_FreeTuning", {"PartPrevious", "PartNext", "BackToCity"}, "PartPrevious"},
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(c.scene);
        testing_support::Harness h(WorldConfig{.seed = 7});
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        saved::Language.set("ENG");
        ASSERT_TRUE(h->loadSceneNow(c.scene));
        h.frames(5);
        ASSERT_TRUE(TavixTranslation::LanguageManager::Instance);
        if (c.settingsOpen) {
            ASSERT_TRUE(PauseUI::Instance);
            PauseUI::Instance->Pause();
            PauseUI::Instance->settingsCont->show();
            h.frames(20);  // past the panels' fade
        }
        UiBridge bridge;
        ui::Frame english, arabic, back;
        // The rectangles of the elements whose children keep their places, in each layout.
        std::map<GameObject*, ScreenRect> keptEnglish, keptArabic;
        auto keptRects = [&](std::map<GameObject*, ScreenRect>& out) {
            for (const auto& obj : h.world().objects())
                if (auto* r = obj ? obj->getComponent<UiRect>() : nullptr; r && r->keepChildrenLeftToRight)
                    screenRect(*obj, out[obj.get()]);
        };
        bridge.collect(h.world(), kW, kH, english);
        keptRects(keptEnglish);
        TavixTranslation::LanguageManager::Instance->ChangeLanguage("AR");
        bridge.collect(h.world(), kW, kH, arabic);
        keptRects(keptArabic);
        TavixTranslation::LanguageManager::Instance->ChangeLanguage("ENG");
        bridge.collect(h.world(), kW, kH, back);

        const auto owners = widgetOwners(h.world());
        std::map<uint64_t, const ui::Widget*> ar, en;
        for (const ui::Widget& w : arabic.widgets) ar[w.id] = &w;
        for (const ui::Widget& w : english.widgets) en[w.id] = &w;
        ASSERT_EQ(arabic.widgets.size(), english.widgets.size());
        ASSERT_EQ(back.widgets.size(), english.widgets.size());
        size_t mirrored = 0, kept = 0;
        for (const ui::Widget& e : english.widgets) {
            ASSERT_TRUE(ar.count(e.id));
            const ui::Widget& a = *ar[e.id];
            GameObject* go = owners.count(e.id) ? owners.at(e.id) : nullptr;
            ASSERT_TRUE(go);
            const std::string path = pathOf(*go);
            if (worldCard(*go)) continue;
            EXPECT_FLOAT_EQ(a.rect.y, e.rect.y) << path;
            EXPECT_NEAR(a.rect.w, e.rect.w, 0.01f) << path;
            EXPECT_FLOAT_EQ(a.rect.h, e.rect.h) << path;
            if (GameObject* map = keptAncestor(*go)) {
                // Inside a map: the same place relative to the (mirrored) map.
                ASSERT_TRUE(keptEnglish.count(map) && keptArabic.count(map)) << path;
                EXPECT_NEAR(a.rect.x - keptArabic[map].x, e.rect.x - keptEnglish[map].x, 0.01f) << path;
                EXPECT_FALSE(a.rightToLeft) << path;
                ++kept;
            } else if (go->getComponent<Canvas>() && go->getComponent<UiRect>() &&
                       go->getComponent<UiRect>()->keepChildrenLeftToRight) {
                continue;
            } else {
                EXPECT_NEAR(a.rect.x, kW - e.rect.x - e.rect.w, 0.02f) << path;
                EXPECT_TRUE(a.rightToLeft) << path;
                if (e.align != ui::TextAlign::Center && !e.text.empty()) {
                    EXPECT_NE(a.align, e.align) << path << ": a side-aligned text swaps sides";
                }
                ++mirrored;
            }
        }
        EXPECT_GT(mirrored, 5u);
        if (std::string(c.scene) == "FreeMap") {
            EXPECT_GT(kept, 2u) << "the mini-map's picture and icons keep their places";
        }
        for (const char* name : c.crossing) {
            GameObject* go = GameObject::find(name);
            ASSERT_TRUE(go) << name;
            const Component* drawn = go->getComponent<Image>();
            if (!drawn) drawn = go->getComponent<Button>();
            if (!drawn) drawn = go->getComponent<Toggle>();
            if (!drawn) drawn = go->getComponent<Text>();
            ASSERT_TRUE(drawn && en.count(drawn->instanceId())) << name << " is drawn";
            const ui::Rect& e = en[drawn->instanceId()]->rect;
            const ui::Rect& a = ar[drawn->instanceId()]->rect;
            const float before = e.x + e.w * 0.5f - kW / 2, after = a.x + a.w * 0.5f - kW / 2;
            EXPECT_GT(std::abs(before), 20.f) << name << " stands to one side";
            EXPECT_LT(before * after, 0.f) << name << " moves to the other side";
        }
        if (c.turned) {
            const auto* label = GameObject::find(c.turned)->getComponent<Button>();
            ASSERT_TRUE(label && en.count(label->instanceId()));
            EXPECT_EQ(en[label->instanceId()]->text, "<");
            EXPECT_EQ(ar[label->instanceId()]->text, ">");
        }
        // English again: every element where it was, drawn as it was.
        for (size_t i = 0; i < back.widgets.size(); ++i) {
            const ui::Widget& b = back.widgets[i];
            const ui::Widget& e = english.widgets[i];
            ASSERT_EQ(b.id, e.id);
            EXPECT_EQ(b.rect.x, e.rect.x);
            EXPECT_EQ(b.rect.y, e.rect.y);
            EXPECT_EQ(b.rect.w, e.rect.w);
            EXPECT_EQ(b.align, e.align);
            EXPECT_EQ(b.text, e.text);
            EXPECT_FALSE(b.rightToLeft);
        }
    }
}

// No literal text on the screens built here: every label with a word in it carries its record, is a
// run-time label built from records (kRunTimeLabels), or shows a name (DoNotTranslate). Numbers and
// signs need no record. The canvases are the hub's, the guide's, the launch and first-run menus', the
// walking hint's, the house ad's, the day/night countdown's and the touch pedals'; other screens join
// as they convert.
bool hasLetter(std::string_view s) {
    for (unsigned char c : s)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0) return true;
    return false;
}

TEST(TextFitTest, NoLiteralTextOnTheHubAndTheCityScreens) {
    const char* const canvases[] = {"Hub",       "Guide",         "MenuCanvas", "Canvas",
                                    "OnFootHUD", "HouseAdCanvas", "DayNightUI", "MobileControls"};
    for (const int scene : {0, 1, 8}) {
        testing_support::Harness h(WorldConfig{.seed = 7});
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        ASSERT_TRUE(h->loadSceneNow(scene));
        h.frames(2);
        size_t seen = 0;
        for (const auto& obj : h.world().objects()) {
            auto* text = obj && !obj->isDestroying() ? obj->getComponent<Text>() : nullptr;
            if (!text || !hasLetter(text->text)) continue;
            const std::string path = pathOf(*obj);
            const std::string root = path.substr(0, path.find('/'));
            if (std::find(std::begin(canvases), std::end(canvases), root) == std::end(canvases)) continue;
            ++seen;
            // The race card's rows in the race offer come with the race screens and their own records.
            if (path.rfind("Hub/RaceOffer/", 0) == 0 && !matches(*obj, "RaceOffer/Title") &&
                !matches(*obj, "RaceOffer/Text"))
                continue;
            const bool known = obj->getComponent<TavixTranslation::TextLanguage>() ||
                               obj->getComponent<TavixTranslation::DoNotTranslate>() ||
                               std::any_of(std::begin(kRunTimeLabels), std::end(kRunTimeLabels),
                                           [&](const RunTimeLabel& r) { return matches(*obj, r.object); });
            EXPECT_TRUE(known) << h->activeSceneName() << " " << path << ": \"" << text->text
                               << "\" has no record";
        }
        EXPECT_GT(seen, 20u) << "scene " << scene;
    }
}

}  // namespace
