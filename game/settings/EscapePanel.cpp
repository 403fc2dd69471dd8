#include "game/settings/EscapePanel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/settings/KeyPress.h"

bool EscapePanel::isShown() const {
    if (!isActiveAndEnabled()) return false;
    const auto* container = getComponent<engine::UiContainer>();
    return !container || container->isVisible();
}

bool EscapePanel::isOpen() const {
    if (!isShown()) return false;
    return close || (closeButton && closeButton->isActiveAndEnabled() && closeButton->interactable);
}

namespace {
// Where a panel is drawn: its canvas's sort order, then its place in the hierarchy (children over their
// parent, later siblings over earlier ones). A larger key is drawn over a smaller one.
std::vector<long> drawKey(const engine::Component& c) {
    std::vector<long> path;
    for (const engine::Transform* t = &c.transform(); t->parent(); t = t->parent()) {
        const auto& siblings = t->parent()->children();
        path.push_back(static_cast<long>(std::find(siblings.begin(), siblings.end(), t) - siblings.begin()));
    }
    const auto* canvas = c.getComponentInParent<engine::Canvas>();
    path.push_back(canvas ? canvas->sortOrder : 0);
    std::reverse(path.begin(), path.end());
    return path;
}
}  // namespace

bool EscapePanel::CloseTop(engine::World& world) {
    EscapePanel* top = nullptr;
    std::vector<long> topKey;
    bool topOpen = false;
    for (EscapePanel* p : world.findObjectsOfType<EscapePanel>()) {
        if (!p->isShown()) continue;
        std::vector<long> key = drawKey(*p);
        const bool open = p->isOpen();
        // Two marks on one panel (its way out changed): the one that can close now.
        if (!top || key > topKey || (key == topKey && open && !topOpen)) {
            top = p;
            topKey = std::move(key);
            topOpen = open;
        }
    }
    if (!top) return false;
    if (!topOpen) return true;
    if (top->close) {
        top->close();
    } else {
        top->closeButton->click();
    }
    return true;
}

EscapePanel* EscapePanel::on(engine::GameObject* panel, engine::Button* closeButton) {
    if (!panel) return nullptr;
    auto* e = panel->addComponent<EscapePanel>();
    e->closeButton = closeButton;
    return e;
}

EscapePanel* EscapePanel::on(engine::GameObject* panel, std::string_view buttonName) {
    if (!panel) return nullptr;
    engine::Button* button = KeyPress::childButton(panel, buttonName);
    return button ? on(panel, button) : nullptr;
}

EscapePanel* EscapePanel::on(engine::GameObject* panel, std::function<void()> close) {
    if (!panel) return nullptr;
    auto* e = panel->addComponent<EscapePanel>();
    e->close = std::move(close);
    return e;
}

void addEscapeKeys(engine::GameObject* parent, engine::Button* back) {
    auto* go = engine::GameObject::create("EscapeKeys", parent ? &parent->transform() : nullptr);
    // The pair rule updates first, so a press that closes a panel can still restart the pair below.
    auto* pair = go->addComponent<KeyPress::FastEscapeTap>();
    engine::Ref<engine::Button> backButton = back;
    if (back)
        pair->eventToPerform.addListener([backButton] {
            if (backButton) backButton->click();
        });
    auto* esc = go->addComponent<KeyPress::EscKeyPress>();
    engine::Ref<KeyPress::FastEscapeTap> pairRef = pair;
    esc->eventToPerform.addListener([go, pairRef] {
        // A press that closed something is not half of a way back.
        if (EscapePanel::CloseTop(go->world()) && pairRef)
            pairRef->lastEscPress = KeyPress::FastEscapeTap::kNoPress;
    });
}
