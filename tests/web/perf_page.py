"""Measures the page (scripts/perf.sh --web): a paced 64 KiB database upload
through it against its line time, in view and with the tab hidden (where the
browser throttles the page's timers, as a user's browser does), three times
each, in turns; the size of its files, and how soon it is painted after
loading from the local server. Prints the rows of docs/performance.md (the
median upload and the spread) and says which target the median misses; not a
test: nothing here is timed in CI."""

import shutil
import sys
import tempfile
from pathlib import Path

from web_harness import SITE, Browser, PageServer, SimulatedDevice, make_inputs

BITS_PER_BYTE = 10
BAUD = 115200
UPLOAD_TARGET = 1.02
SIZE_TARGET = 1.5e6
PAINT_TARGET_MS = 1000
OPEN, UPDATE_DB = 1014, 1
RUNS = 3


def tool_bytes(device):
    """The tool's bytes the device has dealt with so far, from its log."""
    lines = device.log_lines()
    return int(lines[-1].split(" ", 1)[0]) if lines else 0


def timed_press(browser, control_id):
    """Milliseconds from the press to the end of the command, by the page's clock."""
    return browser.driver.execute_async_script("""
        const [id, done] = arguments;
        const stop = document.getElementById('stop');
        let started;
        new MutationObserver((changes, observer) => {
          if (stop.hidden) { observer.disconnect(); done(performance.now() - started); }
        }).observe(stop, {attributes: true});
        started = performance.now();
        document.getElementById('c' + id).click();
    """, control_id)


def main():
    folder = Path(tempfile.mkdtemp(prefix="kvupdate-web-perf-"))
    inputs = make_inputs(folder / "inputs")
    device = SimulatedDevice(folder / "device")
    server = PageServer()
    server.device_path = str(device.path)
    browser = Browser(server.url, folder / "downloads", throttled=True)
    failed = []
    try:
        paint = browser.driver.execute_script(
            "return performance.getEntriesByName('first-contentful-paint')[0].startTime")
        ready = browser.driver.execute_script(
            "return performance.getEntriesByName('kvupdate-ready')[0].startTime")
        browser.choose_files(sorted(inputs.iterdir()))
        timed_press(browser, OPEN)
        uploads = {"visible": [], "hidden": []}
        for _ in range(RUNS):
            for tab, runs in uploads.items():
                show = browser.hide() if tab == "hidden" else None
                before = tool_bytes(device)
                wall = timed_press(browser, UPDATE_DB) / 1000
                if show:
                    show()
                moved = tool_bytes(device) - before
                runs.append((wall / (moved * BITS_PER_BYTE / BAUD), wall, moved))
        size = sum(file.stat().st_size for file in SITE.iterdir() if file.is_file())
        print("| what | measured | target |\n|---|---:|---:|")
        for tab, runs in uploads.items():
            runs.sort()
            ratio, wall, moved = runs[len(runs) // 2]
            line = moved * BITS_PER_BYTE / BAUD
            print(f"| database upload through the page, tab {tab} (64 KiB, {moved:,} line "
                  f"bytes, {line:.2f} s on the line) | {wall:.2f} s, ratio {ratio:.4f} "
                  f"({runs[0][0]:.4f} to {runs[-1][0]:.4f} in {RUNS} runs) "
                  f"| ≤ {UPLOAD_TARGET} |")
            if ratio > UPLOAD_TARGET:
                failed.append(f"upload ({tab})")
        print(f"| the page's files together | {size:,} bytes | ≤ {SIZE_TARGET:,.0f} |")
        print(f"| first paint after loading | {paint:.0f} ms | ≤ {PAINT_TARGET_MS} |")
        print(f"| page ready (module loaded, dialog built) | {ready:.0f} ms | |")
        if size > SIZE_TARGET:
            failed.append("size")
        if paint > PAINT_TARGET_MS:
            failed.append("paint")
    finally:
        browser.close()
        server.stop()
        device.stop()
        shutil.rmtree(folder, ignore_errors=True)
    if failed:
        print("missed: " + ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
