#pragma once
// One stored preference: its key, its default and its published value. The value
// is read once at construction (writing nothing); every assignment afterwards,
// also one that leaves the value as it was, is written to the store first and
// then published, so an observer always finds the store up to date.
//
// A stored value that cannot be read as T (absent, of another kind, or no case
// name of the enumeration) reads as the default and stays stored until the
// setting is next assigned.

#include "platform/SettingsStore.h"
#include "support/EnumTable.h"
#include "support/Published.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace jh {

// How a value of T is kept in the settings store.
template <typename T>
struct SettingCodec;

template <>
struct SettingCodec<bool> {
    static std::optional<bool> read(const SettingsStore& store, std::string_view key) { return store.getBool(key); }
    static void write(SettingsStore& store, std::string_view key, bool value) { store.setBool(key, value); }
};

template <>
struct SettingCodec<std::int64_t> {
    static std::optional<std::int64_t> read(const SettingsStore& store, std::string_view key) {
        return store.getInt(key);
    }
    static void write(SettingsStore& store, std::string_view key, std::int64_t value) { store.setInt(key, value); }
};

template <>
struct SettingCodec<double> {
    static std::optional<double> read(const SettingsStore& store, std::string_view key) { return store.getDouble(key); }
    static void write(SettingsStore& store, std::string_view key, double value) { store.setDouble(key, value); }
};

template <>
struct SettingCodec<std::string> {
    static std::optional<std::string> read(const SettingsStore& store, std::string_view key) {
        return store.getString(key);
    }
    static void write(SettingsStore& store, std::string_view key, const std::string& value) {
        store.setString(key, value);
    }
};

// Enumerations are stored by their exact case name.
template <TabledEnum E>
struct SettingCodec<E> {
    static std::optional<E> read(const SettingsStore& store, std::string_view key) {
        const auto text = store.getString(key);
        if (!text) return std::nullopt;
        return parseCase<E>(*text);
    }
    static void write(SettingsStore& store, std::string_view key, E value) {
        store.setString(key, std::string(caseName(value)));
    }
};

template <typename T>
class StoredSetting {
public:
    using Value = T;

    // `key` must outlive the setting (the keys are string literals).
    StoredSetting(SettingsStore& store, std::string_view key, T fallback)
        : store_(store),
          key_(key),
          default_(fallback),
          value_(SettingCodec<T>::read(store, key).value_or(std::move(fallback))) {}
    StoredSetting(const StoredSetting&) = delete;
    StoredSetting& operator=(const StoredSetting&) = delete;

    const T& get() const { return value_.get(); }
    const T& operator*() const { return value_.get(); }
    const T* operator->() const { return &value_.get(); }

    template <typename U = T>
        requires std::assignable_from<T&, U&&>
    void set(U&& value) {
        T next(std::forward<U>(value));
        SettingCodec<T>::write(store_, key_, next);
        value_.set(std::move(next));
    }

    template <typename U = T>
        requires std::assignable_from<T&, U&&>
    StoredSetting& operator=(U&& value) {
        set(std::forward<U>(value));
        return *this;
    }

    // Assigns the default through the writing path, so the key is written.
    void reset() { set(default_); }

    // The slot receives the new value after every assignment, once it is stored.
    [[nodiscard]] Connection observe(typename Signal<T>::Slot slot) { return value_.observe(std::move(slot)); }

    std::string_view key() const { return key_; }
    const T& defaultValue() const { return default_; }

private:
    SettingsStore& store_;
    std::string_view key_;
    T default_;
    Published<T> value_;
};

}  // namespace jh
