"""The desktop the window tests drive, one set of functions on X11 and on Wayland: windows
found by title, the active one, activation, key and pointer input, moving and other
programs' windows. The scenarios call only these, so each is written once and runs on both.

- X11 (TARNWICK_DESKTOP=x11): a virtual display with a window manager; xdotool gives real
  key and pointer input through the X server's test extension.
- Wayland (TARNWICK_DESKTOP=wayland): a headless sway (SWAYSOCK, WAYLAND_DISPLAY); swaymsg
  reads the windows and focuses them as a task bar does, wtype types through the
  virtual-keyboard protocol (one long-lived wtype keeps a keyboard on the seat, without
  which keys get lost), and wayland-virtual-pointer (TARNWICK_POINTER) moves and clicks
  through the virtual-pointer protocol. A window's position is known only to the compositor:
  what AT-SPI gives is relative to the window.

Window ids are strings: X window ids on X11, sway container ids on Wayland.
"""
import atexit
import json
import os
import re
import subprocess
import time

import pyatspi

SCREEN = (1280, 800)


class X11:
    name = "x11"

    def program_environment(self):
        return {"QT_QPA_PLATFORM": "xcb"}

    def xdo(self, *args):
        done = subprocess.run(["xdotool", *args], capture_output=True, text=True)
        return done.stdout.strip() if done.returncode == 0 else None

    def windows(self, title_pattern):
        found = self.xdo("search", "--onlyvisible", "--name", title_pattern)
        return found.split() if found else []

    def active_title(self):
        return self.xdo("getactivewindow", "getwindowname") or ""

    def focused_window(self):
        """The window with the X input focus, whatever the window manager says."""
        return self.xdo("getwindowfocus")

    def activate(self, window):
        return self.xdo("windowactivate", window) is not None

    def focus(self, window):
        """The input focus set on the window directly, past the window manager, as a window
        manager that focuses a window itself does."""
        return self.xdo("windowfocus", window) is not None

    def move(self, window, x, y):
        return self.xdo("windowmove", window, str(x), str(y)) is not None

    def keys(self, *names):
        self.xdo("key", "--clearmodifiers", *names)

    def type_text(self, text):
        self.xdo("type", "--delay", "20", text)

    def click_at(self, x, y, which):
        """The X server takes the move and the click in order; no --sync, which waits out a
        timeout when the pointer is already there."""
        self.xdo("mousemove", str(x), str(y), "click", "3" if which == "right" else "1")

    def screen_origin(self, node):
        return 0, 0  # AT-SPI's desktop coordinates are the screen's

    def other_program(self, title):
        return ["xmessage", "-title", title, "another program"]

    def prompt_command(self, title):
        """A shell command that shows a password prompt of another program until the user
        dismisses it with Return."""
        return ("DISPLAY=%s xmessage -title %s -default okay 'Password for root:' "
                "</dev/null >/dev/null 2>&1" % (os.environ["DISPLAY"], title))

    def start_input(self):
        pass

    def popups(self, protocol_log_path):
        """How many menus are open: visible windows with no title."""
        return len(self.windows("^$"))

    def describe(self):
        return "active window: %r" % self.active_title()

    def close(self):
        pass


