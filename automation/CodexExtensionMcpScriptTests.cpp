// The MCP server script of the customization workspace, driven over its standard
// input by /usr/bin/python3 against a private settings document.

#include "profiles/ProfileJson.h"
#include "automation/CodexExtensionService.h"
#include "automation/CodexTaskMonitorTestFixture.h"
#include "platform/linux/JsonFileSettingsStore.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimWorkspace.h"
#include "profiles/ProfileFields.h"
#include "profiles/Models.h"
#include "profiles/ProfileStore.h"
#include "profiles/ProfileTransfer.h"
#include "testsupport/TestTime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

namespace jh {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The store's own log lines are not what these tests look at.
Logger settingsLog() { return Logger(std::make_shared<MemoryLogSink>(), "com.brivelton.joyharbor", "Settings"); }

// JH_SOURCE_DIR is a macro set by the build, so the resources come straight from the source tree
// and the tests check the script and its fields file as they stand there.
const fs::path kResources = fs::path(JH_SOURCE_DIR) / "resources/customization";

// What one run of a Python script left behind. The responses keep the order of the output lines
// and hold only the lines that parsed. An exitStatus of -1 stands for a script that could not be
// started or that a signal ended, so it differs from any status a script can return itself.
struct ScriptRun {
    std::vector<Json> responses;
    std::string standardError;
    int exitStatus = -1;
};

// Builds one message on one line. dump() without an indent adds no line breaks and writes one
// inside a string as an escape, so a kind such as "codex\nshell" still travels as a single line,
// which runScript needs because it ends each message with a newline.
std::string request(int id, const std::string& method, const Json& params = Json::object()) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

// Nests the tool name and its arguments in params, as a tools/call request carries them. It can
// only express what Json can hold: a NaN would be dumped as null, so tests that need such a token
// write the line as text instead.
std::string toolCall(int id, const std::string& tool, const Json& arguments) {
    return request(id, "tools/call", {{"name", tool}, {"arguments", arguments}});
}

// Runs the script with `lines` on its standard input and XDG_CONFIG_HOME set to
// `configHome`; every line of its standard output must be one JSON message.
ScriptRun runScript(const fs::path& script, const std::vector<std::string>& lines, const fs::path& configHome,
                    const fs::path& scratch) {
    // The process id and the thread's hash keep these files apart when test processes or threads
    // share a scratch folder. Runs made one after another on the same thread reuse the same names,
    // which is why the output files are opened with O_TRUNC below.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const fs::path input = scratch / ("in-" + tag), output = scratch / ("out-" + tag), errors = scratch / ("err-" + tag);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    // The whole input is on disk before the child starts. Reading a file instead of a pipe, the
    // script meets the end of its input after the last line, and neither side can block on a full
    // pipe while the other waits.
    writeFile(input.string(), text);

    // The child opens its three standard streams itself, on descriptors 0, 1 and 2, so the parent
    // holds no descriptor to close or drain. A file that cannot be opened makes the spawn fail or
    // the child exit with an error.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // env below keeps bare pointers into these two strings, so they must be named variables that
    // live until posix_spawn has returned.
    const std::string xdg = "XDG_CONFIG_HOME=" + configHome.string();
    const std::string home = "HOME=" + configHome.string();
    // This list replaces the environment of the test process instead of adding to it. HOME points
    // at the private folder as well, so a script that fell back from XDG_CONFIG_HOME to the home
    // directory would still not reach the settings of whoever runs the tests. The casts only
    // satisfy the signature; posix_spawn does not write to the strings.
    char* env[] = {const_cast<char*>(xdg.c_str()), const_cast<char*>(home.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"),
                   nullptr};
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number as its result and need not set errno, which is why the
    // failure message below is made from spawned. The interpreter is given by its full path, so no
    // PATH search takes place.
    const int spawned = ::posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    ScriptRun run;
    if (spawned != 0) {
        // The run returned here is still empty with exitStatus -1, so the caller's own checks on
        // the answers fail too instead of passing on no output.
        ADD_FAILURE() << "/usr/bin/python3 could not be started: " << std::strerror(spawned);
        return run;
    }
    // A script that never ends is a failure of its own, not a test that hangs.
    std::optional<int> status = test::waitForExit(pid);
    if (!status) {
        ::kill(pid, SIGKILL);
        // Waiting again after the kill collects the child, so no zombie process stays behind. Its
        // status then reports a signal, WIFEXITED is false and exitStatus becomes -1.
        status = test::waitForExit(pid);
        ADD_FAILURE() << "the script did not end";
    }
    // WEXITSTATUS has a meaning only for a process that exited by itself, so WIFEXITED is asked
    // first. Without a status at all, the result is -1 as well.
    run.exitStatus = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    run.standardError = readFile(errors);
    std::istringstream out(readFile(output));
    for (std::string line; std::getline(out, line);) {
        // The false argument makes a failed parse return a discarded value instead of throwing, so
        // one stray line, even an empty one, is reported with its text and the lines after it are
        // still read.
        Json message = Json::parse(line, nullptr, false);
        EXPECT_FALSE(message.is_discarded()) << "not a JSON message on standard output: " << line;
        if (!message.is_discarded()) run.responses.push_back(std::move(message));
    }
    return run;
}

// Turns the cases of an enumeration into a JSON array of their names, in the order allCases gives
// them. JSON arrays compare element by element, so a schema matched against this must list the
// same names in the same order.
template <typename E>
Json names() {
    Json list = Json::array();
    for (E value : allCases<E>()) list.push_back(std::string(caseName(value)));
    return list;
}

// Gives each test a folder of its own with an installed script and a filled settings document. The
// tests then change one side, the fields file beside the script or the document, run the script,
// and read the document back through the application's own store and decoder.
class McpScriptFixture : public ::testing::Test {
protected:
    McpScriptFixture() {
        // The script as the application installs it, its settings tools' fields beside it.
        CodexExtensionPaths paths;
        // The workspace is installed inside the temporary folder, so a test may delete or
        // overwrite the script's fields file without touching the resources it was copied from.
        paths.installedWorkspace = folder.path() / "Customization";
        paths.resourceDirectories = {kResources};
        CodexExtensionService service(workspace, paths);
        service.install();
        script = paths.installedWorkspace / CodexExtension::scriptFile;
        EXPECT_TRUE(fs::exists(script)) << service.status.get();

        // This path must be the one the script derives from XDG_CONFIG_HOME. run() passes the
        // temporary folder as that variable, so the script and the stores in these tests meet at
        // JoyHarbor/settings.json below it.
        document = folder.path() / "JoyHarbor" / "settings.json";
        JsonFileSettingsStore store(document, settingsLog());
        store.setData(ProfileStore::storageKey, jsonDump(toJson(ControllerProfile::defaults())));
        // A string, a boolean and a number that no tool is asked to change. Later tests read them
        // back to show that the script rewrites the document without dropping or retyping the keys
        // beside the profiles.
        store.setString("soundTheme.v2", "arcade");
        store.setBool("statusHaptics", true);
        store.setDouble("screenCapture.strokeSize.v1", 2.5);
    }

    ScriptRun run(const std::vector<std::string>& lines) { return runScript(script, lines, folder.path(), folder.path()); }

    // Opens a new store for each call, so the result is what the file holds now and not what an
    // earlier store remembered. Decoding with the application's own function means that a document
    // the application could not read fails the test by an exception.
    std::vector<ControllerProfile> storedProfiles() const {
        JsonFileSettingsStore store(document, settingsLog());
        const auto data = store.getData(ProfileStore::storageKey);
        if (!data) throw std::runtime_error("no stored profiles");
        return controllerProfilesFromJson(jsonParse(*data));
    }

    // Returns a reference into the list, so the list must outlive it. A temporary list, as in
    // find(storedProfiles(), kind), is good only within the same full expression. With no profile
    // of that kind it throws, since there is nothing to refer to.
    static const ControllerProfile& find(const std::vector<ControllerProfile>& list, ProfileKind kind) {
        for (const auto& p : list)
            if (p.kind == kind) return p;
        throw std::runtime_error("profile not stored");
    }

    // Declared first and therefore destroyed last, after the members that were set up to work
    // inside it.
    TempFolder folder;
    SimWorkspace workspace;
    fs::path script;
    fs::path document;
};

// Each numeric field the tools can change, with the record member it lands in.
struct NumericField {
    const char* tool;
    const char* property;
    // Returns a reference to the member itself, so a test can write a trial value into a profile
    // without knowing which nested record holds the field.
    std::function<double&(ControllerProfile&)> member;
};

// The table is built once and the same vector is returned to every caller, so begin() and end()
// from separate calls belong together. A new numeric setting needs a row here: the schema test
// fails both when a number has no row and when the counts differ.
const std::vector<NumericField>& numericFields() {
    static const std::vector<NumericField> fields{
        {"update_pointer", "speed", [](ControllerProfile& p) -> double& { return p.pointer.speed; }},
        {"update_pointer", "acceleration", [](ControllerProfile& p) -> double& { return p.pointer.acceleration; }},
        {"update_pointer", "deadZone", [](ControllerProfile& p) -> double& { return p.pointer.deadZone; }},
        {"update_pointer", "scrollSpeed", [](ControllerProfile& p) -> double& { return p.pointer.scrollSpeed; }},
        {"update_pointer", "scrollAcceleration", [](ControllerProfile& p) -> double& { return p.pointer.scrollAcceleration; }},
        {"update_pointer", "scrollDeadZone", [](ControllerProfile& p) -> double& { return p.pointer.scrollDeadZone; }},
        {"update_touchpad", "pointerSensitivity", [](ControllerProfile& p) -> double& { return p.touchpad.pointerSensitivity; }},
        {"update_touchpad", "scrollSensitivity", [](ControllerProfile& p) -> double& { return p.touchpad.scrollSensitivity; }},
        {"update_gyro", "shakeThreshold", [](ControllerProfile& p) -> double& { return p.gyro.shakeThreshold; }},
        {"update_gyro", "tiltThreshold", [](ControllerProfile& p) -> double& { return p.gyro.tiltThreshold; }},
        {"update_gyro", "rotationThreshold", [](ControllerProfile& p) -> double& { return p.gyro.rotationThreshold; }},
    };
    return fields;
}

// Uses the encoder of shared profiles as the judge of a profile's ranges: it throws
// ProfileTransferError for a profile it refuses. Any other exception passes through and fails the
// test instead of counting as a refusal. The second argument is constant, so the answer depends on
// the profile alone.
bool sharedChecksAccept(ControllerProfile profile) {
    try {
        ProfileTransfer::encode(profile, 1'700'000'000);
        return true;
    } catch (const ProfileTransferError&) {
        return false;
    }
}

// Goes through the opening exchange of a client, then walks every property of every listed tool.
// Names are compared with the application's enumerations, and numeric bounds are tried out on the
// application's own checks instead of being compared with numbers copied into the test.
TEST_F(McpScriptFixture, InitializesAndListsToolsInTheApplicationsOwnVocabularyAndRanges) {
    const ScriptRun result = run({request(1, "initialize", {{"protocolVersion", "2025-06-18"},
                                                            {"capabilities", Json::object()},
                                                            {"clientInfo", {{"name", "test"}, {"version", "1"}}}}),
                                  R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                                  request(2, "ping"), request(3, "tools/list")});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    ASSERT_EQ(result.responses.size(), 3u);  // nothing for the notification
    const Json& init = result.responses[0];
    EXPECT_EQ(init["id"], 1);
    EXPECT_EQ(init["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(init["result"]["serverInfo"]["name"], "joy-harbor");
    EXPECT_TRUE(init["result"]["capabilities"].contains("tools"));
    EXPECT_EQ(result.responses[1]["result"], Json::object());

    // Keyed by tool name, so the checks do not depend on the order in which the script lists its
    // tools. Two tools of one name would collapse into one entry and fail the count below.
    Json tools = Json::object();
    for (const Json& t : result.responses[2]["result"]["tools"]) tools[t["name"].get<std::string>()] = t["inputSchema"];
    ASSERT_EQ(tools.size(), 9u);
    // Property names that mean the same list in whichever tool they appear. "gesture" is left out
    // because it means motion gestures in set_gyro_gesture_binding and touch gestures elsewhere,
    // so the loop decides that one by the tool's name.
    const Json enums = {{"kind", names<ProfileKind>()},          {"action", names<MappedAction>()},
                        {"control", names<ControllerInput>()},   {"source", names<ControllerStick>()},
                        {"scrollSource", names<ControllerStick>()}, {"oneFingerMode", names<TouchpadMotionMode>()}};
    std::size_t numeric = 0;
    for (const auto& [tool, schema] : tools.items()) {
        SCOPED_TRACE(tool);
        EXPECT_EQ(schema["type"], "object");
        EXPECT_EQ(schema["additionalProperties"], false);
        for (const auto& [name, property] : schema["properties"].items()) {
            SCOPED_TRACE(name);
            if (name == "gesture") {
                EXPECT_EQ(property["enum"], tool == "set_gyro_gesture_binding" ? names<GyroGesture>() : names<TouchGesture>());
            } else if (enums.contains(name)) {
                EXPECT_EQ(property["enum"], enums[name]);
            } else if (property["type"] == "number") {
                ++numeric;
                const auto field = std::find_if(numericFields().begin(), numericFields().end(), [&](const NumericField& f) {
                    return f.tool == tool && f.property == name;
                });
                // This has to be an ASSERT: the test must stop before field->member is called
                // through the end iterator.
                ASSERT_NE(field, numericFields().end());
                // The bounds are exactly those of the shared-profile checks.
                const double low = property["minimum"].get<double>(), high = property["maximum"].get<double>();
                // Tries both bounds and the nearest double outside each. For a speed between 300
                // and 1600, that means 300 and 1600 must pass, while about 1600.0000000000002 must
                // fail. The 1e9 values only give nextafter its direction. A bound that is off by
                // the smallest step, on either side, is therefore noticed.
                for (const auto& [value, accepted] : {std::pair{low, true}, std::pair{high, true},
                                                      std::pair{std::nextafter(low, -1e9), false},
                                                      std::pair{std::nextafter(high, 1e9), false}}) {
                    // Each trial starts from a fresh built-in profile, so the one value written
                    // into it decides whether the checks accept it.
                    ControllerProfile profile = ControllerProfile::codex();
                    field->member(profile) = value;
                    EXPECT_EQ(sharedChecksAccept(profile), accepted) << value;
                }
            } else {
                EXPECT_EQ(property["type"], "boolean");
            }
        }
    }
    // Closes the gap the loop leaves open. A numeric property missing from the script is never
    // visited and so cannot fail above, but it leaves the count below the eleven rows of the
    // table.
    EXPECT_EQ(numeric, numericFields().size());
}

// One of the script's own tables of what it may store: SETTINGS_TOOLS as
// {tool: [section, properties]}, NAMES as {list: [name]}.
Json scriptsOwnTable(const fs::path& script, const fs::path& scratch, const std::string& global) {
    // A small Python program written for this purpose, run through runScript like the server
    // itself. The path and the table name go in as quoted JSON strings, so a space or a quote in a
    // folder name cannot break the program text.
    const fs::path printer = scratch / "print_table.py";
    // Run as a file, not as the main program: its globals without serving anything.
    writeFile(printer.string(), "import json, runpy\n"
                                "script = runpy.run_path(" + Json(script.string()).dump() + ")\n"
                                "print(json.dumps(script[" + Json(global).dump() + "]))\n");
    // No lines means an empty standard input. json.dumps prints the table on a single line, so it
    // arrives as the first and only response.
    const ScriptRun printed = runScript(printer, {}, scratch, scratch);
    EXPECT_EQ(printed.exitStatus, 0) << printed.standardError;
    // After a failed run the result is a JSON null, which makes the callers' comparisons fail
    // instead of reading past the end of an empty vector.
    return printed.responses.empty() ? Json() : printed.responses[0];
}

// The settings tools are the profile field table, row for row: a field the script
// lacks, one it invents, or a type, name list, range or text that differs fails here.
// So is the script's own table, which it holds a fields file to.
TEST_F(McpScriptFixture, TheSettingsToolsAreTheProfileFieldTable) {
    const ScriptRun result = run({request(1, "tools/list")});
    ASSERT_EQ(result.responses.size(), 1u) << result.standardError;
    Json tools = Json::object();
    for (const Json& t : result.responses[0]["result"]["tools"]) tools[t["name"].get<std::string>()] = t;
    // Two views of the same settings are checked against the profile field table: the list the
    // script serves, which comes from the fields file beside it, and the table written in the
    // script, which does not.
    const Json ownTable = scriptsOwnTable(script, folder.path(), "SETTINGS_TOOLS");
    ASSERT_TRUE(ownTable.is_object()) << ownTable.dump();

    std::size_t sections = 0;
    // The sections hold different settings types, so this generic lambda is instantiated once for
    // each of them. An ASSERT inside it returns from the lambda only: the remaining sections are
    // still checked, and so is the code after the loop.
    forEachProfileSection([&](const auto& section) {
        using Settings = typename std::remove_cvref_t<decltype(section)>::Settings;
        ++sections;
        const std::string name(section.tool);
        SCOPED_TRACE(name);
        ASSERT_TRUE(tools.contains(name));
        const Json& tool = tools[name];
        EXPECT_EQ(tool["description"], std::string(section.toolDescription));
        const Json& properties = tool["inputSchema"]["properties"];
        // Only the profile kind is required. The settings are optional, so a call can change one
        // field and leave the others as stored.
        EXPECT_EQ(tool["inputSchema"]["required"], Json::array({"kind"}));
        EXPECT_EQ(properties["kind"]["enum"], names<ProfileKind>());

        Json expected = Json::object();
        for (const ProfileField<Settings>& field : section.fields) {
            const std::string key(field.key);
            const std::string description(field.description);
            // The member pointer's type decides the rule a field should have: bool gives a
            // boolean, double a number with its range, and any other type a string limited to the
            // names of its enumeration. A BindingMap adds nothing to expected, so a settings tool
            // that offered such a map as a property would fail the comparison.
            std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(std::declval<Settings&>().*member)>;
                    if constexpr (std::is_same_v<T, bool>) {
                        expected[key] = {{"type", "boolean"}, {"description", description}};
                    } else if constexpr (std::is_same_v<T, double>) {
                        expected[key] = {{"type", "number"}, {"minimum", field.range.lowest},
                                         {"maximum", field.range.highest}, {"description", description}};
                    } else if constexpr (!std::is_same_v<T, BindingMap>) {
                        expected[key] = {{"type", "string"}, {"enum", names<T>()}, {"description", description}};
                    }
                },
                field.member);
        }
        // The kind selects the profile and is no row of the field table, so it is taken out before
        // the two are compared as whole objects. Comparing whole objects catches missing and
        // additional properties alike.
        Json offered = properties;
        offered.erase("kind");
        EXPECT_EQ(offered, expected);

        // The script's own table carries the same rules without the texts, as a pair of the
        // section's key and its properties. Dropping the descriptions from expected gives that
        // form.
        Json own = expected;
        for (auto& [key, rule] : own.items()) rule.erase("description");
        EXPECT_EQ(ownTable[name], Json::array({std::string(section.key), own}));
    });
    EXPECT_EQ(sections, std::tuple_size_v<decltype(profileSections)>);
    // The lambda finds each section in the script's table, and equal sizes then rule out a further
    // tool that exists only there.
    EXPECT_EQ(ownTable.size(), sections);

    // Without its fields beside it the script says what to do, and serves nothing.
    fs::remove(script.parent_path() / "profile_fields.json");
    // The listing was served from this same folder a moment ago, so the missing fields file is the
    // only difference that can end the script here.
    const ScriptRun bare = run({request(1, "tools/list")});
    EXPECT_EQ(bare.exitStatus, 1);
    EXPECT_TRUE(bare.responses.empty());
    EXPECT_NE(bare.standardError.find("profile_fields.json cannot be read"), std::string::npos) << bare.standardError;
    EXPECT_NE(bare.standardError.find("Install the controller workspace again"), std::string::npos);
    // A file of another shape, a name list left out or emptied, a tool without its fields.
    for (const char* document : {R"([{"name": "update_gyro"}])",
                                 R"({"names": {"profileKind": ["codex"]}, "tools": []})",
                                 R"({"names": {"profileKind": [], "controllerInput": ["cross"], "touchGesture": ["oneFingerTap"],
                                               "gyroGesture": ["shake"], "mappedAction": ["none"]}, "tools": []})",
                                 R"({"names": {"profileKind": ["codex"], "controllerInput": ["cross"], "touchGesture": ["oneFingerTap"],
                                               "gyroGesture": ["shake"], "mappedAction": [7]}, "tools": []})",
                                 R"({"names": {"profileKind": ["codex"], "controllerInput": ["cross"], "touchGesture": ["oneFingerTap"],
                                               "gyroGesture": ["shake"], "mappedAction": ["none"]},
                                     "tools": [{"name": "update_gyro"}]})",
                                 // A text for a name list would pass any part of it ("roll" of "scroll").
                                 R"({"names": {"profileKind": ["codex"], "controllerInput": ["cross"], "touchGesture": ["oneFingerTap"],
                                               "gyroGesture": ["shake"], "mappedAction": ["none"]},
                                     "tools": [{"name": "update_touchpad", "description": "d", "section": "touchpad",
                                                "properties": {"oneFingerMode": {"type": "string", "enum": "scroll"}}}]})",
                                 // A settings tool in the place of a binding tool.
                                 R"({"names": {"profileKind": ["codex"], "controllerInput": ["cross"], "touchGesture": ["oneFingerTap"],
                                               "gyroGesture": ["shake"], "mappedAction": ["none"]},
                                     "tools": [{"name": "set_button_binding", "description": "d", "section": "pointer",
                                                "properties": {}}]})"}) {
        SCOPED_TRACE(document);
        writeFile((script.parent_path() / "profile_fields.json").string(), document);
        const ScriptRun malformed = run({request(1, "tools/list")});
        EXPECT_EQ(malformed.exitStatus, 1);
        EXPECT_TRUE(malformed.responses.empty());
        // The wording separates this from the case above: the file was there and could be read,
        // but its content has the wrong shape.
        EXPECT_NE(malformed.standardError.find("does not describe"), std::string::npos) << malformed.standardError;
    }
}

