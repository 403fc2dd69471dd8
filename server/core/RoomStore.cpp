/*
 * Chooses where rooms live: an empty URI gives the in-process store, any other string goes to the
 * Redis store, whose null passes through.
 */
#include "server/core/RoomStore.h"

#include "server/core/Log.h"
#include "server/core/MemoryRoomStore.h"
#include "server/core/RedisRoomStore.h"

namespace server {

std::unique_ptr<RoomStore> RoomStore::open(const std::string& uri, const Settings& settings,
                                           size_t connections) {
    if (uri.empty()) return std::make_unique<MemoryRoomStore>(settings);
    return RedisRoomStore::open(uri, settings, connections);
}

}  // namespace server
