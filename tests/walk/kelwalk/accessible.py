"""Kel as a screen reader sees it: its accessibility tree on the AT-SPI bus, read afresh at each
look, and its controls pressed through their actions."""

import time

import pyatspi

from .failure import WalkFailure

# What a user operates or must be told about: each needs a name a screen reader can say.
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "slider", "spin button",
    "scroll bar", "text", "entry", "password text", "combo box", "progress bar", "link",
    "menu item", "page tab", "image", "dialog", "alert", "list", "list item", "table",
}
POLL_SECONDS = 0.1


class Node:
    """One accessible as seen at one look."""

    def __init__(self, accessible, depth):
        self.accessible = accessible
        self.depth = depth
        self.role = accessible.getRoleName()
        self.name = accessible.name or ""
        self.description = accessible.description or ""
        self.showing = accessible.getState().contains(pyatspi.STATE_SHOWING)

    def __repr__(self):
        return f"{'  ' * self.depth}{self.role} {self.name!r}" + (
            f" ({self.description!r})" if self.description else "")


class Look:
    """The part of the tree on screen at one moment, in document order."""

    def __init__(self, nodes):
        self.nodes = nodes

    def all(self, role=None, name=None):
        return [n for n in self.nodes if (role is None or n.role == role)
                and (name is None or n.name == name)]

    def first(self, role=None, name=None):
        found = self.all(role, name)
        return found[0] if found else None

    def has(self, role=None, name=None):
        return self.first(role, name) is not None

    def within(self, node):
        """The nodes below `node` (a dialog, a screen)."""
        start = self.nodes.index(node)
        inner = []
        for other in self.nodes[start + 1:]:
            if other.depth <= node.depth:
                break
            inner.append(other)
        return Look(inner)

    def unnamed(self):
        return [n for n in self.nodes if n.role in NAMED_ROLES and not n.name.strip()]

    def __str__(self):
        return "\n".join(repr(n) for n in self.nodes)


class Kel:
    """The accessible application of one running Kel, found by its process id."""

    def __init__(self, pid):
        self.pid = pid

    def _application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            try:
                if application is not None and application.get_process_id() == self.pid:
                    return application
            except Exception:  # an application that left meanwhile
                continue
        return None

    def look(self):
        """The tree as it is now, or None while Kel is not on the bus or does not answer."""
        application = self._application()
        if application is None:
            return None
        # Kel tells the bus of its changes, but a cached child can outlive its widget: read
        # everything afresh.
        application.clearCache()
        nodes = []
        try:
            self._collect(application, 0, nodes)
        except Exception:  # a widget went away while its tree was read: look again
            return None
        return Look(nodes)

    def _collect(self, accessible, depth, nodes):
        node = Node(accessible, depth)
        if depth > 0 and not node.showing:
            return
        nodes.append(node)
        for index in range(accessible.childCount):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                self._collect(child, depth + 1, nodes)

    def wait_until(self, what, predicate, timeout=30):
        """Looks until `predicate(look)` gives something true, and returns that."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            look = self.look()
            if look is not None:
                last = look
                found = predicate(look)
                if found:
                    return found
            if time.monotonic() > deadline:
                raise WalkFailure(f"timed out waiting for {what}; last look:\n{last}")
            time.sleep(POLL_SECONDS)

    def wait_for(self, role, name, timeout=30, within=None):
        """The node of that role and name once it is on screen."""
        def found(look):
            scope = look.within(within(look)) if within else look
            return scope.first(role, name)
        return self.wait_until(f"{role} {name!r}", found, timeout)

    def wait_gone(self, role, name, timeout=30):
        self.wait_until(f"{role} {name!r} to go", lambda look: not look.has(role, name), timeout)

    @staticmethod
    def do(node, action_name="Press"):
        action = node.accessible.queryAction()
        for index in range(action.nActions):
            if action.getName(index) == action_name:
                action.doAction(index)
                return
        raise WalkFailure(f"{node!r} has no action {action_name}")

    def press(self, name, role="push button", timeout=30):
        self.do(self.wait_for(role, name, timeout))

    @staticmethod
    def type_text(node, text):
        node.accessible.queryEditableText().setTextContents(text)

    @staticmethod
    def value(node):
        return node.accessible.queryValue().currentValue

    @staticmethod
    def keys(display, *keysym_names):
        """Holds the keys down in order and lets them go in reverse, as a hand on the keyboard;
        through the accessibility bus, as a screen reader sends keys."""
        codes = [display.keycode(name) for name in keysym_names]
        for code in codes:
            pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESS)
        for code in reversed(codes):
            pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_RELEASE)
