#!/usr/bin/env python3
"""Takes the README's pictures of the desktop program on a virtual display: the main window after
a conversion, the progress window in the middle of one (a generated A0 sheet with many cleanup
iterations, so that it is on screen long enough), the result window over that sheet, and the
reading options.

usage: scripts/screenshots.py [BUILD_DIR]   (default build/; writes docs/*.png)"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "desktop"))
from desktop import Desktop  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
docs = os.path.join(root, "docs")
os.makedirs(docs, exist_ok=True)
work = tempfile.mkdtemp(prefix="rastrel-shots-")
sheet = os.path.join(work, "sheet-a0.bmp")
subprocess.run([os.path.join(build, "bench", "make_drawing"), "A0", sheet], check=True)
sample = os.path.join(work, "plan.bmp")
shutil.copyfile(os.path.join(root, "samples", "plan-a6.bmp"), sample)

OPEN_BUTTON = (108, 46)
PROGRESS = "読込中・・・と,同時に変換中・・・"


def open_file(d, main, path):
    d.click(main, *OPEN_BUTTON)
    dialog = d.new_window({main})
    d.keys(dialog, "ctrl+a")
    d.type_text(dialog, path)
    d.keys(dialog, "Return")


try:
    with Desktop(1024, 720) as d:
        d.start(os.path.join(build, "shell", "rastrel-tamlow"))
        main = d.wait_window("Rastrel Tamlow")
        time.sleep(0.5)
        # Many iterations on a large sheet keep the progress window up for a while.
        d.click(main, 271, 18 + 176)
        for _ in range(13):
            d.xdotool("click", "1")
            time.sleep(0.05)
        open_file(d, main, sheet)
        d.wait_window(PROGRESS, timeout=30)
        time.sleep(0.8)
        d.screenshot(os.path.join(docs, "progress-window.png"), main)
        d.wait_gone(PROGRESS, timeout=120)
        time.sleep(0.5)
        d.screenshot(os.path.join(docs, "main-window.png"), main)
        # A double-click on the bubble opens the result window over the sheet.
        left, top, _, _ = d.geometry(main)
        d.xdotool("mousemove", str(left + 300), str(top + 18 + 85))
        d.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        result = d.wait_window("結果 - sheet-a0.bmp")
        time.sleep(1.0)
        d.screenshot(os.path.join(docs, "result-window.png"), result)
        d.keys(result, "Escape")
        # The reading options, from the file menu, two items above its end.
        d.click(main, 20, 8)
        known = set(d.xdotool("search", "--onlyvisible", "--name", ".").split())
        for key in ("Up", "Up", "Return"):
            d.xdotool("key", key)
            time.sleep(0.2)
        options = d.new_window(known)
        d.screenshot(os.path.join(docs, "reading-options.png"), options)
finally:
    shutil.rmtree(work, ignore_errors=True)
print("wrote docs/main-window.png, progress-window.png, result-window.png, reading-options.png")
