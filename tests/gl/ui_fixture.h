#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"
#include "engine/gl/UiPainter.h"
#include "engine/gl/Window.h"

namespace ui_test {

using engine::gl::UiPainter;
namespace ui = engine::ui;

struct Rgba {
    int r, g, b, a;
};

// The window's colour buffer as read back, rows top to bottom like ui::Rect.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> data;

    Rgba at(int x, int y) const {
        const unsigned char* p = &data[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    bool lit(int x, int y) const {
        const Rgba c = at(x, y);
        return c.r + c.g + c.b > 24;  // above the black background and blending noise
    }
    int litIn(const ui::Rect& r) const {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) n += lit(x, y);
        return n;
    }
};

// One small hidden window on SDL's offscreen driver and one painter, shared by every test of a suite:
// contexts and the font atlas are slow to make, so each suite makes them once.
class UiPainterTest : public ::testing::Test {
public:
    static constexpr int kWidth = 320, kHeight = 200;

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        engine::Log::setStderr(false);
        engine::Log::startCapture();
        window_ = new engine::gl::Window;
        engine::gl::WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.vsync = false;
        o.hidden = true;
        o.resizable = false;
        if (!window_->open(o)) return;
        painter_ = new UiPainter;
        painter_->init(window_->sdlWindow(), window_->glContext(), 32.f);
    }
    static void TearDownTestSuite() {
        delete painter_;
        delete window_;
        painter_ = nullptr;
        window_ = nullptr;
        engine::Log::stopCapture();
        engine::Log::setStderr(true);
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(window_->isOpen()) << "no GL 3.3 core context on the offscreen SDL driver";
        ASSERT_TRUE(painter_->ready());
        engine::Log::startCapture();
        // Leave no button held over from an earlier test.
        frame({}, UiPainter::MouseOverride{-100, -100, false});
    }

    UiPainter& painter() { return *painter_; }

    // Clears to black, draws `f` with the mouse where given (or off-window), returns its events.
    std::vector<ui::Event> frame(const ui::Frame& f, std::optional<UiPainter::MouseOverride> mouse = {}) {
        painter_->overrideMouse(mouse ? *mouse : UiPainter::MouseOverride{-100, -100, false});
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        std::vector<ui::Event> events;
        painter_->draw(f, kWidth, kHeight, events);
        return events;
    }

    // Move onto (x, y) with the button up, press there, then release at (ux, uy): the events of all.
    std::vector<ui::Event> click(const ui::Frame& f, float x, float y, float ux, float uy) {
        std::vector<ui::Event> all;
        for (const UiPainter::MouseOverride m : {UiPainter::MouseOverride{x, y, false},
                                                 {x, y, true},
                                                 {ux, uy, true},
                                                 {ux, uy, false},
                                                 {ux, uy, false}}) {
            auto e = frame(f, m);
            all.insert(all.end(), e.begin(), e.end());
        }
        return all;
    }

    static Pixels read() {
        Pixels p;
        p.width = kWidth;
        p.height = kHeight;
        p.data.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        std::vector<unsigned char> raw(p.data.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        const size_t row = static_cast<size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y) std::copy_n(&raw[(kHeight - 1 - y) * row], row, &p.data[y * row]);
        return p;
    }

    static ui::Widget widget(uint64_t id, ui::WidgetKind kind, ui::Rect rect) {
        ui::Widget w;
        w.id = id;
        w.kind = kind;
        w.rect = rect;
        return w;
    }

    static inline engine::gl::Window* window_ = nullptr;
    static inline UiPainter* painter_ = nullptr;
};

}  // namespace ui_test
