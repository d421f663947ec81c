"""The development build against the development web app (tools/dev-app, served by its own
server): the page counts as the application's own, shows the runtime info, a share text pasted
from another X client that cannot be fetched here shows the client's error text, and a PNG
dragged from another X client shows on the page. The screenshot stays in the build folder."""
import json
import os
import subprocess
import sys
import tempfile
import threading

import harness as h

DEV_SERVER = "http://127.0.0.1:47420"  # the e2e-dev-app preset's development server
SHARE_TEXT = "看看这篇笔记 https://www.xiaohongshu.com/explore/64b7c8d9e0f1a2b3c4d5e6f7 复制本条信息"
NOTE_FETCH_FAILED = "公开笔记读取失败，请检查网络或改为粘贴笔记正文。"
COLOUR = (23, 180, 97)
WIDTH, HEIGHT = 48, 32


class DevServer:
    """tools/dev-app/serve.py as scripts/run --dev starts it; keeps what the page reports."""

    def __init__(self, stack):
        serve = os.path.join(h.SOURCE_DIR, "tools", "dev-app", "serve.py")
        self.process = h.start_process(stack, [sys.executable, serve, DEV_SERVER], os.environ.copy(),
                                       stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        h.check(line == "serving " + DEV_SERVER, "the development server said %r" % line)
        self.records = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.records.append(json.loads(line))

    def record(self, what):
        with self.lock:
            return [r for r in self.records if r.get("what") == what]


def solid_png():
    """A PNG of one colour that nothing else on the screen has."""
    return h.png_bytes(WIDTH, HEIGHT, lambda x, y: COLOUR + (255,))


def screenshot_colour_pixels(env, path):
    """Screenshots the screen into path and counts the pixels of the image's colour."""
    subprocess.run(["import", "-window", "root", path], env=env, check=True, timeout=30)
    ppm = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True,
                         timeout=30).stdout
    pixels = ppm.split(b"\n", 3)[3]  # after "P6", the size and the maximum value
    return sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == bytes(COLOUR))


def test(stack):
    client = h.client_path(sys.argv)
    drag_source, clipboard_source, out_dir = sys.argv[2:5]
    display = h.start_xvfb(stack)
    env = h.session_env(stack, display)
    server = DevServer(stack)

    h.start_process(stack, [client], env)
    window = h.find_window(env, h.PRODUCT)
    h.wait_for("the page to find the bridge and listen for drops", lambda: server.record("ready"))
    info = server.record("runtime-info")
    h.check(len(info) == 1 and info[0]["ok"], "runtime info: %r" % info)
    h.check(info[0]["value"] == {"desktop": True, "version": h.VERSION}, "runtime info: %r" % info)
    h.check('"version": "%s"' % h.VERSION in info[0]["shown"], "the page showed %r" % info[0]["shown"])

    # The share box has the focus from the start: a paste goes straight in.
    clipboard = h.start_process(stack, [clipboard_source, SHARE_TEXT], env,
                                stdout=subprocess.PIPE, text=True)
    h.check(clipboard.stdout.readline().strip() == "ready", "the clipboard source did not start")
    h.xdotool(env, "mousemove", "600", "30")
    h.xdotool(env, "windowfocus", "--sync", window)
    h.xdotool(env, "key", "--clearmodifiers", "ctrl+v")
    note = h.wait_for("the note's answer", lambda: server.record("note"), 60)
    h.check(note == [{"what": "note", "ok": False, "error": NOTE_FETCH_FAILED}], "note: %r" % note)

    files = tempfile.mkdtemp(prefix="qv-e2e-files-", dir=env["HOME"])
    image = os.path.join(files, "dev-drop.png")
    data = solid_png()
    with open(image, "wb") as f:
        f.write(data)
    source = h.start_process(stack, [drag_source, "1300", "100", image], env,
                             stdout=subprocess.PIPE, text=True)
    h.check(source.stdout.readline().strip() == "ready", "the drag source did not start")
    h.find_window(env, "drag source")
    h.drag(env, (1375, 175), (600, 400))
    shown = h.wait_for("the page's record of the dropped image", lambda: server.record("image"))
    h.check(shown == [{"what": "image", "ok": True, "path": image, "name": "dev-drop.png",
                       "content_type": "image/png", "size": len(data), "width": WIDTH,
                       "height": HEIGHT}], "image: %r" % shown)
    # The picture itself is on the screen: every one of its pixels, in its own colour.
    shot = os.path.join(out_dir, "e2e_dev_app.png")
    h.wait_for("the dropped image on the screen",
               lambda: screenshot_colour_pixels(env, shot) >= WIDTH * HEIGHT, 20, 0.2)


if __name__ == "__main__":
    sys.exit(h.run(test))
