#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/text/TextLayout.h"
#include "engine/text/Utf8.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/FinishUI.h"
#include "game/events/Player.h"
#include "game/events/RacingManager.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/Languages.h"
#include "game/localization/TextLanguage.h"
#include "game/localization/Tr.h"
#include "game/localization/TranslatableString.h"
#include "game/localization/TranslationCatalog.h"
#include "game/shop/ShopUI.h"
#include "game/shop/TuningManager.h"
#include "scenes/CarCatalog.h"
#include "scenes/OnFootRig.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "tests/support/UiOwners.h"

// The race, drift, destruction, shop, tuning and on-foot screens in every language at 1280x720: each
// label's record, and each text those screens build at run time (with the longest values they show),
// fits its box unclipped, without splitting a word and without a missing glyph.
namespace {

using testing_support::pathOf;

using engine::GameObject;
using engine::Text;
using TavixTranslation::tr;
using TavixTranslation::trf;

// The label's path of object names, "ShopPanel/CarState".
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

engine::ScreenRect boxOf(const GameObject& go) {
    std::vector<const engine::UiRect*> chain;
    for (const engine::Transform* t = &go.transform(); t; t = t->parent())
        if (auto* r = t->gameObject().getComponent<engine::UiRect>()) chain.push_back(r);
    engine::ScreenRect box{0, 0, 1280, 720};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) box = (*it)->resolve(box, 1.f);
    return box;
}

// Empty when `text` fits the label's box as the painter lays it out; else what is wrong.
std::string misfit(const Text& label, const std::string& text) {
    namespace tx = engine::text;
    const engine::ScreenRect box = boxOf(label.gameObject());
    const tx::FontLibrary& fonts = tx::FontLibrary::shared();
    tx::LayoutOptions o;
    o.maxWidth = box.w;
    o.language = TavixTranslation::LanguageManager::languageTag();
    o.size = label.fontSize;
    if (label.bestFit) o.size = tx::fitTextSize(fonts, text, box.w, box.h, label.minSize, label.maxSize, o);
    const tx::TextLayout l = tx::layoutText(fonts, text, o);
    std::string why;
    if (l.brokeWord) why += " a word is split;";
    if (l.width() > box.w + 0.5f) why += " " + std::to_string(l.width()) + " wide;";
    if (l.height() > box.h + 0.5f) why += " " + std::to_string(l.height()) + " tall;";
    for (const tx::LayoutLine& line : l.lines)
        for (const tx::PlacedGlyph& g : line.glyphs)
            if (g.glyph == 0) why += " a glyph is missing;";
    if (why.empty()) return {};
    return "\"" + text + "\" in " + pathOf(label.gameObject()) + " (" + std::to_string(box.w) + "x" +
           std::to_string(box.h) + " at " + std::to_string(o.size) + "):" + why;
}

// The texts a label of these screens shows at run time, by the end of its path.
struct RunTimeText {
    const char* pathEnd;
    const char* scenes;  // the scene names it is set in start with one of these letters ("" for all)
    std::function<std::vector<std::string>()> texts;
};

std::string longestCarName() {
    std::string longest;
    for (const auto& d : scenes::carDesigns())
        if (d.name.size() > longest.size()) longest = d.name;
    return longest;
}

