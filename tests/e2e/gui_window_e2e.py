"""The windows' behaviour, driven with real key and pointer input on a desktop (desktop.py:
X11 with a window manager, or a Wayland compositor), read through AT-SPI and the window
titles: a refused authorization and a failed read are tried again only when the user comes
back to the window, the quit question is asked once per request, and the delete question
deletes the user it names and answers the keyboard whichever window under it gets the focus.

Each wait is for something the program shows (a window, a sheet, a row, a file, its end).
Where a step must not start anything, the test makes the program show something of its own
afterwards (the "not read yet" sheet of Ctrl+S): input reaches it after the activation it
follows, so a retry that activation started would be seen by then.
"""
import os
import re
import shutil
import subprocess

import pyatspi

from desktop import (DESKTOP, activate_window, active_title, click, focus_window, has_focus,
                     is_active, keys, move_window, type_text, windows)
from gui_e2e import (CONF, DOMAINS_FIXTURE, USERS_FIXTURE, ALIASES_FIXTURE, Program,
                     application, check, file_state, find, find_all, poll, prepare, rows_of,
                     text_of, wait_for)

AUTH_TITLE = "Authorization Error"
SAVE_NOT_READ = {"Accountkeeper": "Save Error", "Daemonkeeper": "Save error"}
QUESTION = {"Accountkeeper": "Do you want to save user changes before closing?",
            "Daemonkeeper": "Do you want to save your changes before closing?"}
HELPER = "../libexec/tarnwick-admin-helper"  # beside the program, as it looks for it


# --- the desktop: windows, focus, key and pointer input (desktop.py, X11 or Wayland) ---

def main_title(program):
    """The main window's title: the program's name, with "*" for the edited mark."""
    return "^%s\\*?$" % program


def activate(title_pattern):
    """Asks the window manager to activate the window, as a task bar does. Callers wait for
    what should follow: the window, or the sheet over it, gets the focus."""
    ids = poll(lambda: windows(title_pattern))
    return bool(ids) and activate_window(ids[0])


