/*
 * Joins the window, the scene renderer and the UI painter into one front end that a runner drives
 * frame by frame. Events go from pumpEvents() through onEvent() into the world's input, after
 * which the cursor is matched to what the world asks for. present() draws the scene, then the UI,
 * applies the events the UI raised and swaps the buffers. Clicks from that draw wait in clicks_
 * until takeUiClicks() hands them over and leaves it empty.
 */
#include "engine/gl/GlFrontEnd.h"

#include <SDL.h>

#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/components/RenderCollector.h"
#include "engine/core/World.h"
#include "engine/gl/Renderer.h"
#include "engine/gl/Screenshot.h"
#include "engine/gl/UiPainter.h"
#include "engine/gl/Window.h"
#include "engine/render/RenderFrame.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiFrame.h"

namespace engine::gl {
namespace {

class GlFrontEnd final : public FrontEnd {
public:
    // The order matters: the renderer and painter need the window's GL context, and the listener
    // is added last so no event reaches the painter before it is ready. The listener keeps a
    // reference to world, which must outlive event delivery. On false, whatever was opened is left
    // for the destructor.
    bool open(World& world, const AppOptions& options) {
        WindowOptions wo;
        wo.width = options.width;
        wo.height = options.height;
        wo.fullscreen = options.fullscreen;
        // A fixed-step run (screenshots, replays) need not wait for the display.
        wo.vsync = !options.dtGiven;
        wo.title = "Open City";
        if (!window_.open(wo)) return false;
        if (!renderer_.init()) return false;
        if (!painter_.init(window_.sdlWindow(), window_.glContext())) return false;
        window_.addEventListener([this, &world](const SDL_Event& e) { onEvent(world, e); });
        return true;
    }

    // Also runs after a failed open(), so each call here has to cope with a part that was never
    // set up. GL objects are deleted while their context is current, hence the window closes last.
    ~GlFrontEnd() override {
        window_.makeCurrent();
        painter_.shutdown();
        renderer_.shutdown();
        window_.close();
    }

    bool pumpEvents(World& world) override {
        if (!window_.pumpEvents()) return false;
        applyCursor(world);
        return true;
    }

    // False only when a requested screenshot could not be saved; the frame is still swapped to the
    // screen.
    bool present(World& world, const std::filesystem::path* captureTo) override {
        draw(world);
        bool ok = true;
        if (captureTo) {
            // Read the back buffer before the swap leaves it undefined.
            const glm::ivec2 size = window_.drawableSize();
            ok = gl::saveScreenshot(size.x, size.y, *captureTo);
            if (ok) {
                const RenderStats& st = renderer_.stats();
                Log::message("Screenshot saved: " + captureTo->string() + " (" +
                             std::to_string(st.drawCalls) + " draw calls, " + std::to_string(st.itemsDrawn) +
                             " items drawn, " + std::to_string(st.itemsCulled) + " culled, " +
                             std::to_string(st.triangles) + " triangles, " + std::to_string(st.lights) +
                             " lights)");
            }
        }
        window_.swap();
        return ok;
    }

    std::vector<UiClick> takeUiClicks() override { return std::exchange(clicks_, {}); }

private:
    // The UI is painted after the scene so that it lies on top. events_ is emptied before painting
    // so that apply() sees what this paint raised and nothing from the frame before.
    void draw(World& world) {
        const glm::ivec2 size = window_.drawableSize();
        collectRenderFrame(world, frame_);
        renderer_.render(frame_, size);
        bridge_.collect(world, static_cast<float>(size.x), static_cast<float>(size.y), ui_);
        events_.clear();
        painter_.draw(ui_, size.x, size.y, events_);
        bridge_.apply(events_, &clicks_);
    }

    void onEvent(World& world, const SDL_Event& e) {
        const bool uiTook = painter_.processEvent(e);
        InputState& in = world.input();
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // A held key makes SDL send repeated key-downs; dropping them leaves one queued
                // press.
                if (e.key.repeat || painter_.wantsKeyboard()) break;
                // Keys are matched by SDL's name for the layout-dependent symbol, not by physical
                // position; a name that gives Key::None is ignored.
                const Key k = keyFromName(SDL_GetKeyName(e.key.keysym.sym));
                if (k != Key::None) in.queueKey(k, e.type == SDL_KEYDOWN);
                break;
            }
            case SDL_MOUSEMOTION:
                in.queueMouseMotion({static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)});
                in.setMousePosition({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // 0 is left, 1 is right, and 2 covers the middle button as well as extra side
                // buttons.
                const int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                              : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                    : 2;
                // A press that lands on a UI control belongs to the UI; releases always reach the game
                // so no button stays held.
                if (!(uiTook && e.type == SDL_MOUSEBUTTONDOWN))
                    in.queueMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_FINGERDOWN:
                // SDL also sends these presses as mouse events, which the UI takes; this only tells
                // the game a touch screen is in use.
                Input::TouchScreen = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) world.setFocus(false);
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) world.setFocus(true);
                break;
            default:
                break;
        }
    }

    void applyCursor(World& world) {
        const InputState& in = world.input();
        if (in.cursorLocked != cursorLocked_) {
            cursorLocked_ = in.cursorLocked;
            SDL_SetRelativeMouseMode(cursorLocked_ ? SDL_TRUE : SDL_FALSE);
        }
        if (in.cursorVisible != cursorVisible_) {
            cursorVisible_ = in.cursorVisible;
            SDL_ShowCursor(cursorVisible_ ? SDL_ENABLE : SDL_DISABLE);
        }
    }

    Window window_;
    Renderer renderer_;
    UiPainter painter_;
    UiBridge bridge_;
    RenderFrame frame_;
    ui::Frame ui_;
    std::vector<ui::Event> events_;
    std::vector<UiClick> clicks_;  // UI clicks since the runner last took them
    // These two start at SDL's own defaults, absolute mouse mode and a shown cursor, so
    // applyCursor() calls SDL only once the world wants something else.
    bool cursorLocked_ = false;
    bool cursorVisible_ = true;
};

}  // namespace

std::unique_ptr<FrontEnd> createFrontEnd(World& world, const AppOptions& options) {
    auto fe = std::make_unique<GlFrontEnd>();
    if (!fe->open(world, options)) return nullptr;
    return fe;
}

}  // namespace engine::gl
