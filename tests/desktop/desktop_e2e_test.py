"""The desktop program end to end on a virtual display, driven as a user would: open the bundled
picture through the open dialog, save it as DXF and as coordinate text through the save dialog,
close the program from its menu; then the files must be byte for byte what `rastrel` writes for
the same picture and pass count, and the settings file must hold the six values and the four
reading options. A grey PNG is read through the reading options (automatic threshold, every
format cleaned, lines merged) and looked at in the result window (Ctrl+R); its DXF file must be
what `rastrel --threshold auto --merge-lines` writes.

usage: desktop_e2e_test.py RASTREL_TAMLOW RASTREL SAMPLE.bmp"""

import configparser
import os
import struct
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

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


# Places in the reading options, a window without a frame on the bare display.
OPTIONS_AUTO = (32, 60)
OPTIONS_ANY_FORMAT = (24, 116)
OPTIONS_MERGE_LINES = (28, 162)
OPTIONS_OK = (222, 220)


def grey_png(path, width=240, height=160):
    """Grey line work on a light grey paper, as a scanner gives it: no pixel is exact black."""
    rows = []
    for y in range(height):
        row = bytearray([230] * width)
        for x in range(width):
            if y % 40 in (10, 11) or x % 60 in (20, 21, 22) or (x - y) % 97 == 0:
                row[x] = 70 + (x * 7 + y * 3) % 40
        rows.append(b"\x00" + bytes(row))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(b"".join(rows))))
        out.write(chunk(b"IEND", b""))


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
                ["Left", "Top", "SaveMode", "OpenDir", "SaveDir", "Loop", "Threshold", "AnyFormat",
                 "MergeLines", "Deskew"]
            )
        )
        for name in ("AnyFormat", "MergeLines", "Deskew"):
            self.assertEqual(values[name], "0", name)
        self.assertEqual(values["SaveMode"], "1")  # the last save was coordinate text
        self.assertEqual(values["Loop"], "3")
        folder = self.work.rstrip("/") + "/"
        self.assertEqual(values["OpenDir"].strip('"'), folder)
        self.assertEqual(values["SaveDir"].strip('"'), folder)
        for name in ("Left", "Top"):
            int(values[name])

    def test_grey_png_through_the_options_and_the_result_window(self):
        d = self.desktop
        picture = os.path.join(self.work, "grey.png")
        grey_png(picture)
        d.start(PROGRAM)
        main = d.wait_window(MAIN_TITLE)
        time.sleep(0.5)
        self.seen.add(main)

        # ﾌｧｲﾙ, then the reading options two items above the end of the menu.
        d.click(main, *FILE_MENU)
        time.sleep(0.5)
        for key in ("Up", "Up", "Return"):
            d.xdotool("key", key)
            time.sleep(0.2)
        options = d.new_window(self.seen)
        self.seen.add(options)
        d.click(options, *OPTIONS_AUTO)
        d.click(options, *OPTIONS_ANY_FORMAT)
        d.click(options, *OPTIONS_MERGE_LINES)
        d.click(options, *OPTIONS_OK)
        time.sleep(0.5)

        d.click(main, *OPEN_BUTTON)
        self.answer_file_dialog(main, picture)
        time.sleep(1.0)
        d.wait_gone("読込中・・・と,同時に変換中・・・", timeout=60)
        time.sleep(0.5)
        # Without a window manager the main window takes the keyboard again when clicked.
        d.click(main, 300, MENU_BAR + 150)
        d.keys(main, "ctrl+r")
        result = d.wait_window("結果 - grey.png")
        self.seen.add(result)
        d.keys(result, "1")
        time.sleep(0.3)

        self.save_as(main, os.path.join(self.work, "grey.dxf"))
        d.click(main, *FILE_MENU)
        time.sleep(0.5)
        d.xdotool("key", "x")
        status = d.program.wait(timeout=20)
        self.assertEqual(status, 0, d.program.stderr.read().decode(errors="replace"))

        reference = os.path.join(self.work, "reference.dxf")
        run = subprocess.run(
            [COMMAND, "-q", "-p", "3", "--threshold", "auto", "--merge-lines", "-o", reference,
             picture],
            check=True,
            capture_output=True,
            text=True,
        )
        self.assertIn("threshold", run.stdout)
        with open(reference, "rb") as a, open(os.path.join(self.work, "grey.dxf"), "rb") as b:
            expected, written = a.read(), b.read()
        self.assertGreater(len(expected), 1000)
        self.assertTrue(
            written == expected, "grey.dxf differs from rastrel --threshold auto --merge-lines"
        )
        settings = configparser.ConfigParser(interpolation=None)
        settings.optionxform = str
        self.assertTrue(settings.read(d.settings_file(), encoding="utf-8"), d.settings_file())
        self.assertEqual(settings["System"]["Threshold"], "auto")
        self.assertEqual(settings["System"]["AnyFormat"], "1")
        self.assertEqual(settings["System"]["MergeLines"], "1")
        self.assertEqual(settings["System"]["Deskew"], "0")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
