#!/usr/bin/env python3
"""Starts the viewer many times on a virtual X screen with assistive
technology on, as a desktop with a screen reader does, and counts how each
start ended. Not part of the suite: a rare failure at start needs hundreds
of starts to show.

  start_repeatedly.py PROGRAM WORK [STARTS] [--fresh]

Each start waits for the window, then ends the viewer by File, Exit. A start
that does not end well keeps its output and its core dump (WORK/start-N/).
The starts share one X screen, session bus and accessibility bus; with
--fresh each start gets its own, as the accessibility test does."""
import os
import resource
import subprocess
import sys
import time
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from viewer_on_screen import VirtualScreen, start_accessibility_bus, viewer_environment, MENU_FILE, MENU_EXIT  # noqa

TIMEOUT = 20


def xdo(env, *args):
    return subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True, timeout=30)


def one_start(program, env, folder):
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / "output.txt", "wb") as output:
        process = subprocess.Popen([program], env=env, cwd=folder, stdout=output, stderr=subprocess.STDOUT,
                                   preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (-1, -1)))
        deadline = time.monotonic() + TIMEOUT
        window = None
        while time.monotonic() < deadline and process.poll() is None and not window:
            found = xdo(env, "search", "--onlyvisible", "--pid", process.pid, "--name", "^Ostrovane$").stdout.split()
            window = found[0] if found else None
            if not window:
                time.sleep(0.02)
        if window:
            geometry = dict(l.split("=", 1) for l in xdo(env, "getwindowgeometry", "--shell", window).stdout.split())
            left, top = int(geometry["X"]), int(geometry["Y"])
            for offset in (MENU_FILE, MENU_EXIT):
                xdo(env, "mousemove", left + offset[0], top + offset[1], "click", "1")
                time.sleep(0.15)
        try:
            code = process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            code = process.wait()
            return "hung" if window else "no window", code
    return ("shown" if window else "not shown"), code


def fresh_starts(program, work, starts):
    outcomes = Counter()
    for number in range(starts):
        folder = work / f"session-{number}"
        report = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, program, str(folder), "1"],
                                capture_output=True, text=True, env={k: v for k, v in os.environ.items()
                                                                     if k != "DBUS_SESSION_BUS_ADDRESS"}).stdout
        line = [l for l in report.splitlines() if "starts:" in l]
        outcome = line[-1].split("starts:", 1)[1].strip() if line else "no report:\n" + report
        outcomes[outcome] += 1
        if "exit code 0" in outcome and "window shown" in outcome:
            subprocess.run(["rm", "-rf", str(folder)])
        else:
            print(f"session {number}: {outcome}", flush=True)
    for outcome, count in sorted(outcomes.items()):
        print(f"{count:5} starts: {outcome}")


def main():
    program, work = os.path.abspath(sys.argv[1]), Path(sys.argv[2]).resolve()
    numbers = [a for a in sys.argv[3:] if a != "--fresh"]
    starts = int(numbers[0]) if numbers else 300
    if "--fresh" in sys.argv:
        work.mkdir(parents=True, exist_ok=True)
        return fresh_starts(program, work, starts)
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    work.mkdir(parents=True, exist_ok=True)
    screen = VirtualScreen()
    os.environ["DISPLAY"] = screen.display
    env = viewer_environment(screen.display, work)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    bus = start_accessibility_bus(env)
    outcomes = Counter()
    try:
        for number in range(starts):
            folder = work / f"start-{number}"
            shown, code = one_start(program, env, folder)
            outcomes[(shown, code)] += 1
            if code == 0 and shown == "shown":
                for leftover in folder.iterdir():
                    leftover.unlink()
                folder.rmdir()
            else:
                print(f"start {number}: {shown}, exit code {code}", flush=True)
    finally:
        bus.terminate()
        screen.close()
    for (shown, code), count in sorted(outcomes.items(), key=str):
        print(f"{count:5} starts: window {shown}, exit code {code}")


if __name__ == "__main__":
    main()
