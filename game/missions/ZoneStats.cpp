/*
 * Each counted zone entry raises a static counter and the run statistics figure in one call.
 */
#include "game/missions/ZoneStats.h"

#include "engine/core/RunStats.h"
#include "engine/core/Statics.h"

namespace {
engine::Static<int64_t> opened{0};
}

int64_t ZoneStats::zonesOpened() {
    return opened.get();
}

void ZoneStats::countOpened() {
    opened = opened.get() + 1;
    engine::RunStats::add("zones_opened");
}
