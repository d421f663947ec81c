"""The application's own origin serves its placeholder page at "/", which forwards the window to
the start page of the web app. A site that no grant names gets no bridge at all."""
import os
import sys

import harness as h


def test(stack):
    client = h.client_path(sys.argv)
    other = h.WebApp(os.path.join(h.HERE, "other_origin_page.html"), port=0, tls=False)
    stack.callback(other.close)
    other_address = "http://127.0.0.1:%d/login" % other.port
    display, env, app = h.start_session(stack, "local_page.html",
                                        {"/other-site": {"address": other_address}})
    h.start_process(stack, [client], env)
    visits = h.wait_for("the second visit", lambda: len(app.result("visit")) >= 2
                        and app.result("visit"))
    start = "https://127.0.0.1:%d%s" % (h.PORT, h.START_PATH)
    h.check([v["visits"] for v in visits] == [1, 2], "visits: %r" % visits)
    h.check(all(v["href"] == start for v in visits), "visits: %r" % visits)
    h.check(app.requested("GET", h.START_PATH) == 2, "requests: %r" % app.requests)
    probe = h.wait_for("the other site's report", lambda: other.result("probe"))
    h.check(probe == [{"api": "undefined", "handler": "undefined"}], "other site: %r" % probe)


if __name__ == "__main__":
    sys.exit(h.run(test))
