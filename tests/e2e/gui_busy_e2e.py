"""The windows while a privileged run holds them, driven with real key and pointer input: the
window answers, repaints and shows that it is busy and what runs; input made meanwhile is
dropped, not delivered after the run; the run's result is shown as before.

The control tool is the sandbox's stand-in, held by a file in its state folder for as long as
the test needs (tools/tarnwickctl), and the root helper's start is a password prompt that
waits for the user (gui_window_e2e's refusing helper). Input reaches the program in the
order it was made: once the program has repainted what a window put over it afterwards
hid, it has handled every key and click made before, so nothing is left to arrive after
the run.
"""
import os
import subprocess

import pyatspi

from gui_e2e import (CONF, DOMAINS_FIXTURE, Program, application, check, file_state, find,
                     find_all, forget_caches, fresh, prepare, rows_of, text_of, wait_for)
from gui_window_e2e import (AUTH_TITLE, PROMPT_TITLE, activate, active_title, alerts, button,
                            click, dismiss_prompt, helper_starts, is_active, keys, main_title,
                            main_window_active, refusing_helper, sheet_is_up, type_text,
                            windows)

STATUS_DESCRIPTION = "Whether the Tarnwick mail service is running"
# The status line until the first status query.
LAYOUT_STATUS = "Tarnwick status not known yet"
DOMAINS = [["example.org"], ["shop.example.com"]]
# The colour of the window put over the program's window, found nowhere in it.
COVER_RGB = (255, 0, 255)


# --- what the program shows ---

def now(probe):
    """What probe() gives now, or None when the program does not answer."""
    try:
        return probe()
    except Exception:
        forget_caches()
        return None


def main_frame(app, program):
    return find(app, pyatspi.ROLE_FRAME, program)


def is_busy(app, program):
    frame = main_frame(app, program)
    return bool(frame) and fresh(frame).getState().contains(pyatspi.STATE_BUSY)


def status_line(app):
    """Daemonkeeper's status line, found by what it is for: its text changes."""
    return next((text_of(label) for label in find_all(app, pyatspi.ROLE_LABEL)
                 if label.description == STATUS_DESCRIPTION), None)


def enabled(node):
    return fresh(node).getState().contains(pyatspi.STATE_ENABLED)


def domain_field(app):
    return find(app, pyatspi.ROLE_TEXT, "New domain")


def has_focus(node):
    return fresh(node).getState().contains(pyatspi.STATE_FOCUSED)


# --- the screen: what a window shows, and a window put over it for a while (on the X
# display: ImageMagick's import reads it, xmessage is the other window) ---

def screen_pixels(box):
    """The screen's pixels in the box (x, y, width, height), as 8-bit RGB bytes."""
    x, y, width, height = box
    grabbed = subprocess.run(["import", "-window", "root", "-crop",
                              "%dx%d+%d+%d" % (width, height, x, y), "+repage", "-depth", "8",
                              "ppm:-"], capture_output=True, check=True).stdout
    # "P6", width, height and the largest value, each followed by one white space, then the
    # pixels, which may begin with a white space byte themselves.
    end = 0
    for _ in range(4):
        while grabbed[end:end + 1].isspace():
            end += 1
        while not grabbed[end:end + 1].isspace():
            end += 1
    return grabbed[end + 1:]


def cover_pixels(box):
    pixels = screen_pixels(box)
    return sum(1 for pixel in zip(pixels[0::3], pixels[1::3], pixels[2::3])
               if pixel == COVER_RGB)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


