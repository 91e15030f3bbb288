"""A real nginx on 127.0.0.1 serving the installed sample packs, the Video pack's files slowly,
as a content server far away would."""

import os
import socket
import subprocess
import time

from .failure import WalkFailure

CONFIGURATION = """\
{user}worker_processes 1;
daemon off;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log info;
events {{ worker_connections 64; }}
http {{
    log_format walk '$request_method $uri $status $body_bytes_sent';
    access_log {prefix}/access.log walk;
    client_body_temp_path {prefix}/temp/body;
    proxy_temp_path {prefix}/temp/proxy;
    fastcgi_temp_path {prefix}/temp/fastcgi;
    uwsgi_temp_path {prefix}/temp/uwsgi;
    scgi_temp_path {prefix}/temp/scgi;
    types {{ application/json json; video/mp4 mp4; audio/mpeg mp3; }}
    server {{
        listen 127.0.0.1:{port};
        root {root};
        # The manifest comes at once; the chapters trickle in.
        location ~ ^/Video/[^/]+/ {{ limit_rate {video_rate}; }}
    }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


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
        configuration = os.path.join(self.prefix, "nginx.conf")
        # As root, nginx's workers would drop to an account that cannot read the build tree.
        user = "user root root;\n" if os.geteuid() == 0 else ""
        with open(configuration, "w") as out:
            out.write(CONFIGURATION.format(user=user, prefix=self.prefix, port=self.port,
                                           root=self.root, video_rate=self.video_rate))
        self._process = subprocess.Popen(
            ["/usr/sbin/nginx", "-p", self.prefix, "-c", configuration, "-e",
             os.path.join(self.prefix, "error.log")])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self._process.poll() is not None:
                return False
            if accepts(self.port):
                return True
            time.sleep(0.05)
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
