#pragma once

namespace engine {

// True on a thread that runs a world's frames (marked when the world is made). The caches filled on
// lookup (world matrices, components found by type) are read and written only there; a helper thread
// computes afresh and leaves them alone, so parallel work never races on them.
inline thread_local bool tOnWorldThread = false;

}  // namespace engine
