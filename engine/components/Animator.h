#pragma once
#include <string>
#include <unordered_map>

#include "engine/core/Component.h"

namespace engine {

// The parameters an animated model plays from: named integers, read by whatever drives the model's
// motion (procedural bobbing, a pose set). Unknown names read 0.
class Animator : public Component {
public:
    void setInteger(const std::string& name, int value) { ints_[name] = value; }
    int getInteger(const std::string& name) const {
        const auto it = ints_.find(name);
        return it == ints_.end() ? 0 : it->second;
    }

private:
    std::unordered_map<std::string, int> ints_;
};

}  // namespace engine
