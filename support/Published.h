#pragma once
// A value that views observe. `set` always notifies (like a published property);
// `setIfChanged` notifies only when the value differs.

#include "support/Signal.h"

#include <concepts>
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

    // Assigns into the stored value, so a text set from a literal reuses the
    // string's buffer instead of building a new one on every change.
    template <typename U = T>
        requires std::assignable_from<T&, U&&>
    void set(U&& value) {
        value_ = std::forward<U>(value);
        changed_.emit(value_);
    }

    template <typename U = T>
        requires std::assignable_from<T&, U&&>
    bool setIfChanged(U&& value) {
        if (value_ == value) return false;
        set(std::forward<U>(value));
        return true;
    }

    // The slot receives the new value after every change.
    [[nodiscard]] Connection observe(typename Signal<T>::Slot slot) { return changed_.connect(std::move(slot)); }

    template <typename U = T>
        requires std::assignable_from<T&, U&&>
    Published& operator=(U&& value) {
        set(std::forward<U>(value));
        return *this;
    }

private:
    T value_{};
    Signal<T> changed_;
};

}  // namespace jh