class Elsewhere:
    """Another program's window to go to and come back from."""

    def __init__(self):
        self.process = None

    def visit(self, app, program):
        """Activates the other window and waits until the program itself reports its main
        window inactive: a user's visit lasts longer than the toolkit takes to notice. The
        window is opened at the first visit, so it never takes the focus from the program's
        first window."""
        if not self.process:
            self.process = subprocess.Popen(DESKTOP.other_program("Elsewhere"),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return (activate("^Elsewhere$") and poll(lambda: is_active("^Elsewhere$")) and
                poll(lambda: main_window_active(app, program) is False))

    def close(self):
        if self.process:
            self.process.terminate()
            self.process.wait()


# --- what the program shows ---

def alerts(app, title):
    return [a for a in find_all(app, pyatspi.ROLE_ALERT) if a.name == title]


def sheet_is_up(app, title):
    """The sheet is shown and has the focus, so keys reach it."""
    return len(alerts(app, title)) == 1 and is_active("^" + re.escape(title))


def main_window_active(app, program):
    frame = find(app, pyatspi.ROLE_FRAME, program)
    return frame.getState().contains(pyatspi.STATE_ACTIVE) if frame else None


def button(root, name):
    return find(root, pyatspi.ROLE_PUSH_BUTTON, name)


def label_ending(app, suffix):
    return next((text_of(l) for l in find_all(app, pyatspi.ROLE_LABEL)
                 if text_of(l).endswith(suffix)), None)


# --- a helper that refuses as a dismissed password prompt does ---

PROMPT_TITLE = "Authenticate"


def refusing_helper(scratch):
    """A stand-in for the root helper bound over it in the sandbox: each start is counted in
    the sandbox's /tmp and shows a password prompt, a window of another program, until the
    user dismisses it; then it exits as pkexec does when the prompt is dismissed, or, once
    /tmp/helper-permit exists, runs the real helper."""
    work = os.environ["TARNWICK_WORK"]
    real = os.path.join(work, "real-helper")
    shutil.copy2(os.path.normpath(os.path.join(os.path.dirname(os.environ["TARNWICK_PROGRAM"]),
                                               HELPER)), real)
    standin = os.path.join(work, "refusing-helper")
    with open(standin, "w") as out:
        out.write("#!/bin/sh\n"
                  "echo started >>/tmp/helper-starts\n"
                  "%s\n"
                  "[ -e /tmp/helper-permit ] && exec %s \"$@\"\n"
                  "exit 126\n" % (DESKTOP.prompt_command(PROMPT_TITLE), real))
    os.chmod(standin, 0o755)
    for name in ("helper-starts", "helper-permit"):
        if os.path.exists(os.path.join(scratch, "tmp", name)):
            os.remove(os.path.join(scratch, "tmp", name))
    target = os.path.normpath(os.path.join(os.path.dirname(os.environ["TARNWICK_PROGRAM"]),
                                           HELPER))
    return ["--ro-bind", standin, target]


def dismiss_prompt(what):
    """The user dismisses the password prompt with Return."""
    if wait_for(what + ": the password prompt has the focus", lambda: is_active("^" + PROMPT_TITLE)):
        keys("Return")
        wait_for(what + ": the prompt closed", lambda: not windows("^" + PROMPT_TITLE + "$"))


def helper_starts(scratch):
    try:
        with open(os.path.join(scratch, "tmp", "helper-starts")) as f:
            return len(f.readlines())
    except FileNotFoundError:
        return 0


# --- steps ---

def dismiss_and_expect_nothing(program, app, title, attempts, what):
    """Presses "Ok" on the error sheet, then Ctrl+S on the main window: the program shows
    its own "not read yet" sheet and has made no new attempt, shown no new error sheet."""
    if not wait_for(what + ": the %s sheet has the focus" % title, lambda: sheet_is_up(app, title)):
        return False
    keys("Return")
    settled = wait_for(what + ": back on the main window or a new attempt", lambda:
                       attempts() != attempts.expected or alerts(app, title) or
                       is_active(main_title(program)))
    if not settled:
        return False
    keys("ctrl+s")
    marker = SAVE_NOT_READ[program]
    wait_for(what + ": the program handled the activation", lambda:
             attempts() != attempts.expected or alerts(app, title) or sheet_is_up(app, marker))
    if attempts() != attempts.expected:
        # A new attempt may be waiting for its password prompt: the program cannot answer.
        check(what + ": no new attempt", False, attempts.describe())
        return False
    sheets = poll(lambda: [len(alerts(app, title))])
    ok = sheets == [0]
    check(what + ": no new attempt, no new sheet", ok, "%s sheet(s) %s" % (title, sheets))
    if sheet_is_up(app, marker):
        keys("Return")
        wait_for(what + ": the Ctrl+S sheet closed", lambda: not alerts(app, marker) and
                 is_active(main_title(program)))
    return ok


class Counter:
    """Attempts counted where the test can see them, and how many are expected by now."""

    def __init__(self, count, expected):
        self.count = count
        self.expected = expected

    def __call__(self):
        return self.count()

    def describe(self):
        return "%d attempt(s), %d expected" % (self(), self.expected)


def refused_authorization(program, scratch):
    """The helper shows a password prompt that the user dismisses, and refuses as pkexec
    then does: closing the prompt and "Ok" on the sheet start nothing; a
    return from another program tries once, and "Ok" on its sheet starts nothing again; a
    return from one of the program's own windows (Accountkeeper's add-user dialog) or from
    another program tries once more, and the first load follows once the helper is let
    through. A second run quits while it waits."""
    prepare(program, scratch)
    attempts = Counter(lambda: helper_starts(scratch), 1)
    elsewhere = Elsewhere()
    try:
        with Program(program, scratch, refusing_helper(scratch)):
            # The program waits for the prompt before it answers on the accessibility bus.
            dismiss_prompt("the first attempt")
            app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
            if not app:
                return
            wait_for("the first attempt's sheet", lambda: sheet_is_up(app, AUTH_TITLE))
            check("one attempt at the first activation", attempts() == 1, attempts())
            if not dismiss_and_expect_nothing(program, app, AUTH_TITLE, attempts, "Ok"):
                return

            # A return from another program: one attempt, one sheet.
            wait_for("another program has the focus", lambda: elsewhere.visit(app, program))
            activate(main_title(program))
            wait_for("the return from another program tries again", lambda: attempts() == 2)
            dismiss_prompt("the attempt after the return")
            attempts.expected = 2
            if not dismiss_and_expect_nothing(program, app, AUTH_TITLE, attempts,
                                              "Ok after the return"):
                return

            # Let the helper through; return once more: the first load follows.
            open(os.path.join(scratch, "tmp", "helper-permit"), "w").close()
            if program == "Accountkeeper":
                keys("ctrl+n")  # the add-user dialog is one of the program's own windows
                wait_for("the add-user dialog has the focus", lambda: is_active("^Add User"))
                activate(main_title(program))
                dismiss_prompt("the attempt after the return from the add-user dialog")
                wait_for("the users after the return from the add-user dialog",
                         lambda: label_ending(app, " Users") == "2 Users")
            else:
                wait_for("another program has the focus", lambda: elsewhere.visit(app, program))
                activate(main_title(program))
                dismiss_prompt("the attempt after the second return")
                wait_for("the domains after the return", lambda: rows_of(
                    find(app, pyatspi.ROLE_TABLE, "Domains")) == [["example.org"],
                                                                  ["shop.example.com"]])
            check("one attempt for that return", attempts() == 3, attempts())
            check("no error sheet left", poll(lambda: [len(alerts(app, AUTH_TITLE))]) == [0])

        # Waiting for a return does not keep the program from ending.
        attempts.expected = 1
        with Program(program, scratch, refusing_helper(scratch)) as run:
            dismiss_prompt("the second run's attempt")
            app = wait_for("the second run's window", lambda: application(program))
            if not app:
                return
            wait_for("the second run's sheet", lambda: sheet_is_up(app, AUTH_TITLE))
            keys("Return")
            wait_for("the main window has the focus", lambda: is_active(main_title(program)))
            keys("ctrl+q")
            check("Ctrl+Q while waiting ends the program", poll(run.ended))
            check("no attempt on the way out", attempts() == 1, attempts())
    finally:
        elsewhere.close()


def read_failure(program, scratch):
    """domains.conf is a folder: the "Read error" sheet; "Ok" reads nothing again; a return
    from another program reads once, and "Ok" on its sheet reads nothing again; closing the
    window while waiting ends the program."""
    prepare(program, scratch)
    domains = os.path.join(scratch, CONF, "domains.conf")
    os.remove(domains)
    os.mkdir(domains)
    title = "Read error"
    # A read of the real file is not counted from outside: each failed read shows a sheet,
    # and the sheets are what is checked.
    reads = Counter(lambda: 0, 0)
    elsewhere = Elsewhere()
    try:
        with Program(program, scratch) as run:
            app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
            if not app:
                return
            wait_for("the first read's sheet", lambda: sheet_is_up(app, title))
            if not dismiss_and_expect_nothing(program, app, title, reads, "Ok"):
                return
            wait_for("another program has the focus", lambda: elsewhere.visit(app, program))
            activate(main_title(program))
            wait_for("the return from another program reads again",
                     lambda: sheet_is_up(app, title))
            if not dismiss_and_expect_nothing(program, app, title, reads, "Ok after the return"):
                return
            os.rmdir(domains)
            with open(domains, "wb") as out:
                out.write(DOMAINS_FIXTURE)
            keys("alt+F4")
            check("closing the window while waiting ends the program", poll(run.ended))
            check("the domains file was not written", file_state(domains)[0] == DOMAINS_FIXTURE)
    finally:
        elsewhere.close()


def field(app, name):
    return next((node for role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT)
                 for node in find_all(app, role) if node.name == name), None)


