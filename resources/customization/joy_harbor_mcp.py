#!/usr/bin/python3
"""JoyHarbor profile tools for Codex.

An MCP server speaking JSON-RPC 2.0 over standard input and output, one message
per line. Its tools read and change only the controller profiles in JoyHarbor's
settings document; they expose no shell, no other file and no network. Standard
library only, so the system's /usr/bin/python3 runs it as it is.

The settings document is written the way JoyHarbor itself writes it: an
exclusive flock on "settings.json.lock" beside it, the document re-read under
the lock, only the profile key replaced, a temporary file in the same folder,
fsync, rename, fsync of the folder. JoyHarbor picks the change up the next time
an application comes to the front.
"""

import base64
import binascii
import errno
import fcntl
import json
import math
import os
import stat
import sys
import tempfile

PROFILES_KEY = "controllerProfiles.v3"
SERVER_NAME = "joy-harbor"
SERVER_VERSION = "1.0.0"
PROTOCOL_VERSIONS = ("2025-06-18", "2025-03-26", "2024-11-05")

# The names and the settings tools' fields, written beside this script by JoyHarbor
# from its own tables when it installs the workspace.
FIELDS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "profile_fields.json")
# JoyHarbor writes a few kilobytes; anything past this is not its file.
FIELDS_FILE_LIMIT = 256 * 1024

# The names the binding tools may take and store, by list, as JoyHarbor has them.
# The fields file may offer fewer of them, never others: JoyHarbor cannot carry out
# a binding to an action or a control it does not have, so a planted or stale
# fields file must not be able to store one. A test keeps this equal to
# JoyHarbor's own action and control tables.
NAMES = {
    "profileKind": (
        "codex", "general", "chrome", "spotify", "claude", "xcode", "finder", "meetings", "presentations",
        "slack", "mail", "photos", "figma", "videoEditing", "logic", "terminal"
    ),
    "controllerInput": (
        "cross", "circle", "square", "triangle", "dpadUp", "dpadDown", "dpadLeft", "dpadRight", "l1", "r1",
        "l2", "r2", "l3", "r3", "create", "options", "ps", "touchpadClick", "microphone"
    ),
    "touchGesture": (
        "oneFingerTap", "twoFingerTap", "oneFingerLongPress", "twoFingerLongPress", "oneFingerSwipeLeft",
        "oneFingerSwipeRight", "oneFingerSwipeUp", "oneFingerSwipeDown", "twoFingerSwipeLeft",
        "twoFingerSwipeRight", "twoFingerSwipeUp", "twoFingerSwipeDown"
    ),
    "gyroGesture": (
        "shake", "tiltLeft", "tiltRight", "tiltUp", "tiltDown", "twistCounterclockwise", "twistClockwise"
    ),
    "mappedAction": (
        "none", "codexSend", "codexStop", "codexReview", "codexPlan", "codexNewTask", "codexCommandMenu",
        "codexFocus", "codexPreviousTask", "codexNextTask", "codexBack", "codexForward", "codexSidebar",
        "codexQuickChat", "codexTerminal", "codexApprove", "codexDecline", "codexDictation", "codexFastMode",
        "codexContinueInNewTask", "claudeNewChat", "claudeSidebar", "claudeCode", "claudeProjects",
        "meetingMute", "meetingPushToTalk", "meetingVideo", "meetingChat", "meetingParticipants",
        "meetingShare", "meetingRaiseHand", "presentationStart", "presentationNext", "presentationPrevious",
        "presentationBlackScreen", "presentationPointer", "presentationNotesUp", "presentationNotesDown",
        "presentationExit", "slackJumpConversation", "slackPreviousUnread", "slackNextUnread", "slackThreads",
        "slackActivity", "slackHuddle", "mailArchive", "mailReply", "mailUnread", "photosFavorite",
        "photosEdit", "photosRotate", "photosInfo", "timelinePlayPause", "timelineReverse", "timelinePause",
        "timelineForward", "timelineMarkIn", "timelineMarkOut", "timelinePreviousEdit", "timelineNextEdit",
        "timelineRecord", "timelineRewind", "timelineFastForward", "figmaComment", "figmaFrame", "figmaHand",
        "figmaDevMode", "terminalNewTab", "terminalCloseTab", "terminalNextTab", "terminalPreviousTab",
        "terminalClear", "terminalInterrupt", "terminalSearchHistory", "terminalSplitPane", "terminalClosePane",
        "mouseLeftClick", "mouseRightClick", "mouseMiddleClick", "screenshotSelection", "back", "forward",
        "missionControl", "showDesktop", "appSwitcher", "returnKey", "escapeKey", "spaceKey", "tabKey", "copy",
        "paste", "cut", "selectAll", "undo", "redo", "zoomIn", "zoomOut", "arrowUp", "arrowDown", "arrowLeft",
        "arrowRight", "browserAddress", "browserNewTab", "browserCloseTab", "browserReopenTab", "browserReload",
        "browserFind", "browserNextTab", "browserPreviousTab", "mediaPlayPause", "mediaNext", "mediaPrevious",
        "volumeUp", "volumeDown", "volumeMute", "openCodex", "openChrome", "openSpotify", "openClaude",
        "systemDictation", "showControllerOverlay", "deleteTextWithConfirmation"
    ),
}
# What one name of each list is, in a message.
NAME_NOUNS = {"profileKind": "profile kind", "controllerInput": "control", "touchGesture": "touch gesture",
              "gyroGesture": "gyro gesture", "mappedAction": "action"}