class Wayland:
    name = "wayland"
    # The app ids of the test's own windows of other programs.
    OTHER_APP_ID = "tarnwick-test-other"

    def __init__(self):
        self.holder = None
        self.pointer = None

    def program_environment(self):
        # The client's side of the protocol on its standard error: the toplevels it made,
        # their parents and app ids (window_records()).
        return {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DEBUG": "client"}

    # --- the compositor's windows ---

    def swaymsg(self, *args):
        done = subprocess.run(["swaymsg", *args], capture_output=True, text=True)
        return done.stdout if done.returncode == 0 else None

    def views(self):
        """Every window the compositor shows: {"id", "name", "app_id", "focused", "urgent",
        "rect", "window_rect", "pid"}."""
        tree = self.swaymsg("-t", "get_tree", "-r")
        if not tree:
            return []
        found = []
        stack = [json.loads(tree)]
        while stack:
            node = stack.pop()
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            stack.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return found

    def windows(self, title_pattern):
        return [str(v["id"]) for v in self.views()
                if v.get("visible") and re.search(title_pattern, v.get("name") or "")]

    def active_title(self):
        return next((v.get("name") or "" for v in self.views() if v.get("focused")), "")

    def focused_window(self):
        return next((str(v["id"]) for v in self.views() if v.get("focused")), None)

    def view(self, window):
        return next((v for v in self.views() if str(v["id"]) == str(window)), None)

    def activate(self, window):
        """The compositor focuses the window, as a task bar or a click on it makes it do."""
        return self.swaymsg("[con_id=%s]" % window, "focus") is not None

    focus = activate  # the compositor alone gives the keyboard focus

    def move(self, window, x, y):
        return self.swaymsg("[con_id=%s]" % window, "move", "position", str(x), str(y)) is not None

    # --- input ---

    def input_types(self):
        inputs = self.swaymsg("-t", "get_inputs", "-r")
        return {device["type"] for device in json.loads(inputs)} if inputs else set()

    def start_input(self):
        """One keyboard held on the seat for the whole run, and the pointer; back once the
        compositor has both, so no key typed next is lost while a keyboard comes."""
        if self.holder:
            return
        self.holder = subprocess.Popen(["wtype", "-s", "3600000"])
        self.pointer = subprocess.Popen(
            [os.environ["TARNWICK_POINTER"], str(SCREEN[0]), str(SCREEN[1])],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.pointer.stdout.readline().strip() != "ready":
            raise RuntimeError("the virtual pointer did not start")
        deadline = time.monotonic() + 30
        while not {"keyboard", "pointer"} <= self.input_types():
            if time.monotonic() > deadline:
                raise RuntimeError("the compositor shows no keyboard and pointer")
            time.sleep(0.05)

    def pointer_does(self, line):
        self.start_input()
        self.pointer.stdin.write(line + "\n")
        self.pointer.stdin.flush()
        answer = self.pointer.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError("the virtual pointer answered %r to %r" % (answer, line))

    MODIFIERS = {"ctrl": "ctrl", "alt": "alt", "shift": "shift", "super": "logo"}

    def keys(self, *names):
        """xdotool's key names ("ctrl+s", "Return", "alt+F4") as wtype's presses."""
        self.start_input()
        args = []
        for name in names:
            *mods, key = name.split("+")
            mods = [self.MODIFIERS[m.lower()] for m in mods]
            for mod in mods:
                args += ["-M", mod]
            args += ["-k", key]
            for mod in reversed(mods):
                args += ["-m", mod]
        subprocess.run(["wtype", *args], check=True)

    def type_text(self, text):
        self.start_input()
        subprocess.run(["wtype", "-d", "20", text], check=True)

    def click_at(self, x, y, which):
        self.pointer_does("move %d %d" % (x, y))
        self.pointer_does("click " + which)

    def screen_origin(self, node):
        """Where the window that holds the node shows its contents: AT-SPI knows only the
        window's own coordinates on Wayland."""
        window = node
        try:
            while window.parent is not None and window.parent.getRole() != pyatspi.ROLE_APPLICATION:
                window = window.parent
            title = window.name
        except AttributeError:
            title = None  # a stand-in for a node (no parents): the focused window's
        views = self.views()
        view = (next((v for v in views if title is not None and
                      (v.get("name") or "").rstrip("*") == title and v.get("focused")), None) or
                next((v for v in views if title is not None and
                      (v.get("name") or "").rstrip("*") == title), None) or
                next((v for v in views if v.get("focused")), None))
        if not view:
            raise RuntimeError("no window on the screen for %r" % title)
        return (view["rect"]["x"] + view["window_rect"]["x"],
                view["rect"]["y"] + view["window_rect"]["y"])

    def popups(self, protocol_log_path):
        """How many menus are open: popups are no windows of the compositor's tree, so the
        program's own protocol log tells."""
        with open(protocol_log_path, errors="replace") as log:
            text = log.read()
        return (len(re.findall(r"-> xdg_surface@\d+\.get_popup\(", text)) -
                len(re.findall(r"-> xdg_popup@\d+\.destroy\(", text)))

    def describe(self):
        """The windows, for a failed check: title, app id, focused (+) or urgent (!)."""
        return "windows: " + ", ".join(
            "%r %s%s%s" % (v.get("name"), v.get("app_id"), " +" if v.get("focused") else "",
                           " !" if v.get("urgent") else "") for v in self.views())

    def other_program(self, title):
        return ["foot", "--title", title, "--app-id", self.OTHER_APP_ID, "sleep", "3600"]

    def prompt_command(self, title):
        return ("WAYLAND_DISPLAY=%s XDG_RUNTIME_DIR=%s foot --title %s --app-id %s "
                "sh -c 'echo Password for root:; read answer' </dev/null >/dev/null 2>&1" %
                (os.environ["WAYLAND_DISPLAY"], os.environ["XDG_RUNTIME_DIR"], title,
                 self.OTHER_APP_ID))

    def close(self):
        for process in (self.pointer, self.holder):
            if process and process.poll() is None:
                process.terminate()
                process.wait()
        self.pointer = self.holder = None


DESKTOP = Wayland() if os.environ.get("TARNWICK_DESKTOP") == "wayland" else X11()
atexit.register(DESKTOP.close)


def on_wayland():
    return DESKTOP.name == "wayland"


# --- the functions the scenarios use ---

def windows(title_pattern):
    """The visible windows whose title matches, as window ids."""
    return DESKTOP.windows(title_pattern)


def active_title():
    return DESKTOP.active_title()


def is_active(title_pattern):
    return re.search(title_pattern, active_title()) is not None


def has_focus(title_pattern):
    """The keyboard focus itself is on the window, whatever the window manager says (on
    Wayland the compositor alone says)."""
    return DESKTOP.focused_window() in windows(title_pattern)


def activate_window(window):
    return DESKTOP.activate(window)


def focus_window(window):
    """Gives the window the keyboard focus as a window manager that focuses it by itself
    does (X11: past the window manager; Wayland: the compositor's focus)."""
    return DESKTOP.focus(window)


def popups(program_run):
    """How many menus the program shows (program_run: gui_e2e.Program)."""
    return DESKTOP.popups(program_run.log_path)


def move_window(window, x, y):
    return DESKTOP.move(window, x, y)


def keys(*names):
    """Key strokes to whatever window has the focus, in xdotool's names ("ctrl+s")."""
    DESKTOP.keys(*names)


def type_text(text):
    DESKTOP.type_text(text)


def click(node, which="left"):
    """A pointer click in the middle of the node."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = DESKTOP.screen_origin(node)
    DESKTOP.click_at(x + box.x + box.width // 2, y + box.y + box.height // 2, which)
    return True


# --- what a Wayland client told the compositor of its windows ---

TOPLEVEL_MADE = re.compile(r"-> xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\)")
TOPLEVEL_REQUEST = re.compile(r"-> xdg_toplevel@(\d+)\.(set_parent|set_title|set_app_id|destroy)"
                              r"\((.*)\)\s*$")


def toplevels(protocol_log):
    """The toplevel windows a client made, in order, from its side of the protocol
    (WAYLAND_DEBUG=client): each {"title": its last title, "app_id", "parent": the record
    of the toplevel it was made transient for, or None, "beside": how many of the client's
    other toplevels were shown when it was made}. Ids are reused once destroyed."""
    made, live = [], {}
    for line in protocol_log.splitlines():
        new = TOPLEVEL_MADE.search(line)
        if new:
            live[new.group(1)] = {"title": None, "app_id": None, "parent": None,
                                  "beside": len(live)}
            made.append(live[new.group(1)])
            continue
        request = TOPLEVEL_REQUEST.search(line)
        if not request or request.group(1) not in live:
            continue
        toplevel, what, argument = live[request.group(1)], request.group(2), request.group(3)
        if what == "destroy":
            del live[request.group(1)]
        elif what == "set_parent":
            toplevel["parent"] = live.get(argument.removeprefix("xdg_toplevel@"))
        else:
            toplevel["title" if what == "set_title" else "app_id"] = argument.strip('"')
    return made
