/*
 * Draws a flat list of retained widgets through one full-screen ImGui window and turns pointer
 * input on them into events. Each frame, draw refreshes fonts and starts the ImGui frame, runs
 * interact to settle the hot and active widgets, then paints the list in order, so later widgets
 * cover earlier ones. Between frames the hold is kept as a widget id, never as a pointer. Labels
 * use cached shaped layouts and a glyph atlas, or ImGui's font when no atlas exists. init must
 * succeed first, and the GL context must be current for init, draw and shutdown.
 */
#include "engine/gl/UiPainter.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/base/Log.h"
#include "engine/ui/ColorPicker.h"

namespace engine::gl {

namespace {

using ui::Widget;
using ui::WidgetKind;

constexpr float kPi = 3.14159265358979f;
// Rect and slider values at or beyond this size make valid() reject the widget.
constexpr float kMaxCoordinate = 1e6f;
constexpr float kMaxFontSize = 2048.f;
// The same age limit drops unused text layouts in draw.
constexpr uint64_t kTextureMaxAge = 120;  // frames an image may go unshown before its GPU copy goes

// NaN -> 0.
float clamp01(float v) {
    return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}

// k > 0 moves toward white, k < 0 toward black.
Color shade(Color c, float k) {
    // For a channel of 0.8, k = 0.15 gives 0.83 and k = -0.25 gives 0.6. Alpha is left alone.
    const auto f = [k](float v) { return k >= 0 ? v + (1.f - v) * k : v * (1.f + k); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

// Only these kinds catch the pointer in interact; an image or text lets it through to what lies
// below.
bool isInput(WidgetKind k) {
    return k == WidgetKind::Button || k == WidgetKind::Slider || k == WidgetKind::Toggle ||
           k == WidgetKind::ColorPicker;
}

bool finite(float v) {
    return std::isfinite(v) && std::fabs(v) < kMaxCoordinate;
}

// Knob radius and track geometry shared by drawing and dragging, so the knob follows the pointer.
float knobRadius(const ui::Rect& r) {
    // The quarter-width cap leaves at least half the width for travel, even on a slider as tall as
    // it is wide: 200 x 20 gives 10, 20 x 20 gives 5.
    return std::min(r.h * 0.5f, r.w * 0.25f);
}

float sliderFraction(const Widget& w) {
    const float span = w.maxValue - w.minValue;
    // A reversed range works, since both signs cancel: min 10, max 0, value 7.5 gives 0.25. An
    // empty range puts the knob at the start.
    return span != 0.f ? clamp01((w.value - w.minValue) / span) : 0.f;
}

float sliderValueAt(const Widget& w, float x) {
    const float k = knobRadius(w.rect), travel = w.rect.w - 2.f * k;
    // Inverse of the knob placement in paint: with x = 100, w = 200, h = 20 the travel is 180, so
    // a pointer at 155 gives 45 / 180 = 0.25. A rect of zero width has no travel and reads as the
    // middle.
    const float t = travel > 0.f ? clamp01((x - w.rect.x - k) / travel) : 0.5f;
    // Returns the maximum itself at the far end, as the sum could miss it by a rounding error.
    return t >= 1.f ? w.maxValue : w.minValue + t * (w.maxValue - w.minValue);
}

// A point on the rectangle's outline in the direction `angle` (clockwise from straight up).
ImVec2 outlinePoint(ImVec2 c, float hw, float hh, float angle) {
    const float dx = std::sin(angle), dy = -std::cos(angle);
    // Each scale is the distance to one pair of edges, and the smaller one is met first. With hw =
    // 50, hh = 20 at 45 degrees they are about 70.7 and 28.3, so the point is 20 right and 20 up,
    // on the top edge. The guard avoids dividing by nearly zero when the ray runs along an axis.
    const float sx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : FLT_MAX;
    const float sy = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : FLT_MAX;
    const float s = std::min(sx, sy);
    return {c.x + dx * s, c.y + dy * s};
}

size_t utf8Length(const char* p, const char* end) {
    // Starts at 1 whatever the first byte is, so a caller stepping by the result moves on even
    // through malformed text.
    size_t n = 1;
    while (p + n < end && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

UiPainter::~UiPainter() {
    shutdown();
}

// Safe to call again, as it first tears down any earlier state. A failure leaves no context
// behind, and every other entry point then returns early. Missing shaped text is not a failure:
// the result is still true.
bool UiPainter::init(SDL_Window* window, void* glContext, float fontBaseSize) {
    shutdown();
    if (!window || !glContext) {
        Log::error("UiPainter: init needs a window and its GL context");
        return false;
    }
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();

    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext)) {
        Log::error("UiPainter: the ImGui SDL2 back end failed to start");
        ImGui::DestroyContext(context_);
        context_ = nullptr;
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        Log::error("UiPainter: the ImGui OpenGL3 back end failed to start");
        // Undone by hand because shutdown() would also stop the OpenGL3 back end, which has not
        // started. Once both run, shutdown() can do the whole job.
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context_);
        context_ = nullptr;
        return false;
    }
    fonts_.init(*io.Fonts, fontBaseSize);
    io.FontDefault = fonts_.defaultFont();
    // Created now so the back end's first NewFrame does not make a second font texture.
    if (!ImGui_ImplOpenGL3_CreateDeviceObjects()) {
        Log::error("UiPainter: creating the ImGui GL objects failed");
        shutdown();
        return false;
    }
    const text::FontLibrary& lib = text::FontLibrary::shared();
    if (lib.faceCount() > 0) {
        glyphs_ = std::make_unique<GlyphAtlas>(lib);
        // A null glyphs_ is what sends paintText to the ImGui fallback.
        if (!glyphs_->init()) glyphs_.reset();
    }
    if (!glyphs_) Log::error("UiPainter: no shaped text; labels draw with ImGui's font");
    return true;
}

// Also clears the pointer state, so a later init starts with no hold. GL resources and both back
// ends go while the context still exists, because the back ends keep their data in it, and the
// font atlas handed to fonts_ belongs to it too.
void UiPainter::shutdown() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    textures_.releaseAll();
    glyphs_.reset();
    layouts_.clear();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    fonts_.shutdown();
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    hot_ = active_ = 0;
    lastSent_.reset();
    wantsMouse_ = false;
    reported_.clear();
}

// Returns whether the UI claims the event; ImGui is given it either way. The mouse answer is the
// one interact stored during the last draw, so it reflects the widgets then on screen.
bool UiPainter::processEvent(const SDL_Event& event) {
    if (!context_) return false;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDL2_ProcessEvent(&event);
    switch (event.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return wantsMouse_;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            return wantsKeyboard();
        default:
            return false;
    }
}

bool UiPainter::wantsKeyboard() const {
    if (!context_) return false;
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO().WantCaptureKeyboard;
}

// Used by both interact and draw, so a rejected widget is neither painted nor able to take input.
// Zero-sized rects pass. The font size test is written as a negated range so that NaN fails it,
// and it is skipped for widgets without text.
bool UiPainter::valid(const Widget& w) {
    const ui::Rect& r = w.rect;
    const char* problem = nullptr;
    if (!finite(r.x) || !finite(r.y) || !finite(r.w) || !finite(r.h) || r.w < 0 || r.h < 0)
        problem = "a bad rect";
    else if (!std::isfinite(w.alpha))
        problem = "a bad alpha";
    else if (!std::isfinite(w.rotation))
        problem = "a bad rotation";
    else if (!w.text.empty() && !(w.fontSize > 0.f && w.fontSize <= kMaxFontSize))
        problem = "a bad font size";
    else if (w.kind == WidgetKind::Slider && (!finite(w.value) || !finite(w.minValue) || !finite(w.maxValue)))
        problem = "a bad slider range";
    if (!problem) return true;
    // insert reports whether the id was new, which limits the log to one line per widget until
    // shutdown clears the set, instead of one every frame.
    if (reported_.insert(w.id).second)
        Log::error("UiPainter: widget " + std::to_string(w.id) + " has " + problem + "; not drawn");
    return false;
}

void UiPainter::draw(const ui::Frame& frame, int width, int height, std::vector<ui::Event>& out) {
    if (!context_ || width <= 0 || height <= 0) return;
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();

    // Queue this frame's code points and rasterise them now, before ImGui's frame begins, so new
    // text shows its glyphs on its first frame.
    for (const Widget& w : frame.widgets) {
        if (!glyphs_ && w.alpha > 0.f && !w.text.empty()) fonts_.font(w.font, w.text);
    }
    if (glyphs_) glyphs_->beginFrame();
    // Sweeping once in 60 frames keeps the scan cheap. A layout last used in frame 10 survives the
    // sweep at 120, as 130 is not below it, and goes at 180.
    if (frameCount_ % 60 == 0) {
        std::erase_if(layouts_,
                      [&](const auto& kv) { return kv.second.lastFrame + kTextureMaxAge < frameCount_; });
    }
    // The GPU copy must follow the rebuilt atlas, and this has to happen before ImGui::NewFrame,
    // which locks the atlas until the frame ends.
    if (fonts_.rebuild()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        io.FontDefault = fonts_.defaultFont();
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The back end works in window units; ui::Rect is in drawable pixels.
    const ImVec2 scale(io.DisplaySize.x > 0 ? width / io.DisplaySize.x : 1.f,
                       io.DisplaySize.y > 0 ? height / io.DisplaySize.y : 1.f);
    // Replaced only after scale was taken from the window size; the SDL back end sets it again
    // each frame. A window 800 wide with 1600 drawable pixels gives scale 2, so a pointer at 100
    // moves to 200. The framebuffer scale is 1 because coordinates are now pixels already.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // Override coordinates are taken as drawable pixels, so they skip the scaling. This must come
    // before ImGui::NewFrame, which derives clicks and releases from MouseDown.
    if (override_) {
        io.MousePos = ImVec2(override_->x, override_->y);
        io.MouseDown[0] = override_->down;
    } else if (io.MousePos.x > -FLT_MAX) {
        // ImGui marks an absent pointer with -FLT_MAX, which is left as it is.
        io.MousePos = ImVec2(io.MousePos.x * scale.x, io.MousePos.y * scale.y);
    }
    ImGui::NewFrame();

    const Input in{io.MousePos.x,
                   io.MousePos.y,
                   io.MouseDown[0],
                   io.MouseClicked[0],
                   io.MouseReleased[0],
                   ImGui::IsMousePosValid() && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)};
    // Runs before painting, so this frame's highlights already match its input. The pointer counts
    // as invalid over other ImGui windows; the one opened below takes no inputs and so never
    // blocks it.
    interact(frame, in, out);

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
    // Covers the whole display but stays behind other ImGui windows and ignores input, since
    // interact does its own hit testing.
    ImGui::Begin("##retained_ui", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    for (const Widget& w : frame.widgets) {
        if (w.alpha <= 0.f || !valid(w)) continue;
        if (w.clipped) {
            // An empty clip hides the widget, so nothing is pushed and no pop is owed.
            if (w.clip.w <= 0.f || w.clip.h <= 0.f) continue;
            dl.PushClipRect(ImVec2(w.clip.x, w.clip.y), ImVec2(w.clip.x + w.clip.w, w.clip.y + w.clip.h),
                            true);
        }
        paint(dl, w, in);
        if (w.clipped) dl.PopClipRect();
    }
    ImGui::End();
    ImGui::PopStyleVar(2);

    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // After rendering, because the draw commands refer to textures by id and need them alive until
    // then.
    textures_.evict(frameCount_, kTextureMaxAge);
    ++frameCount_;
}

// A press makes the hot widget active, the hold lasts until release, and events are queued in the
// order they arise. Widgets themselves are not changed: the owner of the frame applies the events
// and shows the result in a later one.
void UiPainter::interact(const ui::Frame& frame, const Input& in, std::vector<ui::Event>& out) {
    // Topmost input widget under the pointer; a non-interactable one still shields those below.
    const Widget* hover = nullptr;
    // Walks backwards because the last widget is painted on top. An invalid pointer ends the loop
    // at once with no hover.
    for (auto it = frame.widgets.rbegin(); in.valid && it != frame.widgets.rend(); ++it) {
        if (isInput(it->kind) && it->alpha > 0.f && it->rect.contains(in.x, in.y) &&
            (!it->clipped || it->clip.contains(in.x, in.y)) && valid(*it)) {
            hover = &*it;
            break;
        }
    }
    // 0 means no widget, so a disabled one under the pointer leaves nothing hot.
    hot_ = hover && hover->interactable ? hover->id : 0;
    if (in.pressed) {
        // A press on empty space stores 0 here, so dragging onto a control afterwards does not
        // grab it.
        active_ = hot_;
        lastSent_.reset();
        lastHsv_.reset();
        if (hover && hover->interactable && hover->kind == WidgetKind::Button)
            out.push_back({hover->id, ui::Event::Kind::Pressed, 0.f, false});
        // A drag that starts in the value bar stays on the bar, and one in the square on the square.
        if (hover && hover->kind == WidgetKind::ColorPicker) {
            const auto l = ColorPickerLayout::of(hover->rect);
            pickerOnBar_ = in.x >= l.bar.x;
        }
    }
    const Widget* held = nullptr;
    if (active_) {
        // Looked up again each frame, as the list may have changed. If the widget is gone,
        // disabled, invisible or invalid, the hold ends here without an event.
        auto it = std::find_if(frame.widgets.begin(), frame.widgets.end(),
                               [&](const Widget& w) { return w.id == active_; });
        if (it != frame.widgets.end() && it->interactable && it->alpha > 0.f && valid(*it))
            held = &*it;
        else
            active_ = 0;
    }
    // The release frame counts too, so the final position is not lost. The pointer need not be
    // inside the rect; sliderValueAt clamps it to the ends.
    if (held && held->kind == WidgetKind::Slider && in.valid && (in.down || in.released)) {
        const float v = sliderValueAt(*held, in.x);
        // Compared with both the shown value and the last one sent: if 3 was sent while the widget
        // still shows 2, a still pointer does not send 3 again.
        if (v != held->value && (!lastSent_ || *lastSent_ != v)) {
            out.push_back({held->id, ui::Event::Kind::ValueChanged, v, false});
            lastSent_ = v;
        }
    }
    if (held && held->kind == WidgetKind::ColorPicker && in.valid && (in.down || in.released)) {
        const auto l = ColorPickerLayout::of(held->rect);
        // Starts from the shown colour, so a drag on the bar keeps hue and saturation.
        Hsv next{held->hue, held->saturation, held->brightness};
        if (pickerOnBar_)
            next.v = l.barAt(in.y);
        else
            next = l.squareAt(in.x, in.y, held->brightness);
        const Hsv shown{held->hue, held->saturation, held->brightness};
        if (!(next == shown) && (!lastHsv_ || !(*lastHsv_ == next))) {
            ui::Event e{held->id, ui::Event::Kind::ColorChanged, 0.f, false};
            e.hue = next.h;
            e.saturation = next.s;
            e.brightness = next.v;
            out.push_back(e);
            lastHsv_ = next;
        }
    }
    // A click or toggle needs the release inside the rect, while a button reports Released
    // wherever the pointer is, after any Clicked. Toggled carries the wanted state, the opposite
    // of the one shown.
    if (held && in.released) {
        if (in.valid && held->rect.contains(in.x, in.y)) {
            if (held->kind == WidgetKind::Button)
                out.push_back({held->id, ui::Event::Kind::Clicked, 0.f, false});
            if (held->kind == WidgetKind::Toggle)
                out.push_back({held->id, ui::Event::Kind::Toggled, 0.f, !held->isOn});
        }
        if (held->kind == WidgetKind::Button)
            out.push_back({held->id, ui::Event::Kind::Released, 0.f, false});
        active_ = 0;
        lastSent_.reset();
        lastHsv_.reset();
    }
    // A disabled control still claims the mouse, and a drag keeps it after leaving its widget.
    wantsMouse_ = hover != nullptr || active_ != 0 || ImGui::GetIO().WantCaptureMouse;
}

void UiPainter::paint(ImDrawList& dl, const Widget& w, const Input& in) {
    const ui::Rect& r = w.rect;
    const ImVec2 a(r.x, r.y), b(r.x + r.w, r.y + r.h);
    const float alpha = clamp01(w.alpha);
    const bool hovered = w.id == hot_;
    const bool held = w.id == active_;
    const bool pressedLook = held && in.valid && r.contains(in.x, in.y);
    // Dragging off a held widget turns the pressed look back into the highlight, showing that a
    // release there will not click.
    const float faceShade = pressedLook ? -0.25f : (hovered || held) ? 0.15f : 0.f;
    // Colours go through here so that shading, the disabled look and the widget's alpha apply
    // alike. A disabled opaque colour at widget alpha 0.5 ends with alpha 0.3.
    const auto col = [&](Color c, float k = 0.f) {
        c = shade(c, k);
        if (!w.interactable) c = {c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, c.a * 0.6f};
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha));
    };

