#pragma once

namespace engine {

// Whether a store may change its file: a read-only store never writes, moves aside, tightens or
// cleans up anything, so it is safe beside a running copy of the game.
enum class StoreAccess { ReadWrite, ReadOnly };

}  // namespace engine