// The binding tools take their names from the script's own tables, which are the
// application's action and control tables; a fields file may offer fewer of them.
TEST_F(McpScriptFixture, TheBindingToolsNamesAreTheApplicationsAndAFieldsFileMayOfferFewer) {
    EXPECT_EQ(scriptsOwnTable(script, folder.path(), "NAMES"), profileNameLists());

    const fs::path fields = script.parent_path() / "profile_fields.json";
    Json fewer = Json::parse(readFile(fields));
    // Both lists are cut down to names the application does have. This is allowed, unlike adding a
    // name: the script's own table is an upper limit, not a list that must be matched in full.
    fewer["names"]["mappedAction"] = {"none", "copy"};
    fewer["names"]["controllerInput"] = {"cross"};
    writeFile(fields.string(), fewer.dump());
    // The first call uses names still on offer. The second asks for an action and the third for a
    // control that the application knows but this fields file left out, so the refusals come from
    // the shortened lists.
    const ScriptRun result = run({
        toolCall(1, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}, {"action", "copy"}}),
        toolCall(2, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}, {"action", "paste"}}),
        toolCall(3, "set_button_binding", {{"kind", "codex"}, {"control", "circle"}, {"action", "none"}}),
    });
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    ASSERT_EQ(result.responses.size(), 3u) << result.standardError;
    EXPECT_EQ(result.responses[0]["result"]["isError"], false) << result.responses[0].dump();
    // -32602 is the JSON-RPC code for invalid parameters. The refusal answers that one request,
    // and the script goes on to exit with status 0.
    for (const Json& refused : {result.responses[1], result.responses[2]}) EXPECT_EQ(refused["error"]["code"], -32602);
    // Starts from the built-in profile and makes the one accepted change. Comparing the whole
    // profile then also shows that neither refused call left a trace.
    ControllerProfile codex = ControllerProfile::codex();
    codex.bindings["cross"] = "copy";
    EXPECT_EQ(find(storedProfiles(), ProfileKind::codex), codex);
}

