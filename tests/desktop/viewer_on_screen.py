#!/usr/bin/env python3
"""Drives the installed viewer on a virtual X screen the way a person does:
start it by its desktop entry's command, choose File, Open, type a name into
the dialog, walk the tree with the keyboard.

  viewer_on_screen.py screenshot BUILD WORK OUT.png
      opens a WAV and a RIFX file, selects the RIFX file's data chunk, saves
      the window as OUT.png and checks what the picture shows.
  viewer_on_screen.py details BUILD WORK OUT.png
      opens a damaged WAV, selects its marked INFO list, opens the details
      window from the keyboard (Shift+F10, Details…), saves both windows as
      OUT.png and checks that the marks and the details show.
  viewer_on_screen.py problems BUILD WORK OUT.png
      opens the damaged WAV, its tree collapsed to the marked root, opens the
      Problems window with Ctrl+Shift+P, saves both windows as OUT.png and
      checks that the marks and the rows show.
  viewer_on_screen.py accessibility BUILD WORK
      opens the WAV and reads the tree's node labels and descriptions and the
      window's labels back through AT-SPI, as a screen reader would; listens
      for the context menu's opening and its first item's focus, and reads
      the Details, Bytes and Problems windows as frames with named parts.
  viewer_on_screen.py file-manager BUILD WORK
      has GIO launch the installed desktop entry with the WAV, as a file
      manager does, and reads back through AT-SPI that the window opened it;
      a second file on the command line ends the viewer before any window.

Exit code 77 means the check could not run here (the reason is printed)."""
import os
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from make_sounds import write_damaged, write_sounds  # noqa: E402

SKIP = 77
MENU_FILE = (15, 9)        # the "File" title on the menu bar, from the window's corner
MENU_OPEN = (35, 28)       # its first item, "Open", once the menu is down
MENU_EXIT = (35, 52)       # its last item, "Exit", under the separator
TREE_FIRST_ROW = (60, 90)  # inside the tree, below the 64-pixel header


class Skip(Exception):
    pass


def need(program):
    found = shutil.which(program)
    if not found:
        raise Skip(f"{program} is not installed (scripts/deps.sh test installs it)")
    return found


def install(build, prefix):
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL)


def installed_entry(prefix):
    """The one desktop entry installed, named by the viewer's ID."""
    entries = sorted((prefix / "share/applications").glob("*.desktop"))
    assert len(entries) == 1, f"not one desktop entry: {entries}"
    return entries[0]


def desktop_command(prefix):
    """The command line of the installed desktop entry, resolved as a menu
    would: started from the menu, with no file, its %f stands for nothing."""
    entry = installed_entry(prefix).read_text()
    line = next(l for l in entry.splitlines() if l.startswith("Exec="))
    argv = shlex.split(line[len("Exec="):])
    assert argv.count("%f") == 1, f"the entry does not take one file: {line}"
    argv.remove("%f")
    assert not any(a.startswith("%") for a in argv), f"unexpected field codes: {line}"
    program = shutil.which(argv[0], path=str(prefix / "bin"))
    assert program, f"{argv[0]} from the desktop entry is not in {prefix}/bin"
    return [program] + argv[1:]


class VirtualScreen:
    def __init__(self, size="800x600"):
        need("Xvfb")
        read_end, write_end = os.pipe()
        # By default the server resets whenever its last client leaves, and a
        # client that connects meanwhile is turned away: each xdotool call
        # that finds no other client there would race the viewer's start.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise Skip("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.server.terminate()
        self.server.wait(10)


