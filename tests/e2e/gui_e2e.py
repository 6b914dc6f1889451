#!/usr/bin/python3
"""What a user sees of one program's window, read from outside through AT-SPI, and the
files it leaves after one save.

usage: gui_e2e.py prepare PROGRAM SCRATCH   writes the program's fixture into the scratch
                                            folder (as tools/sandbox lays it out)
       gui_e2e.py check PROGRAM SCRATCH     reads the running program's window, saves, and
                                            checks the files
Every wait polls what it waits for, up to DEADLINE_SECONDS.
"""
import os
import stat
import subprocess
import sys
import time

import pyatspi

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


def wait_for(what, probe):
    """Polls probe() until it gives a true value, which it returns; None at the deadline."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        try:
            value = probe()
        except Exception:  # the tree changes while it is read
            value = None
        if value:
            return value
        time.sleep(POLL_SECONDS)
    check(what, False, "not seen within %d s" % DEADLINE_SECONDS)
    return None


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
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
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
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == "Press":
            actions.doAction(i)
            return
    raise RuntimeError("no Press action on " + node.name)


def key(window_title, keys):
    """Types keys into the program's window (focused by its title) as a user would."""
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + window_title + r"\*?$",
                    "windowactivate", "--sync", "key", "--clearmodifiers", keys], check=True)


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
    table = find(app, pyatspi.ROLE_TABLE, "Log entries")
    check("the log table is shown", table is not None)
    if table:
        check("the table rows", rows_of(table) == [
            ["12:00:01", "info", "smtp", " message accepted"],
            ["12:00:02", "error", "smtp", " connection lost"],
            ["12:00:03", "warning", "pop3", " login failed"]], rows_of(table))


def check_accountkeeper(app, scratch):
    label = wait_for("the user count after the first load", lambda: next(
        (l for l in find_all(app, pyatspi.ROLE_LABEL) if text_of(l).endswith(" Users")), None))
    if label:
        check("the user count", text_of(label) == "2 Users", text_of(label))
    table = find(app, pyatspi.ROLE_TABLE, "Users")
    check("the user table is shown", table is not None)
    if table:
        rows = rows_of(table)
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
    table = find(app, pyatspi.ROLE_TABLE, "Domains")
    check("the domain table is shown", table is not None)
    if not table:
        return
    rows = wait_for("the domain rows after the first load", lambda: rows_of(table))
    check("the domain rows", rows == [["example.org"], ["shop.example.com"]], rows)

    status = next(l for l in find_all(app, pyatspi.ROLE_LABEL) if text_of(l).startswith("Tarnwick"))
    pid_file = os.path.join(scratch, CONF, ".tarnwickctl/pid")
    running = os.path.exists(pid_file)
    expected = "Tarnwick is running" if running else "Tarnwick is NOT running"
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Refresh status"))
    shown = wait_for("the status after Refresh", lambda: text_of(status) == expected and expected)
    check("the status says what the control tool says", shown == expected, text_of(status))
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Start"))
    check("Start: the service runs and the status says so", wait_for(
        "Start", lambda: text_of(status) == "Tarnwick is running" and os.path.exists(pid_file)))
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Stop"))
    check("Stop: the service ends and the status says so", wait_for(
        "Stop", lambda: text_of(status) == "Tarnwick is NOT running" and not os.path.exists(pid_file)))

    key("Daemonkeeper", "ctrl+s")
    wait_for_file("domains.conf after Ctrl+S: rewritten, owner and mode kept",
                  os.path.join(scratch, CONF, "domains.conf"),
                  (b"# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                   b"example.org\nshop.example.com\n", 0, 0o640))


def main():
    command, program, scratch = sys.argv[1:4]
    if command == "prepare":
        prepare(program, scratch)
        return 0
    app = wait_for("the %s window is reachable through AT-SPI" % program, lambda: application(program))
    if app:
        {"Journalviewer": check_journalviewer, "Accountkeeper": check_accountkeeper,
         "Daemonkeeper": check_daemonkeeper}[program](app, scratch)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