// The fields file is read as the application reads a file the user chose: anything
// but a regular file of its own, within the size limit, ends the script with the
// reason before it serves or writes anything.
TEST_F(McpScriptFixture, AFieldsFileThatIsNoPlainFileOrTooLargeEndsTheScriptWithItsReason) {
    const fs::path fields = script.parent_path() / "profile_fields.json";
    // Kept in memory because every row below first deletes the file. Rows that need valid content
    // write it again from here.
    const std::string ours = readFile(fields);
    const std::string before = readFile(document);
    constexpr std::size_t limit = 256 * 1024;
    // One way to place something at the fields file's path. The reason is the text expected in
    // brackets in the error message, and a null pointer marks the row in which the script must
    // work.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;  // none: served
    };
    const Case cases[] = {
        {"a pipe no one writes to", [&] { ASSERT_EQ(::mkfifo(fields.c_str(), 0600), 0); }, "it is not a regular file"},
        {"a folder", [&] { fs::create_directory(fields); }, "it is not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", fields); }, "it is a symbolic link"},
        {"a link to /dev/urandom", [&] { fs::create_symlink("/dev/urandom", fields); }, "it is a symbolic link"},
        {"a link to a right copy", [&] {
             // The target holds exactly the right content, so this row shows that being a link is
             // enough for a refusal, whatever it leads to.
             writeFile((folder.path() / "copy.json").string(), ours);
             fs::create_symlink(folder.path() / "copy.json", fields);
         }, "it is a symbolic link"},
        {"one byte over the limit", [&] { writeFile(fields.string(), ours + std::string(limit + 1 - ours.size(), ' ')); },
         "it is larger than the 256 KB limit"},
        {"at the limit", [&] { writeFile(fields.string(), ours + std::string(limit - ours.size(), ' ')); }, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears whatever the row before left, be it a pipe, a folder or a link, since mkfifo and
        // create_symlink fail on a path that exists. For a link, remove_all deletes the link and
        // not its target.
        fs::remove_all(fields);
        row.make();
        // The second request would change the stored profile if it were reached. That gives the
        // comparison of the document below its weight: with the listing alone, nothing could have
        // been written anyway.
        const ScriptRun result =
            run({request(1, "tools/list"),
                 toolCall(2, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}, {"action", "copy"}})});
        // The row that is served may change the document through its second call. It stands last,
        // so the comparisons with before in the other rows are not disturbed.
        if (!row.reason) {
            EXPECT_EQ(result.exitStatus, 0) << result.standardError;
            EXPECT_EQ(result.responses.size(), 2u);
            continue;
        }
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(result.responses.empty());
        EXPECT_NE(result.standardError.find("profile_fields.json cannot be read (" + std::string(row.reason) + ")"),
                  std::string::npos)
            << result.standardError;
        EXPECT_NE(result.standardError.find("Install the controller workspace again"), std::string::npos);
        // An uncaught Python exception also ends with status 1, so the status alone would not tell
        // a deliberate refusal from a crash. A traceback on standard error would.
        EXPECT_EQ(result.standardError.find("Traceback"), std::string::npos) << result.standardError;
        EXPECT_EQ(readFile(document), before);
    }
}

