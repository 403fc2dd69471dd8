#include "game/events/RecordMainMenu.h"

#include <algorithm>
#include <string>

#include "engine/ui/Widgets.h"
#include "game/events/TimerCounter.h"
#include "game/flow/SavedData.h"
#include "game/localization/LiveText.h"
#include "game/localization/Tr.h"

void RecordMainMenu::start() {
    Refresh();
    // The money is written in the language's format: a language change writes it again.
    TavixTranslation::whenLanguageChanges(*this, [this] { Refresh(); });
}

void RecordMainMenu::Refresh() {
    if (mainText) mainText->text = TavixTranslation::money(saved::Money.get());
    for (size_t k = 0; k < text.size(); ++k) {
        if (!text[k]) continue;
        const int index = k < sceneIndices.size() ? sceneIndices[k] : static_cast<int>(k) + 1;
        text[k]->text = std::to_string(std::max(0, saved::ChaosScoreRecord(index).get()));
    }
    for (size_t k = 0; k < raceText.size() && k < raceSceneIndices.size(); ++k)
        if (raceText[k]) raceText[k]->text = raceTimeText(saved::Record(raceSceneIndices[k]).get());
}

std::string RecordMainMenu::raceTimeText(int32_t seconds) {
    // The stored default (and anything as absurd) means no finish yet.
    if (seconds <= 0 || seconds >= TimerCounter::kNoRecord) return "-";
    const int32_t s = seconds % 60;
    return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}