class Viewer:
    """The running viewer and the xdotool gestures on it."""

    def __init__(self, command, env):
        self.env = env
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.window = self.wait_for_window("^Ostrovane$")
        geometry = dict(l.split("=", 1) for l in self.xdo("getwindowgeometry", "--shell", self.window).split())
        self.left, self.top = int(geometry["X"]), int(geometry["Y"])
        self.width, self.height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])

    def xdo(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              capture_output=True, text=True, timeout=30).stdout

    def visible(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.env,
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def wait_for_window(self, title, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the viewer ended early:\n" + self.process.stdout.read().decode())
            window = self.visible(title)
            if window:
                return window
            time.sleep(0.1)
        raise AssertionError(f"no window titled {title} within {seconds} s")

    def wait_until_gone(self, title, seconds=10):
        deadline = time.monotonic() + seconds
        while self.visible(title) and time.monotonic() < deadline:
            time.sleep(0.1)
        assert not self.visible(title), f"the window {title} stayed open"

    def click(self, offset):
        self.xdo("mousemove", self.left + offset[0], self.top + offset[1], "click", "1")
        time.sleep(0.3)

    def menu(self, item):
        self.click(MENU_FILE)
        self.click(item)

    def open_file(self, path):
        # The dialog's file name field has the focus; the keys go to the
        # window under the pointer, as nothing else manages focus here.
        for _ in range(3):
            self.menu(MENU_OPEN)
            if self.visible("^Open$"):
                break
        dialog = self.wait_for_window("^Open$")
        geometry = dict(l.split("=", 1) for l in self.xdo("getwindowgeometry", "--shell", dialog).split())
        self.xdo("mousemove", int(geometry["X"]) + int(geometry["WIDTH"]) // 2,
                 int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2)
        self.xdo("key", "ctrl+a")
        self.xdo("type", "--delay", "2", str(path))
        # A Return that only closes the name completer's list needs another.
        for _ in range(3):
            self.xdo("key", "Return")
            deadline = time.monotonic() + 2
            while self.visible("^Open$") and time.monotonic() < deadline:
                time.sleep(0.1)
            if not self.visible("^Open$"):
                break
        self.wait_until_gone("^Open$")
        time.sleep(0.3)

    def select_in_tree(self, keys):
        self.click(TREE_FIRST_ROW)
        self.xdo("windowfocus", self.window)
        self.xdo("key", "--delay", "50", *keys)
        time.sleep(0.5)

    def exit_by_menu(self):
        self.menu(MENU_EXIT)
        try:
            code = self.process.wait(10)
        except subprocess.TimeoutExpired:
            raise AssertionError("File, Exit did not end the viewer")
        assert code == 0, f"the viewer exited with {code}:\n" + self.process.stdout.read().decode()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def viewer_environment(display, home):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=str(home),
               XDG_CONFIG_HOME=str(home / ".config"), XDG_RUNTIME_DIR=str(home / "runtime"))
    (home / "runtime").mkdir(mode=0o700, exist_ok=True)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def rgb_pixels(png):
    """The picture as rows of (r, g, b), through ImageMagick's raw output."""
    size = subprocess.run(["identify", "-format", "%w %h", str(png)], check=True, capture_output=True,
                          text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def check_screenshot(png, viewer):
    pixels = rgb_pixels(png)
    menu_height = viewer.height - 381
    # The chunk side is the designed 297 pixels; its text box starts below the header.
    memo_left, memo_top = viewer.width - 297 + 4, menu_height + 64 + 4
    memo = [row[memo_left:viewer.width - 24] for row in pixels[memo_top:viewer.height - 4]]
    colours = [p for row in memo for p in row]
    white = sum(p == (255, 255, 255) for p in colours)
    dark = sum(max(p) < 100 for p in colours)
    assert white > len(colours) // 2, "the dump's box is not white: no data chunk is selected"
    assert dark > 2000, f"the dump's box shows almost no text ({dark} dark pixels)"


def installed_on_screen(build, work, size="800x600"):
    """The viewer installed under WORK/prefix and a virtual screen for it,
    with the tools that drive it and take its picture."""
    need("xdotool")
    need("import")
    prefix = work / "prefix"
    install(build, prefix)
    return prefix, VirtualScreen(size)


def screenshot(build, work, out_png):
    prefix, screen = installed_on_screen(build, work)
    wav, rifx = write_sounds(work / "files")
    viewer = None
    try:
        viewer = Viewer(desktop_command(prefix), viewer_environment(screen.display, work))
        assert viewer.width == 505, f"the window opened {viewer.width} pixels wide, not 505"
        # Docks and task bars pair a window with its menu entry by the window's class.
        assert viewer.window in viewer.xdo("search", "--classname", "^ostrovane$").split(), \
            "the window's class does not name the desktop entry ostrovane"
        viewer.open_file(wav)
        viewer.open_file(rifx)
        viewer.select_in_tree(["Home", "Right", "Down", "Down"])  # RIFF:WAVE, fmt, data
        capture_screen(viewer, viewer.width, viewer.height, out_png)
        check_screenshot(out_png, viewer)
        viewer.exit_by_menu()
        check_no_settings(work)
    finally:
        if viewer:
            viewer.kill()
        screen.close()
    print(f"screenshot: {out_png}")


def geometry_of(viewer, window):
    found = dict(l.split("=", 1) for l in viewer.xdo("getwindowgeometry", "--shell", window).split())
    return int(found["X"]), int(found["Y"]), int(found["WIDTH"]), int(found["HEIGHT"])


def capture_screen(viewer, width, height, out_png):
    """The screen from the main window's top left corner, width by height."""
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{viewer.left}+{viewer.top}", "+repage",
                    str(out_png)], env=viewer.env, check=True)


