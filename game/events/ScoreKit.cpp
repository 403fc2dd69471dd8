/*
 * Plumbing shared by the managers that score driving. A hook subscribes a plain callback to the
 * player-car event, and a lookup then fetches that car. The number helpers turn a float score into
 * int32 points without undefined casts or wrapping, and the UI helpers tolerate widgets that are
 * not set.
 */
#include "game/events/ScoreKit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Widgets.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

namespace score {

void CarSelectionHook::install() {
    if (installed_.get()) return;
    installed_ = true;
    // The lambda copies the function pointer, so the list entry does not refer back to this hook.
    vehicle::GameController::onPlayerCarSelected.mutableValue().push_back(
        [f = onSelected_](vehicle::CarController&) { f(); });
}

vehicle::CarController* selectedPlayerCar(const char* who) {
    auto* gc = vehicle::GameController::Instance.get();
    vehicle::CarController* car = gc ? gc->playerCar.get() : nullptr;
    if (!car) engine::Log::error(std::string(who) + ": no player car to set up");
    return car;
}

int32_t truncatePoints(float points) {
    if (!std::isfinite(points) || points <= 0.f) return 0;
    // The int32 top rounds up to 2147483648 as a float, so >= catches each value the cast could
    // not hold; the next float below, 2147483520, still fits. Infinity has already returned 0.
    if (points >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(points);
}

int32_t addPoints(int32_t total, int32_t gained) {
    // The sum is made in 64 bits before clamping: 2147483000 + 1000 gives 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(total) + gained,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void setText(engine::Ref<engine::Text>& text, std::string s) {
    if (text) text->text = std::move(s);
}

void showRecordPanel(engine::Ref<engine::UiContainer>& panel, int32_t best) {
    if (!panel || panel->isVisible() || best < 1) return;
    // Under an inactive parent nothing happens, so the caller must ask again once the parent is
    // active.
    const engine::Transform* parent = panel->transform().parent();
    if (!parent || parent->gameObject().activeInHierarchy()) panel->show();
}

}  // namespace score
