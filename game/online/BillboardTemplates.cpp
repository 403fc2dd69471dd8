/*
 * Describes the cards over player cars in code: each function returns a prefab made of a name and
 * a builder that fills an empty object when the prefab is instantiated. The builders share four
 * small helpers, for the world canvas, an anchored child, an image and a text. Emote presets are
 * derived from emoteLooks(), so the table there decides their number, order and appearance.
 */
#include "game/online/BillboardTemplates.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/localization/DoNotTranslate.h"
#include "game/localization/LiveText.h"
#include "game/localization/Tr.h"
#include "game/online/CustomBillbord.h"
#include "game/online/HealthBar.h"

namespace online {

namespace {

engine::Canvas* worldCanvas(engine::GameObject& go, engine::Vec2 size) {
    auto* c = go.addComponent<engine::Canvas>();
    c->worldSpace = true;
    c->referenceResolution = size;
    c->unitsPerPixel = 0.01f;
    auto* b = go.addComponent<CustomBillbord>();
    b->_canvas = c;
    return c;
}

// Anchors are fractions of the parent's rectangle and offsets are pixels added to the anchored
// edges; zero offsets make the child fill its anchored area exactly.
engine::GameObject* box(engine::GameObject* parent, const char* name, engine::Vec2 anchorMin,
                        engine::Vec2 anchorMax, engine::Vec2 offMin, engine::Vec2 offMax) {
    auto* go = engine::GameObject::create(name, &parent->transform());
    auto* r = go->addComponent<engine::UiRect>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->offsetMin = offMin;
    r->offsetMax = offMax;
    return go;
}

engine::Image* fill(engine::GameObject* go, engine::Color color) {
    auto* img = go->addComponent<engine::Image>();
    img->color = color;
    return img;
}

engine::Text* label(engine::GameObject* go, float size, engine::Color color) {
    auto* t = go->addComponent<engine::Text>();
    t->fontSize = size;
    t->font = "Bold";
    t->color = color;
    return t;
}

}  // namespace

engine::Prefab billboardTemplate() {
    return {"Canvas - Billboard", [](engine::GameObject& go) { worldCanvas(go, {220, 44}); }};
}

engine::Prefab healthBarTemplate() {
    return {"HealthBar", [](engine::GameObject& go) {
                // There is no canvas here: the bar is meant to be placed inside a card that has
                // one.
                go.addComponent<engine::UiRect>();
                auto* bar = go.addComponent<HealthBar>();
                engine::GameObject* container = box(&go, "Container", {0, 0}, {1, 1}, {0, 0}, {0, 0});
                fill(box(container, "Frame", {0, 0.2f}, {0.78f, 0.8f}, {0, 0}, {0, 0}),
                     {0.05f, 0.05f, 0.06f, 0.75f});
                // Same anchors as the frame, inset by 3 pixels on each side so a dark rim shows.
                // In a container of 220 by 44 the frame is 171.6 by 26.4 and the fill 165.6 by
                // 20.4.
                bar->_heatlhBar = fill(box(container, "Fill", {0, 0.2f}, {0.78f, 0.8f}, {3, 3}, {-3, -3}),
                                       {0.25f, 0.9f, 0.3f, 0.95f});
                // The number takes the width the bar leaves, from 0.78 to the right edge, with a
                // gap of 4 pixels.
                bar->_healthT =
                    label(box(container, "Number", {0.78f, 0}, {1, 1}, {4, 0}, {0, 0}), 24, {1, 1, 1, 1});
                // "100" must stay on one line in its narrow box.
                bar->_healthT->bestFit = true;
                bar->_healthT->minSize = 10;
                bar->_healthT->maxSize = 24;
                bar->container = container;
                // The container is switched off rather than the root, so the HealthBar component
                // stays on an active object.
                container->setActive(false);
            }};
}

engine::Prefab nameTagTemplate() {
    return {"NameTag", [](engine::GameObject& go) {
                worldCanvas(go, {260, 40});
                fill(box(&go, "Strip", {0, 0}, {1, 1}, {0, 0}, {0, 0}), {0.03f, 0.04f, 0.06f, 0.55f});
                label(box(&go, "Nickname", {0, 0}, {1, 1}, {0, 0}, {0, 0}), 26, {1, 0.95f, 0.6f, 1})
                    ->gameObject()
                    .addComponent<TavixTranslation::DoNotTranslate>();  // a player's name
            }};
}

// The index in this table is the emote ID that goes over the network. Inserting or reordering
// entries changes the meaning of the IDs after them, so new looks belong at the end.
const std::vector<EmoteLook>& emoteLooks() {
    // ID 0 is never sent (0 means no emote); it is the fallback look for unknown IDs.
    static const std::vector<EmoteLook> looks{
        {"?", {0.5f, 0.5f, 0.55f, 0.9f}, ""},
        {"Hi!", {0.2f, 0.6f, 1.f, 0.95f}, "online.emote.hi"},
        {"GG", {0.25f, 0.8f, 0.35f, 0.95f}, "online.emote.gg"},
        {"LOL", {1.f, 0.75f, 0.1f, 0.95f}, "online.emote.lol"},
        {"Wow", {0.85f, 0.35f, 1.f, 0.95f}, "online.emote.wow"},
        {"Oops", {1.f, 0.4f, 0.25f, 0.95f}, "online.emote.oops"},
        {"Go!", {0.1f, 0.85f, 0.8f, 0.95f}, "online.emote.go"},
        {"Sorry", {0.6f, 0.6f, 0.7f, 0.95f}, "online.emote.sorry"},
    };
    return looks;
}

std::vector<EmoteManager::EmotePreset> emotePresets() {
    std::vector<EmoteManager::EmotePreset> out;
    for (const EmoteLook& look : emoteLooks()) {
        EmoteManager::EmotePreset p;
        // The builder holds its own copy of the look, because it runs later, when the emote is
        // shown.
        p.Prefab = {"Emote " + look.word, [look](engine::GameObject& go) {
                        // The badge fills the card's upper half: the card's centre sits on the point over the
                        // car, so the badge clears the name tag below it.
                        worldCanvas(go, {150, 140});
                        // Badge and word cover the same half of the card, 150 by 70 pixels or 1.5
                        // by 0.7 units.
                        fill(box(&go, "Badge", {0, 0}, {1, 0.5f}, {0, 0}, {0, 0}), look.color);
                        engine::Text* word =
                            label(box(&go, "Word", {0, 0}, {1, 0.5f}, {0, 0}, {0, 0}), 38, {1, 1, 1, 1});
                        // A look without a key shows its English word as it is and gets no live
                        // translation.
                        word->text = look.key.empty() ? look.word : TavixTranslation::tr(look.key);
                        // A badge shown while the language changes takes the new word at once.
                        if (!look.key.empty())
                            TavixTranslation::LiveText::attach(
                                *word, [key = look.key] { return TavixTranslation::tr(key); });
                        word->bestFit = true;  // a longer word in some languages still fits the badge
                        word->minSize = 18;
                        word->maxSize = 38;
                    }};
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace online
