"""The application's own origin serves its placeholder page at "/", which forwards the window to
the start page of the web app."""
import sys

import harness as h


def test(stack):
    client = h.client_path(sys.argv)
    display, env, app = h.start_session(stack, "local_page.html")
    h.start_process(stack, [client], env)
    visits = h.wait_for("the second visit", lambda: len(app.result("visit")) >= 2
                        and app.result("visit"))
    start = "https://127.0.0.1:%d%s" % (h.PORT, h.START_PATH)
    h.check([v["visits"] for v in visits] == [1, 2], "visits: %r" % visits)
    h.check(all(v["href"] == start for v in visits), "visits: %r" % visits)
    h.check(app.requested("GET", h.START_PATH) == 2, "requests: %r" % app.requests)


if __name__ == "__main__":
    sys.exit(h.run(test))
