#pragma once

// The tests' and benchmarks' reads of /proc. A process can end between the open of
// one of its entries and the read, and the read then fails with ESRCH; a stream's
// underflow turns that into an exception (istreambuf_iterator does not catch it), so
// a scan of every process could end a test binary that merely looked while another
// test's process went. These read with plain read(2) and count such a process as gone.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace jh::testsupport {

// The rest of an open /proc entry, closing it; nothing when a read fails (its process
// has ended since the open).
inline std::optional<std::string> readOpenedProcFile(int fd) {
    std::string all;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (n < 0) return std::nullopt;
    return all;
}

// A /proc entry whole ("/proc/self/maps", "/proc/123/stat"); nothing once its process is gone.
inline std::optional<std::string> readProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return readOpenedProcFile(fd);
}

// The leading fields of /proc/<pid>/stat: "pid (name) state ppid pgrp ...".
struct ProcessStat {
    pid_t pid = 0;
    std::string name;
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
    // Ended and waiting to be reaped: it keeps its entry and its children's parent link.
    bool ended() const { return state == 'Z' || state == 'X'; }
};

// The parsed text of a stat entry; the name may hold spaces and parentheses, so the
// fields are read after its last ')'.
inline std::optional<ProcessStat> parseProcessStat(const std::string& text) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcessStat stat;
    long pid = 0, parent = 0, group = 0;
    if (std::sscanf(text.c_str(), "%ld", &pid) != 1 ||
        std::sscanf(text.c_str() + close + 1, " %c %ld %ld", &stat.state, &parent, &group) != 3)
        return std::nullopt;
    stat.pid = static_cast<pid_t>(pid);
    stat.name = text.substr(open + 1, close - open - 1);
    stat.parent = static_cast<pid_t>(parent);
    stat.group = static_cast<pid_t>(group);
    return stat;
}

// One process's stat entry; nothing once it is gone.
inline std::optional<ProcessStat> processStat(pid_t pid) {
    const auto text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    return text ? parseProcessStat(*text) : std::nullopt;
}

// Every process's stat entry, those that went while /proc was read left out.
inline std::vector<ProcessStat> processTable() {
    std::vector<ProcessStat> table;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;  // no process
        const auto text = readProcFile(entry.path() / "stat");
        if (const auto stat = text ? parseProcessStat(*text) : std::nullopt) table.push_back(*stat);
    }
    return table;
}

// Every live process below `ancestor` (its children, theirs, and so on).
inline std::vector<ProcessStat> processesBelow(pid_t ancestor) {
    const auto table = processTable();
    std::vector<ProcessStat> below;
    std::vector<pid_t> parents{ancestor};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const ProcessStat& process : table) {
            if (process.parent != parent || process.ended()) continue;
            below.push_back(process);
            parents.push_back(process.pid);
        }
    }
    return below;
}

// The WebEngine renderers below `ancestor`, the WebEngine browser: the processes its
// zygotes forked (its children), which keep the zygote's command line.
inline std::vector<pid_t> renderersBelow(pid_t ancestor) {
    std::vector<pid_t> renderers;
    for (const ProcessStat& process : processesBelow(ancestor))
        if (process.parent != ancestor) renderers.push_back(process.pid);
    return renderers;
}

}  // namespace jh::testsupport
