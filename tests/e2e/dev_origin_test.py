"""The development build: the development server's origin is the application's own, and only that
origin. Its page finds the bridge and its calls are answered; the same host under another name,
on another port or over HTTPS on the same port finds no bridge and gets no answer."""
import os
import sys

import harness as h

DEV_PORT = 47420  # the e2e-dev-app preset's development server: http://127.0.0.1:47420
OTHER_PORT = 47421
PAGE = os.path.join(h.HERE, "dev_origin_page.html")
NO_BRIDGE = {"api": "undefined", "answer": "no answer", "handler": "undefined"}


def probes(app, origin):
    return [dict(p) for p in app.result("probe") if p.get("origin") == origin]


def wait_probe(app, origin):
    found = h.wait_for("the probe of " + origin, lambda: probes(app, origin))
    probe = dict(found[0])
    del probe["origin"]
    return probe


def test(stack):
    client = h.client_path(sys.argv)
    display = h.start_xvfb(stack)
    env = h.session_env(stack, display)
    dev = h.WebApp(PAGE, {"/next": {}}, port=DEV_PORT, tls=False)
    stack.callback(dev.close)
    other = h.WebApp(PAGE, {"/next": {}}, port=OTHER_PORT, tls=False)
    stack.callback(other.close)

    h.start_process(stack, [client], env)
    h.find_window(env, h.PRODUCT)
    wrong = []
    own = wait_probe(dev, "http://127.0.0.1:%d" % DEV_PORT)
    answer = own["answer"]
    if own["api"] != "object" or not isinstance(answer, dict) or answer.get("value") != {
            "desktop": True, "version": h.VERSION}:
        wrong.append("the development server's page: %r" % own)

    # Each neighbour in turn: the page of one goes on to the next once the test says where.
    dev.documents["/next"] = {"http://127.0.0.1:%d" % DEV_PORT: "http://localhost:%d/login" % DEV_PORT,
                              "http://localhost:%d" % DEV_PORT: "http://127.0.0.1:%d/login" % OTHER_PORT}
    for app, origin in ((dev, "http://localhost:%d" % DEV_PORT),
                        (other, "http://127.0.0.1:%d" % OTHER_PORT)):
        probe = wait_probe(app, origin)
        if probe != NO_BRIDGE:
            wrong.append("%s: %r" % (origin, probe))

    # The same host and port over HTTPS (the test build trusts the test certificate there).
    dev.close()
    secure = h.WebApp(PAGE, {"/next": {}}, port=DEV_PORT, tls=True)
    stack.callback(secure.close)
    other.documents["/next"] = {"http://127.0.0.1:%d" % OTHER_PORT:
                                "https://127.0.0.1:%d/login" % DEV_PORT}
    probe = wait_probe(secure, "https://127.0.0.1:%d" % DEV_PORT)
    if probe != NO_BRIDGE:
        wrong.append("https on the development port: %r" % probe)
    h.check(not wrong, "; ".join(wrong))


if __name__ == "__main__":
    sys.exit(h.run(test))
