#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Statics.h"

namespace engine {

// A static event: handlers connect and get a token to disconnect with. Emitting calls the handlers in
// connection order; a handler may connect or disconnect others while it runs. `StaticRegistry::resetAll()`
// drops every handler. Main thread only.
template <class... Args>
class Signal {
public:
    Signal() {
        StaticRegistry::add([this] { handlers_.clear(); });
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    int connect(std::function<void(Args...)> fn) {
        handlers_.push_back({++lastId_, std::move(fn)});
        return lastId_;
    }
    void disconnect(int token) {
        for (auto& h : handlers_)
            if (h.id == token) h.fn = nullptr;
    }
    void emit(Args... args) {
        const size_t n = handlers_.size();  // handlers connected during the emit wait for the next one
        ++depth_;
        for (size_t i = 0; i < n && i < handlers_.size(); ++i)
            if (auto fn = handlers_[i].fn) fn(args...);
        if (--depth_ == 0) std::erase_if(handlers_, [](const Handler& h) { return !h.fn; });
    }
    size_t size() const { return handlers_.size(); }

private:
    struct Handler {
        int id;
        std::function<void(Args...)> fn;
    };
    std::vector<Handler> handlers_;
    int lastId_ = 0;
    int depth_ = 0;
};

}  // namespace engine
