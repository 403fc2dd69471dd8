#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Math.h"

struct SDL_Window;
union SDL_Event;

namespace engine::gl {

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;  // desktop resolution, borderless
    bool vsync = true;
    bool hidden = false;
    bool resizable = true;
    std::string title = "OpenCity";
};

// An SDL2 window with an OpenGL 3.3 core context (made current). Works with llvmpipe under Xvfb and
// with SDL_VIDEODRIVER=offscreen. Video is initialised per window and released on close.
class Window {
public:
    using EventListener = std::function<void(const SDL_Event&)>;

    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False with a logged reason (no video device, no 3.3 core context, bad size); never throws.
    bool open(const WindowOptions& options);
    void close();
    bool isOpen() const { return window_ != nullptr; }

    // Drains SDL's queue, handing every event to each listener in order (listeners must not add or
    // remove listeners while called). False once quit was asked for (window closed, SDL_QUIT).
    bool pumpEvents();
    bool quitRequested() const { return quit_; }
    int addEventListener(EventListener listener);  // returns an id for removeEventListener
    void removeEventListener(int id);

    void swap();
    void makeCurrent();
    void setVsync(bool on);
    void setFullscreen(bool on);
    void setTitle(const std::string& title);

    SDL_Window* sdlWindow() const { return window_; }
    void* glContext() const { return context_; }  // an SDL_GLContext
    glm::ivec2 drawableSize() const;              // pixels; can exceed windowSize on high-DPI screens
    glm::ivec2 windowSize() const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool videoInit_ = false;
    bool quit_ = false;
    int nextListenerId_ = 1;
    std::vector<std::pair<int, EventListener>> listeners_;
};

}  // namespace engine::gl
