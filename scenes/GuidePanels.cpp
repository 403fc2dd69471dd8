/*
 * Builds the guide's windows, all hidden at first, and hands them to one GuideSystem that decides
 * when they open. The options are copied into that component first, then the backdrop, the
 * numbered windows and the pause hint are attached to it. Control comes back through the close
 * buttons, which call HideGuide or HidePauseGuide on the same component.
 */
#include "scenes/GuidePanels.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/missions/GuideSystem.h"
#include "game/settings/EscapePanel.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::GameObject;
using engine::UiContainer;
using engine::Vec2;

namespace {
const engine::Color kWindow{0.05f, 0.07f, 0.1f, 0.92f};

struct Hint {
    const char* title;
    const char* text;
};

// The order is part of the interface: an entry's position becomes its window's index in guideCont,
// which callers pick with `guideId`. The free map passes 2 and gets the zones hint, so an entry
// inserted before it would change what opens there. Entry 0 must stay the driving hint, because
// the loop swaps its text on touch screens.
const Hint kHints[] = {
    {"hub.guide.drive.title", "hub.guide.drive.text"},
    {"hub.guide.pause.title", "hub.guide.pause.text"},
    {"hub.guide.zones.title", "hub.guide.zones.text"},
};

UiContainer* hiddenPanel(GameObject* parent, const char* name, Vec2 size, engine::Color color) {
    GameObject* p = addPanel(parent, name, {0.5f, 0.5f}, size, {0, 0}, color);
    auto* c = p->addComponent<UiContainer>();
    c->startVisible = false;
    return c;
}
}  // namespace

GuideSystem* addGuidePanels(const GuideOptions& options) {
    auto* canvas = addCanvas("Guide");
    // The hub's canvas uses 10, so the guide needs a higher number to stay above its menus.
    canvas->sortOrder = 20;
    GameObject* root = &canvas->gameObject();

    auto* guide = GameObject::create("GuideSystem", &root->transform())->addComponent<GuideSystem>();
    guide->guideId = options.guideId;
    guide->showOnStart = options.showOnStart;
    guide->timer = options.timer;
    guide->finishGuide = options.finishGuide;
    // The close buttons capture this Ref instead of the raw pointer and test it before each call.
    engine::Ref<GuideSystem> g(guide);

    auto* backdrop = GameObject::create("Backdrop", &root->transform());
    backdrop->addComponent<engine::UiRect>();
    backdrop->addComponent<engine::Image>()->color = {0, 0, 0, 0.45f};
    auto* backdropCont = backdrop->addComponent<UiContainer>();
    backdropCont->startVisible = false;
    guide->background = backdropCont;

    int index = 0;
    for (const Hint& hint : kHints) {
        // The name is a temporary that dies at the end of this statement, so hiddenPanel must not
        // keep the pointer.
        UiContainer* w = hiddenPanel(root, ("Guide" + std::to_string(index)).c_str(), {560, 280}, kWindow);
        GameObject* wg = &w->gameObject();
        translate(addLabel(wg, "Title", "", {0.5f, 0}, {520, 50}, {0, 40}, 32), hint.title);
        // How to drive: the keys on a desktop, the on-screen controls on a touch screen.
        const bool touchText = index == 0 && engine::Input::TouchScreen;
        translate(addLabel(wg, "Text", "", {0.5f, 0}, {520, 120}, {0, 125}, 20),
                  touchText ? "hub.guide.drive.touch" : hint.text);
        // Made anew for each window and captured by value, so every Close button hides its own
        // window.
        engine::Ref<UiContainer> self(w);
        // HideGuide closes only window `guideId`; a window a zone opened closes itself here too.
        translate(addButton(wg, "Close", "", {0.5f, 1}, {200, 54}, {0, -45},
                            [g, self] {
                                if (self) self->hide();
                                if (g) g->HideGuide();
                            }),
                  "hub.guide.ok");
        // The string must match the name given to the button above, which has to exist by the time
        // Escape looks for it.
        EscapePanel::on(wg, "Close");
        guide->guideCont.push_back(w);
        ++index;
    }

    // Kept out of guideCont, so no `guideId` reaches it; its button leaves the closing entirely to
    // HidePauseGuide.
    UiContainer* pause = hiddenPanel(root, "PauseGuide", {460, 200}, kWindow);
    GameObject* pg = &pause->gameObject();
    translate(addLabel(pg, "Title", "", {0.5f, 0}, {420, 44}, {0, 34}, 28), "hub.guide.menu.title");
    translate(addLabel(pg, "Text", "", {0.5f, 0}, {420, 64}, {0, 94}, 18), "hub.guide.menu.text");
    translate(addButton(pg, "Close", "", {0.5f, 1}, {180, 48}, {0, -36},
                        [g] {
                            if (g) g->HidePauseGuide();
                        }),
              "hub.guide.ok");
    EscapePanel::on(pg, "Close");
    guide->pauseCont = pause;
    return guide;
}

}  // namespace scenes
