"""A real XDND drag of files from another X client onto the window: the page hears the drag,
reads the dropped PNG once byte for byte, is refused a second read, a dropped folder and a path
never dropped; the page stays where it was. A file whose name is not UTF-8 is read by the text the
page was shown; two such files that the page sees under one text are not. The page's other calls
show the shell's refusals."""
import base64
import os
import subprocess
import sys
import tempfile

import harness as h

SECOND_READ = "只能读取刚刚拖入客户端的图片。"
NOT_AN_IMAGE = "请拖入 PNG、JPG 或 WEBP 图片文件。"
UNREADABLE = "拖入的图片无法读取。"


def page_text(path):
    """The text the page is shown for a file name: bytes that are not UTF-8 become U+FFFD."""
    return os.fsencode(path).decode("utf-8", "replace")


def test(stack):
    client = h.client_path(sys.argv)
    drag_source = sys.argv[2]
    display, env, app = h.start_session(stack)

    files = tempfile.mkdtemp(prefix="qv-e2e-files-", dir=env["HOME"])
    image = os.path.join(files, "picture.png")
    data = h.png_bytes()
    with open(image, "wb") as f:
        f.write(data)
    folder = os.path.join(files, "a folder")
    os.mkdir(folder)
    # Latin-1 bytes, as an old archive or another system may leave them: not UTF-8.
    latin1 = os.path.join(files, os.fsdecode(b"caf\xe9 \xff.png"))
    with open(latin1, "wb") as f:
        f.write(data)
    twins = [os.path.join(files, os.fsdecode(b"twin \xfe.png")),
             os.path.join(files, os.fsdecode(b"twin \xff.png"))]
    for twin in twins:
        with open(twin, "wb") as f:
            f.write(data)
    paths = [image, folder, latin1] + twins
    shown = [page_text(p) for p in paths]

    h.start_process(stack, [client], env)
    h.find_window(env, h.PRODUCT)
    token = h.wait_for("the page to subscribe to drag events", lambda: app.result("ready"))[0]

    source = h.start_process(stack, [drag_source, "1300", "100"] + paths, env,
                             stdout=subprocess.PIPE, text=True)
    h.check(source.stdout.readline().strip() == "ready", "the drag source did not start")
    h.find_window(env, "drag source")
    h.drag(env, (1375, 175), (600, 400))

    reads = h.wait_for("the reads of the dropped paths",
                       lambda: len(app.result("read")) >= len(paths) and app.result("read"))
    after = h.wait_for("the page's report after the drop", lambda: app.result("after_drop"))[0]

    entered = app.result("drag-enter")
    dropped = app.result("drag-drop")
    h.check(len(entered) == 1 and entered[0]["paths"] == shown, "enter: %r" % entered)
    h.check(len(dropped) == 1 and dropped[0]["paths"] == shown, "drop: %r" % dropped)
    h.check(app.result("drag-leave") == [], "a leave was reported around the drop")

    h.check([r["path"] for r in reads] == shown, "reads: %r" % [r["path"] for r in reads])
    by_path = {r["path"]: r for r in reads[:3]}
    png = by_path[image]
    h.check(png["first"]["ok"], "first read of the PNG: %r" % png["first"])
    h.check(base64.b64decode(png["first"]["value"]["data_base64"]) == data,
            "the PNG did not come back byte for byte")
    h.check(png["second"] == {"ok": False, "error": SECOND_READ}, "second read: %r" % png["second"])
    h.check(by_path[folder]["first"] == {"ok": False, "error": NOT_AN_IMAGE},
            "folder read: %r" % by_path[folder]["first"])
    other = by_path[page_text(latin1)]
    h.check(other["first"]["ok"] and other["first"]["value"]["name"] == "reference-image"
            and base64.b64decode(other["first"]["value"]["data_base64"]) == data,
            "first read of the name that is not UTF-8: %r" % other["first"])
    h.check(other["second"] == {"ok": False, "error": SECOND_READ},
            "second read of the name that is not UTF-8: %r" % other["second"])
    refused = [{"ok": False, "error": SECOND_READ}]
    h.check([(r["first"], r["second"]) for r in reads[3:]]
            == [({"ok": False, "error": UNREADABLE}, refused[0]), (refused[0], refused[0])],
            "reads of two files under one text: %r" % reads[3:])

    h.check(after == {"href": "https://127.0.0.1:%d%s" % (h.PORT, h.START_PATH), "token": token},
            "the page changed after the drop: %r" % after)
    h.check(app.requested("GET", h.START_PATH) == 1, "the start page was loaded again")

    never = app.result("never_dropped")[0]
    h.check(never == {"ok": False, "error": SECOND_READ}, "a path never dropped: %r" % never)

    # A drag that comes in and goes back out without a drop leaves nothing readable behind.
    h.drag(env, (1375, 175), (600, 400), (1375, 175))
    after_leave = h.wait_for("the reads after the drag left",
                             lambda: app.result("read_after_leave"))[0]
    h.check(app.result("drag-leave") == [None], "leave: %r" % app.result("drag-leave"))
    h.check(len(app.result("drag-enter")) == 2 and len(app.result("drag-drop")) == 1,
            "events of the second drag: %r" % app.result("drag-enter"))
    h.check(after_leave == [{"ok": False, "error": SECOND_READ}] * len(paths),
            "reads after the drag left: %r" % after_leave)
    h.check(app.result("runtime_info") == [{"ok": True, "value": {"desktop": True,
                                                                  "version": h.VERSION}}],
            "runtime info: %r" % app.result("runtime_info"))
    # A remote page needs a grant for every command of the program, so an unknown name, or one
    # in other letter case, is refused by the permission check before any routing.
    for name, key in (("unknown_name", "no_such_command"),
                      ("case_changed", "Desktop_Runtime_Info")):
        outcome = app.result(name)[0]
        h.check(outcome == {"ok": False, "error": "Command %s not allowed by ACL" % key},
                "%s: %r" % (name, outcome))
    h.check(app.result("self_test") == [1], "self test: %r" % app.result("self_test"))
    h.check(app.result("unlistened") == [], "an event reached a listener that had left")
    h.check(app.result("core_query") == [{"ok": False,
                                          "error": "Command plugin:app|version not found"}],
            "core query: %r" % app.result("core_query"))
    # The page's own scripts reach the program only through the relay, never its channel.
    h.check(app.result("loaded")[0]["channel"] == "undefined", "the relay's channel is visible")
    h.check(app.result("iframe") == [{"api": "undefined", "handler": "undefined",
                                      "parentApi": "blocked", "parentDocument": "blocked"}],
            "cross-origin frame: %r" % app.result("iframe"))
    h.check(app.result("from_iframe") == [], "a frame reached the program")
    h.check(app.result("alert") == ["undefined"], "alert: %r" % app.result("alert"))
    h.check(app.result("confirm") == [{"ok": False, "error":
                                       "Command plugin:dialog|message not allowed by ACL"}],
            "confirm: %r" % app.result("confirm"))


if __name__ == "__main__":
    sys.exit(h.run(test))
