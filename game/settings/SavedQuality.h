#pragma once

// The saved graphics quality level ("Quality"), or the engine's current level when nothing is saved.
// A stored level the engine does not have is clamped into its levels with a log line; the stored value
// itself is left alone.
int savedQualityLevel();
