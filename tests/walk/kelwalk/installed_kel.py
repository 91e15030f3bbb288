"""Kel installed with `cmake --install` into a prefix of the walk's own, and started from there
with its own settings, cache and runtime folders, and an `xdg-open` that only records."""

import os
import shutil
import stat
import subprocess

from .failure import WalkFailure

RECORDING_XDG_OPEN = """#!/bin/sh
# Records what Kel asks the desktop to open, instead of opening it.
printf '%s\\n' "$@" >> "{record}"
"""


class InstalledKel:
    def __init__(self, build_dir, walk_dir, without_gl):
        self.without_gl = without_gl
        self.prefix = os.path.join(walk_dir, "prefix")
        self.home = os.path.join(walk_dir, "home")
        self.tools = os.path.join(walk_dir, "bin")
        self.opened_record = os.path.join(walk_dir, "opened-urls.txt")
        self.walk_dir = walk_dir
        subprocess.run(["cmake", "--install", build_dir, "--prefix", self.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        self.executable = os.path.join(self.prefix, "bin", "kel")
        self.packs = os.path.join(self.prefix, "share", "kel", "packs")
        if not os.path.isfile(self.executable):
            raise WalkFailure("cmake --install put no bin/kel")
        os.makedirs(self.tools)
        xdg_open = os.path.join(self.tools, "xdg-open")
        with open(xdg_open, "w") as out:
            out.write(RECORDING_XDG_OPEN.format(record=self.opened_record))
        os.chmod(xdg_open, os.stat(xdg_open).st_mode | stat.S_IXUSR)
        for folder in ("config", "cache", "data", "runtime"):
            os.makedirs(os.path.join(self.home, folder), mode=0o700)

    def environment(self, display):
        env = dict(os.environ)
        env.update({
            "DISPLAY": display.name,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_STATE_HOME": os.path.join(self.home, "state"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "PATH": self.tools + os.pathsep + env.get("PATH", ""),
        })
        if self.without_gl:
            env["QT_XCB_GL_INTEGRATION"] = "none"
        return env

    def start(self, display, run_name, *arguments):
        """Starts Kel; its console lines and diagnostics go to files of the run's name."""
        stdout = open(os.path.join(self.walk_dir, run_name + ".out"), "w")
        stderr = open(os.path.join(self.walk_dir, run_name + ".err"), "w")
        return subprocess.Popen([self.executable, *arguments], env=self.environment(display),
                                stdout=stdout, stderr=stderr)

    def opened_urls(self):
        try:
            with open(self.opened_record) as record:
                return record.read().splitlines()
        except FileNotFoundError:
            return []


def fresh_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
