"""The programs from the keyboard, as a user drives them: the shortcuts (Ctrl+F, Ctrl+N,
Ctrl+S, Ctrl+Q, Ctrl+W where they exist), Tab into the tables and fields, typing, Return,
Escape and Delete, and the About box; what each key did is read through AT-SPI and the
files. Also: Ctrl+N brings the add-user dialog forward when it is open behind the main
window, so the keys typed next go where the user sees them.
"""
import os
import re

import pyatspi

from desktop import active_title, click, is_active, keys, popups, type_text, windows
from gui_e2e import (CONF, Program, application, check, find, find_all, fresh, poll, prepare,
                     rows_of, text_of, wait_for, wait_for_file)
from gui_window_e2e import activate, field, label_ending, main_title

DOMAINS = [["example.org"], ["shop.example.com"]]


def nodes(root):
    fresh(root)
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        stack.extend(node[i] for i in range(node.childCount))


def focused(app, name):
    """The node of that name has the keyboard focus."""
    return any(node.name == name and node.getState().contains(pyatspi.STATE_FOCUSED)
               for node in nodes(app))


def focused_control(app):
    """The name of the control with the keyboard focus (a table's, not its cell's)."""
    return next((node.name for node in nodes(app)
                 if node.getState().contains(pyatspi.STATE_FOCUSED) and
                 node.getRole() != pyatspi.ROLE_TABLE_CELL), None)


def names_of_rows(app, table):
    return [row[0] for row in rows_of(find(app, pyatspi.ROLE_TABLE, table))]


def about_box(app, program):
    """The About box from the Help menu's access keys, closed with Escape."""
    keys("alt+h")
    wait_for("the Help menu", lambda: find(app, pyatspi.ROLE_MENU_ITEM, "About " + program))
    keys("a")
    title = "About " + program
    if wait_for("the About box has the focus", lambda: is_active("^" + re.escape(title))):
        keys("Escape")
        wait_for("Escape closed the About box", lambda: not windows("^" + re.escape(title)) and
                 is_active(main_title(program)))


def customize_toolbar(app, program, run):
    """The toolbar's own menu (a right click where it has no item) opens the Customize
    dialog, which Escape closes. The menu is not among the program's accessible objects:
    the desktop tells it is open."""
    toolbar = wait_for("the toolbar", lambda: next(iter(find_all(app, pyatspi.ROLE_TOOL_BAR)),
                                                   None))
    if not toolbar:
        return
    before = popups(run)
    click(toolbar, "right")  # its middle: the flexible space
    if not wait_for("the toolbar's menu", lambda: popups(run) > before):
        return
    keys("Down", "Return")
    if wait_for("the Customize dialog has the focus", lambda: is_active("^Customize Toolbar")):
        keys("Escape")
        wait_for("Escape closed the Customize dialog", lambda: not windows(
            "^Customize Toolbar") and is_active(main_title(program)))