def capture_with_window_beside(viewer, window, out_png):
    """The main window and the window (x, y, width, height) right of it."""
    x, y, width, height = window
    right, bottom = x + width, max(y + height, viewer.top + viewer.height)
    capture_screen(viewer, right - viewer.left, bottom - viewer.top, out_png)


def yellow_pixels(box):
    """The style's warning marks are yellow icons."""
    return sum(r > 180 and g > 140 and b < 90 for row in box for (r, g, b) in row)


def dark_pixels(box):
    """Text: dark letters on a light box."""
    return sum(max(p) < 100 for row in box for p in row)


def tree_pixels(pixels, viewer):
    """The tree's part of a picture taken from the main window's corner."""
    menu_height = viewer.height - 381
    return [row[2:viewer.width - 297] for row in pixels[menu_height + 66:viewer.height - 2]]


def check_details_picture(png, viewer, details):
    """The tree shows warning marks and the details window holds text."""
    pixels = rgb_pixels(png)
    yellow = yellow_pixels(tree_pixels(pixels, viewer))
    assert yellow > 20, f"no warning mark shows in the tree ({yellow} yellow pixels)"
    left = details[0] - viewer.left
    box = [row[left + 10:left + details[2] - 10] for row in pixels[20:details[3] - 10]]
    dark = dark_pixels(box)
    assert dark > 1500, f"the details window shows almost no text ({dark} dark pixels)"


def details(build, work, out_png):
    prefix, screen = installed_on_screen(build, work, "1280x800")
    damaged = write_damaged(work / "files")
    viewer = None
    try:
        viewer = Viewer(desktop_command(prefix), viewer_environment(screen.display, work))
        viewer.open_file(damaged)
        # The root, then its list marked "  !ERROR!" (the second of its
        # children), opened to show the header read across its end.
        viewer.select_in_tree(["Home", "Right", "Down", "Down", "Right"])
        viewer.xdo("key", "--delay", "100", "shift+F10", "Return")
        window = viewer.wait_for_window("^Details: LIST:INFO")
        time.sleep(0.5)
        x, y, width, height = geometry_of(viewer, window)
        assert x >= viewer.left + viewer.width, "the details window covers the main window"
        capture_with_window_beside(viewer, (x, y, width, height), out_png)
        check_details_picture(out_png, viewer, (x, y - viewer.top, width, height))
        viewer.xdo("key", "Escape")
        viewer.wait_until_gone("^Details: ")
        viewer.exit_by_menu()
    finally:
        if viewer:
            viewer.kill()
        screen.close()
    print(f"details: {out_png}")


def check_problems_picture(png, viewer, problems):
    """The tree's root carries the mark of what its collapsed chunks hold,
    and the Problems window's rows show their icons and text."""
    pixels = rgb_pixels(png)
    yellow = yellow_pixels(tree_pixels(pixels, viewer))
    assert yellow > 20, f"no mark shows on the collapsed root ({yellow} yellow pixels)"
    left = problems[0] - viewer.left
    box = [row[left + 10:left + problems[2] - 10] for row in pixels[problems[1] + 40:problems[1] + problems[3] - 10]]
    marks = yellow_pixels(box)
    dark = dark_pixels(box)
    assert marks > 20, f"the Problems window's rows show no marks ({marks} yellow pixels)"
    assert dark > 1500, f"the Problems window shows almost no text ({dark} dark pixels)"


