"""A small web server of the tests' own on 127.0.0.1 for the misbehaviours nginx will not
show: a body without Content-Length, a connection dropped half-way, ranges ignored.
Each published name has a behaviour; every request is recorded. The server lives only
inside its `with` block, and every connection is bounded by a socket timeout.

    with ScriptedServer() as server:
        server.publish("setup.exe", data, mtime, "drop_half")
        server.url("setup.exe")

Behaviours:
    whole       200 with Content-Length and Last-Modified; ranges ignored
    drop_half   as whole, but the connection closes after half of the body
    no_length   200 with Last-Modified but no Content-Length; the body ends at close
    huge_length 200 announcing a Content-Length of 2 GiB - 1; the body (only what was
                published) ends at close
"""
import email.utils
import http.server
import threading


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 10

    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server.owner
        name = self.path.lstrip("/")
        server.requests.append((name, self.headers.get("Range")))
        if name not in server.files:
            self.send_error(404)
            return
        data, mtime, behaviour = server.files[name]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Last-Modified", email.utils.formatdate(mtime, usegmt=True))
        if behaviour == "no_length":
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True
            return
        if behaviour == "huge_length":
            self.send_header("Content-Length", str(2 ** 31 - 1))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(data)))
        if behaviour == "drop_half":
            self.send_header("Connection", "close")
        self.end_headers()
        if behaviour == "drop_half":
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(data)


class ScriptedServer:
    def __init__(self):
        self.files = {}
        self.requests = []
        self.httpd = None
        self.thread = None

    def publish(self, name, data, mtime, behaviour="whole"):
        self.files[name] = (data, mtime, behaviour)

    def url(self, name):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/{name}"

    def __enter__(self):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self.httpd.daemon_threads = True
        self.httpd.owner = self
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(timeout=10)