    switch (w.kind) {
        case WidgetKind::Image: {
            std::array<uint32_t, 4> corners{};
            if (w.cornerColors)
                for (size_t i = 0; i < 4; ++i) corners[i] = col(w.corners[i]);
            paintImage(dl, w, col(w.color), w.cornerColors ? &corners : nullptr);
            break;
        }
        case WidgetKind::Text:
            paintText(dl, w, r, col(w.textColor));
            break;
        case WidgetKind::Button: {
            dl.AddRectFilled(a, b, col(w.color, faceShade), std::min(r.h * 0.2f, 8.f));
            // The padding narrows the label box on both sides: a 200 x 40 button pads by 10 and
            // leaves 180 for text.
            const float pad = std::min(r.h * 0.25f, r.w * 0.1f);
            paintText(dl, w, {r.x + pad, r.y, r.w - 2.f * pad, r.h}, col(w.textColor));
            break;
        }
        case WidgetKind::Slider: {
            // Uses the same knob radius as sliderValueAt; if the two differed, the knob would jump
            // when grabbed. For a 200 x 20 rect at fraction 0.25 the centre is 10 + 45 = 55 from
            // the left.
            const float k = knobRadius(r), th = std::max(2.f, r.h * 0.3f), ty = r.y + (r.h - th) * 0.5f;
            const float cx = r.x + k + sliderFraction(w) * std::max(0.f, r.w - 2.f * k);
            dl.AddRectFilled(ImVec2(a.x, ty), ImVec2(b.x, ty + th), col(w.color, -0.6f), th * 0.5f);
            // Painted over the dark track and ended at the knob's centre, where the knob covers
            // the rounded end.
            dl.AddRectFilled(ImVec2(a.x, ty), ImVec2(cx, ty + th), col(w.color), th * 0.5f);
            const float knobShade = held ? 0.45f : hovered ? 0.3f : 0.2f;
            dl.AddCircleFilled(ImVec2(cx, r.y + r.h * 0.5f), k, col(w.color, knobShade));
            break;
        }
        case WidgetKind::Toggle: {
            // The box comes first in the reading direction: at the right of a right-to-left text.
            const float s = std::min(r.h, r.w);
            const float boxX = w.rightToLeft ? r.x + r.w - s : r.x;
            const ImVec2 boxA(boxX, r.y + (r.h - s) * 0.5f), boxB(boxX + s, boxA.y + s);
            dl.AddRectFilled(boxA, boxB, col(w.color, faceShade), s * 0.15f);
            if (w.isOn) {
                // Weighted brightness picks a mark that stands out: yellow gives 0.89 and a dark
                // tick, pure blue 0.11 and a light one.
                const float lum = 0.3f * w.color.r + 0.59f * w.color.g + 0.11f * w.color.b;
                const Color mark =
                    lum > 0.5f ? Color{0.1f, 0.1f, 0.1f, w.color.a} : Color{0.95f, 0.95f, 0.95f, w.color.a};
                const ImVec2 pts[3] = {ImVec2(boxA.x + s * 0.22f, boxA.y + s * 0.52f),
                                       ImVec2(boxA.x + s * 0.42f, boxA.y + s * 0.72f),
                                       ImVec2(boxA.x + s * 0.78f, boxA.y + s * 0.30f)};
                dl.AddPolyline(pts, 3, col(mark), ImDrawFlags_None, std::max(1.5f, s * 0.12f));
            }
            // The box plus a quarter of its size as space: a box of 20 leaves 25 before the text,
            // on whichever side the box stands.
            const float gap = s * 1.25f;
            paintText(dl, w, {w.rightToLeft ? r.x : r.x + gap, r.y, std::max(0.f, r.w - gap), r.h},
                      col(w.textColor));
            break;
        }
        case WidgetKind::ColorPicker:
            // Passing the converter along gives the picker the same dimming and fading as other
            // kinds.
            paintColorPicker(dl, w, [&](Color c) { return col(c); });
            break;
    }
}

// Six hue strips at full saturation, then a wash of the value's grey that thickens downwards. Each layer
// changes along one axis only, so the triangles of a rectangle interpolate it exactly, and within a
// sixth of the hue circle the colour moves linearly in RGB. The marks are drawn in black and white so
// they show on any colour.
void UiPainter::paintColorPicker(ImDrawList& dl, const Widget& w, const std::function<uint32_t(Color)>& col) {
    const auto l = ColorPickerLayout::of(w.rect);
    const float v = clamp01(w.brightness);
    const ui::Rect& sq = l.square;
    constexpr int kStrips = 6;
    for (int i = 0; i < kStrips; ++i) {
        const float h0 = static_cast<float>(i) / kStrips, h1 = static_cast<float>(i + 1) / kStrips;
        const float x0 = sq.x + sq.w * h0, x1 = sq.x + sq.w * h1;
        // Hue 1 is the same red as hue 0, so the last strip wraps to 0 and closes the circle.
        const uint32_t c0 = col(hsvToRgb({h0, 1.f, v})), c1 = col(hsvToRgb({h1 >= 1.f ? 0.f : h1, 1.f, v}));
        dl.AddRectFilledMultiColor(ImVec2(x0, sq.y), ImVec2(x1, sq.y + sq.h), c0, c1, c1, c0);
    }
    // Both ends share one grey and differ only in alpha, so the wash mixes without a dark fringe.
    // Three quarters down it covers 75 percent, which leaves a saturation of 0.25.
    const uint32_t clear = col({v, v, v, 0.f}), grey = col({v, v, v, 1.f});
    dl.AddRectFilledMultiColor(ImVec2(sq.x, sq.y), ImVec2(sq.x + sq.w, sq.y + sq.h), clear, clear, grey,
                               grey);
    const ui::Rect& bar = l.bar;
    // Value scales RGB linearly, so a plain blend from full brightness to black shows each step
    // correctly.
    const uint32_t top = col(hsvToRgb({w.hue, w.saturation, 1.f})), black = col({0.f, 0.f, 0.f, 1.f});
    dl.AddRectFilledMultiColor(ImVec2(bar.x, bar.y), ImVec2(bar.x + bar.w, bar.y + bar.h), top, top, black,
                               black);
    const uint32_t frame = col(shade(w.color, -0.4f));
    dl.AddRect(ImVec2(sq.x, sq.y), ImVec2(sq.x + sq.w, sq.y + sq.h), frame);
    dl.AddRect(ImVec2(bar.x, bar.y), ImVec2(bar.x + bar.w, bar.y + bar.h), frame);

    const uint32_t dark = col({0.05f, 0.05f, 0.05f, 1.f}), light = col({1.f, 1.f, 1.f, 1.f});
    const float rad = std::max(4.f, std::min(sq.w, sq.h) * 0.035f);
    // Hue runs rightwards and saturation upwards: hue 0.5 and saturation 0.25 in a 200 x 200
    // square fall at 100 across and 150 down. The clamps keep the mark on the square for values
    // out of range.
    const ImVec2 mark(sq.x + sq.w * clamp01(w.hue), sq.y + sq.h * (1.f - clamp01(w.saturation)));
    dl.AddCircle(mark, rad + 1.5f, dark, 20, 2.f);
    dl.AddCircle(mark, rad, light, 20, 2.f);
    const float y = bar.y + bar.h * (1.f - v);
    dl.AddRectFilled(ImVec2(bar.x - 3.f, y - 3.f), ImVec2(bar.x + bar.w + 3.f, y + 3.f), dark, 2.f);
    dl.AddRectFilled(ImVec2(bar.x - 1.5f, y - 1.5f), ImVec2(bar.x + bar.w + 1.5f, y + 1.5f), light, 1.f);
}

// The filled part as triangles with texture coordinates: the image's top row at the rect's top. An
// image without a texture (or one the driver refused) draws as its colour.
void UiPainter::paintImage(ImDrawList& dl, const Widget& w, uint32_t color,
                           const std::array<uint32_t, 4>* corners) {
    const float f = clamp01(w.fillAmount);
    if (f <= 0.f) return;
    const ui::Rect& r = w.rect;
    const unsigned tex = w.image ? textures_.texture(*w.image, frameCount_) : 0;
    // Untextured triangles sample the font atlas's white texel, so only the vertex colour shows.
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    const auto uvAt = [&](ImVec2 p) {
        if (!tex) return white;
        const float u = r.w > 0 ? (p.x - r.x) / r.w : 0.f;
        return ImVec2(w.flipX ? 1.f - u : u, r.h > 0 ? (p.y - r.y) / r.h : 0.f);
    };
    std::vector<ImVec2> tris;  // three corners each
    // A fan around the centre, clockwise from the top. Each rectangle corner passed by the sweep
    // adds a vertex, otherwise a triangle would cut across it. For a square at half fill the
    // angles are 0, 45, 135 and 180 degrees, which makes three triangles. The start, four corners
    // and the end fill the array exactly.
    if (w.fill == ui::FillMethod::Radial360) {
        const ImVec2 centre(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
        const float hw = r.w * 0.5f, hh = r.h * 0.5f, end = f * 2.f * kPi;
        const float corner = std::atan2(hw, hh);
        float angles[6] = {0.f};
        int n = 1;
        for (float k : {corner, kPi - corner, kPi + corner, 2.f * kPi - corner}) {
            if (k > 0.f && k < end) angles[n++] = k;
        }
        angles[n++] = end;
        for (int i = 0; i + 1 < n; ++i) {
            tris.insert(tris.end(), {centre, outlinePoint(centre, hw, hh, angles[i]),
                                     outlinePoint(centre, hw, hh, angles[i + 1])});
        }
    } else {
        ImVec2 a(r.x, r.y), b(r.x + r.w, r.y + r.h);
        if (w.fill == ui::FillMethod::Horizontal) b.x = r.x + r.w * f;
        // y grows downwards, so moving the top edge fills from the bottom: height 40 at 0.25 keeps
        // the lowest 10. Texture coordinates come from position, so a partial fill crops the
        // picture and does not squeeze it.
        if (w.fill == ui::FillMethod::Vertical) a.y = b.y - r.h * f;
        tris = {a, ImVec2(b.x, a.y), b, a, b, ImVec2(a.x, b.y)};
    }
    // Turned about the centre after the texture coordinates are taken, so the picture turns with it.
    const float c = std::cos(w.rotation), s = std::sin(w.rotation);
    const ImVec2 mid(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
    const auto turn = [&](ImVec2 p) {
        if (w.rotation == 0.f) return p;
        const float dx = p.x - mid.x, dy = p.y - mid.y;
        return ImVec2(mid.x + dx * c - dy * s, mid.y + dx * s + dy * c);
    };
    if (tex) dl.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)));
    const int count = static_cast<int>(tris.size());
    // PrimVtx writes one index and one vertex, so both counts equal the number of corners and must
    // match the loop below.
    dl.PrimReserve(count, count);
    // Corner colours (bottom-left, top-left, top-right, bottom-right) blend across the rectangle.
    const auto colourAt = [&](ImVec2 p) -> uint32_t {
        if (!corners) return color;
        // Measured over the whole rect, not the filled part: at half horizontal fill the cut edge
        // gets the colour midway between left and right.
        const float u = r.w > 0 ? clamp01((p.x - r.x) / r.w) : 0.f,
                    v = r.h > 0 ? clamp01((p.y - r.y) / r.h) : 0.f;
        const auto mix = [](uint32_t a, uint32_t b, float t) {
            const ImVec4 x = ImGui::ColorConvertU32ToFloat4(a), y = ImGui::ColorConvertU32ToFloat4(b);
            return ImVec4(x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t,
                          x.w + (y.w - x.w) * t);
        };
        const ImVec4 top = mix((*corners)[1], (*corners)[2], u),
                     bottom = mix((*corners)[0], (*corners)[3], u);
        return ImGui::ColorConvertFloat4ToU32(
            ImVec4(top.x + (bottom.x - top.x) * v, top.y + (bottom.y - top.y) * v,
                   top.z + (bottom.z - top.z) * v, top.w + (bottom.w - top.w) * v));
    };
    // Texture and colour use the unturned point; only the position is rotated.
    for (const ImVec2& p : tris) dl.PrimVtx(turn(p), uvAt(p), colourAt(p));
    if (tex) dl.PopTextureID();
}