const std::vector<RunTimeText>& runTimeTexts() {
    static const std::vector<RunTimeText> table = {
        {"RaceBoard/CheckPointText", "",
         [] {
             return std::vector{trf("race.hud.checkpoints", {"24", "24"})};
         }},
        {"RaceBoard/PassedText", "", [] { return std::vector{trf("race.hud.passed", {"100"})}; }},
        {"/Racer", "",
         [] {
             return std::vector{tr("race.results.you"), trf("race.results.rival", {"11"})};
         }},
        {"/Result3/Time", "", [] { return std::vector{tr("race.results.racing")}; }},
        {"/Result3/Prize", "", [] { return std::vector{TavixTranslation::money(99999)}; }},
        {"/MoneyText", "", [] { return std::vector{TavixTranslation::moneyGain(199998)}; }},
        {"ShopPanel/CarState", "",
         [] {
             return std::vector{tr("shop.state.chosen"), tr("shop.state.owned"), tr("shop.state.forSale")};
         }},
        {"ShopPanel/CarPrice", "", [] { return std::vector{TavixTranslation::money(40000)}; }},
        {"ShopPanel/ShopMessage", "",
         [] {
             const std::string car = longestCarName(), price = TavixTranslation::money(40000);
             return std::vector{trf("shop.message.alreadyYours", {car}),
                                trf("shop.message.short", {car, price}),
                                trf("shop.message.shortBy", {car, price, TavixTranslation::money(39999)}),
                                trf("shop.message.bought", {car}),
                                trf("shop.message.buyFirst", {car}),
                                trf("shop.message.chosen", {car}),
                                tr("shop.message.rewardUnavailable")};
         }},
        {"ShopCont/Money", "", [] { return std::vector{TavixTranslation::money(99999999)}; }},
        {"ShopCanvas/Money", "", [] { return std::vector{TavixTranslation::money(99999999)}; }},
        {"/View", "",
         [] {
             return std::vector{tr("shop.button.closeUp"), tr("shop.button.showroom")};
         }},
        {"/DoubleReward", "",
         [] {
             return std::vector{trf("shop.reward.double", {TavixTranslation::money(99999)}),
                                TavixTranslation::moneyGain(199998)};
         }},
        {"DoubleReward/Double", "DD",
         [] {
             return std::vector{trf("shop.reward.double", {TavixTranslation::money(99999)}),
                                TavixTranslation::moneyGain(199998)};
         }},
        {"PartsPanel/PartLabel", "",
         [] {
             std::vector<std::string> out{tr("tuning.part.paint")};
             for (const char* k : {"tuning.part.wheels", "tuning.part.spoiler", "tuning.part.frontBumper",
                                   "tuning.part.rearBumper", "tuning.part.roof"})
                 out.push_back(trf("tuning.part.count", {tr(k), "12", "12"}));
             return out;
         }},
        {"DriftFinish/Title", "DD",
         [] {
             std::vector<std::string> out;
             for (const char* k : {"drift.layout.oval", "drift.layout.figureEight", "drift.layout.kidney",
                                   "drift.layout.skidPad", "drift.layout.clover"})
                 out.push_back(trf("drift.finish.timeUp", {tr(k)}));
             for (const char* k :
                  {"destruction.lot.scrapYard", "destruction.lot.marketStreet", "destruction.lot.depot",
                   "destruction.lot.harbour", "destruction.lot.fairground"})
                 out.push_back(trf("destruction.finish.timeUp", {tr(k)}));
             return out;
         }},
        {"/TotalMoneyText", "", [] { return std::vector{TavixTranslation::money(99999)}; }},
        {"DriftFinish/Text", "DD", [] { return std::vector{TavixTranslation::moneyGain(99999)}; }},
        {"OnFootHint/OnFootHintText", "",
         [] {
             return std::vector{tr("world.onFoot.getOut"), tr("world.onFoot.getIn"),
                                tr("world.onFoot.walkBack")};
         }},
    };
    return table;
}

bool ourRecord(const std::string& key) {
    for (const char* area : {"race.", "drift.", "destruction.", "shop.", "tuning.", "world."})
        if (key.rfind(area, 0) == 0) return true;
    return false;
}

class EventScreenTexts : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        scenes::registerScenes(h->sceneList());
        h->sceneList().add({900, "OnFootOnly", [](engine::World&) { scenes::addOnFoot(); }});
    }
    testing_support::Harness h;
};

