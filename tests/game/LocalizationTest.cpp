/*
 * Checks how the game picks, stores, shows and maintains its translations. At run time a language
 * comes from the saved value or, on a first start, from the locale variables, and LanguageManager
 * passes a change on to texts, images, pickers and the layout direction. On the file side, a
 * catalog reads tab-separated files by language, and each translated line carries a hash of the
 * English it was made from, which tells current lines from stale ones. The last part replaces the
 * translation service with a fake that holds requests until they are answered. Tests that depend
 * on the locale or on saved choices set them before the manager or the scene is created, because
 * the choice is made at that moment.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/base/Hash.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/SavedData.h"
#include "game/localization/ImageLanguage.h"
#include "game/localization/LanguageBtn.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/LanguagePickPanel.h"
#include "game/localization/Languages.h"
#include "game/localization/NameTag.h"
#include "game/localization/TextLanguage.h"
#include "game/localization/Tr.h"
#include "game/localization/TranslationCatalog.h"
#include "game/localization/TranslationFile.h"
#include "game/localization/TranslationStamper.h"
#include "game/localization/TranslationsCollector.h"
#include "scenes/Scenes.h"
#include "scenes/SettingsPage.h"
#include "tests/support/Harness.h"

using namespace engine;
using namespace TavixTranslation;

namespace {

// Sets the four locale variables for one test and puts the process's own values back afterwards.
class LocaleEnv {
public:
    static constexpr const char* kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // Records each variable and then removes it, so a test starts with no locale at all, whatever
    // the machine has. The value is copied into a string because the pointer from getenv may not
    // survive later changes to the environment.
    LocaleEnv() {
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
            unsetenv(v);
        }
    }
    ~LocaleEnv() {
        // An empty optional means the variable did not exist. It is removed again rather than set
        // to an empty text, which keeps the two states apart.
        for (auto& [k, v] : saved_) v ? (void)setenv(k.c_str(), v->c_str(), 1) : (void)unsetenv(k.c_str());
    }
    void set(const char* var, const char* value) { setenv(var, value, 1); }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class LocalizationTest : public ::testing::Test {
protected:
    // The fonts and allow flags must be set before the scope closes. The manager chooses its
    // language by the time this returns, and the first-start test reads the saved result without
    // running a frame.
    LanguageManager* addManager(bool allowAll = false) {
        World::BuildScope scope(h.world());
        auto* m = GameObject::create("LanguageManager")->addComponent<LanguageManager>();
        m->_FontRU = "RuFont";
        m->_FontENG = "EngFont";
        if (allowAll) m->allowCN = m->allowJA = m->allowHI = m->allowAR = true;
        return m;
    }
    // Builds a label with its translation beside it. The Text goes on first, because TextLanguage
    // writes to the Text on the same object.
    TextLanguage* addText(const char* name, TranslatableString s) {
        World::BuildScope scope(h.world());
        auto* go = GameObject::create(name);
        go->addComponent<Text>();
        auto* t = go->addComponent<TextLanguage>();
        t->_text = std::move(s);
        return t;
    }
    // Builds a record with up to three languages. The others stay empty, which counts as missing.
    static TranslatableString record(std::string eng, std::string ru = "", std::string fr = "") {
        TranslatableString s;
        s._textENG = std::move(eng);
        s._textRU = std::move(ru);
        s._textFR = std::move(fr);
        return s;
    }
    // Declared before the harness, so the locale is cleared before the harness is built and
    // restored only after it has been torn down.
    LocaleEnv env;
    testing_support::Harness h;
};

}  // namespace

// The first variable that names a language wins, in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
// Empty values and the C and POSIX locales are passed over, so "C", "POSIX" and "hi_IN" together
// give "hi". LANGUAGE may hold a list, of which the first entry counts: "ja:en" gives "ja".
TEST(SystemLanguage, VariablesAreReadInGettextOrder) {
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        std::string device;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "de"},
        {nullptr, nullptr, nullptr, "xx_XX", "xx"},
        {nullptr, nullptr, "ru_RU.UTF-8", "de_DE.UTF-8", "ru"},
        {nullptr, "fr_FR@euro", "ru_RU", "de_DE", "fr"},
        {"ja:en", "fr_FR", "ru_RU", "de_DE", "ja"},
        {"", "", "", "tr_TR.UTF-8", "tr"},       // empty means unset
        {nullptr, "C", "POSIX", "hi_IN", "hi"},  // the C locale says nothing about a language
        {nullptr, "C.UTF-8", nullptr, "zh_TW.UTF-8", "zh"},
        {nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "12_34", ""},
    };
    for (const Case& c : cases) {
        // Stands in for getenv, so the cases leave the real environment alone. A null result means
        // the variable is not set.
        const auto get = [&](const char* v) -> const char* {
            const std::string_view n(v);
            return n == "LANGUAGE"      ? c.language
                   : n == "LC_ALL"      ? c.lcAll
                   : n == "LC_MESSAGES" ? c.lcMessages
                                        : c.lang;
        };
        EXPECT_EQ(systemLanguage(get), c.device) << (c.lang ? c.lang : "-");
    }
    // The language is the leading run of letters, whether an underscore or a hyphen follows. A
    // single letter is too short to be a language and gives an empty result.
    EXPECT_EQ(localeLanguage("pt_BR.UTF-8"), "pt");
    EXPECT_EQ(localeLanguage("zh-Hant"), "zh");
    EXPECT_EQ(localeLanguage("e"), "");
}

// The system's code is mapped to the game's own, which can differ: "ja" becomes JP and "zh"
// becomes CN. A language that is unknown, or known but not allowed, ends as ENG, and that result
// is saved as well.
TEST_F(LocalizationTest, FirstStartPicksTheSystemLanguageWhenAllowedAndSavesIt) {
    struct Case {
        const char* lang;
        bool allowAll;
        const char* code;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", false, "DE"}, {"xx_XX", false, "ENG"},     {"ja_JP.UTF-8", false, "ENG"},
        {"ja_JP.UTF-8", true, "JP"},  {"zh_TW.UTF-8", true, "CN"}, {"ar_EG", true, "AR"},
        {"ar_EG", false, "ENG"},      {"id_ID", false, "ID"},      {"ru_RU", false, "RU"},
    };
    for (const Case& c : cases) {
        // Each case needs a start with nothing saved, which the check below confirms; otherwise
        // the language of the case before would be kept.
        h.restart();
        env.set("LANG", c.lang);
        EXPECT_FALSE(saved::Language.present());
        addManager(c.allowAll);
        EXPECT_TRUE(saved::Language.present()) << c.lang;
        EXPECT_EQ(saved::Language.get(), c.code) << c.lang;
    }
    // A saved choice is never replaced by the system language; the second manager leaves Instance alone.
    h.restart();
    saved::Language.set("FR");
    env.set("LANG", "de_DE.UTF-8");
    LanguageManager* first = addManager();
    addManager();
    EXPECT_EQ(LanguageManager::Instance.get(), first);
    EXPECT_EQ(LanguageManager::GetLanguage(), "FR");
}

// The codes are compared exactly, so "eng" in small letters is as unknown as "Klingon", an empty
// value or broken UTF-8. Reading falls back to English without touching what is stored, and
// repeated reads do not log again.
TEST_F(LocalizationTest, UnknownSavedLanguageReadsAsEnglishWithOneLogLine) {
    for (const char* bad : {"Klingon", "eng", "", "R\xFFU"}) {
        h.restart();
        saved::Language.set(bad);
        addManager();
        TextLanguage* t = addText("Label", record("Start", "Старт"));
        h.frames(1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(LanguageManager::GetLanguage(), "ENG");
        EXPECT_TRUE(LanguageManager::IsEnglish());
        EXPECT_EQ(t->getComponent<Text>()->text, "Start");
        EXPECT_EQ(Log::count("Unknown saved language"), 1u) << bad;
        EXPECT_EQ(saved::Language.get(), bad) << "the stored value is left for the player to replace";
    }
}

// A text is looked up in the chosen language, then in English, then in Russian. The log entry
// appears once for each pair of record and language, so the two extra refreshes under DE leave the
// count at two.
TEST_F(LocalizationTest, MissingTextShowsEnglishAndLogsOncePerRecordAndLanguage) {
    saved::Language.set("DE");
    LanguageManager* m = addManager();
    TextLanguage* a = addText("A", record("Garage", "Гараж"));
    TextLanguage* b = addText("B", record("Shop"));
    h.frames(1);
    m->RefreshAll();
    m->RefreshAll();
    EXPECT_EQ(a->getComponent<Text>()->text, "Garage");
    EXPECT_EQ(b->getComponent<Text>()->text, "Shop");
    EXPECT_EQ(Log::count("No Language String for l=DE"), 2u);  // once for each record
    m->ChangeLanguageToFR();
    EXPECT_EQ(Log::count("No Language String for l=FR"), 2u);
    // Russian is there for one record; only the other one logs.
    m->ChangeLanguageToRU();
    EXPECT_EQ(a->getComponent<Text>()->text, "Гараж");
    EXPECT_EQ(Log::count("No Language String for l=RU"), 1u);
    // Without English, the Russian text stands in.
    TranslatableString onlyRu;
    onlyRu._textRU = "Только";
    // Only the stored value changes here, with no manager call: GetString() reads the current
    // language each time it is asked.
    saved::Language.set("ES");
    EXPECT_EQ(onlyRu.GetString(), "Только");
}

TEST_F(LocalizationTest, ChangingTheLanguageRefreshesActiveTextsFontsImagesAndThePanel) {
    saved::Language.set("ENG");
    LanguageManager* m = addManager();
    TextLanguage* shown = addText("Shown", record("Race", "Гонка", "Course"));
    TextLanguage* hidden = addText("Hidden", record("Drift", "Дрифт", "Dérive"));
    // A texture without pixels; the checks tell the pictures apart by name.
    auto pic = [](const char* n) {
        auto t = std::make_shared<Texture>();
        t->name = n;
        return t;
    };
    ImageLanguage* image = nullptr;
    LanguagePickPanel* panel = nullptr;
    GameObject* buttons = nullptr;
    {
        World::BuildScope scope(h.world());
        auto* go = GameObject::create("Flag");
        go->addComponent<Image>();
        image = go->addComponent<ImageLanguage>();
        image->_ENG_Sprite = pic("eng");
        image->_RU_Sprite = pic("ru");
        buttons = GameObject::create("Buttons");
        panel = GameObject::create("Panel")->addComponent<LanguagePickPanel>();
        panel->langButtonsGO = buttons;
    }
    int changes = 0;
    m->onChangeLang.addListener([&] { ++changes; });
    h.frames(1);
    // Switched off after the first frame, so it already shows its English text. That makes it
    // visible below that an inactive label is skipped and not merely blank.
    hidden->gameObject().setActive(false);
    EXPECT_EQ(shown->getComponent<Text>()->text, "Race");
    EXPECT_EQ(shown->getComponent<Text>()->font, "EngFont");

    // The checks that follow run no frame in between: saving, refreshing the labels, swapping the
    // picture, closing the panel and calling the listeners are all finished when the call returns.
    m->ChangeLanguageToRU();
    EXPECT_EQ(saved::Language.get(), "RU");
    EXPECT_EQ(shown->getComponent<Text>()->text, "Гонка");
    EXPECT_EQ(shown->getComponent<Text>()->font, "RuFont");
    EXPECT_EQ(shown->getComponent<Text>()->language, "ru");
    EXPECT_EQ(image->getComponent<Image>()->sprite->name, "ru");
    EXPECT_EQ(hidden->getComponent<Text>()->text, "Drift") << "inactive texts wait";
    EXPECT_FALSE(buttons->activeSelf());
    EXPECT_EQ(changes, 1);

    panel->OnClick_ShowPanel();
    EXPECT_TRUE(buttons->activeSelf());
    m->ChangeLanguageToFR();
    EXPECT_EQ(shown->getComponent<Text>()->text, "Course");
    EXPECT_EQ(shown->getComponent<Text>()->font, "EngFont");
    // The picture kept is the one shown last, here the Russian one; there is no step back to the
    // English picture as there is for texts.
    EXPECT_EQ(image->getComponent<Image>()->sprite->name, "ru")
        << "no French picture: the image keeps its own";
    EXPECT_FALSE(buttons->activeSelf());
    hidden->gameObject().setActive(true);
    EXPECT_EQ(hidden->getComponent<Text>()->text, "Dérive") << "caught up when enabled";
    EXPECT_EQ(changes, 2);

    // A refused code changes nothing, so the French chosen before stays in force.
    m->ChangeLanguage("XX");  // refused, logged, nothing saved
    EXPECT_EQ(saved::Language.get(), "FR");
    EXPECT_TRUE(Log::contains(LogLevel::Error, "Not a language code"));
}

TEST_F(LocalizationTest, ButtonsNameTagsAndTheFirstFlag) {
    GameObject* hi = nullptr;
    GameObject* de = nullptr;
    LanguageBtn* early = nullptr;
    {
        World::BuildScope scope(h.world());
        early = GameObject::create("Early")->addComponent<LanguageBtn>();
        early->SetTR = true;
    }
    // Without a manager there is nobody to carry out the choice, so the click must neither crash
    // nor save anything.
    early->OnClick_SetLanguage();  // before any manager: nothing
    EXPECT_FALSE(saved::Language.present());

    saved::Language.set("ENG");
    addManager();
    {
        World::BuildScope scope(h.world());
        hi = GameObject::create("HI");
        hi->addComponent<LanguageBtn>()->SetHI = true;
        de = GameObject::create("DE");
        auto* b = de->addComponent<LanguageBtn>();
        b->SetAR = b->SetDE = true;  // DE comes first in the order
    }
    // The buttons settle their visibility once frames run: one whose language the manager does not
    // allow switches its object off.
    h.frames(1);
    EXPECT_FALSE(hi->activeSelf()) << "allowHI is off by default";
    EXPECT_TRUE(de->activeSelf());
    de->getComponent<LanguageBtn>()->OnClick_SetLanguage();
    EXPECT_EQ(saved::Language.get(), "DE");

    // A NameTag is a plain value that reads the saved language on each GetName(), so it needs no
    // refresh. DE is current at the first check and this tag has no German name. The Russian one
    // stands in, unlike a TranslatableString, which tries English first.
    NameTag tag;
    tag.NameRU = "Иван";
    tag.NameENG = "Ivan";
    tag.NameCN = "伊万";
    EXPECT_EQ(tag.GetName(), "Иван");
    saved::Language.set("CN");
    EXPECT_EQ(tag.GetName(), "伊万");
    saved::Language.set("ENG");
    EXPECT_EQ(tag.GetName(), "Ivan");
}

// A record is complete when each language has a text and the stamp is the hash of the present
// English. Changing the English alone, from "Start" to "Begin", therefore makes it incomplete
// again although no text is empty.
TEST(TranslationRecords, StampsTellUpToDateFromStaleAndMissing) {
    TranslatableString s;
    s._textENG = "Start";
    EXPECT_TRUE(s.HasMissing());
    // An empty source leaves no stamp, so a record without a source never looks translated.
    s.stamp("");
    EXPECT_TRUE(s.translatedFrom.empty());
    s.stamp("Start");
    EXPECT_EQ(s.translatedFrom, hash128Hex("Start"));
    EXPECT_TRUE(s.AlredyTranslated("Start"));
    EXPECT_TRUE(s.HasMissing()) << "other languages are empty";
    for (const LanguageInfo& l : languages()) {
        // textFor() returns a pointer into the record, so the assignment fills the field itself.
        // For a code it does not know, "Eng" included, it returns null, as the last check shows.
        if (s.textFor(l.code)->empty()) *s.textFor(l.code) = std::string("x-") + l.code;
    }
    EXPECT_FALSE(s.HasMissing());
    s._textENG = "Begin";
    EXPECT_TRUE(s.HasMissing()) << "English changed since the stamp";
    EXPECT_EQ(s.textFor("Eng"), nullptr);
}

TEST(TranslationFiles, ParserTakesGoodLinesAndNamesEveryBadOne) {
    const std::string stamp = hash128Hex("Go");
    const std::string content =
        "\xEF\xBB\xBF# header\r\n"
        "\n"
        "menu.go\t" +
        stamp +
        "\tLos\\nweiter\r\n"
        "menu.tab\t-\tA\\tB \\\\ C\n"
        "no tab here\n"
        "bad key!\t-\tx\n"
        "menu.nostamp\tjusttext\n"
        "menu.badstamp\tXYZ\tText\n"
        "menu.utf\t-\tbad \xC3\x28\n"
        "menu.escape\t-\tq\\q\n"
        "menu.go\t-\tLater\n";
    const TranslationFile f = parseTranslationFile(content, true);
    std::map<std::string, TranslationLine> byKey;
    // Later entries overwrite earlier ones under the same key, so the repeated menu.go takes one
    // place. It leaves four keys: go, tab, badstamp and escape.
    for (const auto& e : f.entries) byKey[e.key] = e;
    ASSERT_EQ(byKey.size(), 4u);
    EXPECT_EQ(byKey["menu.go"].text, "Later");
    EXPECT_EQ(byKey["menu.go"].stamp, "");
    EXPECT_EQ(byKey["menu.tab"].text, "A\tB \\ C");
    EXPECT_EQ(byKey["menu.badstamp"].stamp, "");
    EXPECT_EQ(byKey["menu.escape"].text, "q\\q");
    const std::vector<std::string> expected = {
        "line 5: no tab after the key; skipped",
        "line 6: bad key; skipped",
        "line 7: no stamp before the text of menu.nostamp; skipped",
        "line 8: bad stamp for menu.badstamp; read as not stamped",
        "line 9: text of menu.utf is not UTF-8; skipped",
        "line 10: unknown escape in menu.escape; kept as written",
        "line 11: repeated key menu.go; the later line wins",
    };
    EXPECT_EQ(f.errors, expected);

    // Writing and reading back keeps every text, line breaks and tabs included.
    std::vector<TranslationLine> lines = {{"a", stamp, "one\ntwo\tthree \\ four\r", 0}, {"b", "", "", 0}};
    // The first text holds a line feed, a tab, a backslash and a carriage return, the characters
    // that would break the one-line, tab-separated format if they were written unescaped.
    const TranslationFile back = parseTranslationFile(formatTranslationFile(lines, true), true);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_TRUE(back.errors.empty());
    EXPECT_EQ(back.entries[0].text, lines[0].text);
    EXPECT_EQ(back.entries[0].stamp, stamp);
    EXPECT_EQ(back.entries[1].text, "");
    // Without a stamp column the text begins after the first tab, and any further tab belongs to
    // it.
    EXPECT_EQ(parseTranslationFile("k\ttext with\ttab", false).entries.at(0).text, "text with\ttab");
}

TEST(TranslationFiles, CollectorReportsMissingStaleAndUnknownRecords) {
    testing_support::Harness h;
    TranslationCatalog c;
    c.addFile("ENG", "a\tStart\nb\tGarage\nc\tShop\n");
    const std::string sa = hash128Hex("Start"), sb = hash128Hex("Garage"), sc = hash128Hex("Shop");
    // Line b carries the hash of "Shop" instead of "Garage", which makes it stale. Line c has the
    // right stamp but no text and counts as missing, and z has no English at all.
    c.addFile("RU", "a\t" + sa + "\tСтарт\nb\t" + sc + "\tГараж\nc\t" + sc + "\t\nz\t-\tЛишний\n");
    // A translation may equal its English text, as a and b do here. What counts is a text with a
    // matching stamp, so German is not reported.
    c.addFile("DE", "a\t" + sa + "\tStart\nb\t" + sb + "\tGarage\nc\t" + sc + "\tLaden\n");
    const TranslationReport r = collectTranslations(c);
    using K = TranslationReport::Kind;
    // RU: b stale, c empty, z unknown; DE complete; the eight languages without a file miss all three.
    EXPECT_EQ(r.count(K::Stale), 1u);
    EXPECT_EQ(r.count(K::Unknown), 1u);
    // One record is missing in Russian, and eight languages without a file miss three each, which
    // makes 25.
    EXPECT_EQ(r.count(K::Missing), 1u + 8u * 3u) << r.toText();
    EXPECT_NE(r.toText().find("RU\tstale\tb\n"), std::string::npos);
    EXPECT_NE(r.toText().find("RU\tmissing\tc\n"), std::string::npos);
    EXPECT_NE(r.toText().find("RU\tunknown\tz\n"), std::string::npos);
    EXPECT_EQ(r.toText().find("DE\t"), std::string::npos);

    TranslatableString s;
    ASSERT_TRUE(c.fill("a", s));
    EXPECT_EQ(s._textRU, "Старт");
    EXPECT_EQ(s._textDE, "Start");
    EXPECT_EQ(s.translatedFrom, sa);
    ASSERT_TRUE(c.fill("b", s));
    EXPECT_TRUE(s.translatedFrom.empty()) << "a stale language leaves the record unstamped";
    EXPECT_FALSE(c.fill("nope", s));
}

// Runs the same checks on the translation files that come with the game. The report must be empty,
// so a new English text needs a stamped line in each of the other languages before this passes.
TEST(TranslationFiles, ShippedFilesAreCompleteAndCurrent) {
    testing_support::Harness h;
    const auto dirs = TranslationCatalog::searchDirs();
    ASSERT_FALSE(dirs.empty());
    TranslationCatalog c;
    ASSERT_TRUE(c.loadDirectory(dirs.back()));
    // Every area folder has all eleven languages.
    const std::set<std::string> codes(c.files().begin(), c.files().end());
    EXPECT_EQ(codes.size(), 11u);
    EXPECT_EQ(c.files().size() % 11u, 0u) << "an area folder misses a language's file";
    EXPECT_FALSE(Log::contains(LogLevel::Error, "Translations"));
    EXPECT_EQ(collectTranslations(c).toText(), "");
    EXPECT_GE(c.records().size(), 3u);
    // The process's catalog finds the same files on its own.
    EXPECT_TRUE(TranslationCatalog::ensureLoaded().records().count("settings.language"));
}

// The files directly in the directory are read before those in its area folders. The key a is
// therefore taken from the top file, and its second definition in hub is logged as an error and
// ignored.
TEST(TranslationFiles, AreaFoldersLoadAndAKeyBelongsToOneArea) {
    testing_support::Harness h;
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder. Removing the
    // folder first clears what an earlier run may have left if it stopped before its own cleanup.
    const fs::path dir = fs::temp_directory_path() / ("opencity-lang-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "hub");
    auto write = [](const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    };
    write(dir / "ENG.txt", "a\tStart\n");
    write(dir / "hub" / "ENG.txt", "b\tGarage\na\tAgain\n");
    write(dir / "hub" / "DE.txt", "b\t" + hash128Hex("Garage") + "\tWerkstatt\n");
    TranslationCatalog c;
    ASSERT_TRUE(c.loadDirectory(dir));
    TranslatableString s;
    ASSERT_TRUE(c.fill("b", s));
    EXPECT_EQ(s._textDE, "Werkstatt");
    ASSERT_TRUE(c.fill("a", s));
    EXPECT_EQ(s._textENG, "Start") << "the key's first file wins";
    EXPECT_TRUE(Log::contains(LogLevel::Error, "key a is already defined"));
    fs::remove_all(dir);
}

// A translator marks a translated line "-"; the stamper writes the English text's hash there and
// nothing else: comments, stamped lines (stale ones too) and lines without English stay as written.
TEST(TranslationFiles, StamperStampsOnlyMarkedLines) {
    testing_support::Harness h;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("opencity-stamp-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "hub");
    auto write = [](const fs::path& p, const std::string& text) {
        // Written in binary mode, and read the same way below, so the carriage returns and the
        // missing final line feed can be compared byte for byte.
        std::ofstream(p, std::ios::binary) << text;
    };
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write(dir / "ENG.txt", "a\tStart\n");
    write(dir / "hub" / "ENG.txt", "b\tTwo\\nlines\nc\tShop\n");
    // A well-formed stamp of a text that is no longer the English one: the stamper must leave it
    // alone, so the collector can still report the line as stale.
    const std::string stale = hash128Hex("Old shop");
    write(dir / "hub" / "DE.txt",
          "# Deutsch\r\nb\t-\tZwei\\nZeilen\r\nc\t" + stale + "\tLaden\nz\t-\tNiemand\n");
    write(dir / "RU.txt", "a\t-\tСтарт");  // no line feed at the end
    const StampResult r = stampTranslationFiles(dir);
    // The names are relative to the directory, followed by the key, with the top file ahead of the
    // one in the area folder.
    EXPECT_EQ(r.stamped, (std::vector<std::string>{"RU.txt a", "hub/DE.txt b"}));
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find("hub/DE.txt line 4: z has no English text"), std::string::npos);
    // The hash is taken over the unescaped text, with a real line feed between "Two" and "lines",
    // and not over the backslash and n that stand in the file. Hashing the raw line would make
    // each text with a break look stale to the collector.
    EXPECT_EQ(read(dir / "hub" / "DE.txt"), "# Deutsch\r\nb\t" + hash128Hex("Two\nlines") +
                                                "\tZwei\\nZeilen\r\nc\t" + stale +
                                                "\tLaden\nz\t-\tNiemand\n");
    EXPECT_EQ(read(dir / "RU.txt"), "a\t" + hash128Hex("Start") + "\tСтарт");
    // The stamped lines now count as current; the stale one still shows.
    TranslationCatalog c;
    ASSERT_TRUE(c.loadDirectory(dir));
    const std::string report = collectTranslations(c).toText();
    EXPECT_EQ(report.find("DE\tstale\tb"), std::string::npos) << report;
    EXPECT_NE(report.find("DE\tstale\tc"), std::string::npos) << report;
    EXPECT_TRUE(stampTranslationFiles(dir).stamped.empty()) << "a second run has nothing to stamp";
    fs::remove_all(dir);
}

// A placeholder is replaced only when its number has an argument. With a single argument, {2}, {x}
// and a lone brace all stay as written. A key without a record comes back as its own text, so a
// gap shows on the screen instead of an empty label.
TEST(TranslationFiles, TrFormatsAndFallsBack) {
    testing_support::Harness h;
    EXPECT_EQ(formatPlaceholders("Lap {0}/{1}", {"2", "3"}), "Lap 2/3");
    EXPECT_EQ(formatPlaceholders("{1} before {0}", {"a", "b"}), "b before a");
    EXPECT_EQ(formatPlaceholders("kept {2} and {x} and {", {"a"}), "kept {2} and {x} and {");
    EXPECT_EQ(tr("settings.language"), "Language");
    EXPECT_EQ(tr("no.such.key"), "no.such.key");
    EXPECT_EQ(tr("no.such.key"), "no.such.key");
    EXPECT_EQ(Log::count("no.such.key"), 1u) << "an unknown key is logged once";
}

// Groups appear in the order of their first text, each headed by the positions that share it.
// "Start" stands at 0, 2 and 3, which gives the line "0,2,3)   Start".
TEST_F(LocalizationTest, CollectorGroupsEqualTexts) {
    TranslationsCollector* collector = nullptr;
    {
        World::BuildScope scope(h.world());
        collector = GameObject::create("Collector")->addComponent<TranslationsCollector>();
    }
    for (const char* t : {"Start", "Shop", "Start", "Start", "Shop", "Exit"})
        collector->textLanguages.emplace_back(addText(t, record(t)));
    collector->GetTextFromComponents();
    EXPECT_EQ(collector->translationString, "0,2,3)   Start\n\n\n1,4)   Shop\n\n\n5)   Exit\n\n\n");
}

TEST_F(LocalizationTest, SettingsPagePicksALanguageFromItsPanel) {
    saved::Language.set("ENG");
    GameObject* page = nullptr;
    {
        World::BuildScope scope(h.world());
        page = GameObject::create("Page");
        scenes::addSettingsPage(page);
    }
    h.frames(1);
    // The panel is reached through the picker above the button, because its object starts
    // inactive.
    GameObject* panel =
        GameObject::find("LanguageButton")->getComponentInParent<LanguagePickPanel>()->langButtonsGO.get();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(GameObject::find("LanguageLabel")->getComponent<Text>()->text, "Language");
    EXPECT_EQ(GameObject::find("LanguageButton")->getComponent<Text>()->text, "English");
    GameObject::find("LanguageButton")->getComponent<Button>()->click();
    EXPECT_TRUE(panel->activeSelf());
    // The buttons sit in a panel that was closed until now, so they need a frame after it opens to
    // settle whether they are shown.
    h.frames(1);
    for (const LanguageInfo& l : languages()) {
        // The button names are built from the code, so German is looked up as "LanguageDE".
        GameObject* b = GameObject::find(std::string("Language") + l.code);
        ASSERT_TRUE(b) << l.code << " is shown: the page allows every language";
        EXPECT_EQ(b->getComponent<Text>()->text, l.nativeName);
    }
    // No frame runs between this click and the checks: choosing a language saves it, closes the
    // panel, rewrites the labels and turns the layout direction in one go.
    GameObject::find("LanguageAR")->getComponent<Button>()->click();
    EXPECT_EQ(saved::Language.get(), "AR");
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(GameObject::find("LanguageLabel")->getComponent<Text>()->text, "اللغة");
    EXPECT_EQ(GameObject::find("LanguageLabel")->getComponent<Text>()->language, "ar");
    EXPECT_EQ(GameObject::find("LanguageButton")->getComponent<Text>()->text, "العربية");
    // Arabic screens lay out right to left: the layout mirrors the row, its label keeps its own setting
    // (the mirrored layout puts a left-aligned text at the right; TextFitTest checks the places).
    EXPECT_TRUE(engine::UiLayout::RightToLeft);
    EXPECT_EQ(GameObject::find("LanguageLabel")->getComponent<Text>()->alignment, TextAnchor::Left);
    // Going back to a left-to-right language has to clear the flag again, as it belongs to the
    // layout as a whole and not to this page.
    LanguageManager::Instance->ChangeLanguage("DE");
    EXPECT_FALSE(engine::UiLayout::RightToLeft);
    EXPECT_EQ(GameObject::find("LanguageLabel")->getComponent<Text>()->alignment, TextAnchor::Left);
    EXPECT_EQ(GameObject::find("LanguageButton")->getComponent<Text>()->alignment, TextAnchor::Center);
}

// The variable is set before the scene loads, since the manager in it makes the first choice while
// starting. The saved value is the proof that the scene brings a working manager along.
TEST_F(LocalizationTest, TheLaunchSceneTakesTheSystemLanguageOnAFreshInstall) {
    env.set("LANG", "es_ES.UTF-8");
    scenes::registerScenes(h->sceneList());
    ASSERT_TRUE(h->loadSceneNow(0));
    h.frames(1);
    EXPECT_EQ(saved::Language.get(), "ES");
}

namespace {

// A translation service that keeps every request until the test answers it.
struct FakeService {
    // One captured request: the text, the code of the target language, the function that takes the
    // answer and an optional completion action, which is empty when the caller attached none.
    struct Call {
        std::string text, service;
        std::function<void(std::string)> setter;
        std::function<void()> done;
    };
    std::vector<Call> calls;
    // Installs itself as the static request hook shared by all records. The hook keeps a pointer
    // to this object, so it must stay in place, and one fake at a time can be active.
    FakeService() {
        TranslatableString::request = [this](const std::string& t, const std::string& s,
                                             std::function<void(std::string)> set,
                                             std::function<void()> done) {
            calls.push_back({t, s, std::move(set), std::move(done)});
        };
    }
    // Clears the hook, which would otherwise call into a destroyed object at the next request.
    ~FakeService() { TranslatableString::request = TranslatableString::Request{}; }
    // Writes the requests in order as one line, with a star after those that carry a completion
    // action. Two requests, the first with an action, read "en* zh-CN".
    std::string services() const {
        std::string out;
        for (const Call& c : calls) out += (out.empty() ? "" : " ") + c.service + (c.done ? "*" : "");
        return out;
    }
    // The list is moved aside before the answers go out, so a request made from within a setter or
    // completion action lands in the fresh list and does not disturb the loop.
    void answerAll() {
        auto pending = std::move(calls);
        calls.clear();
        for (Call& c : pending) {
            c.setter("[" + c.service + "] " + c.text);
            if (c.done) c.done();
        }
    }
};

}  // namespace

// Each operation is checked for three things: which languages it asks for and in which order,
// which source text it stamps, and how often the completion action runs. An operation without a
// usable source sends nothing and leaves the record unstamped.
TEST(TranslationRequests, EachOperationAsksForTheRightLanguagesAndStamps) {
    testing_support::Harness h;
    // The nine languages besides Russian and English, in the order they are requested. The cases
    // put the remaining one or two in front.
    const std::string rest = "zh-CN tr ja es de id fr hi ar";
    struct Case {
        const char* name;
        std::string eng, ru;
        std::function<void(TranslatableString&, std::function<void()>)> op;
        std::string services;  // '*' marks the request that carries the completion action
        std::string stampedFrom;
    };
    const Case cases[] = {
        {"all from English", "Start", "", [](auto& s, auto cb) { s.TranslateAll(cb); }, "ru " + rest,
         "Start"},
        {"all from Russian", "", "Старт", [](auto& s, auto cb) { s.TranslateAll(cb); }, "en* " + rest,
         "Старт"},
        {"all from nothing", "", "", [](auto& s, auto cb) { s.TranslateAll(cb); }, "", ""},
        {"from RU", "Start", "Старт", [](auto& s, auto cb) { s.TranslateFromRU(cb); }, "en* " + rest,
         "Старт"},
        {"from ENG", "Start", "Старт", [](auto& s, auto cb) { s.TranslateFromENG(cb); }, "ru* " + rest,
         "Start"},
        {"from an empty ENG", "", "Старт", [](auto& s, auto cb) { s.TranslateFromENG(cb); }, "", ""},
        {"from a string", "", "", [](auto& s, auto cb) { s.TranslateFromString("Go", cb); },
         "ru* en* " + rest, "Go"},
        {"missing from English", "Start", "", [](auto& s, auto cb) { s.TranslateMissing(cb); }, "ru* " + rest,
         "Start"},
        {"missing from Russian", "", "Старт", [](auto& s, auto cb) { s.TranslateMissing(cb); }, "en* " + rest,
         "Старт"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        TranslatableString s;
        s._textENG = c.eng;
        s._textRU = c.ru;
        int done = 0;
        c.op(s, [&] { ++done; });
        EXPECT_EQ(service.services(), c.services);
        // Checked before any answer has arrived: the stamp is set when the requests go out, not
        // when the translations come back.
        EXPECT_EQ(s.translatedFrom, c.stampedFrom.empty() ? "" : hash128Hex(c.stampedFrom));
        service.answerAll();
        // The action runs once for each starred request, so translating from a string, with stars
        // on both "ru" and "en", completes twice.
        EXPECT_EQ(done, static_cast<int>(std::count(c.services.begin(), c.services.end(), '*')));
    }
}

TEST(TranslationRequests, MissingAsksOnlyForWhatIsMissingOrStale) {
    testing_support::Harness h;
    FakeService service;
    TranslatableString s;
    s._textENG = "Start";
    s.TranslateMissing();
    // Eleven languages less English, which is the source.
    EXPECT_EQ(service.calls.size(), 10u);
    service.answerAll();
    EXPECT_EQ(s._textAR, "[ar] Start");
    EXPECT_FALSE(s.HasMissing());
    s.TranslateMissing();
    EXPECT_TRUE(service.calls.empty()) << "everything is current";
    // Even the operation that covers all languages sends nothing while the stamp matches the
    // English and no text is missing; it only logs that.
    s.TranslateAll();
    EXPECT_TRUE(service.calls.empty());
    EXPECT_TRUE(Log::contains("Already translatedStart || " + hash128Hex("Start")));

    // The old texts are still there, but the stamp no longer fits. That alone makes all ten count
    // as out of date.
    s._textENG = "Begin";  // the source changed: every language again
    EXPECT_TRUE(s.HasMissing());
    s.TranslateMissing();
    EXPECT_EQ(service.calls.size(), 10u);
    EXPECT_TRUE(Log::contains("Translate from TU ::: _textRU.Length"));

    // Answers for a record that is gone are dropped.
    auto gone = std::make_unique<TranslatableString>();
    gone->_textENG = "Exit";
    // Drops the ten requests still waiting for the first record, so the answers below belong to
    // the record that is about to go.
    service.calls.clear();
    gone->TranslateFromENG();
    // The record is destroyed with its requests still open. The setters have to notice this and do
    // nothing, as writing would touch freed memory.
    gone.reset();
    service.answerAll();

    TranslatableString empty;
    empty.TranslateMissing();
    EXPECT_TRUE(Log::contains("Nothing to translate eng: ru:"));
}

// The label's own text is the source here and its language is not known. English is therefore
// requested too, which makes eleven requests instead of ten.
TEST_F(LocalizationTest, TextLanguageTranslatesItsLabelsText) {
    FakeService service;
    TextLanguage* t = addText("Label", record(""));
    t->getComponent<Text>()->text = "Garage";
    t->TranslateFromCOMPONENT();
    EXPECT_EQ(service.calls.size(), 11u);
    service.answerAll();
    EXPECT_EQ(t->_text._textDE, "[de] Garage");
    // The comparison is between the label and the English text of the record. The label says
    // "Garage" and the fake has answered "[en] Garage", so they differ until the record is given
    // the plain word.
    EXPECT_TRUE(t->HasDifferentComponentText());
    t->_text._textENG = "Garage";
    EXPECT_FALSE(t->HasDifferentComponentText());
}
