"""The native save dialog: the path the user confirms joins the file-system scope, so the page's
write to it, refused before, now lands in the file. The open dialog is not granted."""
import os
import shutil
import sys
import tempfile

import harness as h


def test(stack):
    client = h.client_path(sys.argv)
    folder = tempfile.mkdtemp(prefix="qv-e2e-save-")
    stack.callback(shutil.rmtree, folder, True)
    target = os.path.join(folder, "notes.txt")
    display, env, app = h.start_session(stack, "save_page.html", {"/save-target": {"target": target}})
    h.start_process(stack, [client], env)
    h.find_window(env, h.PRODUCT)

    before = h.wait_for("the write before the dialog", lambda: app.result("before"))[0]
    h.check(before == {"ok": False, "error": "forbidden path: " + target}, "before: %r" % before)
    h.answer_dialog(env, "Save the notes", "Return")

    chosen = h.wait_for("the dialog's answer", lambda: app.result("chosen"))[0]
    h.check(chosen == {"ok": True, "value": target}, "chosen: %r" % chosen)
    after = h.wait_for("the write after the dialog", lambda: app.result("after"))[0]
    h.check(after == {"ok": True, "value": None}, "after: %r" % after)
    with open(target) as f:
        h.check(f.read() == "saved by the page", "the file does not hold the page's text")
    opened = h.wait_for("the open dialog's refusal", lambda: app.result("open_dialog"))[0]
    h.check(opened == {"ok": False, "error": "Command plugin:dialog|open not allowed by ACL"},
            "open: %r" % opened)


if __name__ == "__main__":
    sys.exit(h.run(test))