// A fields file of the right shape can still offer what the application cannot read
// back, and one such value makes it set every profile aside; or an action or a
// control it does not have, which it would keep as a binding. The script holds each
// name list and settings tool to its own tables, so such a file ends it, naming
// what it offered, before it stores anything.
TEST_F(McpScriptFixture, AFieldsFileOfferingWhatTheApplicationCannotReadIsRefusedAndNothingIsStored) {
    const fs::path fields = script.parent_path() / "profile_fields.json";
    const Json ours = Json::parse(readFile(fields));
    const std::string before = readFile(document);
    // Returns a reference into the file it is given, so a change made through it lands in the
    // planted copy. It throws when the tool is missing, so a renamed tool cannot turn a row into
    // one that plants nothing.
    const auto toolIn = [](Json& file, const std::string& name) -> Json& {
        for (Json& entry : file["tools"])
            if (entry["name"] == name) return entry;
        throw std::runtime_error("no tool " + name);
    };
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string call;  // what the planted file would let a tool store
        std::string message;
    };
    // The messages are raw strings and show names in quoted form. In the row with the line break,
    // the planted kind contains a real newline, while the expected text has a backslash and an n,
    // so the name cannot split the error over two lines. In the range row, 45 would fit the
    // planted maximum of 90 but not the script's own limit of 0.88.
    const Case cases[] = {
        {"an action the application does not have",
         [&](Json& f) { f["names"]["mappedAction"].push_back("formatDisk"); },
         toolCall(1, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}, {"action", "formatDisk"}}),
         R"(offers the action "formatDisk": JoyHarbor has no such action)"},
        {"a button the controller does not have",
         [&](Json& f) { f["names"]["controllerInput"].push_back("leftPaddle"); },
         toolCall(1, "set_button_binding", {{"kind", "codex"}, {"control", "leftPaddle"}, {"action", "copy"}}),
         R"(offers the control "leftPaddle": JoyHarbor has no such control)"},
        {"a touch gesture the application does not have",
         [&](Json& f) { f["names"]["touchGesture"].push_back("threeFingerTap"); },
         toolCall(1, "set_touch_gesture_binding", {{"kind", "codex"}, {"gesture", "threeFingerTap"}, {"action", "copy"}}),
         R"(offers the touch gesture "threeFingerTap": JoyHarbor has no such touch gesture)"},
        {"a motion gesture the application does not have",
         [&](Json& f) { f["names"]["gyroGesture"].push_back("flip"); },
         toolCall(1, "set_gyro_gesture_binding", {{"kind", "codex"}, {"gesture", "flip"}, {"action", "copy"}}),
         R"(offers the gyro gesture "flip": JoyHarbor has no such gyro gesture)"},
        {"a profile kind the application does not have, with a line break",
         [&](Json& f) { f["names"]["profileKind"].push_back("codex\nshell"); },
         toolCall(1, "reset_profile", {{"kind", "codex\nshell"}}),
         R"(offers the profile kind "codex\nshell": JoyHarbor has no such profile kind)"},
        {"a block's bindings as a boolean",
         [&](Json& f) { toolIn(f, "update_gyro")["properties"]["gestureBindings"] = {{"type", "boolean"}}; },
         toolCall(1, "update_gyro", {{"kind", "codex"}, {"gestureBindings", true}}),
         R"(offers "update_gyro": property "gestureBindings" is no gyro setting)"},
        {"a number for a binding",
         [&](Json& f) {
             // A complete tool with a description, a section and a numeric range, so it has the
             // shape of a proper entry. It is refused because the script's own table has no tool
             // of this name.
             f["tools"].push_back({{"name", "update_bindings"}, {"description", "d"}, {"section", "bindings"},
                                   {"properties", {{"cross", {{"type", "number"}, {"minimum", 0}, {"maximum", 9}}}}}});
         },
         toolCall(1, "update_bindings", {{"kind", "codex"}, {"cross", 5}}),
         R"(offers "update_bindings": no such JoyHarbor settings tool)"},
        {"a text for a number",
         [&](Json& f) { toolIn(f, "update_pointer")["properties"]["speed"] = {{"type", "string"}, {"enum", {"fast"}}}; },
         toolCall(1, "update_pointer", {{"kind", "codex"}, {"speed", "fast"}}),
         R"(offers "update_pointer": property speed is a number, not a "string")"},
        {"a number for a switch",
         [&](Json& f) {
             // The planted rule would let the call store the number 1 where the application keeps
             // a boolean.
             toolIn(f, "update_touchpad")["properties"]["twoFingerScroll"] = {
                 {"type", "number"}, {"minimum", 0}, {"maximum", 1}};
         },
         toolCall(1, "update_touchpad", {{"kind", "codex"}, {"twoFingerScroll", 1}}),
         R"(offers "update_touchpad": property twoFingerScroll is a boolean, not a "number")"},
        {"a stick that does not exist",
         [&](Json& f) { toolIn(f, "update_pointer")["properties"]["source"]["enum"].push_back("middle"); },
         toolCall(1, "update_pointer", {{"kind", "codex"}, {"source", "middle"}}),
         R"(offers "update_pointer": property source cannot be "middle")"},
        {"a wider range",
         [&](Json& f) { toolIn(f, "update_gyro")["properties"]["tiltThreshold"]["maximum"] = 90; },
         toolCall(1, "update_gyro", {{"kind", "codex"}, {"tiltThreshold", 45}}),
         R"(offers "update_gyro": property tiltThreshold must stay within 0.45 and 0.88)"},
        {"the legacy touchpad key",
         [&](Json& f) { toolIn(f, "update_touchpad")["properties"]["oneFingerPointer"] = {{"type", "boolean"}}; },
         toolCall(1, "update_touchpad", {{"kind", "codex"}, {"oneFingerPointer", true}}),
         R"(offers "update_touchpad": property "oneFingerPointer" is no touchpad setting)"},
        {"a tool moved to another block",
         [&](Json& f) {
             // Each part is right by itself: update_pointer is a real tool, gyro a real section,
             // and enabled one of its settings. Only the combination is wrong, so the script has
             // to check which section a tool belongs to as well as its properties.
             Json& pointer = toolIn(f, "update_pointer");
             pointer["section"] = "gyro";
             pointer["properties"] = {{"enabled", {{"type", "boolean"}}}};
         },
         toolCall(1, "update_pointer", {{"kind", "codex"}, {"enabled", true}}),
         R"(offers "update_pointer": it changes the pointer settings, not "gyro")"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Every row changes a fresh copy of the good file, so the message it expects can come only
        // from its own change.
        Json planted = ours;
        row.change(planted);
        writeFile(fields.string(), planted.dump());
        // A harmless listing goes first. That it stays unanswered too shows that the file is
        // refused at the start, not when the planted name is used.
        const ScriptRun result = run({request(1, "tools/list"), row.call});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(result.responses.empty());
        EXPECT_NE(result.standardError.find(row.message), std::string::npos) << result.standardError;
        EXPECT_NE(result.standardError.find("Install the controller workspace again"), std::string::npos);
        EXPECT_EQ(readFile(document), before);
    }
}

