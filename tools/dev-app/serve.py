#!/usr/bin/env python3
"""The development web app's server: serves this folder at the development server address, the
start page "/login" from login.html, and prints what the page reports to POST /log, one JSON line
each, so the terminal shows what the page did.

usage: serve.py http://HOST:PORT     prints "serving http://HOST:PORT" once it accepts requests
"""
import http.server
import json
import os
import signal
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = {"/login": "/login.html", "/": "/login.html"}
MAX_LOG_BYTES = 64 * 1024


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=HERE, **kwargs)

    def log_message(self, *args):
        pass

    def end_headers(self):
        # Edits to the app show on the next reload.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path in PAGES:
            self.path = PAGES[parts.path]
        elif parts.path.endswith(".py"):
            self.send_error(404)
            return
        super().do_GET()

    def do_POST(self):
        if urllib.parse.urlsplit(self.path).path != "/log":
            self.send_error(404)
            return
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            length = -1
        if not 0 <= length <= MAX_LOG_BYTES:
            self.send_error(413)
            return
        try:
            entry = json.loads(self.rfile.read(length))
        except ValueError:
            self.send_error(400)
            return
        print(json.dumps(entry, ensure_ascii=False), flush=True)
        self.send_response(204)
        self.end_headers()


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    address = urllib.parse.urlsplit(argv[1])
    if address.scheme != "http" or not address.hostname or not address.port:
        print("serve.py: the development server address must be http://HOST:PORT, not " + argv[1],
              file=sys.stderr)
        return 2
    try:
        server = http.server.ThreadingHTTPServer((address.hostname, address.port), Handler)
    except OSError as error:
        print("serve.py: cannot listen on %s: %s" % (argv[1], error.strerror), file=sys.stderr)
        return 1
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("serving " + argv[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