TEST_P(EventScreenTexts, FitTheirBoxesInEveryLanguage) {
    int records = 0, built = 0;
    for (const auto& language : TavixTranslation::languages()) {
        saved::Language.set(language.code);
        ASSERT_TRUE(h->loadSceneNow(GetParam()));
        h.frames(2);
        for (Text* label : h.world().findObjectsOfType<Text>(true)) {
            const std::string path = pathOf(label->gameObject());
            auto* record = label->getComponent<TavixTranslation::TextLanguage>();
            if (record && ourRecord(record->key)) {
                ++records;
                // A label under a panel not shown yet reads its record when the panel first shows.
                TranslatableString shown;
                TavixTranslation::TranslationCatalog::ensureLoaded().fill(record->key, shown);
                const std::string text = shown.GetString();
                EXPECT_FALSE(text.empty()) << language.code << " " << path;
                const std::string why = misfit(*label, text);
                EXPECT_TRUE(why.empty()) << language.code << " " << why;
            }
            for (const RunTimeText& r : runTimeTexts()) {
                const std::string scenes = r.scenes;
                if (!endsWith(path, r.pathEnd)) continue;
                if (!scenes.empty() && scenes.find(GetParam()[0]) == std::string::npos) continue;
                for (const std::string& text : r.texts()) {
                    ++built;
                    const std::string why = misfit(*label, text);
                    EXPECT_TRUE(why.empty()) << language.code << " " << why;
                }
            }
        }
    }
    EXPECT_GT(records + built, 0) << "the scene shows none of these screens' texts";
}

INSTANTIATE_TEST_SUITE_P(Scenes, EventScreenTexts,
                         ::testing::Values("Racing_0", "Drift_0", "Destructive_0", "___ShopTuning",
                                           "5_FreeTuning", "FreeMap", "OnFootOnly"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// The shop speaks the player's language, numbers and names placed where the language puts them.
TEST(EventScreenTextsLanguage, ShopMessagesFollowTheLanguage) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    saved::Language.set("DE");
    h->prefs().setInt("Money", 100);
    ASSERT_TRUE(h->loadSceneNow("6_Shop"));
    h.frames(2);
    ASSERT_TRUE(ShopUI::Instance);
    ShopUI::Instance->NextCar();
    ShopUI::Instance->BuyCar();
    const std::string car = scenes::carDesigns()[1].name;
    const int32_t price = scenes::carTable()[1].price;
    EXPECT_EQ(ShopUI::Instance->messageText->text, "Nicht genug Geld: " + car + " kostet " +
                                                       TavixTranslation::money(price) + ", dir fehlen noch " +
                                                       TavixTranslation::money(price - 100));
    EXPECT_EQ(ShopUI::Instance->stateText->text, "Zu verkaufen");
    saved::Language.set("AR");
    ShopUI::Instance->CheckButton();
    EXPECT_EQ(ShopUI::Instance->stateText->text, "للبيع");
    // Built texts carry the language's shaping hint as record labels do: kanji in Japanese forms.
    saved::Language.set("JP");
    ShopUI::Instance->CheckButton();
    EXPECT_EQ(ShopUI::Instance->stateText->text, "販売中");
    EXPECT_EQ(ShopUI::Instance->stateText->language, "ja");
}

}  // namespace

namespace {

// A text built from records follows a language change made while it shows, as record labels do.
TEST(EventScreenTextsLanguage, TheTimeUpTitleFollowsALanguageChange) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow("Drift_1"));
    h.frames(2);
    ASSERT_TRUE(PauseUI::Instance);
    ASSERT_TRUE(TavixTranslation::LanguageManager::Instance) << "the scene has its language manager";
    PauseUI::Instance->ShowDriftFinishCont();
    h.frames(2);
    engine::Transform* t = PauseUI::Instance->driftCont->transform().find("Title");
    ASSERT_TRUE(t);
    auto* title = t->gameObject().getComponent<Text>();
    EXPECT_EQ(title->text, "Figure eight: time is up");
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("DE");
    EXPECT_EQ(title->text, "Die Acht: Zeit abgelaufen");
    EXPECT_EQ(title->language, "de");
}

}  // namespace

