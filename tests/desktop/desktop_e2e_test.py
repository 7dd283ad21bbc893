"""The desktop program end to end on a virtual display, driven as a user would: open the bundled
picture through the open dialog, save it as DXF and as coordinate text through the save dialog,
close the program from its menu; then the files must be byte for byte what `rastrel` writes for
the same picture and pass count, and the settings file must hold the six values.

usage: desktop_e2e_test.py RASTREL_TAMLOW RASTREL SAMPLE.bmp"""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402

PROGRAM, COMMAND, SAMPLE = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)

MAIN_TITLE = "Rastrel Tamlow"
MESSAGE_TITLE = "RastrelTamlow"
# Client places of the main window's buttons, below the 18-pixel menu bar.
MENU_BAR = 18
OPEN_BUTTON = (68 + 40, MENU_BAR + 16 + 12)
SAVE_BUTTON = (68 + 40, MENU_BAR + 164 + 12)
FILE_MENU = (20, 8)


class DesktopProgram(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="rastrel-e2e-")
        self.picture = os.path.join(self.work, "plan.bmp")
        shutil.copyfile(SAMPLE, self.picture)
        self.desktop = Desktop()
        self.seen = set()

    def tearDown(self):
        self.desktop.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def answer_file_dialog(self, main, path):
        # Every window met so far is left out: a dialog that has just closed may still be listed
        # for a moment, and must not be taken for the next one.
        self.seen.add(main)
        dialog = self.desktop.new_window(self.seen)
        self.seen.add(dialog)
        self.desktop.keys(dialog, "ctrl+a")
        self.desktop.type_text(dialog, path)
        self.desktop.keys(dialog, "Return")
        return dialog

    def save_as(self, main, path):
        self.desktop.click(main, *SAVE_BUTTON)
        self.answer_file_dialog(main, path)
        done = self.desktop.wait_window(MESSAGE_TITLE, timeout=30)
        self.desktop.keys(done, "Return")
        self.desktop.wait_gone(MESSAGE_TITLE)

    def test_open_save_close(self):
        d = self.desktop
        d.start(PROGRAM)
        main = d.wait_window(MAIN_TITLE)
        time.sleep(0.5)

        d.click(main, *OPEN_BUTTON)
        self.answer_file_dialog(main, self.picture)
        # The conversion runs with the progress window up and the main window disabled; the save
        # dialog can only open once it is over.
        time.sleep(1.0)
        d.wait_gone("読込中・・・と,同時に変換中・・・", timeout=60)

        self.save_as(main, os.path.join(self.work, "out.dxf"))
        self.save_as(main, os.path.join(self.work, "out.txt"))

        # The open menu grabs the keyboard: its mnemonic needs no pointer over it.
        d.click(main, *FILE_MENU)
        time.sleep(0.5)
        d.xdotool("key", "x")
        status = d.program.wait(timeout=20)
        self.assertEqual(status, 0, d.program.stderr.read().decode(errors="replace"))

        for extension in ("dxf", "txt"):
            reference = os.path.join(self.work, "reference." + extension)
            subprocess.run(
                [COMMAND, "-q", "-p", "3", "-f", extension, "-o", reference, self.picture],
                check=True,
                capture_output=True,
            )
            with open(reference, "rb") as a, open(os.path.join(self.work, "out." + extension), "rb") as b:
                expected, written = a.read(), b.read()
            self.assertGreater(len(expected), 1000)
            self.assertTrue(written == expected, f"out.{extension} differs from rastrel's file")

        settings = configparser.ConfigParser(interpolation=None)
        settings.optionxform = str
        self.assertTrue(settings.read(d.settings_file(), encoding="utf-8"), d.settings_file())
        values = dict(settings["System"])
        self.assertEqual(
            sorted(values), sorted(
                ["Left", "Top", "SaveMode", "OpenDir", "SaveDir", "Loop", "Threshold", "AnyFormat"]
            )
        )
        self.assertEqual(values["SaveMode"], "1")  # the last save was coordinate text
        self.assertEqual(values["Loop"], "3")
        folder = self.work.rstrip("/") + "/"
        self.assertEqual(values["OpenDir"].strip('"'), folder)
        self.assertEqual(values["SaveDir"].strip('"'), folder)
        for name in ("Left", "Top"):
            int(values[name])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
