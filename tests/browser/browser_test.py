"""The browser page driven as a reader would, in a real headless Chromium.

Each screen the page shows is compared cell by cell with the screen the same
program shows on the virtual console after the same input (browser_screens),
and a screenshot of the canvas with the pixel renderer's picture of those
cells. The menu's second choice must download ASCII.DOX with the exact bytes,
F2 must hand the document's text to a print frame, and a page that doxpack
--web made from another text must show that text. The page a site serves
(site/, and what doxpack --web writes) runs under a strict
Content-Security-Policy with no console error;
it is read on a phone's viewport by touch and its key bar, through its text
layer in the accessibility tree (and axe-core's rules), leaves the browser
its keys, and keeps the reading position in its address.

The checks go by behaviour (CHECKS, at the end): --check NAME runs one of
them in a browser of its own, as each ctest entry browser.NAME does; without
it, every one runs. The shortage of memory is reached through a hook that
only the test's build of the page (test-site/) carries.

Exits 77 (a skip) when Chromium, its driver, Selenium, netpbm's pngtopnm or
the browser build is missing.
"""

import argparse
import base64
import functools
import gzip
import hashlib
import html
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
WORD = "toffee"


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    skip("python3-selenium is not installed for " + sys.executable)


# The browser side of each step of browser_screens' vocabulary.
KEYS = {
    "enter": Keys.ENTER, "esc": Keys.ESCAPE, "space": " ", "up": Keys.ARROW_UP,
    "down": Keys.ARROW_DOWN, "pgup": Keys.PAGE_UP, "pgdn": Keys.PAGE_DOWN,
    "home": Keys.HOME, "end": Keys.END, "f1": Keys.F1, "f2": Keys.F2,
}


def png_pixels(data):
    """The width, height and RGB bytes of a PNG, as netpbm's pngtopnm reads
    it (any alpha channel dropped)."""
    result = subprocess.run(["pngtopnm"], input=data, capture_output=True)
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", result.stdout)
    if result.returncode != 0 or header is None:
        fail("the screenshot is not a PNG that pngtopnm reads: " + result.stderr.decode(errors="replace"))
    width, height = int(header[1]), int(header[2])
    pixels = result.stdout[header.end():]
    if len(pixels) != width * height * 3:
        fail(f"pngtopnm gave {len(pixels)} bytes for {width}x{height} pixels")
    return width, height, pixels


def text_rows(cells):
    return [bytes(cells[160 * r:160 * (r + 1):2]).decode("cp437") for r in range(25)]


class Oracle:
    """The screens of browser_screens for one run of steps."""

    def __init__(self, tool, steps, work):
        self.folder = tempfile.mkdtemp(dir=work)
        # The export writes ASCII.DOX into the current folder.
        result = subprocess.run([tool, self.folder] + steps, cwd=self.folder,
                                capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"browser_screens {steps}: {result.stderr}")

    def cells(self, index):
        with open(os.path.join(self.folder, f"{index}.cells"), "rb") as f:
            data = f.read()
        return data[:4000], data[4000], data[4001], data[4002]

    def picture(self, index, phase):
        path = os.path.join(self.folder, f"{index}.{phase}.rgb")
        if not os.path.exists(path):
            skip("browser_screens was built without the pixel renderer")
        with open(path, "rb") as f:
            return f.read()


class Page:
    """The page at `url`, opened afresh; or, without a url, the page the
    browser is on once it has (re)loaded."""

    def __init__(self, driver, url=None):
        self.driver = driver
        if url is not None:
            self.driver.get(url)
        self.canvas = None
        for _ in range(500):
            if self.driver.execute_script("return !!window.doxview"):
                break
            time.sleep(0.02)
        self.canvas = self.driver.find_element(By.ID, "screen")
        self.wait_idle()

    def wait_idle(self):
        for _ in range(500):
            if self.driver.execute_script("return window.doxview && doxview.idle()"):
                return
            time.sleep(0.01)
        fail("the page never came to wait for input")

    def cells(self):
        return bytes(self.driver.execute_script("return doxview.screen()"))

    def rows(self):
        return text_rows(self.cells())

    def step(self, step):
        actions = ActionChains(self.driver)
        for token in step.split(","):
            if token in KEYS:
                actions.send_keys(KEYS[token])
            elif token.startswith("text:"):
                actions.send_keys(token[5:])
            elif token.startswith("paste:"):
                actions.perform()
                actions = ActionChains(self.driver)
                self.driver.execute_script(
                    "var data = new DataTransfer(); data.setData('text/plain', arguments[0]);"
                    "window.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));",
                    token[6:])
            elif token.startswith("wheel-"):
                notches = int(token.split(":")[1])
                delta = 100 if token.startswith("wheel-down") else -100
                origin = ScrollOrigin.from_element(self.canvas)
                for _ in range(notches):
                    actions.scroll_from_origin(origin, 0, delta)
            elif token.startswith("move-"):
                # The pointer over the canvas, then straight down or up by N
                # rows in one motion event.
                rows = int(token.split(":")[1])
                row_pixels = self.canvas.size["height"] // 25
                actions.move_to_element_with_offset(self.canvas, 0, 0)
                actions.move_by_offset(0, rows * row_pixels * (1 if token.startswith("move-down") else -1))
            else:
                fail(f"unknown step {token}")
        actions.perform()
        self.wait_idle()

    def screenshot(self):
        return png_pixels(self.canvas.screenshot_as_png)


def compare_picture(page, oracle, index, cursor):
    """The canvas against the renderer's picture, in either blink phase; on
    the cursor's cell the two underline rows may show the cursor."""
    width, height, shot = page.screenshot()
    if (width, height) != (640, 400):
        fail(f"screen {index}: the canvas shows {width}x{height} pixels, not 640x400")
    # Once the program has ended, the link to read again lies over the foot
    # of its screen; the rows above it are compared.
    covered = page.driver.execute_script(
        "var end = document.getElementById('end');"
        "if (end.hidden) return 400;"
        "return Math.floor(end.getBoundingClientRect().top"
        " - document.getElementById('screen').getBoundingClientRect().top);")
    column, row, visible = cursor
    cursor_rows = set()
    if visible:
        top = (row - 1) * 16
        cursor_rows = {top + 14, top + 15}
    for phase in ("on", "off"):
        picture = oracle.picture(index, phase)
        mismatch = None
        for y in range(min(covered, 400)):
            a, b = shot[y * 1920:(y + 1) * 1920], picture[y * 1920:(y + 1) * 1920]
            if a == b:
                continue
            if y in cursor_rows:
                x0 = (column - 1) * 24
                if a[:x0] == b[:x0] and a[x0 + 24:] == b[x0 + 24:]:
                    continue
            mismatch = y
            break
        if mismatch is None:
            return
    fail(f"screen {index}: the canvas differs from the renderer's picture from pixel row {mismatch}")


def compare_screens(page, oracle, index, what):
    compare_picture(page, oracle, index, compare_cells(page, oracle, index, what))


def compare_cells(page, oracle, index, what):
    """The page's cells against the oracle's; the oracle's cursor."""
    expected, column, row, visible = oracle.cells(index)
    actual = page.cells()
    if actual != expected:
        shown, wanted = text_rows(actual), text_rows(expected)
        for r in range(25):
            if shown[r] != wanted[r] or actual[160 * r:160 * (r + 1)] != expected[160 * r:160 * (r + 1)]:
                fail(f"after {what}: row {r + 1} differs\n  page:     {shown[r]!r}\n  expected: {wanted[r]!r}\n"
                     f"  attributes page {actual[160 * r + 1:160 * (r + 1):2].hex()}\n"
                     f"  attributes want {expected[160 * r + 1:160 * (r + 1):2].hex()}")
    return column, row, visible


def drive(page, oracle, steps, compared=None):
    """Takes the steps and compares the screens: all of them, or those whose
    numbers are in the range `compared` (the others are taken unchecked)."""
    compared = range(len(steps) + 1) if compared is None else compared
    if 0 in compared:
        compare_screens(page, oracle, 0, "the page opened")
    for index, step in enumerate(steps, start=1):
        if index > compared[-1]:
            return
        page.step(step)
        if index in compared:
            compare_screens(page, oracle, index, step)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


# What a careful host sends with every file.
POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'"


class StrictHandler(QuietHandler):
    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        super().end_headers()


def serve_strict(folder):
    handler = functools.partial(StrictHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/index.html"


def check_console(driver, what):
    """No error and no policy violation in the browser's console so far."""
    errors = [entry["message"] for entry in driver.get_log("browser")
              if entry["level"] in ("SEVERE", "WARNING")]
    if errors:
        fail(f"{what}: the console shows\n  " + "\n  ".join(errors))


def open_browser(chromium, driver_path, downloads, work):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=900,700", "--force-device-scale-factor=1",
                 "--user-data-dir=" + tempfile.mkdtemp(dir=work)]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def document_lines(path):
    text = open(path, encoding="utf-8").read()
    return text[:-1].split("\n") if text.endswith("\n") else text.split("\n")


# The screens of one whole run that check_reading compares in two halves:
# up to the last screen of reading, and from the search on.
READING_SCREENS = range(0, 9)
SEARCH_SCREENS = range(9, 17)


def check_reading(driver, url, tool, work, compared):
    # Menu, the viewer, line and page keys, a burst of five wheel notches
    # (five lines), pointer motion over three rows (three lines), a search
    # with its red marks, Esc out of search mode and the viewer, the closing
    # screen and the farewell line; the screens numbered in `compared` are
    # compared, and a run taken to its end starts again.
    # The word is typed in part and pasted in part: the paste's character
    # outside ASCII and its line end must not arrive.
    steps = ["enter", "down", "pgdn", "end", "home", "wheel-down:5", "move-down:3",
             "up", "f1", "text:" + WORD[:3], "paste:" + WORD[3] + "\u00e9" + WORD[4] + "\r\n" + WORD[5:],
             "enter", "enter", "esc", "esc", "space"]
    oracle_steps = [s.replace("move-down", "wheel-down") for s in steps]
    oracle_steps[10] = "text:" + WORD[3:]
    oracle = Oracle(tool, oracle_steps, work)
    page = Page(driver, url)
    # The pointer's first position over the canvas gives no reading.
    ActionChains(driver).move_to_element(page.canvas).perform()
    drive(page, oracle, steps, compared)
    if compared[-1] < len(steps):
        return
    if driver.execute_script("return doxview.status()") != 0:
        fail("the program did not end with status 0")
    again = driver.find_element(By.ID, "again")
    if not again.is_displayed():
        fail("no link to read again after the farewell line")
    # The link starts the program again on a new page: the old page's test
    # hook goes with it.
    driver.execute_script("window.doxview.old = true;")
    again.click()
    for _ in range(500):
        if driver.execute_script("return !!window.doxview && !window.doxview.old"):
            break
        time.sleep(0.01)
    else:
        fail("the link to read again did not start the program again")
    compare_screens(Page(driver), oracle, 0, "reading again")


