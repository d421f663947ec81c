"""Shared pieces of the end-to-end tests: a private X server, the loopback HTTPS test web app,
the client process, and their clean-up. Everything started here is stopped on exit, pass or fail.
"""
import contextlib
import ctypes
import errno
import http.server
import json
import os
import random
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
TLS_DIR = os.path.join(SOURCE_DIR, "tests", "data", "tls")
PORT = 47443
# The project's facts (CMakeLists.txt), handed over by CTest so that the tests follow them.
VERSION = os.environ["QV_VERSION"]
PRODUCT = os.environ["QV_PRODUCT_NAME"]
START_PATH = "/login?desktop=1&fresh=" + VERSION
SKIP = 77


def skip():
    """Skips on a developer's machine; under CI a missing piece is a failure, never a quiet skip."""
    sys.exit(1 if os.environ.get("CI") else SKIP)
_last_app = None  # reported when a test fails


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, timeout=45.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


class WebApp:
    """The test web app on https://127.0.0.1:PORT: serves the test page at /login, records every
    request, and keeps what the page posts to /result. With tls=False and port=0, a plain HTTP
    site of another origin on a free port (self.port)."""

    def __init__(self, page_path, documents=None, port=PORT, tls=True):
        global _last_app
        if tls:
            _last_app = self
        self.documents = documents or {}  # further GET paths -> JSON values
        self.requests = []
        self.results = []
        self.lock = threading.Lock()
        with open(page_path, "rb") as f:
            self.page = f.read()
        app = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                with app.lock:
                    app.requests.append(("GET", self.path))
                path = urllib.parse.urlsplit(self.path).path
                if path == "/login":
                    self._send(200, "text/html; charset=utf-8", app.page)
                elif path in app.documents:
                    self._send(200, "application/json", json.dumps(app.documents[path]).encode())
                else:
                    self._send(404, "text/plain", b"not found")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                with app.lock:
                    app.requests.append(("POST", self.path))
                    if self.path == "/result":
                        app.results.append(json.loads(body))
                self._send(204, "text/plain", b"")

            def _send(self, status, content_type, body):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        # The client's endpoint is a fixed port: another run of these tests on the machine holds
        # it for a while, so wait for it rather than fail.
        deadline = time.monotonic() + 180
        while True:
            try:
                self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                    raise
                time.sleep(0.5)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(os.path.join(TLS_DIR, "e2e-server.crt"),
                                    os.path.join(TLS_DIR, "e2e-server.key"))
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def result(self, name):
        """The values the page posted under name, in order."""
        with self.lock:
            return [r["value"] for r in self.results if r.get("name") == name]

    def requested(self, method, path):
        with self.lock:
            return sum(1 for r in self.requests if r == (method, path))


_logs = []  # (name, path) of the standard error of started programs, shown when a test fails


def start_process(stack, argv, env, **kwargs):
    if "stderr" not in kwargs:
        log = tempfile.NamedTemporaryFile(prefix="qv-e2e-stderr-", delete=False)
        stack.callback(os.unlink, log.name)
        stack.callback(log.close)
        _logs.append((os.path.basename(argv[0]), log.name))
        kwargs["stderr"] = log
    process = subprocess.Popen(argv, env=env, start_new_session=True, **kwargs)

    def stop():
        # A polite end first, so an X server removes its socket and lock files.
        for sig, grace in ((signal.SIGTERM, 3), (signal.SIGKILL, None)):
            if process.poll() is not None:
                break
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, sig)
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.wait(timeout=grace)
        process.wait()

    stack.callback(stop)
    return process


def start_xvfb(stack):
    """A private X server on a display number of its own; returns the display name once the server
    accepts clients. A random high number keeps clear of servers other tools start from :0 up."""
    if not shutil.which("Xvfb"):
        print("Xvfb is not installed", file=sys.stderr)
        skip()
    for _ in range(10):
        number = random.randrange(200, 2000)
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        read_end, write_end = os.pipe()
        start_process(stack, ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0",
                              "1600x1000x24", "-nolisten", "tcp"], os.environ.copy(),
                      pass_fds=(write_end,), stdout=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            ready = f.readline().strip()  # empty when the server gave up on this number
        if ready == str(number) and subprocess.run(
                ["xdotool", "getdisplaygeometry"], env={"DISPLAY": ":%d" % number},
                capture_output=True, timeout=20).returncode == 0:
            return ":%d" % number
    raise Failure("no X server could be started")


