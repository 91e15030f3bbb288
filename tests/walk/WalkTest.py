#!/usr/bin/python3
"""A walk through every screen of the installed Kel, driven through its accessibility tree only,
as a screen reader drives it, in kiosk mode under a virtual display.

    dbus-run-session -- /usr/bin/python3 WalkTest.py --build BUILD_DIR --source SOURCE_DIR

With --without-gl, Kel runs without OpenGL (video frames are then converted on the CPU): in the
sanitizer tree, where the software GL driver is unloaded before the leak check, so that its
allocations could not be told from Kel's.

It installs BUILD_DIR into BUILD_DIR/walk/prefix, serves the sample packs from a throttled nginx,
and saves a screenshot of every screen in BUILD_DIR/walk/. It fails on the first step that finds
Kel other than it should be, on any control without a name, and on any way out of the kiosk that
does not go through the parental gate.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from kelwalk.content_server import ContentServer
from kelwalk.display import Display
from kelwalk.failure import WalkFailure
from kelwalk.installed_kel import InstalledKel, fresh_folder

SCREEN = (1280, 1024)
LAUNCH_SKY = (0x2A, 0x4D, 0x7A)  # the launch screen's background
LAUNCH_HOLD_SECONDS = 3.0
# The Video pack's largest chapter takes this long to come, time enough to press a chapter before
# it is there.
VIDEO_SECONDS = 10
# A chapter played to its end is moved this close to its end first: it takes the player away on
# its own, without the walk sitting through the whole chapter.
CHAPTER_TAIL_MS = 3000
QUESTIONS = {
    "PARENTAL GATE: 16 x 4 = ?": 64,
    "PARENTAL GATE: 65 - 18 = ?": 47,
    "PARENTAL GATE: 38 + 94 = ?": 132,
}
PAGES = {  # the story screen's button: the page's screen name
    "Natural World": "The Natural World",
    "Biodiversity": "Biodiversity",
    "The Brink": "The Brink",
    "Extinction": "Extinction",
}
TOPICS = ["Natural World", "Biodiversity", "The Brink", "Extinction"]


def step(text):
    print("walk:", text, flush=True)


def video_rate(packs):
    """nginx's rate for the Video pack's files: its largest one in VIDEO_SECONDS."""
    with open(os.path.join(packs, "Video", "manifest.json")) as manifest:
        largest = max(entry["size"] for entry in json.load(manifest)["files"])
    return str(largest // VIDEO_SECONDS + 1)


def links(source_dir):
    """The two links that leave Kel, as the application defines them."""
    with open(os.path.join(source_dir, "src", "gate", "ExternalLinks.h")) as header:
        text = header.read()
    found = dict(re.findall(r'(\w+URL) = QStringLiteral\("([^"]+)"\)', text))
    return found["facebookPageURL"], found["newPartOutNowURL"]


class Walk:
    def __init__(self, build_dir, source_dir, without_gl):
        self.build_dir = build_dir
        self.without_gl = without_gl
        self.walk_dir = os.path.join(build_dir, "walk")
        fresh_folder(self.walk_dir)
        self.facebook_url, self.new_part_url = links(source_dir)
        self.screenshots = []
        self.display = None
        self.server = None
        self.process = None

    # -- set-up ---------------------------------------------------------------------------
    def set_up(self):
        step("installing into " + os.path.join(self.walk_dir, "prefix"))
        self.kel_install = InstalledKel(self.build_dir, self.walk_dir, self.without_gl)
        self.display = Display(*SCREEN)
        os.environ["DISPLAY"] = self.display.name
        # The accessibility bus is started on demand by the session bus: it must know the display
        # (its registry sends the walk's keys there).
        subprocess.run(["dbus-update-activation-environment", "DISPLAY=" + self.display.name],
                       check=True)
        self.server = ContentServer(self.kel_install.packs, os.path.join(self.walk_dir, "server"),
                                    video_rate(self.kel_install.packs))
        self.server.start()
        step(f"display {self.display.name}, content server {self.server.url}")

    def tear_down(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        if self.server:
            self.server.stop()
        if self.display:
            self.display.close()

    # -- helpers --------------------------------------------------------------------------
    def shot(self, name):
        path = os.path.join(self.walk_dir, name + ".png")
        self.display.screenshot(path)
        self.screenshots.append(path)
        return path

    def start_kel(self, run_name, *arguments):
        from kelwalk.accessible import Kel
        self.process = self.kel_install.start(self.display, run_name, *arguments)
        self.kel = Kel(self.process.pid)
        self.run_name = run_name

    def console(self):
        with open(os.path.join(self.walk_dir, self.run_name + ".out")) as out:
            return out.read().splitlines()

    def expect_running(self, why):
        if self.process.poll() is not None:
            raise WalkFailure(f"Kel ended ({self.process.returncode}) {why}")

    def expect_exit(self, why, timeout=30):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WalkFailure(f"Kel is still running {why}")
        if code != 0:
            raise WalkFailure(f"Kel ended with {code} {why}")

    def screen(self, name):
        """Waits for the screen of that accessible name and checks that every control on it has
        a name."""
        self.kel.wait_for("filler", name)
        self.expect_all_named()

    def expect_all_named(self):
        look = self.kel.look()
        unnamed = look.unnamed() if look else []
        if unnamed:
            raise WalkFailure("controls without a name: " + ", ".join(map(repr, unnamed)) +
                              "\n" + str(look))

    def dialog(self):
        return self.kel.wait_until("a dialog", lambda look: look.first("dialog"))

    def dialog_button(self, title):
        return self.kel.wait_until(
            f"{title!r} in a dialog",
            lambda look: (look.first("dialog") and
                          look.within(look.first("dialog")).first("push button", title)))

    def press_in_dialog(self, title):
        dialog = self.dialog()
        self.kel.do(self.dialog_button(title))
        self.kel.wait_until(f"the dialog {dialog.name!r} to close",
                            lambda look: not look.has("dialog", dialog.name) or None)

    def question(self):
        """The question the gate asks, read from its alert's accessible title."""
        dialog = self.kel.wait_until("the parental gate's question", lambda look: next(
            (d for d in look.all("dialog") if d.name in QUESTIONS), None))
        self.expect_all_named()
        return dialog

    def answer(self, dialog, text):
        """Types the answer into the question's field, presses OK, and returns the result
        alert's title."""
        look = self.kel.look()
        field = look.within(look.first("dialog", dialog.name)).first("text")
        if field is None:
            raise WalkFailure("the question has no text field:\n" + str(look))
        self.kel.type_text(field, text)
        self.press_in_dialog("OK")
        return self.kel.wait_until("the gate's result", lambda look: next(
            (d for d in look.all("dialog") if d.name.startswith("Parental Gate")), None))

    def ask_to_close(self, route):
        if route == "close button":
            window = self.display.mapped_window_titled("Kel")
            if window is None:
                raise WalkFailure("Kel has no window to close")
            self.display.ask_to_close(window)
        elif route == "Alt+F4":
            self.kel.keys(self.display, "Alt_L", "F4")
        else:
            self.kel.keys(self.display, "Control_L", "q")

    # -- the walk -------------------------------------------------------------------------
    def launch(self):
        step("launch screen and its hold")
        self.start_kel("kiosk", "--fullscreen", "--content-url", self.server.url)
        deadline = time.monotonic() + 60
        while self.display.mapped_window_titled("Kel") is None:
            self.expect_running("before its window was shown")
            if time.monotonic() > deadline:
                raise WalkFailure("Kel's window was never shown")
            time.sleep(0.05)
        shown = time.monotonic()
        # Mapped first, painted a moment later; then held for seconds.
        path = os.path.join(self.walk_dir, "01-launch-screen.png")
        while True:
            self.display.screenshot(path)
            if self.display.pixel(path, 8, 8) == LAUNCH_SKY:
                break
            if time.monotonic() - shown > LAUNCH_HOLD_SECONDS:
                raise WalkFailure(f"the launch screen was not seen: {path}")
        self.screenshots.append(path)
        self.kel.wait_for("filler", "Kel: the story", timeout=60)
        held = time.monotonic() - shown
        # Only a lower bound: a loaded machine makes the hold look longer, never shorter.
        if held < LAUNCH_HOLD_SECONDS - 0.5:
            raise WalkFailure(f"the story screen came {held:.1f} s after the launch screen")

    def story_screen(self):
        step("story screen")
        self.screen("Kel: the story")
        bar = self.kel.wait_for("progress bar", "Story download")
        self.shot("02-story-downloading")
        return bar

    def chapter_too_early(self):
        step("a chapter pressed while the Video pack trickles in")
        look = self.kel.look()
        if not look.has("progress bar", "Story download"):
            raise WalkFailure("the Video pack was there before a chapter could be pressed")
        self.kel.press("Chapter 2")
        dialog = self.dialog()
        if (dialog.name, dialog.description) != ("We won't be long!", "Story downloading!"):
            raise WalkFailure(f"pressed too early, Kel shows {dialog!r}")
        self.expect_all_named()
        self.shot("03-chapter-too-early")
        self.press_in_dialog("OK")
        step("waiting for the Video pack")
        self.kel.wait_gone("progress bar", "Story download", timeout=120)
        fetched = [line for line in self.server.access_log()
                   if re.match(r"GET /Video/[^/]+/KelChapter\d\.mp4 200 ", line)]
        if len(fetched) != 3:
            raise WalkFailure("the chapters did not come from the content server: " +
                              "\n".join(self.server.access_log()))

    def chapter_to_its_end(self):
        step("a chapter played to its end")
        self.kel.press("Chapter 2")
        self.kel.wait_until("the chapter to play", self.chapter_playing)
        self.expect_all_named()
        self.shot("04-chapter-playing")
        # A screen reader moves the scrubber near the end; nobody presses Done: the end of the
        # chapter takes the player away.
        scrubber = self.kel.look().first("slider", "Position in the chapter")
        value = scrubber.accessible.queryValue()
        near_end = value.maximumValue - CHAPTER_TAIL_MS
        value.currentValue = near_end
        self.kel.wait_until("the chapter to go near its end", lambda look: any(
            self.kel.value(s) >= near_end for s in look.all("slider", "Position in the chapter"))
            or not self.chapter_playing(look))
        self.kel.wait_until("the chapter to end",
                            lambda look: not self.chapter_playing(look) or None, timeout=60)
        self.screen("Kel: the story")

    def chapter_playing(self, look):
        """Whether the player shows a chapter under way; a player that cannot play fails."""
        if any(label.name.startswith("Sorry") for label in look.all("label")):
            raise WalkFailure("the chapter does not play:\n" + str(look))
        return any(self.kel.value(s) > 0 for s in look.all("slider", "Position in the chapter"))

    def closing_asks_the_gate(self):
        step("every way out of the kiosk asks the gate")
        for route, reply in (("Ctrl+Q", "cancel"), ("Alt+F4", "wrong"),
                             ("close button", "cancel")):
            self.ask_to_close(route)
            dialog = self.question()
            self.expect_running(f"after {route} while the gate is in force")
            if route == "Ctrl+Q":
                self.shot("05-close-asks-the-gate")
            if reply == "cancel":
                self.press_in_dialog("Cancel")
            else:
                result = self.answer(dialog, str(QUESTIONS[dialog.name] + 1))
                if result.name != "Parental Gate Remains Active":
                    raise WalkFailure(f"a wrong answer to {route} gives {result!r}")
                self.press_in_dialog("OK")
            self.kel.wait_for("filler", "Kel: the story")
            self.expect_running(f"after {route} and a {reply} answer")

    def kiosk_holds_the_keyboard(self):
        step("the kiosk holds the keyboard while it is in front, and only then")
        self.wait_for_keyboard(True, "while the kiosk is in front")
        # Another window in front (a browser opened through the gate): the keyboard is its own.
        self.display.focus()
        self.wait_for_keyboard(False, "once another window is in front")
        self.display.focus(self.display.mapped_window_titled("Kel"))
        self.wait_for_keyboard(True, "once the kiosk is in front again")

    def wait_for_keyboard(self, held, why, timeout=30):
        deadline = time.monotonic() + timeout
        while self.display.keyboard_held_by_another() != held:
            self.expect_running(why)
            if time.monotonic() > deadline:
                raise WalkFailure(f"the keyboard is {'not ' if held else ''}held by Kel {why}")
            time.sleep(0.05)

    def gate_and_links(self):
        step("the gate, wrong then right, and the links")
        self.kel.press("Facebook")
        dialog = self.question()
        self.shot("06-gate-question")
        result = self.answer(dialog, str(QUESTIONS[dialog.name] + 1))
        if result.name != "Parental Gate Remains Active":
            raise WalkFailure(f"a wrong answer gives {result!r}")
        self.shot("07-gate-wrong-answer")
        self.press_in_dialog("OK")
        self.kel.press("Facebook")
        dialog = self.question()
        result = self.answer(dialog, str(QUESTIONS[dialog.name]))
        if result.name != "Parental Gate Disabled":
            raise WalkFailure(f"the right answer gives {result!r}")
        self.shot("08-gate-right-answer")
        self.press_in_dialog("OK")
        if self.kel_install.opened_urls():
            raise WalkFailure("a press that asked the gate opened a link")
        self.kel.press("Facebook")
        self.wait_for_urls([self.facebook_url])
        self.kel.press("New Part Out Now!")
        self.wait_for_urls([self.facebook_url, self.new_part_url])

    def wait_for_urls(self, urls):
        self.kel.wait_until(f"xdg-open to be asked for {urls}",
                            lambda look: self.kel_install.opened_urls() == urls)
        if self.kel.look().has("dialog"):
            raise WalkFailure("a link asked the gate once it had been passed")

    def music(self):
        step("music screen")
        self.kel.press("Songs")
        self.screen("Songs")
        self.kel.wait_gone("progress bar", "Songs download", timeout=60)
        self.shot("09-music")
        self.kel.press("Shake the Sky")
        self.kel.wait_for("label", "Now playing: Shake the Sky")
        # The position counts: two different readings past the start.
        seen = set()

        def counted(look):
            seen.update(label.name for label in look.all("label")
                        if re.fullmatch(r"\d\d:\d\d", label.name) and label.name != "00:00")
            return len(seen) >= 2
        self.kel.wait_until("the song's position to count", counted)
        self.expect_all_named()
        self.shot("10-music-playing")
        self.kel.press("Stop")
        self.kel.wait_gone("push button", "Stop")
        look = self.kel.look()
        if look.has("label", "Now playing: Shake the Sky"):
            raise WalkFailure("Stop left the song's title")
        self.kel.press("Back")
        self.screen("Kel: the story")

    def pages(self):
        step("conservation pages")
        for number, (button, screen) in enumerate(PAGES.items()):
            self.kel.press(button)
            self.screen(screen)
            self.expect_picture(screen)
            slug = screen.lower().replace(" ", "-")
            self.shot(f"{11 + number}-page-{slug}")
            for topic in TOPICS:
                self.scroll_down(screen)
                self.kel.press(topic)
                # Each topic shows its picture, from the top.
                self.expect_picture(PAGES[topic])
                self.kel.wait_until(f"{screen!r} to be back at the top after {topic!r}",
                                    lambda look: self.kel.value(self.scroll_bar(look)) == 0)
                self.expect_all_named()
            if number == 0:
                self.shot(f"{11 + number}-page-{slug}-after-{TOPICS[-1].lower()}")
            self.kel.press("Back")
            self.screen("Kel: the story")

    def scroll_bar(self, look):
        bars = [bar for bar in look.all("scroll bar")
                if bar.accessible.queryValue().maximumValue > 0]
        if len(bars) != 1:
            raise WalkFailure("a page has not one scroll bar that moves:\n" + str(look))
        return bars[0]

    def scroll_down(self, screen):
        bar = self.scroll_bar(self.kel.look())
        value = bar.accessible.queryValue()
        value.currentValue = value.maximumValue
        self.kel.wait_until(f"{screen!r} to scroll down",
                            lambda look: self.kel.value(self.scroll_bar(look)) > 0)

    def expect_picture(self, title):
        picture = self.kel.wait_until(
            f"the picture {title!r}", lambda look: look.first("image", title))
        if len(picture.description.split()) < 20:
            raise WalkFailure(f"the picture {title!r} does not tell its words: {picture!r}")

    def about_and_more(self):
        step("about and more")
        self.kel.press("About Us")
        self.screen("About Us")
        self.shot("15-about")
        self.kel.press("Visit us on Facebook")
        self.wait_for_urls([self.facebook_url, self.new_part_url, self.facebook_url])
        self.kel.press("Back")
        self.screen("Kel: the story")
        self.kel.press("Lots More")
        self.screen("Lots More")
        self.shot("16-lots-more")
        self.kel.press("Back")
        self.screen("Kel: the story")

    def close_once_passed(self):
        step("once the gate has been passed, the kiosk closes at once")
        self.ask_to_close("Ctrl+Q")
        self.expect_exit("after Ctrl+Q with the gate passed")

    def close_after_right_answer(self):
        step("a new start: a close answered rightly closes Kel")
        self.start_kel("kiosk-close", "--fullscreen", "--content-url", self.server.url)
        self.kel.wait_for("filler", "Kel: the story", timeout=60)
        self.ask_to_close("close button")
        dialog = self.question()
        result = self.answer(dialog, str(QUESTIONS[dialog.name]))
        if result.name != "Parental Gate Disabled":
            raise WalkFailure(f"the right answer gives {result!r}")
        self.shot("17-close-right-answer")
        self.expect_running("before the result of the gate was read")
        self.kel.do(self.dialog_button("OK"))
        self.expect_exit("after the right answer to a close")

    def window_closes_outside_the_kiosk(self):
        step("outside the kiosk the window closes as any window does")
        self.start_kel("window", "--content-url", self.server.url)
        self.kel.wait_for("filler", "Kel: the story", timeout=60)
        self.shot("18-window")
        # No window manager hands a plain window the keyboard here: its close button it is.
        self.ask_to_close("close button")
        self.expect_exit("after its close button outside the kiosk")

    def grown_ups_corner(self):
        step("a new start with nothing downloaded: the grown-ups' corner behind the gate")
        shutil.rmtree(os.path.join(self.kel_install.home, "cache", "Kel"), ignore_errors=True)
        self.start_kel("corner", "--content-url", self.server.url)
        self.screen("Kel: the story")
        self.kel.press("Lots More")
        self.screen("Lots More")
        self.kel.press("For grown-ups")
        result = self.answer(self.question(), "0")
        if result.name != "Parental Gate Remains Active":
            raise WalkFailure(f"a wrong answer to the corner gives {result!r}")
        self.press_in_dialog("OK")
        self.screen("Lots More")
        self.kel.press("For grown-ups")
        dialog = self.question()
        self.press_in_dialog("Cancel")
        self.screen("Lots More")
        self.kel.press("For grown-ups")
        dialog = self.question()
        result = self.answer(dialog, str(QUESTIONS[dialog.name]))
        if result.name != "Parental Gate Disabled":
            raise WalkFailure(f"the right answer to the corner gives {result!r}")
        self.press_in_dialog("OK")
        self.screen("For grown-ups")
        # The songs are not here; the story screen behind fetches its chapters, and may have them
        # by now.
        self.row("The songs — not downloaded")
        story = self.row("The story: chapters 2 to 4 — ")
        step("the story's row reads " + repr(story.name))
        self.shot("19-corner-nothing-downloaded")

        step("the corner: Get everything now")
        self.kel.press("Get everything now")
        # A fast machine may fetch the songs before a look sees them under way.
        done = "Everything is on this computer: Kel needs no network now."
        under_way = self.kel.wait_until(
            "the corner's download under way or done",
            lambda look: look.first("label", "Getting everything…") or look.first("label", done))
        if under_way.name == "Getting everything…":
            self.shot("20-corner-getting-everything")
        self.kel.wait_for("label", "Everything is on this computer: Kel needs no network now.",
                          timeout=120)
        for name in ("The story: chapters 2 to 4", "The songs"):
            self.row(name + " — installed, version ")
        self.expect_all_named()
        self.shot("21-corner-everything-here")
        story_manifests = [line for line in self.server.access_log()
                           if line.startswith("GET /Video/manifest.json 200")]
        step(f"the Video manifest was asked for {len(story_manifests)} times in all runs")

        step("the corner: Check the files")
        self.kel.press("Check the files")
        checked = self.kel.wait_until("the check's result", lambda look: next(
            (label for label in look.all("label") if label.name.startswith("Checked ")), None),
            timeout=120)
        if not checked.name.endswith("every one is whole."):
            raise WalkFailure(f"the check of files just fetched finds {checked.name!r}")

        step("the corner: About Kel")
        self.kel.press("About Kel")
        dialog = self.dialog()
        if dialog.name != "About Kel" or self.server.url not in dialog.description:
            raise WalkFailure(f"About Kel shows {dialog!r}")
        self.shot("22-corner-about")
        self.press_in_dialog("OK")

        step("the corner: Remove downloaded content")
        self.kel.press("Remove downloaded content")
        dialog = self.dialog()
        if dialog.name != "Remove downloaded content?" or "This frees" not in dialog.description:
            raise WalkFailure(f"the removal is confirmed with {dialog!r}")
        self.shot("23-corner-remove-confirmation")
        self.press_in_dialog("Remove")
        self.kel.wait_until("the removal's result", lambda look: next(
            (label for label in look.all("label") if label.name.startswith("Removed: ")), None))
        # The story screen still holds its chapters: they go once it lets them go.
        self.row("The songs — not downloaded")
        self.row("The story: chapters 2 to 4 — removed; ")
        self.shot("24-corner-removed")
        self.kel.press("Back")
        self.screen("Lots More")
        self.kel.press("For grown-ups")
        self.screen("For grown-ups")
        if self.kel.look().has("dialog"):
            raise WalkFailure("a second visit to the corner asked the gate again")
        self.kel.press("Back")
        self.ask_to_close("close button")
        self.expect_exit("after its close button outside the kiosk")

    def row(self, beginning, timeout=120):
        """The corner's row that reads so, once it does."""
        return self.kel.wait_until(f"a row {beginning!r}", lambda look: next(
            (label for label in look.all("label") if label.name.startswith(beginning)), None),
            timeout)

    def run(self):
        self.set_up()
        try:
            self.launch()
            self.story_screen()
            self.chapter_too_early()
            self.chapter_to_its_end()
            self.closing_asks_the_gate()
            self.kiosk_holds_the_keyboard()
            self.gate_and_links()
            self.music()
            self.pages()
            self.about_and_more()
            self.close_once_passed()
            self.close_after_right_answer()
            self.window_closes_outside_the_kiosk()
            self.grown_ups_corner()
        finally:
            self.tear_down()
        step("screenshots:\n  " + "\n  ".join(self.screenshots))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--without-gl", action="store_true")
    options = parser.parse_args()
    # A walk stopped from outside (CTest's timeout) still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("walk stopped"))
    walk = Walk(os.path.abspath(options.build), os.path.abspath(options.source),
                options.without_gl)
    try:
        walk.run()
    except WalkFailure as failure:
        print("walk failed:", failure, file=sys.stderr, flush=True)
        for name in ("kiosk", "kiosk-close", "window", "corner"):
            err = os.path.join(walk.walk_dir, name + ".err")
            if os.path.exists(err):
                print(f"--- {err}", file=sys.stderr)
                with open(err) as log:
                    print(log.read()[-4000:], file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
