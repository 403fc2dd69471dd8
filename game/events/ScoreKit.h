#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/Statics.h"

namespace engine {
class Text;
class UiContainer;
}  // namespace engine
namespace vehicle {
class CarController;
}  // namespace vehicle

// What the scoring managers of the timed events (drift, chaos) share: the hookup to the player's car,
// whole points from a running float score, and the record panel.
namespace score {

// Calls `onSelected` whenever the driving package selects a player car. Added to the package's list once
// per run (statics reset between tests clear the list and this flag together).
class CarSelectionHook {
public:
    explicit CarSelectionHook(void (*onSelected)()) : onSelected_(onSelected) {}
    void install();

private:
    void (*onSelected_)();
    engine::Static<bool> installed_{false};
};

// The player's car the driving package selected, or null with "<who>: no player car to set up" logged.
vehicle::CarController* selectedPlayerCar(const char* who);

// Whole points of a running score: 0 for NaN or nothing, the int32 top for anything beyond it.
int32_t truncatePoints(float points);
// `total` + `gained`, held at the int32 top instead of wrapping.
int32_t addPoints(int32_t total, int32_t gained);

void setText(engine::Ref<engine::Text>& text, std::string s);

// Shows a hidden record panel when there is a record (`best` >= 1). A hidden container deactivates its
// own object, so it shows only where its parent is shown.
void showRecordPanel(engine::Ref<engine::UiContainer>& panel, int32_t best);

}  // namespace score
