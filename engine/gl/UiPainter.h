#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/gl/Fonts.h"
#include "engine/gl/GlyphAtlas.h"
#include "engine/gl/GpuCache.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/UiFrame.h"

struct SDL_Window;
union SDL_Event;
struct ImGuiContext;
struct ImDrawList;

namespace engine::gl {

// Draws the retained UI's frame with Dear ImGui over the 3D image and turns the mouse into widget
// events. Owns the ImGui context and its SDL2/OpenGL3 back ends; main thread only.
class UiPainter {
public:
    struct MouseOverride {
        float x = 0, y = 0;  // pixels, like ui::Rect
        bool down = false;   // left button
    };

    UiPainter() = default;
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    // Needs the window's GL 3.3 core context current, as do shutdown and the destructor (they free GL
    // objects). False (logged) when a back end fails. Glyphs are rasterised at `fontBaseSize` pixels.
    bool init(SDL_Window* window, void* glContext, float fontBaseSize = 48.f);
    void shutdown();
    bool ready() const { return context_ != nullptr; }

    // Forwards the event to ImGui. True when the UI takes it: a mouse event while the pointer is over
    // a widget or drags one, a key event while an ImGui text field has focus.
    bool processEvent(const SDL_Event& event);
    bool wantsMouse() const { return wantsMouse_; }
    bool wantsKeyboard() const;

    // After the 3D pass, before the swap. `width`/`height` are the drawable size in pixels; events
    // raised by this frame's input are appended to `out`.
    void draw(const ui::Frame& frame, int width, int height, std::vector<ui::Event>& out);

    // Replaces the real mouse from the next draw on (tests, replays); nullopt returns to the real one.
    void overrideMouse(std::optional<MouseOverride> mouse) { override_ = mouse; }

    Fonts& fonts() { return fonts_; }

private:
    struct Input {
        float x, y;
        bool down, pressed, released, valid;
    };

    void interact(const ui::Frame& frame, const Input& in, std::vector<ui::Event>& out);
    void paint(ImDrawList& dl, const ui::Widget& w, const Input& in);
    // `corners`, when given, colour the corners (bottom-left, top-left, top-right, bottom-right).
    void paintImage(ImDrawList& dl, const ui::Widget& w, uint32_t color,
                    const std::array<uint32_t, 4>* corners = nullptr);
    void paintText(ImDrawList& dl, const ui::Widget& w, const ui::Rect& box, uint32_t color);
    void paintTextImGui(ImDrawList& dl, const ui::Widget& w, const ui::Rect& box, uint32_t color);
    const text::TextLayout& layoutFor(const ui::Widget& w, const ui::Rect& box);
    void paintColorPicker(ImDrawList& dl, const ui::Widget& w, const std::function<uint32_t(Color)>& col);
    bool valid(const ui::Widget& w);

    ImGuiContext* context_ = nullptr;
    Fonts fonts_;  // ImGui's own font; UI text goes through the shaper and glyphs_
    std::unique_ptr<GlyphAtlas> glyphs_;
    struct CachedLayout {
        text::TextLayout layout;
        uint64_t lastFrame = 0;
    };
    std::unordered_map<std::string, CachedLayout> layouts_;  // by text, box, sizes, language and style
    GpuCache textures_;                                      // the UI's own copies of image textures
    uint64_t frameCount_ = 0;
    std::optional<MouseOverride> override_;
    uint64_t hot_ = 0;               // interactable widget under the mouse
    uint64_t active_ = 0;            // widget the button went down on, until release
    std::optional<float> lastSent_;  // slider value last reported during the current drag
    std::optional<Hsv> lastHsv_;     // colour last reported during the current picker drag
    bool pickerOnBar_ = false;       // the current picker drag began on the value bar
    bool wantsMouse_ = false;
    std::unordered_set<uint64_t> reported_;  // widgets whose bad data was logged
};

}  // namespace engine::gl