namespace {

// The ASCII characters of `text` in the order an Arabic layout draws them, left to right and line by line
// (Arabic letters, spaces and the invisible direction marks left out).
std::string drawnAscii(const std::string& text) {
    namespace tx = engine::text;
    // Glyph clusters count inside their paragraph: each is read on its own.
    if (const size_t nl = text.find('\n'); nl != std::string::npos)
        return drawnAscii(text.substr(0, nl)) + drawnAscii(text.substr(nl + 1));
    tx::LayoutOptions o;
    o.language = "ar";
    o.size = 20;
    const tx::TextLayout l = tx::layoutText(tx::FontLibrary::shared(), text, o);
    const std::u32string cps = engine::text::decodeUtf8(text);
    std::string out;
    for (const tx::LayoutLine& line : l.lines)
        for (const tx::PlacedGlyph& g : line.glyphs)
            if (g.cluster < cps.size() && cps[g.cluster] > U' ' && cps[g.cluster] < 0x7F)
                out += static_cast<char>(cps[g.cluster]);
    return out;
}

std::string digitsOf(const std::string& s) {
    std::string out;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) out += c;
    return out;
}

// In Arabic, a signed number, an amount, a time or a count inside a sentence reads as it is written: the
// minus or plus in front of the digits (at their left), the digits in their order, the currency after.
TEST(EventScreenTextsLanguage, NumbersAndAmountsKeepTheirOrderInArabic) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    saved::Language.set("AR");
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.frames(2);
    ASSERT_TRUE(PauseUI::Instance);
    PauseUI* hub = PauseUI::Instance.get();
    hub->ChangeGravity(-10.f);
    const std::string gravityTen = hub->gravityText->text;
    EXPECT_EQ(hub->gravityText->language, "ar");
    hub->CheckGravity();
    const std::string gravityMoon = hub->gravityText->text;
    using TavixTranslation::money;
    using TavixTranslation::moneyGain;
    struct Case {
        std::string text, drawn;  // drawn: the ASCII characters left to right
    };
    const Case whole[] = {
        {gravityTen, "-10"},
        {gravityMoon, "-3.71"},
        {money(-1250), "-1,250$"},
        {money(40000), "40,000$"},
        {moneyGain(1250), "+1,250$"},
        {TavixTranslation::leftToRight("-" + std::to_string(7)), "-7"},
        // The race clock, spaced round its colon, and the results' times.
        {TavixTranslation::leftToRight(RacingManager::formatClock(79)), "01:19"},
        {FinishUI::formatTime(65), "01:05"},
    };
    for (const Case& c : whole) EXPECT_EQ(drawnAscii(c.text), c.drawn) << c.text;
    // Sentences: the number placed in them keeps its digits in order.
    const Case inside[] = {
        {trf("hub.speed", {"120"}), "120"},
        {trf("race.hud.checkpoints", {"3", "12"}), "312"},
        {trf("race.hud.passed", {"45"}), "45"},
    };
    for (const Case& c : inside) EXPECT_EQ(digitsOf(drawnAscii(c.text)), c.drawn) << c.text;
    // Amounts and names inside a sentence, each drawn whole with its sign at its left (the sentence itself
    // runs right to left, so its later parts lie further left).
    const Case parts[] = {
        {trf("shop.reward.double", {money(1250)}), ":+1,250$"},  // the offer, the amount below it
        {trf("shop.message.shortBy", {"Roadster", money(40000), money(-39900)}), "-39,900$40,000$Roadster:"},
        {trf("shop.message.bought", {"Roadster"}), "Roadster"},
        // A count reads as one, "3/12" and "1 / 4" alike.
        {trf("race.hud.checkpoints", {"3", "12"}), "3/12"},
        {trf("tuning.part.count", {tr("tuning.part.wheels"), "1", "4"}), "1/4"},
    };
    for (const Case& c : parts) EXPECT_EQ(drawnAscii(c.text), c.drawn) << c.text;
    // In a left-to-right language nothing is added.
    saved::Language.set("ENG");
    EXPECT_EQ(money(-40), "-$40");
    EXPECT_EQ(trf("hub.speed", {"120"}), "120 km/h");
}