// Returns a layout from the cache, building it on a miss. Entries are erased only by draw's sweep
// and by shutdown, so the reference holds while the text is painted.
const text::TextLayout& UiPainter::layoutFor(const Widget& w, const ui::Rect& box) {
    const std::string h = [&] {
        std::string l = w.font;
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return l;
    }();
    text::LayoutOptions o;
    // The font name matters here only through parts of it: "Main-JP-Bold" gives bold and, unless
    // the widget sets a language, "ja".
    o.bold = h.find("bold") != std::string::npos;
    o.language = !w.language.empty() ? w.language : (h.find("jp") != std::string::npos ? "ja" : "");
    o.maxWidth = box.w;
    o.size = std::min(w.fontSize, kMaxFontSize);
    char head[160];
    // Plain "Play" at size 24 in a 200 x 40 box gets the key "0|24|200|40|-1|-1||Play"; -1 fills
    // the size limits when best fit is off.
    std::snprintf(head, sizeof head, "%d|%g|%g|%g|%g|%g|%s|", o.bold ? 1 : 0, o.size, box.w, box.h,
                  w.bestFit ? w.minFontSize : -1.f, w.bestFit ? w.maxFontSize : -1.f, o.language.c_str());
    std::string key = head + w.text;
    auto it = layouts_.find(key);
    if (it == layouts_.end()) {
        const text::FontLibrary& lib = text::FontLibrary::shared();
        if (w.bestFit) {
            // Keeps lo <= hi, which std::clamp requires: a minimum of 30 with a maximum of 10
            // gives 30 for both.
            const float lo = std::clamp(w.minFontSize, 1.f, kMaxFontSize);
            const float hi = std::clamp(w.maxFontSize, lo, kMaxFontSize);
            // A button's row reads on one line: its label shrinks before it wraps.
            const bool keepLines =
                w.kind == ui::WidgetKind::Button && text::keepsWrittenLines(w.text, box.h, hi);
            o.size = text::fitTextSize(lib, w.text, box.w, box.h, lo, hi, o, keepLines);
        }
        it = layouts_.emplace(std::move(key), CachedLayout{text::layoutText(lib, w.text, o), 0}).first;
    }
    // Stamped on hits as well as misses, so text still on screen is not swept.
    it->second.lastFrame = frameCount_;
    return it->second.layout;
}

