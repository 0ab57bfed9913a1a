#pragma once
// The application's user defaults: typed values under string keys. A getter
// returns no value both for an absent key and for a value of another kind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jh {

// Opaque bytes (the stored profile list, for instance), kept apart from text.
struct SettingData {
    std::string bytes;
    bool operator==(const SettingData&) const = default;
};

using SettingValue = std::variant<bool, std::int64_t, double, std::string, SettingData>;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<SettingValue> value(std::string_view key) const = 0;
    virtual void set(std::string_view key, SettingValue value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Writes pending changes and picks up what other processes wrote.
    virtual void synchronize() = 0;

    bool contains(std::string_view key) const { return value(key).has_value(); }

    std::optional<bool> getBool(std::string_view key) const;
    // Integers read as doubles; a double with an integral value reads as an integer.
    std::optional<std::int64_t> getInt(std::string_view key) const;
    std::optional<double> getDouble(std::string_view key) const;
    std::optional<std::string> getString(std::string_view key) const;
    std::optional<std::string> getData(std::string_view key) const;

    void setBool(std::string_view key, bool v) { set(key, SettingValue(v)); }
    void setInt(std::string_view key, std::int64_t v) { set(key, SettingValue(v)); }
    void setDouble(std::string_view key, double v) { set(key, SettingValue(v)); }
    void setString(std::string_view key, std::string v) { set(key, SettingValue(std::move(v))); }
    void setData(std::string_view key, std::string bytes) { set(key, SettingValue(SettingData{std::move(bytes)})); }
};

inline std::optional<bool> SettingsStore::getBool(std::string_view key) const {
    auto v = value(key);
    if (v && std::holds_alternative<bool>(*v)) return std::get<bool>(*v);
    return std::nullopt;
}

inline std::optional<std::int64_t> SettingsStore::getInt(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* i = std::get_if<std::int64_t>(&*v)) return *i;
    if (auto* d = std::get_if<double>(&*v)) {
        if (*d == static_cast<double>(static_cast<std::int64_t>(*d)) && *d >= -9.2e18 && *d <= 9.2e18)
            return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

inline std::optional<double> SettingsStore::getDouble(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* d = std::get_if<double>(&*v)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&*v)) return static_cast<double>(*i);
    return std::nullopt;
}

inline std::optional<std::string> SettingsStore::getString(std::string_view key) const {
    auto v = value(key);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::nullopt;
}

inline std::optional<std::string> SettingsStore::getData(std::string_view key) const {
    auto v = value(key);
    if (v && std::holds_alternative<SettingData>(*v)) return std::get<SettingData>(*v).bytes;
    return std::nullopt;
}

}  // namespace jh
