/*
 * Checks that the registered scene list matches a pinned table of build indices and names. The
 * test registers the scenes in a fresh harness and compares both sides as sets, so the order of
 * registration is free.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/Scene.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"

namespace {

// Records are keyed by build index: every row here is permanent.
const std::pair<int, const char*> kPinnedScenes[] = {
    {0, "Launch"},     {1, "FirstRun"},       {2, "Garage"},    {3, "3_Free-Race"},
    {4, "4_FreeShop"}, {5, "5_FreeTuning"},   {6, "6_Shop"},    {7, "7_Tuning"},
    {8, "FreeMap"},    {9, "___ShopTuning"},  {10, "Racing_0"}, {11, "Racing_1"},
    {12, "Racing_2"},  {13, "Racing_3"},      {14, "Racing_4"}, {15, "Racing_5"},
    {16, "Racing_6"},  {17, "Racing_7"},      {18, "Drift_0"},  {19, "Destructive_0"},
    {20, "Drift_1"},   {21, "Destructive_1"}, {22, "Drift_2"},  {23, "Destructive_2"},
    {24, "Drift1"},    {25, "Destruction1"},  {26, "Drift2"},   {27, "Destruction2"},
};

TEST(SceneTable, EverySceneKeepsItsNameAndBuildIndex) {
    testing_support::Harness h;
    scenes::registerScenes(h->sceneList());
    // Needed beside the comparison below: a set drops a pair that is added twice, so a repeated
    // row would not show there.
    EXPECT_FALSE(h.loggedError("duplicate scene"));
    // Names are copied into std::string so that their text is compared, not their pointers.
    std::set<std::pair<int, std::string>> actual, expected;
    for (const auto& def : h->sceneList().all()) {
        actual.insert({def.buildIndex, def.name});
        EXPECT_TRUE(def.build) << def.name << " has no builder";
    }
    for (const auto& [index, name] : kPinnedScenes) expected.insert({index, name});
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(h->sceneList().byIndex(0)->name, "Launch");
    EXPECT_EQ(h->sceneList().byIndex(1)->name, "FirstRun");
    EXPECT_EQ(h->sceneList().byIndex(8)->name, "FreeMap");
}

}  // namespace