// Shaped and ordered for display, word-wrapped to the box width (or sized to fit it), each line
// aligned on its own, the block centred vertically. Glyphs are rasterised at the size drawn.
void UiPainter::paintText(ImDrawList& dl, const Widget& w, const ui::Rect& box, uint32_t color) {
    if (w.text.empty() || !(w.fontSize > 0.f)) return;
    if (!glyphs_) return paintTextImGui(dl, w, box, color);
    const text::TextLayout& l = layoutFor(w, box);
    dl.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(glyphs_->texture())));
    // A block taller than the box spills over equally above and below.
    float y = box.y + (box.h - l.height()) * 0.5f;
    for (const text::LayoutLine& line : l.lines) {
        float x = box.x;
        if (w.align == ui::TextAlign::Center) x += (box.w - line.width) * 0.5f;
        if (w.align == ui::TextAlign::Right) x += box.w - line.width;
        // Glyph bitmaps are drawn at their own size, so whole-pixel positions keep them sharp.
        const float baseline = std::round(y + l.ascent);
        x = std::round(x);
        for (const text::PlacedGlyph& g : line.glyphs) {
            const GlyphAtlas::Entry* e = glyphs_->get(g.face, g.glyph, l.size);
            if (!e || e->width == 0) continue;
            // top counts upwards from the baseline: a baseline at 100 with top 12 starts the quad
            // at 88.
            const ImVec2 a(std::round(x + g.x) + static_cast<float>(e->left),
                           std::round(baseline + g.y) - static_cast<float>(e->top));
            const ImVec2 b(a.x + static_cast<float>(e->width), a.y + static_cast<float>(e->height));
            dl.PrimReserve(6, 4);
            dl.PrimRectUV(a, b, ImVec2(e->u0, e->v0), ImVec2(e->u1, e->v1), color);
        }
        y += l.lineHeight();
    }
    dl.PopTextureID();
}

