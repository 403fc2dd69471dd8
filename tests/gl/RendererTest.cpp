/*
 * Draws small scenes and checks them in two ways: by the colour of chosen pixels in the image that
 * draw() returns, and by the counters in renderer().stats(), which describe the latest draw. A
 * test fills the fixture's frame, draws, then reads back; tables of cases run through one loop
 * that calls frame.clear() first. Several tests set the sun, ambient or shadow distance once
 * before such a loop, so they depend on clear() dropping items and lights but keeping those
 * settings. Items hold pointers to meshes and materials, which therefore have to outlive the draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/RenderSettings.h"
#include "tests/gl/GlFixture.h"

namespace engine::gl::test {
namespace {

// Linear blend from a at t = 0 to b at t = 1, with alpha fixed at 1. Half fog on the red box gives
// red 0.8 + (0.2 - 0.8) * 0.5 = 0.5, green 0.35 and blue 0.55.
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// The renderer's share of one of the engine's default quality levels.
RenderQuality level(int n) {
    return QualitySettings::defaultLevels().at(static_cast<size_t>(n)).render;
}

// Scale is applied first, about the mesh's own origin, so p stays the centre whatever the scale.
// The 2-unit box placed at z = 5 has its near face at z = 4; with scale 0.2 that face is at z =
// 4.8.
Mat4 placed(Vec3 p, Vec3 scale = Vec3(1)) {
    return glm::scale(glm::translate(Mat4(1), p), scale);
}

// Shared meshes and materials for the tests. They are members, so their addresses stay valid for
// every draw of a test.
class RendererTest : public GlFixture {
protected:
    // Reaches 1 unit from its centre on each axis, so a scale factor is also the half size of the
    // placed box.
    const Mesh box = MeshGen::box({2, 2, 2});
    const Mesh ground = MeshGen::plane(40, 40, 4);
    Material red{"Red"};
    Material white{"White"};

    // Also called in the middle of BadInputIsLoggedAndSkipped to get back to a fresh frame, so it
    // has to work more than once per test.
    void SetUp() override {
        GlFixture::SetUp();
        red.setColor({0.8f, 0.3f, 0.2f, 1});
    }
};

// The face towards the camera takes the sun head on, the equator ambient (its normal is level) and
// nothing else, at every quality level; quality 2 must not shadow a face turned to the sun.
TEST_F(RendererTest, LitBoxAndSkyAtEveryQuality) {
    auto sky = std::make_shared<Material>("Sky", ShaderKind::Sky);
    const Color top{0, 0, 1}, horizon{1, 1, 1}, bottom{0.2f, 0.1f, 0};
    sky->setColor("top", top);
    sky->setColor("horizon", horizon);
    sky->setColor("bottom", bottom);
    for (int quality : {0, 1, 2}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        frame.clear();
        frame.quality = level(quality);
        frame.skybox = sky;
        frame.camera.clearToSkybox = true;
        frame.ambient.equator = {0.1f, 0.1f, 0.1f};
        frame.addItem(&box, &red, placed({0, 0, 5}));
        const Texture img = draw();
        // Sun 1 plus ambient 0.1 times the base colour: 0.8 * 1.1 = 0.88, 0.3 * 1.1 = 0.33, 0.2 *
        // 1.1 = 0.22.
        EXPECT_TRUE(colorNear(centre(img), {0.88f, 0.33f, 0.22f}));
        // Row 0 is the top of the image. The local level hides the level() helper for the rest of
        // the loop body, so the quality has to be set above this line.
        const Color up = img.pixel(kSize / 2, 0), level = img.pixel(0, kSize / 2),
                    down = img.pixel(kSize / 2, kSize - 1);
        // The sky blends between its bands, and the image edge need not reach the pure top colour,
        // so the test only asks which band is nearer.
        EXPECT_LT(distance(up, top), distance(up, horizon));
        EXPECT_TRUE(colorNear(level, horizon, 0.12f));
        EXPECT_LT(distance(down, bottom), distance(down, horizon));
    }
    // The frame still holds the skybox and the box here; the flag alone has to switch the
    // background to the clear colour.
    frame.camera.clearToSkybox = false;
    frame.camera.clearColor = {0, 0.5f, 0};
    EXPECT_TRUE(colorNear(draw().pixel(kSize / 2, 0), {0, 0.5f, 0}));
}

TEST_F(RendererTest, TrilightAmbientFollowsTheNormal) {
    frame.sun.enabled = false;
    // One pure channel per band, so a wrong normal shows at once: blue for up, green for level,
    // red for down. The white material leaves the ambient colour unchanged.
    frame.ambient = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 1.f};
    aim({0, 12, -8}, {0, 0, 0});  // sees the tops and the front of the lower box
    frame.addItem(&box, &white, placed({0, 0, 0}));
    // The box spans y = 4 to 6, and the face at y = 6 is the mesh's bottom. Its normal has to go
    // through the model matrix: left as it is in the mesh it would point down and show red. The
    // negative scale also reverses the triangle winding, so the visible faces must not be culled
    // as back faces.
    frame.addItem(&box, &white, placed({0, 5, 0}, {1, -1, 1}));  // mirrored: its bottom now faces up
    const Texture img = draw();
    EXPECT_TRUE(colorNear(at(img, project({0, 1, 0})), {0, 0, 1}));   // top: sky
    EXPECT_TRUE(colorNear(at(img, project({0, 0, -1})), {0, 1, 0}));  // front: equator
    EXPECT_TRUE(colorNear(at(img, project({0, 6, 0})), {0, 0, 1}));   // mirrored top still lit as a top
}

TEST_F(RendererTest, LinearFogByDistance) {
    const Color lit{0.8f, 0.3f, 0.2f}, fog{0.2f, 0.4f, 0.9f};
    struct Case {
        float faceDistance, start, end, expectedFog;
    };
    // The fog share is (distance - start) / (end - start), held to 0..1. A face at 50 with fog
    // from 40 to 60 gets 10 / 20 = 0.5; one at 4 is before the start of 10 and gets 0; one at 150
    // is past the end of 100 and gets 1.
    const Case cases[] = {{4, 10, 100, 0.f}, {79, 0, 100, 0.79f}, {50, 40, 60, 0.5f}, {150, 0, 100, 1.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("face at " + std::to_string(c.faceDistance));
        frame.clear();
        frame.fog = {true, fog, c.start, c.end};
        const float half = c.faceDistance / 4;  // the box fills the same part of the view at any distance
        // The centre lies half a box behind the face. For a face at 4 the half size is 1 and the
        // centre 5; for a face at 79 they are 19.75 and 98.75.
        frame.addItem(&box, &red, placed({0, 0, c.faceDistance + half}, Vec3(half)));
        EXPECT_TRUE(colorNear(centre(draw()), mix(lit, fog, c.expectedFog), 6.f / 255.f));
    }
}

TEST_F(RendererTest, FrustumCullingCounts) {
    struct Case {
        const char* what;
        Mat4 model;
        int drawn, culled;
    };
    // One item per case, so it is either drawn or culled. The box around the camera has its centre
    // at the eye and half its volume behind it, and must still count as visible. The rotation is
    // applied before the translation, so that box turns about its own centre at z = 5.
    const Case cases[] = {
        {"in front", placed({0, 0, 5}), 1, 0},
        {"behind", placed({0, 0, -5}), 0, 1},
        {"past the far plane", placed({0, 0, 250}), 0, 1},
        {"off to the side", placed({40, 0, 5}), 0, 1},
        {"around the camera", placed({0, 0, 0}, Vec3(5)), 1, 0},
        {"rotated into view", glm::rotate(placed({0, 0, 5}), 0.7f, Vec3(1, 1, 0)), 1, 0},
    };
    for (const Case& c : cases) {
        frame.clear();
        frame.addItem(&box, &red, c.model);
        draw();
        EXPECT_EQ(renderer().stats().itemsDrawn, c.drawn) << c.what;
        EXPECT_EQ(renderer().stats().itemsCulled, c.culled) << c.what;
    }
}

TEST_F(RendererTest, EmissionShowsWithoutLight) {
    struct Case {
        ShaderKind shader;
        Color emission;
    };
    for (const Case& c : {Case{ShaderKind::Unlit, {0, 1, 0}}, Case{ShaderKind::Lit, {0, 0, 1}}}) {
        Material m("Glow", c.shader);
        // A black base colour cancels whatever ambient light there is, so only emission can reach
        // the pixel.
        m.setColor({0, 0, 0, 1});
        m.setEmission(c.emission);
        frame.clear();
        frame.sun.enabled = false;
        // The frame keeps the address of m, which dies at the end of this pass; the clear() in the
        // next pass drops the item before anything is drawn again.
        frame.addItem(&box, &m, placed({0, 0, 5}));
        EXPECT_TRUE(colorNear(centre(draw()), c.emission));
    }
}

// The colour grade: off leaves the frame as lit; exposure and tint scale, saturation 0 greys, the
// emission factor brightens glowing surfaces only, and the sky is graded too. A grade with values that
// are not numbers is dropped with a warning.
TEST_F(RendererTest, ColourGradeScalesGreysAndBrightensEmission) {
    Material glow("Glow", ShaderKind::Lit);
    glow.setColor({0, 0, 0, 1});
    glow.setEmission({0.2f, 0.1f, 0.05f});
    auto sky = std::make_shared<Material>("Sky", ShaderKind::Sky);
    // All bands share one colour, so the sky is flat and its top pixel has an exact expected
    // value.
    for (const char* band : {"top", "horizon", "bottom"}) sky->setColor(band, {0.2f, 0.4f, 0.6f});
    struct Case {
        const char* what;
        RenderGrade grade;
        Color box, sky;
    };
    const float nan = std::nanf("");
    // Exposure 2 with tint 0.5 on green turns the box's green 0.1 into 0.1 * 2 * 0.5 = 0.1 and its
    // red 0.2 into 0.4; the sky's blue 0.6 * 2 = 1.2 stops at 1. The emission factor leaves the
    // sky alone. In the last case a factor of 5 would lift the box's red to 1, so expecting 0.2
    // shows that one bad value drops the whole grade, not just that field.
    const Case cases[] = {
        {"off", {}, {0.2f, 0.1f, 0.05f}, {0.2f, 0.4f, 0.6f}},
        {"emission x3", {.enabled = true, .emissionBoost = 3.f}, {0.6f, 0.3f, 0.15f}, {0.2f, 0.4f, 0.6f}},
        {"exposure and tint",
         {.enabled = true, .exposure = 2.f, .tint = {1.f, 0.5f, 1.f}},
         {0.4f, 0.1f, 0.1f},
         {0.4f, 0.4f, 1.f}},
        {"grey", {.enabled = true, .saturation = 0.f}, {0.12f, 0.12f, 0.12f}, {0.37f, 0.37f, 0.37f}},
        {"not a number",
         {.enabled = true, .exposure = nan, .emissionBoost = 5.f},
         {0.2f, 0.1f, 0.05f},
         {0.2f, 0.4f, 0.6f}},
    };
    Log::startCapture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame.clear();
        frame.sun.enabled = false;
        frame.skybox = sky;
        frame.camera.clearToSkybox = true;
        frame.grade = c.grade;
        frame.addItem(&box, &glow, placed({0, 0, 5}));
        const Texture img = draw();
        EXPECT_TRUE(colorNear(centre(img), c.box, 0.03f));
        EXPECT_TRUE(colorNear(img.pixel(kSize / 2, 0), c.sky, 0.05f));
    }
    // Capture covers the draws of all the cases, and one case holds a NaN, so a count of 1 also
    // shows that finite grades do not warn.
    EXPECT_EQ(Log::count("colour grade has non-finite values"), 1u);
    Log::stopCapture();
}

TEST_F(RendererTest, PointAndSpotLightsReachOnlyTheirRange) {
    frame.sun.enabled = false;
    aim({0, 8, -8}, {0, 0, 0});
    struct Case {
        const char* what;
        RenderLight light;
        Vec3 probe;
        bool lit;
    };
    // The light hangs 1 above the ground with range 4. The far probe is sqrt(36 + 1) = 6.08 away,
    // beyond it.
    RenderLight point;
    point.position = {0, 1, 0};
    point.range = 4;
    // The spots copy the point light's position and range, so they differ from it only in type,
    // direction and cone. The probe at x = 2.5 is 2.69 away, well within range, but 68 degrees off
    // the downward axis: only the cone can keep it dark.
    RenderLight spotDown = point;
    spotDown.type = LightType::Spot;
    spotDown.direction = {0, -1, 0};
    spotDown.spotAngleDeg = 60;
    RenderLight spotAway = spotDown;
    spotAway.direction = {0, 1, 0};
    const Case cases[] = {
        {"point, under it", point, {0, 0, 0}, true},
        {"point, out of range", point, {6, 0, 0}, false},
        {"spot, inside the cone", spotDown, {0, 0, 0}, true},
        {"spot, outside the cone", spotDown, {2.5f, 0, 0}, false},
        {"spot, pointing away", spotAway, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        frame.clear();
        frame.lights.push_back(c.light);
        frame.addItem(&ground, &white, Mat4(1));
        const Color p = at(draw(), project(c.probe));
        // The wide gap between the two limits leaves the exact falloff untested. The dark limit
        // needs the sun off and the ambient close to black.
        if (c.lit) {
            EXPECT_GT(p.r, 0.5f) << c.what;
        } else {
            EXPECT_LT(p.r, 0.02f) << c.what;
        }
    }
}

// Eight weak blue lights sit nearer the ground's centre than one red light; with all nine only the
// blue ones are chosen, and dropping a blue one lets the red in. Decoys nearer still, whose range
// stops short of the ground, never take a place. Light order in the frame does not matter.
TEST_F(RendererTest, AnItemTakesItsEightNearestLights) {
    frame.sun.enabled = false;
    aim({0, 8, -8}, {0, 0, 0});
    const Mesh smallGround = MeshGen::plane(4, 4, 1);
    RenderLight redLight;
    redLight.position = {0, 1.5f, 0};
    redLight.color = {1, 0, 0};
    redLight.range = 5;
    // Both orders are tried because a renderer that just took the first eight lights of the list
    // would pass in one of them.
    for (bool redFirst : {true, false}) {
        for (int blueLights : {8, 7}) {
            SCOPED_TRACE(std::to_string(blueLights) + " blue lights, red " + (redFirst ? "first" : "last"));
            frame.clear();
            if (redFirst) frame.lights.push_back(redLight);
            for (int i = 0; i < 8; ++i) {
                // Decoys are 1.2 to 1.39 from the ground's centre, nearer than the red light at
                // 1.5, but reach only 1 and so never touch the ground. Picked by distance alone,
                // one would fill the eighth place beside seven blue lights and keep the red one
                // out.
                RenderLight decoy;
                decoy.position = {0.1f * i, 1.2f, 0};
                decoy.range = 1;
                frame.lights.push_back(decoy);
            }
            for (int i = 0; i < blueLights; ++i) {
                RenderLight l;
                // A ring of radius 0.5 at height 0.5, about 0.71 from the centre. Steps of 0.8
                // radians end at 5.6 for the eighth light, short of a full turn, so no two share a
                // position.
                l.position = {std::cos(i * 0.8f) * 0.5f, 0.5f, std::sin(i * 0.8f) * 0.5f};
                l.color = {0, 0, 1};
                l.intensity = 0.05f;
                l.range = 3;
                frame.lights.push_back(l);
            }
            if (!redFirst) frame.lights.push_back(redLight);
            frame.addItem(&smallGround, &white, Mat4(1));
            const Color p = at(draw(), project({0, 0, 0}));
            EXPECT_GT(p.b, 0.05f);
            // Blue lights have no red part and decoys do not reach the ground, so the red channel
            // tells whether the red light was chosen.
            if (blueLights == 8) {
                EXPECT_LT(p.r, 0.02f) << "the farthest of nine lights was used";
            } else {
                EXPECT_GT(p.r, 0.5f) << "the red light is among the eight nearest";
            }
        }
    }
}

TEST_F(RendererTest, QualityTwoCastsTheSunShadow) {
    aim({0, 8, -12}, {0, 0, 2});
    frame.sun.direction = glm::normalize(Vec3(0.3f, -1, 0.2f));
    frame.ambient.sky = {0.2f, 0.2f, 0.2f};
    frame.shadowDistance = 40;
    const Vec3 boxCentre{0, 3, 0};
    // Follows the sun's travel from the box centre down to y = 0. Dividing by the y part cancels
    // the normalisation: 3 * (0.3, -1, 0.2) moves the point to (0.9, 0, 0.6).
    const Vec3 shadowCentre = boxCentre + frame.sun.direction * (3.f / -frame.sun.direction.y);
    const Vec3 beside = shadowCentre + Vec3(-6, 0, 0);
    for (int quality : {1, 2}) {
        frame.clear();
        frame.quality = level(quality);
        frame.addItem(&ground, &white, Mat4(1));
        // Flattened to a half height of 0.25, the box stays above the line of sight from the
        // camera to the shadow's centre and does not hide it.
        frame.addItem(&box, &white, placed(boxCentre, {1, 0.25f, 1}));
        const Texture img = draw();
        const Color shaded = at(img, project(shadowCentre)), lit = at(img, project(beside));
        // Sun at 0.94 for this slope plus 0.2 ambient reaches full white, while shadowed ground
        // keeps only the ambient, well under half.
        EXPECT_GT(lit.r, 0.9f) << "quality " << quality;
        if (quality == 2) {
            EXPECT_LT(shaded.r, 0.5f * lit.r);
            EXPECT_GT(renderer().stats().shadowDrawCalls, 0);
            EXPECT_EQ(renderer().stats().shadowCasters, 2);
        } else {
            // Without a shadow both points lie on the same flat ground with the same normal, so
            // they must match.
            EXPECT_TRUE(colorNear(shaded, lit));
            EXPECT_EQ(renderer().stats().shadowDrawCalls, 0);
        }
    }
}

// Per-pixel light lays down the depth of what covers much of the view first, batched by mesh alone
// (materials do not matter to depth); small or far items and per-vertex light skip it. Either way
// the nearer box hides the farther one.
TEST_F(RendererTest, DepthPrepassTakesTheItemsThatCoverMuch) {
    Material blue("Blue");
    blue.setColor({0.2f, 0.3f, 0.8f, 1});
    struct Case {
        const char* what;
        int quality;
        float scale;
        int prepassDrawCalls;
    };
    // Both boxes share a mesh but not a material, so a single prepass call shows that they were
    // batched together. At scale 1 the near face is 1 / 4 of its distance in half size; at scale
    // 0.2 it is 0.2 / 4.8, about 1 / 24.
    const Case cases[] = {
        {"per-pixel, large", 1, 1.f, 1},
        {"per-pixel, small", 1, 0.2f, 0},
        {"per-vertex, large", 0, 1.f, 0},
    };
    for (const Case& c : cases) {
        frame.clear();
        frame.quality = level(c.quality);
        // Listed far first, so only the depth test keeps the near one in front.
        frame.addItem(&box, &blue, placed({0, 0, 8}, Vec3(c.scale)));
        frame.addItem(&box, &red, placed({0, 0, 5}, Vec3(c.scale)));
        const Texture img = draw();
        EXPECT_EQ(renderer().stats().prepassDrawCalls, c.prepassDrawCalls) << c.what;
        const Color p = centre(img);
        EXPECT_GT(p.r, p.b) << c.what << ": the near red box is in front";
    }
}

// Only casters whose shadow can reach the shadowed view go into the map: a tower behind the camera
// counts when a low sun throws its shadow forward and not when it throws it away; a pebble smaller
// than a map texel never counts. The ground is always one of them.
TEST_F(RendererTest, ShadowCastersAreThoseWhoseShadowCanBeSeen) {
    aim({0, 8, -12}, {0, 0, 2});
    frame.shadowDistance = 40;
    frame.quality = level(2);
    struct Case {
        const char* what;
        Vec3 sunTravel;
        Mat4 model;
        int casters;
    };
    // Stands from y = 0 to 10 behind the camera at z = -12. With the sun travelling (0, -1, 1.5)
    // the shadow of its top lands 15 units forward, near z = 0 and in view; with -1.5 it lands
    // near z = -30.
    const Mat4 tower = placed({0, 5, -15}, {1, 5, 1});
    // The count includes the ground, so 2 means that the box casts and 1 that it was left out.
    const Case cases[] = {
        {"in view", {0.3f, -1, 0.2f}, placed({0, 1, 2}), 2},
        {"tower behind, shadow thrown forward", {0, -1, 1.5f}, tower, 2},
        {"tower behind, shadow thrown away", {0, -1, -1.5f}, tower, 1},
        {"pebble in view", {0.3f, -1, 0.2f}, placed({0, 0.01f, 2}, Vec3(0.01f)), 1},
    };
    for (const Case& c : cases) {
        frame.clear();
        frame.sun.direction = glm::normalize(c.sunTravel);
        frame.addItem(&ground, &white, Mat4(1));
        frame.addItem(&box, &white, c.model);
        draw();
        EXPECT_EQ(renderer().stats().shadowCasters, c.casters) << c.what;
    }
}

// The shadow map is built at the frame's size, kept while a size is named even with shadows off (a
// cheap quality switch) and freed at size 0.
TEST_F(RendererTest, ShadowMapFollowsTheNamedSize) {
    frame.shadowDistance = 40;
    frame.addItem(&ground, &white, Mat4(1));
    struct Step {
        const char* what;
        bool shadows;
        int size;
        int kept;
    };
    // The steps build on each other: the second can only show that the map is kept because the
    // first one made it. The frame is not cleared between them.
    const Step steps[] = {{"shadows at 1024", true, 1024, 1024},
                          {"shadows off, size kept", false, 1024, 1024},
                          {"resized", true, 512, 512},
                          {"freed", false, 0, 0}};
    for (const Step& s : steps) {
        // Starts again from the default level, so the overrides of one step do not carry into the
        // next.
        frame.quality = level(2);
        frame.quality.shadows = s.shadows;
        frame.quality.shadowMapSize = s.size;
        draw();
        EXPECT_EQ(renderer().stats().shadowMapSize, s.kept) << s.what;
        EXPECT_EQ(renderer().stats().shadowDrawCalls > 0, s.shadows) << s.what;
    }
}

TEST_F(RendererTest, TransparentBlendsOverOpaque) {
    frame.sun.enabled = false;
    // The faces towards the camera are level and take the equator colour, so full white ambient
    // shows each material at its own colour.
    frame.ambient.equator = {1, 1, 1};
    Material glass("Glass", ShaderKind::Transparent);
    glass.setColor({0, 1, 0, 0.5f});
    Material back("Back");
    back.setColor({1, 0, 0, 1});
    frame.addItem(&box, &glass, placed({0, 0, 5}));  // listed first, still drawn after the opaque box
    frame.addItem(&box, &back, placed({0, 0, 10}, Vec3(3)));
    // One layer of glass at alpha 0.5: green 1 * 0.5 and red 1 * 0.5. If the glass box's far side
    // were blended too, green would be 0.75 and red 0.25.
    EXPECT_TRUE(colorNear(centre(draw()), {0.5f, 0.5f, 0}));
}

// Boxes right of and above the camera land right of and above the image centre.
TEST_F(RendererTest, ScreenAxesFollowTheCamera) {
    Material blue("Blue", ShaderKind::Unlit);
    blue.setColor({0, 0, 1, 1});
    Material green("Green", ShaderKind::Unlit);
    green.setColor({0, 1, 0, 1});
    frame.camera.rotation = glm::angleAxis(glm::radians(90.f), kUp);  // now looking along +X; right is -Z
    frame.addItem(&box, &blue, placed({10, 0, -2}, Vec3(0.5f)));
    frame.addItem(&box, &green, placed({10, 2, 0}, Vec3(0.5f)));
    const Texture img = draw();
    // Both boxes sit 2 units off the axis at distance 10, which is about 11 pixels here. Rows
    // count down from the top, so above the centre means a smaller y.
    EXPECT_TRUE(colorNear(img.pixel(kSize / 2 + 11, kSize / 2), {0, 0, 1}));
    EXPECT_TRUE(colorNear(img.pixel(kSize / 2, kSize / 2 - 11), {0, 1, 0}));
}

TEST_F(RendererTest, IdenticalItemsAreDrawnInstanced) {
    Material other("Other");
    other.setColor({0.2f, 0.3f, 0.8f, 1});
    // Equal in shape but two separate objects: batches go by the mesh object, not its contents,
    // which is why two meshes need two calls.
    const Mesh boxes[2] = {MeshGen::box({0.8f, 0.8f, 0.8f}), MeshGen::box({0.8f, 0.8f, 0.8f})};
    struct Case {
        const char* what;
        int materials, meshes, drawCalls;
    };
    for (const Case& c :
         {Case{"one material", 1, 1, 1}, Case{"two materials", 2, 1, 2}, Case{"two meshes", 1, 2, 2}}) {
        frame.clear();
        for (int i = 0; i < 100; ++i) {
            // Materials and meshes alternate from item to item, so reaching two calls takes
            // grouping across the whole list, not just joining neighbours.
            const Material* m = (c.materials == 2 && i % 2) ? &other : &red;
            const Mesh* mesh = &boxes[c.meshes == 2 ? i % 2 : 0];
            // A 10 by 10 grid from -5.4 to 5.4 on both axes; boxes 0.8 wide at a spacing of 1.2
            // leave gaps of 0.4. Their front faces are at z = 12 - 0.4 = 11.6, where the probes
            // below aim.
            frame.addItem(mesh, m, placed({(i % 10 - 4.5f) * 1.2f, (i / 10 - 4.5f) * 1.2f, 12}));
        }
        const Texture img = draw();
        EXPECT_EQ(renderer().stats().prepassDrawCalls, 0) << c.what << ": too small to hide much";
        EXPECT_EQ(renderer().stats().drawCalls, c.drawCalls) << c.what;
        EXPECT_EQ(renderer().stats().itemsDrawn, 100) << c.what;
        // Each instance has its own matrix: the first and the last box both show.
        EXPECT_TRUE(colorNear(at(img, project({-4.5f * 1.2f, -4.5f * 1.2f, 11.6f})), {0.8f, 0.3f, 0.2f}))
            << c.what;
        // The last item has i = 99, which is odd, so it takes the second material when there are
        // two.
        EXPECT_TRUE(colorNear(at(img, project({4.5f * 1.2f, 4.5f * 1.2f, 11.6f})),
                              c.materials == 2 ? Color{0.2f, 0.3f, 0.8f} : Color{0.8f, 0.3f, 0.2f}))
            << c.what;
    }
}

TEST_F(RendererTest, ChangedMeshAndTextureAreUploadedAgain) {
    Mesh mesh = MeshGen::box({2, 2, 2});
    mesh.colors.assign(mesh.vertexCount(), Color{1, 1, 0, 1});
    mesh.finish();
    auto tex = std::make_shared<Texture>(1, 2);
    tex->setPixel(0, 0, {1, 0, 0, 1});  // top row
    tex->setPixel(0, 1, {0, 0, 1, 1});
    // Without smoothing, probes 8 pixels above and below the centre read one pure texel each
    // instead of a blend of the two rows.
    tex->setFilter(TextureFilter::Nearest);
    Material textured("Textured", ShaderKind::Unlit);
    textured.setTexture(tex);
    frame.addItem(&mesh, &textured, placed({0, 0, 5}));

    Texture img = draw();
    // One upload for the mesh and one for the texture. The counter covers a single draw, so an
    // unchanged second draw has to report 0.
    EXPECT_EQ(renderer().stats().uploads, 2);
    EXPECT_TRUE(colorNear(img.pixel(kSize / 2, kSize / 2 - 8), {1, 0, 0}));  // yellow vertex colour x texel
    // Blue texel times yellow vertex colour: (0, 0, 1) * (1, 1, 0) is black.
    EXPECT_TRUE(colorNear(img.pixel(kSize / 2, kSize / 2 + 8), {0, 0, 0}));
    draw();
    EXPECT_EQ(renderer().stats().uploads, 0);

    // White vertex colours let the texels through unchanged. The mesh arrays are edited directly
    // and followed by finish(), while the setPixel() further down needs no further call to be
    // noticed.
    mesh.colors.assign(mesh.vertexCount(), Color{1, 1, 1, 1});
    mesh.finish();
    img = draw();
    EXPECT_EQ(renderer().stats().uploads, 1);
    EXPECT_TRUE(colorNear(img.pixel(kSize / 2, kSize / 2 - 8), {1, 0, 0}));  // the image's top is up
    EXPECT_TRUE(colorNear(img.pixel(kSize / 2, kSize / 2 + 8), {0, 0, 1}));

    tex->setPixel(0, 0, {1, 1, 0, 1});
    img = draw();
    EXPECT_EQ(renderer().stats().uploads, 1);
    EXPECT_TRUE(colorNear(img.pixel(kSize / 2, kSize / 2 - 8), {1, 1, 0}));
}

TEST_F(RendererTest, UnusedMeshesAreEvictedOrReleased) {
    // Empties the cache first, so that the counts below are about box alone.
    renderer().releaseAll();
    renderer().setEvictAfterFrames(2);
    frame.addItem(&box, &red, placed({0, 0, 5}));
    draw();
    EXPECT_EQ(renderer().cachedMeshCount(), 1u);
    renderer().release(&box);
    EXPECT_EQ(renderer().cachedMeshCount(), 0u);
    draw();
    // The mesh alone goes up again after release(); the red material has no texture to add to the
    // count.
    EXPECT_EQ(renderer().stats().uploads, 1);
    frame.clear();
    // With a limit of 2, the mesh survives two draws that do not use it and goes in the third.
    draw();
    draw();
    EXPECT_EQ(renderer().cachedMeshCount(), 1u);
    draw();
    EXPECT_EQ(renderer().cachedMeshCount(), 0u);
    // Puts the long limit back so that later draws on this renderer do not evict early. A failed
    // EXPECT does not leave the test, so this line is still reached.
    renderer().setEvictAfterFrames(600);
}

TEST_F(RendererTest, BadInputIsLoggedAndSkipped) {
    Mesh broken = MeshGen::box({1, 1, 1});
    broken.indices[3] = 1000;
    broken.finish();
    Mat4 nanModel(1);
    // glm matrices are indexed by column first, so this is the x part of the translation.
    nanModel[3][0] = std::nanf("");
    struct Case {
        const char* what;
        std::function<void(RenderFrame&)> setUp;
        const char* logged;
        int invalid, drawn;
    };
    // Two kinds of case: a bad item is counted as invalid and not drawn, while a bad camera or
    // shadow setting is logged and the item is drawn all the same.
    const Case cases[] = {
        {"bad index",
         [&](RenderFrame& f) {
             f.addItem(&broken, &red, placed({0, 0, 5}));
         },
         "out of range", 1, 0},
        {"no mesh",
         [&](RenderFrame& f) {
             f.addItem(nullptr, &red, placed({0, 0, 5}));
         },
         "no mesh", 1, 0},
        {"nan matrix", [&](RenderFrame& f) { f.addItem(&box, &red, nanModel); }, "non-finite model", 1, 0},
        {"zero fov",
         [&](RenderFrame& f) {
             f.camera.verticalFovDeg = 0;
             f.addItem(&box, &red, placed({0, 0, 5}));
         },
         "field of view", 0, 1},
        {"far before near",
         [&](RenderFrame& f) {
             f.camera.farPlane = 0.01f;
             f.addItem(&box, &red, placed({0, 0, 5}));
         },
         "far plane", 0, 1},
        {"shadow map size",
         [&](RenderFrame& f) {
             f.quality = level(2);
             f.quality.shadowMapSize = 100000;
             f.addItem(&box, &red, placed({0, 0, 5}));
         },
         "shadow map size 100000", 0, 1},
        {"no material",
         [&](RenderFrame& f) {
             f.addItem(&box, std::span<const Material* const>{}, placed({0, 0, 5}));
         },
         "", 0, 1},
    };
    for (const Case& c : cases) {
        // A fresh frame for each case, so that a bad field of view or far plane does not leak into
        // the next one.
        SetUp();
        c.setUp(frame);
        Log::startCapture();
        // Drawn twice on purpose: the counters below come from the second draw, while the log
        // count spans both and so catches a message repeated per frame.
        draw();
        draw();
        EXPECT_EQ(renderer().stats().itemsInvalid, c.invalid) << c.what;
        EXPECT_EQ(renderer().stats().itemsDrawn, c.drawn) << c.what;
        if (*c.logged) {
            EXPECT_EQ(Log::count(c.logged), 1u) << c.what << ": logged once, not every frame";
        }
    }
    Log::stopCapture();
    SetUp();
    frame.addItem(&box, std::span<const Material* const>{}, placed({0, 0, 5}));
    EXPECT_TRUE(colorNear(centre(draw()), {1, 0, 1})) << "a missing material draws magenta";
}

}  // namespace
}  // namespace engine::gl::test
