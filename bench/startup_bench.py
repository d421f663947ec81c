#!/usr/bin/python3
"""Start-up to the first loaded page: the client against a bare GTK + WebKitGTK window
(bench/bare_window.c) that loads the same page from the same loopback HTTPS web app, run side by
side, alternating, under one private X server. The page reports its load event to the web app;
the time is from process start to that report. Each run gets fresh data folders.

usage: bench/startup_bench.py [ROUNDS [CLIENT]]   (CLIENT defaults to the e2e build; needs the e2e build: cmake --preset e2e &&
       cmake --build --preset e2e --target quorvane)"""
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
import harness as h  # noqa: E402

CLIENT = os.path.join(SOURCE_DIR, "build", "e2e", "src", "quorvane")
START_ADDRESS = "https://127.0.0.1:%d%s" % (h.PORT, h.START_PATH)


def build_bare(stack):
    out = tempfile.mkdtemp(prefix="qv-bench-")
    stack.callback(shutil.rmtree, out, True)
    exe = os.path.join(out, "bare_window")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"],
                           capture_output=True, text=True, check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", exe, os.path.join(SOURCE_DIR, "bench", "bare_window.c"),
                    *flags], check=True)
    return exe


def time_to_first_page(stack, argv, env, app):
    with contextlib.ExitStack() as run:
        home = tempfile.mkdtemp(prefix="qv-bench-home-")
        run.callback(shutil.rmtree, home, True)
        run_env = dict(env, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache")
        before = len(app.result("loaded"))
        start = time.monotonic()
        h.start_process(run, argv, run_env, stdout=subprocess.DEVNULL)
        h.wait_for("the page's load report", lambda: len(app.result("loaded")) > before, 30, 0.002)
        return time.monotonic() - start


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    client_exe = sys.argv[2] if len(sys.argv) > 2 else CLIENT
    if not os.access(client_exe, os.X_OK):
        sys.exit("missing " + client_exe + ": build the e2e preset first")
    with contextlib.ExitStack() as stack:
        display, env, app = h.start_session(stack)
        bare = [build_bare(stack), START_ADDRESS, os.path.join(h.TLS_DIR, "e2e-server.crt"),
                "127.0.0.1"]
        runs = {"client": [], "bare": []}
        for _ in range(rounds):
            for name, argv in (("client", [client_exe]), ("bare", bare)):
                runs[name].append(time_to_first_page(stack, argv, env, app))
        client = statistics.median(runs["client"])
        base = statistics.median(runs["bare"])
        print("rounds: %d (alternating)" % rounds)
        print("client median: %.1f ms" % (client * 1000))
        print("bare   median: %.1f ms" % (base * 1000))
        print("ratio client/bare: %.3f (goal: at most 1.1)" % (client / base))


if __name__ == "__main__":
    main()
