"""Page calls as a hostile page sends them, past the page API: a message with a call id always
gets an answer, one without is dropped, an argument that cannot be read is refused by name, and
the client goes on. Then a page on another port of the endpoint's host finds no bridge at all."""
import os
import sys

import harness as h

OTHER_PORT = 47650
MALFORMED = {"ok": False, "value": "malformed page call"}


def test(stack):
    client = h.client_path(sys.argv)
    other = h.WebApp(os.path.join(h.HERE, "other_port_page.html"), port=OTHER_PORT)
    stack.callback(other.close)
    display, env, app = h.start_session(stack, "page_calls.html")
    process = h.start_process(stack, [client], env)

    h.check(h.wait_for("the page's API report", lambda: app.result("api")) == ["object"],
            "the endpoint's page has no API: %r" % app.result("api"))
    calls = h.wait_for("the page's calls", lambda: app.result("calls"), 90)[0]
    expected = {
        "no_command": MALFORMED,
        "command_not_text": MALFORMED,
        "lone_in_command": MALFORMED,
        "no_id": "no answer",
        "not_an_object": "no answer",
        "lone_in_argument": {"ok": False, "error": "invalid args `path` for command "
                             "`read_dropped_image`: a string holds a lone UTF-16 surrogate"},
        "deep_payload": {"ok": False, "value": "invalid args `payload` for command `emit`: "
                         "nested deeper than 512 levels"},
        "after": {"ok": True, "value": {"desktop": True, "version": h.VERSION}},
    }
    wrong = ["%s: %r" % (name, calls.get(name)) for name, outcome in expected.items()
             if calls.get(name) != outcome]

    probe = h.wait_for("the other port's report", lambda: other.result("probe"))
    if probe != [{"api": "undefined", "answer": "no answer", "handler": "undefined"}]:
        wrong.append("a page on another port: %r" % probe)
    h.check(not wrong, "; ".join(wrong))
    h.check(process.poll() is None, "the client ended")


if __name__ == "__main__":
    sys.exit(h.run(test))