# The names the fields file offers, by list; the binding tools' input schemas are built from them.
TABLE = {}

PICKUP_NOTE = "JoyHarbor applies it the next time any application comes to the front."

# The settings tools JoyHarbor can read back: each tool's block and its fields, with
# their JSON types, the texts a text field may hold and the widest range of a
# number. The fields file may offer less of this, never more: JoyHarbor sets its
# whole stored list aside when one value in it is of a type it does not expect, so
# a planted or stale fields file must not be able to store one. A test keeps this
# equal to JoyHarbor's own field table.
SETTINGS_TOOLS = {
    "update_pointer": ("pointer", {
        "source": {"type": "string", "enum": ["off", "left", "right"]},
        "speed": {"type": "number", "minimum": 300, "maximum": 1600},
        "acceleration": {"type": "number", "minimum": 1.0, "maximum": 2.6},
        "deadZone": {"type": "number", "minimum": 0.05, "maximum": 0.35},
        "scrollSource": {"type": "string", "enum": ["off", "left", "right"]},
        "scrollSpeed": {"type": "number", "minimum": 300, "maximum": 1800},
        "scrollAcceleration": {"type": "number", "minimum": 1.0, "maximum": 2.6},
        "scrollDeadZone": {"type": "number", "minimum": 0.05, "maximum": 0.35},
    }),
    "update_touchpad": ("touchpad", {
        "oneFingerMode": {"type": "string", "enum": ["scroll", "pointer", "gesturesOnly"]},
        "twoFingerScroll": {"type": "boolean"},
        "pointerSensitivity": {"type": "number", "minimum": 0.35, "maximum": 2.2},
        "scrollSensitivity": {"type": "number", "minimum": 0.35, "maximum": 2.2},
    }),
    "update_gyro": ("gyro", {
        "enabled": {"type": "boolean"},
        "shakeThreshold": {"type": "number", "minimum": 1.4, "maximum": 3.6},
        "tiltThreshold": {"type": "number", "minimum": 0.45, "maximum": 0.88},
        "rotationThreshold": {"type": "number", "minimum": 1.5, "maximum": 6.0},
    }),
}


class Refused(Exception):
    """A request the tools understood but cannot carry out; reported as a tool error."""


class InvalidParams(Exception):
    """Arguments outside a tool's input schema; reported as a JSON-RPC error."""


