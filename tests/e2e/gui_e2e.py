#!/usr/bin/python3
"""Drives one program's binary in the sandbox as a user would and checks what it shows,
read from outside through AT-SPI, and the files it leaves.

usage: gui_e2e.py SCENARIO PROGRAM SCRATCH
  with TARNWICK_SANDBOX (tools/sandbox), TARNWICK_PROGRAM (the binary) and TARNWICK_WORK (a
  folder the sandbox can read) in the environment, on a desktop (desktop.py: X11 with a
  window manager, or Wayland) and an accessibility bus. Scenarios: first-load (this file:
  the first load, and one save) and those of the SCENARIO_MODULES.
On Wayland every run of the program is also checked for what it told the compositor of its
windows: each names the program's desktop file as its app id, and each dialog and sheet is
made transient for its window, so a compositor can place it there. The first load leaves a
screenshot of the window in TARNWICK_SCREENSHOTS.
Every wait polls what it waits for, up to DEADLINE_SECONDS; a query the accessibility bus
drops or refuses (a busy machine) is asked again with the caches cleared.
"""
import os
import re
import stat
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

from desktop import (DESKTOP, SCREEN, activate_window, is_active, keys, on_wayland, toplevels,
                     windows)

# Generous answer times for a loaded machine: a query that times out fails a whole poll.
Atspi.set_timeout(10000, 30000)

DEADLINE_SECONDS = 30
POLL_SECONDS = 0.1

CONF = "etc/tarnwick"
USERS_FIXTURE = (b"# User data created by Tarnwick Accountkeeper\r\n"
                 b"sales s4les-Team\r\n"
                 b"  # billing moved away\n"
                 b"support Help!desk9\n")
ALIASES_FIXTURE = (b"# Alias data created by Tarnwick Accountkeeper\n"
                   b"info sales\n"
                   b"help support\n"
                   b"orders sales\n")
DOMAINS_FIXTURE = (b"# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                   b"example.org\n   # lists.example.org elsewhere\nshop.example.com\n")
LOG_FIXTURE = (b"[12:00:01] (info) (smtp) message accepted\n"
               b"start-up notice\n"
               b"[12:00:02] (error) (smtp) connection lost\n"
               b"[12:00:03] (warning) (pop3) login failed\n")

failures = []


def check(what, ok, detail=""):
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok else " (%s)" % detail), flush=True)
    if not ok:
        failures.append(what)
        print("  " + DESKTOP.describe(), flush=True)


def poll(probe, seconds=DEADLINE_SECONDS):
    """Polls probe() until it gives a true value, which it returns; None at the deadline.
    A probe that raises (the tree changed while it was read, or the bus answered "Couldn't
    get application list" or dropped the query) is asked again with fresh caches."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = probe()
        except Exception:
            value = None
            forget_caches()
        if value:
            return value
        time.sleep(POLL_SECONDS)
    return None


def wait_for(what, probe):
    """poll(), and a failed check when nothing came."""
    value = poll(probe)
    if not value:
        check(what, False, "not seen within %d s" % DEADLINE_SECONDS)
    return value


def forget_caches():
    try:
        pyatspi.Registry.getDesktop(0).clearCache()
    except Exception:
        pass


def write(path, data, mode):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, mode)


def prepare(program, scratch):
    conf = os.path.join(scratch, CONF)
    if program == "Accountkeeper":
        write(os.path.join(conf, "users.conf"), USERS_FIXTURE, 0o644)
        write(os.path.join(conf, "aliases.conf"), ALIASES_FIXTURE, 0o600)
    elif program == "Daemonkeeper":
        write(os.path.join(conf, "domains.conf"), DOMAINS_FIXTURE, 0o640)
    elif program == "Journalviewer":
        write(os.path.join(scratch, "log/tarnwick.log"), LOG_FIXTURE, 0o644)


def application(program):
    desktop = fresh(pyatspi.Registry.getDesktop(0))
    for i in range(desktop.childCount):
        app = desktop[i]
        if app is not None and app.name == program:
            return app
    return None


def fresh(node):
    """The node with no cached names or children: nothing here runs the event loop that
    would keep the cache up to date while the window changes."""
    node.clearCache()
    return node


def find_all(root, role):
    fresh(root)
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        if node.getRole() == role:
            found.append(node)
        stack.extend(node[i] for i in range(node.childCount))
    return found


def find(root, role, name):
    for node in find_all(root, role):
        if node.name == name:
            return node
    return None


def text_of(node):
    fresh(node)
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return node.name


def rows_of(table):
    grid = fresh(table).queryTable()
    return [[grid.getAccessibleAt(r, c).name for c in range(grid.nColumns)]
            for r in range(grid.nRows)]


def press(node):
    """The button's Press action; True when it was done."""
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == "Press":
            actions.doAction(i)
            return True
    raise RuntimeError("no Press action on " + node.name)


