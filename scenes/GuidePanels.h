#pragma once

class GuideSystem;

namespace scenes {

struct GuideOptions {
    int guideId = 0;
    bool showOnStart = false;
    int timer = 0;  // real seconds until window `guideId` opens; 0 = never
    bool finishGuide = false;
};

// The guide hints of a driving scene on their own canvas above the hub: a backdrop, the numbered
// windows 0 "How to drive", 1 "Pause and slow motion", 2 "Zones", and the pause hint, each with a close
// button; returns the GuideSystem that owns them.
GuideSystem* addGuidePanels(const GuideOptions& options);

}  // namespace scenes
