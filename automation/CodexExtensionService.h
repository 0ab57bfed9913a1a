#pragma once
// The local workspace through which the Codex app can read and change the
// controller profiles: an MCP server script, a Codex skill and a Codex
// configuration that starts the script, copied from the application's resources
// into the user's data folder. A customization request is handed to Codex as a new
// task through a "codex://new" link, for the user to review and send; nothing here
// ever starts a program. Main thread only; everything runs synchronously.

#include "platform/Workspace.h"
#include "support/Published.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

class CodexExtensionError : public std::exception {
public:
    // `name` is "MCP server" or "Codex skill".
    static CodexExtensionError missingResource(std::string_view name);
    static CodexExtensionError fileSystem(std::string description);
    static CodexExtensionError notUtf8();

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    explicit CodexExtensionError(std::string message) : message_(std::move(message)) {}
    std::string message_;
};

// Where the service looks and writes; taken from the process at start-up, and
// made up freely by tests.
struct CodexExtensionPaths {
    std::filesystem::path installedWorkspace;  // where install() writes
    std::filesystem::path currentDirectory;
    std::filesystem::path executablePath;  // empty when unknown
    // Folders holding the resources (joy_harbor_mcp.py, SKILL.md, agents/openai.yaml),
    // searched in order.
    std::vector<std::filesystem::path> resourceDirectories;
};

namespace CodexExtension {

inline constexpr std::string_view configurationFile = ".codex/config.toml";
inline constexpr std::string_view skillFile = ".agents/skills/joy-harbor-customizer/SKILL.md";
inline constexpr std::string_view agentFile = ".agents/skills/joy-harbor-customizer/agents/openai.yaml";
inline constexpr std::string_view scriptFile = "Tools/joy_harbor_mcp.py";
// Beside the script: the names and the settings tools it offers, as
// {"names": profileNameLists(), "tools": profileSettingsTools()}.
inline constexpr std::string_view fieldsFile = "Tools/profile_fields.json";
// The manifest that marks a source checkout of this application.
inline constexpr std::string_view checkoutManifest = "CMakeLists.txt";

// "JoyHarbor/Customization" under $XDG_DATA_HOME when that is absolute, else under
// ~/.local/share. Arguments are the variables' values (null when unset).
std::filesystem::path installedWorkspace(const char* xdgDataHome, const char* home);
// Where `subfolder` of the resources is looked for: beside the executable (a build
// folder), then the data folder of the prefix it is installed in, then the data
// folder of the configured install prefix. The views find their pictures the same way.
std::vector<std::filesystem::path> resourceDirectories(const std::filesystem::path& executablePath,
                                                       std::string_view subfolder = "customization");
// All of the above, from this process's environment.
CodexExtensionPaths processPaths();

// `text` as a TOML basic string, quotes included; none when it is not UTF-8.
std::optional<std::string> tomlQuoted(std::string_view text);
// The four lines of .codex/config.toml, with no line break after the last.
std::string configuration(const std::filesystem::path& script, const std::filesystem::path& workspace);
// The whole request text for Codex around the trimmed `request`.
std::string prompt(std::string_view request);
// codex://new?prompt=…&path=…; none when the workspace path is not UTF-8.
std::optional<std::string> newTaskLink(std::string_view prompt, const std::filesystem::path& workspace);

}  // namespace CodexExtension

class CodexExtensionService {
public:
    // The workspace port opens the link and must outlive the service.
    CodexExtensionService(Workspace& workspace, CodexExtensionPaths paths);

    Published<bool> isInstalled{false};
    Published<bool> isRunning{false};
    Published<std::string> status{std::string(
        "Install the readable local controller workspace to customize profiles from Codex.")};
    Published<std::string> lastOutput;

    void refresh();
    std::filesystem::path customizationWorkspace() const;
    void install();

    // What `updateInstalledTools()` found and did.
    struct ToolsUpdate {
        enum class Outcome { notInstalled, upToDate, updated, failed };
        Outcome outcome = Outcome::notInstalled;
        std::vector<std::string> rewritten;  // workspace-relative paths, in the order written
        std::string failure;                 // why, when failed
    };
    // When the installed workspace is installed and its script or fields file is
    // not what install() would write (left by another version of this program),
    // rewrites those two as install() does; the rest of the workspace is left alone.
    // A failure is also the status, so the page says it.
    ToolsUpdate updateInstalledTools();
    // Opens a new Codex task holding the request. Fails, with what to do, when the
    // workspace is not installed or no Codex app took the task's link; a blank
    // request, or one while another runs, does nothing.
    Status runCustomization(std::string_view request);

    const CodexExtensionPaths& paths() const { return paths_; }

private:
    struct InstalledFiles {
        std::filesystem::path script;
        std::filesystem::path skill;
        std::filesystem::path workspace;
    };

    // A file of the workspace's profile tools: where it goes and what it holds.
    struct ToolFile {
        std::string_view relativePath;
        std::string bytes;
    };

    std::filesystem::path projectRoot() const;
    // The script and its fields file, as this program writes them.
    std::vector<ToolFile> bundledTools() const;
    InstalledFiles installBundledFiles();
    std::optional<std::filesystem::path> resource(std::string_view relativePath) const;

    Workspace& workspace_;
    CodexExtensionPaths paths_;
};

}  // namespace jh
