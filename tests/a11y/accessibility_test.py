#!/usr/bin/python3
"""The app through the accessibility stack a screen reader uses (at-spi2-core, pyatspi), on a desktop of the
test's own (desktop_session.py): every page of the popover, the shell window, the settings and the setup guide
is opened from the keyboard, and each is checked as a screen-reader user meets it:

  bounds     no showing object lies outside the window
  foreign    no other page's control is showing on this page (a page that was left stays hidden)
  names      every control, text and object with an action has a name
  selection  the current sidebar entry and page tab are exposed as selected, in a role that carries it
  body       the page's text is exposed (a static text with a name, or a sentence describing a control)
  focus      something has the focus once the page is open
  title      on each setup step, the focus lies in the object its title names, so the title is said
  next       on each setup step, its way on (Continue, else Not now) leads to the next step

Inside some pages, the changes of TRANSITIONS are made from the keyboard too (a flow's next step, a sheet or a menu
opened, a control that turns itself off): each ends with a showing control focused inside an object named by the
new state's title, and is checked as a page is; a sheet or menu closed gives the focus back to its control.

Then the run that once crashed: the setup guide is opened again from Settings, closed with Alt+F4, the
popover opened, Tab pressed around it 40 times, and Return on "Open Tarnwick": the app must live on. Last, sign out
from Settings › Account: its question comes as a dialog named by it, the focus on the safe button, each button's
text said once, and Escape answers it.

A check listed in KNOWN_FAULTS is expected to fail for now: it is reported, not counted. Once it passes, the
run says so, and the entry should go.

Usage: accessibility_test.py APP DEV_SERVICE. For a quicker look at a few pages, A11Y_ONLY names them: words
separated by commas, each matched (ignoring case) against a page's label ("shell: Sounds"), "setup" for the
setup guide, "crash" for the crash run, "sign out" for the sign-out; a settings page reached from another page brings that one along.
A11Y_PART walks one part of the table (PARTS), on a desktop of its own; ctest runs each part as a test.
A11Y_DUMP=1 prints what is showing on each page checked (and on a page that does not open). Exit status 0 when
every check passed or failed as expected, 1 otherwise, 77 (skipped) when the machine lacks a piece of the desktop
(scripts/install-deps.sh installs all).
"""

import os
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_session  # noqa: E402

# The whole run ends within this, whatever happens; every wait inside has a bound of its own, too.
TOTAL_SECONDS = 1500
# One page appearing, one window opening: generous, for a sanitizer build on a loaded machine.
OPEN_SECONDS = 60
# Focus moves as the page opens; it is looked for this long before the check fails.
FOCUS_SECONDS = 8

# ---- what is expected to fail for now ---------------------------------------------------------------------------
# (page, check): the checks that fail because of faults being mended. Clear an entry once its mend lands. None
# for now.
KNOWN_FAULTS = set()


def _only_words():
    words = [word.strip().lower() for word in os.environ.get("A11Y_ONLY", "").split(",")]
    return [word for word in words if word]


# The pages asked for (A11Y_ONLY); empty: all of them.
ONLY = _only_words()
DUMP = os.environ.get("A11Y_DUMP", "") not in ("", "0")


def wanted(label):
    return not ONLY or any(word in label.lower() for word in ONLY)


def chosen_pages(table):
    """The pages of the table that A11Y_ONLY asks for, each with the pages it is reached from: a shell page
    opened from a control of the page before it needs that page open first."""
    keep = set()
    for index, page in enumerate(table):
        if not wanted(page.label):
            continue
        keep.add(index)
        # The settings' own sidebar entries show once Settings is open.
        if page.title.startswith("Settings: "):
            keep.update(i for i, other in enumerate(table) if other.steps == [S("Settings")])
        back = index
        while page.window == "shell" and back > 0 and table[back].steps and table[back].steps[0][0] == "page":
            back -= 1
            keep.add(back)
    return [page for index, page in enumerate(table) if index in keep]


class Page:
    """One page of the table: where it is, how it is opened, and what only it shows."""

    def __init__(self, window, title, steps, sentinel, selection=(), region="page"):
        self.window = window  # "popover", "shell" or "setup"
        self.title = title
        # How to get there from the page before it: names of controls to activate from the keyboard, in order,
        # each ("sidebar", name) or ("page", name).
        self.steps = steps
        # (role name or None, name, exact): a control or text that only this page shows; its showing tells the
        # page is open. Never a control that can be turned off: a disabled control leaves the tree (the volume
        # while sounds are off, the hire row's "Earlier in the row" at its start).
        self.sentinel = sentinel
        # Names of the sidebar entries or page tabs that must be exposed as selected on this page.
        self.selection = selection
        self.region = region

    @property
    def label(self):
        return "%s: %s" % (self.window, self.title)


def S(name):
    return ("sidebar", name)


def P(name):
    return ("page", name)


def heading(name):
    return ("heading", name, True)


