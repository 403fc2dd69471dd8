#pragma once

// Points the driving package's car-restore action at the interstitial: restoring the car is one of the
// game's natural breaks. Lives above the ads layer, which may not see the driving package.
void installRestoreAdHook();
