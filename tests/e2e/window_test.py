"""The client opens one window titled Quorvane at 1200 x 820 with a 980 x 680 minimum, its web
view asks the web app for the start page, and closing the window ends the process with code 0."""
import os
import subprocess
import sys

import harness as h


def test(stack):
    client = h.client_path(sys.argv)
    out_dir = sys.argv[2]
    display, env, app = h.start_session(stack)
    process = h.start_process(stack, [client], env)

    window = h.find_window(env, h.PRODUCT)
    # The X window exists before GTK has given it its size: wait for the size to settle.
    geometry = [""]

    def sized():
        geometry[0] = h.xdotool(env, "getwindowgeometry", window)
        return "Geometry: 1200x820" in geometry[0]

    try:
        h.wait_for("the window's size", sized, 10)
    except h.Failure:
        raise h.Failure("window geometry: " + geometry[0])
    windows = h.xdotool(env, "search", "--onlyvisible", "--name", "^%s$" % h.PRODUCT).split()
    h.check(len(windows) == 1, "expected one window titled %s, found %d" % (h.PRODUCT, len(windows)))
    hints = subprocess.run(["xprop", "-id", window, "WM_NAME", "WM_NORMAL_HINTS"], env=env,
                           capture_output=True, text=True, timeout=20).stdout
    h.check('WM_NAME(STRING) = "%s"' % h.PRODUCT in hints, "window title: " + hints)
    h.check("program specified minimum size: 980 by 680" in hints, "size hints: " + hints)
    h.check("maximum size" not in hints, "the window has a maximum size: " + hints)

    h.wait_for("the start page request", lambda: app.requested("GET", h.START_PATH))
    loaded = h.wait_for("the page's load report", lambda: app.result("loaded"))
    h.check(loaded[0]["href"] == "https://127.0.0.1:%d%s" % (h.PORT, h.START_PATH),
            "loaded page: %r" % loaded)
    h.wait_for("the page's bridge checks", lambda: app.result("ready"))
    shot = os.path.join(out_dir, "e2e_window.png")

    def painted():
        # The page paints a moment after its load event: look again until its heading shows, that
        # is until the top left corner holds dark text.
        corner = subprocess.run(["import", "-window", "root", "-crop", "400x120+0+0", "ppm:-"],
                                env=env, capture_output=True, check=True, timeout=30).stdout
        pixels = corner.split(b"\n", 3)[3]  # after "P6", the size and the maximum value
        # The heading's text is dark on a light page; the window's own background is light only.
        return any(max(pixels[i:i + 3]) < 96 for i in range(0, len(pixels), 3))

    h.wait_for("the page to show in a screenshot", painted, 20, 0.2)
    subprocess.run(["import", "-window", "root", shot], env=env, check=True, timeout=30)

    # The web view keeps its data in a folder named after the application's identifier.
    data = os.listdir(env["XDG_DATA_HOME"])
    h.check(data == ["com.kelto.qvdesktop"], "data folders: %r" % data)

    h.check(process.poll() is None, "the client ended before its window was closed")
    h.close_window(display, window)
    try:
        code = process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise h.Failure("the client did not end after its window was closed")
    h.check(code == 0, "exit code %d after closing the window" % code)


if __name__ == "__main__":
    sys.exit(h.run(test))
