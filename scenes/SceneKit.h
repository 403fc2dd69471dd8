#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Math.h"

namespace engine {
class GameObject;
class Transform;
class World;
class Canvas;
class Button;
class Text;
class Slider;
class UiRect;
}  // namespace engine

class CarSpawner;

// Building blocks shared by the scene builders.
namespace scenes {

// Sun, sky and ambient light of a daytime scene.
void addDaylight(engine::World& world);
// A flat solid ground of the given size centred on the origin, coloured.
engine::GameObject* addGround(float size, engine::Color color);
// A start transform at a position facing `yawDegrees`.
engine::Transform* addStartPoint(engine::Transform* parent, engine::Vec3 position, float yawDegrees);
// The driving rig: the saved quality restored, game controller, chase camera (its view distance set by
// the quality level), traffic system, and the spawner over the car list.
CarSpawner* addDrivingRig(const std::vector<engine::Transform*>& startPoints);

// UI helpers: a canvas, and elements placed by anchor and size in reference pixels (1280x720).
engine::Canvas* addCanvas(const std::string& name);
engine::GameObject* addPanel(engine::GameObject* parent, const std::string& name, engine::Vec2 anchor,
                             engine::Vec2 size, engine::Vec2 offset, engine::Color color);
engine::Text* addLabel(engine::GameObject* parent, const std::string& name, const std::string& text,
                       engine::Vec2 anchor, engine::Vec2 size, engine::Vec2 offset, float fontSize);
engine::Button* addButton(engine::GameObject* parent, const std::string& name, const std::string& label,
                          engine::Vec2 anchor, engine::Vec2 size, engine::Vec2 offset,
                          std::function<void()> onClick);
engine::Slider* addSlider(engine::GameObject* parent, const std::string& name, engine::Vec2 anchor,
                          engine::Vec2 size, engine::Vec2 offset);

// Puts the translation record `key` on a label, or on a button's label, and keeps it in the current
// language (texts built at run time use TavixTranslation::tr instead). The label shrinks to its box
// (fitToBox) where a language runs longer than English.
engine::Text* translate(engine::Text* label, std::string_view key);
engine::Button* translate(engine::Button* button, std::string_view key);
// A label showing the record `key` with "{0}" replaced by `arg` (a name, an amount fixed when the scene
// is built), written again whenever the language changes.
engine::Text* translate(engine::Text* label, std::string_view key, std::string arg);
// The smallest size, in reference pixels, a shrunk label may take and still be read at 720 lines.
constexpr float kReadableTextSize = 12.f;
// Best fit between the label's own size and about 60% of it (never under kReadableTextSize), for
// labels whose text depends on the language.
void fitToBox(engine::Text* label);

}  // namespace scenes
