#!/usr/bin/env python3
"""The browser page in headless Chromium: medians over several runs of

  first menu    time from navigation start to the canvas draw that completes
                the opening menu
  key to draw   time from a key's keydown event to the canvas draw it causes
                (Down, PgDn, End, Home in the viewer)
  idle CPU      the page's task time (Chromium's TaskDuration metric) over 10 s
                of waiting for a key, in the viewer (nothing blinks) and in
                the search field (the cursor blinks)

    bench/browser.py WEB_BUILD [--runs N] [--idle SECONDS]

Needs chromium, chromium-driver and python3-selenium (Debian's Python).
"""

import argparse
import functools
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


def task_time(driver):
    metrics = driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return {m["name"]: m["value"] for m in metrics}["TaskDuration"]


def idle_cpu(driver, seconds):
    before = task_time(driver)
    time.sleep(seconds)
    return (task_time(driver) - before) / seconds * 100


def run(driver, url, idle_seconds):
    driver.get("about:blank")
    driver.get(url)
    wait_idle(driver)
    figures = {"first menu (ms)": driver.execute_script("return doxview.timing().present")}
    key(driver, "Enter", "Enter", 13)
    wait_idle(driver)
    for name, code, vk in [("ArrowDown", "ArrowDown", 40), ("PageDown", "PageDown", 34),
                           ("End", "End", 35), ("Home", "Home", 36)]:
        key(driver, name, code, vk)
        wait_idle(driver)
        timing = driver.execute_script("return doxview.timing()")
        figures[f"{name}: key to draw (ms)"] = timing["present"] - timing["key"]
    if idle_seconds > 0:
        figures["idle CPU, viewer (%)"] = idle_cpu(driver, idle_seconds)
        key(driver, "F1", "F1", 112)
        wait_idle(driver)
        figures["idle CPU, search field (%)"] = idle_cpu(driver, idle_seconds)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("web")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10)
    arguments = parser.parse_args()

    handler = functools.partial(QuietHandler, directory=arguments.web)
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
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.execute_cdp_cmd("Performance.enable", {})
    try:
        runs = [run(driver, url, arguments.idle if i == 0 else 0) for i in range(arguments.runs)]
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    print(f"| median of {arguments.runs} runs | doxview page |")
    print("|---|---:|")
    for name in runs[0]:
        values = [r[name] for r in runs if name in r]
        print(f"| {name} | {statistics.median(values):.1f} |")
    sizes = {name: os.path.getsize(os.path.join(arguments.web, name))
             for name in ("doxview.wasm", "doxview.js", "index.html")}
    print()
    for name, size in sizes.items():
        print(f"{name}: {size} bytes")


if __name__ == "__main__":
    main()
