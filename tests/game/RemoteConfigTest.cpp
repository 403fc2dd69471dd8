/*
 * Feeds answer strings to RemoteConfig and checks what a caller can then read. The parser is
 * tested alone first: it either returns entries or fills in a reason. The second test goes through
 * Apply, which changes the live values only if the whole answer parses, and then reads them with
 * GetInt, whose second argument comes back when no usable number is held.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/services/RemoteConfig.h"
#include "tests/support/Harness.h"

namespace {

TEST(RemoteConfigTest, ParsesWellFormedAnswersAndRefusesTheRestWithAReason) {
    struct Case {
        const char* what;
        std::string answer;
        bool ok;
        size_t entries;
        const char* reason;
    };
    // The oversized row has no '=' either, yet the length must be the reason given, so the size
    // check has to come before the split into entries.
    const Case cases[] = {
        {"empty", "", true, 0, ""},
        {"one", "config_version=1", true, 1, ""},
        {"several, empty value", "a=1&motd=Drive safe, have fun&b.c-d_e=", true, 3, ""},
        {"value with '='", "url=a=b", true, 1, ""},
        {"no '='", "novalue", false, 0, "entry without '='"},
        {"trailing '&'", "a=1&", false, 0, "entry without '='"},
        {"empty key", "=1", false, 0, "bad key length"},
        {"key too long", std::string(41, 'k') + "=1", false, 0, "bad key length"},
        {"bad key", "a b=1", false, 0, "bad key"},
        {"value too long", "k=" + std::string(201, 'v'), false, 0, "value too long for k"},
        {"control byte", "k=\x01", false, 0, "bad value for k"},
        {"non-ASCII", "k=\xC3\xA9", false, 0, "bad value for k"},
        {"key twice", "a=1&a=2", false, 0, "key twice: a"},
        {"oversized", std::string(RemoteConfig::kMaxAnswerBytes + 1, 'a'), false, 0, "answer of 4097 bytes"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto parsed = RemoteConfig::Parse(c.answer, &why);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.what << ": " << why;
        if (c.ok)
            EXPECT_EQ(parsed->size(), c.entries) << c.what;
        else
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    std::string many;
    // The bound is inclusive, so with a limit of 64 the loop writes k0 to k64, which is 65
    // entries, one too many.
    for (size_t i = 0; i <= RemoteConfig::kMaxEntries; ++i)
        many += (i ? "&k" : "k") + std::to_string(i) + "=1";
    std::string why;
    EXPECT_FALSE(RemoteConfig::Parse(many, &why));
    EXPECT_NE(why.find("more than 64 entries"), std::string::npos) << why;
}

TEST(RemoteConfigTest, ApplyKeepsTheLastGoodAnswerAndReadsTypedValues) {
    testing_support::Harness h;
    EXPECT_FALSE(RemoteConfig::Loaded());
    EXPECT_EQ(RemoteConfig::GetInt("gap", 60), 60);
    ASSERT_TRUE(RemoteConfig::Apply("gap=45&neg=-3&big=99999999999&word=ten&blank="));
    EXPECT_TRUE(RemoteConfig::Loaded());
    EXPECT_EQ(RemoteConfig::GetInt("gap", 60), 45);
    EXPECT_EQ(RemoteConfig::GetInt("neg", 0), -3);
    // 99999999999 does not fit in an int, so the fallback 7 comes back, not a clamped or wrapped
    // number.
    EXPECT_EQ(RemoteConfig::GetInt("big", 7), 7) << "out of range";
    EXPECT_EQ(RemoteConfig::GetInt("word", 7), 7);
    EXPECT_EQ(RemoteConfig::GetInt("blank", 7), 7);
    EXPECT_EQ(RemoteConfig::GetString("word", ""), "ten");
    EXPECT_FALSE(RemoteConfig::Apply("gap=1&gap=2"));
    EXPECT_TRUE(h.loggedError("Remote config: malformed answer ignored (key twice: gap)"));
    EXPECT_EQ(RemoteConfig::GetInt("gap", 60), 45) << "a refused answer changes nothing";
    h.restart();
    EXPECT_FALSE(RemoteConfig::Loaded()) << "a fresh start has no remote values";
}

}  // namespace