def accountkeeper_keys(program, scratch):
    """Ctrl+F and typing filter the users; Tab reaches the table, where Down and Up select the
    first user, Return edits it and Escape leaves the edit dialog; Ctrl+N opens the add-user
    dialog on its user name field, Tab walks its fields, Return in the alias field adds the
    alias and Space on "Add User" adds the user; the About box and the toolbar's Customize dialog open and
    close; Ctrl+S saves both files; Ctrl+Q ends the program, with no question once saved."""
    prepare(program, scratch)
    with Program(program, scratch) as run:
        app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
        if not app or not wait_for("the users", lambda: label_ending(app, " Users") == "2 Users"):
            return
        keys("ctrl+f")
        wait_for("Ctrl+F: the filter field has the focus", lambda: focused(app, "Filter users"))
        type_text("supp")
        wait_for("typing filters the users", lambda: names_of_rows(app, "Users") == ["support"])
        keys("ctrl+a", "BackSpace")
        wait_for("an empty filter shows every user",
                 lambda: names_of_rows(app, "Users") == ["sales", "support"])

        keys("Tab")
        wait_for("Tab: the user table has the focus", lambda: focused(app, "Users"))
        keys("Down", "Up", "Return")
        wait_for("Down, Up and Return: the edit dialog for sales, on its password field",
                 lambda: is_active("^Edit User") and
                 text_of(field(app, "User name")) == "sales" and focused(app, "Password"))
        keys("Escape")
        wait_for("Escape: the edit dialog closed, the main window has the focus",
                 lambda: not windows("^Edit User") and is_active(main_title(program)))

        keys("ctrl+n")
        wait_for("Ctrl+N: the add-user dialog, on its user name field",
                 lambda: is_active("^Add User") and focused(app, "User name"))
        type_text("newbie")
        for name, text in (("Password", "s3cret"), ("Password again", "s3cret"),
                           ("Alias", "nb")):
            keys("Tab")
            wait_for("Tab: the field " + name, lambda: focused(app, name))
            type_text(text)
        keys("Return")
        wait_for("Return in the alias field adds the alias", lambda: rows_of(
            find(app, pyatspi.ROLE_TABLE, "Aliases")) == [["nb"]] and
            text_of(field(app, "Alias")) == "")
        for _ in range(4):  # Add alias, the alias table, Cancel, Add User
            keys("Tab")
        wait_for("Tab: the Add User button", lambda: focused(app, "Add User"))
        keys("space")
        wait_for("Space: the user added, the dialog closed, the edited mark",
                 lambda: not windows("^Add User") and
                 names_of_rows(app, "Users") == ["sales", "support", "newbie"] and
                 windows(r"^%s\*$" % program))

        about_box(app, program)
        customize_toolbar(app, program, run)
        keys("ctrl+s")
        conf = os.path.join(scratch, CONF)
        wait_for_file("Ctrl+S: users.conf holds the new user", os.path.join(conf, "users.conf"),
                      (b"# User data created by Tarnwick Accountkeeper\n"
                       b"sales s4les-Team\nsupport Help!desk9\nnewbie s3cret\n", 0, 0o700))
        wait_for_file("Ctrl+S: aliases.conf holds the new alias",
                      os.path.join(conf, "aliases.conf"),
                      (b"# Alias data created by Tarnwick Accountkeeper\n"
                       b"info sales\nhelp support\norders sales\nnb newbie\n", 0, 0o700))
        wait_for("the edited mark cleared", lambda: windows("^%s$" % program))
        keys("ctrl+q")
        check("Ctrl+Q ends the program, with no question once saved", poll(run.ended))


