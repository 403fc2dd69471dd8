/*
 * Opens one SDL window with an OpenGL context and passes SDL's events on to registered listeners.
 * `open` acquires things in stages (video subsystem, driver check, window, context), and a failure
 * part-way goes through `close`, which releases only what was acquired. `pumpEvents` records a
 * request to quit in a flag that stays set until the next `open`. Without a window, the methods
 * that act on it do nothing and the size queries give zero.
 */
#include "engine/gl/Window.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"

namespace engine::gl {

namespace {
// SDL falls back to its offscreen driver when no display answers, and the game would then run where
// nobody can see it. Only a driver asked for by name may run without a display.
bool displayAllowed() {
    // SDL has a current driver only once video is initialised, so this check must come after
    // SDL_InitSubSystem; before that the name is null.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "offscreen" && driver != "dummy") return true;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::string list = asked ? asked : "";
    // The hint may be a comma-separated list, and whole entries are compared. For "x11,offscreen"
    // the first entry ends at 3, the next runs from 4 to 13 and matches "offscreen". The last
    // entry ends at list.size(), which puts `start` one past it and ends the loop.
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (list.compare(start, comma - start, driver) == 0 && comma - start == driver.size()) return true;
        start = comma + 1;
    }
    Log::error("Window: no display (SDL could only offer its " + driver +
               " driver); set DISPLAY, run under xvfb-run, or ask for SDL_VIDEODRIVER=offscreen");
    return false;
}
}  // namespace

Window::~Window() {
    close();
}

bool Window::open(const WindowOptions& options) {
    close();
    quit_ = false;
    if (options.width < 1 || options.height < 1 || options.width > 16384 || options.height > 16384) {
        Log::error("Window: size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                   " is out of range");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::error(std::string("Window: no video device (SDL: ") + SDL_GetError() + ")");
        return false;
    }
    // Set as soon as the subsystem is up, so that `close` pairs each successful init with one
    // quit. SDL counts these, so other users of video keep it.
    videoInit_ = true;
    if (!displayAllowed()) {
        close();
        return false;
    }

    // GL attributes are global to SDL and are read when the window and context are created, so
    // they must be set before both. The reset drops values left by earlier code.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.width, options.height, flags);
    if (!window_) {
        Log::error(std::string("Window: cannot create the window (SDL: ") + SDL_GetError() + ")");
        close();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        Log::error(std::string("Window: no OpenGL 3.3 core context (SDL: ") + SDL_GetError() + ")");
        close();
        return false;
    }
    // The swap interval and glGetString both act on the current context, so it is made current
    // before either is used.
    SDL_GL_MakeCurrent(window_, context_);
    setVsync(options.vsync);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    Log::message(std::string("Window: OpenGL ") + (version ? version : "?") + " on " +
                 (renderer ? renderer : "?") + " (" + SDL_GetCurrentVideoDriver() + ")");
    return true;
}

void Window::close() {
    // Released in reverse order of creation: context, window, then video. Clearing each member
    // makes a second call harmless, which `open` and the destructor rely on.
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoInit_ = false;
}

bool Window::pumpEvents() {
    if (!window_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // SDL sends SDL_QUIT when its last window closes, so with several windows open the close
        // event with this window's own id is what counts.
        if (e.type == SDL_QUIT) quit_ = true;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
            e.window.windowID == SDL_GetWindowID(window_))
            quit_ = true;
        // Listeners also receive the quit events, and the loop goes on after one, so the queue is
        // drained before false is returned.
        for (auto& [id, listener] : listeners_) listener(e);
    }
    return !quit_;
}

int Window::addEventListener(EventListener listener) {
    // Ids only count up and are not handed out again, so removing an id twice cannot hit a newer
    // listener.
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void Window::removeEventListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

void Window::makeCurrent() {
    if (window_ && context_) SDL_GL_MakeCurrent(window_, context_);
}

void Window::setVsync(bool on) {
    if (!window_) return;
    // A refused swap interval is logged as a message and not treated as an error, so `open` still
    // succeeds without vsync.
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0)
        Log::message(std::string("Window: cannot set vsync ") + (on ? "on" : "off") + " (" + SDL_GetError() +
                     ")");
}

void Window::setFullscreen(bool on) {
    if (!window_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        Log::error(std::string("Window: cannot change fullscreen (SDL: ") + SDL_GetError() + ")");
}

void Window::setTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

glm::ivec2 Window::drawableSize() const {
    glm::ivec2 s{0};
    if (window_) SDL_GL_GetDrawableSize(window_, &s.x, &s.y);
    return s;
}

glm::ivec2 Window::windowSize() const {
    glm::ivec2 s{0};
    if (window_) SDL_GetWindowSize(window_, &s.x, &s.y);
    return s;
}

}  // namespace engine::gl
