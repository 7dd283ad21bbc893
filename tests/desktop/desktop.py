"""Drives the desktop program on a virtual display as a person would: an Xvfb server of its own,
the program started under it, windows found by their titles, the mouse moved onto a window before
typing (without a window manager the keyboard goes to the window under the pointer), and
screenshots of the whole screen or of one window."""

import itertools
import os
import shutil
import subprocess
import tempfile
import time


class DesktopError(RuntimeError):
    pass


def _free_display():
    for number in range(90, 140):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(
            f"/tmp/.X{number}-lock"
        ):
            return number
    raise DesktopError("no free display number")


class Desktop:
    """An Xvfb display with a home folder of its own, so the program's settings file is a fresh one
    that the caller can read afterwards."""

    def __init__(self, width=1024, height=768):
        self.home = tempfile.mkdtemp(prefix="rastrel-desktop-")
        self.number = _free_display()
        self.display = f":{self.number}"
        self.server = subprocess.Popen(
            ["Xvfb", self.display, "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        deadline = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{self.number}"):
            if time.time() > deadline or self.server.poll() is not None:
                raise DesktopError("Xvfb did not start")
            time.sleep(0.05)
        self.env = dict(os.environ)
        self.env.update(
            DISPLAY=self.display,
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            QT_QPA_PLATFORM="xcb",
            LANG="ja_JP.UTF-8",
        )
        self.env.pop("QT_QPA_PLATFORMTHEME", None)
        self.program = None

    def settings_file(self):
        return os.path.join(self.home, ".config", "Kestrum", "RastrelTamlow.conf")

    def start(self, executable, *args):
        self.program = subprocess.Popen(
            [executable, *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        return self.program

    def xdotool(self, *args, check=True):
        result = subprocess.run(
            ["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=20
        )
        if check and result.returncode != 0:
            raise DesktopError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout.strip()

    def windows(self, title):
        """The visible windows whose title is exactly `title`. Compared here, not by xdotool's
        pattern, which does not match Japanese titles."""
        out = self.xdotool("search", "--onlyvisible", "--name", ".", check=False)
        return [w for w in out.split() if self.xdotool("getwindowname", w, check=False) == title]

    def wait_window(self, title, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.windows(title)
            if found:
                return found[-1]
            self.check_running()
            time.sleep(0.1)
        raise DesktopError(f"no window titled {title!r} appeared")

    def new_window(self, known, timeout=20):
        """The first visible window with a title that is not one of `known`."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            out = self.xdotool("search", "--onlyvisible", "--name", ".", check=False)
            fresh = [w for w in out.split() if w not in known]
            if fresh:
                time.sleep(0.5)  # let it finish laying out and take the focus
                return fresh[-1]
            self.check_running()
            time.sleep(0.1)
        raise DesktopError("no new window appeared")

    def wait_gone(self, title, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.windows(title):
                return
            self.check_running()
            time.sleep(0.1)
        raise DesktopError(f"the window titled {title!r} stayed")

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, window, x, y):
        """A left click at (x, y) inside the window's client area."""
        left, top, _, _ = self.geometry(window)
        self.xdotool("mousemove", str(left + x), str(top + y))
        time.sleep(0.1)
        self.xdotool("click", "1")
        time.sleep(0.2)

    def point_at(self, window):
        """Moves the pointer into the window, so that it gets the keyboard."""
        left, top, width, height = self.geometry(window)
        self.xdotool("mousemove", str(left + width // 2), str(top + min(height // 2, 8)))
        time.sleep(0.15)

    def keys(self, window, *keys):
        self.point_at(window)
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.15)

    def type_text(self, window, text):
        """Types the text, a character beyond the keyboard's own (Japanese) by itself with a
        pause after it. xdotool types such a character through a spare key it binds for the one
        stroke; at one stroke every 20 ms, wine under load now and then lost one of them (seen
        as a folder that "does not exist" in its file dialog)."""
        self.point_at(window)
        for plain, run in itertools.groupby(text, key=lambda c: ord(c) <= 0x7E):
            if plain:
                self.xdotool("type", "--delay", "20", "".join(run))
                continue
            for character in run:
                self.xdotool("type", "--delay", "20", character)
                time.sleep(0.15)
        time.sleep(0.2)

    def screenshot(self, path, window=None):
        """The whole screen, or one window cut out of it, as a PNG."""
        args = ["import", "-window", "root"]
        if window is not None:
            left, top, width, height = self.geometry(window)
            args += ["-crop", f"{width}x{height}+{left}+{top}", "+repage"]
        subprocess.run(args + [path], env=self.env, check=True, timeout=30)

    def check_running(self):
        if self.program is not None and self.program.poll() is not None:
            out, err = self.program.communicate()
            raise DesktopError(
                f"the program ended with status {self.program.returncode}: {err.decode(errors='replace')}"
            )

    def close(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
