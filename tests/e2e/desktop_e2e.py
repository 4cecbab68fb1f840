#!/usr/bin/env python3
"""The real program on a real desktop.

Starts its own Xvfb display with the openbox window manager, the shop's TDS test server (its own
process, with a SQL login whose password is made for this run) and the built application in a
sandboxed home, then drives the application with real input through xdotool: new fill, SQL login,
list databases, pick, tick tables and set rows, preview, save the fill script through the save
dialog, fill, and checks that the rows are in the server. Along the way it checks what a user
depends on: every dialog's controls inside its window and on the screen after its content
changes, no editor control under the assistant dock at 1280x800 and 1040x480, the narrowest
editor scrolled by the mouse wheel and following the keyboard focus, and menus wide enough for
their texts and shortcuts. The second run ends by closing the window while a large fill script
is written over the first: the program ends at once and cleanly, and the old script stays.

The whole road runs on a 1280x800 screen; the program then opens on 1366x768, 1040x480 and
1280x800 with a panel's strip reserved at the top (openbox margins), where the suite checks that
the window and its frame fit the work area (or start at its top-left when even the minimum size
does not), that the menus and the status bar can be reached, that the database picker's buttons
can be reached through its scroll bar, and that the window's class is the one the desktop entry
names.

Where a control is comes from the application's probe (VINTRELL_UI_PROBE: a socket in the
sandbox that answers with the visible windows and their controls); every click and key is a real
X event. With --screenshots FOLDER the run also saves the README's screenshots (light and dark).
"""

import argparse
import json
import os
import secrets
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

PROBE_TIMEOUT = 30.0
LONG_TIMEOUT = 120.0
TITLE = "Vintrell SQL Plentor"
# What the main window asks for and the least it needs.
MAIN_SIZE = (1280, 800)
MAIN_MINIMUM = (1040, 480)
DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "icons",
                             "vintrell-sql-plentor.desktop")


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


