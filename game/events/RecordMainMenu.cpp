#include "game/events/RecordMainMenu.h"

#include <algorithm>
#include <string>

#include "engine/ui/Widgets.h"
#include "game/flow/SavedData.h"

void RecordMainMenu::Refresh() {
    if (mainText) mainText->text = std::to_string(saved::Money.get());
    for (size_t k = 0; k < text.size(); ++k) {
        if (!text[k]) continue;
        const int index = k < sceneIndices.size() ? sceneIndices[k] : static_cast<int>(k) + 1;
        text[k]->text = std::to_string(std::max(0, saved::ChaosScoreRecord(index).get()));
    }
}