def fill_add_user_dialog(app, name):
    """Ctrl+N on the main window, then the dialog's fields filled by clicks and typing."""
    keys("ctrl+n")
    wait_for("the add-user dialog has the focus", lambda: is_active("^Add User"))
    for label, text in (("User name", name), ("Password", "s3cret"),
                        ("Password again", "s3cret")):
        wait_for("the field " + label, lambda: click(field(app, label)))
        type_text(text)
    return wait_for("the typed name", lambda: text_of(field(app, "User name")) == name)


def confirm_add_user_dialog(app):
    wait_for("Add User clicked", lambda: click(button(app, "Add User")))


def edit(program, app):
    """One change that sets the edited mark, with real input; False when it was not seen."""
    if program == "Daemonkeeper":
        field = wait_for("the new-domain field", lambda: find(app, pyatspi.ROLE_TEXT, "New domain"))
        click(field)
        type_text("new.example")
        keys("Return")
    else:
        if not (wait_for("the users are shown", lambda: label_ending(app, " Users") == "2 Users")
                and fill_add_user_dialog(app, "newbie")):
            return False
        confirm_add_user_dialog(app)
        activate(main_title(program))
    return wait_for("the edited mark in the title", lambda: active_title() == program + "*")


def answer_question(app, program, answer):
    """Answers the quit question: Return for "Save", Escape for "Cancel", a click for
    "Don't Save". Returns the question's X window id."""
    title = QUESTION[program]
    shown = wait_for("the question", lambda: sheet_is_up(app, title) and
                     windows("^" + re.escape(title)))
    if not shown:
        return None
    if answer == "Save":
        keys("Return")
    elif answer == "Cancel":
        keys("Escape")
    else:
        wait_for("Don't Save clicked", lambda: click(button(alerts(app, title)[0], "Don't Save")))
    return shown[0]


