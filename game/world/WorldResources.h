#pragma once

// Binds the named resources of the world's look ("DissolveMat") in the engine's resource lookup.
// Idempotent; the scene table calls it when it registers the scenes.
void registerWorldResources();