def check_export(driver, url, tool, work, downloads, document):
    steps = ["down", "enter", "space", "space"]
    oracle = Oracle(tool, steps, work)
    page = Page(driver, url)
    compare_screens(page, oracle, 0, "the page opened")
    page.step("down")
    compare_screens(page, oracle, 1, "down")
    page.step("enter")
    compare_screens(page, oracle, 2, "enter on the export")
    target = os.path.join(downloads, "ASCII.DOX")
    for _ in range(500):
        if os.path.exists(target):
            break
        time.sleep(0.01)
    else:
        fail("ASCII.DOX was not downloaded")
    expected = b"".join(line.encode("cp437") + b"\r\n" for line in document_lines(document))
    with open(os.path.join(oracle.folder, "ASCII.DOX"), "rb") as f:
        if f.read() != expected:
            fail("the virtual console's ASCII.DOX is not the document")
    for _ in range(250):
        with open(target, "rb") as f:
            actual = f.read()
        if actual == expected:
            break
        time.sleep(0.02)
    else:
        fail(f"the downloaded ASCII.DOX differs: {len(actual)} bytes, {len(expected)} expected")
    page.step("space")
    compare_screens(page, oracle, 3, "a key after the export")
    page.step("space")
    compare_screens(page, oracle, 4, "a key on the closing screen")


def check_printing(driver, url, document):
    page = Page(driver, url)
    page.step("enter")
    before = page.cells()
    page.step("f2")
    for _ in range(500):
        text = driver.execute_script("var p = document.getElementById('printed'); return p && p.textContent;")
        if text:
            break
        time.sleep(0.01)
    expected = "".join(line + "\n" for line in document_lines(document))
    if text != expected:
        fail(f"the print frame holds {len(text or '')} characters, not the document's {len(expected)}")
    if page.cells() != before:
        fail("the screen is not as it was after printing")
    # A page that cannot print: the printer is not ready.
    driver.execute_script("window.print = null;")
    page.step("f2")
    if "  Printer not ready!  " not in page.rows()[11]:
        fail("no \"Printer not ready!\" when the page cannot print: " + page.rows()[11])


def printed_pages(driver):
    """The browser's own print of the page (Ctrl+P) as a PDF: its page count
    and what the page had put in #printed for it."""
    pdf = base64.b64decode(driver.execute_cdp_cmd("Page.printToPDF", {})["data"])
    printed = driver.execute_script("var p = document.getElementById('printed'); return p ? p.textContent : ''")
    return len(re.findall(rb"/Type\s*/Page\b", pdf)), printed