def back_under_question(app, program):
    """The user goes back to the main window while the quit question is up: the question
    takes the focus back and stays open, so the keys answer it."""
    title = QUESTION[program]
    if wait_for("the question", lambda: sheet_is_up(app, title)):
        focus_window(poll(lambda: windows(main_title(program)))[0])
        wait_for("the question takes the focus back from the main window, still open",
                 lambda: has_focus("^" + re.escape(title)) and sheet_is_up(app, title))


def quit_question(program, scratch):
    """Ctrl+Q and closing the window, with each answer: one question for each request;
    "Don't Save" and "Save" end the program, "Cancel" keeps the window with its mark. A
    return to the main window under the question leaves the question open, with the keys."""
    conf = os.path.join(scratch, CONF)
    fixtures = ({"users.conf": USERS_FIXTURE, "aliases.conf": ALIASES_FIXTURE}
                if program == "Accountkeeper" else {"domains.conf": DOMAINS_FIXTURE})
    title = QUESTION[program]

    def request(how):
        activate(main_title(program))
        wait_for("the main window has the focus", lambda: is_active(main_title(program)))
        keys("ctrl+q" if how == "Ctrl+Q" else "alt+F4")

    def ends_after_one_question(run, app, how, answer):
        first = answer_question(app, program, answer)
        outcome = wait_for("%s, %s: the end or another question" % (how, answer), lambda:
                           ("ended" if run.ended() else None) or
                           ("asked again" if [w for w in windows("^" + re.escape(title))
                                              if w != first] else None))
        check("%s, %s: the program ends after one question" % (how, answer),
              outcome == "ended", outcome)

    rounds = [(("Ctrl+Q", "Cancel"), ("close", "Cancel"), ("Ctrl+Q", "Don't Save")),
              (("close", "Don't Save"),), (("Ctrl+Q", "Save"),), (("close", "Save"),)]
    for steps in rounds:
        prepare(program, scratch)
        with Program(program, scratch) as run:
            app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
            if not app:
                return
            if program == "Daemonkeeper":
                wait_for("the domains", lambda: rows_of(find(app, pyatspi.ROLE_TABLE, "Domains")))
            if not edit(program, app):
                return
            for how, answer in steps:
                request(how)
                if (how, answer) == ("Ctrl+Q", "Save"):
                    back_under_question(app, program)
                if answer == "Cancel":
                    answer_question(app, program, answer)
                    check("%s, Cancel: the window is back with its mark" % how, wait_for(
                        "the window back", lambda: active_title() == program + "*" and
                        not alerts(app, title)))
                    continue
                ends_after_one_question(run, app, how, answer)
                for name, fixture in fixtures.items():
                    saved = file_state(os.path.join(conf, name))[0]
                    if answer == "Don't Save":
                        check("%s, Don't Save: %s as it was" % (how, name), saved == fixture)
                    elif name != "aliases.conf":
                        check("%s, Save: %s holds the change" % (how, name),
                              b"new" in saved, saved)


