/*
 * Checks by pixel counts that car parts can be seen in rendered pictures. The fixture's scene
 * builder creates one inactive model per catalogue design, in catalogue order, so the same index
 * serves for a car and its design. Each test activates a car, aims the camera with look(), takes
 * shots and pastes them at half size into a contact sheet. One test counts a marker colour painted
 * onto a material, the other counts the differences from a baseline shot. Both rely on changes
 * being undone before the next picture: materials get their values back, and parts return to
 * choice 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/base/Log.h"
#include "engine/components/Camera.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/gl/GlFrontEnd.h"
#include "engine/gl/Screenshot.h"
#include "engine/render/Material.h"
#include "scenes/CarCatalog.h"
#include "scenes/SceneKit.h"
#include "tests/window/OffscreenWindow.h"
#include "vehicle/CarModel.h"
#include "vehicle/CarPart.h"

// Every catalogue car in a real window (SDL's offscreen driver), from the front and from the rear. The
// glass and the lamps must show: each is repainted in a marker colour in turn and the marker counted.
// The showroom sheet of all cars is written to OPENCITY_SHOWROOM_PNG (the build tree's cars.png).

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec3;

constexpr int kW = 640, kH = 360;

// Adds colour access to the base shot, whose pixels are four bytes each. In a 640-wide shot pixel
// (2, 1) starts at byte (640 + 2) * 4 = 2568. The caller must keep x and y inside the picture.
struct Shot : window_test::Shot {
    Color at(int x, int y) const {
        const unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
        return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
    }
};

class CarShowroomTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(3);
        world->sceneList().add({0, "Showroom", [this](engine::World& w) {
                                    scenes::addDaylight(w);
                                    scenes::addGround(200.f, {0.42f, 0.43f, 0.45f});
                                    auto* camGo = GameObject::create("Camera");
                                    camGo->setTag("MainCamera");
                                    camera = camGo->addComponent<engine::Camera>();
                                    camera->fieldOfView = 40.f;
                                    camera->clearFlags = engine::CameraClear::SolidColor;
                                    camera->backgroundColor = {0.55f, 0.62f, 0.7f};
                                    for (const auto& d : scenes::carDesigns()) {
                                        auto* car = w.instantiate(vehicle::makeCarModelPrefab(d));
                                        // look() aims at the same spot for each design, so the
                                        // cars start hidden and the tests show one at a time.
                                        car->setActive(false);
                                        cars.push_back(car);
                                    }
                                }});
        if (!openWindow(kW, kH)) return;
        dir = std::filesystem::temp_directory_path() / ("oc-showroom-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        world->loadSceneNow("Showroom");
    }
    void TearDown() override {
        OffscreenWindowTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Frames the car from a front (or rear) three-quarter view.
    void look(const vehicle::CarDesign& d, bool front, float lift = 0.f) {
        const float l = d.bodySize.z, h = d.bodySize.y;
        const float s = front ? 1.f : -1.f;
        const Vec3 target{0, 0.3f + 0.45f * h, 0};
        // The distance grows with the car's length. For a length of 4 and no lift, the front view
        // puts the eye at (-2.89, 1.445, 3.57) from the target; the rear view negates x and z,
        // which is the diagonally opposite corner. A lift of 0.5 raises that eye by another 1.7.
        const Vec3 eye = target + Vec3(-0.85f * l * s, 0.35f * l + 0.3f + lift * l, 1.05f * l * s) * 0.85f;
        camera->transform().setPosition(eye);
        camera->transform().setRotation(glm::quatLookAtLH(glm::normalize(target - eye), engine::kUp));
    }
    Shot shot() {
        const auto file = dir / "shot.png";
        return Shot{shoot(file)};
    }
    // Pixels close to pure magenta: the marker no lit surface of the scene has.
    static int markerPixels(const Shot& s) {
        int n = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const Color c = s.at(x, y);
                // Bytes (200, 40, 210) count as marker; (200, 90, 210) do not, since 90 / 255 is
                // about 0.35 and above the green limit.
                if (c.r > 0.6f && c.b > 0.6f && c.g < 0.25f) ++n;
            }
        return n;
    }
    // How many pixels of `car` show `slot`'s material in this view.
    int visiblePixels(GameObject* car, size_t slot) {
        auto* mr = car->transform().find("Body")->gameObject().getComponent<engine::MeshRenderer>();
        auto m = mr->sharedMaterials.at(slot);
        // The material is repainted in place, so a clone keeps the old values. Without putting
        // them back, the marker would still be there in the next count and in later sheet
        // pictures.
        const auto saved = m->clone();
        m->setColor({1, 0, 1});
        // Emission keeps the marker bright where little light falls, and with no specular a white
        // highlight cannot lift green past the limit in markerPixels().
        m->setEmission({1, 0, 1});
        m->setFloat("specular", 0.f);
        const int n = markerPixels(shot());
        m->setColor(saved->color());
        m->setEmission(saved->emission());
        m->setFloat("specular", saved->getFloat("specular"));
        return n;
    }

    std::filesystem::path dir;
    engine::Camera* camera = nullptr;
    std::vector<GameObject*> cars;
};

// Pixels that differ clearly between two shots.
int changedPixels(const Shot& a, const Shot& b) {
    int n = 0;
    for (int y = 0; y < a.h && y < b.h; ++y)
        for (int x = 0; x < a.w && x < b.w; ++x) {
            const Color p = a.at(x, y), q = b.at(x, y);
            // The sum runs over channels from 0 to 1: differences of 0.05, 0.05 and 0.04 do not
            // count, 0.06, 0.05 and 0.05 do.
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.15f) ++n;
        }
    return n;
}

// Half-size copy of `s` into the sheet at tile (col, row).
void paste(engine::Texture& sheet, const Shot& s, int col, int row) {
    const int tw = s.w / 2, th = s.h / 2;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            Color sum{0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                // k runs through the offsets (0,0), (1,0), (0,1) and (1,1), so tile pixel (3, 2)
                // is the average of source columns 6 and 7 in rows 4 and 5.
                const Color c = s.at(2 * x + k % 2, 2 * y + k / 2);
                sum = {sum.r + c.r / 4, sum.g + c.g / 4, sum.b + c.b / 4, 1};
            }
            sheet.setPixel(col * tw + x, row * th + y, sum);
        }
}

TEST_F(CarShowroomTest, EveryCarShowsItsGlassAndLampsFromBothEnds) {
    const auto& designs = scenes::carDesigns();
    constexpr int kCols = 6;
    // Two views per car, rounded up to whole rows: 7 cars give 14 views and (14 + 5) / 6 = 3 rows.
    const int rows = static_cast<int>((designs.size() * 2 + kCols - 1) / kCols);
    engine::Texture sheet(kCols * kW / 2, rows * kH / 2, {0.1f, 0.1f, 0.1f});
    int tile = 0;
    // Body material slots: paint, glass, trim, head lamps, tail lamps, chrome.
    constexpr size_t kGlass = 1, kHead = 3, kTail = 4;
    for (size_t i = 0; i < designs.size(); ++i) {
        cars[i]->setActive(true);
        for (bool front : {true, false}) {
            look(designs[i], front);
            // Taken before visiblePixels() repaints anything, so the sheet shows the car in its
            // own colours.
            const Shot s = shot();
            // paste() derives the tile size from the shot, while the sheet is laid out from kW;
            // the widths must agree for the tiles to line up.
            ASSERT_EQ(s.w, kW);
            paste(sheet, s, tile % kCols, tile / kCols);
            // Full-size views on request, for a closer look.
            if (const char* views = std::getenv("OPENCITY_CAR_VIEWS")) {
                engine::Texture full;
                full.setPixels(s.w, s.h, s.px);
                engine::gl::savePng(full, std::filesystem::path(views) /
                                              (designs[i].name + (front ? "-front.png" : "-rear.png")));
            }
            ++tile;
            const int glass = visiblePixels(cars[i], kGlass);
            const int lamps = visiblePixels(cars[i], front ? kHead : kTail);
            EXPECT_GT(glass, 150) << designs[i].name << (front ? " front" : " rear")
                                  << ": glass hardly shows";
            EXPECT_GT(lamps, 60) << designs[i].name << (front ? " head" : " tail") << " lamps hardly show";
            // Same view, but with the lamps of the opposite end marked. Some may show, as long as
            // they cover fewer pixels than the near ones.
            const int other = visiblePixels(cars[i], front ? kTail : kHead);
            EXPECT_LT(other, lamps) << designs[i].name << ": the lamps of the far end show more";
        }
        cars[i]->setActive(false);
    }
    const std::filesystem::path out = OPENCITY_SHOWROOM_PNG;
    EXPECT_TRUE(engine::gl::savePng(sheet, out));
    std::printf("showroom sheet: %s\n", out.c_str());
}

// One car with each tunable part in turn, a row per category (wheels, spoiler, front bumper, back
// bumper, roof). Every choice that has a mesh changes the picture where it should be; the sheet is
// written next to the showroom's as cars-parts.png.
TEST_F(CarShowroomTest, EveryPartShowsWhenChosen) {
    const size_t sedan = 1;
    GameObject* car = cars[sedan];
    const auto& d = scenes::carDesigns()[sedan];
    car->setActive(true);
    std::vector<vehicle::CarPart*> parts;
    // Walks the car's hierarchy depth first with an explicit stack. Children are pushed in
    // reverse, so they are popped in their own order.
    std::vector<engine::Transform*> open{&car->transform()};
    while (!open.empty()) {
        engine::Transform* t = open.back();
        open.pop_back();
        if (auto* p = t->gameObject().getComponent<vehicle::CarPart>()) parts.push_back(p);
        for (auto it = t->children().rbegin(); it != t->children().rend(); ++it) open.push_back(*it);
    }
    constexpr int kCols = 4;
    engine::Texture sheet(kCols * kW / 2, vehicle::kPartCategoryCount * kH / 2, {0.1f, 0.1f, 0.1f});
    // Activates the chosen part of one category, hides that category's others and leaves the other
    // categories alone. Wheels are picked by wheelGroup, so all the wheel parts of a group switch
    // together; the rest go by index.
    auto show = [&](vehicle::PartCategory c, int choice) {
        for (auto* p : parts)
            if (p->category == c)
                p->gameObject().setActive(c == vehicle::PartCategory::Wheels ? p->wheelGroup == choice
                                                                             : p->index == choice);
    };
    for (int c = 0; c < vehicle::kPartCategoryCount; ++c) {
        const auto category = static_cast<vehicle::PartCategory>(c);
        const bool front =
            category == vehicle::PartCategory::Wheels || category == vehicle::PartCategory::FrontBumper;
        look(d, front, category == vehicle::PartCategory::Roof ? 0.5f : 0.f);
        const vehicle::CarModel model(d);
        const int choices = c == 0 ? vehicle::CarModel::kWheelGroups : model.partCount(category);
        show(category, 0);
        // The baseline for this row, taken after look() so that later shots differ from it by the
        // chosen part and not by the view.
        const Shot standard = shot();
        // The sheet has four columns, so choices past the fourth are neither drawn nor checked.
        for (int i = 0; i < choices && i < kCols; ++i) {
            show(category, i);
            const Shot s = shot();
            paste(sheet, s, i, c);
            // A choice without a mesh has nothing to show and is not held to the pixel count. Row
            // 0, the wheels, is checked regardless, because its choices are wheel groups and not
            // part indices.
            const bool drawn = std::any_of(parts.begin(), parts.end(), [&](vehicle::CarPart* p) {
                return p->category == category && p->index == i && p->getComponent<engine::MeshRenderer>();
            });
            // Choice 0 is the baseline itself and could not differ from it.
            if (i > 0 && (drawn || c == 0)) {
                EXPECT_GT(changedPixels(s, standard), 150)
                    << "category " << c << " choice " << i << " (" << model.partName(category, i)
                    << ") does not show";
            }
        }
        // Back to the standard part, so the next row varies its own category alone.
        show(category, 0);
    }
    std::filesystem::path out = OPENCITY_SHOWROOM_PNG;
    out.replace_filename("cars-parts.png");
    EXPECT_TRUE(engine::gl::savePng(sheet, out));
    std::printf("parts sheet: %s\n", out.c_str());
}

}  // namespace