// Whatever a tool is offered, it never puts a value of one JSON type where the
// stored document holds another: a missing or null value is the only one it fills.
TEST_F(McpScriptFixture, AStoredValueOfAnotherTypeIsNeverReplaced) {
    // The profiles are edited as JSON because a ControllerProfile has no way to hold a string as
    // its speed or a number as a binding.
    Json list = toJson(ControllerProfile::defaults());
    Json& codex = list[0];
    // The lines below and the final checks address the codex profile by its position, so a change
    // in the order of the defaults must stop the test here.
    ASSERT_EQ(codex["kind"], "codex");
    codex["pointer"]["speed"] = "fast";  // as a later version might store it
    codex["bindings"]["cross"] = 5;
    codex["touchpad"]["oneFingerMode"] = nullptr;
    {
        // The inner scope ends the store before the file is read into before, so that text is what
        // the script will find.
        JsonFileSettingsStore store(document, settingsLog());
        store.setData(ProfileStore::storageKey, jsonDump(list));
    }
    const std::string before = readFile(document);
    // The values asked for are valid in themselves, so the refusals can come only from what is
    // already stored. The second call checks that a tool looks at all its fields before it writes
    // one of them.
    const ScriptRun refused = run({
        toolCall(1, "update_pointer", {{"kind", "codex"}, {"speed", 900}}),
        // The first field would fit; the second does not, so neither is stored.
        toolCall(2, "update_pointer", {{"kind", "codex"}, {"deadZone", 0.2}, {"speed", 900}}),
        toolCall(3, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}, {"action", "copy"}}),
    });
    ASSERT_EQ(refused.responses.size(), 3u) << refused.standardError;
    const char* messages[] = {
        "The stored codex profile's pointer settings holds a string under speed, not a number; nothing was changed.",
        "The stored codex profile's pointer settings holds a string under speed, not a number; nothing was changed.",
        "The stored codex profile's button bindings holds a number under cross, not a string; nothing was changed.",
    };
    for (std::size_t i = 0; i < std::size(messages); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(refused.responses[i]["result"]["isError"], true);
        EXPECT_EQ(refused.responses[i]["result"]["content"][0]["text"], messages[i]);
    }
    EXPECT_EQ(readFile(document), before);

    // The null put under oneFingerMode counts as no value, so this call succeeds. The wrong types
    // under pointer and bindings are still in the same profile and do not stand in its way, as the
    // call does not touch those fields.
    const ScriptRun filled = run({toolCall(1, "update_touchpad", {{"kind", "codex"}, {"oneFingerMode", "pointer"}})});
    ASSERT_EQ(filled.responses.size(), 1u) << filled.standardError;
    EXPECT_EQ(filled.responses[0]["result"]["isError"], false);
    JsonFileSettingsStore store(document, settingsLog());
    // Read as plain JSON, since the string under speed, which must still be there, does not fit a
    // decoded profile.
    const Json stored = jsonParse(*store.getData(ProfileStore::storageKey));
    EXPECT_EQ(stored[0]["touchpad"]["oneFingerMode"], "pointer");
    EXPECT_EQ(stored[0]["pointer"]["speed"], "fast");
}