def key(window_title, names):
    """Types keys into the program's window (activated by its title) as a user would."""
    pattern = "^" + window_title + r"\*?$"
    found = poll(lambda: windows(pattern))
    if found and activate_window(found[0]) and poll(lambda: is_active(pattern)):
        keys(names)
    else:
        check("the %s window has the focus for %s" % (window_title, names), False)


def file_state(path):
    info = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), info.st_uid, stat.S_IMODE(info.st_mode)


def wait_for_file(what, path, expected):
    state = wait_for(what, lambda: file_state(path) == expected and file_state(path))
    if state:
        check(what, True)
    else:
        check(what + ": what is there", False, repr(file_state(path)))


def check_journalviewer(app, scratch):
    label = wait_for("the count text after the first load", lambda: next(
        (l for l in find_all(app, pyatspi.ROLE_LABEL) if text_of(l).endswith("entries shown")), None))
    if label:
        check("the count text", text_of(label) == "3 out of 3 entries shown", text_of(label))
    rows = wait_for("the log rows", lambda: rows_of(find(app, pyatspi.ROLE_TABLE, "Log entries")))
    check("the table rows", rows == [
        ["12:00:01", "info", "smtp", " message accepted"],
        ["12:00:02", "error", "smtp", " connection lost"],
        ["12:00:03", "warning", "pop3", " login failed"]], rows)


def check_accountkeeper(app, scratch):
    label = wait_for("the user count after the first load", lambda: next(
        (l for l in find_all(app, pyatspi.ROLE_LABEL) if text_of(l).endswith(" Users")), None))
    if label:
        check("the user count", text_of(label) == "2 Users", text_of(label))
    rows = wait_for("the user rows", lambda: rows_of(find(app, pyatspi.ROLE_TABLE, "Users")))
    if rows:
        check("the user rows", [row[0] for row in rows] == ["sales", "support"], rows)
        check("the aliases in the rows", any("info, orders" in cell for cell in rows[0]), rows)

    key("Accountkeeper", "ctrl+s")
    conf = os.path.join(scratch, CONF)
    wait_for_file("users.conf after Ctrl+S: rewritten, root's, mode 700",
                  os.path.join(conf, "users.conf"),
                  (b"# User data created by Tarnwick Accountkeeper\n"
                   b"sales s4les-Team\nsupport Help!desk9\n", 0, 0o700))
    wait_for_file("aliases.conf after Ctrl+S: rewritten, root's, mode 700",
                  os.path.join(conf, "aliases.conf"), (ALIASES_FIXTURE, 0, 0o700))


