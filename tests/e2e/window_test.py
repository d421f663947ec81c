"""The client opens one window titled Quorvane at 1200 x 820 with a 980 x 680 minimum, its web
view asks the web app for the start page, and closing the window ends the process with code 0.
What the X server holds of the window is read back: title, size, minimum and no maximum (so it is
resizable), no request to drop the frame, the default icon pixel for pixel, and that it is shown."""
import os
import re
import subprocess
import sys

import harness as h

ICON_SOURCE = os.path.join(h.SOURCE_DIR, "src", "context", "default_window_icon_pixels.cpp")


def default_icon_argb():
    """The program's default window icon as _NET_WM_ICON holds it: width, height, then one
    0xAARRGGBB cardinal per pixel, from the RGBA constant that the program is built with."""
    with open(ICON_SOURCE) as f:
        text = f.read()
    body = text[text.index("= {") + 3:text.index("};")]
    rgba = [int(n) for n in re.findall(r"\d+", body)]
    h.check(len(rgba) == 32 * 32 * 4, "the icon constant holds %d bytes" % len(rgba))
    return [32, 32] + [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
                       for i in range(0, len(rgba), 4)]


def window_property(env, window, name, format_="32c"):
    """The values of a window property as xprop prints them, or None when the window has none."""
    out = subprocess.run(["xprop", "-id", window, "-f", name, format_, "=$0+", name], env=env,
                         capture_output=True, text=True, timeout=20).stdout.strip()
    if "=" not in out or "not found" in out or "no such atom" in out:
        return None
    return [v.strip() for v in out.split("=", 1)[1].split(",")]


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
    # GTK pins a window that may not be resized with a maximum equal to its minimum.
    h.check("maximum size" not in hints, "the window has a maximum size: " + hints)
    # A window without a frame asks the window manager for no decorations in _MOTIF_WM_HINTS
    # (flags bit 1, decorations 0); this one asks for nothing of the kind.
    motif = window_property(env, window, "_MOTIF_WM_HINTS")
    h.check(motif is None or not (int(motif[0]) & 2) or int(motif[2]) != 0,
            "the window asks to be shown without a frame: %r" % motif)
    icon = window_property(env, window, "_NET_WM_ICON")
    h.check(icon is not None and [int(v) for v in icon[:2 + 32 * 32]] == default_icon_argb(),
            "the window's icon is not the default icon: %r" % (icon or [])[:8])
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True,
                          timeout=20).stdout
    h.check("Map State: IsViewable" in info, "the window is not shown: " + info)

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