def control(name, exact=True):
    return (None, name, exact)


POPOVER_PAGES = [
    Page("popover", "Agents", [P("Agents page")], control("Meet the crew"), selection=["Agents page"]),
    Page("popover", "Code", [P("Code page")], ("page tab", "Lines", True), selection=["Code page"]),
    # The fake AWS's spend, on the popover's page for the logins of ~/.aws: its summary card.
    Page("popover", "Infra", [P("Infra page")], ("label", "AWS · ", False), selection=["Infra page"]),
]

SHELL_PAGES = [
    Page("shell", "Leaderboard", [S("Leaderboard")], control("Open all boards"), selection=["Leaderboard"]),
    Page("shell", "Dashboard", [S("Dashboard")], control("Open the web dashboard"), selection=["Dashboard"]),
    Page("shell", "Crew: Today", [S("Crew")], control("Hire someone"), selection=["Crew"]),
    Page("shell", "Crew: Hire", [S("Hire")], ("heading", "Who's ", False), selection=["Hire"]),
    Page("shell", "Crew: Calendar", [S("Calendar")], control("This week"), selection=["Calendar"]),
    Page("shell", "Crew: Digest", [S("Digest")], control("Ask for a digest"), selection=["Digest"]),
    Page("shell", "Awake: Overview", [S("Awake")], control("For a set time"), selection=["Awake"]),
    Page("shell", "Awake: Sessions", [S("Sessions")], heading("Sessions"), selection=["Sessions"]),
    Page("shell", "Awake: Agents", [S("Agents")], control("Watch Claude Code"), selection=["Agents"]),
    Page("shell", "Awake: Timer", [S("Timer")], control("Until I say", exact=False), selection=["Timer"]),
    Page("shell", "Awake: Apps", [S("Apps")], heading("While apps are open"), selection=["Apps"]),
    Page("shell", "Awake: Limits", [S("Limits")], control("Sleep when hot"), selection=["Limits"]),
    Page("shell", "Awake: Log", [S("Log")], heading("Log"), selection=["Log"]),
    Page("shell", "Clean up: Overview", [S("Clean up")], heading("Keep it small"), selection=["Clean up"]),
]
for _entry, _title in [
    ("Worktrees", "Worktrees"),
    ("Scratch", "Scratch folders"),
    ("Old versions", "Old tool versions"),
    ("npx tools", "Tools run with npx"),
    ("Automation", "Automation"),
    ("Sharing", "Shared dependencies"),
    ("History", "Session history"),
    ("File indexing", "File indexing"),
    ("Backups", "Backups"),
    ("Synced folders", "Synced folders"),
]:
    SHELL_PAGES.append(Page("shell", "Clean up: " + _entry, [S(_entry)], heading(_title), selection=[_entry]))
SHELL_PAGES += [
    Page("shell", "Infra costs", [S("Infra costs")], control("Add keys"), selection=["Infra costs"]),
    Page("shell", "Screensaver", [S("Screensaver")], control("Next design"), selection=["Screensaver"]),
    Page("shell", "Sounds", [S("Sounds")], heading("Packs"), selection=["Sounds"]),
]

SETTINGS_PAGES = [
    Page("shell", "Settings: General", [S("Settings")], control("Launch at login"), selection=["General"]),
    Page("shell", "Settings: Notifications", [S("Notifications")], control("Send a test alert"),
         selection=["Notifications"]),
    Page("shell", "Settings: Tools", [S("Tools")], control("Add tool"), selection=["Tools"]),
    Page("shell", "Settings: Account", [S("Account")], control("Manage account"), selection=["Account"]),
    Page("shell", "Settings: About", [S("About")], control("Quit Tarnwick"), selection=["About"]),
    Page("shell", "Settings: Diagnostics", [P("Diagnostics")], control("Run again"), selection=["About"]),
    Page("shell", "Settings: Back to About", [P("Back to About")], control("Quit Tarnwick"), selection=["About"]),
    Page("shell", "Settings: Logs", [P("Logs")], control("Log file"), selection=["About"]),
]

# The walk in parts, each on a desktop and with an app of its own, so that they can run side by side (A11Y_PART;
# empty: the whole walk): the popover's pages, the shell pages reached from the sidebar (a page's sub-entries
# show once it is open, so a part starts at a sidebar entry of its own) and the settings, then the setup guide,
# the crash run and the sign-out. Each: (popover pages, shell pages, whether the runs after the pages come too).
_CLEAN_UP = next(index for index, page in enumerate(SHELL_PAGES) if page.title == "Clean up: Overview")
PARTS = {
    "": (POPOVER_PAGES, SHELL_PAGES + SETTINGS_PAGES, True),
    "popover": (POPOVER_PAGES, SETTINGS_PAGES, True),
    "shell": ([], SHELL_PAGES[:_CLEAN_UP], False),
    "clean-up": ([], SHELL_PAGES[_CLEAN_UP:], False),
}
PART = os.environ.get("A11Y_PART", "")


