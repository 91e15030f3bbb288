"""A real nginx on 127.0.0.1 serving the installed sample packs, the Video pack's files slowly,
as a content server far away would."""

import os
import socket
import subprocess

from .failure import WalkFailure

# The one starter of the test content server, shared with the C++ tests and the fetch benchmark.
STARTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support",
                       "nginx-start")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ContentServer:
    def __init__(self, root, prefix, video_rate):
        self.root, self.prefix, self.video_rate = root, prefix, video_rate
        self.port = None
        self._process = None

    def start(self):
        os.makedirs(os.path.join(self.prefix, "temp"), exist_ok=True)
        # A port found free can be taken before nginx binds it: pick another and try again.
        for _ in range(5):
            self.port = free_port()
            if self._start_once():
                return
        raise WalkFailure("nginx did not start: " + self.error_log())

    def _start_once(self):
        server = os.path.join(self.prefix, "server.conf")
        with open(server, "w") as out:
            # The manifest comes at once; the chapters trickle in.
            out.write(f"        location ~ ^/Video/[^/]+/ {{ limit_rate {self.video_rate}; }}\n")
        self._process = subprocess.Popen(
            [STARTER, self.prefix, self.root, str(self.port)], stdout=subprocess.PIPE, text=True,
            env=dict(os.environ, NGINX_SERVER_FILE=server))
        # The starter says "ready" once nginx answers, or ends when it could not start.
        if self._process.stdout.readline().strip() == "ready":
            return True
        self.stop()
        return False

    def stop(self):
        if self._process and self._process.poll() is None:
            self._process.terminate()
            self._process.wait(10)

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/"

    def access_log(self):
        try:
            with open(os.path.join(self.prefix, "access.log")) as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def error_log(self):
        try:
            with open(os.path.join(self.prefix, "error.log")) as log:
                return log.read()
        except FileNotFoundError:
            return ""
