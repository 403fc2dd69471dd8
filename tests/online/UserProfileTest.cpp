/*
 * Checks the player profile and the network settings against stored data. The profile tests seed
 * Prefs, Secrets or the device override first and only then construct a UserProfile or call its
 * static functions, because results depend on what is stored at that moment. A Harness created at
 * the start of a test or loop pass keeps stored values of one case from reaching the next. The
 * NetConfig test feeds answer strings to Setup and compares the static settings and the log.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/Prefs.h"
#include "game/online/NetConfig.h"
#include "game/online/UserProfile.h"
#include "game/services/Platform.h"
#include "tests/support/Harness.h"

namespace {

using engine::Prefs;
using engine::Secrets;

// The nickname alphabet as the test expects it: w and y count as vowels, while f and n belong to
// neither set, so a name containing them fails.
constexpr std::string_view kVowels = "aweyuio";
constexpr std::string_view kConsonants = "qrtpsdghjklzxcvbm";

TEST(UserProfileTest, SavedNicknameOfAtMostOneCharacterIsReplaced) {
    struct Case {
        const char* saved;  // nullptr: no key
        bool kept;
    };
    for (Case c :
         {Case{nullptr, false}, Case{"", false}, Case{"a", false}, Case{"ab", true}, Case{"Player7", true}}) {
        SCOPED_TRACE(c.saved ? c.saved : "<absent>");
        testing_support::Harness h;
        // An absent key and an empty string are separate cases, so null must skip the write.
        if (c.saved) Prefs::setString("MyNick", c.saved);
        UserProfile p;
        if (c.kept) {
            EXPECT_EQ(p.NickName, c.saved);
        } else {
            EXPECT_EQ(p.NickName.size(), 7u);
            EXPECT_EQ(Prefs::getString("MyNick"), p.NickName);  // saved at once
        }
    }
}

TEST(UserProfileTest, ProfileTextAndAuthData) {
    testing_support::Harness h;
    Prefs::setString("MyNick", "bob");
    Prefs::setInt("SelectedCar", 3);
    UserProfile p;
    // PlayerPet is unset here, which gives the -1 in third place; the auth data is the '|' profile
    // followed by a fixed tail.
    EXPECT_EQ(p.GetAuthData(), "bob|3|-1|1%0|");
    EXPECT_EQ(p.GetProfile(' '), "bob 3 -1 1");
    Prefs::setInt("PlayerPet", 4);
    // Builds a new profile after the key changes, so the result does not depend on when an
    // existing one reads it.
    EXPECT_EQ(UserProfile().GetProfile('|'), "bob|3|4|1");
}

TEST(UserProfileTest, ThePlatformNumberFollowsTheDevice) {
    // Only Android and iOS have numbers of their own. With nullopt no device is forced, and the
    // machine running the tests is expected to yield 1.
    const std::pair<std::optional<DeviceKind>, int32_t> cases[] = {{std::nullopt, 1},
                                                                   {DeviceKind::Desktop, 1},
                                                                   {DeviceKind::Web, 1},
                                                                   {DeviceKind::Android, 2},
                                                                   {DeviceKind::IOS, 3}};
    for (const auto& [kind, number] : cases) {
        testing_support::Harness h;
        Prefs::setString("MyNick", "bob");
        PlatformDetector::setOverride(kind);
        EXPECT_EQ(UserProfile().PlatfromID, number);
        EXPECT_EQ(UserProfile().GetProfile('|'), "bob|0|-1|" + std::to_string(number));
    }
}

TEST(UserProfileTest, NicknamesAlternateInRunsOfOneOrTwo) {
    testing_support::Harness h;
    std::set<char> seen;
    std::set<std::string> names;
    int startsWithVowel = 0;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        const std::string nick = UserProfile::GenerateNickname();
        ASSERT_EQ(nick.size(), 7u) << nick;
        names.insert(nick);
        int run = 0;
        bool lastVowel = false;
        for (size_t k = 0; k < nick.size(); ++k) {
            const bool vowel = kVowels.find(nick[k]) != std::string_view::npos;
            ASSERT_TRUE(vowel || kConsonants.find(nick[k]) != std::string_view::npos) << nick;
            // Length of the current run of one kind. "aeq" gives 1, 2, 1 and passes; "aew" reaches
            // 3 and fails, since w is a vowel here.
            run = (k > 0 && vowel == lastVowel) ? run + 1 : 1;
            ASSERT_LE(run, 2) << nick;
            lastVowel = vowel;
            seen.insert(nick[k]);
        }
        startsWithVowel += kVowels.find(nick[0]) != std::string_view::npos;
    }
    EXPECT_EQ(seen.size(), kVowels.size() + kConsonants.size());  // every letter of both sets turns up
    // Accepts 1200 to 1800 vowel starts out of 3000. Drawing the first letter evenly from all 24
    // letters would give about 875 and fail, so the kind must be chosen before the letter.
    EXPECT_NEAR(startsWithVowel, n / 2, n / 10);                  // a fair first choice
    EXPECT_GT(names.size(), static_cast<size_t>(n * 0.95));       // not the same few names
}

TEST(UserProfileTest, IdentifierIsMadeOnceInTheSecretStore) {
    // Declared outside the block so that it outlives the first harness, which must be gone before
    // the second one is created.
    std::string first;
    {
        testing_support::Harness h;
        first = UserProfile::GetRandomIdentifier();
        ASSERT_EQ(first.size(), 24u);
        EXPECT_EQ(first.find_first_not_of(UserProfile::Chars), std::string::npos);
        EXPECT_EQ(Secrets::get("C_UID"), first);
        EXPECT_FALSE(Prefs::hasKey("C_UID"));
        // A repeated call has to return the stored value rather than generate another one.
        EXPECT_EQ(UserProfile::GetRandomIdentifier(), first);
        EXPECT_EQ(UserProfile::GetLogin(), first);
    }
    testing_support::Harness other;  // another installation
    EXPECT_NE(UserProfile::GetRandomIdentifier(), first);
}

TEST(UserProfileTest, StoredIdentifiersAreKeptExtendedOrMoved) {
    struct Case {
        const char* secret;  // nullptr: none
        const char* pref;    // an old clear copy in the preferences; nullptr: none
        size_t length;
        const char* prefix;
    };
    // A short secret keeps its text and gains 24 characters, so 5 + 24 = 29. If both stores hold a
    // value, the secret one wins.
    const Case cases[] = {
        {"ABCDEFGHIJ", nullptr, 10, "ABCDEFGHIJ"},  // ten characters: unchanged
        {"ABCDE", nullptr, 29, "ABCDE"},            // short: extended, not replaced
        {nullptr, "OLDPLAYERID123456789XYZ0", 24, "OLDPLAYERID123456789XYZ0"},  // moved
        {"SECRETWINS1234", "STALECOPY12345", 14, "SECRETWINS1234"},             // clear copy dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        testing_support::Harness h;
        if (c.secret) Secrets::set("C_UID", c.secret);
        if (c.pref) Prefs::setString("C_UID", c.pref);
        const std::string id = UserProfile::GetRandomIdentifier();
        EXPECT_EQ(id.size(), c.length);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(id.rfind(c.prefix, 0), 0u);
        EXPECT_EQ(Secrets::get("C_UID"), id);
        EXPECT_FALSE(Prefs::hasKey("C_UID"));
    }
}

TEST(NetConfigTest, SetupParsesAndClamps) {
    struct Case {
        const char* answer;
        float delay;
        int ticks;
        int buffering;
        std::vector<const char*> lines;
    };
    // Fields are milliseconds, ticks and buffering, split by '%'. The delay is clamped to 0.05..20
    // s, so 10 ms becomes 0.05; ticks to 1..30 and buffering to 1..5. An unreadable delay gives 2
    // s, while an unreadable tick or buffering field ends at its minimum, 1. With fewer than three
    // fields all defaults apply: 2, 12, 2. A fourth field is ignored.
    const Case cases[] = {
        {"500%10%3", 0.5f, 10, 3, {"Net config: 500%10%3"}},
        {"10%0%9",
         0.05f,
         1,
         5,
         {"Clamp ReportingDelay to:0.05", "Clamp TransformTicks to:1", "Clamp BufferingMult to:5"}},
        {"x%10%3", 2.f, 10, 3, {}},
        {"500%x%3", 0.5f, 1, 3, {"Clamp TransformTicks to:1"}},
        {"500%10%y", 0.5f, 10, 1, {"Clamp BufferingMult to:1"}},
        {"99999999999%12%2", 2.f, 12, 2, {}},  // out of int32: not a number
        {"-5%40%-1", 0.05f, 30, 1, {"Clamp TransformTicks to:30"}},
        {"30000%1%1%extra", 20.f, 1, 1, {"Clamp ReportingDelay to:20"}},
        {"500%10", 2.f, 12, 2, {"Cannot setup from str:500%10"}},
        {"", 2.f, 12, 2, {"Cannot setup from str:"}},
        {" 500%10%3", 2.f, 10, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        testing_support::Harness h;
        NetConfig::Setup(c.answer);
        EXPECT_FLOAT_EQ(NetConfig::ReportingDelay, c.delay);
        EXPECT_EQ(NetConfig::TransformTicks, c.ticks);
        EXPECT_EQ(NetConfig::BufferingMult, c.buffering);
        // The listed lines must appear, but others may too: "-5%40%-1" names just the tick clamp
        // although other fields are also limited.
        for (const char* line : c.lines) EXPECT_TRUE(h.logged(line)) << line;
        // Compared through string_view because comparing two char pointers would compare
        // addresses, not text.
        if (std::string_view(c.answer) == "500%10%3") {
            EXPECT_FALSE(h.logged("Clamp"));
        }
    }
}

}  // namespace
