/*
 * Flattens the canvases of a world into a list of widgets and routes the painter's events back to
 * the components behind them. collect picks and orders the canvases, and visit walks each one's
 * object tree, passing rectangle, scale, opacity, clip and direction down to the children. Along
 * the way visit records each interactive control in controls_ under its instance id, which is also
 * the widget's id. apply looks events up in that map, so it must follow the collect that produced
 * the widgets; an id from an older frame that was not collected again is ignored.
 */
#include "engine/ui/UiBridge.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/MeshEffect.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"

namespace engine {
namespace {
ui::Rect toUi(const ScreenRect& r) {
    return {r.x, r.y, r.w, r.h};
}
// A right-to-left layout starts its lines at the right: a side-aligned text takes the other side.
ui::TextAlign toUi(TextAnchor a, bool mirrored) {
    switch (a) {
        case TextAnchor::Left:
            return mirrored ? ui::TextAlign::Right : ui::TextAlign::Left;
        case TextAnchor::Right:
            return mirrored ? ui::TextAlign::Left : ui::TextAlign::Right;
        case TextAnchor::Center:
            break;
    }
    return ui::TextAlign::Center;
}
// The image's quad through the object's mesh effects; a quad that comes back as four vertices
// keeps their colours as the image's corners.
void applyMeshEffects(GameObject& go, ui::Widget& w) {
    // Disabled effects count as none: the image then keeps its single colour and cornerColors
    // stays false.
    std::vector<MeshEffect*> effects;
    go.getComponents(effects);
    bool any = false;
    for (MeshEffect* e : effects) any = any || e->enabled();
    if (!any) return;
    const ui::Rect& r = w.rect;
    const auto c = toBytes(w.color);
    // The order is bottom-left, top-left, top-right, bottom-right; y grows downwards, so the
    // bottom edge is r.y + r.h.
    std::vector<UiVertex> quad{
        {{r.x, r.y + r.h}, c}, {{r.x, r.y}, c}, {{r.x + r.w, r.y}, c}, {{r.x + r.w, r.y + r.h}, c}};
    for (MeshEffect* e : effects)
        if (e->enabled()) e->ModifyMesh(quad);
    // With any other vertex count the effects' result is dropped and the plain tint stays. Of four
    // vertices the colours are read back, by index, and moved positions are ignored.
    if (quad.size() != 4) return;
    w.cornerColors = true;
    for (size_t i = 0; i < 4; ++i) w.corners[i] = fromBytes(quad[i].color);
}

// A label that points a way (a "<" on a previous button) turned round: each arrow or bracket of a mirrored
// pair becomes its partner.
std::string turnedRound(const std::string& text) {
    static constexpr std::pair<std::string_view, std::string_view> kPairs[] = {
        {"<", ">"},           {"(", ")"},           {"[", "]"},           {"{", "}"},
        {"\u00AB", "\u00BB"}, {"\u2039", "\u203A"}, {"\u2190", "\u2192"}, {"\u25C0", "\u25B6"},
        {"\u25C2", "\u25B8"}, {"\u21D0", "\u21D2"}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool swapped = false;
        for (const auto& [a, b] : kPairs) {
            // Tests both sides of the pair at byte i; an empty view means neither matched. The
            // output takes the partner while i advances past the text that was matched, so a
            // swapped symbol is not examined again and turned back.
            const std::string_view with = text.compare(i, a.size(), a) == 0   ? b
                                          : text.compare(i, b.size(), b) == 0 ? a
                                                                              : std::string_view{};
            if (with.empty()) continue;
            out += with;
            i += with == b ? a.size() : b.size();
            swapped = true;
            break;
        }
        // Copying byte by byte keeps other multi-byte characters whole: in valid UTF-8 a pair's
        // first byte cannot match in the middle of another character.
        if (!swapped) out += text[i++];
    }
    return out;
}

ui::FillMethod toUi(ImageFill f) {
    switch (f) {
        case ImageFill::Vertical:
            return ui::FillMethod::Vertical;
        case ImageFill::Radial360:
            return ui::FillMethod::Radial360;
        case ImageFill::Horizontal:
            break;
    }
    return ui::FillMethod::Horizontal;
}
}  // namespace

void UiBridge::collect(World& world, float width, float height, ui::Frame& out) {
    out.clear();
    // Controls are registered afresh in each call, so one that is hidden or gone this time no
    // longer receives events.
    controls_.clear();
    std::vector<Canvas*> canvases;
    for (Canvas* c : world.enabledOfType<Canvas>())
        if (!c->isDestroying()) canvases.push_back(c);
    // Lower sortOrder is emitted first and so drawn underneath; the stable sort keeps the world's
    // order between equal canvases.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    const ScreenRect window{0, 0, width, height};
    const bool rightToLeft = UiLayout::RightToLeft;
    Camera* cam = Camera::main();
    worldCards_.clear();
    for (Canvas* c : canvases) {
        if (!c->worldSpace) {
            visit(c->gameObject(), window, c->scaleFor(height), 1.f, nullptr, rightToLeft, out);
            continue;
        }
        if (!cam || !c->gameObject().activeInHierarchy() || !c->enabled()) continue;
        Vec3 at;
        const Vec3 pos = c->transform().position();
        if (!cam->worldToScreen(pos, width, height, at) || at.z > c->maxDistance) continue;
        const float scale =
            cam->pixelsPerUnitAt(at.z, height) * c->unitsPerPixel * std::abs(c->transform().lossyScale().y);
        // Written as a negated test so that a NaN scale is skipped too.
        if (!(scale > 0.f)) continue;
        // Foreshortened across by how far the card is turned from the camera about the vertical.
        Vec3 toCam = cam->transform().position() - pos;
        // Height is removed from both directions, so only turning about the vertical narrows the
        // card: 60 degrees away gives a factor of 0.5. The absolute value treats front and back
        // alike, and the floor of 0.15 keeps an edge-on card from vanishing. When either direction
        // is nearly vertical, facing stays 1.
        Vec3 fwd = c->transform().forward();
        toCam.y = fwd.y = 0;
        float facing = 1.f;
        if (glm::length(toCam) > 1e-4f && glm::length(fwd) > 1e-4f)
            facing = std::max(0.15f, std::abs(glm::dot(glm::normalize(toCam), glm::normalize(fwd))));
        const float w = c->referenceResolution.x * scale * facing, h = c->referenceResolution.y * scale;
        // The rectangle is centred on the projected point. Facing narrows the width alone; the
        // scale handed to the contents is not reduced by it.
        worldCards_.push_back({c, {at.x - 0.5f * w, at.y - 0.5f * h, w, h}, scale, at.z});
    }
    if (worldCards_.empty()) return;
    // World cards go under the screen UI, far ones first.
    std::stable_sort(worldCards_.begin(), worldCards_.end(),
                     [](const WorldCard& a, const WorldCard& b) { return a.depth > b.depth; });
    // The screen widgets are set aside, leaving out empty for the cards, and appended afterwards.
    // Widgets are drawn back to front, so this puts the screen UI on top.
    ui::Frame screen;
    screen.widgets.swap(out.widgets);
    for (const WorldCard& card : worldCards_)
        visit(card.canvas->gameObject(), card.rect, card.scale, 1.f, nullptr, rightToLeft, out);
    out.widgets.insert(out.widgets.end(), std::make_move_iterator(screen.widgets.begin()),
                       std::make_move_iterator(screen.widgets.end()));
}

void UiBridge::visit(GameObject& go, const ScreenRect& parent, float scale, float alpha, const ui::Rect* clip,
                     bool mirrored, ui::Frame& out) {
    if (!go.activeInHierarchy() || go.isDestroying()) return;
    // An object without an enabled UiRect takes its parent's rectangle unchanged.
    ScreenRect rect = parent;
    float rotation = 0;
    bool flip = false, childrenMirrored = mirrored;
    if (auto* r = go.getComponent<UiRect>(); r && r->enabled()) {
        // A canvas object keeps the rectangle it was handed, the window or the projected card,
        // since its own UiRect must not place it a second time.
        if (!go.getComponent<Canvas>()) {
            rect = r->resolve(parent, scale, mirrored);
            rotation = glm::radians(r->rotationDegrees);
        }
        flip = mirrored && r->flipInRightToLeft;
        // Affects the children alone; this object is still placed and aligned by the mirrored
        // value it received.
        childrenMirrored = mirrored && !r->keepChildrenLeftToRight;
    }
    if (auto* c = go.getComponent<UiContainer>(); c && c->enabled()) alpha *= c->alpha();
    // Skips the whole subtree, so controls below a fully transparent container are not registered
    // either and take no events.
    if (alpha <= 0.f) return;

    Text* text = go.getComponent<Text>();
    if (text && !text->enabled()) text = nullptr;
    // Fills in what the widget kinds share. Font sizes are multiplied by the canvas scale because
    // the rectangle is already in window pixels. The object's text is attached here, and kinds
    // that show no label clear it again.
    auto base = [&](ui::WidgetKind kind, const Component& c) {
        ui::Widget w;
        w.id = c.instanceId();
        w.kind = kind;
        w.rect = toUi(rect);
        w.alpha = alpha;
        w.rightToLeft = mirrored;
        if (clip) {
            w.clipped = true;
            w.clip = *clip;
        }
        if (text) {
            w.text = flip ? turnedRound(text->text) : text->text;
            w.fontSize = text->fontSize * scale;
            w.font = text->font;
            w.align = toUi(text->alignment, mirrored);
            w.language = text->language;
            w.bestFit = text->bestFit;
            w.minFontSize = text->minSize * scale;
            w.maxFontSize = text->maxSize * scale;
            w.textColor = text->color;
        }
        return w;
    };
    // Set when a button or toggle carries the text as its label; otherwise the text gets a widget
    // of its own below, and drawing both would show it twice.
    bool labelUsed = false;
    // The image is emitted before the controls on the same object, so it lies behind them.
    if (auto* img = go.getComponent<Image>(); img && img->enabled()) {
        ui::Widget w = base(ui::WidgetKind::Image, *img);
        w.text.clear();
        w.color = img->color;
        w.image = img->sprite.get();
        w.fillAmount = img->fillAmount;
        w.fill = toUi(img->fillMethod);
        w.rotation = rotation;
        w.flipX = flip;
        applyMeshEffects(go, w);
        out.widgets.push_back(std::move(w));
    }
    if (auto* b = go.getComponent<Button>(); b && b->enabled()) {
        ui::Widget w = base(ui::WidgetKind::Button, *b);
        w.color = b->color;
        w.interactable = b->interactable;
        out.widgets.push_back(std::move(w));
        controls_[b->instanceId()] = b;
        labelUsed = true;
    }
    if (auto* s = go.getComponent<Slider>(); s && s->enabled()) {
        ui::Widget w = base(ui::WidgetKind::Slider, *s);
        w.text.clear();
        w.color = {0.85f, 0.87f, 0.9f, 1.f};
        w.value = s->value();
        w.minValue = s->minValue;
        w.maxValue = s->maxValue;
        w.interactable = s->interactable;
        out.widgets.push_back(std::move(w));
        controls_[s->instanceId()] = s;
    }
    if (auto* t = go.getComponent<Toggle>(); t && t->enabled()) {
        ui::Widget w = base(ui::WidgetKind::Toggle, *t);
        w.color = {0.85f, 0.87f, 0.9f, 1.f};
        w.isOn = t->isOn();
        w.interactable = t->interactable;
        out.widgets.push_back(std::move(w));
        controls_[t->instanceId()] = t;
        labelUsed = true;
    }
    if (auto* p = go.getComponent<ColorPicker>(); p && p->enabled()) {
        ui::Widget w = base(ui::WidgetKind::ColorPicker, *p);
        w.text.clear();
        w.color = {0.85f, 0.87f, 0.9f, 1.f};
        const Hsv hsv = p->hsv();
        w.hue = hsv.h;
        w.saturation = hsv.s;
        w.brightness = hsv.v;
        w.interactable = p->interactable;
        out.widgets.push_back(std::move(w));
        controls_[p->instanceId()] = p;
    }
    if (text && !labelUsed) out.widgets.push_back(base(ui::WidgetKind::Text, *text));

    // A mask narrows the clip of everything below it to its own rectangle (within any outer mask).
    ui::Rect childClip;
    const ui::Rect* passClip = clip;
    if (auto* m = go.getComponent<RectMask>(); m && m->enabled()) {
        childClip = toUi(rect);
        if (clip) {
            // Intersects the two rectangles: an outer clip spanning x 0 to 100 and a mask spanning
            // 80 to 130 leave x 80, width 20. Disjoint masks give a size of 0 rather than a
            // negative one.
            const float x0 = std::max(childClip.x, clip->x), y0 = std::max(childClip.y, clip->y);
            const float x1 = std::min(childClip.x + childClip.w, clip->x + clip->w);
            const float y1 = std::min(childClip.y + childClip.h, clip->y + clip->h);
            childClip = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
        }
        // Points at a local of this call, which stays alive while the children are visited; base
        // copies the clip into each widget, so no widget keeps the pointer.
        passClip = &childClip;
    }
    // Children follow their parent's widgets, so they are drawn over it, and later siblings over
    // earlier ones.
    for (Transform* child : go.transform().children())
        visit(child->gameObject(), rect, scale, alpha, passClip, childrenMirrored, out);
}

void UiBridge::apply(const std::vector<ui::Event>& events, std::vector<UiClick>* clicked) {
    for (const ui::Event& e : events) {
        // Looked up and checked again for each event, because a listener run by an earlier one may
        // have destroyed or disabled this control.
        auto it = controls_.find(e.id);
        if (it == controls_.end() || !it->second) continue;
        Component* c = it->second.get();
        if (!c->isActiveAndEnabled()) continue;
        switch (e.kind) {
            case ui::Event::Kind::Clicked:
                if (auto* b = dynamic_cast<Button*>(c); b && b->interactable) {
                    // Recorded before click(), whose listeners may destroy the button; its name
                    // could not be read afterwards.
                    if (clicked) clicked->push_back({b->gameObject().name(), b->instanceId()});
                    b->click();
                }
                break;
            case ui::Event::Kind::ValueChanged:
                if (auto* s = dynamic_cast<Slider*>(c); s && s->interactable) s->setValue(e.value);
                break;
            case ui::Event::Kind::Toggled:
                // An event that repeats the current state is neither recorded nor applied.
                if (auto* t = dynamic_cast<Toggle*>(c); t && t->interactable && t->isOn() != e.isOn) {
                    if (clicked) clicked->push_back({t->gameObject().name(), t->instanceId()});
                    t->setIsOn(e.isOn);
                }
                break;
            case ui::Event::Kind::ColorChanged:
                if (auto* p = dynamic_cast<ColorPicker*>(c); p && p->interactable)
                    p->setHsv({e.hue, e.saturation, e.brightness});
                break;
            case ui::Event::Kind::Pressed:
            case ui::Event::Kind::Released:
                // Does not look at interactable, so a button that stops being interactable while
                // held still gets its release.
                if (auto* b = dynamic_cast<Button*>(c)) b->setPressed(e.kind == ui::Event::Kind::Pressed);
                break;
        }
    }
}

}  // namespace engine