def session_env(stack, display):
    """An environment with its own display, home and XDG folders, so runs leave nothing behind."""
    home = tempfile.mkdtemp(prefix="qv-e2e-")
    stack.callback(shutil.rmtree, home, True)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND", "DBUS"))}
    env.update(DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), GDK_BACKEND="x11",
               XDG_RUNTIME_DIR=os.path.join(home, "run"), NO_AT_BRIDGE="1")
    for key in ("data", "cache", "config", "run"):
        os.makedirs(os.path.join(home, key), mode=0o700)
    return env


def start_session(stack, page="login.html", documents=None):
    """A private X server, an environment for it and the test web app: (display, env, app)."""
    display = start_xvfb(stack)
    env = session_env(stack, display)
    app = WebApp(os.path.join(HERE, page), documents)
    stack.callback(app.close)
    return display, env, app


def xdotool(env, *args):
    out = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=20)
    return out.stdout.strip()


def find_window(env, title, timeout=45.0):
    return wait_for("a window titled " + title,
                    lambda: xdotool(env, "search", "--onlyvisible", "--name", "^" + title + "$").split("\n")[0],
                    timeout)


def visible_windows(env, title):
    found = xdotool(env, "search", "--onlyvisible", "--name", "^" + title + "$")
    return found.split() if found else []


def answer_dialog(env, title, key):
    """Presses a key in the dialog titled `title` and waits for it to close. A key sent before the
    dialog has taken the focus is lost, which a loaded machine makes likely, so it is sent again
    every few seconds for as long as the dialog stays open."""
    dialog = find_window(env, title)
    sent = [0.0]

    def closed():
        if not visible_windows(env, title):
            return True
        if time.monotonic() - sent[0] >= 3.0:
            xdotool(env, "windowfocus", "--sync", dialog)
            time.sleep(0.5)
            xdotool(env, "key", "--window", dialog, key)
            sent[0] = time.monotonic()
        return False

    wait_for("the dialog %s to close" % title, closed)


def close_window(display, window_id):
    """Asks the window to close as a window manager would: a WM_DELETE_WINDOW client message."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, "cannot open " + display)
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window_id)
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, int(window_id), 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def png_bytes(width=16, height=8, pixel=lambda x, y: (x * 15 % 256, y * 30 % 256, 200, 255)):
    """An RGBA PNG whose pixel (x, y) is pixel(x, y)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def move(env, start, end, steps=25):
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        xdotool(env, "mousemove", str(x), str(y))
        time.sleep(0.04)
    time.sleep(0.3)


def drag(env, source, *waypoints):
    """Presses on the source window, moves in small steps through the waypoints, releases."""
    xdotool(env, "mousemove", str(source[0]), str(source[1]))
    time.sleep(0.2)
    xdotool(env, "mousedown", "1")
    at = source
    for point in waypoints:
        move(env, at, point)
        at = point
    xdotool(env, "mouseup", "1")


def client_path(argv):
    if len(argv) < 2 or not os.access(argv[1], os.X_OK):
        print("the end-to-end build of the client is missing: " + (argv[1] if len(argv) > 1 else "?")
              + " (scripts/test builds it with the e2e preset)", file=sys.stderr)
        skip()
    return argv[1]


def run(test):
    """Runs test(stack) and turns its outcome into the exit code; cleans up in every case."""
    try:
        with contextlib.ExitStack() as stack:
            try:
                test(stack)
            except Failure:
                for name, path in _logs:
                    with open(path, errors="replace") as f:
                        print("--- stderr of %s:\n%s" % (name, f.read()[-4000:]), file=sys.stderr)
                raise
    except Failure as failure:
        print("FAIL: " + str(failure), file=sys.stderr)
        if _last_app:
            print("requests: %r\nresults: %s" % (_last_app.requests,
                  json.dumps(_last_app.results, ensure_ascii=False)[:4000]), file=sys.stderr)
        return 1
    print("PASS")
    return 0