def problems(build, work, out_png):
    # Wide enough for the Problems window beside the main one: on a narrower
    # screen it is kept on the screen, over the main window.
    prefix, screen = installed_on_screen(build, work, "1600x900")
    damaged = write_damaged(work / "files")
    viewer = None
    try:
        viewer = Viewer(desktop_command(prefix), viewer_environment(screen.display, work))
        viewer.open_file(damaged)
        # The root alone, collapsed: its mark says what is wrong inside.
        viewer.select_in_tree(["Home", "Left"])
        viewer.xdo("key", "ctrl+shift+p")
        window = viewer.wait_for_window("^Problems: ")
        title = viewer.xdo("getwindowname", window).strip()
        assert title.startswith("Problems: 3 facts and 0 hints"), f"the Problems window's title: {title}"
        time.sleep(0.5)
        x, y, width, height = geometry_of(viewer, window)
        assert x >= viewer.left + viewer.width, \
            f"the Problems window at {x},{y} {width}x{height} covers the main window at {viewer.left},{viewer.top} {viewer.width}x{viewer.height}"
        capture_with_window_beside(viewer, (x, y, width, height), out_png)
        check_problems_picture(out_png, viewer, (x, y - viewer.top, width, height))
        viewer.xdo("key", "Escape")
        viewer.wait_until_gone("^Problems: ")
        viewer.exit_by_menu()
    finally:
        if viewer:
            viewer.kill()
        screen.close()
    print(f"problems: {out_png}")


def check_no_settings(home):
    """The program keeps no settings: after File, Open through the dialog,
    nothing of Qt's is in the user's configuration."""
    config = home / ".config"
    written = [str(p.relative_to(config)) for p in config.rglob("*") if p.is_file()] if config.exists() else []
    qt = [p for p in written if "QtProject" in p or "ostrovane" in p.lower()]
    assert not qt, f"written to the user's configuration: {qt}"


def read_accessible_texts(application_name, seconds=20):
    """The tree items' names and descriptions, the labels' names, the text
    boxes' texts and every object's name, as a screen reader gets them over
    AT-SPI."""
    import pyatspi

    def walk(node, depth=0):
        if node is None or depth > 40:
            return
        yield node
        for child in node:
            yield from walk(child, depth + 1)

    from gi.repository import GLib

    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name.lower() == application_name.lower():
                    nodes = list(walk(app))
                    cells = [n for n in nodes if n.getRole() in (pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_TABLE_CELL)]
                    items = [n.name for n in cells]
                    descriptions = {n.name: n.description for n in cells}
                    labels = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
                    texts = [n.queryText().getText(0, -1) for n in nodes if n.getRole() == pyatspi.ROLE_TEXT]
                    names = {n.name for n in nodes}
                    if items:
                        return items, descriptions, labels, texts, names
        except GLib.GError:
            pass  # an object went away while the window was still settling: read again
        time.sleep(0.5)
    raise AssertionError(f"no accessible tree items from {application_name}")


class EventLog:
    """Events of assistive technology as a screen reader hears them: the
    type, the source's role and name, and the detail (1 for a state set)."""

    TYPES = ("object:state-changed:showing", "object:state-changed:focused", "focus:", "window:create",
             "window:activate")

    def __init__(self):
        import pyatspi
        self.pyatspi = pyatspi
        self.events = []
        for kind in self.TYPES:
            pyatspi.Registry.registerEventListener(self.heard, kind)

    def heard(self, event):
        try:
            role, name = event.source.getRole(), event.source.name
        except Exception:  # the source went away meanwhile
            role, name = None, None
        self.events.append((event.type, role, name, event.detail1))

    def listen(self, seconds):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.02)

    def take(self):
        taken, self.events = self.events, []
        return taken

    def close(self):
        for kind in self.TYPES:
            self.pyatspi.Registry.deregisterEventListener(self.heard, kind)


