/*
 * Tests the window's life cycle: failing to open without a usable video driver, and opening,
 * passing events to listeners, quitting and closing on SDL's offscreen driver. Both tests choose
 * the driver through an environment variable, which has to be set before open() starts SDL video.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/base/Log.h"
#include "engine/gl/Window.h"

namespace engine::gl {
namespace {

// SDL reads the driver name when video starts, so this needs video not yet started by anyone.
TEST(Window, NoVideoDeviceIsAnErrorNotACrash) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "SDL video already started by another test";
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copied because setenv() may invalidate the pointer that getenv() returned.
    const std::string saved = old ? old : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    Log::startCapture();
    Window w;
    EXPECT_FALSE(w.open({}));
    EXPECT_FALSE(w.isOpen());
    EXPECT_TRUE(Log::contains(LogLevel::Error, "Window: no video device"));
    // A window that failed to open must still answer calls: no events to pump and a size of zero.
    EXPECT_FALSE(w.pumpEvents());
    EXPECT_EQ(w.drawableSize(), glm::ivec2(0));
    Log::stopCapture();
    if (old)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

TEST(Window, OpensPumpsAndCloses) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const bool videoBefore = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    Window w;
    WindowOptions o;
    o.width = 32;
    o.height = 24;
    o.hidden = true;
    o.vsync = false;
    if (!w.open(o)) GTEST_SKIP() << "no OpenGL 3.3 context could be created (offscreen SDL video)";
    EXPECT_EQ(w.drawableSize(), glm::ivec2(32, 24));
    EXPECT_NE(w.glContext(), nullptr);

    int seen = 0, removedSeen = 0;
    w.addEventListener([&](const SDL_Event& e) { seen += e.type == SDL_USEREVENT; });
    const int removed = w.addEventListener([&](const SDL_Event&) { ++removedSeen; });
    // Removed before any event is pushed, so its counter has to stay at 0.
    w.removeEventListener(removed);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    EXPECT_TRUE(w.pumpEvents());
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(removedSeen, 0);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // A quit request makes pumpEvents() return false, which ends a loop driven by it.
    EXPECT_FALSE(w.pumpEvents());
    EXPECT_TRUE(w.quitRequested());
    w.swap();
    w.close();
    EXPECT_FALSE(w.isOpen());
    // Compared with the state before opening, since another test may already have had video
    // running.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, videoBefore)
        << "closing the window releases its hold on video";
}

}  // namespace
}  // namespace engine::gl