def check_daemonkeeper(app, scratch):
    rows = wait_for("the domain rows after the first load",
                    lambda: rows_of(find(app, pyatspi.ROLE_TABLE, "Domains")))
    check("the domain rows", rows == [["example.org"], ["shop.example.com"]], rows)

    def status():
        return next(text_of(l) for l in find_all(app, pyatspi.ROLE_LABEL)
                    if text_of(l).startswith("Tarnwick"))

    pid_file = os.path.join(scratch, CONF, ".tarnwickctl/pid")
    running = os.path.exists(pid_file)
    expected = "Tarnwick is running" if running else "Tarnwick is NOT running"
    wait_for("Refresh pressed", lambda: press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Refresh status")))
    shown = wait_for("the status after Refresh", lambda: status() == expected and expected)
    check("the status says what the control tool says", shown == expected, shown)
    wait_for("Start pressed", lambda: press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Start")))
    check("Start: the service runs and the status says so", wait_for(
        "Start", lambda: status() == "Tarnwick is running" and os.path.exists(pid_file)))
    wait_for("Stop pressed", lambda: press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Stop")))
    check("Stop: the service ends and the status says so", wait_for(
        "Stop", lambda: status() == "Tarnwick is NOT running" and not os.path.exists(pid_file)))

    key("Daemonkeeper", "ctrl+s")
    wait_for_file("domains.conf after Ctrl+S: rewritten, owner and mode kept",
                  os.path.join(scratch, CONF, "domains.conf"),
                  (b"# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                   b"example.org\nshop.example.com\n", 0, 0o640))


class Program:
    """One run of the program's binary in the sandbox, ended by its PID when still running."""
    runs = 0

    def __init__(self, name, scratch, sandbox_args=()):
        Program.runs += 1
        self.name = name
        work = os.environ["TARNWICK_WORK"]
        env = {k: v for k, v in os.environ.items() if k != "AT_SPI_BUS_ADDRESS"}
        # The program must find the accessibility bus through the session bus itself.
        env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C.UTF-8",
                   **DESKTOP.program_environment())
        self.log_path = os.path.join(work, "program%d.log" % Program.runs)
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [os.environ["TARNWICK_SANDBOX"], "--scratch", scratch, *sandbox_args, "--",
             os.environ["TARNWICK_PROGRAM"]], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def ended(self):
        return self.process.poll() is not None

    def end(self):
        if not self.ended():
            self.process.terminate()
        self.process.wait()
        self.log.close()
        # The next run must not be taken for this one.
        poll(lambda: application(self.name) is None)
        if on_wayland():
            with open(self.log_path, errors="replace") as log:
                check_toplevels(self.name, toplevels(log.read()))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.end()


PACKAGING = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "packaging")


def desktop_file_name(program):
    """The name of the desktop entry that starts the program (packaging/NAME.desktop), which
    the program's windows name as their app id on Wayland."""
    for entry in sorted(os.listdir(PACKAGING)):
        if entry.endswith(".desktop"):
            with open(os.path.join(PACKAGING, entry)) as f:
                if "Exec=%s\n" % program in f.read():
                    return entry.removesuffix(".desktop")
    return None


def check_toplevels(program, made):
    """What one run told the compositor of its windows (desktop.toplevels)."""
    if not made:
        return
    expected = desktop_file_name(program)
    names = [(t["title"], t["app_id"]) for t in made if t["app_id"] != expected]
    check("every window of the run has the app id %s (%d windows)" % (expected, len(made)),
          not names, names)
    # A window made while none of the program's is shown (the quit question after the
    # window was closed) has none to belong to.
    orphans = [t["title"] for t in made if (t["title"] or "").rstrip("*") != program and
               t["beside"] and t["parent"] is None]
    check("every dialog and sheet of the run is transient for a window of the program",
          not orphans, orphans)


def screenshot(program):
    """The main window as the compositor shows it, in TARNWICK_SCREENSHOTS/PROGRAM.png; a
    window that shows nothing (one colour) fails."""
    folder = os.environ.get("TARNWICK_SCREENSHOTS")
    view = next((v for v in DESKTOP.views() if (v.get("name") or "").rstrip("*") == program),
                None)
    if not folder or not view:
        check("the %s window for a screenshot" % program, bool(view))
        return
    os.makedirs(folder, exist_ok=True)
    box, title = view["rect"], view["deco_rect"]["height"]  # the title bar is above the rect
    region = "%d,%d %dx%d" % (box["x"], box["y"] - title, box["width"], box["height"] + title)
    path = os.path.join(folder, program + ".png")
    subprocess.run(["grim", "-g", region, path], check=True)
    grabbed = subprocess.run(["grim", "-g", region, "-t", "ppm", "-"], check=True,
                             capture_output=True).stdout
    # P6, width, height and the largest value, each ended by one white space, then RGB bytes.
    pixels = grabbed[re.match(rb"P6\s+\d+\s+\d+\s+\d+\s", grabbed).end():]
    colours = {pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3 * 7)}
    check("the screenshot %s shows the window (%d colours)" % (path, len(colours)),
          len(colours) > 16, len(colours))


def first_load(program, scratch):
    prepare(program, scratch)
    with Program(program, scratch):
        app = wait_for("the %s window is reachable through AT-SPI" % program,
                       lambda: application(program))
        if app:
            {"Journalviewer": check_journalviewer, "Accountkeeper": check_accountkeeper,
             "Daemonkeeper": check_daemonkeeper}[program](app, scratch)
            if on_wayland():
                screenshot(program)


# The modules whose SCENARIOS this probe runs beside first-load.
SCENARIO_MODULES = ("gui_window_e2e", "gui_keyboard_e2e", "gui_busy_e2e")


def main():
    scenario, program, scratch = sys.argv[1:4]
    print("desktop: %s %dx%d" % (DESKTOP.name, *SCREEN), flush=True)
    DESKTOP.start_input()
    if scenario == "first-load":
        first_load(program, scratch)
    else:
        # The scenarios share this module's checks and failure list.
        sys.modules.setdefault("gui_e2e", sys.modules[__name__])
        import importlib
        scenarios = {}
        for module in SCENARIO_MODULES:
            scenarios.update(importlib.import_module(module).SCENARIOS)
        scenarios[scenario](program, scratch)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
