/*
 * Builds a workspace folder that Codex can read, keeps its two tool files current, and turns a
 * typed request into a Codex link. Free functions choose the folders, quote the configuration
 * values and build the link, while the service strings them together and publishes the outcome as
 * status text. A lookup finds each resource in an ordered list of folders, and helpers then place
 * it in the installed workspace. The configuration is written last because it is one of the two
 * files whose presence counts as installed. Helpers report failure by throwing, and the service's
 * public methods turn that into status, output or a returned result.
 */
#include "automation/CodexExtensionService.h"

#include "profiles/ProfileJson.h"
#include "support/PercentEncoding.h"
#include "support/Unicode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#ifndef JH_INSTALL_DATA_DIR
// Used when the build does not define its own data folder. It becomes the last place searched for
// resources.
#define JH_INSTALL_DATA_DIR "/usr/local/share/joyharbor"
#endif

namespace jh {

namespace fs = std::filesystem;

CodexExtensionError CodexExtensionError::missingResource(std::string_view name) {
    return CodexExtensionError(std::string(name) + " is missing from this build.");
}
CodexExtensionError CodexExtensionError::fileSystem(std::string description) {
    return CodexExtensionError(std::move(description));
}
CodexExtensionError CodexExtensionError::notUtf8() {
    return CodexExtensionError(
        "The workspace path is not valid UTF-8 text, so the Codex configuration cannot name it. Choose a data folder "
        "whose path is UTF-8.");
}

namespace CodexExtension {
namespace {

// Ends with an empty line so that the request stands as its own paragraph. The tests spell out the
// joined text separately, so a change here or in the closing text has to be made there too.
constexpr std::string_view opening =
    "Use $joy-harbor-customizer and the joy-harbor MCP tools.\n"
    "Make the narrowest safe controller change that satisfies this request:\n\n";
constexpr std::string_view closing =
    "\n\n"
    "Prefer profile tools. Modify source only when the requested behavior\n"
    "cannot be represented by an existing profile, and verify source changes\n"
    "with scripts/test.sh and cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug && cmake --build build-debug when "
    "those files exist.\n"
    "Do not download or execute unrelated software.";

// Does nothing when no error is set, so callers can pass every result through it. The action and
// path are joined with the system's reason, as in "Could not create the folder /a/b: Not a
// directory".
void throwIf(const std::error_code& ec, std::string_view what, const fs::path& path) {
    if (ec) throw CodexExtensionError::fileSystem("Could not " + std::string(what) + " " + path.string() + ": " + ec.message());
}

void createFolders(const fs::path& folder) {
    std::error_code ec;
    // Folders that already exist are not an error here, which lets a second install run through
    // the same steps.
    fs::create_directories(folder, ec);
    throwIf(ec, "create the folder", folder);
}

// Whatever is at `destination` is removed first, so a second install replaces
// rather than merges.
void replace(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    // Looks at the link itself rather than its target, so a dangling link is also found and
    // removed. Removing a link leaves the thing it points to in place.
    if (fs::exists(fs::symlink_status(destination, ec))) {
        fs::remove_all(destination, ec);
        throwIf(ec, "remove", destination);
    }
    // Without an overwrite option this copy fails when the destination exists, so the removal
    // above has to come first.
    fs::copy_file(source, destination, ec);
    throwIf(ec, "copy " + source.string() + " to", destination);
}

// Written beside the destination and renamed over it, so Codex never reads half a file.
void writeAtomically(const fs::path& destination, const std::string& bytes) {
    std::random_device random;
    // The temporary sits in the destination's own folder because a rename cannot cross file
    // systems. The random suffix keeps two writers apart, giving names such as
    // config.toml.tmp-12345.
    const fs::path temporary =
        destination.parent_path() / (destination.filename().string() + ".tmp-" + std::to_string(random()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Flushing first brings buffered write errors, such as a full disk, into the stream state
        // before it is tested. A file that could not be opened fails the same test. The enclosing
        // block then closes the stream before the rename.
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw CodexExtensionError::fileSystem("Could not write " + destination.string());
        }
    }
    std::error_code ec;
    fs::rename(temporary, destination, ec);
    if (ec) {
        // Cleanup gets its own error code so that the reason for the failed rename is still in ec
        // for the message below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    throwIf(ec, "write", destination);
}

// A folder in the file's place is removed first; a file or a link there is replaced
// by the rename, never written through.
void writeReplacing(const fs::path& destination, const std::string& bytes) {
    std::error_code ec;
    // A rename cannot put a file over a folder, hence the removal. A link to a folder does not
    // count as a folder here, so it is left to the rename and the folder it points to keeps its
    // contents.
    if (fs::is_directory(fs::symlink_status(destination, ec))) {
        fs::remove_all(destination, ec);
        throwIf(ec, "remove", destination);
    }
    writeAtomically(destination, bytes);
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CodexExtensionError::fileSystem("Could not read " + path.string());
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether `path` is a regular file of its own (not a link) holding exactly `bytes`.
// Anything else (a pipe, a device, a folder) is not opened at all.
bool holds(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
    // Comparing sizes first settles most differences without reading: a script with one extra
    // newline is rejected here. It also bounds the read below to the expected length.
    const auto size = fs::file_size(path, ec);
    if (ec || size != bytes.size()) return false;
    std::ifstream in(path, std::ios::binary);
    std::string found(bytes.size(), '\0');
    in.read(found.data(), static_cast<std::streamsize>(found.size()));
    // The count is checked as well because the file may have become shorter since its size was
    // taken.
    return in.gcount() == static_cast<std::streamsize>(bytes.size()) && found == bytes;
}

// These two files define "installed". The script, the fields file and the agent file are not
// looked for, so a workspace that has lost its fields file still counts and can be repaired by
// updateInstalledTools().
bool bothRequiredFilesExist(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(folder / configurationFile, ec) && fs::exists(folder / skillFile, ec);
}

bool containsManifest(const fs::path& folder) {
    std::error_code ec;
    // An empty folder is refused because joining it with the manifest name would give a relative
    // path, which would be looked up in the current directory.
    return !folder.empty() && fs::is_regular_file(folder / checkoutManifest, ec);
}

}  // namespace

fs::path installedWorkspace(const char* xdgDataHome, const char* home) {
    fs::path base;
    // A relative XDG_DATA_HOME is ignored, as are a null and an empty one. With no usable home
    // either, the base becomes /.local/share.
    if (xdgDataHome && *xdgDataHome == '/') {
        base = xdgDataHome;
    } else {
        base = fs::path(home && *home ? home : "/") / ".local" / "share";
    }
    return base / "JoyHarbor" / "Customization";
}

std::vector<fs::path> resourceDirectories(const fs::path& executablePath, std::string_view subfolder) {
    std::vector<fs::path> folders;
    if (!executablePath.empty()) {
        const fs::path folder = executablePath.parent_path();
        folders.push_back(folder / subfolder);
        // For /opt/jh/bin/joyharbor this gives /opt/jh/share/joyharbor/customization, after
        // /opt/jh/bin/customization above.
        folders.push_back((folder.parent_path() / "share" / "joyharbor" / subfolder).lexically_normal());
    }
    const fs::path configured = fs::path(JH_INSTALL_DATA_DIR) / subfolder;
    // An executable installed under the configured prefix has already produced this folder, for
    // example from /usr/local/bin with the default data folder, so it is not listed twice.
    if (std::find(folders.begin(), folders.end(), configured) == folders.end()) folders.push_back(configured);
    return folders;
}

CodexExtensionPaths processPaths() {
    CodexExtensionPaths paths;
    paths.installedWorkspace = installedWorkspace(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    std::error_code ec;
    // A failure leaves this path empty, which containsManifest() treats as no checkout. The error
    // code is then reused for the executable's link.
    paths.currentDirectory = fs::current_path(ec);
    paths.executablePath = fs::read_symlink("/proc/self/exe", ec);
    if (ec) paths.executablePath.clear();
    paths.resourceDirectories = resourceDirectories(paths.executablePath);
    return paths;
}

std::optional<std::string> tomlQuoted(std::string_view text) {
    // Checked before escaping because the loop works byte by byte and copies bytes from 0x80
    // upwards unchanged.
    if (!isValidUtf8(text)) return std::nullopt;
    std::string out = "\"";
    for (const char ch : text) {
        // Char may be signed, and a byte such as 0xC3 would then be negative and pass for a
        // control character in the comparison with 0x20.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string configuration(const fs::path& script, const fs::path& workspace) {
    // Each quoted value brings its own quotation marks, so it is inserted below as it is. A path
    // that cannot be quoted throws before any text is returned.
    const auto quotedScript = tomlQuoted(script.string());
    if (!quotedScript) throw CodexExtensionError::notUtf8();
    const auto quotedWorkspace = tomlQuoted(workspace.string());
    if (!quotedWorkspace) throw CodexExtensionError::notUtf8();
    return "[mcp_servers.joy-harbor]\n"
           "command = \"/usr/bin/python3\"\n"
           "args = [" + *quotedScript + "]\n"
           "cwd = " + *quotedWorkspace;
}

std::string prompt(std::string_view request) {
    return std::string(opening) + trimWhitespace(request) + std::string(closing);
}

std::optional<std::string> newTaskLink(std::string_view prompt, const fs::path& workspace) {
    const std::string path = workspace.string();
    if (!isValidUtf8(prompt) || !isValidUtf8(path)) return std::nullopt;
    // Both values are encoded so that an ampersand, an equals sign or a hash in the request cannot
    // end its query item or the query.
    return "codex://new?prompt=" + percentEncode(prompt) + "&path=" + percentEncode(path);
}

}  // namespace CodexExtension

CodexExtensionService::CodexExtensionService(Workspace& workspace, CodexExtensionPaths paths)
    : workspace_(workspace), paths_(std::move(paths)) {
    // Runs after paths_ is set, since the check reads it. A workspace that is already there is
    // therefore reported as soon as the service exists.
    refresh();
}

void CodexExtensionService::refresh() {
    isInstalled = CodexExtension::bothRequiredFilesExist(customizationWorkspace());
    // When nothing is installed the status is left as it was, so the opening invitation or the
    // last message stays visible.
    if (isInstalled.get()) status = std::string("Controller skill and local profile tools are ready for Codex.");
}

fs::path CodexExtensionService::projectRoot() const {
    // The current directory takes precedence over the executable's location. For the latter,
    // /src/jh/build/joyharbor leads to /src/jh, two levels up.
    if (CodexExtension::containsManifest(paths_.currentDirectory)) return paths_.currentDirectory;
    if (!paths_.executablePath.empty()) {
        const fs::path checkout = paths_.executablePath.parent_path().parent_path();
        if (CodexExtension::containsManifest(checkout)) return checkout;
    }
    return paths_.installedWorkspace;
}

fs::path CodexExtensionService::customizationWorkspace() const {
    const fs::path root = projectRoot();
    // A manifest alone is not enough: a checkout without the configuration and the skill gives way
    // to the installed workspace. The installed path is returned even if nothing is there yet, so
    // callers check it again.
    return CodexExtension::bothRequiredFilesExist(root) ? root : paths_.installedWorkspace;
}

std::optional<fs::path> CodexExtensionService::resource(std::string_view relativePath) const {
    // The search is made afresh for each file, so the first folder holding a given resource wins
    // even if other resources come from a later one. A lookup error counts as not found.
    for (const auto& folder : paths_.resourceDirectories) {
        std::error_code ec;
        const fs::path candidate = folder / relativePath;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::vector<CodexExtensionService::ToolFile> CodexExtensionService::bundledTools() const {
    using namespace CodexExtension;
    const auto script = resource("joy_harbor_mcp.py");
    if (!script) throw CodexExtensionError::missingResource("MCP server");
    // The names and the settings tools' fields come from this program's own tables, so
    // the script offers exactly what the profiles it writes can hold.
    const Json tables = {{"names", profileNameLists()}, {"tools", profileSettingsTools()}};
    std::vector<ToolFile> files;
    // The script goes first, and both writing and the reported list of rewritten files follow this
    // order.
    files.push_back({scriptFile, readWhole(*script)});
    files.push_back({fieldsFile, jsonDump(tables, /*pretty=*/true) + "\n"});
    return files;
}

CodexExtensionService::InstalledFiles CodexExtensionService::installBundledFiles() {
    using namespace CodexExtension;
    const fs::path workspace = paths_.installedWorkspace;
    createFolders(workspace / "Tools");
    // Written whole and renamed into place, so Codex never starts half a script.
    for (const ToolFile& file : bundledTools()) writeReplacing(workspace / file.relativePath, file.bytes);

    const fs::path skillFolder = workspace / ".agents/skills/joy-harbor-customizer";
    createFolders(skillFolder / "agents");
    const auto skill = resource("SKILL.md");
    const auto agent = resource("agents/openai.yaml");
    // Both resources are looked up before either is copied, so a missing agent file leaves an
    // existing skill untouched.
    if (!skill || !agent) throw CodexExtensionError::missingResource("Codex skill");
    replace(*skill, workspace / skillFile);
    replace(*agent, workspace / agentFile);

    createFolders(workspace / ".codex");
    // The text is built before writeAtomically() starts, so a path that is not UTF-8 throws while
    // any earlier configuration is still in place.
    writeAtomically(workspace / configurationFile, configuration(workspace / scriptFile, workspace));
    return {workspace / scriptFile, workspace / skillFile, workspace};
}

void CodexExtensionService::install() {
    // Guards against a second call made while this one is publishing its progress, for instance
    // from an observer of status.
    if (isRunning.get()) return;
    isRunning = true;
    status = std::string("Installing the local controller workspace…");
    try {
        const InstalledFiles files = installBundledFiles();
        isInstalled = true;
        status = std::string("Installed locally. No command-line programs were launched.");
        lastOutput = "Workspace: " + files.workspace.string() + "\nSkill: " + files.skill.string() +
                     "\nMCP server: " + files.script.string() +
                     "\n\nThese are readable local files. Codex will only open them after you\n"
                     "explicitly choose “Open task in Codex”.";
    } catch (const CodexExtensionError& error) {
        status = error.message();
        lastOutput = error.message();
    } catch (const std::exception& error) {
        status = std::string(error.what());
        lastOutput = std::string(error.what());
    }
    isRunning = false;
}

CodexExtensionService::ToolsUpdate CodexExtensionService::updateInstalledTools() {
    using namespace CodexExtension;
    using Outcome = ToolsUpdate::Outcome;
    const fs::path workspace = paths_.installedWorkspace;
    ToolsUpdate update;
    // A relative place would be a different folder for every process.
    if (!workspace.is_absolute() || !bothRequiredFilesExist(workspace)) return update;
    update.outcome = Outcome::upToDate;
    std::string failure;
    try {
        // The list is complete before the first comparison, so a missing script resource throws
        // with both installed files unchanged.
        for (const ToolFile& file : bundledTools()) {
            const fs::path destination = workspace / file.relativePath;
            if (holds(destination, file.bytes)) continue;
            createFolders(destination.parent_path());
            writeReplacing(destination, file.bytes);
            // Recorded after each successful write. If the script is replaced and the fields file
            // then fails, the outcome is failed but the script is still listed.
            update.rewritten.emplace_back(file.relativePath);
            update.outcome = Outcome::updated;
        }
        return update;
    } catch (const CodexExtensionError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    update.outcome = Outcome::failed;
    update.failure = failure;
    status = "The profile tools could not be brought up to date: " + failure;
    lastOutput = status.get() +
                 "\n\nUntil they are, Codex may offer names and settings this version of JoyHarbor does not have.\n"
                 "Install for Codex again to replace them.";
    return update;
}

Status CodexExtensionService::runCustomization(std::string_view request) {
    const std::string trimmed = trimWhitespace(request);
    // A blank request is reported as success and changes neither status nor output.
    if (trimmed.empty() || isRunning.get()) return Status::success();
    const fs::path workspace = customizationWorkspace();
    if (!CodexExtension::bothRequiredFilesExist(workspace)) {
        status = std::string("Install the controller workspace first.");
        return Status::failure(status.get());
    }
    const auto link = CodexExtension::newTaskLink(CodexExtension::prompt(trimmed), workspace);
    // A link that could not be built and one that was not accepted end in the same advice below,
    // which names the workspace to open by hand.
    if (link && workspace_.openLink(*link)) {
        status = std::string("Opened a controller customization task in Codex.");
        lastOutput = "Codex workspace: " + workspace.string() +
                     "\n\nThe request was placed in a new Codex task for you to review and send.\n"
                     "The controller app did not launch a command-line executable.";
        return Status::success();
    }
    status = std::string("Could not open the Codex desktop app.");
    lastOutput = "Open Codex manually and use this workspace:\n" + workspace.string();
    return Status::failure("No Codex app opened the customization task: open Codex and use the workspace " +
                           workspace.string() + " yourself");
}

}  // namespace jh
