#pragma once
#include <functional>

namespace engine {

// Every static the engine or the game keeps between scene loads (an `Instance`, a configuration value)
// registers a reset here, so a test harness can put the whole process back to its start state and tests
// stay independent of their order.
class StaticRegistry {
public:
    static void add(std::function<void()> reset);
    static void resetAll();
};

// A static value with a default; `StaticRegistry::resetAll()` restores the default.
template <class T>
class Static {
public:
    explicit Static(T def) : default_(def), value_(def) {
        StaticRegistry::add([this] { value_ = default_; });
    }
    Static(const Static&) = delete;
    Static& operator=(const Static&) = delete;

    Static& operator=(const T& v) {
        value_ = v;
        return *this;
    }
    operator const T&() const { return value_; }
    const T& get() const { return value_; }
    T& mutableValue() { return value_; }
    const T* operator->() const { return &value_; }
    T* operator->() { return &value_; }

private:
    T default_;
    T value_;
};

}  // namespace engine
