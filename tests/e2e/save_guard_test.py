"""The save dialog against a page that misuses it: one dialog at a time, modal to the window, with
further calls refused at once while the window keeps answering; and a path chosen in a dialog
whose page has gone joins no scope, so the page after it cannot write there."""
import os
import shutil
import sys
import tempfile

import harness as h


def test(stack):
    client = h.client_path(sys.argv)
    folder = tempfile.mkdtemp(prefix="qv-e2e-save-guard-")
    stack.callback(shutil.rmtree, folder, True)
    target = os.path.join(folder, "chosen.txt")
    display, env, app = h.start_session(stack, "save_guard_page.html",
                                        {"/save-target": {"target": target}})
    h.start_process(stack, [client], env)
    h.find_window(env, h.PRODUCT)

    refused = h.wait_for("the refusals of the further dialogs", lambda: app.result("many_refused"))[0]
    h.check(refused == [{"ok": False, "error": "another dialog is already open"}] * 19,
            "many: %r" % refused)
    responsive = h.wait_for("a call while the dialog is open", lambda: app.result("responsive"))[0]
    h.check(responsive == {"ok": True, "value": {"desktop": True, "version": h.VERSION}},
            "responsive: %r" % responsive)
    h.find_window(env, "Save many")
    open_dialogs = h.visible_windows(env, "Save many")
    h.check(len(open_dialogs) == 1, "dialogs open: %r" % open_dialogs)
    h.answer_dialog(env, "Save many", "Escape")
    answered = h.wait_for("the open dialog's answer", lambda: app.result("many_answered"))[0]
    h.check(answered == [{"ok": True, "value": None}], "answered: %r" % answered)

    h.wait_for("the page after the one that asked", lambda: app.result("after_loaded"))
    h.answer_dialog(env, "Save then leave", "Return")
    app.documents["/dialog-closed"] = {}
    written = h.wait_for("the later page's write", lambda: app.result("after_write"))[0]
    h.check(written == {"ok": False, "error": "forbidden path: " + target}, "write: %r" % written)
    h.check(not os.path.exists(target), "the later page wrote the chosen file")


if __name__ == "__main__":
    sys.exit(h.run(test))