// Without any shaping face: ImGui's own font, one glyph per code point.
void UiPainter::paintTextImGui(ImDrawList& dl, const Widget& w, const ui::Rect& box, uint32_t color) {
    ImFont* font = fonts_.font(w.font, w.text);
    if (!font) font = ImGui::GetFont();
    const float size = w.fontSize, scale = size / font->FontSize;
    struct Line {
        const char *begin, *end;
        float width;
    };
    std::vector<Line> lines;
    const char* const end = w.text.data() + w.text.size();
    for (const char* s = w.text.data();;) {
        const char* nl = std::find(s, end, '\n');
        // A blank line keeps its row with no width, so "A\n\nB" takes three rows.
        if (s == nl) lines.push_back({s, s, 0.f});
        for (const char* p = s; p < nl;) {
            const char* brk = box.w > 0.f ? font->CalcWordWrapPositionA(scale, p, nl, box.w) : nl;
            // When not even one character fits, take one anyway, or the loop would never advance.
            if (brk <= p) brk = p + utf8Length(p, nl);
            // Spaces before a break are left out of the width, so centred and right-aligned lines
            // sit by their visible text.
            const char* le = brk;
            while (le > p && le[-1] == ' ') --le;
            lines.push_back({p, le, font->CalcTextSizeA(size, FLT_MAX, 0.f, p, le).x});
            p = brk;
            while (p < nl && *p == ' ') ++p;
        }
        if (nl == end) break;
        s = nl + 1;
    }
    // Rows are one font size high: three at 20 in a box of 100 start 20 down.
    float y = box.y + (box.h - size * static_cast<float>(lines.size())) * 0.5f;
    for (const Line& line : lines) {
        float x = box.x;
        if (w.align == ui::TextAlign::Center) x += (box.w - line.width) * 0.5f;
        if (w.align == ui::TextAlign::Right) x += box.w - line.width;
        if (line.end > line.begin) dl.AddText(font, size, ImVec2(x, y), color, line.begin, line.end);
        y += size;
    }
}

}  // namespace engine::gl
