#pragma once
// Unified logging with a subsystem and a category. Messages use printf-style
// placeholders with privacy markers: "%{public}s" shows a text, a plain "%s" or
// "%@" is redacted as "<private>" (texts may hold user data); numbers are shown
// unless marked "%{private}d"; "%{bool}d" prints true or false.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace jh {

enum class LogLevel { debug, info, notice, warning, error, fault };

std::string_view logLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) = 0;
};

struct LogArg {
    enum class Kind { text, integer, unsignedInteger, floating, boolean };
    Kind kind;
    std::string text;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double floating = 0;

    LogArg(const char* value) : kind(Kind::text), text(value ? value : "") {}
    LogArg(std::string_view value) : kind(Kind::text), text(value) {}
    LogArg(const std::string& value) : kind(Kind::text), text(value) {}
    LogArg(bool value) : kind(Kind::boolean), integer(value ? 1 : 0) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>, int> = 0>
    LogArg(T value) : kind(Kind::integer), integer(value) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>, int> = 0>
    LogArg(T value) : kind(Kind::unsignedInteger), unsignedInteger(value) {}
    template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    LogArg(T value) : kind(Kind::floating), floating(static_cast<double>(value)) {}
};

// Renders `format` with `args`, applying the privacy markers.
std::string formatLogMessage(std::string_view format, std::initializer_list<LogArg> args);

class Logger {
public:
    Logger(std::shared_ptr<LogSink> sink, std::string subsystem, std::string category)
        : sink_(std::move(sink)), subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    template <typename... A>
    void debug(std::string_view format, const A&... args) const { emit(LogLevel::debug, format, {LogArg(args)...}); }
    template <typename... A>
    void info(std::string_view format, const A&... args) const { emit(LogLevel::info, format, {LogArg(args)...}); }
    template <typename... A>
    void notice(std::string_view format, const A&... args) const { emit(LogLevel::notice, format, {LogArg(args)...}); }
    template <typename... A>
    void warning(std::string_view format, const A&... args) const { emit(LogLevel::warning, format, {LogArg(args)...}); }
    template <typename... A>
    void error(std::string_view format, const A&... args) const { emit(LogLevel::error, format, {LogArg(args)...}); }
    template <typename... A>
    void fault(std::string_view format, const A&... args) const { emit(LogLevel::fault, format, {LogArg(args)...}); }

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }
    // The same sink and subsystem under another category.
    Logger withCategory(std::string category) const { return Logger(sink_, subsystem_, std::move(category)); }

private:
    void emit(LogLevel level, std::string_view format, std::initializer_list<LogArg> args) const {
        if (!sink_) return;
        sink_->write(level, subsystem_, category_, formatLogMessage(format, args));
    }

    std::shared_ptr<LogSink> sink_;
    std::string subsystem_;
    std::string category_;
};

// The application's subsystem name for every logger.
inline constexpr std::string_view kLogSubsystem = "com.brivelton.joyharbor";

}  // namespace jh