// Calls all nine tools in one run and then judges the result twice: by what the script reports,
// and by what the application decodes from the document. The checks at the end cover the keys the
// script had no business with.
TEST_F(McpScriptFixture, ChangesReachTheApplicationsDecoderAndLeaveOtherKeysAlone) {
    // The two reading tools come last on purpose. Requests are answered in order, so their replies
    // must already show the seven changes made before them.
    const ScriptRun result = run({
        toolCall(1, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}, {"action", "codexStop"}}),
        toolCall(2, "update_pointer", {{"kind", "codex"}, {"speed", 900}, {"source", "left"}, {"deadZone", 0.35}}),
        toolCall(3, "update_touchpad", {{"kind", "chrome"}, {"oneFingerMode", "gesturesOnly"}, {"twoFingerScroll", false}}),
        toolCall(4, "update_gyro", {{"kind", "terminal"}, {"enabled", true}, {"tiltThreshold", 0.45}}),
        toolCall(5, "set_touch_gesture_binding", {{"kind", "chrome"}, {"gesture", "twoFingerTap"}, {"action", "none"}}),
        toolCall(6, "set_gyro_gesture_binding", {{"kind", "terminal"}, {"gesture", "twistClockwise"}, {"action", "undo"}}),
        toolCall(7, "reset_profile", {{"kind", "spotify"}}),
        toolCall(8, "get_profile", {{"kind", "codex"}}),
        toolCall(9, "list_profiles", Json::object()),
    });
    ASSERT_EQ(result.responses.size(), 9u) << result.standardError;
    for (const Json& response : result.responses) {
        SCOPED_TRACE(response.dump());
        EXPECT_EQ(response["result"]["isError"], false);
    }
    // A tool's result is text, and here the text is itself a JSON document, so it is parsed a
    // second time. Index 7 is the answer to request 8, get_profile.
    const Json readBack = Json::parse(result.responses[7]["result"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(readBack["bindings"]["cross"], "codexStop");
    EXPECT_EQ(Json::parse(result.responses[8]["result"]["content"][0]["text"].get<std::string>()).size(), 15u);

    const auto stored = storedProfiles();
    EXPECT_EQ(stored.size(), 15u);  // spotify dropped: the built-in one comes back in the merge
    // Built from the application's own defaults plus the same four changes, then compared as a
    // whole. A field the script altered by accident, or a number it wrote with lost precision,
    // would show as a difference.
    ControllerProfile codex = ControllerProfile::codex();
    codex.bindings["cross"] = "codexStop";
    codex.pointer.speed = 900;
    codex.pointer.source = ControllerStick::left;
    codex.pointer.deadZone = 0.35;
    EXPECT_EQ(find(stored, ProfileKind::codex), codex);
    EXPECT_EQ(find(stored, ProfileKind::chrome).touchpad.oneFingerMode, TouchpadMotionMode::gesturesOnly);
    EXPECT_FALSE(find(stored, ProfileKind::chrome).touchpad.twoFingerScroll);
    EXPECT_EQ(find(stored, ProfileKind::chrome).touchpad.action(TouchGesture::twoFingerTap), MappedAction::none);
    EXPECT_TRUE(find(stored, ProfileKind::terminal).gyro.enabled);
    // 0.45 is the lowest tilt threshold allowed, so this covers an inclusive bound and an exact
    // round trip of a decimal fraction at once.
    EXPECT_EQ(find(stored, ProfileKind::terminal).gyro.tiltThreshold, 0.45);
    EXPECT_EQ(find(stored, ProfileKind::terminal).gyro.action(GyroGesture::twistClockwise), MappedAction::undo);
    for (const auto& profile : stored) EXPECT_TRUE(sharedChecksAccept(profile)) << profile.name;
    // The application lays the stored profiles over its defaults. With no spotify entry stored,
    // the merge must give back the built-in one, which is what resetting a profile comes to.
    const auto merged = ProfileStore::merged(stored, ControllerProfile::defaults());
    EXPECT_EQ(find(merged, ProfileKind::spotify), ControllerProfile::spotify());

    JsonFileSettingsStore store(document, settingsLog());
    EXPECT_EQ(store.getString("soundTheme.v2"), "arcade");
    EXPECT_EQ(store.getBool("statusHaptics"), true);
    EXPECT_EQ(store.getDouble("screenCapture.strokeSize.v1"), 2.5);
    // Looks for leftovers of a write: no file with ".tmp-" in its name may remain beside the
    // document after the run.
    for (const auto& entry : fs::directory_iterator(document.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Sends one bad request after another to a single running script, then tries documents it cannot
// work with. In each part the stored bytes are compared before and after, which also catches a
// rewrite that would leave the meaning unchanged.
TEST_F(McpScriptFixture, BadRequestsAreRefusedAndTheDocumentStaysByteForByte) {
    const std::string before = readFile(document);
    // The codes are those of JSON-RPC: -32700 for text that is no JSON, -32601 for an unknown
    // method and -32602 for bad parameters. A 0 marks a well-formed call that the tool itself
    // turns down, which is answered with a result and not an error.
    struct Case {
        std::string line;
        int errorCode;  // 0: a tool result with isError
        // A part of the expected message. Python counts True as an integer, so the rows that send
        // 1 for a switch and true for a threshold check that the script tells the two types apart.
        std::string text;
    } cases[] = {
        {toolCall(1, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}, {"action", "formatDisk"}}), -32602, "action"},
        {toolCall(2, "set_button_binding", {{"kind", "codex"}, {"control", "leftPaddle"}, {"action", "copy"}}), -32602, "control"},
        {toolCall(3, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}}), -32602, "Missing argument: action"},
        {toolCall(4, "update_pointer", {{"kind", "codex"}, {"speed", 1601}}), -32602, "between 300 and 1600"},
        {toolCall(5, "update_pointer", {{"kind", "codex"}, {"speed", "900"}}), -32602, "speed must be a number"},
        {toolCall(6, "update_touchpad", {{"kind", "codex"}, {"twoFingerScroll", 1}}), -32602, "true or false"},
        {toolCall(7, "update_gyro", {{"kind", "codex"}, {"shakeThreshold", true}}), -32602, "must be a number"},
        {toolCall(8, "update_gyro", {{"kind", "codex"}, {"path", "/etc/passwd"}}), -32602, "Unknown argument: path"},
        {toolCall(9, "get_profile", {{"kind", "Codex"}}), -32602, "kind"},
        {toolCall(10, "run_shell", {{"command", "true"}}), -32602, "Unknown tool: run_shell"},
        {R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"update_pointer","arguments":{"kind":"codex","speed":NaN}}})",
         -32700, "Parse error"},
        {request(12, "resources/read", {{"uri", "file:///etc/passwd"}}), -32601, "Method not found"},
        {"not json at all", -32700, "Parse error"},
        {toolCall(14, "update_pointer", {{"kind", "codex"}}), 0, "Name at least one pointer setting"},
        // Integers too large for a float are out of range like any other.
        {R"({"jsonrpc":"2.0","id":15,"method":"tools/call","params":{"name":"update_pointer","arguments":{"kind":"codex","speed":)" +
             std::string(401, '9') + "}}}",
         -32602, "speed must be between 300 and 1600"},
        {R"({"jsonrpc":"2.0","id":16,"method":"tools/call","params":{"name":"update_gyro","arguments":{"kind":"codex","shakeThreshold":-)" +
             std::string(401, '9') + "}}}",
         -32602, "shakeThreshold must be between"},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.push_back(c.line);
    const ScriptRun result = run(lines);
    // Answers are matched to the rows by position, so each line must get exactly one, including
    // those that could not be parsed and therefore have no id to go by.
    ASSERT_EQ(result.responses.size(), std::size(cases)) << result.standardError;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Json& response = result.responses[i];
        SCOPED_TRACE(response.dump());
        if (cases[i].errorCode != 0) {
            EXPECT_EQ(response["error"]["code"], cases[i].errorCode);
            EXPECT_NE(response["error"]["message"].get<std::string>().find(cases[i].text), std::string::npos);
        } else {
            EXPECT_EQ(response["result"]["isError"], true);
            EXPECT_NE(response["result"]["content"][0]["text"].get<std::string>().find(cases[i].text), std::string::npos);
        }
    }
    EXPECT_EQ(readFile(document), before);
    EXPECT_EQ(result.standardError, "");  // every refusal is an answer, none an internal failure

    // Dropping the only stored profile would leave a list the application ignores.
    {
        JsonFileSettingsStore store(document, settingsLog());
        // A list with one profile, so that the reset below would have to store an empty list.
        store.setData(ProfileStore::storageKey, jsonDump(toJson(std::vector{ControllerProfile::codex()})));
    }
    const std::string single = readFile(document);
    ScriptRun last = run({toolCall(1, "reset_profile", {{"kind", "codex"}})});
    ASSERT_EQ(last.responses.size(), 1u);
    EXPECT_EQ(last.responses[0]["result"]["isError"], true);
    EXPECT_EQ(readFile(document), single);

    // An unreadable or absent document is a tool error, never a new document.
    writeFile(document.string(), "{\"controllerProfiles.v3\": ");
    // The text stops after a key, as a cut-off write might leave it. It must stay just as it is,
    // so that nothing the user might still recover is overwritten.
    const std::string broken = readFile(document);
    ScriptRun unreadable = run({toolCall(1, "set_button_binding", {{"kind", "codex"}, {"control", "cross"}, {"action", "copy"}})});
    ASSERT_EQ(unreadable.responses.size(), 1u);
    EXPECT_EQ(unreadable.responses[0]["result"]["isError"], true);
    EXPECT_NE(unreadable.responses[0]["result"]["content"][0]["text"].get<std::string>().find("not readable JSON"),
              std::string::npos);
    EXPECT_EQ(readFile(document), broken);

    fs::remove(document);
    // One tool that reads and one that writes. Neither may create the document, and both must name
    // the path they looked at, which the script worked out from XDG_CONFIG_HOME.
    ScriptRun absent = run({toolCall(1, "list_profiles", Json::object()),
                            toolCall(2, "reset_profile", {{"kind", "codex"}})});
    ASSERT_EQ(absent.responses.size(), 2u);
    for (const Json& response : absent.responses) {
        EXPECT_EQ(response["result"]["isError"], true);
        EXPECT_NE(response["result"]["content"][0]["text"].get<std::string>().find("were not found at " + document.string()),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(document));
}