def check_print_style(driver, url, document, doxpack, work):
    # Ctrl+P prints the whole document as text, as F2 does (every line and
    # its line end), and none of the screen; a document that F2 would refuse
    # as too long prints one line that says where its text can be had.
    page = Page(driver, url)
    expected = "".join(line + "\n" for line in document_lines(document))
    pages, printed = printed_pages(driver)
    if printed != expected:
        fail(f"Ctrl+P on the menu prints {len(printed)} characters, not the document's {len(expected)}")
    if pages < len(expected.split("\n")) // 80:
        fail(f"Ctrl+P prints {pages} pages of the {len(expected.split(chr(10)))} lines")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    shown = driver.execute_script(
        "return ['machine', 'printed'].map(function (id) {"
        " return getComputedStyle(document.getElementById(id)).display; });")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    if shown[0] != "none" or shown[1] == "none":
        fail(f"in print the screen shows as {shown[0]} and the text as {shown[1]}")
    if driver.execute_script("return getComputedStyle(document.getElementById('printed')).display") != "none":
        fail("the printed text shows on the screen")
    page.step("enter")
    if printed_pages(driver)[1] != expected:
        fail("Ctrl+P in the viewer does not print the document")
    # Long pages: the fetched document once it has come, under 1 MiB and over.
    for mark, whole in [("p", True), ("z" * 30, False)]:
        site, _, _ = long_site(doxpack, work, f"print-{len(mark)}", mark)
        handler = functools.partial(QuietHandler, directory=site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            if document_outcome(driver, f"http://127.0.0.1:{server.server_address[1]}/index.html",
                                mark)[0] != "shown":
                fail("the long page to print refuses its document")
            printed = printed_pages(driver)[1]
        finally:
            server.shutdown()
        lines = "".join(f"Line {number} {mark}\n" for number in range(1, 30001))
        if whole and printed != lines:
            fail(f"Ctrl+P on a long page of {len(lines)} bytes prints {len(printed)} characters")
        if not whole and ("\n" in printed or "too long to print" not in printed):
            fail(f"Ctrl+P on a document over 1 MiB prints {printed[:200]!r}")


def check_paste(driver, url, tool, work):
    # A paste of 100 MB into the search field: the page survives it and, as
    # the terminal does, types only the paste's first 256 printable
    # characters (line ends before and among them dropped); the rest never
    # reaches the program. The text is made in the page, not sent to it.
    letters = "".join(chr(ord("a") + i % 26) for i in range(300))
    # The oracle runs on to the program's end, as it must.
    oracle = Oracle(tool, ["enter", "f1", "text:" + letters[:256], "esc", "esc", "space"], work)
    page = Page(driver, url)
    page.step("enter")
    page.step("f1")
    driver.execute_script(
        "var text = '\\r\\n'.repeat(1000) + arguments[0] + 'x'.repeat(100 * 1000 * 1000);"
        "var data = new DataTransfer(); data.setData('text/plain', text);"
        "window.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));", letters)
    page.wait_idle()
    compare_screens(page, oracle, 3, "a paste of 100 MB")
    page.step("esc")
    compare_screens(page, oracle, 4, "Esc after the paste of 100 MB")


def check_scaling(driver, url):
    # A window with room for twice 640x400 shows each VGA pixel as 2x2, unsmoothed.
    driver.set_window_size(1500, 1000)
    page = Page(driver, url)
    box = driver.execute_script(
        "var c = document.getElementById('screen'), r = c.getBoundingClientRect();"
        "return [r.width, r.height, getComputedStyle(c).imageRendering, innerWidth, innerHeight];")
    driver.set_window_size(900, 700)
    scale = max(1, min(box[3] // 640, box[4] // 400))
    if scale < 2 or box[:2] != [640 * scale, 400 * scale]:
        fail(f"the canvas is {box[0]}x{box[1]} in a {box[3]}x{box[4]} window")
    if box[2] != "pixelated":
        fail(f"the canvas is drawn with image-rendering {box[2]}")
    # A new devicePixelRatio (the browser's zoom) keeps the screen's CSS
    # size, so that zooming enlarges it: smoothed at 1.5 device pixels a CSS
    # pixel, crisp again at 2.
    try:
        for ratio, rendering in ((1.5, "auto"), (2, "pixelated")):
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 900, "height": 700, "deviceScaleFactor": ratio, "mobile": False})
            # A media query's change comes with the next frame drawn, which
            # a headless browser draws only when asked.
            driver.get_screenshot_as_png()
            for _ in range(500):
                shown = driver.execute_script(
                    "var c = document.getElementById('screen');"
                    "return [devicePixelRatio, c.getBoundingClientRect().width, getComputedStyle(c).imageRendering];")
                if shown == [ratio, 640, rendering]:
                    break
                time.sleep(0.01)
            if shown[1:] != [640, rendering]:
                fail(f"at devicePixelRatio {ratio} the screen is {shown[1]} CSS pixels wide, drawn {shown[2]}")
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    # The key bar shows on request where there is no touch screen, and
    # Enter on its keys presses them.
    page.step("enter")
    toggle = driver.find_element(By.ID, "show-keys")
    toggle.click()
    if driver.find_element(By.ID, "keys").get_attribute("hidden") is not None:
        fail("Show keys does not show the key bar")
    before = page.rows()
    driver.find_element(By.XPATH, "//div[@id='keys']/button[text()='PgDn']").send_keys(Keys.ENTER)
    page.wait_idle()
    if page.rows() == before:
        fail("Enter on the key bar's PgDn did not page")
    del page


def check_packed(driver, doxpack, web, work):
    text = os.path.join(work, "mytext.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write("A page of my own\n\nWith \u00e9 and a box \u2502 line\n")
    site = os.path.join(work, "site")
    result = subprocess.run([doxpack, "--web", text, "-o", site], capture_output=True, text=True)
    if result.returncode != 0:
        fail("doxpack --web: " + result.stderr)
    # The packed page is a site of its own: its program renamed after its
    # new contents, and the same rules under the same policy.
    check_site(site)
    if sorted(os.listdir(site)) == sorted(os.listdir(os.path.join(web, "site"))):
        fail("the packed program carries the name of the built-in one")
    with open(os.path.join(web, "site", "font-licence.md"), "rb") as f:
        licence = f.read()
    with open(os.path.join(site, "font-licence.md"), "rb") as f:
        if f.read() != licence or b"SIL Open Font License" not in licence:
            fail("the packed folder does not carry the font's licence notice")
    # A page of its own, from the stock page's screens as a template: its
    # menu, its title, its language and its farewell line.
    template = os.path.join(work, "template")
    result = subprocess.run([doxpack, "--extract-screens", module_file(os.path.join(web, "site")),
                             "-o", template], capture_output=True, text=True)
    if result.returncode != 0:
        fail("doxpack --extract-screens of the stock page: " + result.stderr)
    menu = os.path.join(template, "menu.screen")
    with open(menu, encoding="utf-8") as f:
        source = f.read()
    if "Use our own viewer" not in source:
        fail("the stock page's menu source does not hold its first choice")
    with open(menu, "w", encoding="utf-8") as f:
        f.write(source.replace("Use our own viewer", "Read my own guide!"))
    branded = os.path.join(work, "branded")
    farewell = "|14So long from |11my page"
    result = subprocess.run([doxpack, "--web", text, "--menu", menu, "--title", "Mine & yours",
                             "--lang", "de", "--farewell", farewell, "-o", branded],
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("doxpack --web with a menu, title, language and farewell: " + result.stderr)
    screens = os.path.join(work, "screens")
    result = subprocess.run([doxpack, "--extract-screens", module_file(branded),
                             "-o", screens], capture_output=True, text=True)
    if result.returncode != 0:
        fail("doxpack --extract-screens of a page: " + result.stderr)
    with open(os.path.join(screens, "farewell.txt"), encoding="utf-8") as f:
        if f.read() != farewell + "\n":
            fail("the page's program does not carry the farewell line it was given")
    check_site(branded)
    server, url = serve_strict(branded)
    try:
        page = Page(driver, url)
        language = driver.execute_script("return document.documentElement.lang")
        if driver.title != "Mine & yours" or language != "de":
            fail(f"the branded page is titled {driver.title!r} in {language!r}")
        if "Read my own guide!" not in page.rows()[17]:
            fail("the branded page does not show its own menu:\n" + "\n".join(page.rows()))
        check_console(driver, "the branded page under the policy")
        del page
    finally:
        server.shutdown()
    server, url = serve_strict(site)
    try:
        page = Page(driver, url)
        if driver.title != "A page of my own":
            fail(f"the packed page is titled {driver.title!r}, not its first line")
        page.step("enter")
        rows = page.rows()
        wanted = ["A page of my own", "", "With \u00e9 and a box \u2502 line"]
        if [r.rstrip() for r in rows[3:6]] != wanted:
            fail("the packed page does not show the packed text:\n" + "\n".join(rows[3:7]))
        check_console(driver, "the packed page under the policy")
    finally:
        server.shutdown()


# The long page's document, named after its contents.
DOCUMENT_NAME = re.compile(r"document\.[0-9a-f]{16}\.dox")


def document_names(site):
    return sorted(name for name in os.listdir(site) if DOCUMENT_NAME.fullmatch(name))


class SlowDocumentHandler(QuietHandler):
    """Serves the page's document file two seconds late, as a slow line
    would, and everything else at once."""

    def do_GET(self):
        if DOCUMENT_NAME.fullmatch(self.path.rsplit("/", 1)[-1]):
            time.sleep(2)
        super().do_GET()


def check_code_page(driver, doxpack, work):
    # A page of a Russian text: doxpack chooses a Cyrillic code page, the
    # accessibility tree holds the Cyrillic a screen reader reads, and a
    # word typed in capitals on the keyboard finds it in lower case.
    lines = ["\u0413\u043b\u0430\u0432\u0430 \u043f\u0435\u0440\u0432\u0430\u044f",
             "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 "
             "\u0431\u0443\u043b\u043e\u043a."]
    lines += [f"\u0421\u0442\u0440\u043e\u043a\u0430 {number}" for number in range(1, 41)]
    found = "\u0417\u0434\u0435\u0441\u044c \u043b\u0435\u0436\u0438\u0442 \u043a\u043b\u044e\u0447."
    lines.append(found)
    text = os.path.join(work, "russian.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    site = os.path.join(work, "russian-site")
    result = subprocess.run([doxpack, "--web", "--codepage", "auto", text, "-o", site],
                            capture_output=True, text=True)
    if result.returncode != 0 or result.stderr.strip() not in ("code page 866", "code page 855"):
        fail("doxpack --web --codepage auto of a Russian text: " + result.stderr)
    # The same text in a reader of the terminal, pictured by doxshot: the
    # canvas draws the code page's glyphs as the pixel face does.
    build = os.path.dirname(doxpack)
    reader = os.path.join(work, "russian-reader")
    shot = os.path.join(work, "russian.png")
    for command in ([doxpack, "--into", os.path.join(build, "doxview"), "--codepage", "auto", text,
                     "-o", reader],
                    [os.path.join(build, "doxshot"), "--reader", reader, "--keys", "Enter", "-o", shot]):
        if not os.path.exists(command[0]):
            skip(f"{command[0]} was not built")
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            fail(" ".join(command[:2]) + ": " + result.stderr)
    with open(shot, "rb") as f:
        _, _, expected = png_pixels(f.read())
    server, url = serve_strict(site)
    try:
        page = Page(driver, url)
        page.step("enter")
        _, _, canvas = page.screenshot()
        # Rows 4 and 5 of the screen, the two Cyrillic lines.
        if canvas[3 * 16 * 1920:5 * 16 * 1920] != expected[3 * 16 * 1920:5 * 16 * 1920]:
            fail("the page's canvas does not draw the Cyrillic lines as doxshot does")
        tree = accessibility_lines(driver)
        for line in lines[:2]:
            if not any(line in name for name in tree):
                fail(f"the accessibility tree does not hold the Cyrillic line {line!r}")
        page.step("f1,text:\u041a\u041b\u042e\u0427,enter,enter")
        if not any(found in name for name in accessibility_lines(driver)):
            fail("a search typed in capitals does not find the lower-case word on line 43")
    finally:
        server.shutdown()


LONG_LINES = 30000


def long_text_site(doxpack, work):
    """A text too long for the program's own block, packed: its folder holds
    the document as a file beside the page."""
    text = os.path.join(work, "long.txt")
    with open(text, "w", encoding="utf-8") as f:
        for number in range(1, LONG_LINES):
            f.write(f"Line {number} of {LONG_LINES}\n")
        f.write(f"Line {LONG_LINES} of {LONG_LINES}, the last\n")
    site = os.path.join(work, "long-site")
    result = subprocess.run([doxpack, "--web", text, "-o", site], capture_output=True, text=True)
    if result.returncode != 0:
        fail("doxpack --web of a long text: " + result.stderr)
    if len(document_names(site)) != 1:
        fail(f"the long page's folder holds {sorted(os.listdir(site))}")
    return site


def serve_slowly(site):
    handler = functools.partial(SlowDocumentHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/index.html"


def check_long_page(driver, doxpack, work):
    # A text too long for the program's own block is a file beside it that
    # the page fetches: the menu shows before it has come, the viewer opens
    # once it is there with a loading line until then, and End shows the
    # last line.
    lines = LONG_LINES
    site = long_text_site(doxpack, work)
    server, url = serve_slowly(site)
    try:
        page = Page(driver, url)
        if "Use our own viewer" not in "\n".join(page.rows()):
            fail("the long page's menu did not show while its document was on its way")
        page.step("enter")
        if "Loading the document..." not in page.rows()[24]:
            fail("no loading line while the document is on its way:\n" + page.rows()[24])
        for _ in range(500):
            if page.rows()[3].rstrip() == f"Line 1 of {lines}":
                break
            time.sleep(0.02)
        else:
            fail("the viewer did not open on the long document:\n" + "\n".join(page.rows()[:5]))
        page.step("end")
        if page.rows()[24].rstrip() != f"Line {lines} of {lines}, the last":
            fail("End does not show the long document's last line:\n" + page.rows()[24])
    finally:
        server.shutdown()
    # Packed short again, the folder loses the long document's file.
    short = os.path.join(work, "short.txt")
    with open(short, "w", encoding="utf-8") as f:
        f.write("short\n")
    result = subprocess.run([doxpack, "--web", short, "-o", site], capture_output=True, text=True)
    if result.returncode != 0 or document_names(site):
        fail("a short text packed over a long page leaves " + str(sorted(os.listdir(site))))


def check_long_page_link(driver, doxpack, work):
    # A link to a line far into the long page's document opens there,
    # although the line is known only once the document has come.
    lines = LONG_LINES
    server, url = serve_slowly(long_text_site(doxpack, work))
    try:
        page = Page(driver, url + "#line=20000")
        for _ in range(500):
            if page.rows()[3].rstrip() == f"Line 20000 of {lines}":
                break
            time.sleep(0.02)
        else:
            fail("#line=20000 on the long page shows:\n" + "\n".join(page.rows()[:5]))
    finally:
        server.shutdown()


class MissingDocumentHandler(QuietHandler):
    """Answers 404 for the page's document while `missing` is set."""
    missing = True

    def do_GET(self):
        if self.path.split("?")[0].endswith(".dox") and MissingDocumentHandler.missing:
            self.send_error(404)
            return
        super().do_GET()


def check_missing_document(driver, doxpack, work):
    # A long page whose document cannot be fetched says so each time the
    # reader chooses, stays on its menu (never an empty viewer), and opens
    # the document once the server has it.
    lines = 30000
    text = os.path.join(work, "missing.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.writelines(f"Line {number} of {lines}\n" for number in range(1, lines + 1))
    site = os.path.join(work, "missing-site")
    result = subprocess.run([doxpack, "--web", text, "-o", site], capture_output=True, text=True)
    if result.returncode != 0:
        fail("doxpack --web of a long text: " + result.stderr)
    MissingDocumentHandler.missing = True
    handler = functools.partial(MissingDocumentHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        page = Page(driver, f"http://127.0.0.1:{server.server_address[1]}/index.html")
        menu = page.rows()
        for attempt in range(2):
            page.step("enter")
            for _ in range(300):
                if "Document not found!" in page.rows()[11]:
                    break
                time.sleep(0.01)
            else:
                fail(f"choice {attempt + 1} without the document shows no message:\n" + "\n".join(page.rows()))
            for _ in range(300):
                if page.rows() == menu:
                    break
                time.sleep(0.01)
            else:
                fail(f"choice {attempt + 1} without the document leaves:\n" + "\n".join(page.rows()))
        MissingDocumentHandler.missing = False
        page.step("enter")
        for _ in range(500):
            if page.rows()[3].rstrip() == f"Line 1 of {lines}":
                break
            time.sleep(0.02)
        else:
            fail("the document did not open once the server had it:\n" + "\n".join(page.rows()))
        check_console_errors = [entry["message"] for entry in driver.get_log("browser")
                                if entry["level"] == "SEVERE" and "404" not in entry["message"]]
        if check_console_errors:
            fail("the missing document: the console shows\n  " + "\n  ".join(check_console_errors))
    finally:
        server.shutdown()


def long_site(doxpack, work, name, mark):
    """A long page of 30,000 lines that end in `mark`, and its document's
    name and bytes."""
    text = os.path.join(work, name + ".txt")
    with open(text, "w", encoding="utf-8") as f:
        for number in range(1, 30001):
            f.write(f"Line {number} {mark}\n")
    site = os.path.join(work, name)
    result = subprocess.run([doxpack, "--web", text, "-o", site], capture_output=True, text=True)
    if result.returncode != 0:
        fail("doxpack --web of a long text: " + result.stderr)
    names = document_names(site)
    if len(names) != 1:
        fail(f"the long page {name} holds {sorted(os.listdir(site))}")
    with open(os.path.join(site, names[0]), "rb") as f:
        return site, names[0], f.read()


class DocumentHandler(QuietHandler):
    """Serves a page, its document as the test's `document` function says:
    the bytes, the Content-Length to send (None: none, the body ends with
    the connection), how long to wait between pieces of 64 KiB and after how
    many bytes to start waiting. The bytes sent of the document are
    counted."""

    document = None
    sent = 0

    def do_GET(self):
        serve = type(self).document
        if not DOCUMENT_NAME.fullmatch(self.path.rsplit("/", 1)[-1]) or serve is None:
            super().do_GET()
            return
        body, length, pause, fast = serve()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        try:
            for at in range(0, len(body), 65536):
                self.wfile.write(body[at:at + 65536])
                self.wfile.flush()
                type(self).sent += min(65536, len(body) - at)
                if at >= fast:
                    time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


class CompressingHandler(QuietHandler):
    """Serves a page's document gzip'd (Content-Encoding: gzip) while
    `compress` is set, as stored otherwise."""
    compress = False

    def do_GET(self):
        name = self.path.split("?")[0].rsplit("/", 1)[-1]
        if not DOCUMENT_NAME.fullmatch(name) or not CompressingHandler.compress:
            super().do_GET()
            return
        with open(os.path.join(self.directory, name), "rb") as f:
            body = gzip.compress(f.read())
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def check_uncompressed_notice(driver, doxpack, work):
    # A document over 1 MiB that came as stored makes the page tell its
    # host, once, in the console (the reader's screen stays as it is) that
    # it could come compressed; one that came gzip'd, or a shorter one, says
    # nothing. Either way the viewer opens.
    mark = "u" * 30
    large, _, _ = long_site(doxpack, work, "uncompressed", mark)
    small, _, _ = long_site(doxpack, work, "small-uncompressed", "s")
    for site, lines_mark, compress, notes in [(large, mark, False, 1), (large, mark, True, 0),
                                              (small, "s", False, 0)]:
        CompressingHandler.compress = compress
        handler = functools.partial(CompressingHandler, directory=site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            driver.get_log("browser")
            url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
            if document_outcome(driver, url, lines_mark)[0] != "shown":
                fail(f"the long page (compressed: {compress}) refuses its document")
            found = [entry["message"] for entry in driver.get_log("browser")
                     if "uncompressed" in entry["message"]]
        finally:
            server.shutdown()
        if len(found) != notes or (notes and "document." not in found[0]):
            fail(f"a document of {os.path.basename(site)} (compressed: {compress}) gives the notes {found}")


def check_loading_progress(driver, doxpack, work):
    # While a long document comes in pieces, the viewer opens on the first
    # of them, before the last has come; End waits for the rest with the
    # loading line on row 25 saying how much has come, a share that only
    # grows, and then shows the last line.
    site, _, body = long_site(doxpack, work, "progress", "of the slow one")
    DocumentHandler.document = lambda: (body, len(body), 0.3, 0)
    handler = functools.partial(DocumentHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        DocumentHandler.sent = 0
        page = Page(driver, f"http://127.0.0.1:{server.server_address[1]}/index.html")
        page.step("enter")
        if not wait_for_row(page, 3, "Line 1 of the slow one", 20):
            fail("the viewer did not open on the slow document:\n" + "\n".join(page.rows()[:5]))
        if DocumentHandler.sent >= len(body):
            fail("the viewer opened only once the whole document had been sent")
        page.step("end")
        shares = []
        start = time.monotonic()
        while time.monotonic() - start < 20:
            rows = page.rows()
            if rows[24].rstrip() == "Line 30000 of the slow one":
                break
            found = re.search(r"Loading the document\.\.\. (\d+)%", rows[24])
            if found and (not shares or shares[-1] != int(found.group(1))):
                shares.append(int(found.group(1)))
            time.sleep(0.05)
        else:
            fail("End on the slow document never showed its last line:\n" + page.rows()[24])
    finally:
        server.shutdown()
        DocumentHandler.document = None
    if len(shares) < 3 or shares != sorted(shares) or not any(0 < share < 100 for share in shares):
        fail(f"the loading line showed the shares {shares} while End waited for the document")


def wait_for_row(page, row, text, seconds):
    """Whether row `row` (from 0) of the page's screen shows `text` within
    `seconds`."""
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        if page.rows()[row].rstrip() == text:
            return True
        time.sleep(0.02)
    return False


def check_streaming(driver, doxpack, work, axe):
    # A long document served slowly in pieces: the viewer opens on its first
    # pages before the last piece is sent, and the reader can read while
    # the rest comes; a search for a word only in the document's last line
    # waits for it and finds it; a document whose last piece is damaged (a
    # control byte in a line, which its check finds as it comes; or the same
    # bytes but one letter, which only the digest at the end shows) stops
    # the reader with a message, and no line of it stays on the screen.
    # axe-core finds nothing in any of these states.
    lines = 30000
    text = os.path.join(work, "streamed.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.writelines(f"Line {number} of the stream\n" for number in range(1, lines))
        f.write(f"Line {lines} of the stream, where the zephyr blows\n")
    site = os.path.join(work, "streamed")
    result = subprocess.run([doxpack, "--web", text, "-o", site], capture_output=True, text=True)
    if result.returncode != 0:
        fail("doxpack --web of a long text: " + result.stderr)
    with open(os.path.join(site, document_names(site)[0]), "rb") as f:
        body = f.read()
    last = body.index(b"where the zephyr")
    handler = functools.partial(DocumentHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"

    def open_viewer(document):
        DocumentHandler.document = lambda: (document, len(document), 0.4, 65536)
        DocumentHandler.sent = 0
        page = Page(driver, url)
        page.step("enter")
        if not wait_for_row(page, 3, "Line 1 of the stream", 20):
            fail("the viewer did not open on the streamed document:\n" + "\n".join(page.rows()[:5]))
        if DocumentHandler.sent >= len(document):
            fail("the viewer opened only once the whole document had been sent")
        return page

    try:
        page = open_viewer(body)
        page.step("pgdn")
        if page.rows()[3].rstrip() != "Line 23 of the stream":
            fail("PgDn while the document comes shows:\n" + page.rows()[3])
        check_axe(driver, axe, "the viewer while its document comes")
        if "still coming" not in printed_pages(driver)[1]:
            fail("Ctrl+P while the document comes prints " + printed_pages(driver)[1][:200])
        page.step("f1,text:zephyr,enter,enter")
        if "Loading the document..." not in page.rows()[24]:
            fail("the search does not show that it waits:\n" + page.rows()[24])
        check_axe(driver, axe, "the search waiting for the document")
        start = time.monotonic()
        while time.monotonic() - start < 20:
            if any("where the zephyr blows" in row for row in page.rows()):
                break
            time.sleep(0.05)
        else:
            fail("a search for a word of the last line does not find it:\n" + "\n".join(page.rows()))
        if "SEARCH MODE" not in page.rows()[1]:
            fail("the word of the last line is not shown in search mode:\n" + page.rows()[1])
        for what, damage in [("a control byte in its last line", lambda b: b[:last] + b"\x07" + b[last + 1:]),
                             ("another letter in its last line", lambda b: b[:last] + b"W" + b[last + 1:])]:
            page = open_viewer(damage(body))
            page.step("end")
            start = time.monotonic()
            while time.monotonic() - start < 20:
                rows = page.rows()
                if "Document damaged!" in rows[11]:
                    break
                time.sleep(0.05)
            else:
                fail(f"a document with {what} does not stop the reader:\n" + "\n".join(page.rows()))
            if any("of the stream" in row for row in rows):
                fail(f"a document with {what} leaves its lines on the screen:\n" + "\n".join(rows))
            check_axe(driver, axe, f"the message for a document with {what}")
        # Refused for a line of its first piece while the rest still comes:
        # the menu says so, and the next choice fetches afresh and reads the
        # sound document to its end, the refused fetch stopped before it
        # wrote into the memory the new one was given.
        early = body.index(b"Line 9 ")
        broken = body[:early] + b"\x07" + body[early + 1:200000] + \
            body[200000:].replace(b"of the stream", b"of the STREAM")
        DocumentHandler.document = lambda: (broken, len(broken), 0.4, 65536)
        page = Page(driver, url)
        page.step("enter")
        start = time.monotonic()
        while "Document not found!" not in page.rows()[11]:
            if time.monotonic() - start > 20:
                fail("a document with a broken first piece shows:\n" + "\n".join(page.rows()))
            time.sleep(0.02)
        DocumentHandler.document = lambda: (body, len(body), 0.05, 0)
        page.step("enter")
        if not wait_for_row(page, 3, "Line 1 of the stream", 20):
            fail("the choice after a refused document shows:\n" + "\n".join(page.rows()))
        page.step("end")
        if not wait_for_row(page, 24, f"Line {lines} of the stream, where the zephyr blows", 20):
            fail("End after a refused document shows:\n" + "\n".join(page.rows()))
        # Once the refused one would have come to its end too, the last
        # page is still the sound document's.
        time.sleep(6)
        page.step("home,end")
        if page.rows()[23].rstrip() != f"Line {lines - 1} of the stream":
            fail("the refused fetch wrote into the document shown:\n" + "\n".join(page.rows()[20:]))
    finally:
        DocumentHandler.document = None
        server.shutdown()
        driver.get("about:blank")


def document_outcome(driver, url, lines_mark, seconds=20):
    """Opens the viewer on the page at `url` and, once it shows the
    document's first line, goes to its end: "shown" when End shows the last
    line, "refused" when the page says the document is not found (before
    the viewer opens) or came damaged (after it opened), after how many
    seconds."""
    page = Page(driver, url)
    start = time.monotonic()
    page.step("enter")
    ended = False
    while time.monotonic() - start < seconds:
        rows = page.rows()
        screen = "\n".join(rows)
        if "Document not found!" in screen or "Document damaged!" in screen:
            return "refused", time.monotonic() - start
        if not ended and rows[3].rstrip() == f"Line 1 {lines_mark}":
            page.step("end")
            ended = True
        elif ended and rows[24].rstrip() == f"Line 30000 {lines_mark}":
            return "shown", time.monotonic() - start
        time.sleep(0.05)
    fail("the long page neither shows its document nor refuses it:\n" + "\n".join(page.rows()))


def check_document_checks(driver, doxpack, work):
    # Two long pages of different texts fetch documents of different names,
    # each after its contents; a page takes only its own document: one of
    # another page (a cache's stale copy under the name, of the very same
    # size) is refused, with the browser's digest and without it (plain
    # http from another host has no Web Crypto), and a Content-Length of
    # another size is refused before the body comes.
    first, first_name, first_bytes = long_site(doxpack, work, "first-long", "of the first")
    second, second_name, second_bytes = long_site(doxpack, work, "second-long", "of the other")
    if first_name == second_name or len(first_bytes) != len(second_bytes):
        fail(f"two long pages fetch {first_name} and {second_name}, "
             f"{len(first_bytes)} and {len(second_bytes)} bytes")
    for name, data in ((first_name, first_bytes), (second_name, second_bytes)):
        if name != "document." + hashlib.sha256(data).hexdigest()[:16] + ".dox":
            fail(f"{name} is not named after its contents")
    handler = functools.partial(DocumentHandler, directory=first)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    hidden = None
    try:
        for without_web_crypto in (False, True):
            what = " without Web Crypto" if without_web_crypto else ""
            if without_web_crypto:
                hidden = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
                    "source": "Object.defineProperty(window.crypto, 'subtle', {value: undefined});"})
            DocumentHandler.document = lambda: (first_bytes, len(first_bytes), 0, 0)
            outcome = document_outcome(driver, url, "of the first")
            if outcome[0] != "shown":
                fail(f"the long page{what} refuses its own document")
            DocumentHandler.document = lambda: (second_bytes, len(second_bytes), 0, 0)
            if document_outcome(driver, url, "of the first")[0] != "refused":
                fail(f"the long page{what} shows another page's document of the same size")
        # A body that says it is larger is not read: it would take a minute
        # to come, and is refused at once, with next to nothing received.
        big = first_bytes + bytes(16 << 20)
        DocumentHandler.document = lambda: (big, len(big), 0.25, 0)
        DocumentHandler.sent = 0
        outcome, seconds = document_outcome(driver, url, "of the first")
        if outcome != "refused" or seconds > 10 or DocumentHandler.sent > (4 << 20):
            fail(f"a document with a Content-Length of {len(big)} is {outcome} after "
                 f"{seconds:.1f} s, {DocumentHandler.sent} bytes sent")
        # Without a Content-Length, a body that runs past the size is cut
        # off there: the rest is not waited for.
        DocumentHandler.document = lambda: (big, None, 0.25, len(first_bytes))
        DocumentHandler.sent = 0
        outcome, seconds = document_outcome(driver, url, "of the first")
        if outcome != "refused" or seconds > 10 or DocumentHandler.sent > len(first_bytes) + (4 << 20):
            fail(f"a document without a Content-Length running past its size is {outcome} "
                 f"after {seconds:.1f} s, {DocumentHandler.sent} bytes sent")
    finally:
        if hidden is not None:
            driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", hidden)
        DocumentHandler.document = None
        server.shutdown()
        driver.get("about:blank")
        # The refused fetches are in the console; they are what was asked.
        driver.get_log("browser")


def module_file(site):
    """The program a site's index.html names."""
    page = open(os.path.join(site, "index.html"), encoding="utf-8").read()
    return os.path.join(site, page.split('data-module="', 1)[1].split('"', 1)[0])


def check_site(site):
    """A site folder holds the page, its licence notice and files named after
    their contents, which index.html names."""
    names = sorted(os.listdir(site))
    page = open(os.path.join(site, "index.html"), encoding="utf-8").read()
    for name in names:
        if name in ("index.html", "font-licence.md"):
            continue
        stem, digest, extension = (name.split(".") + ["", ""])[:3]
        with open(os.path.join(site, name), "rb") as f:
            if hashlib.sha256(f.read()).hexdigest()[:16] != digest:
                fail(f"{site}/{name} does not carry the hash of its contents")
        if f'"{name}"' not in page:
            fail(f"{site}/index.html does not name {name}")
    kinds = sorted(name.rsplit(".", 1)[1] for name in names)
    if kinds != ["css", "html", "js", "js", "js", "md", "svg", "wasm", "webmanifest"]:
        fail(f"{site} holds {names}")
    # The manifest a browser installs the page by: named after the page's
    # title, with its icon, in a window of its own.
    manifest = json.load(open(os.path.join(site, next(n for n in names if n.endswith(".webmanifest")))))
    title = html.unescape(page.split("<title>", 1)[1].split("</title>", 1)[0])
    if manifest["name"] != title or not title.startswith(manifest["short_name"]) \
            or not 0 < len(manifest["short_name"]) <= 12 or manifest["display"] != "standalone" \
            or [icon["src"] in names for icon in manifest["icons"]] != [True]:
        fail(f"{site}: the manifest {manifest} does not fit the page titled {title!r}")
    if '<meta name="description" content="' not in page:
        fail(f"{site}/index.html has no description for search engines and link previews")
    if "<style" in page or "<script>" in page or " style=" in page:
        fail(f"{site}/index.html holds an inline script or style")


def check_page_bytes(site):
    # What the stock page fetches at start (index.html and every file it
    # names: script, program, style sheet, icon, manifest, service worker)
    # comes to at most 50,000 bytes gzip'd at level 9. The script that
    # fetches a long page's document (data-stream) is fetched by such a page
    # alone: check_stock_fetches sees that the stock page never asks for it.
    page = open(os.path.join(site, "index.html"), encoding="utf-8").read()
    names = ["index.html"] + [name for name in sorted(os.listdir(site))
                              if f'"{name}"' in page and f'data-stream="{name}"' not in page]
    sizes = {}
    for name in names:
        sizes[name] = len(subprocess.run(["gzip", "-9c", os.path.join(site, name)],
                                         capture_output=True, check=True).stdout)
    if sum(sizes.values()) > 50000:
        fail(f"the page fetches {sum(sizes.values())} bytes gzip'd at start: {sizes}")


def accessibility_lines(driver):
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    return [n.get("name", {}).get("value", "") for n in nodes if not n.get("ignored")]


def check_axe(driver, axe, what):
    if axe is None:
        return
    driver.execute_script(axe)
    result = driver.execute_async_script(
        "var done = arguments[arguments.length - 1];"
        "axe.run(document, {runOnly: {type: 'tag', values:"
        " ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice']}})"
        ".then(function (r) { done(r.violations.map(function (v) {"
        " return v.id + ': ' + v.help + ' ' + v.nodes.map(function (n) { return n.target; }).join(' '); })); });")
    if result:
        fail(f"axe-core on {what}:\n  " + "\n  ".join(result))


def check_accessibility(driver, url, axe):
    # What a screen reader reads: the screen's text, a line of the tree per
    # row; the message box, also through the live region.
    page = Page(driver, url)
    check_axe(driver, axe, "the menu")
    page.step("enter")
    check_axe(driver, axe, "the viewer")
    tree = accessibility_lines(driver)
    for row in page.rows()[3:]:
        if row.strip() and not any(row.strip() in name for name in tree):
            fail(f"the accessibility tree does not hold the visible line {row.strip()!r}")
    # The text layer lies over the cells: a row's text spans the screen's
    # width at its row, and selecting, copying and finding reach it.
    geometry = driver.execute_script(
        "var f = document.getElementById('frame').getBoundingClientRect();"
        "var range = document.createRange();"
        "range.selectNodeContents(document.getElementById('text').children[3]);"
        "var r = range.getBoundingClientRect();"
        "return [r.left - f.left, r.top - f.top, r.width, r.height, f.width / 80, f.height / 25];")
    left, top, width, height, cell_width, cell_height = geometry
    if abs(left) > 1 or abs(top - 3 * cell_height) > 1 or abs(width - 80 * cell_width) > cell_width / 2 \
            or abs(height - cell_height) > 1:
        fail(f"the text layer's row 4 lies at {geometry[:4]}, not over the cells of {cell_width}x{cell_height}")
    line = page.rows()[3].strip()
    selected = driver.execute_script(
        "getSelection().selectAllChildren(document.body); var text = getSelection().toString();"
        "getSelection().removeAllRanges(); return text;")
    if line not in selected:
        fail(f"selecting the page does not give the line {line!r}")
    if not driver.execute_script("var found = window.find(arguments[0]); getSelection().removeAllRanges();"
                                 "return found;", line):
        fail(f"the browser's find does not find {line!r}")
    page.step("f1,text:" + WORD + ",enter,enter")
    check_axe(driver, axe, "search mode")
    # A search for a text the document lacks ends in the message box.
    page.step("esc,f1,text:zzqqzz,enter,enter")
    box = "End of Search!"
    if box not in page.rows()[11]:
        fail("no End of Search! box: " + page.rows()[11])
    for _ in range(500):
        if driver.execute_script("return document.getElementById('announce').textContent") == box:
            break
        time.sleep(0.01)
    else:
        fail("the live region does not announce the message box")
    if not any(box in name for name in accessibility_lines(driver)):
        fail("the accessibility tree does not hold the message box's text")


def check_lighthouse(lighthouse, chromium, url, work):
    # Lighthouse's accessibility audits, in a Chromium of its own on the
    # served page, score it 100: every audit that applies passes.
    if not os.path.exists(lighthouse) or not shutil.which("node"):
        print(f"note: no Lighthouse at {lighthouse!r} (or no node): its accessibility score is not checked")
        return
    report = os.path.join(work, "lighthouse.json")
    flags = "--headless=new --disable-gpu --no-first-run --disable-background-networking"
    if os.geteuid() == 0:
        flags += " --no-sandbox"
    run = subprocess.run(
        ["node", lighthouse, url, "--only-categories=accessibility", "--output=json",
         "--output-path=" + report, "--quiet", "--chrome-flags=" + flags],
        env=dict(os.environ, CHROME_PATH=chromium), capture_output=True, text=True, timeout=100)
    if run.returncode != 0:
        fail(f"Lighthouse did not run ({run.returncode}): {run.stderr[-2000:]}")
    result = json.load(open(report, encoding="utf-8"))
    score = result["categories"]["accessibility"]["score"]
    failed = [f"{name}: {audit['title']}" for name, audit in result["audits"].items()
              if audit.get("scoreDisplayMode") == "binary" and audit.get("score") != 1]
    if score != 1 or failed:
        fail(f"Lighthouse scores accessibility {score}:\n  " + "\n  ".join(failed))


def key_taken(driver, key, **modifiers):
    """Whether the page keeps the browser from acting on a keydown."""
    return driver.execute_script(
        "var init = Object.assign({key: arguments[0], bubbles: true, cancelable: true}, arguments[1]);"
        "var event = new KeyboardEvent('keydown', init);"
        "(document.activeElement || document.body).dispatchEvent(event);"
        "return event.defaultPrevented;", key, modifiers)


def check_keys(driver, url):
    page = Page(driver, url)
    page.step("enter")
    for key, modifiers in [("f", {"ctrlKey": True}), ("p", {"ctrlKey": True}), ("s", {"ctrlKey": True}),
                           ("d", {"ctrlKey": True}), ("PageDown", {"ctrlKey": True}), ("F5", {}),
                           ("ArrowLeft", {"altKey": True}), ("Tab", {}), ("Tab", {"shiftKey": True}),
                           ("l", {"metaKey": True})]:
        if key_taken(driver, key, **modifiers):
            fail(f"the page takes {key} {modifiers} from the browser")
    if not key_taken(driver, "ArrowDown"):
        fail("the page does not take Down")
    page.wait_idle()
    # Tab moves the focus out of the screen.
    driver.execute_script("document.getElementById('screen').focus();")
    ActionChains(driver).send_keys(Keys.TAB).perform()
    if driver.execute_script("return document.activeElement.id") == "screen":
        fail("Tab does not move the focus out of the screen")
    # An Option-layout @ (Alt held) reaches the search field.
    page.step("f1")
    before = "".join(page.rows())
    key_taken(driver, "@", altKey=True)
    page.wait_idle()
    if "".join(page.rows()).count("@") != before.count("@") + 1:
        fail("an Option-layout @ did not reach the search field")
    # After the end no key is the page's.
    page.step("esc,esc,esc,space")
    if driver.execute_script("return doxview.status()") != 0:
        fail("the program did not end")
    for key in ("Enter", "ArrowDown", " "):
        if key_taken(driver, key):
            fail(f"the page takes {key!r} after the program has ended")
    # Enter on the link reads again.
    driver.execute_script("window.doxview.old = true; document.getElementById('again').focus();")
    ActionChains(driver).send_keys(Keys.ENTER).perform()
    for _ in range(500):
        if driver.execute_script("return !!window.doxview && !window.doxview.old"):
            break
        time.sleep(0.01)
    else:
        fail("Enter on the link to read again did not start the program again")


def cursor_states(driver, seconds):
    """The cursor's blink states seen over `seconds`, and how often it turned."""
    seen, turns, last = set(), 0, None
    end = time.time() + seconds
    while time.time() < end:
        state = driver.execute_script("return document.getElementById('cursor').className")
        seen.add(state)
        turns += last is not None and state != last
        last = state
        time.sleep(0.01)
    return seen, turns


def check_blink(driver, url):
    # The cursor of the search field blinks by a class a timer turns, with
    # no animation running between turns; it stands still for a reader who
    # asked for no motion, and once the program has ended.
    page = Page(driver, url)
    page.step("enter,f1")
    if driver.execute_script("return document.getAnimations().length") != 0:
        fail("an animation runs while the search field waits")
    seen, turns = cursor_states(driver, 1.2)
    if seen != {"shown", "shown off"} or not 1 <= turns <= 3:
        fail(f"the cursor shows {seen} and turned {turns} times in 1.2 s, not every 533 ms")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
    try:
        time.sleep(0.05)
        seen, _ = cursor_states(driver, 0.4)
        if seen != {"shown"}:
            fail(f"the cursor blinks under prefers-reduced-motion: {seen}")
    finally:
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    page.step("esc,esc,space")
    if driver.execute_script("return doxview.status()") != 0:
        fail("the program did not end")
    seen, _ = cursor_states(driver, 0.4)
    if len(seen) != 1 or "off" in seen.pop():
        fail("the cursor still blinks after the end")


def check_ends(driver, url, test_url):
    # The program's end on a shortage of memory (its heap run dry before it
    # starts, through the hook of the test's build of the page, which the
    # page a site serves lacks) shows its message under the last screen with
    # the link to read again, and a reload in the middle of a search leaves
    # as quietly: the console is checked after both.
    Page(driver, url)
    if driver.execute_script("return typeof Module._doxview_heap_run_dry") != "undefined":
        fail("the page a site serves carries the test's hook")
    hook = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
        "source": "window.Module = {onRuntimeInitialized: function () {"
                  " Module._doxview_heap_run_dry(); }};"})
    try:
        page = Page(driver, test_url)
    finally:
        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                               {"identifier": hook["identifier"]})
    status = driver.execute_script("return doxview.status()")
    output = driver.find_element(By.ID, "output").text
    if status != 255 or output != "ERROR: Not enuff memory!":
        fail(f"a shortage of memory ends with status {status} and {output!r}")
    if not driver.find_element(By.ID, "again").is_displayed():
        fail("no link to read again after a shortage of memory")
    page = Page(driver, url)
    page.step("enter,f1,text:" + WORD[:2])
    searching = page.rows()
    driver.refresh()
    reloaded = Page(driver).rows()
    address = driver.current_url
    driver.get("about:blank")
    if reloaded == searching or reloaded != Page(driver, address).rows():
        fail("a reload in the middle of a search does not start the program afresh:\n"
             + "\n".join(reloaded))


def check_position(driver, url, document):
    # A link to a line opens the viewer there; moving keeps the address up
    # to date without adding to the history.
    lines = document_lines(document)
    # From another page: from the same one, only the fragment would change.
    driver.get("about:blank")
    page = Page(driver, url + "#line=100")
    rows = page.rows()
    if rows[3].rstrip() != lines[99].rstrip() or rows[4].rstrip() != lines[100].rstrip():
        fail(f"#line=100 shows {rows[3]!r} first")
    length = driver.execute_script("return history.length")
    page.step("down,down")
    for _ in range(100):
        if driver.execute_script("return location.hash") == "#line=102":
            break
        time.sleep(0.01)
    else:
        fail("the address does not follow the reading position: " + driver.execute_script("return location.hash"))
    if driver.execute_script("return history.length") != length:
        fail("moving added entries to the history")
    driver.refresh()
    page = Page(driver)
    if page.rows()[3].rstrip() != lines[101].rstrip():
        fail("a reload does not keep the reading position")
    # A line past the end, however large, is the last page, at once.
    check_console(driver, "before a link past the end")
    driver.get("about:blank")
    page = Page(driver, url + "#line=99999999999999")
    if page.rows()[24].rstrip() != lines[-1].rstrip():
        fail("#line past the end does not show the last page")
    check_console(driver, "a link past the end")


def tap(driver, column, row):
    x, y = cell_point(driver, column, row)
    touch(driver, "touchStart", x, y)
    touch(driver, "touchEnd", x, y)


def bar_key(driver, label):
    driver.find_element(By.XPATH, f"//div[@id='keys']/button[text()='{label}']").click()


def check_touch_search(driver, url, tool, work):
    # Touch alone answers the case question and finds again: a tap on its
    # other word turns the answer over, a key of the bar turns it once (not
    # twice, as an extended key's two bytes would), the bar's Space and a
    # tap in search mode find again.
    oracle = Oracle(tool, ["enter", "f1", "text:moon", "enter", "space", "space", "enter", "space", "space",
                           "esc", "esc", "space"], work)
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    try:
        page = Page(driver, url)
        tap(driver, 38, 18)
        page.wait_idle()
        bar_key(driver, "F1 Search")
        page.wait_idle()
        driver.find_element(By.ID, "type").click()
        driver.execute_cdp_cmd("Input.insertText", {"text": "moon"})
        page.wait_idle()
        bar_key(driver, "Enter")
        page.wait_idle()
        compare_cells(page, oracle, 4, "the word and Enter")
        row = next(r for r, text in enumerate(page.rows()) if "Case-sensitive search?" in text) + 2
        column = page.rows()[row - 1].lower().index("yes") + 2
        chosen = "YES" in page.rows()[row - 1]
        tap(driver, column if not chosen else column + 5, row)
        page.wait_idle()
        compare_cells(page, oracle, 5, "a tap on the other answer")
        bar_key(driver, "\u2193")
        page.wait_idle()
        compare_cells(page, oracle, 6, "Down on the key bar in the case question")
        tap(driver, 40, 3)
        page.wait_idle()
        compare_cells(page, oracle, 7, "a tap that confirms the answer")
        bar_key(driver, "Space")
        page.wait_idle()
        compare_cells(page, oracle, 8, "Space on the key bar in search mode")
        tap(driver, 40, 12)
        page.wait_idle()
        compare_cells(page, oracle, 9, "a tap in search mode")
    finally:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_offline(driver, site):
    # Served from this machine (where browsers run service workers, as over
    # https), the page keeps its files: once its worker runs, a reload with
    # the server gone still opens the reader.
    server, url = serve_strict(site)
    try:
        page = Page(driver, url)
        for _ in range(500):
            if driver.execute_async_script(
                    "var done = arguments[arguments.length - 1];"
                    "navigator.serviceWorker.getRegistration().then(function (r) {"
                    " done(!!(r && r.active && r.active.state === 'activated')); });"):
                break
            time.sleep(0.02)
        else:
            fail("no service worker runs for the page")
        menu = page.rows()
        # The script that fetches a long page's document is neither fetched
        # by the stock page nor kept by its worker.
        fetched = driver.execute_script(
            "return performance.getEntriesByType('resource').map(function (e) { return e.name; });")
        kept = driver.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "caches.open('doxview').then(function (c) { return c.keys(); })"
            ".then(function (k) { done(k.map(function (r) { return r.url; })); });")
        if not any(name.endswith(".wasm") for name in kept) or \
                any("/stream." in name for name in fetched + kept):
            fail(f"the stock page fetches {fetched} and its worker keeps {kept}")
    finally:
        server.shutdown()
        server.server_close()
    driver.refresh()
    if Page(driver).rows() != menu:
        fail("a reload without the server does not show the menu")
    check_console(driver, "the page kept by its service worker")
    driver.get("about:blank")


def check_offline_long(driver, doxpack, work):
    # A long page read to its end from this machine keeps its document and
    # the script that fetches it: a reload with the server gone opens the
    # document again.
    site, _, _ = long_site(doxpack, work, "offline-long", "kept")
    server, url = serve_strict(site)
    try:
        page = Page(driver, url)
        for _ in range(500):
            if driver.execute_async_script(
                    "var done = arguments[arguments.length - 1];"
                    "navigator.serviceWorker.getRegistration().then(function (r) {"
                    " done(!!(r && r.active && r.active.state === 'activated')); });"):
                break
            time.sleep(0.02)
        else:
            fail("no service worker runs for the long page")
        page.step("enter")
        if not wait_for_row(page, 3, "Line 1 kept", 20):
            fail("the long page does not open its document:\n" + "\n".join(page.rows()[:5]))
        page.step("end")
        if not wait_for_row(page, 24, "Line 30000 kept", 20):
            fail("End on the long page shows:\n" + page.rows()[24])
        for _ in range(500):
            kept = driver.execute_async_script(
                "var done = arguments[arguments.length - 1];"
                "caches.open('doxview').then(function (c) { return c.keys(); })"
                ".then(function (k) { done(k.map(function (r) { return r.url; })); });")
            if any(name.endswith(".dox") for name in kept) and any("/stream." in name for name in kept):
                break
            time.sleep(0.02)
        else:
            fail(f"the long page keeps {kept}")
    finally:
        server.shutdown()
        server.server_close()
    # Opened anew (the address has the last line read in it by now).
    driver.get("about:blank")
    page = Page(driver, url)
    page.step("enter")
    if not wait_for_row(page, 3, "Line 1 kept", 20):
        fail("a reload of the long page without the server shows:\n" + "\n".join(page.rows()))
    driver.get("about:blank")


def check_focus_and_end(driver, url):
    # Tab reaches only what can be seen; once the program has ended, the key
    # bar has gone and the link to read again has the focus.
    page = Page(driver, url)
    page.step("enter")
    driver.find_element(By.ID, "show-keys").click()
    driver.execute_script("document.getElementById('screen').focus();")
    for _ in range(20):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        shown = driver.execute_script(
            "var e = document.activeElement, r = e.getBoundingClientRect();"
            "return [e.id || e.textContent, r.width > 2 && r.height > 2];")
        if not shown[1]:
            fail(f"Tab stops on {shown[0]!r}, which cannot be seen")
    driver.find_element(By.ID, "show-keys").click()
    driver.execute_script("document.getElementById('screen').focus();")
    page.step("esc,space")
    state = driver.execute_script(
        "return [document.activeElement.id, document.getElementById('controls').offsetHeight];")
    if state != ["again", 0]:
        fail(f"after the end the focus is on {state[0]!r} and the key bar is {state[1]} pixels high")


def check_address_changes(driver, url, document):
    # An address that names no line loses its fragment; a line typed into
    # the address while the page runs opens there.
    lines = document_lines(document)
    for wrong in ("#line=abc", "#line=0", "#linex"):
        driver.get("about:blank")
        Page(driver, url + wrong)
        if driver.execute_script("return location.hash") != "":
            fail(f"the address keeps {wrong}")
    driver.get("about:blank")
    page = Page(driver, url + "#line=5")
    driver.execute_script("window.doxview.old = true; location.hash = '#line=300';")
    for _ in range(500):
        if driver.execute_script("return !!window.doxview && !window.doxview.old"):
            break
        time.sleep(0.01)
    else:
        fail("a line typed into the address did not open")
    page = Page(driver)
    if page.rows()[3].rstrip() != lines[299].rstrip():
        fail(f"#line=300 typed into the address shows {page.rows()[3]!r} first")
    driver.get("about:blank")


class PlainScriptHandler(QuietHandler):
    """Sends scripts as plain text, which a browser then does not run."""

    def guess_type(self, path):
        return "text/plain" if str(path).endswith(".js") else super().guess_type(path)

    def end_headers(self):
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()


def check_misconfigured_server(driver, site):
    # A server that sends the script as plain text: the page says in words
    # what it needs, where the reader would be; a page that starts says
    # nothing of the kind.
    handler = functools.partial(PlainScriptHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/index.html")
        for _ in range(100):
            said = driver.execute_script(
                "var e = document.getElementById('stuck');"
                "return e && getComputedStyle(e).visibility === 'visible' ? e.textContent : '';")
            if said:
                break
            time.sleep(0.05)
        else:
            fail("a page whose script is sent as plain text says nothing")
        if "text/javascript" not in said:
            fail(f"a page whose script is sent as plain text says {said!r}")
    finally:
        server.shutdown()
        driver.get("about:blank")
        driver.get_log("browser")


def announced(driver, text, seconds=2):
    """Whether the live region reads out `text` within `seconds`."""
    end = time.time() + seconds
    while time.time() < end:
        if text in driver.execute_script("return document.getElementById('announce').textContent"):
            return True
        time.sleep(0.02)
    return False


def check_spoken(driver, url):
    # A screen reader hears the read percentage once the reader stops, and
    # the search text as it is typed; the search field reads as its text,
    # not as the shade that pads it.
    page = Page(driver, url)
    page.step("enter,pgdn")
    percent = page.rows()[1].split("% Read")[1].strip()
    if not announced(driver, percent + "% read"):
        fail(f"the read percentage {percent} is not read out")
    page.step("f1,text:moo")
    if not announced(driver, "moo"):
        fail("the typed search text is not read out")
    field = driver.execute_script(
        "return Array.prototype.map.call(document.getElementById('text').children,"
        " function (r) { return r.textContent; });")
    row = next(r for r, text in enumerate(field) if "Enter text string" in text) + 1
    if "\u2591" in field[row] or "moo" not in field[row]:
        fail(f"the search field reads as {field[row]!r}")


def check_motion_between_readings(driver, url):
    # Motion made while the viewer is not reading the mouse (in the search
    # dialog, under the End of Search! box) gives at most one line once it
    # reads again, as a mouse driver's counter sums it: five wheel notches in
    # the dialog, then Esc; fourteen rows of pointer motion under the box.
    page = Page(driver, url)
    page.step("enter,pgdn")
    before = page.rows()
    page.step("f1")
    page.step("wheel-down:5")
    page.step("esc")
    after = page.rows()
    if after[3] not in (before[3], before[4]):
        fail("five wheel notches in the search dialog moved the viewer to\n  " + after[3])
    page.step("f1,text:zzqqzz,enter,enter")
    if "End of Search!" not in page.rows()[11]:
        fail("no End of Search! box: " + page.rows()[11])
    before = page.rows()
    page.step("move-down:14")
    for _ in range(300):
        rows = page.rows()
        if "End of Search!" not in rows[11]:
            break
        time.sleep(0.01)
    page.wait_idle()
    after = page.rows()
    if after[3] not in (before[3], before[4]):
        fail("fourteen rows of pointer motion under the message box moved the viewer to\n  " + after[3])


def check_key_bar_focus(driver, url, tool, work):
    # A key pressed on the key bar gives the focus back to the screen: F1
    # from the bar, then the keyboard's "moon", Enter and Enter reach search
    # mode (instead of Enter pressing F1 again).
    oracle = Oracle(tool, ["enter", "f1", "text:moon", "enter", "enter", "esc", "esc", "space"], work)
    page = Page(driver, url)
    page.step("enter")
    driver.find_element(By.ID, "show-keys").click()
    driver.find_element(By.XPATH, "//div[@id='keys']/button[text()='F1 Search']").click()
    page.wait_idle()
    if driver.execute_script("return document.activeElement.id") != "screen":
        fail("a key of the key bar keeps the focus")
    page.step("text:moon,enter,enter")
    compare_screens(page, oracle, 5, "F1 from the key bar, moon, Enter, Enter")
    driver.find_element(By.ID, "show-keys").click()


def accessibility_tree(driver):
    """Every node a screen reader gets, as its role, name and properties."""
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    return [(n.get("role", {}).get("value"), n.get("name", {}).get("value"),
             sorted((p["name"], str(p.get("value", {}).get("value"))) for p in n.get("properties", [])))
            for n in nodes if not n.get("ignored")]


def check_menu_choice(driver, url):
    # A screen reader can tell which of the menu's choices is lit.
    page = Page(driver, url)
    first = accessibility_tree(driver)
    page.step("down")
    # The tree follows the page a moment later.
    for _ in range(100):
        if accessibility_tree(driver) != first:
            break
        time.sleep(0.01)
    else:
        fail("the accessibility tree is the same for both of the menu's choices")
    for _ in range(50):
        if "Create ASCII" in driver.execute_script("return document.getElementById('announce').textContent"):
            break
        time.sleep(0.01)
    else:
        fail("the lit choice is not read out when it changes")


def check_address_pace(driver, url):
    # The address follows the reading position at most a few times a second
    # (faster, Chromium throttles it and it lags), and once more when the
    # reader stops.
    page = Page(driver, url)
    page.step("enter")
    driver.execute_script(
        "window.addressChanges = 0; var replace = history.replaceState;"
        "history.replaceState = function () { addressChanges++; return replace.apply(history, arguments); };")
    started = time.time()
    for _ in range(4):
        page.step(",".join(["down"] * 30))
    elapsed = time.time() - started
    time.sleep(0.4)
    changes = driver.execute_script("return addressChanges")
    if changes > 2 + 4 * elapsed:
        fail(f"the address changed {changes} times in {elapsed:.1f} s of scrolling")
    if driver.execute_script("return location.hash") != "#line=121":
        fail("the address does not hold the line where the reader stopped: "
             + driver.execute_script("return location.hash"))


def touch(driver, kind, x, y):
    points = [] if kind == "touchEnd" else [{"x": x, "y": y}]
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})


def cell_point(driver, column, row):
    """The middle of a cell (from 1) in the viewport's CSS pixels."""
    box = driver.execute_script(
        "var r = document.getElementById('frame').getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];")
    return box[0] + (column - 0.5) * box[2] / 80, box[1] + (row - 0.5) * box[3] / 25


def check_phone(driver, url, tool, work):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    try:
        oracle = Oracle(tool, ["enter", "wheel-down:3", "home", "pgdn", "f1", "text:" + WORD,
                               "esc", "esc", "space"], work)
        page = Page(driver, url)
        box = driver.execute_script(
            "var r = document.getElementById('frame').getBoundingClientRect();"
            "return [r.left, r.top, r.right, r.bottom, innerWidth, document.documentElement.scrollWidth,"
            " document.getElementById('keys').hidden];")
        left, top, right, bottom, inner_width, scroll_width, bar_hidden = box
        # The whole screen inside the phone's 390x844 and across its width,
        # and nothing wider than the phone (which would widen the viewport).
        if left < 0 or top < 0 or right > 390.5 or bottom > 844.5 or right - left < 389:
            fail(f"on a phone the screen lies at {box[:4]} in a 390x844 viewport")
        if scroll_width > 390 or inner_width > 390:
            fail(f"on a phone the page is {scroll_width} pixels wide, the viewport {inner_width}")
        if bar_hidden:
            fail("no key bar on a touch screen")
        if driver.execute_script("return getComputedStyle(document.getElementById('screen')).imageRendering") \
                != "auto":
            fail("the screen scaled down on a phone is not smoothed")
        # A tap on the highlighted choice chooses it.
        x, y = cell_point(driver, 38, 18)
        touch(driver, "touchStart", x, y)
        touch(driver, "touchEnd", x, y)
        page.wait_idle()
        expected = oracle.cells(1)[0]
        if page.cells() != expected:
            fail("a tap on the first choice did not open the viewer")
        # A finger moving up three rows brings three lines into view.
        before = page.rows()
        x, y = cell_point(driver, 40, 12)
        touch(driver, "touchStart", x, y)
        for rows in (1, 2, 3):
            touch(driver, "touchMove", x, cell_point(driver, 40, 12 - rows)[1])
        touch(driver, "touchEnd", x, y)
        page.wait_idle()
        if page.rows()[3:22] != before[6:25]:
            fail("a swipe of three rows did not move three lines")
        # The key bar pages and searches: Home, PgDn, F1, the word typed
        # through the on-screen keyboard's input.
        for label in ("Home", "PgDn", "F1 Search"):
            driver.find_element(By.XPATH, f"//div[@id='keys']/button[text()='{label}']").click()
            page.wait_idle()
        driver.find_element(By.ID, "type").click()
        if driver.execute_script("return document.activeElement.id") != "typing":
            fail("the Type key does not focus the field that brings up a keyboard")
        driver.execute_cdp_cmd("Input.insertText", {"text": WORD})
        page.wait_idle()
        if page.cells() != oracle.cells(6)[0]:
            fail("the key bar and the typed text did not page and search:\n" + "\n".join(page.rows()))
    finally:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def frame_box(driver):
    return driver.execute_script(
        "var r = document.getElementById('frame').getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom];")


def check_layout(driver, url):
    # Zoomed to 150% in a 1280x800 window (853x533 CSS pixels at 1.5 device
    # pixels each), opened so or zoomed after it opened, the screen keeps
    # 640 CSS pixels; a landscape phone puts the key bar beside the screen,
    # which takes the height, whole; a tablet gets the largest screen that
    # fits. Nothing on the page moves once it has loaded.
    zoomed = {"width": 853, "height": 533, "deviceScaleFactor": 1.5, "mobile": False}
    phone = {"width": 844, "height": 390, "deviceScaleFactor": 3, "mobile": True}
    tablet = {"width": 820, "height": 1180, "deviceScaleFactor": 2, "mobile": True}
    try:
        for what, metrics, touch_screen, least in (("150% zoom", zoomed, False, 600),
                                                   ("a landscape phone", phone, True, 560),
                                                   ("a tablet", tablet, True, 819)):
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                   {"enabled": touch_screen, "maxTouchPoints": 5})
            driver.get("about:blank")
            page = Page(driver, url)
            left, top, right, bottom = frame_box(driver)
            if right - left < least or left < 0 or top < 0 or right > metrics["width"] + 0.5 \
                    or bottom > metrics["height"] + 0.5:
                fail(f"on {what} the screen lies at {[left, top, right, bottom]}")
            if touch_screen:
                bar = driver.execute_script(
                    "var r = document.getElementById('keys').getBoundingClientRect();"
                    "return [r.left, r.top, r.right, r.bottom];")
                if bar[3] > metrics["height"] + 0.5 or bar[2] > metrics["width"] + 0.5:
                    fail(f"on {what} the key bar lies at {bar}, out of the window")
            page.step("enter,pgdn")
            shifts = driver.execute_async_script(
                "var done = arguments[arguments.length - 1], total = 0;"
                "new PerformanceObserver(function (list) {}).observe({type: 'layout-shift', buffered: true});"
                "var observer = new PerformanceObserver(function (list) {"
                " list.getEntries().forEach(function (e) { if (!e.hadRecentInput) total += e.value; }); });"
                "observer.observe({type: 'layout-shift', buffered: true});"
                "setTimeout(function () { done(total); }, 100);")
            if shifts > 0:
                fail(f"on {what} the page's layout shifts by {shifts} as it loads")
        # Zoomed after it opened: the same CSS size as before.
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        driver.get("about:blank")
        Page(driver, url)
        before = frame_box(driver)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", zoomed)
        driver.get_screenshot_as_png()
        time.sleep(0.1)
        after = frame_box(driver)
        if after[2] - after[0] != before[2] - before[0] or after[2] - after[0] < 600:
            fail(f"zoomed to 150% the screen went from {before} to {after}")
    finally:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


class Run:
    """What every check is given: the browser, the served page's address,
    the test's tools and folders."""

    def __init__(self, arguments, driver, work, downloads, axe, site, test_site):
        self.driver = driver
        self.work = work
        self.downloads = downloads
        self.axe = axe
        self.site = site
        self.test_site = test_site
        self.screens = arguments.screens
        self.doxpack = arguments.doxpack
        self.document = arguments.document
        self.web = arguments.web
        self.lighthouse = arguments.lighthouse
        self.chromium = arguments.chromium or shutil.which("chromium") or shutil.which("chromium-browser")


# The checks by behaviour, each a ctest entry of its own (tests/CMakeLists.txt
# reads the names from the lines that register them); each runs alone, in a
# browser of its own, and ends with the console free of errors and policy
# violations.
CHECKS = {}


def check(name):
    def register(function):
        CHECKS[name] = function
        return function
    return register


@check("csp")
def csp(run):
    # The served page, under the policy, through the reading part of a run:
    # the same screens and pixels, and a clean console.
    check_reading(run.driver, run.site, run.screens, run.work, READING_SCREENS)


@check("search_and_restart")
def search_and_restart(run):
    # The same run, under the policy, from its search to its end and a
    # restart.
    check_reading(run.driver, run.site, run.screens, run.work, SEARCH_SCREENS)


@check("export")
def export(run):
    check_export(run.driver, run.site, run.screens, run.work, run.downloads, run.document)


@check("printing")
def printing(run):
    check_printing(run.driver, run.site, run.document)


@check("print_style")
def print_style(run):
    check_print_style(run.driver, run.site, run.document, run.doxpack, run.work)


@check("paste")
def paste(run):
    check_paste(run.driver, run.site, run.screens, run.work)


@check("accessibility")
def accessibility(run):
    check_accessibility(run.driver, run.site, run.axe)


@check("lighthouse")
def lighthouse(run):
    check_lighthouse(run.lighthouse, run.chromium, run.site, run.work)


@check("keys")
def keys(run):
    check_keys(run.driver, run.site)


@check("blink")
def blink(run):
    check_blink(run.driver, run.site)


@check("ends")
def ends(run):
    check_ends(run.driver, run.site, run.test_site)


@check("position")
def position(run):
    check_position(run.driver, run.site, run.document)


@check("phone")
def phone(run):
    check_phone(run.driver, run.site, run.screens, run.work)


@check("scaling")
def scaling(run):
    check_scaling(run.driver, run.site)


@check("packed")
def packed(run):
    check_packed(run.driver, run.doxpack, run.web, run.work)


@check("long_page")
def long_page(run):
    check_long_page(run.driver, run.doxpack, run.work)


@check("long_page_link")
def long_page_link(run):
    check_long_page_link(run.driver, run.doxpack, run.work)


@check("document_checks")
def document_checks(run):
    check_document_checks(run.driver, run.doxpack, run.work)


@check("code_page")
def code_page(run):
    check_code_page(run.driver, run.doxpack, run.work)


@check("uncompressed_notice")
def uncompressed_notice(run):
    check_uncompressed_notice(run.driver, run.doxpack, run.work)


@check("loading_progress")
def loading_progress(run):
    check_loading_progress(run.driver, run.doxpack, run.work)


@check("streaming")
def streaming(run):
    check_streaming(run.driver, run.doxpack, run.work, run.axe)


@check("missing_document")
def missing_document(run):
    check_missing_document(run.driver, run.doxpack, run.work)


@check("offline")
def offline(run):
    check_offline(run.driver, os.path.join(run.web, "site"))


@check("offline_long")
def offline_long(run):
    check_offline_long(run.driver, run.doxpack, run.work)


@check("misconfigured_server")
def misconfigured_server(run):
    check_misconfigured_server(run.driver, os.path.join(run.web, "site"))


@check("address")
def address(run):
    check_address_pace(run.driver, run.site)
    check_address_changes(run.driver, run.site, run.document)


@check("focus")
def focus(run):
    check_menu_choice(run.driver, run.site)
    check_focus_and_end(run.driver, run.site)
    check_spoken(run.driver, run.site)


@check("motion")
def motion(run):
    check_motion_between_readings(run.driver, run.site)


@check("touch")
def touch_checks(run):
    check_key_bar_focus(run.driver, run.site, run.screens, run.work)
    check_touch_search(run.driver, run.site, run.screens, run.work)


@check("layout")
def layout(run):
    check_layout(run.driver, run.site)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True, help="the browser build folder")
    parser.add_argument("--screens", required=True, help="browser_screens")
    parser.add_argument("--doxpack", required=True)
    parser.add_argument("--document", required=True, help="the built-in document's text")
    parser.add_argument("--axe", default="", help="axe-core's axe.min.js")
    parser.add_argument("--chromium", default="")
    parser.add_argument("--lighthouse", default="", help="Lighthouse's cli/index.js")
    parser.add_argument("--check", action="append", choices=sorted(CHECKS),
                        help="run this check (again for more); all of them without it")
    arguments = parser.parse_args()

    chromium = arguments.chromium or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        skip("no chromium on PATH")
    driver_path = shutil.which("chromedriver")
    if not driver_path:
        skip("no chromedriver on PATH (Debian: chromium-driver)")
    if not shutil.which("pngtopnm"):
        skip("no pngtopnm on PATH (Debian: netpbm)")
    for folder in ("site", "test-site"):
        if not os.path.exists(os.path.join(arguments.web, folder, "index.html")):
            skip(f"no browser build in {arguments.web} (make web)")

    work = tempfile.mkdtemp(prefix="doxview-browser-")
    downloads = os.path.join(work, "downloads")
    os.mkdir(downloads)
    axe = None
    if os.path.exists(arguments.axe):
        with open(arguments.axe, encoding="utf-8") as f:
            axe = f.read()
    else:
        print(f"note: no axe-core at {arguments.axe!r}: the accessibility rules are not checked")
    check_site(os.path.join(arguments.web, "site"))
    check_page_bytes(os.path.join(arguments.web, "site"))
    strict, site = serve_strict(os.path.join(arguments.web, "site"))
    test_strict, test_site = serve_strict(os.path.join(arguments.web, "test-site"))
    driver = None
    try:
        try:
            driver = open_browser(chromium, driver_path, downloads, work)
        except WebDriverException as error:
            fail(f"Chromium does not start: {error.msg}")
        run = Run(arguments, driver, work, downloads, axe, site, test_site)
        for name in arguments.check or CHECKS:
            CHECKS[name](run)
            check_console(driver, name)
    finally:
        if driver is not None:
            driver.quit()
        strict.shutdown()
        test_strict.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print("browser: ok")


if __name__ == "__main__":
    main()