class Run:
    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="vintrell-e2e.")
        self.processes = []
        self.failures = []
        self.env = dict(os.environ)
        for folder in ("home", "data", "config", "runtime", "out"):
            os.makedirs(os.path.join(self.root, folder), mode=0o700)
        self.home = os.path.join(self.root, "home")
        self.out = os.path.join(self.root, "out")
        self.env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "QT_QPA_PLATFORM": "xcb",
            # No desktop portal or platform theme here: the file dialog is Qt's own widget one.
            "XDG_CURRENT_DESKTOP": "openbox",
        })
        self.env.pop("QT_QUICK_BACKEND", None)
        self.env.pop("VINTRELL_DIAGNOSTICS", None)
        self.env.pop("QT_QPA_PLATFORMTHEME", None)

    # ---- processes ---------------------------------------------------------------------------

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=kwargs.pop("env", self.env), **kwargs)
        self.processes.append(process)
        return process

    @staticmethod
    def end(processes):
        """Ends the processes, newest first."""
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(10)

    def close(self):
        self.end(self.processes)
        shutil.rmtree(self.root, ignore_errors=True)

    def start_display(self, width, height, strip=0):
        """An Xvfb screen with openbox; `strip` pixels at its top are reserved as a panel's."""
        self.display_processes = len(self.processes)
        # Xvfb takes a free display number itself and writes it once it accepts clients, so no
        # other test's X server can take the number between a look and the start, and nothing
        # connects before the server is ready.
        ready_read, ready_write = os.pipe()
        try:
            self.start(["Xvfb", "-displayfd", str(ready_write), "-screen", "0", "%dx%dx24" % (width, height),
                        "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       pass_fds=(ready_write,))
            os.close(ready_write)
            ready_write = None
            number = self.read_display_number(ready_read, LONG_TIMEOUT)
        finally:
            os.close(ready_read)
            if ready_write is not None:
                os.close(ready_write)
        display = ":%d" % number
        self.env["DISPLAY"] = display
        self.screen = (width, height)
        # The system's openbox settings with the margins a panel would reserve.
        with open("/etc/xdg/openbox/rc.xml") as f:
            rc = f.read()
        start, end = rc.index("<margins>"), rc.index("</margins>") + len("</margins>")
        rc = rc[:start] + "<margins><top>%d</top><bottom>0</bottom><left>0</left><right>0</right></margins>" % strip \
            + rc[end:]
        config = os.path.join(self.root, "openbox-%s.xml" % number)
        with open(config, "w") as f:
            f.write(rc)
        output = os.path.join(self.root, "openbox-%s.log" % number)
        with open(output, "w") as log_file:
            openbox = self.start(["openbox", "--sm-disable", "--config-file", config], stdout=log_file,
                                 stderr=subprocess.STDOUT)
        deadline = time.time() + LONG_TIMEOUT
        while self.work_area() is None:
            if openbox.poll() is not None or time.time() > deadline:
                with open(output) as f:
                    said = f.read().strip()
                raise Failure("openbox did not start on %s%s" % (display, (": " + said) if said else ""))
            time.sleep(0.1)

    @staticmethod
    def read_display_number(fd, timeout):
        """The display number Xvfb writes to `fd` once it is ready."""
        text = b""
        deadline = time.time() + timeout
        while not text.endswith(b"\n"):
            remaining = deadline - time.time()
            if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
                raise Failure("Xvfb did not start")
            chunk = os.read(fd, 16)
            if not chunk:
                raise Failure("Xvfb ended before it was ready")
            text += chunk
        return int(text.strip())

    def stop_display(self):
        """Ends the program, openbox and Xvfb of the present display."""
        self.end(self.processes[self.display_processes:])
        del self.processes[self.display_processes:]

    def start_server(self):
        self.user = "tester"
        # A password made for this run, handed over in the environment only.
        self.password = "E2e-" + secrets.token_hex(12)
        env = dict(self.env)
        env["VINTRELL_E2E_PASSWORD"] = self.password
        self.server = self.start([self.args.server, "--user", self.user, "--password-env", "VINTRELL_E2E_PASSWORD"],
                                 env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.server.stdout.readline().strip()
        if not line.startswith("port "):
            raise Failure("the test server did not start: " + line)
        self.port = int(line.split()[1])

    def server_rows(self, table):
        self.server.stdin.write("rows %s\n" % table)
        self.server.stdin.flush()
        answer = self.server.stdout.readline().split()
        return int(answer[-1])

    def start_app(self, theme, folder=None):
        self.env["XDG_DATA_HOME"] = os.path.join(self.root, "data-" + (folder or theme))
        self.probe_path = os.path.join(self.root, "runtime", "probe-%s" % secrets.token_hex(4))
        env = dict(self.env)
        env["VINTRELL_UI_PROBE"] = self.probe_path
        # Leaks of the X libraries at exit are not this suite's business; the other tests check ours.
        env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0"
        settings = os.path.join(self.env["XDG_DATA_HOME"], "Vintrell", "desktop.json")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as f:
            json.dump({"theme": "Dark" if theme == "dark" else "Light"}, f)
        self.app = self.start([self.args.app], env=env, stderr=open(os.path.join(self.root, "app.log"), "w"))
        self.main = self.wait_window(lambda w: w["title"] == TITLE)
        return self.main

    def app_log(self):
        try:
            with open(os.path.join(self.root, "app.log")) as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    # ---- probe and input ---------------------------------------------------------------------

    def snapshot(self):
        if self.app.poll() is not None:
            raise Failure("the application ended (%s):\n%s" % (self.app.returncode, self.app_log()))
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            client.settimeout(10)
            client.connect(self.probe_path)
            chunks = []
            while True:
                chunk = client.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        except OSError:
            return None
        finally:
            client.close()
        try:
            return json.loads(b"".join(chunks).decode("utf-8"))
        except ValueError:
            return None

    def wait(self, what, found, timeout=PROBE_TIMEOUT):
        deadline = time.time() + timeout
        while True:
            shot = self.snapshot()
            if shot is not None:
                result = found(shot)
                if result:
                    return result
            if time.time() > deadline:
                raise Failure("timed out waiting for " + what)
            time.sleep(0.2)

    def wait_window(self, match, timeout=PROBE_TIMEOUT):
        return self.wait("a window", lambda shot: next((w for w in shot["windows"] if match(w)), None), timeout)

    def window(self, shot, title):
        return next((w for w in shot["windows"] if w["title"] == title), None)

    def control(self, window_title, timeout=PROBE_TIMEOUT, **match):
        def find(shot):
            for w in shot["windows"]:
                if window_title is not None and w["title"] != window_title:
                    continue
                for c in w["controls"]:
                    if all(c.get(k) == v for k, v in match.items()) and c["rect"]["w"] > 0 and c["rect"]["h"] > 0:
                        return c
            return None
        return self.wait("%s in %s" % (match, window_title), find, timeout)

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def click(self, control, button=1):
        r = control["rect"]
        x, y = r["x"] + r["w"] // 2, r["y"] + r["h"] // 2
        if not (0 <= x < self.screen[0] and 0 <= y < self.screen[1]):
            raise Failure("%r at %s cannot be clicked: it is off the screen" % (control.get("name") or control.get("text"), r))
        self.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.05)
        self.xdotool("click", button)
        time.sleep(0.2)

    def type(self, text):
        self.xdotool("type", "--delay", "15", "--", text)
        time.sleep(0.1)

    def key(self, *keys):
        self.xdotool("key", "--delay", "30", *keys)
        time.sleep(0.2)

    def replace_text(self, control, text):
        self.click(control)
        self.key("ctrl+a", "BackSpace")
        self.type(text)

    def screenshot(self, name):
        if not self.args.screenshots:
            return
        time.sleep(0.6)
        path = os.path.join(self.args.screenshots, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        log("screenshot " + path)

    def x_text(self, *argv):
        return subprocess.run(list(argv), env=self.env, capture_output=True, text=True).stdout

    def work_area(self):
        """The work area openbox publishes (x, y, w, h), or None before it does."""
        numbers = _numbers(self.x_text("xprop", "-root", "_NET_WORKAREA"))
        return tuple(numbers[:4]) if len(numbers) >= 4 else None

    def x_frame(self, xid):
        """The client's geometry and its frame's extents (left, right, top, bottom) from the X
        server and the window manager, or None while the frame is not known yet."""
        extents = _numbers(self.x_text("xprop", "-id", xid, "_NET_FRAME_EXTENTS"))
        info = self.x_text("xwininfo", "-id", xid)
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        try:
            client = tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                    "Height"))
        except (KeyError, ValueError):
            return None
        return (client, tuple(extents)) if len(extents) == 4 else None

    def x_window(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title], env=self.env,
                               capture_output=True, text=True).stdout.split()
        if not found:
            raise Failure("no X window named " + title)
        return found[0]

    # ---- checks ------------------------------------------------------------------------------

    def check(self, condition, text):
        if not condition:
            self.failures.append(text)
            log("FAIL " + text)

    def check_dialog_geometry(self, title, when):
        """Every control of the dialog lies inside its window, and the window on the screen."""
        shot = self.snapshot()
        window = self.window(shot, title)
        if window is None:
            self.check(False, "%s: no window %r" % (when, title))
            return
        r = window["rect"]
        width, height = self.screen
        self.check(r["x"] >= 0 and r["y"] >= 0 and r["x"] + r["w"] <= width and r["y"] + r["h"] <= height,
                   "%s: window %r at %s is not on the %dx%d screen" % (when, title, r, width, height))
        for c in window["controls"]:
            cr = c["rect"]
            if cr["w"] <= 0 or cr["h"] <= 0 or not c["name"]:
                continue
            inside = (cr["x"] >= r["x"] - 1 and cr["y"] >= r["y"] - 1 and cr["x"] + cr["w"] <= r["x"] + r["w"] + 1
                      and cr["y"] + cr["h"] <= r["y"] + r["h"] + 1)
            self.check(inside, "%s: %s %r at %s lies outside its window %r at %s"
                       % (when, c["type"], c["name"], cr, title, r))

    def check_main_place(self, when):
        """The main window's frame lies centred on the work area, the client no larger than the
        area leaves and no smaller than the minimum; on an axis where even the minimum does not
        fit, the frame starts at the area's edge. Read from the X server, once the window has
        stopped moving (it is placed again when its frame is known)."""
        xid = self.x_window(TITLE)
        state = {}

        def still(_):
            now = self.x_frame(xid)
            previous, state["last"] = state.get("last"), now
            return now if now is not None and now == previous else None
        client, (left, right, top, bottom) = self.wait("the main window to stay in place", still)
        area = self.work_area()
        x, y, w, h = client
        log("%s: work area %s, client %s, frame %s" % (when, area, client, (left, right, top, bottom)))
        for name, start, size, before, after, area_start, area_size, wanted, minimum in (
                ("x", x, w, left, right, area[0], area[2], MAIN_SIZE[0], MAIN_MINIMUM[0]),
                ("y", y, h, top, bottom, area[1], area[3], MAIN_SIZE[1], MAIN_MINIMUM[1])):
            expected = max(minimum, min(wanted, area_size - before - after))
            self.check(size == expected, "%s: the main window is %d across %s, not %d (work area %s, frame %s)"
                       % (when, size, name, expected, area, (left, right, top, bottom)))
            outer_start, outer = start - before, size + before + after
            if outer <= area_size:
                room_before = outer_start - area_start
                room_after = area_start + area_size - (outer_start + outer)
                self.check(room_before >= 0 and room_after >= 0 and abs(room_before - room_after) <= 1,
                           "%s: the main window's frame is not centred on the work area along %s: %d before, %d "
                           "after" % (when, name, room_before, room_after))
            else:
                self.check(outer_start == area_start, "%s: the main window's frame starts at %s=%d, not at the "
                           "work area's %d" % (when, name, outer_start, area_start))
        return area, (x - left, y - top, w + left + right, h + top + bottom)

    def check_window_class(self):
        """The window's class is the one the desktop entry names, so a launcher pairs with it."""
        with open(DESKTOP_ENTRY) as f:
            entry = dict(line.strip().split("=", 1) for line in f if "=" in line)
        text = self.x_text("xprop", "-id", self.x_window(TITLE), "WM_CLASS")
        parts = text.partition("=")[2].replace('"', "").split(",")
        found = [p.strip() for p in parts]
        self.check(len(found) == 2 and found[1] == entry.get("StartupWMClass"),
                   "the window's WM_CLASS is %s; the desktop entry names %r" % (found, entry.get("StartupWMClass")))

    def check_on_screen(self, title, names, when, area=None):
        """The named controls of the window lie on the work area (the whole screen without one)."""
        ax, ay, aw, ah = area or (0, 0) + self.screen
        window = self.settled(title)
        for name in names:
            found = [c for c in window["controls"] if c["name"] == name and c["rect"]["w"] > 0]
            self.check(bool(found), "%s: no %r in %r" % (when, name, title))
            for c in found:
                r = c["rect"]
                self.check(r["x"] >= ax and r["y"] >= ay and r["x"] + r["w"] <= ax + aw and r["y"] + r["h"] <= ay + ah,
                           "%s: %r at %s is off the work area %s" % (when, name, r, (ax, ay, aw, ah)))

    def drawn_colours(self, rect):
        """How many colours the screen shows inside the rectangle."""
        out = self.x_text("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (rect["w"], rect["h"], rect["x"],
                                                                                 rect["y"]),
                          "-format", "%k", "info:")
        return int(out.strip() or 0)

    def check_dialog_reach(self, title, buttons, when):
        """The dialog's frame is on the screen, and each of `buttons` is inside the window or,
        where the content is taller than the window, reached through the scroll bar the dialog
        shows: the bar is drawn, and dragging it down brings the buttons inside."""
        window = self.settled(title)
        f = window["frame"]
        width, height = self.screen
        self.check(f["x"] >= 0 and f["y"] >= 0 and f["x"] + f["w"] <= width and f["y"] + f["h"] <= height,
                   "%s: the frame of %r at %s is not on the %dx%d screen" % (when, title, f, width, height))

        def outside(shot):
            w = self.window(shot, title)
            return [c["name"] for c in w["controls"] if c["name"] in buttons and not _inside(c["rect"], w["rect"])]
        hidden = outside(self.snapshot())
        if not hidden:
            return
        bar = next((c for c in window["controls"] if c["name"] == "DialogScrollBar"), None)
        self.check(bar is not None, "%s: %s lie below %r's edge and it has no scroll bar" % (when, hidden, title))
        if bar is None:
            return
        b = bar["rect"]
        log("%s: %s below the edge of %r, reached through its scroll bar" % (when, hidden, title))
        time.sleep(0.5)
        self.check(self.drawn_colours(b) > 1, "%s: %r's scroll bar at %s is not drawn" % (when, title, b))
        self.xdotool("mousemove", "--sync", b["x"] + b["w"] // 2, b["y"] + 4)
        self.xdotool("mousedown", 1)
        self.xdotool("mousemove", "--sync", b["x"] + b["w"] // 2, b["y"] + b["h"] // 2)
        self.xdotool("mousemove", "--sync", b["x"] + b["w"] // 2, b["y"] + b["h"] + 60)
        self.xdotool("mouseup", 1)
        try:
            self.wait("%s inside %r" % (buttons, title), lambda s: not outside(s), 5)
        except Failure:
            self.check(False, "%s: dragging %r's scroll bar down leaves %s outside it"
                       % (when, title, outside(self.snapshot())))

    def check_menus(self, title):
        """Each menu of the window's menu bar is wide enough for its items' texts and shortcuts,
        and opens with every item on the screen."""
        shot = self.snapshot()
        window = self.window(shot, title)
        menus = [c for c in window["controls"] if c["type"].endswith("MenuBarItem")]
        self.check(len(menus) >= 4, "the menu bar shows %d menus" % len(menus))
        def open_items(s):
            return [c for w in s["windows"] if w["title"] == title for c in w["controls"]
                    if c["type"].endswith("MenuItem") and c.get("text")] or None

        for menu in menus:
            items = None
            for attempt in range(3):
                self.click(menu)
                try:
                    items = self.wait("the %s menu" % menu.get("text"), open_items, 3)
                    break
                except Failure:
                    continue
            if items is None:
                self.check(False, "the %s menu does not open" % menu.get("text"))
                continue
            width, height = self.screen
            for item in items:
                need = item.get("implicitWidth", 0)
                self.check(need <= item["rect"]["w"] + 1, "menu item %r (%s) needs %.0f, has %d"
                           % (item.get("text"), menu.get("text"), need, item["rect"]["w"]))
                r = item["rect"]
                self.check(r["x"] >= 0 and r["y"] >= 0 and r["x"] + r["w"] <= width and r["y"] + r["h"] <= height,
                           "menu item %r (%s) at %s is off the %dx%d screen" % (item.get("text"), menu.get("text"),
                                                                              r, width, height))
            self.key("Escape")
            self.wait("the %s menu to close" % menu.get("text"), lambda s: not any(
                c["type"].endswith("MenuItem") for w in s["windows"] for c in w["controls"]))

    def check_dock(self, size):
        """With the dock shown, no control of the fill editor is drawn under it, and each can be
        brought into view. The editor may scroll beside the dock: its controls are seen through
        its viewport, so the driver scrolls it as a user does, with its scroll bars, and looks at
        what the viewport shows at each place."""
        title = "Vintrell SQL Plentor"
        xid = self.x_window(title)
        self.xdotool("windowsize", "--sync", xid, size[0], size[1])

        def resized(shot):
            w = self.window(shot, title)
            return w if w and (w["rect"]["w"], w["rect"]["h"]) == tuple(size) else None
        try:
            self.wait("the main window at %dx%d" % size, resized, 10)
        except Failure:
            pass
        window = self.settled(title)
        got = (window["rect"]["w"], window["rect"]["h"])
        self.check(got == tuple(size), "the main window asked to be %dx%d is %dx%d" % (size[0], size[1], got[0], got[1]))
        dock = next((c for c in window["controls"] if c["name"] == "assistantDock"), None)
        self.check(dock is not None, "at %dx%d the assistant dock is not shown" % size)
        if dock is None:
            return
        d = dock["rect"]
        seen = {}
        extent = {}
        for place in self.editor_places(title, size):
            window, view, content = place
            order = {}
            for c in window["controls"]:
                cr = c["rect"]
                if cr["w"] <= 0 or cr["h"] <= 0 or not c["name"]:
                    continue
                if c["name"] in ("editorScroll", "editorScrollBarH", "editorScrollBarV"):
                    self.check(not _meets(cr, d), "at %dx%d the editor's %r at %s lies under the dock at %s"
                               % (size[0], size[1], c["name"], cr, d))
                    continue
                if "fillView" not in c.get("path", "") and c["name"] != "fillView":
                    continue
                # The viewport clips the page: only the part inside it is drawn.
                drawn = _cut(cr, view)
                self.check(drawn is None or not _meets(drawn, d),
                           "at %dx%d editor control %r drawn at %s lies under the dock at %s"
                           % (size[0], size[1], c["name"], drawn, d))
                # The same control at every place: its order among its namesakes (a scrolled
                # page's rectangles round a pixel either way).
                name = (c["path"], c["name"], c.get("text"))
                order[name] = order.get(name, -1) + 1
                key = name + (order[name],)
                extent.setdefault(key, (cr["x"] - content["x"], cr["y"] - content["y"], cr["w"], cr["h"]))
                # What the viewport showed of it, in the page's own coordinates.
                spans = seen.setdefault(key, ([], []))
                if drawn is not None:
                    spans[0].append((drawn["x"] - content["x"], drawn["x"] - content["x"] + drawn["w"]))
                    spans[1].append((drawn["y"] - content["y"], drawn["y"] - content["y"] + drawn["h"]))
                if not _inside(cr, content):
                    self.check(False, "at %dx%d editor control %r at %s lies outside the page at %s"
                               % (size[0], size[1], c["name"], cr, content))
        for key, (across, down) in seen.items():
            # Seen when the places together showed all of it, across and down.
            x, y, w, h = extent[key]
            whole = _covers(across, x, x + w) and _covers(down, y, y + h)
            self.check(whole, "at %dx%d editor control %r cannot be scrolled into view" % (size[0], size[1], key[1]))

    def editor_places(self, title, size):
        """Scrolls the editor across its page, a viewport at a time, with clicks on its scroll
        bars' tracks; yields (window, viewport, page) at each place, then scrolls back home."""
        def parts(shot):
            window = self.window(shot, title)
            named = {c["name"]: c for c in window["controls"] if c["name"] in
                     ("editorScroll", "fillView", "editorScrollBarH", "editorScrollBarV")}
            return window, named

        window, named = parts(self.snapshot())
        if "editorScroll" not in named or "fillView" not in named:
            self.check(False, "at %dx%d the editor is not shown" % size)
            return
        view, page = named["editorScroll"]["rect"], named["fillView"]["rect"]
        spare_x, spare_y = page["w"] - view["w"], page["h"] - view["h"]

        def stops(spare, length):
            if spare <= 0:
                return [0]
            step = max(1, int(length * 0.8))
            return sorted(set(list(range(0, spare, step)) + [spare]))

        for oy in stops(spare_y, view["h"]):
            for ox in stops(spare_x, view["w"]):
                for bar, offset, spare, axis in (("editorScrollBarH", ox, spare_x, "x"),
                                                 ("editorScrollBarV", oy, spare_y, "y")):
                    if spare <= 0:
                        continue
                    self.check(bar in named, "at %dx%d the editor scrolls in %s without a scroll bar"
                               % (size[0], size[1], axis))
                    if bar not in named:
                        continue
                    self.scroll_to(title, bar, axis, offset, view, page)
                window, named = parts(self.snapshot())
                yield window, named["editorScroll"]["rect"], named["fillView"]["rect"]
        # Home again, so that the rest of the run finds the page where it was.
        for bar, axis, spare in (("editorScrollBarH", "x", spare_x), ("editorScrollBarV", "y", spare_y)):
            if spare > 0 and bar in named:
                self.scroll_to(title, bar, axis, 0, view, page)

    def scroll_to(self, title, bar, axis, offset, view, page):
        """Drags the bar's handle until the page is shifted by `offset`, as a user drags it; a
        pixel of the track moves the page by more than one, so the offset is met within that."""
        length = "w" if axis == "x" else "h"

        def state(shot):
            w = self.window(shot, title)
            named = {c["name"]: c["rect"] for c in w["controls"]}
            if bar not in named or "fillView" not in named or "editorScroll" not in named:
                return None
            return named[bar], named["editorScroll"][axis] - named["fillView"][axis]

        track, shifted = self.wait("the editor's %s" % bar, state)
        grain = page[length] / max(1, track[length])
        end = offset <= 0 or offset >= page[length] - view[length]
        for _ in range(4):
            if abs(shifted - offset) <= (1 if end else max(3, 2 * grain)):
                return
            # The handle's middle now, and where it goes.
            half = view[length] / page[length] / 2
            now = track[axis] + (shifted / page[length] + half) * track[length]
            goal = track[axis] + (offset / page[length] + half) * track[length]
            # The ends are met exactly: the handle is dragged on past them, as far as it goes.
            if offset <= 0:
                goal = track[axis] - 40
            elif offset >= page[length] - view[length]:
                goal = track[axis] + track[length] + 40
            across = track["y" if axis == "x" else "x"] + track["h" if axis == "x" else "w"] // 2
            start = (int(round(now)), across) if axis == "x" else (across, int(round(now)))
            end = (int(round(goal)), across) if axis == "x" else (across, int(round(goal)))
            self.xdotool("mousemove", "--sync", *start)
            self.xdotool("mousedown", 1)
            self.xdotool("mousemove", "--sync", (start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
            self.xdotool("mousemove", "--sync", *end)
            self.xdotool("mouseup", 1)
            before = shifted
            try:
                track, shifted = self.wait("the editor to scroll", lambda s: (lambda got: got if got and got[1] != before
                                                                              else None)(state(s)), 5)
            except Failure:
                pass
        self.check(abs(shifted - offset) <= (1 if end else max(3, 2 * grain)), "the editor's %s scrolled it to %s=%d, not %d"
                   % (bar, axis, shifted, offset))

    def save_script(self, title, path, screenshot=None, replace=False):
        """Saves the fill script through the save dialog under `path`; with `replace`, answers
        yes when the program asks whether to write over the file that is there."""
        self.click(self.control(title, name="SaveScriptButton", enabled=True))
        dialog = self.wait_window(lambda w: any(c["name"] == "fileNameEdit" for c in w["controls"]))
        name_box = next(c for c in dialog["controls"] if c["name"] == "fileNameEdit")
        self.check(name_box.get("text", "").endswith("-fill.sql"), "the save dialog suggests %r" % name_box.get("text"))
        accept = next((c for c in dialog["controls"] if c["type"] == "QPushButton" and "Save" in c.get("text", "")),
                      None)
        self.check(accept is not None, "the save dialog has no Save button")
        if screenshot:
            self.screenshot(screenshot)
        self.replace_text(name_box, path)
        # The first click may only close the name box's completion list.
        for _ in range(3):
            shot = self.snapshot()
            buttons = [c for w in shot["windows"] for c in w["controls"] if c["type"] == "QPushButton"]
            if not any(c["name"] == "fileNameEdit" for w in shot["windows"] for c in w["controls"]):
                break
            save = next((c for c in buttons if "Save" in c.get("text", "")), None)
            if save is None:
                break
            self.click(save)
            time.sleep(0.5)
        if replace:
            self.click(self.control(None, name="YesButton"))

    def editor_parts(self, title):
        """The editor's viewport and page rectangles and the window, or None without an editor."""
        window = self.settled(title)
        named = {c["name"]: c["rect"] for c in window["controls"] if c["name"] in ("editorScroll", "fillView")}
        if len(named) < 2:
            return None
        return window, named["editorScroll"], named["fillView"]

    def check_editor_wheel(self, title, when):
        """The mouse wheel over the editor scrolls its page down and back up."""
        parts = self.editor_parts(title)
        self.check(parts is not None, "%s: the editor is not shown" % when)
        if parts is None:
            return
        _, view, page = parts
        if page["h"] <= view["h"]:
            self.check(False, "%s: the editor's page (%d high) fits its viewport (%d high): nothing to scroll"
                       % (when, page["h"], view["h"]))
            return
        home = page["y"]
        self.xdotool("mousemove", "--sync", view["x"] + view["w"] // 3, view["y"] + view["h"] // 2)
        # A list under the pointer takes the wheel while it can still move; the notches go on.
        for button, moved, way in ((5, lambda y: y < home, "down"), (4, lambda y: y >= home, "back up")):
            self.xdotool("click", "--repeat", 12, "--delay", 40, button)
            try:
                self.wait("the editor to scroll " + way, lambda s: (lambda p: p and moved(p[2]["y"]))(
                    self.editor_parts(title)), 5)
            except Failure:
                self.check(False, "%s: the mouse wheel over the editor does not scroll it %s (its page stays at "
                           "y=%d)" % (when, way, self.editor_parts(title)[2]["y"]))
                return

    def check_editor_focus(self, title, when):
        """Tab from the first rows box walks the editor's controls; each one that takes the focus
        lies inside the editor's viewport, those below its lower edge at the start included."""
        parts = self.editor_parts(title)
        if parts is None:
            self.check(False, "%s: the editor is not shown" % when)
            return
        _, view, page = parts
        fold = view["y"] + view["h"] - page["y"]
        self.click(self.control(title, name="RowsBox"))
        below = 0
        for _ in range(40):
            self.key("Tab")
            window = self.settled(title)
            named = {c["name"]: c["rect"] for c in window["controls"] if c["name"] in ("editorScroll", "fillView")}
            # The focus chain runs from the lists the control sits in down to it: the smallest.
            chain = [c for c in window["controls"] if c.get("focused") and c["rect"]["h"] > 0
                     and "fillView" in c.get("path", "")]
            for c in sorted(chain, key=lambda c: c["rect"]["w"] * c["rect"]["h"])[:1]:
                r = c["rect"]
                self.check(named["editorScroll"]["y"] - 1 <= r["y"] and
                           r["y"] + r["h"] <= named["editorScroll"]["y"] + named["editorScroll"]["h"] + 1,
                           "%s: %r took the focus at %s, outside the editor's viewport at %s"
                           % (when, c["name"], r, named["editorScroll"]))
                if r["y"] + r["h"] - named["fillView"]["y"] > fold:
                    below += 1
            if below:
                break
        self.check(below > 0, "%s: Tab reached no editor control below the viewport's lower edge" % when)

    def settled(self, title):
        """The window once two snapshots a moment apart agree (a resize lays out in steps)."""
        state = {}

        def same(shot):
            w = self.window(shot, title)
            rects = [(c["name"], tuple(c["rect"].values())) for c in w["controls"]] if w else None
            previous, state["rects"] = state.get("rects"), rects
            return w if rects is not None and rects == previous else None
        return self.wait("the %s window to settle" % title, same)

    def press(self, title, name, text=None):
        """Clicks the named control; one that lies outside its window (a fault the geometry check
        records) is reached as a keyboard user reaches it: Tab until it has the focus, then Space."""
        control = self.control(title, name=name, **({"text": text} if text else {}))
        window = self.window(self.snapshot(), title)
        r, cr = window["rect"], control["rect"]
        if cr["y"] + cr["h"] <= r["y"] + r["h"] and cr["x"] + cr["w"] <= r["x"] + r["w"]:
            self.click(control)
            return
        for _ in range(40):
            shot = self.snapshot()
            focused = [c for c in self.window(shot, title)["controls"] if c.get("focused") and c["name"] == name]
            if focused:
                self.key("space")
                return
            self.key("Tab")
        raise Failure("%s in %s cannot be reached with the keyboard either" % (name, title))


def fit_flow(run, when):
    """The program on the present screen: its window fits the work area (or starts at its
    top-left), its class is the desktop entry's, its menus and (where the window fits) its status
    bar are on the work area, and the database picker's buttons can be reached."""
    title = TITLE
    run.control(title, name="welcomeNewFill")
    area, frame = run.check_main_place(when)
    run.check_window_class()
    run.check_menus(title)
    run.xdotool("mousemove", "--sync", area[0] + 10, area[1] + area[3] // 2)
    run.check_on_screen(title, ["menuBar"], when, area)
    if frame[3] <= area[3]:
        run.check_on_screen(title, ["statusBar", "assistantToggle"], when, area)
    else:
        # The minimum height and the frame are taller than the area: the frame's top is kept on
        # it, so the bottom edge is the part that cannot show.
        log("%s: the minimum size and its frame (%d high) exceed the work area (%d high)" % (when, frame[3], area[3]))

    run.click(run.control(title, name="welcomeNewFill"))
    picker = run.wait_window(lambda w: any(c["name"] == "ServerMode" for c in w["controls"]))
    pick = picker["title"]
    # Its largest form: a server by name with a SQL login.
    run.press(pick, "ServerMode")
    run.press(pick, "SqlLoginSignIn")
    run.control(pick, name="LoginBox")
    run.check_dialog_reach(pick, ("PickButton", "CancelButton"), when + ", the picker")
    run.click(run.control(pick, name="CancelButton"))
    run.wait("the picker to close", lambda s: run.window(s, pick) is None)


def fill_flow(run, theme, fills_before):
    """The whole road from an empty list to rows in the server; returns nothing, records failures."""
    suffix = "-" + theme
    title = TITLE
    run.control(title, name="welcomeNewFill")
    run.check_main_place("%dx%d, %s" % (run.screen + (theme,)))
    run.check_window_class()
    run.screenshot("main-empty" + suffix)
    run.check_menus(title)
    # The menu bar keeps the last menu under the pointer highlighted: move away, as a user would.
    run.xdotool("mousemove", "--sync", 640, 700)

    run.click(run.control(title, name="welcomeNewFill"))
    picker = run.wait_window(lambda w: any(c["name"] == "ServerMode" for c in w["controls"]))
    pick = picker["title"]
    run.check_dialog_geometry(pick, "picker opened")
    run.click(run.control(pick, name="ServerMode"))
    run.replace_text(run.control(pick, name="ServerBox"), "127.0.0.1,%d" % run.port)
    run.click(run.control(pick, name="SqlLoginSignIn"))
    run.replace_text(run.control(pick, name="LoginBox"), run.user)
    run.replace_text(run.control(pick, name="PasswordBox"), run.password)
    if not run.control(pick, name="TrustBox").get("checked"):
        run.press(pick, "TrustBox")
    run.check_dialog_geometry(pick, "picker with a SQL login")
    run.press(pick, "ListButton")
    run.control(pick, LONG_TIMEOUT, name="Choice1")
    run.check_dialog_geometry(pick, "picker with the database list")
    run.screenshot("pick-server" + suffix)
    # The database typed by name, as the picker offers: its list may lie out of reach.
    run.press(pick, "DatabaseBox")
    run.key("ctrl+a", "BackSpace")
    run.type("Shop")
    run.control(pick, name="PickButton", enabled=True)
    run.press(pick, "PickButton")
    run.wait("the picker to close", lambda s: run.window(s, pick) is None)

    # A password question may follow when the editor reads the database.
    table_name = run.wait("the tables", lambda s: next(
        (c for w in s["windows"] for c in w["controls"] if c["name"] == "TableName" and "Customer" in c.get("text", "")),
        None) or _answer_password(run, s), LONG_TIMEOUT)
    tables = [c for c in run.window(run.snapshot(), title)["controls"] if c["name"] == "TableName"]
    log("tables: " + ", ".join(c.get("text", "") for c in tables))
    # Ticking a table grows its row: each step looks again before it clicks.
    for _ in range(len(tables)):
        ticks = [c for c in run.window(run.snapshot(), title)["controls"]
                 if c["name"] == "TableTick" and not c.get("checked")]
        if not ticks:
            break
        run.click(ticks[0])
        time.sleep(0.3)
    # Rows: 5 for every table, typed as a user types them.
    for index in range(len(tables)):
        boxes = [c for c in run.window(run.snapshot(), title)["controls"] if c["name"] == "RowsBox"]
        run.check(len(boxes) == len(tables), "%d of %d tables show a rows box" % (len(boxes), len(tables)))
        if index >= len(boxes):
            break
        run.replace_text(boxes[index], "5")
        run.key("Tab")
    run.click(run.control(title, name="TableName", text="dbo.Customer"))
    run.screenshot("fill-editor" + suffix)

    run.control(title, name="PreviewButton", enabled=True)
    if theme == "light":
        # The Fill menu's shortcut, pressed in the window: a Qt Quick window's shortcut in a
        # widgets application runs only through the application object.
        run.key("ctrl+p")
    else:
        run.click(run.control(title, name="PreviewButton", enabled=True))
    run.control(title, LONG_TIMEOUT, name="PreviewCellItem")
    run.control(title, name="PreviewPage")
    run.screenshot("fill-preview" + suffix)

    script = os.path.join(run.out, "shop-fill" + suffix)
    run.save_script(title, script, "save-dialog" + suffix)
    written = script + ".sql"
    deadline = time.time() + LONG_TIMEOUT
    while not (os.path.exists(written) and os.path.getsize(written) > 0) and time.time() < deadline:
        time.sleep(0.3)
    run.check(os.path.exists(written), "the fill script was not written to " + written)
    if os.path.exists(written):
        time.sleep(1.0)
        with open(written, encoding="utf-8", errors="replace") as f:
            text = f.read()
        run.check("INSERT" in text and "[dbo].[Order]" in text, "the script holds no INSERT into [dbo].[Order]")

    run.click(run.control(title, name="FillButton", enabled=True))
    confirm = run.wait_window(lambda w: any(c["name"] == "BackUpBox" for c in w["controls"]))
    run.check_dialog_geometry(confirm["title"], "fill confirmation")
    run.screenshot("fill-window" + suffix)
    run.click(run.control(confirm["title"], name="FillButton"))
    run.wait("the fill window to close", lambda s: run.window(s, confirm["title"]) is None)
    # The busy state, caught while it runs if it runs long enough to be seen.
    deadline = time.time() + LONG_TIMEOUT
    counts = {}
    while time.time() < deadline:
        counts = {t: run.server_rows(t) for t in ("[dbo].[Customer]", "[dbo].[Product]", "[dbo].[Order]",
                                                   "[dbo].[OrderLine]")}
        if all(n >= 5 * (fills_before + 1) for n in counts.values()):
            break
        time.sleep(0.5)
    run.check(all(n == 5 * (fills_before + 1) for n in counts.values()),
              "rows in the server after the fill: %s" % counts)

    run.click(run.control(title, name="assistantToggle"))
    run.control(title, name="assistantDock")
    run.screenshot("main-dock" + suffix)
    for size in ((1280, 800), (1040, 480)):
        run.check_dock(size)
    # The narrowest editor: beside the dock at the least size.
    when = "at 1040x480 beside the dock"
    run.check_editor_wheel(title, when)
    run.check_editor_focus(title, when)
    # The View menu's shortcut hides the dock again.
    run.key("ctrl+shift+a")
    run.wait("the dock to close by its shortcut", lambda s: not any(
        c["name"] == "assistantDock" for c in run.window(s, title)["controls"]))


def close_while_writing(run, theme):
    """A large fill script written over the road's one, and the window closed from its frame
    while the write runs: the program ends at once with status 0, the old script is kept, no
    temporary file is left beside it, and nothing went wrong on the way out."""
    title = TITLE
    written = os.path.join(run.out, "shop-fill-%s.sql" % theme)
    with open(written, "rb") as f:
        old = f.read()
    box = run.control(title, name="RowsBox")
    run.replace_text(box, "2000000")
    run.key("Tab")
    run.save_script(title, written, replace=True)
    folder, base = os.path.split(written)

    def temporary():
        return [os.path.join(folder, n) for n in os.listdir(folder) if n.startswith(base + ".") and n.endswith(".tmp")]
    deadline = time.time() + LONG_TIMEOUT
    while not any(os.path.getsize(t) > 0 for t in temporary() if os.path.exists(t)):
        if time.time() > deadline or run.app.poll() is not None:
            raise Failure("no temporary script with bytes appeared beside " + written)
        time.sleep(0.1)
    log("closing the window while %s is written" % temporary())
    xid = run.x_window(title)
    # The window manager's close: its key, pressed on the active window.
    run.xdotool("windowactivate", "--sync", xid)
    run.key("alt+F4")
    try:
        status = run.app.wait(30)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end within 30 s of its window closing during a script write")
    run.check(status == 0, "the program closed during a script write ended with status %d" % status)
    with open(written, "rb") as f:
        run.check(f.read() == old, "closing during a script write changed the old script")
    run.check(not temporary(), "closing during a script write left %s" % temporary())
    errors = [line for line in run.app_log().splitlines()
              if "QRegularExpression" in line or "Sanitizer" in line or "runtime error" in line]
    run.check(not errors, "the program closed during a script write wrote:\n" + "\n".join(errors))


def _numbers(text):
    """The whole numbers after the "=" of an xprop line."""
    values = text.partition("=")[2].replace(",", " ").split()
    return [int(v) for v in values if v.lstrip("-").isdigit()]


def _meets(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


def _cut(a, b):
    """The part of rectangle a inside b, or None."""
    x, y = max(a["x"], b["x"]), max(a["y"], b["y"])
    right, bottom = min(a["x"] + a["w"], b["x"] + b["w"]), min(a["y"] + a["h"], b["y"] + b["h"])
    if right <= x or bottom <= y:
        return None
    return {"x": x, "y": y, "w": right - x, "h": bottom - y}


def _covers(spans, start, end):
    """Whether the spans together cover start..end, give or take a pixel of rounding."""
    reach = start
    for left, right in sorted(spans):
        if left > reach + 2:
            break
        reach = max(reach, right)
    return reach >= end - 2


def _inside(a, b):
    return a["x"] >= b["x"] - 1 and a["y"] >= b["y"] - 1 and a["x"] + a["w"] <= b["x"] + b["w"] + 1 and \
        a["y"] + a["h"] <= b["y"] + b["h"] + 1


def _answer_password(run, shot):
    for w in shot["windows"]:
        names = {c["name"] for c in w["controls"]}
        if "OkButton" in names and "PasswordBox" in names and "ServerMode" not in names:
            box = next(c for c in w["controls"] if c["name"] == "PasswordBox")
            run.replace_text(box, run.password)
            run.click(next(c for c in w["controls"] if c["name"] == "OkButton"))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--screenshots")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "import"):
        if shutil.which(tool) is None:
            print("missing tool: " + tool + " (scripts/setup.sh installs it)")
            return 1
    run = Run(args)
    try:
        run.start_server()
        run.start_display(1280, 800)
        for filled, theme in enumerate(("light", "dark")):
            # Each theme starts from an empty list in a data folder of its own; the server keeps
            # the rows of the earlier fills.
            run.start_app(theme)
            fill_flow(run, theme, filled)
            if theme == "dark":
                close_while_writing(run, theme)
            else:
                run.app.terminate()
                run.app.wait(30)
        run.stop_display()
        # The other screens people have: the window, its menus and the picker only.
        for width, height, strip in ((1366, 768, 0), (1040, 480, 0), (1280, 800, 30)):
            when = "%dx%d" % (width, height) + (" with a %d-high panel" % strip if strip else "")
            log("screen " + when)
            run.start_display(width, height, strip)
            try:
                run.start_app("light", "fit-%dx%d-%d" % (width, height, strip))
                fit_flow(run, when)
            except Failure as failure:
                # The next screen is checked all the same.
                run.failures.append("%s: %s" % (when, failure))
                log("FAIL %s: %s" % (when, failure))
            finally:
                run.stop_display()
    except Failure as failure:
        run.failures.append(str(failure))
        log("FAIL " + str(failure))
        log(run.app_log())
    finally:
        run.close()
    if run.failures:
        print("%d failure(s)" % len(run.failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