// Lets two processes change the same file at the same time. Both read the document, change it and
// write it back, so a writer working from an old copy would erase what the other had just stored.
// Every change of either side is looked for at the end.
TEST_F(McpScriptFixture, TheScriptAndTheApplicationWritingAtOnceLoseNothing) {
    std::vector<std::string> lines;
    int id = 0;
    // One call for each control, then one for each touch gesture of a different profile. The
    // script therefore also has to keep its own earlier changes over a long series of writes.
    for (ControllerInput input : allCases<ControllerInput>())
        lines.push_back(toolCall(++id, "set_button_binding",
                                 {{"kind", "codex"}, {"control", std::string(caseName(input))}, {"action", "copy"}}));
    for (TouchGesture gesture : allCases<TouchGesture>())
        lines.push_back(toolCall(++id, "set_touch_gesture_binding",
                                 {{"kind", "general"}, {"gesture", std::string(caseName(gesture))}, {"action", "paste"}}));

    ScriptRun result;
    // runScript blocks until the child has ended, so it gets a thread of its own while this one
    // keeps writing. The thread's id also goes into the names of its scratch files.
    std::thread script([&] { result = run(lines); });
    {
        JsonFileSettingsStore store(document, settingsLog());  // no queue: every change is flushed at once
        // Forty separate keys mean forty separate writes spread over the script's run, and a lost
        // one can be named by its number.
        for (int i = 0; i < 40; ++i) store.setInt("test.key." + std::to_string(i), i);
    }
    // The join comes before any use of result, which the other thread fills, and before the first
    // ASSERT: leaving the test with a thread still joinable would end the whole program.
    script.join();

    ASSERT_EQ(result.responses.size(), lines.size()) << result.standardError;
    for (const Json& response : result.responses) EXPECT_EQ(response["result"]["isError"], false) << response.dump();
    // A fresh store reads the final file. The one used for writing could answer from its own
    // memory and hide a key that was lost on disk.
    JsonFileSettingsStore store(document, settingsLog());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(store.getInt("test.key." + std::to_string(i)), i) << i;
    const auto stored = storedProfiles();
    for (ControllerInput input : allCases<ControllerInput>())
        EXPECT_EQ(find(stored, ProfileKind::codex).action(input), MappedAction::copy) << caseName(input);
    for (TouchGesture gesture : allCases<TouchGesture>())
        EXPECT_EQ(find(stored, ProfileKind::general).touchpad.action(gesture), MappedAction::paste) << caseName(gesture);
    EXPECT_EQ(store.getString("soundTheme.v2"), "arcade");
}

}  // namespace
}  // namespace jh