class Cover:
    """A window of another program in the cover colour, over the given box."""

    TITLE = "Cover"

    def __init__(self, box):
        x, y, width, height = box
        self.process = subprocess.Popen(
            ["xmessage", "-title", self.TITLE, "-bg", "#%02x%02x%02x" % COVER_RGB,
             "-fg", "#%02x%02x%02x" % COVER_RGB, "-buttons", "", "-geometry",
             "%dx%d+%d+%d" % (width, height, x, y), " "],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.process.terminate()
        self.process.wait()


def repaints_what_a_window_hid(box, what):
    """Puts another window over the box, the place of the program's window, takes it away,
    and waits until the program has painted again what it hid."""
    cover = Cover(box)
    try:
        shown = wait_for(what + ": the other window covers the program's window",
                         lambda: cover_pixels(box) > box[2] * box[3] // 4)
    finally:
        cover.close()
    if not shown:
        return False
    repainted = wait_for(what + ": the program painted again what the other window hid",
                         lambda: not windows("^%s$" % Cover.TITLE) and cover_pixels(box) == 0)
    check(what + ": the window repaints", bool(repainted))
    return bool(repainted)


class Placed:
    """A node where it was when this was made: input can be aimed at it while the program
    does not answer, as it can at a frozen window."""

    def __init__(self, node):
        self.boxes = {kind: node.queryComponent().getExtents(kind)
                      for kind in (pyatspi.DESKTOP_COORDS, pyatspi.WINDOW_COORDS)}

    def queryComponent(self):
        return self

    def getExtents(self, kind):
        return self.boxes[kind]


# --- the stand-in control tool ---

class ControlTool:
    """The stand-in's state folder in the scratch folder: its record of commands, and the
    hold that keeps a start or stop running."""

    def __init__(self, scratch):
        self.folder = os.path.join(scratch, CONF, ".tarnwickctl")
        os.makedirs(self.folder, mode=0o700, exist_ok=True)
        self.record = os.path.join(self.folder, "runs")
        self.hold_file = os.path.join(self.folder, "hold")
        open(self.record, "w").close()

    def runs(self):
        with open(self.record) as f:
            return f.read().split()

    def hold(self):
        open(self.hold_file, "w").close()

    def release(self):
        if os.path.exists(self.hold_file):
            os.remove(self.hold_file)


# --- scenarios ---

def busy_start(program, scratch):
    """Start with a control tool that takes as long as the test holds it. Meanwhile the
    window answers and repaints, says "Starting Tarnwick…" and that it is busy, and drops a
    click and typing in the new-domain field, a click on Refresh, Ctrl+S and a close
    request. Afterwards the window shows what the tool did, exactly as without the input:
    no second run, no added domain, no save, no quit question; and it takes input again."""
    prepare(program, scratch)
    domains_file = os.path.join(scratch, CONF, "domains.conf")
    tool = ControlTool(scratch)
    with Program(program, scratch) as run:
        try:
            app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
            if not app or not wait_for("the domains", lambda: rows_of(
                    find(app, pyatspi.ROLE_TABLE, "Domains")) == DOMAINS):
                return
            # One change, so that a close request would ask the quit question.
            field = wait_for("the new-domain field", lambda: domain_field(app))
            activate(main_title(program))
            wait_for("the main window has the focus", lambda: is_active(main_title(program)))
            wait_for("the field clicked", lambda: click(field) and has_focus(field))
            type_text("before.example")
            keys("Return")
            if not wait_for("the edited mark", lambda: active_title() == program + "*" and
                            status_line(app) == LAYOUT_STATUS):
                return
            # Where input goes during the run, taken before it.
            placed = {name: Placed(node) for name, node in (
                ("field", field), ("Refresh", button(app, "Refresh status")))}
            box = extents(main_frame(app, program))

            tool.hold()
            wait_for("Start clicked", lambda: click(button(app, "Start")))
            if not wait_for("the control tool starts", lambda: tool.runs() == ["start"]):
                return
            wait_for("the status line says what runs",
                     lambda: status_line(app) == "Starting Tarnwick…")
            wait_for("the window says it is busy", lambda: is_busy(app, program))

            # Input during the run, then a window over the program's: its repaint comes
            # after the input, so every key and click has reached the program by then.
            click(placed["field"])
            type_text("typed.example")
            keys("Return")
            click(placed["Refresh"])
            keys("alt+F4")
            keys("ctrl+s")
            repaints_what_a_window_hid(box, "during the run")
            check("still running, still busy", tool.runs() == ["start"] and
                  now(lambda: is_busy(app, program)) and
                  now(lambda: status_line(app)) == "Starting Tarnwick…",
                  "%s, %s" % (tool.runs(), now(lambda: status_line(app))))
        finally:
            tool.release()

        shown = wait_for("the status after the run", lambda: not is_busy(app, program) and
                         status_line(app) == "Tarnwick is running")
        check("the status after the run", bool(shown), now(lambda: status_line(app)))
        # Input after the run reaches the program: once the field shows it, whatever was
        # made during the run would have arrived too.
        wait_for("the field clicked after the run", lambda: click(domain_field(app)) and
                 has_focus(domain_field(app)))
        type_text("after")
        typed = wait_for("typing after the run", lambda: text_of(domain_field(app)) == "after")
        check("typing after the run reaches the field, alone", bool(typed),
              now(lambda: text_of(domain_field(app))))
        check("one start and its status query, nothing more", tool.runs() == ["start", "status"],
              tool.runs())
        rows = rows_of(find(app, pyatspi.ROLE_TABLE, "Domains"))
        check("no domain added by the keys typed during the run",
              rows == DOMAINS + [["before.example"]], rows)
        check("no quit question", not alerts(app, "Do you want to save your changes before "
                                             "closing?") and not run.ended())
        check("not saved: the edited mark stays and the file is as it was",
              active_title() == program + "*" and
              file_state(domains_file)[0] == DOMAINS_FIXTURE, active_title())
        check("Start disabled, Stop enabled", not enabled(button(app, "Start")) and
              enabled(button(app, "Stop")))


def busy_authorization(program, scratch):
    """The first activation waits for the root helper while its password prompt is up. The
    window answers, says it is busy, and an activation of it meanwhile starts no second
    attempt and shows nothing; a close request is dropped. Once the prompt is dismissed the
    refused authorization shows its sheet, once, and the status line is as it was."""
    prepare(program, scratch)
    with Program(program, scratch, refusing_helper(scratch)) as run:
        if not wait_for("the password prompt", lambda: is_active("^" + PROMPT_TITLE)):
            return
        app = wait_for("the window answers through AT-SPI while the prompt is up",
                       lambda: application(program))
        if app:
            wait_for("the window says it is busy and why", lambda: is_busy(app, program) and
                     status_line(app) == "Waiting for administrator rights…")
            box = extents(main_frame(app, program))
            activate(main_title(program))
            wait_for("the main window active under the prompt",
                     lambda: main_window_active(app, program))
            keys("alt+F4")
            # The program has handled the activation and the close request once it has
            # repainted the window that came over it afterwards.
            repaints_what_a_window_hid(box, "while the prompt is up")
            check("no second attempt, no sheet, no end", helper_starts(scratch) == 1 and
                  not alerts(app, AUTH_TITLE) and not run.ended(), helper_starts(scratch))
        activate("^" + PROMPT_TITLE)
        dismiss_prompt("the prompt")
        if not app:
            return
        wait_for("the refused authorization's sheet", lambda: sheet_is_up(app, AUTH_TITLE))
        check("one attempt, one sheet", helper_starts(scratch) == 1 and
              len(alerts(app, AUTH_TITLE)) == 1, helper_starts(scratch))
        check("no longer busy, the status line as it was", wait_for(
            "the status line after the prompt", lambda: not is_busy(app, program) and
            status_line(app) == LAYOUT_STATUS))


SCENARIOS = {
    "busy-start": busy_start,
    "busy-authorization": busy_authorization,
}
