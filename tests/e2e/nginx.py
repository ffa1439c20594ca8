"""A real web server for the transfer scenarios: nginx from Debian with a throw-away
configuration (no daemon, pid, logs and temp paths in the test's folder, 127.0.0.1 and a
free port), stopped by its PID at the end. It sends Content-Length and Last-Modified and
honours ranges. Its access log records each request's status and Range header. Files
published under "slow/" are sent at 1 MB/s.

    with NginxServer(folder) as server:      # or the conftest fixture `nginx`
        (server.root / "setup.exe").write_bytes(data)
        server.url("setup.exe")
"""
import os
import shutil
import socket
import subprocess
import time
from pathlib import Path

import pytest

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"

CONFIG = """\
daemon off;
master_process off;
worker_processes 1;
pid {base}/nginx.pid;
error_log {base}/error.log warn;
events {{ worker_connections 64; }}
http {{
    client_body_temp_path {base}/temp/body;
    proxy_temp_path {base}/temp/proxy;
    fastcgi_temp_path {base}/temp/fastcgi;
    uwsgi_temp_path {base}/temp/uwsgi;
    scgi_temp_path {base}/temp/scgi;
    log_format transfer '$request_method $uri $status $body_bytes_sent "$http_range"';
    access_log {base}/access.log transfer;
    default_type application/octet-stream;
    sendfile on;
    server {{
        listen 127.0.0.1:{port};
        root {root};
        # Files under slow/ trickle out, so that a test can act while one downloads.
        location /slow/ {{ limit_rate 1m; }}
    }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class NginxServer:
    def __init__(self, folder):
        self.base = Path(folder).resolve() / "nginx"
        self.root = self.base / "www"
        self.port = None
        self.process = None

    def start(self, timeout=10):
        for sub in ("www", "temp"):
            (self.base / sub).mkdir(parents=True, exist_ok=True)
        for attempt in range(5):  # the free port may be taken before nginx binds it
            self.port = free_port()
            config = self.base / "nginx.conf"
            config.write_text(CONFIG.format(base=self.base, root=self.root, port=self.port))
            self.process = subprocess.Popen(
                [NGINX, "-p", str(self.base), "-c", str(config), "-e", str(self.base / "error.log")],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline and self.process.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                    return self
                except OSError:
                    time.sleep(0.05)
            self.stop()
        raise RuntimeError("nginx did not start: " + self.error_log())

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def url(self, name="", credentials=""):
        at = credentials + "@" if credentials else ""
        return f"http://{at}127.0.0.1:{self.port}/{name}"

    def put(self, name, data, mtime=None):
        """Publishes data under name; mtime (seconds) fixes its Last-Modified."""
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        if mtime is not None:
            os.utime(path, (mtime, mtime))
        return path

    def requests(self):
        """The access log so far: (method, uri, status, bytes, range) per request."""
        log = self.base / "access.log"
        entries = []
        for line in (log.read_text().splitlines() if log.exists() else []):
            head, _, rng = line.partition(' "')
            method, uri, status, sent = head.split()
            entries.append((method, uri, int(status), int(sent), rng.rstrip('"')))
        return entries

    def error_log(self):
        log = self.base / "error.log"
        return log.read_text() if log.exists() else ""


@pytest.fixture
def nginx_server(tmp_path):
    with NginxServer(tmp_path) as server:
        yield server