class Transition:
    """A change inside a page, made from the keyboard: `key` on the control `control` (as a sentinel is given; None:
    the control the change before left the focus on). After it a showing control has the focus, inside (or itself)
    an object named by the new state's `title` (part of its name), which a screen reader says as the focus moves in;
    the state is checked as a page is. Then `back` returns to the page, and with `returns` the focus must come back
    to the control the change was made on (a sheet or a menu gives it back to the control that opened it).

    `before` and `back` are lists of steps, each a key name, a control (Space on it, as activate() does) or a sidebar
    entry (S(name)): `before` brings the page to where the change starts (a pager at its last page but one),
    unchecked. `back` None leaves the page as the change left it, for the next change to carry on from (a flow's
    next step); so does `carry_on` once `back` is done (a list closed, its step still showing). With `stays` the
    focus stays on the control (a combo box keeps it while its list is open): the change shows as controls that
    were not showing before, and the title names the control. With `retries` a change whose focus is found back on
    its control, enabled again, is made once more, up to that many times: a short piece of work (a check over an
    empty home) can be over before the disabled control has handed the focus on, and Qt gives the focus back to it
    once it is enabled again; a control that never hands the focus on is found back on it every time."""

    def __init__(self, label, control, key, title, back, before=(), returns=False, carry_on=False, stays=False,
                 retries=0):
        self.label = label
        self.control = control
        self.key = key
        self.title = title
        self.back = back
        self.before = before
        self.returns = returns
        self.carry_on = carry_on
        self.stays = stays
        self.retries = retries


# The hire page's stage button and its charter's, for the first tile of the row ("Hire Wren").
HIRE = ("push button", "Hire ", False)

# The page (its label) -> the changes made inside it, in turn, each brought back before the next.
TRANSITIONS = {
    "shell: Crew: Hire": [
        Transition("the charter", HIRE, "Return", "'s charter", ["Escape"]),
        # Disabled at the row's start, the back arrow hands the focus to the arrow beside it.
        Transition("the row's start", control("Earlier in the row"), "space", "Further along the row", [],
                   before=[control("Further along the row")]),
        # The charter, its model's list opened and closed, the hire, and back to Today: one flow, step by step.
        Transition("the charter again", HIRE, "Return", "'s charter", None),
        Transition("the Thinks with list", ("combo box", "Thinks with", False), "space", "Thinks with", ["Escape"],
                   returns=True, carry_on=True, stays=True),
        Transition("the done step", HIRE, "Return", " is on the crew.", None),
        Transition("back to Today", None, "Return", "Today", [S("Hire")]),
    ],
    # At the last packs "More packs" turns off and hands the focus to "Earlier packs"; at the first ones, back.
    "shell: Sounds": [
        Transition("the last packs", control("More packs"), "space", "Earlier packs", [],
                   before=[control("More packs")]),
        Transition("the first packs", control("Earlier packs"), "space", "More packs", [],
                   before=[control("Earlier packs")]),
    ],
    # While the sizes are measured again, "Check again" is off: the focus goes on to the control after it.
    "shell: Clean up: Overview": [
        Transition("a check while busy", control("Check again"), "space", "Clear automatically", [], retries=3),
    ],
    "shell: Clean up: Automation": [
        Transition("the days menu", control("Days without use", exact=False), "space", "Days without use",
                   ["Escape"], returns=True),
    ],
    "shell: Awake: Agents": [
        Transition("the quiet time menu", control("Quiet time before sleep", exact=False), "space",
                   "Quiet time before sleep", ["Escape"], returns=True),
    ],
    "shell: Settings: Tools": [
        Transition("the Add-tool sheet", control("Add tool"), "space", "Add a tool", ["Escape"], returns=True),
    ],
}

# Settings' button that opens the setup guide again: the name it had, and the label it shows.
RUN_GUIDE_AGAIN = ("Run the setup guide again", "Open guide")
# The setup guide's steps are read from the guide itself ("Step N of M"), see walk_setup().
# The footer buttons that lead on from a step, the first found taken.
GO_ON = ("Continue", "Not now", "Done", "Start monitoring")
# What signing out asks, in a dialog of its own, and its safe answer.
SIGN_OUT_QUESTION = "Remove telemetry config?"
SIGN_OUT_SAFE = "Keep"


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = []  # (page, check, detail)
        self.expected = []  # (page, check, detail)
        self.fixed = []  # (page, check)

    def record(self, page, check, problems):
        known = (page, check) in KNOWN_FAULTS
        if not problems:
            self.passed += 1
            if known:
                self.fixed.append((page, check))
                print("  PASS  %-10s (listed in KNOWN_FAULTS: it passes now, clear the entry)" % check)
            else:
                print("  PASS  %s" % check)
            return
        detail = "; ".join(problems[:6]) + (" (and %d more)" % (len(problems) - 6) if len(problems) > 6 else "")
        if known:
            self.expected.append((page, check, detail))
            print("  XFAIL %-10s %s" % (check, detail))
        else:
            self.failed.append((page, check, detail))
            print("  FAIL  %-10s %s" % (check, detail))