// Texts built once when a map icon is placed (its letter) or read-outs written when their state changes
// are written again on a language change, as record labels are.
TEST(EventScreenTextsLanguage, MapLettersFollowALanguageChange) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    saved::Language.set("ENG");
    ASSERT_TRUE(h->loadSceneNow("FreeMap"));
    h.frames(3);
    auto letters = [&] {
        std::vector<Text*> out;
        for (Text* t : h.world().findObjectsOfType<Text>(true))
            if (t->gameObject().name() == "Letter" &&
                pathOf(t->gameObject()).find("RaceIcon") != std::string::npos)
                out.push_back(t);
        return out;
    };
    ASSERT_FALSE(letters().empty()) << "the maps show race icons";
    for (Text* t : letters()) EXPECT_EQ(t->text, "R");
    auto* languages = TavixTranslation::LanguageManager::Instance.get();
    ASSERT_TRUE(languages);
    languages->ChangeLanguage("HI");
    for (Text* t : letters()) {
        EXPECT_EQ(t->text, tr("city.map.race"));
        EXPECT_EQ(t->language, "hi");
    }
    EXPECT_NE(tr("city.map.race"), "R");
    languages->ChangeLanguage("ENG");
    for (Text* t : letters()) EXPECT_EQ(t->text, "R");
}

// Read-outs written when their state changes (a race's progress, the tuning part, the shop's price and
// state) are written again on a language change, without waiting for that state to change.
TEST(EventScreenTextsLanguage, ReadOutsFollowALanguageChange) {
    struct Case {
        const char* scene;
        std::function<Text*()> label;           // after the scene has run a few frames and written it once
        std::function<std::string()> expected;  // in the current language
    };
    const Case cases[] = {
        {"Racing_0",
         [] {
             if (!RacingManager::Instance) return static_cast<Text*>(nullptr);
             RacingManager::Instance->SetText();
             return RacingManager::Instance->checkPointText.get();
         },
         [] {
             const int total = CheckPointSystem::Instance ? CheckPointSystem::Instance->count() : 0;
             const Player* me = RacingManager::Instance->player.get();
             return trf("race.hud.checkpoints",
                        {std::to_string(me ? me->curCheckPoint : 0), std::to_string(total)});
         }},
        {"5_FreeTuning",
         [] { return TuningManager::Instance ? TuningManager::Instance->partText.get() : nullptr; },
         [] {
             // The part's name, then its count: "Felgen  1 / 4".
             const std::string& shown = TuningManager::Instance->partText->text;
             return shown.rfind(tr("tuning.part.wheels"), 0) == 0 ? shown : "not the wheels: " + shown;
         }},
        {"6_Shop", [] { return ShopUI::Instance ? ShopUI::Instance->stateText.get() : nullptr; },
         [] { return tr("shop.state.chosen"); }},
        {"6_Shop", [] { return ShopUI::Instance ? ShopUI::Instance->moneyText.get() : nullptr; },
         [] { return TavixTranslation::money(1250); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        testing_support::Harness h;
        scenes::registerScenes(h->sceneList());
        saved::Language.set("ENG");
        h->prefs().setInt("Money", 1250);
        ASSERT_TRUE(h->loadSceneNow(c.scene));
        h.frames(10);
        Text* label = c.label();
        ASSERT_TRUE(label);
        ASSERT_TRUE(TavixTranslation::LanguageManager::Instance);
        const std::string english = label->text;
        EXPECT_EQ(english.find("{"), std::string::npos) << english;
        TavixTranslation::LanguageManager::Instance->ChangeLanguage("RU");
        EXPECT_EQ(label->text, c.expected());
        EXPECT_NE(label->text, english);
        EXPECT_EQ(label->language, "ru");
        TavixTranslation::LanguageManager::Instance->ChangeLanguage("ENG");
        EXPECT_EQ(label->text, english);
    }
}

}  // namespace