def menu_is_announced(viewer, log):
    """Shift+F10 on the tree: the menu is said to show, then its first item,
    Details…, to have the focus, with its name and role; Return alone opens
    the details."""
    pyatspi = log.pyatspi
    log.take()
    viewer.xdo("key", "shift+F10")
    log.listen(2)
    events = log.take()
    menus = (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU)
    shown = next((i for i, e in enumerate(events)
                  if e[1] in menus and (e[0].startswith("object:state-changed:showing") and e[3] == 1
                                        or e[0].startswith("window:"))), None)
    focused = next((i for i, e in enumerate(events)
                    if e[1] == pyatspi.ROLE_MENU_ITEM and e[3] == 1
                    and (e[0].startswith("object:state-changed:focused") or e[0].startswith("focus:"))), None)
    said = [(e[0], str(e[1]), e[2], e[3]) for e in events]
    assert shown is not None, f"the menu's opening is not announced; events: {said}"
    assert focused is not None, f"no menu item is announced as focused; events: {said}"
    assert shown < focused, f"the item is announced before the menu; events: {said}"
    assert events[focused][2] == "Details…", f"the first focused item: {events[focused][2]!r}"
    print("menu over AT-SPI:", said[shown], said[focused])
    viewer.xdo("key", "Return")
    return viewer.wait_for_window("^Details: ")


def accessible_frames(application_name):
    """The application's frames, each with its descendants."""
    import pyatspi

    def walk(node, depth=0):
        if node is None or depth > 40:
            return
        yield node
        for child in node:
            yield from walk(child, depth + 1)

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.lower() == application_name.lower():
            return {frame.name: list(walk(frame)) for frame in app if frame.getRole() == pyatspi.ROLE_FRAME}
    return {}


def frame_named(prefix, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for name, parts in accessible_frames("ostrovane").items():
            if name.startswith(prefix):
                return name, parts
        time.sleep(0.3)
    raise AssertionError(f"no frame named {prefix}… over AT-SPI; frames: {list(accessible_frames('ostrovane'))}")


def windows_are_frames(viewer, log, wav):
    """The details, the bytes and the problems are frames, named by their
    titles, with their parts named; the bytes view gives its lines as text."""
    import pyatspi
    details = menu_is_announced(viewer, log)
    name, parts = frame_named("Details: ")
    texts = [p.queryText().getText(0, -1) for p in parts if p.getRole() == pyatspi.ROLE_TEXT]
    assert any("\nPath: RIFF:WAVE[0]/" in t for t in texts), f"the details' text over AT-SPI: {texts}"
    print("frame over AT-SPI:", name)
    viewer.xdo("windowfocus", details)
    viewer.xdo("key", "Escape")
    viewer.wait_until_gone("^Details: ")
    # Show all bytes…: the sixth item.
    viewer.xdo("windowfocus", viewer.window)
    viewer.xdo("key", "--delay", "100", "shift+F10", "Down", "Down", "Down", "Down", "Down", "Return")
    bytes_window = viewer.wait_for_window("^Bytes: ")
    name, parts = frame_named("Bytes: ")
    view = [p for p in parts if p.name == "Chunk bytes"]
    assert view, f"the bytes view is not named; parts: {[(p.name, str(p.getRole())) for p in parts]}"
    sound = wav.read_bytes()
    data = sound.index(b"data") + 8
    first_bytes = " ".join(f"{b:02X}" for b in sound[data:data + 8])
    text = view[0].queryText().getText(0, -1)
    assert first_bytes in text, f"the bytes view's text over AT-SPI: {text[:200]!r}"
    for named in ("Go to offset", "Hexadecimal offsets"):
        assert any(p.name == named for p in parts), f"nothing in {name} is named {named!r}"
    print("frame over AT-SPI:", name, "- its text starts:", text.splitlines()[0])
    viewer.xdo("windowfocus", bytes_window)
    viewer.xdo("key", "Escape")
    viewer.wait_until_gone("^Bytes: ")
    viewer.xdo("windowfocus", viewer.window)
    viewer.xdo("key", "ctrl+shift+p")
    problems = viewer.wait_for_window("^Problems: ")
    name, parts = frame_named("Problems: ")
    roles = [(p.name, p.getRole()) for p in parts]
    for part in (("Copy", pyatspi.ROLE_PUSH_BUTTON), ("Problems list", pyatspi.ROLE_TABLE),
                 ("Hexadecimal offsets", pyatspi.ROLE_CHECK_BOX), ("Show:", pyatspi.ROLE_LABEL)):
        assert part in roles, f"no {part} in {name}; parts: {[(n, str(r)) for n, r in roles]}"
    # The filter is named by its label, as Qt names a combo box by its current item.
    combo = next(p for p in parts if p.getRole() == pyatspi.ROLE_COMBO_BOX)
    labels = [r.getTarget(0).name for r in combo.getRelationSet()
              if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    assert labels == ["Show:"], f"the filter's label over AT-SPI: {labels}"
    print("frame over AT-SPI:", name)
    viewer.xdo("windowfocus", problems)
    viewer.xdo("key", "Escape")
    viewer.wait_until_gone("^Problems: ")


def start_accessibility_bus(env):
    launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                     if os.path.exists(p)), None)
    if launcher is None:
        raise Skip("at-spi-bus-launcher is not installed (package at-spi2-core)")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        raise Skip("pyatspi is not importable (package python3-pyatspi)")
    bus = subprocess.Popen([launcher, "--launch-immediately"], env=env, stderr=subprocess.DEVNULL)
    time.sleep(1)
    if bus.poll() is not None:
        raise Skip("the AT-SPI bus could not be started")
    return bus


