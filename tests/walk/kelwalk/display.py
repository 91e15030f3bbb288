"""A virtual X display of its own, its screenshots, and what a window manager would send."""

import os
import subprocess

from Xlib import X, XK, display as xdisplay, protocol

from .failure import WalkFailure


class Display:
    def __init__(self, width, height):
        read_end, write_end = os.pipe()
        # -displayfd: the server picks a free display itself, so that walks run side by side.
        self._server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self._server.kill()
            raise WalkFailure("Xvfb did not start")
        self.name = ":" + number
        self.width, self.height = width, height
        self._x = xdisplay.Display(self.name)

    def close(self):
        self._x.close()
        self._server.terminate()
        self._server.wait(10)

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True)

    def pixel(self, path, x, y):
        """The (red, green, blue) of a pixel of a saved screenshot."""
        out = subprocess.run(["convert", path, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                              f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                              "info:"], check=True, capture_output=True, text=True).stdout
        return tuple(int(part) for part in out.split(","))

    def mapped_window_titled(self, title):
        """The id of a shown top-level window with that title, or None."""
        for window in self._x.screen().root.query_tree().children:
            try:
                if (window.get_wm_name() == title
                        and window.get_attributes().map_state == X.IsViewable):
                    return window.id
            except Exception:  # a window that went away while looked at
                continue
        return None

    def ask_to_close(self, window_id):
        """What a window manager sends for a window's close button: WM_DELETE_WINDOW."""
        window = self._x.create_resource_object("window", window_id)
        protocols = self._x.intern_atom("WM_PROTOCOLS")
        delete = self._x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self._x.flush()

    def keycode(self, keysym_name):
        return self._x.keysym_to_keycode(XK.string_to_keysym(keysym_name))

    def keyboard_held_by_another(self):
        """Whether a client other than the walk holds the keyboard: the walk's own grab is
        refused (and let go at once when it is not)."""
        status = self._x.screen().root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                                      X.CurrentTime)
        if status == X.GrabSuccess:
            self._x.ungrab_keyboard(X.CurrentTime)
            self._x.sync()
            return False
        return True

    def focus(self, window_id=None):
        """Gives the keyboard focus to a window, or to the desktop (the root) when none is given,
        as a window manager does when another window comes in front."""
        window = (self._x.create_resource_object("window", window_id) if window_id
                  else self._x.screen().root)
        window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        self._x.sync()