# ---------------------------------------------------------------------------
# Input schemas and their check.

def enum(name, description):
    return {"type": "string", "enum": list(TABLE[name]), "description": description}


class FieldsUnreadable(Exception):
    """The settings tools' fields are missing or malformed."""


def read_fields_file(path):
    """The file's bytes, read as JoyHarbor reads a file the user chose: a regular file
    of its own (not a link), opened without waiting for a writer, at most FIELDS_FILE_LIMIT bytes."""
    def unreadable(reason):
        return FieldsUnreadable("%s cannot be read (%s)" % (path, reason))
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError as error:
        raise unreadable("it is a symbolic link" if error.errno == errno.ELOOP else error.strerror)
    try:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            raise unreadable("it is not a regular file")
        chunks, size = [], 0
        while size <= FIELDS_FILE_LIMIT:
            chunk = os.read(descriptor, FIELDS_FILE_LIMIT + 1 - size)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
        if size > FIELDS_FILE_LIMIT:
            raise unreadable("it is larger than the %d KB limit" % (FIELDS_FILE_LIMIT // 1024))
        return b"".join(chunks)
    except OSError as error:
        raise unreadable(error.strerror)
    finally:
        os.close(descriptor)


def load_tables(path):
    """({list: [name]}, [(tool name, description, section, properties)]) from JoyHarbor's field file."""
    raw = read_fields_file(path)
    try:
        document = parse_json(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError, RecursionError) as error:
        raise FieldsUnreadable("%s cannot be read (%s)" % (path, error))
    loaded = []
    try:
        names, tools = document["names"], document["tools"]
        table = {}
        for list_name in NAMES:
            listed = names[list_name]
            if not (isinstance(listed, list) and listed and all(isinstance(n, str) for n in listed)):
                raise TypeError(list_name)
            table[list_name] = listed
        for entry in tools:
            name, description = entry["name"], entry["description"]
            section, properties = entry["section"], entry["properties"]
            if not (isinstance(name, str) and isinstance(description, str) and isinstance(section, str)
                    and isinstance(properties, dict) and "kind" not in properties):
                raise TypeError(name)
            for rule in properties.values():
                kind = rule["type"]
                # A text for a list would pass any part of itself as a name.
                if kind == "string" and not (isinstance(rule["enum"], list) and rule["enum"]
                                             and all(isinstance(n, str) for n in rule["enum"])):
                    raise TypeError(kind)
                if kind == "number" and not (is_number(rule["minimum"]) and is_number(rule["maximum"])):
                    raise TypeError(kind)
                if kind not in ("string", "number", "boolean"):
                    raise TypeError(kind)
            # One tool per name: none may take the name of a tool the script has already.
            if name in HANDLERS or any(name == other[0] for other in loaded):
                raise TypeError(name)
            loaded.append((name, description, section, properties))
    except (TypeError, KeyError):
        raise FieldsUnreadable("%s does not describe JoyHarbor's names and settings tools" % path)
    for list_name, listed in table.items():
        check_names(path, list_name, listed)
    for name, _, section, properties in loaded:
        check_settings_tool(path, name, section, properties)
    return table, loaded


def excerpt(value):
    """A value of the fields file, short and on one line, for a message."""
    text = json.dumps(value, ensure_ascii=True)
    return text if len(text) <= 60 else text[:59] + "..."


def check_names(path, list_name, listed):
    """Refuses a name list offering a name the binding tools could store that JoyHarbor does not have."""
    noun = NAME_NOUNS[list_name]
    for name in listed:
        if name not in NAMES[list_name]:
            raise FieldsUnreadable("%s offers the %s %s: JoyHarbor has no such %s" % (path, noun, excerpt(name), noun))


def check_settings_tool(path, name, section, properties):
    """Refuses a settings tool that would store anything JoyHarbor does not read back."""
    def refuse(reason):
        raise FieldsUnreadable("%s offers %s: %s" % (path, excerpt(name), reason))
    if name not in SETTINGS_TOOLS:
        refuse("no such JoyHarbor settings tool")
    own_section, fields = SETTINGS_TOOLS[name]
    if section != own_section:
        refuse("it changes the %s settings, not %s" % (own_section, excerpt(section)))
    for key, rule in properties.items():
        own = fields.get(key)
        if own is None:
            refuse("property %s is no %s setting" % (excerpt(key), own_section))
        if rule["type"] != own["type"]:
            refuse("property %s is a %s, not a %s" % (key, own["type"], excerpt(rule["type"])))
        if own["type"] == "string":
            unknown = [value for value in rule["enum"] if value not in own["enum"]]
            if unknown:
                refuse("property %s cannot be %s" % (key, excerpt(unknown[0])))
        if own["type"] == "number" and not own["minimum"] <= rule["minimum"] <= rule["maximum"] <= own["maximum"]:
            refuse("property %s must stay within %g and %g" % (key, own["minimum"], own["maximum"]))


def tool(name, description, properties, required):
    return {
        "name": name,
        "description": description,
        "inputSchema": {
            "type": "object",
            "properties": properties,
            "required": required,
            "additionalProperties": False,
        },
    }


TOOLS = []


def add_binding_tools():
    kind = enum("profileKind", "The profile, by its kind.")
    action = enum("mappedAction", "The action to bind; \"none\" leaves the control unbound.")
    TOOLS.extend([
        tool("list_profiles", "List the stored controller profiles: kind and name.", {}, []),
        tool("get_profile", "Read one profile: bindings, pointer, touchpad and gyro settings.", {"kind": kind}, ["kind"]),
        tool("set_button_binding", "Bind one controller button to an action.",
             {"kind": kind, "control": enum("controllerInput", "The button."), "action": action},
             ["kind", "control", "action"]),
        tool("set_touch_gesture_binding", "Bind one touchpad gesture to an action.",
             {"kind": kind, "gesture": enum("touchGesture", "The touchpad gesture."), "action": action},
             ["kind", "gesture", "action"]),
        tool("set_gyro_gesture_binding", "Bind one motion gesture to an action.",
             {"kind": kind, "gesture": enum("gyroGesture", "The motion gesture."), "action": action},
             ["kind", "gesture", "action"]),
        tool("reset_profile", "Restore one profile to JoyHarbor's built-in settings.", {"kind": kind}, ["kind"]),
    ])


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def check_arguments(schema, arguments):
    if not isinstance(arguments, dict):
        raise InvalidParams("Tool arguments must be an object")
    properties = schema["properties"]
    for key in arguments:
        if key not in properties:
            raise InvalidParams("Unknown argument: %s" % key)
    for key in schema["required"]:
        if key not in arguments:
            raise InvalidParams("Missing argument: %s" % key)
    for key, value in arguments.items():
        rule = properties[key]
        kind = rule["type"]
        if kind == "string":
            if not isinstance(value, str) or value not in rule["enum"]:
                raise InvalidParams("%s must be one of the names listed in the tool's schema" % key)
        elif kind == "boolean":
            if not isinstance(value, bool):
                raise InvalidParams("%s must be true or false" % key)
        elif kind == "number":
            # An int is compared exactly: one too large for a float is merely out of range.
            if not is_number(value) or (isinstance(value, float) and not math.isfinite(value)):
                raise InvalidParams("%s must be a number" % key)
            if not rule["minimum"] <= value <= rule["maximum"]:
                raise InvalidParams("%s must be between %g and %g" % (key, rule["minimum"], rule["maximum"]))


# ---------------------------------------------------------------------------
# The settings document.

def document_path():
    xdg = os.environ.get("XDG_CONFIG_HOME", "")
    if xdg.startswith("/"):
        base = xdg
    elif os.environ.get("HOME"):
        base = os.path.join(os.environ["HOME"], ".config")
    else:
        base = next((os.environ[v] for v in ("TMPDIR", "TMP", "TEMP", "TEMPDIR") if os.environ.get(v)), "/tmp")
    return os.path.join(base, "JoyHarbor", "settings.json")


def reject_constant(name):
    raise ValueError("%s is not a JSON number" % name)


def finite_float(text):
    value = float(text)
    if not math.isfinite(value):
        raise ValueError("number out of range: %s" % text)
    return value


def parse_json(text):
    return json.loads(text, parse_constant=reject_constant, parse_float=finite_float)


def read_document(path):
    try:
        with open(path, "rb") as handle:
            raw = handle.read()
    except FileNotFoundError:
        raise Refused("JoyHarbor settings were not found at %s. Open JoyHarbor once so it stores its profiles." % path)
    except OSError as error:
        raise Refused("JoyHarbor settings at %s cannot be read: %s" % (path, error.strerror))
    try:
        document = parse_json(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError, RecursionError):
        raise Refused("JoyHarbor settings at %s are not readable JSON; nothing was changed." % path)
    if not isinstance(document, dict):
        raise Refused("JoyHarbor settings at %s are not a settings document; nothing was changed." % path)
    return document


def decode_profiles(document):
    stored = document.get(PROFILES_KEY)
    if stored is None:
        raise Refused("JoyHarbor has not stored its profiles yet. Open JoyHarbor once, then try again.")
    try:
        if not (isinstance(stored, dict) and list(stored) == ["$data"] and isinstance(stored["$data"], str)):
            raise ValueError("not data")
        profiles = parse_json(base64.b64decode(stored["$data"], validate=True).decode("utf-8"))
    except (binascii.Error, UnicodeDecodeError, ValueError, RecursionError):
        raise Refused("The stored profiles cannot be read; nothing was changed.")
    if not isinstance(profiles, list) or not all(isinstance(p, dict) and isinstance(p.get("kind"), str)
                                                 for p in profiles):
        raise Refused("The stored profiles cannot be read; nothing was changed.")
    return profiles


def encode_profiles(profiles):
    text = json.dumps(profiles, ensure_ascii=False, allow_nan=False, sort_keys=True, separators=(",", ":"))
    return {"$data": base64.b64encode(text.encode("utf-8")).decode("ascii")}


def write_document(path, document):
    folder = os.path.dirname(path)
    text = json.dumps(document, ensure_ascii=False, allow_nan=False, separators=(",", ":"))
    descriptor, temporary = tempfile.mkstemp(prefix=os.path.basename(path) + ".tmp-", dir=folder)
    try:
        with os.fdopen(descriptor, "wb") as handle:
            handle.write(text.encode("utf-8"))
            handle.flush()
            os.fsync(handle.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    directory = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(directory)
    finally:
        os.close(directory)


def read_profiles():
    return decode_profiles(read_document(document_path()))


def change_profiles(change):
    """Runs change(profiles) under the settings lock and stores the result.

    change returns the text to report, or None when nothing needs writing."""
    path = document_path()
    if not os.path.isdir(os.path.dirname(path)):
        raise Refused("JoyHarbor settings were not found at %s. Open JoyHarbor once so it stores its profiles." % path)
    # flock, not lockf: JoyHarbor takes a flock, and the two do not exclude each other.
    lock = os.open(path + ".lock", os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        document = read_document(path)
        profiles = decode_profiles(document)
        report, changed = change(profiles)
        if changed:
            try:
                document[PROFILES_KEY] = encode_profiles(profiles)
                write_document(path, document)
            except (OSError, ValueError) as error:
                raise Refused("JoyHarbor settings could not be written; nothing was changed (%s)." % error)
        return report
    finally:
        os.close(lock)


def stored_profile(profiles, kind):
    # JoyHarbor uses the first stored profile of a kind.
    for profile in profiles:
        if profile.get("kind") == kind:
            return profile
    raise Refused("The %s profile is not stored yet. Open JoyHarbor once, then try again." % kind)


def section(profile, name):
    value = profile.get(name)
    if not isinstance(value, dict):
        raise Refused("The stored %s profile has no %s settings; nothing was changed." % (profile["kind"], name))
    return value


def json_type(value):
    if isinstance(value, bool):
        return "boolean"
    if is_number(value):
        return "number"
    for kind, name in ((str, "string"), (dict, "object"), (list, "array")):
        if isinstance(value, kind):
            return name
    return "null"


def replace_value(holder, key, value, where):
    """Stores value under key, unless the stored value there is of another JSON type.

    A missing or null value is one JoyHarbor reads as its default, so it may be set."""
    stored = holder.get(key)
    if stored is not None and json_type(stored) != json_type(value):
        raise Refused("%s holds a %s under %s, not a %s; nothing was changed."
                      % (where, json_type(stored), key, json_type(value)))
    holder[key] = value


# ---------------------------------------------------------------------------
# The tools.

def list_profiles(arguments):
    profiles = read_profiles()
    return json.dumps([{"kind": p["kind"], "name": p.get("name")} for p in profiles], ensure_ascii=False, indent=2)


def get_profile(arguments):
    return json.dumps(stored_profile(read_profiles(), arguments["kind"]), ensure_ascii=False, indent=2, sort_keys=True)


def binding_tool(container, key_argument, noun):
    def run(arguments):
        kind, name, action = arguments["kind"], arguments[key_argument], arguments["action"]

        def change(profiles):
            profile = stored_profile(profiles, kind)
            holder = profile if container is None else section(profile, container)
            bindings = holder.get("bindings" if container is None else "gestureBindings")
            if not isinstance(bindings, dict):
                raise Refused("The stored %s profile has no %s bindings; nothing was changed." % (kind, noun))
            replace_value(bindings, name, action, "The stored %s profile's %s bindings" % (kind, noun))
            return "%s %s of the %s profile is now bound to %s. %s" % (noun.capitalize(), name, kind, action,
                                                                      PICKUP_NOTE), True
        return change_profiles(change)
    return run


def settings_tool(group):
    def run(arguments):
        kind = arguments["kind"]
        fields = {k: v for k, v in arguments.items() if k != "kind"}
        if not fields:
            raise Refused("Name at least one %s setting to change; nothing was changed." % group)

        def change(profiles):
            settings = section(stored_profile(profiles, kind), group)
            for key, value in fields.items():
                replace_value(settings, key, value, "The stored %s profile's %s settings" % (kind, group))
            changed = ", ".join("%s = %s" % (k, json.dumps(v)) for k, v in sorted(fields.items()))
            return "Updated the %s settings of the %s profile: %s. %s" % (group, kind, changed, PICKUP_NOTE), True
        return change_profiles(change)
    return run


def reset_profile(arguments):
    kind = arguments["kind"]

    def change(profiles):
        kept = [p for p in profiles if p.get("kind") != kind]
        if len(kept) == len(profiles):
            return "The %s profile already uses JoyHarbor's built-in settings." % kind, False
        if not kept:
            # JoyHarbor ignores an empty stored list, so dropping the last entry would not reset anything.
            raise Refused("The %s profile is the only stored profile and cannot be reset from here; use Reset in "
                          "JoyHarbor instead. Nothing was changed." % kind)
        profiles[:] = kept
        return "The %s profile is back to JoyHarbor's built-in settings. %s" % (kind, PICKUP_NOTE), True
    return change_profiles(change)


HANDLERS = {
    "list_profiles": list_profiles,
    "get_profile": get_profile,
    "set_button_binding": binding_tool(None, "control", "button"),
    "set_touch_gesture_binding": binding_tool("touchpad", "gesture", "touch gesture"),
    "set_gyro_gesture_binding": binding_tool("gyro", "gesture", "gyro gesture"),
    "reset_profile": reset_profile,
}


def add_tools(path):
    """The binding tools, then one tool per settings block, as JoyHarbor's tables have them."""
    names, settings = load_tables(path)
    TABLE.update(names)
    add_binding_tools()
    kind = enum("profileKind", "The profile, by its kind.")
    for name, description, section, properties in settings:
        TOOLS.insert(len(TOOLS) - 1, tool(name, description, dict({"kind": kind}, **properties), ["kind"]))
        HANDLERS[name] = settings_tool(section)


# ---------------------------------------------------------------------------
# JSON-RPC over standard input and output.

class RpcError(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


def call_tool(params):
    if not isinstance(params, dict) or not isinstance(params.get("name"), str):
        raise RpcError(-32602, "tools/call needs a tool name")
    name = params["name"]
    schema = next((t["inputSchema"] for t in TOOLS if t["name"] == name), None)
    if schema is None:
        raise RpcError(-32602, "Unknown tool: %s" % name)
    arguments = params.get("arguments", {})
    try:
        check_arguments(schema, arguments)
    except InvalidParams as error:
        raise RpcError(-32602, "Invalid arguments for %s: %s" % (name, error))
    try:
        text, failed = HANDLERS[name](arguments), False
    except Refused as error:
        text, failed = str(error), True
    return {"content": [{"type": "text", "text": text}], "isError": failed}


def initialize(params):
    requested = params.get("protocolVersion") if isinstance(params, dict) else None
    return {
        "protocolVersion": requested if requested in PROTOCOL_VERSIONS else PROTOCOL_VERSIONS[0],
        "capabilities": {"tools": {"listChanged": False}},
        "serverInfo": {"name": SERVER_NAME, "version": SERVER_VERSION},
        "instructions": "Tools that read and change JoyHarbor controller profiles. They touch nothing but "
                        "JoyHarbor's settings.",
    }


METHODS = {
    "initialize": initialize,
    "ping": lambda params: {},
    "tools/list": lambda params: {"tools": TOOLS},
    "tools/call": call_tool,
}


def respond(message):
    if not isinstance(message, dict) or message.get("jsonrpc") != "2.0":
        known_id = message.get("id") if isinstance(message, dict) else None
        return {"jsonrpc": "2.0", "id": known_id, "error": {"code": -32600, "message": "Invalid request"}}
    method = message.get("method")
    if not isinstance(method, str):
        return None  # a response from the client, or nothing we can answer
    is_request = "id" in message
    if not is_request:
        return None  # notifications, notifications/initialized included, need no answer
    reply = {"jsonrpc": "2.0", "id": message["id"]}
    handler = METHODS.get(method)
    if handler is None:
        reply["error"] = {"code": -32601, "message": "Method not found: %s" % method}
        return reply
    try:
        reply["result"] = handler(message.get("params", {}))
    except RpcError as error:
        reply["error"] = {"code": error.code, "message": error.message}
    except Exception as error:  # keep serving; the details go to standard error
        print("joy_harbor_mcp: %s failed: %r" % (method, error), file=sys.stderr)
        reply["error"] = {"code": -32603, "message": "Internal error"}
    return reply


def main():
    try:
        add_tools(FIELDS_FILE)
    except FieldsUnreadable as error:
        print("joy_harbor_mcp: %s. Install the controller workspace again from JoyHarbor's Customize page."
              % error, file=sys.stderr)
        sys.exit(1)
    out = sys.stdout
    sys.stdout = sys.stderr  # nothing but protocol messages may reach standard output
    for raw in sys.stdin.buffer:
        line = raw.strip()
        if not line:
            continue
        try:
            message = parse_json(line.decode("utf-8"))
        except (UnicodeDecodeError, ValueError, RecursionError):
            reply = {"jsonrpc": "2.0", "id": None, "error": {"code": -32700, "message": "Parse error"}}
        else:
            reply = respond(message)
        if reply is not None:
            out.write(json.dumps(reply, ensure_ascii=True, allow_nan=False) + "\n")
            out.flush()


if __name__ == "__main__":
    main()