def accessibility(build, work):
    need("xdotool")
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        runner = need("dbus-run-session")
        os.execv(runner, [runner, "--", sys.executable, *sys.argv])
    prefix = work / "prefix"
    install(build, prefix)
    wav, _ = write_sounds(work / "files")
    screen = VirtualScreen()
    os.environ["DISPLAY"] = screen.display  # the AT-SPI client finds its bus through the screen too
    bus = viewer = None
    try:
        env = viewer_environment(screen.display, work)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        bus = start_accessibility_bus(env)
        viewer = Viewer(desktop_command(prefix), env)
        viewer.open_file(wav)
        # The root shows its children; the data chunk after fmt and the list.
        viewer.select_in_tree(["Home", "Right", "Down", "Down", "Down"])
        items, descriptions, labels, texts, names = read_accessible_texts("ostrovane")
        expected = ["RIFF:WAVE 200 bytes", "fmt  16 bytes", "LIST:INFO 28 bytes", "data 128 bytes"]
        assert items[:4] == expected, f"tree items read over AT-SPI: {items}"
        # What each chunk holds, as its tooltip says it, is the item's description.
        for item, description in (("fmt  16 bytes", "PCM, 1 channel, 8000 Hz, 16 bits\nFormat: 1 (PCM)"),
                                  ("LIST:INFO 28 bytes", "1 text, title: Ostrovane test tone"),
                                  ("data 128 bytes", "64 sample frames, 0.008 s")):
            assert descriptions[item].startswith(description), \
                f"description of {item} over AT-SPI: {descriptions[item]!r}"
        sound = wav.read_bytes()
        data = sound.index(b"data") + 8
        for text in ("File", "Chunk", "Chunk ID:", "Chunk Data:", str(wav), "Intel Byte Order (LSB first)",
                     "data", f"offset {data} to {len(sound) - 1}"):
            assert text in labels, f"label {text!r} is not exposed; labels: {labels}"
        for name in ("Chunks", "Chunk data"):
            assert name in names, f"nothing is named {name!r} for assistive technology"
        first_bytes = " ".join(f"{b:02X}" for b in sound[data:data + 8])
        assert any(first_bytes in t for t in texts), f"the dump's {first_bytes} is not exposed; texts: {texts}"
        print("tree items over AT-SPI:", items[:4])
        print("fmt's description over AT-SPI:", descriptions["fmt  16 bytes"].splitlines()[0])
        print("dump over AT-SPI starts:", first_bytes)
        log = EventLog()
        viewer.select_in_tree(["Home", "Right", "Down", "Down", "Down"])
        windows_are_frames(viewer, log, wav)
        log.close()
        viewer.exit_by_menu()
    finally:
        if viewer:
            viewer.kill()
        if bus:
            bus.terminate()
        screen.close()