def daemonkeeper_keys(program, scratch):
    """Tab walks the window to the domain table and on to the new-domain field; typing and
    Return add a domain; Shift+Tab goes back to the table, where Down and Up select the first
    domain and Delete removes it; Ctrl+S saves; Ctrl+Q ends the program."""
    prepare(program, scratch)
    with Program(program, scratch) as run:
        app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
        if not app or not wait_for("the domains", lambda: rows_of(
                find(app, pyatspi.ROLE_TABLE, "Domains")) == DOMAINS):
            return
        activate(main_title(program))
        wait_for("the main window has the focus", lambda: is_active(main_title(program)))
        # Which buttons before the table take the focus depends on the service's state: Tab
        # until the table, each step once the focus has moved.
        for _ in range(8):
            before = poll(lambda: [focused_control(app)])[0]
            if before == "Domains":
                break
            keys("Tab")
            poll(lambda: focused_control(app) != before)
        check("Tab reaches the domain table", wait_for("the domain table has the focus",
                                                       lambda: focused(app, "Domains")))
        keys("Tab")
        wait_for("Tab: the new-domain field", lambda: focused(app, "New domain"))
        type_text("new.example")
        keys("Return")
        wait_for("Return adds the domain, with the edited mark", lambda: rows_of(
            find(app, pyatspi.ROLE_TABLE, "Domains")) == DOMAINS + [["new.example"]] and
            windows(r"^%s\*$" % program))
        keys("shift+Tab")
        wait_for("Shift+Tab: back to the domain table", lambda: focused(app, "Domains"))
        keys("Down", "Up", "Delete")
        wait_for("Down, Up and Delete remove the first domain", lambda: rows_of(
            find(app, pyatspi.ROLE_TABLE, "Domains")) == [["shop.example.com"], ["new.example"]])

        about_box(app, program)
        keys("ctrl+s")
        wait_for_file("Ctrl+S: domains.conf as the table shows it",
                      os.path.join(scratch, CONF, "domains.conf"),
                      (b"# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                       b"shop.example.com\nnew.example\n", 0, 0o640))
        wait_for("the edited mark cleared", lambda: windows("^%s$" % program))
        keys("ctrl+q")
        check("Ctrl+Q ends the program, with no question once saved", poll(run.ended))


def journalviewer_keys(program, scratch):
    """Ctrl+F reaches the search field and typing filters as it goes; Tab reaches the table;
    Ctrl+W closes the window, which ends the program."""
    prepare(program, scratch)
    with Program(program, scratch) as run:
        app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
        if not app or not wait_for("the first load", lambda: label_ending(
                app, "entries shown") == "3 out of 3 entries shown"):
            return
        keys("ctrl+f")
        wait_for("Ctrl+F: the search field has the focus", lambda: focused(app, "Search log"))
        type_text("smtp")
        wait_for("typing filters: smtp", lambda: label_ending(
            app, "entries shown") == "2 out of 3 entries shown")
        type_text(" lost")
        wait_for("typing filters: smtp lost", lambda: label_ending(
            app, "entries shown") == "1 out of 3 entries shown" and rows_of(
            find(app, pyatspi.ROLE_TABLE, "Log entries")) == [
            ["12:00:02", "error", "smtp", " connection lost"]])
        keys("Tab")
        wait_for("Tab: the log table has the focus", lambda: focused(app, "Log entries"))

        about_box(app, program)
        keys("ctrl+w")
        check("Ctrl+W closes the window and ends the program", poll(run.ended))


def keyboard(program, scratch):
    {"Accountkeeper": accountkeeper_keys, "Daemonkeeper": daemonkeeper_keys,
     "Journalviewer": journalviewer_keys}[program](program, scratch)


def dialog_forward(program, scratch):
    """Ctrl+N while the add-user dialog is open behind the main window: the dialog comes
    forward, cleared, and what is typed next lands in its user name field, not in the main
    window's filter field, whatever the compositor does with a window's own request to be
    activated."""
    prepare(program, scratch)
    with Program(program, scratch):
        app = wait_for("the window is reachable through AT-SPI", lambda: application(program))
        if not app or not wait_for("the users", lambda: label_ending(app, " Users") == "2 Users"):
            return
        keys("ctrl+n")
        wait_for("Ctrl+N: the add-user dialog, on its user name field",
                 lambda: is_active("^Add User") and focused(app, "User name"))
        type_text("first")
        wait_for("typed into the dialog", lambda: text_of(field(app, "User name")) == "first")
        activate(main_title(program))
        wait_for("back on the main window, the dialog behind it",
                 lambda: is_active(main_title(program)) and windows("^Add User"))

        keys("ctrl+n")
        came = wait_for("Ctrl+N again: the dialog comes forward, cleared",
                        lambda: is_active("^Add User") and focused(app, "User name") and
                        text_of(field(app, "User name")) == "")
        type_text("second")
        shown = poll(lambda: text_of(field(app, "User name")) == "second" and "second")
        check("what is typed next lands in the dialog's user name field", bool(came and shown),
              "user name %r, filter %r, active %r" % (
                  text_of(field(app, "User name")), text_of(field(app, "Filter users")),
                  active_title()))
        check("nothing landed in the main window's filter field",
              text_of(field(app, "Filter users")) == "" and
              names_of_rows(app, "Users") == ["sales", "support"],
              text_of(field(app, "Filter users")))


SCENARIOS = {
    "keyboard": keyboard,
    "dialog-forward": dialog_forward,
}
