/*
 * Checks the default quality levels and how QualitySettings moves between them. setLevel picks a
 * level and says whether costly changes may be made now; renderQuality then reports what to draw
 * with, using the shadow map actually in effect instead of the one the level asks for.
 */
#include <gtest/gtest.h>

#include "engine/render/RenderSettings.h"

using engine::QualitySettings;

namespace {

TEST(QualitySettingsTest, LevelsGrowInCostFromPerVertexLightToSoftShadows) {
    const auto levels = QualitySettings::defaultLevels();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_FALSE(levels[0].render.perPixelLighting);
    EXPECT_FALSE(levels[0].render.shadows);
    EXPECT_TRUE(levels[1].render.perPixelLighting);
    EXPECT_FALSE(levels[1].render.specular);
    EXPECT_FALSE(levels[1].render.shadows);
    EXPECT_TRUE(levels[2].render.shadows && levels[2].render.softShadows && levels[2].render.specular);
    EXPECT_GT(levels[2].render.shadowMapSize, 0);
    EXPECT_GT(levels[2].shadowDistance, 0.f);
}

struct SwitchCase {
    const char* what;
    int from;
    int to;
    bool expensive;
    int mapInEffect;
    bool pending;
};

// Only an expensive switch builds or frees the shadow map; a level with shadows always gets one.
TEST(QualitySettingsTest, CheapSwitchesKeepTheShadowMapAsItIs) {
    // In the first row the cheap switch turns shadows off yet keeps the 2048 map and leaves a
    // change pending. The second row, the same move made expensive, frees the map (0) and leaves
    // nothing pending.
    const SwitchCase cases[] = {
        {"high to low, cheap", 2, 0, false, 2048, true},
        {"high to low, expensive", 2, 0, true, 0, false},
        {"medium to high, cheap: the first map is built", 1, 2, false, 2048, false},
        {"low to medium, cheap", 0, 1, false, 0, false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        QualitySettings q;
        q.setLevel(c.from);
        q.setLevel(c.to, c.expensive);
        EXPECT_EQ(q.level, c.to);
        EXPECT_EQ(q.shadowMapSizeInEffect(), c.mapInEffect);
        EXPECT_EQ(q.renderQuality().shadowMapSize, c.mapInEffect);
        EXPECT_EQ(q.renderQuality().shadows, c.to == 2);
        EXPECT_EQ(q.expensiveChangesPending(), c.pending);
    }
}

TEST(QualitySettingsTest, LevelsOutsideTheListAreClamped) {
    QualitySettings q;
    q.setLevel(9);
    EXPECT_EQ(q.level, 2);
    q.setLevel(-4);
    EXPECT_EQ(q.level, 0);
    q.levels.clear();
    q.setLevel(1);
    // With no levels there is no range to clamp to: the index falls back to 0, currentLevel gives
    // null and renderQuality must still answer.
    EXPECT_EQ(q.level, 0);
    EXPECT_EQ(q.currentLevel(), nullptr);
    EXPECT_FALSE(q.renderQuality().shadows);
}

}  // namespace