class EntryViewer(Viewer):
    """The viewer as a file manager starts it: GIO reads the installed desktop
    entry and runs its Exec line with the file for %f."""

    def __init__(self, prefix, env, path):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio
        self.env = env
        os.environ["PATH"] = env["PATH"]  # GIO takes an entry whose program it finds
        info = Gio.DesktopAppInfo.new_from_filename(str(installed_entry(prefix)))
        assert info, "GIO does not take the installed desktop entry"
        context = Gio.AppLaunchContext()
        for name in ("DISPLAY", "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM",
                     "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "PATH"):
            context.setenv(name, env[name])
        context.unsetenv("WAYLAND_DISPLAY")
        assert info.launch([Gio.File.new_for_path(str(path))], context), "GIO could not launch the entry"
        self.process = None
        self.window = self.wait_for_window("^Ostrovane$")
        geometry = dict(l.split("=", 1) for l in self.xdo("getwindowgeometry", "--shell", self.window).split())
        self.left, self.top = int(geometry["X"]), int(geometry["Y"])
        self.width, self.height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])

    def wait_for_window(self, title, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            window = self.visible(title)
            if window:
                return window
            time.sleep(0.1)
        raise AssertionError(f"no window titled {title} within {seconds} s")

    def exit_by_menu(self):
        self.menu(MENU_EXIT)
        self.wait_until_gone("^Ostrovane$")

    def kill(self):
        pid = subprocess.run(["xdotool", "getwindowpid", self.window], env=self.env, capture_output=True,
                             text=True).stdout.strip()
        if pid:
            subprocess.run(["kill", pid])


def window_property(env, window, name):
    """The last text of a property of the window, as xprop reads it (a
    class's name after its instance); None when it has none."""
    line = subprocess.run([need("xprop"), "-id", str(window), name], env=env, capture_output=True,
                          text=True).stdout
    return shlex.split(line.split("=", 1)[1].replace(",", " "))[-1] if "=" in line else None


def refused_before_any_window(program, env, work):
    """A second file on the command line: a usage line and code 64, and no window in between."""
    process = subprocess.Popen([program, str(work / "a.wav"), str(work / "b.wav")], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seen = False
    while process.poll() is None:
        seen = seen or bool(subprocess.run(["xdotool", "search", "--name", "^Ostrovane$"], env=env,
                                           capture_output=True, text=True).stdout.strip())
    _, errors = process.communicate()
    assert process.returncode == 64, f"two files: exit code {process.returncode}"
    assert "Usage: ostrovane" in errors, f"two files: no usage line: {errors}"
    assert not seen, "two files: a window showed before the viewer ended"


def file_manager(build, work):
    need("xdotool")
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        runner = need("dbus-run-session")
        os.execv(runner, [runner, "--", sys.executable, *sys.argv])
    try:
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio  # noqa: F401
    except (ImportError, ValueError):
        raise Skip("GIO's Python binding is not importable (package python3-gi)")
    prefix = work / "prefix"
    install(build, prefix)
    wav, _ = write_sounds(work / "files")
    screen = VirtualScreen()
    os.environ["DISPLAY"] = screen.display
    bus = viewer = None
    try:
        env = viewer_environment(screen.display, work)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_QPA_PLATFORM"] = "xcb"
        env["PATH"] = f"{prefix / 'bin'}:{os.environ.get('PATH', '')}"
        bus = start_accessibility_bus(env)
        refused_before_any_window(str(prefix / "bin/ostrovane"), env, work)
        viewer = EntryViewer(prefix, env, wav)
        items, _, labels, _, _ = read_accessible_texts("ostrovane")
        assert str(wav) in labels, f"the window does not name {wav}; labels: {labels}"
        assert items[:1] == ["RIFF:WAVE 200 bytes"], f"tree items: {items}"
        print("opened from the desktop entry:", str(wav), items[:1])
        # X11 docks pair the window with its entry by the window's class.
        wm_class = window_property(env, viewer.window, "WM_CLASS")
        entry = installed_entry(prefix).read_text().splitlines()
        assert f"StartupWMClass={wm_class}" in entry, f"the window's class {wm_class} is not the entry's"
        print("the window's class is the entry's StartupWMClass:", wm_class)
        viewer.exit_by_menu()
        viewer = None
    finally:
        if viewer:
            viewer.kill()
        if bus:
            bus.terminate()
        screen.close()


def main():
    mode, build = sys.argv[1], Path(sys.argv[2]).resolve()
    work = Path(sys.argv[3]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    try:
        if mode == "screenshot":
            screenshot(build, work, Path(sys.argv[4]).resolve())
        elif mode == "details":
            details(build, work, Path(sys.argv[4]).resolve())
        elif mode == "problems":
            problems(build, work, Path(sys.argv[4]).resolve())
        elif mode == "accessibility":
            accessibility(build, work)
        elif mode == "file-manager":
            file_manager(build, work)
        else:
            sys.exit(__doc__)
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        sys.exit(SKIP)


if __name__ == "__main__":
    main()
