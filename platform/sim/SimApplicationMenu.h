/*
 * Stands in for the desktop's application menu by answering from public fields that a test sets
 * and inspects directly. A successful writeAtomically lands in files, where exists and read then
 * find it, so a write can be checked from either side.
 */
#pragma once
// An application menu in memory: scripted folders, program path and icon, files
// kept in a map, and a write that can be made to fail with a given reason.

#include "platform/ApplicationMenu.h"

#include <map>

namespace jh {

class SimApplicationMenu final : public ApplicationMenu {
public:
    std::vector<std::string> systemDataFolders() const override { return systemFolders; }
    std::optional<std::string> userDataFolder() const override { return userFolder; }
    std::optional<std::string> executablePath() const override { return executable; }
    // With no executable set, no program matches, not even an empty string.
    bool isThisProgram(const std::string& program) const override { return executable && program == *executable; }
    std::optional<std::string> icon() const override { return programIcon; }
    bool exists(const std::string& path) const override { return files.contains(path); }
    std::optional<std::string> read(const std::string& path) const override {
        const auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
    Status writeAtomically(const std::string& path, std::string_view contents) override {
        // Counted before the failure check, so failed attempts are included. While writeFailure is
        // set, files keeps its earlier contents and each further write fails until the field is
        // cleared.
        ++writes;
        if (writeFailure) return Status::failure(*writeFailure);
        files[path] = std::string(contents);
        return Status::success();
    }

    std::vector<std::string> systemFolders{"/usr/local/share", "/usr/share"};
    std::optional<std::string> userFolder{"/home/ada/.local/share"};
    std::optional<std::string> executable{"/opt/joyharbor/bin/joyharbor"};
    std::optional<std::string> programIcon{"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"};
    std::map<std::string, std::string> files;
    std::optional<std::string> writeFailure;
    int writes = 0;
};

}  // namespace jh