class Walk:
    def __init__(self, session, tree):
        self.session = session
        self.t = tree
        self.pyatspi = tree.pyatspi
        self.results = Results()
        self.app = None
        self.sentinels = {}  # window kind -> [sentinel]

    # ---- finding things ---------------------------------------------------------------------------------------

    def window(self, kind, timeout=OPEN_SECONDS):
        """The showing window of that kind: the popover and the shell are both titled "Tarnwick" and told apart
        by their size (the popover is a narrow column)."""

        def find():
            for node in self.t.windows(self.app):
                if not node.showing or node.extents is None:
                    continue
                if kind == "setup" and node.name == "Tarnwick Setup":
                    return node
                if kind == "dialog" and node.name == SIGN_OUT_QUESTION:
                    return node
                if node.name == "Tarnwick" and kind in ("popover", "shell"):
                    narrow = node.extents[2] < 500
                    if narrow == (kind == "popover"):
                        return node
            return None

        return desktop_session.wait_for(find, timeout, "the %s window" % kind, interval=0.3)

    def sidebar_right(self, nodes):
        """The right edge of the shell's sidebar: its "Hide the sidebar" button's."""
        for node in nodes:
            if node.showing and node.name == "Hide the sidebar" and node.extents:
                return node.extents[0] + node.extents[2]
        return None

    def in_region(self, node, region, sidebar_right):
        if sidebar_right is None or node.extents is None:
            return region != "sidebar"
        centre = node.extents[0] + node.extents[2] / 2
        return centre < sidebar_right if region == "sidebar" else centre > sidebar_right

    def control_named(self, nodes, where, name, sidebar_right):
        # A tuple names a control that may go by either name (its label as shown, or a longer one).
        names = name if isinstance(name, tuple) else (name,)
        matches = [
            node
            for node in nodes
            if node.showing and node.name in names and node.role in self.t.CONTROL_ROLES
            and self.in_region(node, where, sidebar_right)
        ]
        return matches[0] if matches else None

    def matches_sentinel(self, node, sentinel):
        role, name, exact = sentinel
        if not node.showing or (role is not None and node.role_name != role):
            return False
        return node.name == name if exact else name in node.name

    # ---- the keyboard ------------------------------------------------------------------------------------------

    def activate(self, kind, where, name, key="space"):
        """Puts the focus on the control, as Tab would, and presses Space (a button's key) on it."""

        def find():
            nodes = self.t.snapshot(self.window(kind).accessible)
            return self.control_named(nodes, where, name, self.sidebar_right(nodes))

        target = desktop_session.wait_for(find, OPEN_SECONDS, "%r on the %s window" % (name, kind), interval=0.3)
        self.t.grab_focus(target)
        desktop_session.wait_for(
            lambda: self.t.Node(target.accessible, (), 0).focused, 15, "the focus on %r" % (name,), interval=0.1
        )
        self.t.key(key)

    def wait_for_page(self, page):
        def shown():
            nodes = self.t.snapshot(self.window(page.window).accessible)
            return nodes if any(self.matches_sentinel(node, page.sentinel) for node in nodes) else None

        return desktop_session.wait_for(shown, OPEN_SECONDS, "the page %s" % page.label, interval=0.3)

    def focused_object(self, timeout=FOCUS_SECONDS):
        def find():
            for window in self.t.windows(self.app):
                if not window.showing:
                    continue
                for node in self.t.snapshot(window.accessible, showing_only=True):
                    if node.focused and node.showing and node.depth > 0:
                        return node
            return None

        try:
            return desktop_session.wait_for(find, timeout, "a focused object", interval=0.3)
        except desktop_session.SessionError:
            return None

    # ---- the checks --------------------------------------------------------------------------------------------

    def check_page(self, page, nodes, others):
        print("%s" % page.label, flush=True)
        if DUMP:
            for node in nodes:
                if node.showing or node.depth == 0:
                    print("    " + "  " * node.depth + node.describe())
        window = nodes[0]
        sidebar_right = self.sidebar_right(nodes) if page.window == "shell" else None
        showing = [node for node in nodes[1:] if node.showing]

        outside = []
        wx, wy, ww, wh = window.extents
        for node in showing:
            if node.extents is None or node.extents[2] <= 0 or node.extents[3] <= 0:
                continue
            x, y, w, h = node.extents
            if x >= wx + ww or y >= wy + wh or x + w <= wx or y + h <= wy:
                outside.append(node.describe())
        self.results.record(page.label, "bounds", outside)

        foreign = []
        for other in others:
            if other.sentinel == page.sentinel:
                continue
            for node in showing:
                if self.matches_sentinel(node, other.sentinel):
                    foreign.append("%s (of %s)" % (node.describe(), other.title))
        self.results.record(page.label, "foreign", foreign)

        # A control, a text a reader lands in, or anything that offers an action, with nothing to call it by (a
        # combo's own text field, a scroll indicator).
        unnamed = [
            node.describe()
            for node in showing
            if not node.name.strip()
            and (
                node.role in self.t.CONTROL_ROLES
                or node.role in (self.pyatspi.ROLE_TEXT, self.pyatspi.ROLE_UNKNOWN)
                or self.t.actions(node)
            )
        ]
        self.results.record(page.label, "names", unnamed)

        if page.selection:
            problems = []
            for name in page.selection:
                where = "sidebar" if page.window == "shell" else "page"
                candidates = [
                    node for node in showing if node.name == name and self.in_region(node, where, sidebar_right)
                ]
                if not candidates:
                    problems.append("no %r" % name)
                    continue
                good = [
                    node
                    for node in candidates
                    if node.role in SELECTION_ROLES
                    and (node.has(self.pyatspi.STATE_SELECTED) or node.has(self.pyatspi.STATE_CHECKED))
                ]
                if not good:
                    problems.append("%s is not exposed as the selected one" % candidates[0].describe())
            self.results.record(page.label, "selection", problems)

        # Body text is read as a static text with a name, or as the description of the control it explains (a
        # card's caption): a sentence, not a hint of what the control does ("Opens its page").
        body = [
            node
            for node in showing
            if (
                (node.role in BODY_ROLES and node.name.strip() and not node.has(self.pyatspi.STATE_EDITABLE))
                or (node.role in self.t.CONTROL_ROLES and node.description.strip().endswith("."))
            )
            and (page.window != "shell" or self.in_region(node, "page", sidebar_right))
        ]
        self.results.record(page.label, "body", [] if body else ["no static text with a name on the page"])

        focus = self.focused_object()
        self.results.record(page.label, "focus", [] if focus else ["nothing has the focus"])

    # ---- the walk ---------------------------------------------------------------------------------------------

    def open_and_check(self, page, table):
        try:
            for where, name in page.steps:
                self.activate(page.window, where, name)
            self.wait_for_page(page)
        except desktop_session.SessionError as failure:
            # The rest of the table still runs: each page is opened from the sidebar or its own page.
            print("%s" % page.label, flush=True)
            self.results.record(page.label, "open", [str(failure)])
            try:
                self.dump(page.window)
            except desktop_session.SessionError:
                pass
            return
        self.results.record(page.label, "open", [])
        # The page is shown: give its parts that load in steps the time to settle on one picture.
        time.sleep(1)
        nodes = self.t.snapshot(self.window(page.window).accessible)
        self.check_page(page, nodes, table)
        self.check_transitions(page)

    def control_on_page(self, page, sentinel, timeout=OPEN_SECONDS):
        """The first showing control of the page's region that matches the sentinel, once there is one."""

        def find():
            nodes = self.t.snapshot(self.window(page.window).accessible)
            sidebar_right = self.sidebar_right(nodes) if page.window == "shell" else None
            for node in nodes:
                if (
                    self.matches_sentinel(node, sentinel) and self.in_region(node, page.region, sidebar_right)
                    and (sentinel[0] is not None or node.role in self.t.CONTROL_ROLES)
                ):
                    return node
            return None

        return desktop_session.wait_for(find, timeout, "%r on the page" % (sentinel[1],), interval=0.3)

    def focus_on(self, target):
        self.t.grab_focus(target)
        desktop_session.wait_for(
            lambda: self.t.Node(target.accessible, (), 0).focused, 15, "the focus on %r" % target.name, interval=0.1
        )

    def dump(self, kind):
        """With A11Y_DUMP, what is showing in the window now: what a check that failed met instead."""
        if DUMP:
            for node in self.t.snapshot(self.window(kind).accessible, showing_only=True):
                print("    " + "  " * node.depth + node.describe())

    def focused_in(self, kind):
        """The window's objects, and the one that holds the focus: the innermost focused one (Qt also says a focus
        scope around the focus is focused)."""
        nodes = self.t.snapshot(self.window(kind).accessible)
        focused = [node for node in nodes if node.focused and node.showing and node.depth > 0]
        return nodes, (max(focused, key=lambda node: len(node.path)) if focused else None)

    def settled_focus(self, kind):
        """The window's objects and its focus once the focus has stayed on one object for a second (a change may
        pass it on more than once: a page that appears, then the control it puts it on)."""
        last = None
        steady = 0
        deadline = time.monotonic() + OPEN_SECONDS
        while time.monotonic() < deadline:
            current, focus = self.focused_in(kind)
            key = (focus.path, focus.name) if focus is not None else None
            steady = steady + 1 if key == last else 0
            last = key
            if steady >= 3:
                return current, focus
            time.sleep(0.3)
        return self.focused_in(kind)

    def do_steps(self, page, steps):
        """Each step in turn: a key name is pressed, a sidebar entry is activated, a control gets the focus and
        Space."""
        for step in steps:
            if isinstance(step, str):
                self.t.key(step)
            elif len(step) == 2:
                self.activate(page.window, *step)
            else:
                self.focus_on(self.control_on_page(page, step))
                self.t.key("space")
            # The step's change shows before the next one looks for its control.
            time.sleep(0.5)

    def make_change(self, page, change, target):
        """Presses the change's key on `target` and waits for the focus to settle: the window's objects and its focus,
        or None (recorded) when it did not move or was dropped. See Transition's `retries`."""
        label = "%s, %s" % (page.label, change.label)
        for attempt in range(change.retries + 1):
            showing_before = {
                (node.path, node.name) for node in self.focused_in(page.window)[0]
                if node.showing and node.role in self.t.CONTROL_ROLES
            }
            self.t.key(change.key)

            def arrived():
                current, focused = self.focused_in(page.window)
                if focused is None:
                    return None
                on_target = focused.path == target.path and focused.name == target.name
                if not change.stays:
                    return None if on_target else (current, focused)
                appeared = [
                    node for node in current
                    if node.showing and node.role in self.t.CONTROL_ROLES
                    and (node.path, node.name) not in showing_before and node.name != target.name
                ]
                return (current, focused) if on_target and appeared else None

            try:
                desktop_session.wait_for(arrived, OPEN_SECONDS,
                                         "the list to open" if change.stays else "the focus to move", interval=0.3)
                current, focus = self.settled_focus(page.window)
                if focus is None:
                    raise desktop_session.SessionError("the focus was dropped")
            except desktop_session.SessionError as failure:
                self.results.record(label, "focus", [str(failure)])
                self.dump(page.window)
                return None
            back = focus.path == target.path and focus.name == target.name and focus.enabled
            if change.stays or not back or attempt == change.retries:
                return current, focus
            print("  the focus is back on %r, enabled again: once more" % target.name, flush=True)
        return None

    def check_transitions(self, page):
        for change in TRANSITIONS.get(page.label, []):
            label = "%s, %s" % (page.label, change.label)
            print(label, flush=True)
            try:
                self.do_steps(page, change.before)
                if change.control is None:
                    target = self.focused_in(page.window)[1]
                    if target is None:
                        raise desktop_session.SessionError("nothing holds the focus to go on from")
                else:
                    target = self.control_on_page(page, change.control)
                    self.focus_on(target)
            except desktop_session.SessionError as failure:
                self.results.record(label, "open", [str(failure)])
                continue
            settled = self.make_change(page, change, target)
            if settled is None:
                continue
            current, focus = settled
            # The title is said as the focus comes in: it names the focused object or one it lies in.
            titled = [
                node
                for node in current
                if node.showing and len(node.path) <= len(focus.path) and focus.path[: len(node.path)] == node.path
                and change.title in node.name
            ]
            self.results.record(
                label, "focus", [] if titled else ["%s lies in nothing named by %r" % (focus.describe(), change.title)]
            )
            check = Page(page.window, page.title + ", " + change.label, [], (None, focus.name, True))
            self.check_page(check, current, [])
            if change.back is None:
                continue
            try:
                self.do_steps(page, change.back)
                if not change.carry_on:
                    self.wait_for_page(page)
            except desktop_session.SessionError as failure:
                self.results.record(label, "back", [str(failure)])
                continue
            if change.returns:

                def returned():
                    focused = self.focused_in(page.window)[1]
                    return focused is not None and focused.path == target.path and focused.name == target.name

                try:
                    desktop_session.wait_for(returned, FOCUS_SECONDS, "the focus back on %r" % target.name,
                                             interval=0.3)
                    self.results.record(label, "back", [])
                except desktop_session.SessionError as failure:
                    focused = self.focused_in(page.window)[1]
                    self.results.record(label, "back", ["%s (it is on %s)" % (
                        failure, focused.describe() if focused else "nothing")])

    def walk_table(self, table):
        for page in chosen_pages(table):
            self.open_and_check(page, table)

    def walk_setup(self):
        """Each step of the setup guide, from the first shown to the last, with Continue."""
        seen = []
        for _ in range(16):
            window = self.window("setup")
            nodes = self.t.snapshot(window.accessible)
            step = [node.name for node in nodes if node.showing and node.name.startswith("Step ")]
            titles = [node.name for node in nodes if node.showing and node.role == self.pyatspi.ROLE_HEADING]
            title = "%s (%s)" % (titles[0] if titles else "untitled", step[0] if step else "no step number")
            seen.append(title)
            page = Page("setup", title, [], None)
            page.sentinel = ("label", step[0], True) if step else (None, title, True)
            self.check_page(page, nodes, [])
            # The step's title is said as the focus comes in: the focus lies in (or on) the object it names.
            if titles:
                current = self.t.snapshot(self.window("setup").accessible)
                focus = [node for node in current if node.focused and node.showing and node.depth > 0]
                inside = focus and any(
                    node.name == titles[0] and node.role != self.pyatspi.ROLE_HEADING
                    and focus[0].path[: len(node.path)] == node.path
                    for node in current
                )
                self.results.record(
                    page.label, "title",
                    [] if inside else ["%s lies in nothing named %r" % (
                        focus[0].describe() if focus else "nothing focused", titles[0])])
            # The footer's way on: Continue where the step offers it, else its "Not now" (a step whose primary
            # button sets something up, as "Use these sounds" does), else the last step's own button.
            buttons = {
                node.name: node for node in nodes if node.showing and node.role in self.t.CONTROL_ROLES
            }
            go_on = [buttons[name] for name in GO_ON if name in buttons]
            if not go_on:
                break
            previous = step[0] if step else title
            self.t.grab_focus(go_on[0])
            self.t.key("space")

            def moved():
                try:
                    current = self.t.snapshot(self.window("setup", timeout=5).accessible)
                except desktop_session.SessionError:
                    return "closed"
                names = [node.name for node in current if node.showing and node.name.startswith("Step ")]
                return "moved" if names and names[0] != previous else None

            try:
                if desktop_session.wait_for(moved, OPEN_SECONDS, "the next setup step", interval=0.3) == "closed":
                    break
            except desktop_session.SessionError as failure:
                # What the step shows instead (a problem it reports, a button that stayed off) tells why.
                self.results.record(page.label, "next", ["%s after %r" % (failure, go_on[0].name)])
                self.dump("setup")
                break
            self.results.record(page.label, "next", [])
        return seen

    def crash_run(self):
        """The guide again from Settings, closed with Alt+F4; the popover, Tab around it, Return on "Open
        Tarnwick": the app must still be there."""
        print("crash run: setup guide closed with Alt+F4, then Tab around the popover", flush=True)
        problems = []
        self.activate("shell", "sidebar", "Settings")
        self.activate("shell", "sidebar", "General")
        self.activate("shell", "page", RUN_GUIDE_AGAIN)
        self.window("setup")
        self.t.key("F4", self.t.MOD_ALT)

        def guide_closed():
            return not any(
                node.showing and node.name == "Tarnwick Setup" for node in self.t.windows(self.app)
            ) or not self.session.app_alive()

        desktop_session.wait_for(guide_closed, OPEN_SECONDS, "the setup guide to close")
        if self.session.app_alive():
            self.session.activate_tray(self.item)
            popover = self.window("popover")
            for _ in range(40):
                if not self.session.app_alive():
                    break
                self.t.key("Tab")
                time.sleep(0.05)
            if self.session.app_alive():
                nodes = self.t.snapshot(popover.accessible)
                target = self.control_named(nodes, "page", "Open Tarnwick", None)
                if target is None:
                    problems.append('no "Open Tarnwick" on the popover')
                else:
                    self.t.grab_focus(target)
                    time.sleep(0.5)
                    self.t.key("Return")
                    try:
                        self.window("shell")
                    except desktop_session.SessionError:
                        problems.append('Return on "Open Tarnwick" did not open the window')
        # A crash may take a moment to end the process: the app must still answer after a while.
        time.sleep(3)
        if not self.session.app_alive():
            problems.append("the app ended (status %s)" % self.session.app.returncode)
        self.results.record("crash run", "alive", problems)

    def sign_out_run(self):
        """Sign out from Settings › Account: the question that follows is a dialog named by it, with the focus on its
        safe button and each button's text said once; Escape answers with that button and the app lives on."""
        label = "sign out: the confirmation dialog"
        print(label, flush=True)
        try:
            self.activate("shell", "sidebar", "Settings")
            self.activate("shell", "sidebar", "Account")
            self.activate("shell", "page", "Sign out")
            self.window("dialog")
            current, focus = self.settled_focus("dialog")
        except desktop_session.SessionError as failure:
            self.results.record(label, "open", [str(failure)])
            return
        self.results.record(label, "open", [])
        showing = [node for node in current if node.showing]
        named = [node for node in showing if node.role == self.pyatspi.ROLE_DIALOG and node.name == SIGN_OUT_QUESTION]
        self.results.record(label, "named", [] if named else ["no dialog named %r" % SIGN_OUT_QUESTION])
        safe = focus is not None and focus.role == self.pyatspi.ROLE_PUSH_BUTTON and focus.name == SIGN_OUT_SAFE
        self.results.record(label, "focus", [] if safe else ["the focus is on %s, not on %r" % (
            focus.describe() if focus else "nothing", SIGN_OUT_SAFE)])
        # A button says its text; a label inside it saying it again makes a reader say it twice.
        twice = [
            node.describe()
            for button in showing if button.role == self.pyatspi.ROLE_PUSH_BUTTON
            for node in showing
            if len(node.path) > len(button.path) and node.path[: len(button.path)] == button.path
            and node.name == button.name
        ]
        self.results.record(label, "buttons", twice)
        self.check_page(Page("dialog", label, [], (None, SIGN_OUT_QUESTION, True)), current, [])
        self.t.key("Escape")

        def closed():
            return not any(node.showing and node.name == SIGN_OUT_QUESTION for node in self.t.windows(self.app))

        problems = []
        try:
            desktop_session.wait_for(closed, OPEN_SECONDS, "the dialog to close after Escape", interval=0.3)
        except desktop_session.SessionError as failure:
            problems.append(str(failure))
        time.sleep(1)
        if not self.session.app_alive():
            problems.append("the app ended (status %s)" % self.session.app.returncode)
        self.results.record(label, "answer", problems)

    def run(self):
        self.session.start_app()
        self.item = self.session.tray_item()
        self.app = self.t.application(OPEN_SECONDS)

        popover, shell, rest = PARTS[PART]
        self.session.activate_tray(self.item)
        self.window("popover")
        self.walk_table(popover)

        self.activate("popover", "page", "Open Tarnwick", key="Return")
        self.window("shell")
        print("shell window open", flush=True)
        self.results.record("shell window", "focus", [] if self.focused_object() else ["nothing has the focus"])
        # Every page of the shell is another's foreign, whichever part walks it.
        everything = SHELL_PAGES + SETTINGS_PAGES
        for page in chosen_pages(shell):
            self.open_and_check(page, everything)

        if rest and wanted("setup"):
            self.setup_run()
        if rest and wanted("crash"):
            self.crash_run()
        # Last: it signs the app out.
        if rest and wanted("sign out"):
            self.sign_out_run()

    def setup_run(self):
        self.activate("shell", "sidebar", "Settings")
        self.activate("shell", "sidebar", "General")
        self.activate("shell", "page", RUN_GUIDE_AGAIN)
        self.window("setup")
        steps = self.walk_setup()
        print("setup steps: " + ", ".join(steps), flush=True)
        # The guide's last step closes it, or it is closed here.
        if any(node.showing and node.name == "Tarnwick Setup" for node in self.t.windows(self.app)):
            self.t.key("Escape")
        if not any(node.showing and node.name == "Tarnwick" for node in self.t.windows(self.app)):
            self.session.activate_tray(self.item)
            self.activate("popover", "page", "Open Tarnwick", key="Return")
        self.window("shell")


