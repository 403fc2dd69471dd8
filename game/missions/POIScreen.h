#pragma once
#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Statics.h"

namespace engine {
class Image;
}

// The progress screen of a timed point, created on demand from the template registered as
// `Resource` (named "POIScreen") and destroyed when the point ends.
class POIScreen : public engine::Component {
public:
    static engine::InstanceSlot<POIScreen> Instance;
    static engine::Static<engine::Prefab> Resource;

    engine::Ref<engine::Image> _fillBar;

    static void ReportProgress(float progress);
    static void ReportProgress(float progress, engine::Color c);
    static void CloseScreen();

    void IReportProgress(float progress);
    void IReportProgress(float progress, engine::Color c);

private:
    static POIScreen* screen();
};
