#pragma once
#include <cstdint>
#include <string>

namespace engine {

// A UI control the player clicked, as a recording needs it: the object's name (what a replay looks up)
// and the control's instance id (to tell whether that lookup finds this very control).
struct UiClick {
    std::string name;
    uint64_t controlId = 0;
};

}  // namespace engine
