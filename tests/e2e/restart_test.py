"""Restarting the client from the page: the program starts afresh in the same process, and each
restart leaves nothing behind. After five restarts the process has no zombie children and holds
as many descriptors as after its first start. Prints the threads and descriptors of each start."""
import os
import sys
import time

import harness as h

RESTARTS = 5


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def threads(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(next(line for line in f if line.startswith("Threads:")).split()[1])


def zombie_children(pid):
    zombies = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if fields[1] == str(pid) and fields[0] == "Z":
            zombies.append(int(entry))
    return zombies


def settled_descriptors(pid):
    """The descriptor count once it has held still for five seconds: the web engine opens some of
    its own (its memory-pressure monitor's files) a few seconds after the page has loaded."""
    last, since = descriptors(pid), time.monotonic()
    deadline = since + 45
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = descriptors(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 5:
            return now
    raise h.Failure("the descriptor count never settled")


def test(stack):
    client = h.client_path(sys.argv)
    display, env, app = h.start_session(stack, "restart_page.html", {"/permit": {"token": ""}})
    process = h.start_process(stack, [client], env)
    h.find_window(env, h.PRODUCT)

    first = None
    for load in range(RESTARTS + 1):
        tokens = h.wait_for("page load %d" % (load + 1),
                            lambda: (lambda t: t if len(t) > load else None)(app.result("loaded")))
        h.check(process.poll() is None, "the client ended instead of restarting")
        count = settled_descriptors(process.pid)
        if first is None:
            first = count
        print("start %d: %d threads, %d descriptors, zombie children %r"
              % (load + 1, threads(process.pid), count, zombie_children(process.pid)))
        if load == RESTARTS:
            break
        app.documents["/permit"] = {"token": tokens[load]}

    h.check(not app.result("restart_error"), "restart refused: %r" % app.result("restart_error"))
    h.wait_for("no zombie children", lambda: not zombie_children(process.pid), 20)
    h.wait_for("%d descriptors as after the first start" % first,
               lambda: descriptors(process.pid) == first, 20)


if __name__ == "__main__":
    sys.exit(h.run(test))