SELECTION_ROLES = set()
BODY_ROLES = set()


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    missing = desktop_session.missing_tools()
    if missing:
        print("SKIP: the desktop for this test lacks %s (scripts/install-deps.sh installs it)" % ", ".join(missing))
        return 77

    def out_of_time(signum, frame):
        raise TimeoutError("the run took longer than %d s" % TOTAL_SECONDS)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(143))
    signal.alarm(TOTAL_SECONDS)

    if PART not in PARTS:
        print("A11Y_PART is one of: %s" % ", ".join(sorted(part for part in PARTS if part)), file=sys.stderr)
        return 2
    session = desktop_session.DesktopSession(argv[1], argv[2])
    status = 1
    try:
        session.start()
        # pyatspi connects to the accessibility bus of the test's own session as it loads.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.bus_address
        os.environ["DISPLAY"] = session.display
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import a11y_tree

        # A sanitizer build answers slowly while it loads a page: calls wait as long as a page may take.
        a11y_tree.pyatspi.setTimeout(30000, 60000)
        global SELECTION_ROLES, BODY_ROLES
        pyatspi = a11y_tree.pyatspi
        SELECTION_ROLES = {
            pyatspi.ROLE_PAGE_TAB,
            pyatspi.ROLE_RADIO_BUTTON,
            pyatspi.ROLE_LIST_ITEM,
            pyatspi.ROLE_RADIO_MENU_ITEM,
        }
        BODY_ROLES = {
            pyatspi.ROLE_LABEL,
            pyatspi.ROLE_STATIC,
            pyatspi.ROLE_PARAGRAPH,
            pyatspi.ROLE_TEXT,
            pyatspi.ROLE_CAPTION,
        }
        walk = Walk(session, a11y_tree)
        try:
            walk.run()
        finally:
            results = walk.results
            print()
            for page, check, detail in results.failed:
                print("FAILED %s / %s: %s" % (page, check, detail))
            for page, check in results.fixed:
                print("NOW PASSES (clear it from KNOWN_FAULTS): %s / %s" % (page, check))
            print("%d expected failures (KNOWN_FAULTS)" % len(results.expected))
            print("%d passed, %d failed" % (results.passed, len(results.failed)))
        status = 0 if not results.failed else 1
    except BaseException:
        traceback.print_exc()
        status = 1
    finally:
        signal.alarm(0)
        if status != 0:
            print("---- the app's output (last part) ----")
            print(session.read_log("app"))
        if session.app is not None and session.app.poll() is not None and session.app.returncode not in (0, None):
            print("the app ended with status %s" % session.app.returncode)
            status = 1
        session.stop()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
