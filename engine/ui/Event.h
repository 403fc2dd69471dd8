#pragma once
#include <functional>
#include <vector>

namespace engine {

// A list of listeners raised by UI controls and scene events (button clicks, slider changes).
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    void addListener(Listener l) { listeners_.push_back(std::move(l)); }
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    void invoke(Args... args) const {
        // A copy: a listener may add or remove listeners, or destroy the control.
        auto copy = listeners_;
        for (auto& l : copy)
            if (l) l(args...);
    }

private:
    std::vector<Listener> listeners_;
};

}  // namespace engine