def delete_race(program, scratch):
    """The delete question for "support" is open while the add-user dialog, a window of its
    own, holds a user ready to add. The dialogs belong to the main window, so the question
    blocks them: a click on "Add User" meanwhile adds nobody (no table reset under the
    question), and "OK" deletes "support" and nothing else. The user is added afterwards.
    Whichever window under it gets the focus, the question takes it back, and Return
    answers it."""
    prepare(program, scratch)
    with Program(program, scratch):
        app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
        if not app:
            return
        if not (wait_for("the users are shown", lambda: label_ending(app, " Users") == "2 Users")
                and fill_add_user_dialog(app, "newbie")):
            return
        # Apart from the main window, so that a click on the dialog cannot land on the sheet.
        dialog = poll(lambda: windows("^Add User"))
        move_window(dialog[0], 890, 360)

        def user_names():
            return [row[0] for row in rows_of(find(app, pyatspi.ROLE_TABLE, "Users"))]

        activate(main_title(program))
        wait_for("the main window has the focus", lambda: is_active(main_title(program)))
        table = wait_for("the user table", lambda: find(app, pyatspi.ROLE_TABLE, "Users"))
        wait_for("support clicked", lambda: click(table.queryTable().getAccessibleAt(1, 0)))
        wait_for("Delete clicked", lambda: click(button(app, "Delete user")))
        question = "Delete the user named support?"
        if not wait_for("the delete question for support", lambda: sheet_is_up(app, question)):
            return

        # A window manager may hand the focus to the window under the question itself (one
        # did so after the click below), as may the user: the question takes it back, also
        # where the compositor refuses it a plain activation. The focus is set once the call
        # has ended, so only the program can have moved it back.
        focus_window(poll(lambda: windows(main_title(program)))[0])
        wait_for("the delete question takes the focus back from the main window",
                 lambda: has_focus("^" + re.escape(question)) and sheet_is_up(app, question))
        confirm_add_user_dialog(app)
        wait_for("the delete question keeps the focus", lambda: has_focus(
            "^" + re.escape(question)) and sheet_is_up(app, question))
        keys("Return")  # answered from the keyboard: "OK"
        rows = wait_for("the table after OK", lambda: not alerts(app, question) and user_names())
        check("OK deleted support, and nobody was added under the question", rows == ["sales"],
              rows)
        check("the edited mark", windows("^%s\\*$" % program), active_title())

        activate("^Add User")
        wait_for("the add-user dialog has the focus", lambda: is_active("^Add User"))
        confirm_add_user_dialog(app)
        rows = wait_for("the added user in the table", lambda: "newbie" in user_names() and
                        user_names())
        check("the user is added once the question is answered", rows == ["sales", "newbie"],
              rows)


SCENARIOS = {
    "refused-authorization": refused_authorization,
    "read-failure": read_failure,
    "quit-question": quit_question,
    "delete-race": delete_race,
}
