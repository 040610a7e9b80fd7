"""The app's accessibility tree as a screen reader sees it through at-spi (pyatspi), read into plain snapshots
so that each check works on one consistent picture, and the keyboard as a screen-reader user drives it.

Import only once DBUS_SESSION_BUS_ADDRESS and DISPLAY name the test's own desktop: pyatspi connects to the
accessibility bus of that session as it loads."""

import time

import pyatspi

APP_NAME = "Tarnwick"
# A walk never goes deeper or wider than this: a runaway tree is a failure of its own, not a hang.
MAX_DEPTH = 80
MAX_NODES = 20000

# The roles a user operates, each of which needs a name to be spoken.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON: "push button",
    pyatspi.ROLE_TOGGLE_BUTTON: "toggle button",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_RADIO_BUTTON: "radio button",
    pyatspi.ROLE_PAGE_TAB: "page tab",
    pyatspi.ROLE_COMBO_BOX: "combo box",
    pyatspi.ROLE_MENU_ITEM: "menu item",
    pyatspi.ROLE_CHECK_MENU_ITEM: "check menu item",
    pyatspi.ROLE_RADIO_MENU_ITEM: "radio menu item",
    pyatspi.ROLE_ENTRY: "text entry",
    pyatspi.ROLE_PASSWORD_TEXT: "password text",
    pyatspi.ROLE_SLIDER: "slider",
    pyatspi.ROLE_SPIN_BUTTON: "spin button",
    pyatspi.ROLE_LINK: "link",
    pyatspi.ROLE_LIST_ITEM: "list item",
    # Dragged, and moved with the arrow keys: it says what it scrolls.
    pyatspi.ROLE_SCROLL_BAR: "scroll bar",
}
# The roles of text that is read, not operated.
TEXT_ROLES = {
    pyatspi.ROLE_LABEL,
    pyatspi.ROLE_STATIC,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PARAGRAPH,
    pyatspi.ROLE_HEADING,
    pyatspi.ROLE_CAPTION,
}
WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW, pyatspi.ROLE_ALERT}


class Node:
    """One object of the tree as it was when read."""

    __slots__ = ("accessible", "role", "role_name", "name", "description", "states", "extents", "path", "depth")

    def __init__(self, accessible, path, depth):
        self.accessible = accessible
        self.path = path
        self.depth = depth
        try:
            self.role = accessible.getRole()
            self.role_name = accessible.getRoleName()
            self.name = accessible.name or ""
            self.description = accessible.description or ""
            state_set = accessible.getState()
            self.states = set(state_set.getStates())
        except Exception:  # an object that went away while it was read
            self.role, self.role_name, self.name, self.description, self.states = None, "gone", "", "", set()
        self.extents = None
        if pyatspi.STATE_SHOWING in self.states:
            try:
                box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                self.extents = (box.x, box.y, box.width, box.height)
            except Exception:
                pass

    @property
    def showing(self):
        return pyatspi.STATE_SHOWING in self.states

    @property
    def focused(self):
        return pyatspi.STATE_FOCUSED in self.states

    @property
    def enabled(self):
        return pyatspi.STATE_ENABLED in self.states or pyatspi.STATE_SENSITIVE in self.states

    def has(self, state):
        return state in self.states

    def describe(self):
        states = ",".join(
            sorted(pyatspi.stateToString(s) for s in self.states if s in _INTERESTING_STATES)
        )
        where = "" if self.extents is None else " @%d,%d %dx%d" % self.extents
        return "%s %r [%s]%s%s" % (
            self.role_name,
            self.name,
            states,
            where,
            (" desc=%r" % self.description) if self.description else "",
        )


_INTERESTING_STATES = {
    pyatspi.STATE_SHOWING,
    pyatspi.STATE_FOCUSED,
    pyatspi.STATE_FOCUSABLE,
    pyatspi.STATE_SELECTED,
    pyatspi.STATE_CHECKED,
    pyatspi.STATE_ENABLED,
    pyatspi.STATE_EXPANDED,
    pyatspi.STATE_ACTIVE,
    pyatspi.STATE_EDITABLE,
}


