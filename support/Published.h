#pragma once
// A value that views observe. `set` always notifies (like a published property);
// `setIfChanged` notifies only when the value differs.

#include "support/Signal.h"

#include <utility>

namespace jh {

template <typename T>
class Published {
public:
    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T value) {
        value_ = std::move(value);
        changed_.emit(value_);
    }

    bool setIfChanged(T value) {
        if (value_ == value) return false;
        set(std::move(value));
        return true;
    }

    // The slot receives the new value after every change.
    [[nodiscard]] Connection observe(typename Signal<T>::Slot slot) { return changed_.connect(std::move(slot)); }

    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

private:
    T value_{};
    Signal<T> changed_;
};

}  // namespace jh
