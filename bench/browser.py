#!/usr/bin/env python3
"""The served page (WEB_BUILD/site) in headless Chromium: medians over several
runs of

  first menu         time from navigation start to the canvas draw that
                     completes the opening menu, in a desktop window and on a
                     phone's viewport (390x844, devicePixelRatio 3, touch)
  first menu frame   time from navigation start to the end of the page's
                     work on the first frame after that draw (its style,
                     layout and paint, before the compositor shows it): the
                     browser's first contentful paint can come earlier, with
                     the page's key toggle and a still empty screen
  key to draw        time from a key's keydown event to the canvas draw it
                     causes (Down, PgDn, End, Home in the viewer)
  swipe to draw      on the phone, time from the touchmove that crosses a row
                     to the canvas draw of the line it brings
  idle CPU           CPU time of every Chromium process (browser, renderer,
                     GPU, utility) over the idle interval, less what the same
                     processes spend on a blank page over as long, in % of a
                     core: waiting in the viewer (nothing blinks) and in the
                     search field (the cursor blinks)

    bench/browser.py WEB_BUILD [--runs N] [--idle SECONDS] [--idle-runs N]

Needs chromium, chromium-driver and python3-selenium (Debian's Python).
"""

import argparse
import functools
import gzip
import http.server
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

TICKS = os.sysconf("SC_CLK_TCK")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


def key(driver, name, code, vk):
    for kind in ("rawKeyDown", "keyUp"):
        driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": kind, "key": name, "code": code, "windowsVirtualKeyCode": vk})


def wait_idle(driver):
    for _ in range(1000):
        if driver.execute_script("return window.doxview && doxview.idle()"):
            return
        time.sleep(0.005)
    sys.exit("the page never came to wait for input")


def descendants(root):
    """The process ids under `root` (the driver, which started Chromium)."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            found.append(child)
            todo.append(child)
    return found


def cpu_seconds(root):
    total = 0
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


def busy(root, seconds):
    before = cpu_seconds(root)
    time.sleep(seconds)
    return (cpu_seconds(root) - before) / seconds * 100


def phone(driver, on):
    if on:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
    else:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": on, "maxTouchPoints": 5})


def touch(driver, kind, x, y):
    points = [] if kind == "touchEnd" else [{"x": x, "y": y}]
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})


# Given to every page before its scripts run: on the first canvas draw, the
# next frame's animation callback posts a message, which the page's thread
# takes once that frame's style, layout and paint are done.
FRAME_AFTER_DRAW = """
(function() {
  var put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function() {
    if (window.doxviewBenchFrame === undefined) {
      window.doxviewBenchFrame = null;
      requestAnimationFrame(function() {
        var channel = new MessageChannel();
        channel.port1.onmessage = function() { window.doxviewBenchFrame = performance.now(); };
        channel.port2.postMessage(0);
      });
    }
    return put.apply(this, arguments);
  };
})();
"""


def first_frame(driver):
    """When the page's thread finished the first frame after the first draw."""
    for _ in range(200):
        done = driver.execute_script("return window.doxviewBenchFrame || null")
        if done is not None:
            return done
        time.sleep(0.005)
    sys.exit("the page never finished a frame after its first draw")


def run(driver, url, root, idle_seconds):
    driver.get("about:blank")
    driver.get(url)
    wait_idle(driver)
    figures = {"first menu (ms)": driver.execute_script("return doxview.timing().present"),
               "first menu frame (ms)": first_frame(driver)}
    key(driver, "Enter", "Enter", 13)
    wait_idle(driver)
    for name, code, vk in [("ArrowDown", "ArrowDown", 40), ("PageDown", "PageDown", 34),
                           ("End", "End", 35), ("Home", "Home", 36)]:
        key(driver, name, code, vk)
        wait_idle(driver)
        timing = driver.execute_script("return doxview.timing()")
        figures[f"{name}: key to draw (ms)"] = timing["present"] - timing["key"]
    if idle_seconds > 0:
        # The page settles for a second after each change before the count.
        time.sleep(1)
        viewer = busy(root, idle_seconds)
        key(driver, "F1", "F1", 112)
        wait_idle(driver)
        time.sleep(1)
        search = busy(root, idle_seconds)
        driver.get("about:blank")
        time.sleep(1)
        blank = busy(root, idle_seconds)
        figures["idle CPU, blank page (% of a core)"] = blank
        figures["idle CPU, viewer (% of a core)"] = viewer - blank
        figures["idle CPU, search field (% of a core)"] = search - blank
    phone(driver, True)
    try:
        driver.get("about:blank")
        driver.get(url)
        wait_idle(driver)
        figures["first menu, phone (ms)"] = driver.execute_script("return doxview.timing().present")
        key(driver, "Enter", "Enter", 13)
        wait_idle(driver)
        box = driver.execute_script(
            "var r = document.getElementById('frame').getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top, r.height / 25];")
        x, top, row = box
        touch(driver, "touchStart", x, top + 12.5 * row)
        touch(driver, "touchMove", x, top + 11.5 * row)
        wait_idle(driver)
        touch(driver, "touchEnd", x, top + 11.5 * row)
        timing = driver.execute_script("return doxview.timing()")
        figures["swipe a row to draw, phone (ms)"] = timing["present"] - timing["touch"]
    finally:
        phone(driver, False)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("web")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=30)
    # Idle figures of a few tenths of a percent are as large as the noise of
    # one interval on a shared machine: they are medians over several.
    parser.add_argument("--idle-runs", type=int, default=3)
    arguments = parser.parse_args()

    site = os.path.join(arguments.web, "site")
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"

    profile = tempfile.mkdtemp(prefix="doxview-bench-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=900,700", "--user-data-dir=" + profile]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(shutil.which("chromedriver"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FRAME_AFTER_DRAW})
    try:
        runs = [run(driver, url, service.process.pid, arguments.idle if i < arguments.idle_runs else 0)
                for i in range(max(arguments.runs, arguments.idle_runs))]
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    print(f"| median of {len(runs)} runs (idle: of {arguments.idle_runs}) | doxview page |")
    print("|---|---:|")
    for name in runs[0]:
        values = [r[name] for r in runs if name in r]
        print(f"| {name} | {statistics.median(values):.1f} |")
    # What each file weighs on the wire when a host compresses it (gzip -9),
    # and what the page fetches at start: index.html and the files it names,
    # but for the script only a long page fetches (data-stream).
    page = open(os.path.join(site, "index.html"), encoding="utf-8").read()
    fetched = 0
    print()
    print("| file in `site/` | bytes | gzip -9 |")
    print("|---|---:|---:|")
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, compresslevel=9))
        if name == "index.html" or (f'"{name}"' in page and f'data-stream="{name}"' not in page):
            fetched += packed
        print(f"| `{name}` | {len(data):,} | {packed:,} |")
    print(f"| fetched at start | | {fetched:,} |")


if __name__ == "__main__":
    main()