def application(timeout=60):
    """The app's accessible, once it is on the accessibility bus."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            try:
                child = desktop.getChildAtIndex(index)
                if child is not None and child.name in (APP_NAME, APP_NAME.lower()):
                    return child
            except Exception:
                continue
        time.sleep(0.2)
    raise AssertionError("the app never appeared on the accessibility bus")


def windows(app):
    found = []
    for index in range(app.childCount):
        try:
            child = app.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            found.append(Node(child, (index,), 0))
    return found


def snapshot(root, showing_only=False):
    """Every object under root (root included), depth first in reading order."""
    nodes = []
    stack = [(root, (), 0)]
    while stack:
        accessible, path, depth = stack.pop()
        node = Node(accessible, path, depth)
        nodes.append(node)
        if len(nodes) > MAX_NODES:
            raise AssertionError("more than %d objects under %s" % (MAX_NODES, Node(root, (), 0).describe()))
        if depth >= MAX_DEPTH or (showing_only and not node.showing and depth > 0):
            continue
        try:
            count = accessible.childCount
        except Exception:
            continue
        children = []
        for index in range(count):
            try:
                child = accessible.getChildAtIndex(index)
            except Exception:
                continue
            if child is not None:
                children.append((child, path + (index,), depth + 1))
        stack.extend(reversed(children))
    return nodes


def dump(root, showing_only=True, out=print):
    for node in snapshot(root, showing_only):
        out("  " * node.depth + node.describe())


def active_window(app):
    for window in windows(app):
        if window.has(pyatspi.STATE_ACTIVE):
            return window
    return None


def window_named(app, name):
    for window in windows(app):
        if window.name == name and window.showing:
            return window
    return None


def focused(nodes):
    return [node for node in nodes if node.focused]


def find(nodes, name=None, role=None, showing=True, contains=False):
    result = []
    for node in nodes:
        if showing and not node.showing:
            continue
        if role is not None and node.role not in (role if isinstance(role, (set, tuple, list)) else {role}):
            continue
        if name is not None:
            if contains and name not in node.name:
                continue
            if not contains and node.name != name:
                continue
        result.append(node)
    return result


# ---- the keyboard ---------------------------------------------------------------------------------------------

MOD_SHIFT = 1 << 0
MOD_CONTROL = 1 << 2
MOD_ALT = 1 << 3


def key(keysym_name, modifiers=0):
    """One key press and release, as typed on the keyboard (through the registry's XTest)."""
    keysym = _keysym(keysym_name)
    if modifiers:
        pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_LOCKMODIFIERS)
    try:
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    finally:
        if modifiers:
            pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_UNLOCKMODIFIERS)


_KEYSYMS = {
    "Tab": 0xFF09,
    "ISO_Left_Tab": 0xFE20,
    "Return": 0xFF0D,
    "KP_Enter": 0xFF8D,
    "Escape": 0xFF1B,
    "space": 0x0020,
    "Down": 0xFF54,
    "Up": 0xFF52,
    "Left": 0xFF51,
    "Right": 0xFF53,
    "Home": 0xFF50,
    "End": 0xFF57,
    "F4": 0xFFC1,
}


def _keysym(name):
    if name in _KEYSYMS:
        return _KEYSYMS[name]
    if len(name) == 1:
        return ord(name)
    raise KeyError(name)


def press(node):
    """The control's first action (Qt: "Press", "Toggle" ...), as a screen reader's activation does it."""
    action = node.accessible.queryAction()
    if action.nActions < 1:
        raise AssertionError("no action on " + node.describe())
    action.doAction(0)


def grab_focus(node):
    return node.accessible.queryComponent().grabFocus()


def actions(node):
    try:
        action = node.accessible.queryAction()
    except Exception:
        return []
    return [action.getName(index) for index in range(action.nActions)]
