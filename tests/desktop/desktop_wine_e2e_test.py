"""The Windows build of the desktop program end to end under wine on a virtual display, driven
from the keyboard as a user would: open the bundled picture through the system's open dialog, in a
folder whose name has Japanese characters and a blank, save it as DXF and as coordinate text
through the system's save dialog, leave by the menu; then the files must be byte for byte what
rastrel.exe writes for the same picture, and the registry must hold the six values and the four
reading options as REG_SZ under HKCU\\Software\\Kestrum\\RastrelTamlow\\System, read back with
`wine reg query`.

usage: desktop_wine_e2e_test.py BUILD_WIN SAMPLE.bmp"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402

BUILD, SAMPLE = sys.argv[1:3] if len(sys.argv) >= 3 else (None, None)
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "wine-run")
MAIN_TITLE = "Rastrel Tamlow"
MESSAGE_TITLE = "RastrelTamlow"
SETTINGS_KEY = r"HKCU\Software\Kestrum\RastrelTamlow\System"


def windows_path(path):
    """The name wine gives a file of the Linux side: drive Z: is the root folder."""
    return "Z:" + path.replace("/", "\\")


class WineDesktopProgram(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="rastrel-e2e-")
        self.folder = os.path.join(self.work, "図面 フォルダ")
        os.mkdir(self.folder)
        self.picture = os.path.join(self.folder, "plan.bmp")
        shutil.copyfile(SAMPLE, self.picture)
        # A prefix of its own, so the registry starts empty and the wine desktop window of the
        # test programs' prefix plays no part: every window stands on the display by itself.
        self.prefix = os.path.join(BUILD, "wine-e2e")
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.desktop = Desktop()
        self.desktop.env["RASTREL_WINEPREFIX"] = self.prefix
        self.desktop.env.pop("QT_QPA_PLATFORM", None)
        # xdotool types Japanese only in a UTF-8 locale, which every Debian has as C.UTF-8.
        self.desktop.env["LC_ALL"] = "C.UTF-8"
        self.seen = set()

    def tearDown(self):
        self.desktop.close()
        self.wine("wineserver", "-k")
        shutil.rmtree(self.work, ignore_errors=True)

    def wine(self, *args):
        return subprocess.run(
            [WINE_RUN, BUILD, *args], env=self.desktop.env, capture_output=True, timeout=120,
            stdin=subprocess.DEVNULL,
        )

    def menu(self, main, letter):
        # A click on an empty place of the panel makes the main window wine's active window again
        # once a dialog or the progress window has gone; with no window manager nothing else does.
        self.desktop.click(main, 330, 40)
        self.desktop.keys(main, "alt+f")
        time.sleep(0.5)
        self.desktop.xdotool("key", letter)

    def wait_alone(self, main, timeout=90):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if set(self.visible()) <= {main}:
                time.sleep(0.5)
                return
            self.desktop.check_running()
            time.sleep(0.2)
        # What stayed, by name, and the screen as it stood, for whoever reads the failure.
        others = [w for w in self.visible() if w != main]
        names = [self.desktop.xdotool("getwindowname", w, check=False).strip() for w in others]
        self.fail_with_screen(f"another window stayed beside the main window: {names}")

    def area(self, window):
        try:
            _, _, width, height = self.desktop.geometry(window)
            return width * height
        except Exception:
            return 0

    def visible(self):
        out = self.desktop.xdotool("search", "--onlyvisible", "--classname", ".", check=False)
        return out.split()

    def new_window(self, timeout=60):
        """The first visible window not met before. wine's file dialogs carry no title, so they
        are looked for by their window class."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            fresh = [w for w in self.visible() if w not in self.seen]
            if fresh:
                # A window that was closing (the progress window, the last dialog) is gone by
                # now; one that stays is the new one.
                time.sleep(0.7)
                staying = [w for w in fresh if w in self.visible()]
                if staying:
                    # The dialog, not a small window of its own that comes and goes with it.
                    return max(staying, key=self.area)
                self.seen.update(fresh)
            self.desktop.check_running()
            time.sleep(0.2)
        raise AssertionError("no new window appeared")

    def answer_file_dialog(self, main, path, type_key=None):
        self.seen.add(main)
        dialog = self.new_window()
        self.seen.add(dialog)
        time.sleep(1.0)
        if type_key:
            # Another file type, picked in the type box beside the name box: the program's rule
            # then rewrites the name's extension while the dialog is open.
            self.desktop.keys(dialog, "Tab", type_key)
            time.sleep(0.5)
            self.desktop.keys(dialog, "shift+Tab")
        # The name box holds the proposed name; wine's box takes no Ctrl+A, so the line is
        # selected from its end.
        self.desktop.keys(dialog, "End", "shift+Home")
        self.desktop.type_text(dialog, windows_path(path))
        self.desktop.keys(dialog, "Return")
        if self.dialog_answered(dialog) is not None:
            # Seen now and then: xdotool's strokes for the Japanese folder's name went astray in
            # wine, and the dialog said that the path does not exist.
            self.fail_with_screen("the file dialog refused the name typed")

    def dialog_answered(self, dialog, timeout=30):
        """None once the dialog has gone; the message it put over itself, if it is still open
        a few seconds on (a dialog that takes the name is gone within one, while the window
        that follows it, the progress window or the saved message, may show up before)."""
        start = time.time()
        while time.time() < start + timeout:
            shown = self.visible()
            if dialog not in shown:
                return None
            fresh = [w for w in shown if w not in self.seen]
            if fresh and time.time() > start + 3:
                return max(fresh, key=self.area)
            self.desktop.check_running()
            time.sleep(0.2)
        self.fail_with_screen("the file dialog stayed open")

    def fail_with_screen(self, what):
        shot = os.path.join(BUILD, "desktop-wine-failure.png")
        self.desktop.screenshot(shot)
        raise AssertionError(f"{what} (the screen: {shot})")

    def save_as(self, main, path, type_key):
        self.menu(main, "s")
        self.answer_file_dialog(main, path, type_key)
        try:
            done = self.desktop.wait_window(MESSAGE_TITLE, timeout=60)
        except Exception:
            self.fail_with_screen("no message that the file was saved")
        self.desktop.keys(done, "Return")
        self.wait_alone(main)

    def test_open_save_close_and_the_registry(self):
        d = self.desktop
        d.start(WINE_RUN, BUILD, os.path.join(BUILD, "shell", "rastrel-tamlow.exe"))
        main = d.wait_window(MAIN_TITLE, timeout=90)
        time.sleep(1.0)

        self.menu(main, "o")
        self.answer_file_dialog(main, self.picture)
        time.sleep(1.0)
        # The progress window's title cannot be matched (wine gives X its own form of it): the
        # conversion is over when the main window stands alone again.
        self.wait_alone(main)

        # Each name is typed without its extension, which the dialog adds from the type picked:
        # first DXF (one below the text type the first start proposes), then text again.
        self.save_as(main, os.path.join(self.folder, "out"), "Down")
        self.save_as(main, os.path.join(self.folder, "out"), "Up")
        self.menu(main, "x")
        status = d.program.wait(timeout=30)
        self.assertEqual(status, 0, d.program.stderr.read().decode(errors="replace"))

        for extension in ("dxf", "txt"):
            reference = os.path.join(self.work, "reference." + extension)
            made = self.wine(
                os.path.join(BUILD, "cli", "rastrel.exe"), "-q", "-p", "3", "-f", extension,
                "-o", windows_path(reference), windows_path(self.picture),
            )
            self.assertEqual(made.returncode, 0, made.stderr.decode(errors="replace"))
            with open(reference, "rb") as a, open(os.path.join(self.folder, "out." + extension), "rb") as b:
                expected, written = a.read(), b.read()
            self.assertGreater(len(expected), 1000)
            self.assertTrue(written == expected, f"out.{extension} differs from rastrel.exe's file")

        # reg query shows the values' kinds; its text comes in the console's code page, so the
        # values themselves are read from an export, which is UTF-16.
        query = self.wine("reg", "query", SETTINGS_KEY)
        self.assertEqual(query.returncode, 0, query.stderr.decode(errors="replace"))
        kinds = {}
        for line in query.stdout.decode("ascii", errors="replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                kinds[parts[0]] = parts[1]
        exported = os.path.join(self.work, "settings.reg")
        made = self.wine("reg", "export", SETTINGS_KEY, windows_path(exported), "/y")
        self.assertEqual(made.returncode, 0, made.stderr.decode(errors="replace"))
        values = {}
        with open(exported, encoding="utf-16") as f:
            for line in f:
                match = re.match(r'^"([^"]+)"="(.*)"$', line.strip())
                if match:
                    values[match.group(1)] = ("REG_SZ", match.group(2).replace("\\\\", "\\"))
        # The six values, and the four of the reading options beside them.
        names = ["Left", "Top", "SaveMode", "OpenDir", "SaveDir", "Loop", "Threshold", "AnyFormat",
                 "MergeLines", "Deskew"]
        self.assertEqual(sorted(kinds), sorted(names))
        self.assertEqual(sorted(values), sorted(names))
        for name, kind in kinds.items():
            self.assertEqual(kind, "REG_SZ", name)
        self.assertEqual(values["SaveMode"][1], "1")  # the last save was coordinate text
        self.assertEqual(values["Loop"][1], "3")
        self.assertEqual(values["Threshold"][1], "")  # exact black, as nothing was chosen
        for name in ("AnyFormat", "MergeLines", "Deskew"):
            self.assertEqual(values[name][1], "0", name)
        for name in ("Left", "Top"):
            int(values[name][1])
        # The folders as Qt gives them, with "/" between the parts, which Windows reads too.
        folder = "Z:" + self.folder + "/"
        self.assertEqual(values["OpenDir"][1], folder)
        self.assertEqual(values["SaveDir"][1], folder)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
