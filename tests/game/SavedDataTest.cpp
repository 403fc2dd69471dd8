/*
 * Pins the register of saved keys: names, types, defaults and the strings that built keys produce.
 * The first tests compare saved::keys() with the table here and look for clashes; a later one
 * writes through the accessors and reads the raw store back, so both sides are checked against
 * each other. Money has its own rules for adding and spending. The last test scans the game and
 * scene sources for code that goes round the register.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/base/PrefsStore.h"
#include "engine/core/World.h"
#include "game/flow/SavedData.h"
#include "game/settings/GlobalVolumeManager.h"
#include "tests/support/Harness.h"

using namespace engine;
using saved::KeyType;
using saved::Suffix;

namespace {

// One expected register row, with the same parts as an entry of saved::keys(). The full key is the
// name, then the suffix value, then the postfix: an empty name with the object name Fog and the
// postfix "EverSave" gives "FogEverSave".
struct PinnedKey {
    const char* name;
    const char* postfix;
    KeyType type;
    Suffix suffix;
    // Held as text because the types differ and some keys have no fixed value: Quality's is a
    // phrase, and string defaults carry their own quotes.
    const char* def;
};

// Saved games depend on every name, type and default here: change a row only with a migration.
const PinnedKey kPinned[] = {
    {"Money", "", KeyType::Int, Suffix::None, "0"},
    {"FutureMoney", "", KeyType::Int, Suffix::None, "0"},
    {"PrizePaid", "", KeyType::Int, Suffix::None, "0"},
    {"SelectedCar", "", KeyType::Int, Suffix::None, "0"},
    {"BoughtCar/", "", KeyType::Int, Suffix::CarIndex, "0"},
    {"FirstOpen", "", KeyType::Int, Suffix::None, "0"},
    {"IsRewardedCar", "", KeyType::Int, Suffix::CarIndex, "0"},
    {"BoughtCar", "", KeyType::Int, Suffix::None, "0"},
    {"Spoiler / ", "", KeyType::Int, Suffix::CarName, "0"},
    {"BackBumper / ", "", KeyType::Int, Suffix::CarName, "0"},
    {"FrontBumper / ", "", KeyType::Int, Suffix::CarName, "0"},
    {"Roof / ", "", KeyType::Int, Suffix::CarName, "0"},
    {"Wheels / ", "", KeyType::Int, Suffix::CarName, "0"},
    {"Difficulty", "", KeyType::Int, Suffix::None, "0"},
    {"Enemies", "", KeyType::Int, Suffix::None, "8"},
    {"Record/ ", "", KeyType::Int, Suffix::BuildIndex, "9999999"},
    {"DscoreHS", "", KeyType::Int, Suffix::BuildIndex, "-1"},
    {"DtimeHS", "", KeyType::Float, Suffix::BuildIndex, "-1"},
    {"ChaosScoreHS", "", KeyType::Int, Suffix::BuildIndex, "0"},
    {"DriftScene", "", KeyType::Int, Suffix::None, "0"},
    {"DestructiveScene", "", KeyType::Int, Suffix::None, "0"},
    {"ShopTuning", "", KeyType::Int, Suffix::None, "0"},
    {"DayNight", "", KeyType::Int, Suffix::None, "0"},
    {"IsPolice", "", KeyType::Int, Suffix::None, "0"},
    {"FirstCome", "", KeyType::Int, Suffix::None, "0"},
    {"Guide", "", KeyType::Int, Suffix::None, "0"},
    {"PauseGuide", "", KeyType::Int, Suffix::None, "0"},
    {"Rated", "", KeyType::Int, Suffix::None, "0"},
    {"RatedGame", "", KeyType::Int, Suffix::None, "0"},
    {"Volume", "", KeyType::Float, Suffix::None, "0.5"},
    {"Music", "", KeyType::Float, Suffix::None, "0.25"},
    {"Sounds", "", KeyType::Float, Suffix::None, "0.5"},
    {"ViewDistance", "", KeyType::Float, Suffix::None, "200"},
    {"PostProcessing", "", KeyType::Int, Suffix::None, "0"},
    {"DayNightTimer", "", KeyType::Float, Suffix::None, "90"},
    {"Cursor", "", KeyType::Int, Suffix::None, "0"},
    {"FirstSeen", "", KeyType::Int, Suffix::None, "0"},
    {"Quality", "", KeyType::Int, Suffix::None, "the engine's current level"},
    {"PhysicsRate", "", KeyType::Int, Suffix::None, "120"},
    {"PhysicsThreads", "", KeyType::Int, Suffix::None, "1"},
    {"SoundMute", "", KeyType::Presence, Suffix::None, "absent"},
    {"", "", KeyType::Presence, Suffix::ObjectName, "absent"},
    {"", "EverSave", KeyType::Presence, Suffix::ObjectName, "absent"},
    {"Language", "", KeyType::String, Suffix::None, "\"ENG\""},
    {"C_UID", "", KeyType::String, Suffix::None, "\"\""},
    {"MyNick", "", KeyType::String, Suffix::None, "\"\""},
    {"ServerURL", "", KeyType::String, Suffix::None, "\"\""},
    {"UserID", "", KeyType::Int, Suffix::None, "0"},
    {"PlayerSkin", "", KeyType::Int, Suffix::None, "0"},
    {"PlayerPet", "", KeyType::Int, Suffix::None, "-1"},
};

// Folds a row into one line, so that a change in any part makes two rows unequal and a failure
// shows the whole row. The quotes make trailing blanks visible, as in "Record/ ".
std::string describe(const std::string& name, const std::string& postfix, KeyType type, Suffix suffix,
                     const std::string& def) {
    std::ostringstream o;
    o << '"' << name << "\" suffix " << static_cast<int>(suffix) << " \"" << postfix << "\" type "
      << static_cast<int>(type) << " default " << def;
    return o.str();
}

TEST(SavedDataRegister, EveryKeyKeepsItsNameTypeAndDefault) {
    // Multisets ignore the order of the rows but keep repeats, so a key registered twice still
    // differs from the table.
    std::multiset<std::string> expected, actual;
    for (const auto& p : kPinned) expected.insert(describe(p.name, p.postfix, p.type, p.suffix, p.def));
    for (const auto& k : saved::keys())
        actual.insert(describe(k.name, k.postfix, k.type, k.suffix, k.defaultText));
    EXPECT_EQ(actual, expected);
}

TEST(SavedDataRegister, NoKeyIsListedTwiceOrReusesAPackageKey) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& k : saved::keys()) {
        // The type is not part of the id, so one name registered under two types counts as listed
        // twice. The '#' keeps name and postfix apart.
        const auto id = std::make_pair(k.name + "#" + k.postfix, std::to_string(static_cast<int>(k.suffix)));
        EXPECT_TRUE(seen.insert(id).second) << k.name << " is listed twice";
        for (const auto& foreign : saved::packageKeys())
            EXPECT_FALSE(k.suffix == Suffix::None && k.name == foreign)
                << foreign << " belongs to the vehicle package";
    }
}

// The exact keys that built names produce: the blanks are part of the key.
TEST(SavedDataRegister, PatternKeysKeepTheirExactSpelling) {
    // A lost blank would make saved values unreachable: "Record/10" and "Record/ 10" are two
    // different keys.
    const std::pair<std::string, const char*> cases[] = {
        {saved::BoughtCar(3).name(), "BoughtCar/3"},
        {saved::BoughtCar(14).name(), "BoughtCar/14"},
        {saved::IsRewardedCar(7).name(), "IsRewardedCar7"},
        {saved::Record(10).name(), "Record/ 10"},
        {saved::DriftScoreRecord(21).name(), "DscoreHS21"},
        {saved::DriftTimeRecord(21).name(), "DtimeHS21"},
        {saved::ChaosScoreRecord(2).name(), "ChaosScoreHS2"},
        {saved::Spoiler("Hatch").name(), "Spoiler / Hatch"},
        {saved::BackBumper("Hatch").name(), "BackBumper / Hatch"},
        {saved::FrontBumper("Hatch").name(), "FrontBumper / Hatch"},
        {saved::Roof("Hatch").name(), "Roof / Hatch"},
        {saved::Wheels("Hatch").name(), "Wheels / Hatch"},
        {saved::Toggle("Fog").name(), "Fog"},
        {saved::ToggleEverSaved("Fog").name(), "FogEverSave"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
    EXPECT_EQ(saved::Record(10).defaultValue(), 9999999);
    EXPECT_EQ(saved::DriftTimeRecord(3).defaultValue(), -1.f);
    // The settings toggle "SoundMute" and the volume manager's mute test meet on one key.
    EXPECT_EQ(saved::Toggle("SoundMute").name(), saved::SoundMute.name());
    EXPECT_EQ(saved::SoundMute.name(), GlobalVolumeManager::MUTECODE);
}

// Values reach the store with the registered type and come back; absent keys read the default.
TEST(SavedDataRegister, AccessorsWriteTheRegisteredTypeAndReadDefaults) {
    testing_support::Harness h;
    EXPECT_EQ(saved::Enemies.get(), 8);
    EXPECT_EQ(saved::Volume.get(), 0.5f);
    EXPECT_EQ(saved::Language.get(), "ENG");
    EXPECT_EQ(saved::PlayerPet.get(), -1);
    // Quality has no fixed default, so the caller supplies the fallback; nothing is stored yet and
    // 3 comes back.
    EXPECT_EQ(saved::Quality.getOr(3), 3);

    saved::Money.set(250);
    saved::Volume.set(0.75f);
    saved::Language.set("DE");
    // A presence key takes no value: what counts is that the key exists. The store holds it as a
    // string, as the type table below expects.
    saved::SoundMute.set();
    saved::DriftTimeRecord(12).set(4.5f);
    saved::Spoiler("Hatch").set(2);
    std::map<std::string, PrefType> types;
    // All entries are collected, not just the six written above, so a getter that stored its
    // default while reading would show up as an extra key.
    for (const auto& e : h->prefs().entries()) types[e.key] = e.type;
    const std::map<std::string, PrefType> expected = {
        {"Money", PrefType::Int},        {"Volume", PrefType::Float},    {"Language", PrefType::String},
        {"SoundMute", PrefType::String}, {"DtimeHS12", PrefType::Float}, {"Spoiler / Hatch", PrefType::Int},
    };
    EXPECT_EQ(types, expected);
    EXPECT_EQ(h->prefs().getInt("Money"), 250);
    EXPECT_EQ(saved::Spoiler("Hatch").get(), 2);
    EXPECT_EQ(saved::Spoiler("Hatch ").get(), 0) << "another car name is another key";
    EXPECT_EQ(saved::Quality.getOr(3), 3);

    // A flag is on only at 1, and a key held as another type reads as absent.
    saved::IsPolice.set(2);
    EXPECT_FALSE(saved::IsPolice.isOn());
    saved::IsPolice.set(1);
    EXPECT_TRUE(saved::IsPolice.isOn());
    // Goes past the accessor to put a float under an integer key; get() then gives the default 8,
    // not 3.
    h->prefs().setFloat("Enemies", 3.f);
    EXPECT_EQ(saved::Enemies.get(), 8);

    saved::SoundMute.erase();
    EXPECT_FALSE(saved::SoundMute.present());
}

TEST(SavedDataMoney, AdditionsSaturateAtTheIntegerLimits) {
    struct Case {
        int32_t balance;
        int64_t amount;
        int32_t expected;
    };
    // In the second row only 5 of the 10 fit, so the sum stops at INT_MAX. The low 32 bits of the
    // last amount, 2^40, are all zero: cut to 32 bits it would add nothing, so it has to stay
    // 64-bit until the sum is clamped.
    const Case cases[] = {
        {100, 250, 350},
        {INT_MAX - 5, 10, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN + 1, -10, INT_MIN},
        {5, -20, -15},
        {0, int64_t{1} << 40, INT_MAX},
    };
    for (const auto& c : cases) {
        testing_support::Harness h;
        saved::Money.set(c.balance);
        EXPECT_EQ(saved::addMoney(c.amount), c.expected) << c.balance << " + " << c.amount;
        EXPECT_EQ(h->prefs().getInt("Money"), c.expected);
    }
}

TEST(SavedDataMoney, SpendingNeedsTheWholePrice) {
    struct Case {
        int32_t balance;
        int32_t price;
        bool paid;
        int32_t after;
    };
    // A balance equal to the price is enough, one short is not, and a refusal leaves the balance
    // alone. A price of 0 is refused at -50, and so is a price of -5, which would add money. In
    // the last row the difference is -4294967295, which wraps to 1 in 32 bits and would look like
    // enough.
    const Case cases[] = {
        {1000, 400, true, 600}, {400, 400, true, 0},     {399, 400, false, 399},
        {-50, 0, false, -50},   {1000, -5, false, 1000}, {INT_MIN, INT_MAX, false, INT_MIN},
    };
    for (const auto& c : cases) {
        testing_support::Harness h;
        saved::Money.set(c.balance);
        EXPECT_EQ(saved::spendMoney(c.price), c.paid) << c.balance << " - " << c.price;
        EXPECT_EQ(saved::Money.get(), c.after);
    }
}

// Game and scene code go through the register; only it talks to the store by key.
TEST(SavedDataRule, NoGameCodeReadsTheStoreByLiteralKey) {
    namespace fs = std::filesystem;
    // A compile-time path. A missing folder makes the directory iterator throw, so a wrong path
    // fails the test instead of passing with nothing scanned.
    const fs::path root = OPENCITY_SOURCE_DIR;
    for (const char* dir : {"game", "scenes"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            if (!entry.is_regular_file()) continue;
            const fs::path& p = entry.path();
            if (p.extension() != ".cpp" && p.extension() != ".h") continue;
            // rfind with position 0 is a prefix test. The dot limits it to files such as
            // SavedData.h and SavedData.cpp; a SavedDataExtra.cpp would still be scanned.
            if (p.filename().string().rfind("SavedData.", 0) == 0) continue;
            std::ifstream in(p);
            std::string line;
            // This is a plain text search, so a mention in a comment counts too. Lines are
            // numbered from 1 to match an editor.
            for (int n = 1; std::getline(in, line); ++n)
                EXPECT_EQ(line.find("Prefs::"), std::string::npos)
                    << fs::relative(p, root).string() << ":" << n << " uses the store directly: " << line;
        }
    }
}

}  // namespace
