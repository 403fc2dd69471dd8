/*
 * Fills a menu row from the saved drift records; a best time under one second, which includes the
 * -1 of an absent record, puts dashes in both fields.
 */
#include "game/events/DriftLevelStat.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Widgets.h"
#include "game/events/DriftManager.h"

void DriftLevelStat::RefreshUI() {
    if (levelSeed < 0) {
        engine::Object::destroy(&gameObject());
        return;
    }
    if (DriftManager::GetBestDriftTime(levelSeed) < 1.f) {
        if (bestTimeT) bestTimeT->text = "--:--:--";
        if (bestScoreT) bestScoreT->text = "-";
    } else if (bestScoreT) {
        bestScoreT->text = std::to_string(DriftManager::GetBestDriftScore(levelSeed));
    }
}
