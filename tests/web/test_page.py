"""The page end to end in headless chromium: the core compiled to
WebAssembly, talking through the stand-in port to a simulated device on a
pseudo-terminal, as the command line talks to the same device."""

import fcntl
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from web_harness import (LINUX_BIN, SITE, TEXTS, WAIT, Browser, PageServer, SimulatedDevice,
                         fill, filled_flash, make_inputs, run_cli)

OPEN, UPDATE_DB, EXIT = 1014, 1, 2
UPDATE_WAVE, TEST_WAVE, DUMP = 1005, 1006, 1007
STATUS, SERIAL_NUMBER, PORT_LIST = 1009, 1024, 1022

DATABASE_UPDATED = TEXTS["databaseUpdated"]
WAVES_UPDATED = TEXTS["wavesUpdated"]
DUMP_DONE = TEXTS["dumpReady"]
DUMP_STOPPED = fill(TEXTS["dumpStopped"], "Dump.txt")
STOP_LEAVES_UPDATE_MODE = TEXTS["stopLeavesUpdateMode"]
STOP_LEAVES_DATABASE_INCOMPLETE = TEXTS["stopLeavesDatabaseIncomplete"]
UPLOAD_STOPPED = TEXTS["databaseUploadStopped"]
DEVICE_GONE = TEXTS["deviceGone"]
# The dialog's own text, from its description rather than the texts.
IDLE_STATUS = "Please choose COM and open COM port"
CONNECTING = TEXTS["connecting"]
BLUETOOTH_PORT = TEXTS["kindBluetooth"]
CANNOT_OPEN = fill(TEXTS["cannotOpen"], BLUETOOTH_PORT)
NO_ANSWER = TEXTS["portDidNotAnswer"]
HELD_ELSEWHERE = TEXTS["portHeldElsewhere"]
NO_PORT_CHOSEN = TEXTS["noPortChosen"]
PAGE_CAN_BE_CLOSED = TEXTS["pageCanBeClosed"]
ALL_WAVES_CHOSEN = fill(TEXTS["allWavesChosen"], 28)
ALL_BLOCKS_MATCH = fill(TEXTS["matchingBlocks"], 4097, 4097)
SERIAL_PORT_SERVICE = "00001101-0000-1000-8000-00805f9b34fb"

# Where the screenshots go, to be looked at.
SHOTS = Path(os.environ.get("KVUPDATE_WEB_SHOTS",
                            Path(__file__).resolve().parents[2] / "build-web" / "screenshots"))
PHONE = (390, 844)


def events(device):
    """The device's log without its byte counts and its notes of the port's
    closing (the device notices a close only when it next looks): what the
    tool asked of it, in order."""
    return [event for event in (line.split(" ", 1)[1] for line in device.log_lines())
            if event != "closed"]


class PageTest(unittest.TestCase):
    """One simulated device, the page served, a browser on it; the inputs of
    the demo (a 64 KiB database with a part block, the 28 prompts)."""

    size = (1280, 900)
    throttled = False

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="kvupdate-web-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.inputs = make_inputs(self.folder / "inputs")
        self.downloads = self.folder / "downloads"
        self.device = SimulatedDevice(self.folder / "device")
        self.addCleanup(self.device.stop)
        self.server = PageServer()
        self.addCleanup(self.server.stop)
        self.server.device_path = str(self.device.path)
        self.browser = Browser(self.server.url, self.downloads, *self.size,
                               throttled=self.throttled)
        self.addCleanup(self.browser.close)
        self.driver = self.browser.driver

    def choose(self, names=None, folder=None):
        """Gives the page the inputs (those named) and waits until it has them."""
        paths = sorted((folder or self.inputs).iterdir())
        before = self.page_text("file-state")
        self.browser.choose_files([p for p in paths if names is None or p.name in names])
        self.browser.wait_for(lambda d: self.page_text("file-state") != before)

    def press(self, control_id):
        self.browser.control(control_id).click()

    def idle(self):
        """Waits until no command runs."""
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.getElementById('stop').hidden"))

    def run_button(self, control_id):
        self.press(control_id)
        self.idle()
        return self.browser.text(STATUS)

    def open_port(self):
        self.assertEqual(self.run_button(OPEN), TEXTS["portOpened"])
        self.assertEqual(self.browser.text(SERIAL_NUMBER), fill(TEXTS["serialNumber"], 20261212))

    def message(self):
        """The text of the message box once one is shown; closes it."""
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.getElementById('message').open"))
        text = self.driver.execute_script(
            "return document.getElementById('message-text').textContent")
        self.driver.find_element("id", "message-ok").click()
        return text

    def open_message(self):
        """The text of the message box if one is shown, closing it; else None."""
        if not self.driver.execute_script("return document.getElementById('message').open"):
            return None
        return self.message()

    def page_text(self, element_id):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0]).textContent", element_id)

    @staticmethod
    def count_events(device, name):
        """How many times the device has logged `name` (its first word)."""
        return [event.split()[0] for event in events(device)].count(name)

    def wait_for_event(self, device, name, count=1):
        """Until the device has logged `name` (its first word) `count` times."""
        deadline = time.monotonic() + WAIT
        while self.count_events(device, name) < count:
            self.assertLess(time.monotonic(), deadline, f"the device never logged {name}")
            time.sleep(0.05)

    def question_open(self):
        return self.driver.execute_script(
            "return document.getElementById('stop-question').open")

    def question(self):
        """The stop question's text once it is shown."""
        self.browser.wait_for(lambda d: self.question_open())
        return self.page_text("stop-question-text")

    def answer(self, button_id):
        self.driver.find_element("id", button_id).click()
        self.browser.wait_for(lambda d: not self.question_open())

    def stop_from_page(self):
        """Presses Stop and answers Yes; returns the question."""
        self.driver.find_element("id", "stop").click()
        question = self.question()
        self.answer("stop-yes")
        return question

    def shots(self, name):
        """The page as it stands, at a desktop's width and at a phone's."""
        SHOTS.mkdir(parents=True, exist_ok=True)
        for width, height in (self.size, PHONE):
            self.driver.set_window_size(width, height)
            self.driver.save_screenshot(str(SHOTS / f"{name}-{width}.png"))
        self.driver.set_window_size(*self.size)

    def downloaded(self, name):
        file = self.downloads / name
        deadline = time.monotonic() + WAIT
        while not file.exists() or any(self.downloads.glob("*.crdownload")):
            self.assertLess(time.monotonic(), deadline, f"{name} was never downloaded")
            time.sleep(0.05)
        return file.read_bytes()


class WorkingDeviceTest(PageTest):
    def test_every_command_and_the_dump_matches_the_command_lines(self):
        self.choose()
        self.assertIn(ALL_WAVES_CHOSEN, self.page_text("file-state"))
        self.open_port()
        # The browser was asked for the device's Bluetooth link or a USB
        # adaptor, and the port opened 115200 8N1 without flow control.
        calls = self.driver.execute_script("return window.fakeSerialCalls")
        request = calls[0][1]
        self.assertIn({"bluetoothServiceClassId": SERIAL_PORT_SERVICE}, request["filters"])
        self.assertEqual(calls[1], ["open", {"baudRate": 115200, "dataBits": 8, "stopBits": 1,
                                             "parity": "none", "flowControl": "none"}])

        self.assertEqual(self.run_button(UPDATE_DB), DATABASE_UPDATED)
        self.assertIn(f"stored {(self.inputs / 'CameraDB.sr').stat().st_size}",
                      events(self.device))

        self.press(DUMP)
        # Nothing is saved until the user saves it, and the box says so.
        self.assertEqual(self.message(), DUMP_DONE)
        self.idle()
        self.assertEqual(self.page_text("dump-verdict").splitlines()[0],
                         ALL_BLOCKS_MATCH)
        # The keyboard is back on the button that ran the dump once its box is closed.
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.activeElement.id") == f"c{DUMP}")

        # Commands after the dump leave it to be saved.
        self.assertEqual(self.run_button(UPDATE_WAVE), WAVES_UPDATED)
        self.assertEqual(self.run_button(TEST_WAVE), " Test wave over.....")
        self.driver.find_element("id", "dump-link").click()
        page_dump = self.downloaded("Dump.txt")

        cli_folder = self.folder / "cli"
        cli_folder.mkdir()
        result = run_cli(cli_folder, self.device.path, "dump")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(page_dump, (cli_folder / "Dump.txt").read_bytes())

    def test_the_modem_lines_as_each_kind_of_port_needs(self):
        # Held low on a serial line; over Bluetooth they would reach the
        # device as "not ready", so there they are left alone.
        usb = {"usbVendorId": 0x0403, "usbProductId": 0x6001}
        low = ["setSignals", {"dataTerminalReady": False, "requestToSend": False}]
        for info, name, signals in ((None, BLUETOOTH_PORT, []),
                                    (usb, fill(TEXTS["usbPort"], "0403", "6001"), [low])):
            with self.subTest(name=name):
                self.browser.load()
                self.driver.execute_script("window.fakeSerialInfo = arguments[0]", info)
                self.open_port()
                self.assertEqual(self.driver.execute_script(
                    "return document.getElementById('c1022').selectedOptions[0].text"), name)
                calls = self.driver.execute_script("return window.fakeSerialCalls")
                self.assertEqual([call for call in calls if call[0] == "setSignals"], signals)

    def test_a_missing_wave_file_is_named(self):
        self.choose([p.name for p in self.inputs.iterdir() if p.name != "ding_dong.wav"])
        self.assertIn(fill(TEXTS["wavesMissing"], "ding_dong.wav"), self.page_text("file-state"))
        self.open_port()
        self.press(UPDATE_WAVE)
        self.assertEqual(self.message(), fill(TEXTS["waveNotFound"], "ding_dong.wav"))
        self.idle()
        self.assertNotIn("upload-wave", " ".join(events(self.device)))

    def test_a_database_with_nothing_beyond_its_header_is_refused_before_anything_is_sent(self):
        """The command line's rule, decided once in the core: an empty file
        and one of its header block alone would leave the device with no
        database."""
        self.open_port()
        header = (self.inputs / "CameraDB.sr").read_bytes()[:16]
        for content, refusal in (
                (b"", TEXTS["databaseTooShort"]),
                (header, TEXTS["databaseHeaderOnly"])):
            with self.subTest(size=len(content)):
                short = self.folder / f"short-{len(content)}" / "CameraDB.sr"
                short.parent.mkdir()
                short.write_bytes(content)
                self.choose(folder=short.parent)
                self.assertIn(fill(TEXTS["fileChosen"], "CameraDB.sr", len(content)), self.page_text("file-state"))
                sessions = events(self.device).count("entry")
                self.press(UPDATE_DB)
                self.assertEqual(self.message(), refusal)
                self.idle()
                self.assertEqual(events(self.device).count("entry"), sessions)
                self.assertEqual(self.browser.text(STATUS), TEXTS["portOpened"])


class ChooserTest(PageTest):
    def test_a_port_the_first_chooser_leaves_out_is_offered_among_all(self):
        """The chooser lists the device's Bluetooth link and the adaptors of
        the known makers first. An adaptor of another maker, or a port with
        no USB or Bluetooth IDs, is not among them: once that chooser is
        closed without a choice, the page offers one with every port."""
        for info, name in (({"usbVendorId": 0x0557, "usbProductId": 0x2008},
                            fill(TEXTS["usbPort"], "0557", "2008")),
                           ({}, TEXTS["otherPort"])):
            with self.subTest(name=name):
                self.driver.execute_script("localStorage.clear()")
                self.browser.load()
                self.driver.execute_script("window.fakeSerialInfo = arguments[0]", info)
                offer = self.driver.find_element("id", "all-ports")
                self.assertFalse(offer.is_displayed())
                self.press(OPEN)
                # The box that says no port was chosen points to the offer.
                self.assertEqual(self.message(), NO_PORT_CHOSEN)
                self.browser.wait_for(lambda d: offer.is_displayed())
                self.shots("all-ports")
                offer.click()
                self.idle()
                self.assertEqual(self.browser.text(STATUS), TEXTS["portOpened"])
                self.assertEqual(self.driver.execute_script(
                    "return document.getElementById('c1022').selectedOptions[0].text"), name)
                requests = [call[1] for call in self.driver.execute_script(
                    "return window.fakeSerialCalls") if call[0] == "requestPort"]
                self.assertEqual([bool(request.get("filters")) for request in requests],
                                 [True, False])


class HiddenTabTest(PageTest):
    """A user who turns to another tab mid-upload. The browser then wakes the
    page's own timers about once a second: an upload paced by them would
    take several times its line time."""

    throttled = True

    def test_an_upload_in_a_hidden_tab_waits_on_no_timer_of_the_page(self):
        self.choose()
        self.open_port()
        self.press(UPDATE_DB)
        self.wait_for_event(self.device, "upload-db")
        show = self.browser.hide()
        self.driver.execute_script("""
            window.pageTimers = 0;
            for (const name of ['setTimeout', 'setInterval']) {
              const original = window[name];
              window[name] = function (...args) {
                window.pageTimers++;
                return original.apply(window, args);
              };
            }""")
        self.idle()
        timers = self.driver.execute_script("return window.pageTimers")
        show()
        self.assertEqual(self.browser.text(STATUS), DATABASE_UPDATED)
        self.assertEqual(timers, 0)


class PageTextsTest(PageTest):
    def test_the_about_box(self):
        self.driver.find_element("id", "about-open").click()
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.getElementById('about').open"))
        self.assertEqual(self.page_text("about-caption"), "關於 Update")
        self.assertIn("KV Update version 2.1", self.page_text("about-body"))
        # The page is in English; its Chinese texts say they are not.
        languages = self.driver.execute_script(
            "return [...document.querySelectorAll('#about-open, #about-caption, #about-body *')]"
            "  .filter((e) => e.childElementCount === 0 && e.textContent)"
            "  .map((e) => [e.textContent, e.closest('[lang]').lang])")
        self.assertEqual(sorted(languages),
                         [["KV Update version 2.1", "en"], ["確定", "zh-Hant"],
                          ["關於 Update", "zh-Hant"], ["關於 Update(A)...", "zh-Hant"]])
        self.driver.find_element("css selector", "#about-body button").click()
        self.browser.wait_for(lambda d: not d.execute_script(
            "return document.getElementById('about').open"))

    def test_a_browser_without_web_serial_is_told_so_in_one_line(self):
        browser = Browser(self.server.url, self.downloads,
                          prelude="delete Navigator.prototype.serial;")
        self.addCleanup(browser.close)
        line = browser.driver.find_element("id", "no-serial")
        self.assertTrue(line.is_displayed())
        self.assertNotIn("\n", line.text)
        self.assertEqual(line.text, TEXTS["noSerialInBrowser"])
        # No port can be had: nothing offers one.
        self.assertFalse(browser.control(OPEN).is_enabled())
        self.assertFalse(browser.control(1022).is_enabled())

    def test_exit_on_an_idle_page_says_the_page_can_be_closed(self):
        """A browser closes only a tab its script opened: EXIT says instead
        what the windows' EXIT would have done."""
        self.press(EXIT)
        self.assertEqual(self.message(), PAGE_CAN_BE_CLOSED)

    def test_input_names_match_whatever_their_case(self):
        """As on Windows, where the files usually come from."""
        folder = self.folder / "upper"
        folder.mkdir()
        for path in self.inputs.iterdir():
            name = path.name.upper() if path.name in ("CameraDB.sr", "welcome.wav") else path.name
            shutil.copy(path, folder / name)
        self.choose(folder=folder)
        size = (self.inputs / "CameraDB.sr").stat().st_size
        self.assertEqual(self.page_text("file-state"),
                         fill(TEXTS["fileChosen"], "CameraDB.sr", size) + "\n" + ALL_WAVES_CHOSEN)


class PortFeedbackTest(PageTest):
    """What the page says when no port is had: each time why, and what to do."""

    def test_a_chooser_closed_without_a_port_says_what_to_check(self):
        self.driver.execute_script("window.fakeSerialChooser = 'cancel'")
        self.press(OPEN)
        self.assertEqual(self.message(), NO_PORT_CHOSEN)
        self.assertNotIn("open", [call[0] for call in self.driver.execute_script(
            "return window.fakeSerialCalls")])
        self.assertTrue(self.browser.control(OPEN).is_enabled())

    def test_a_port_another_program_holds_is_said_to_be_held(self):
        holder = os.open(self.device.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.addCleanup(os.close, holder)
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.press(OPEN)
        self.assertEqual(self.message(), f"{CANNOT_OPEN}\n{HELD_ELSEWHERE}")
        self.idle()
        self.assertEqual(self.browser.text(STATUS), IDLE_STATUS)
        fcntl.flock(holder, fcntl.LOCK_UN)
        self.open_port()

    def test_an_open_that_never_answers(self):
        """A Bluetooth port whose open does not settle says it connects, ends
        on a stop, and is given up on at the connect limit; once it settles
        at last, the next open has the port."""
        self.driver.execute_script("window.fakeSerialHangOpen = true")
        self.press(OPEN)
        self.browser.wait_for(lambda d: self.browser.text(STATUS) == CONNECTING)
        self.shots("connecting")
        # A stop ends it at once: no box, no port to report on.
        self.stop_from_page()
        self.idle()
        self.assertIsNone(self.open_message())
        self.assertEqual(self.browser.text(STATUS), IDLE_STATUS)

        # Left alone, it is given up on at the bound.
        self.press(OPEN)
        self.browser.wait_for(lambda d: self.browser.text(STATUS) == CONNECTING)
        self.assertEqual(self.message(), f"{CANNOT_OPEN}\n{NO_ANSWER}")
        self.idle()
        self.assertEqual(self.browser.text(STATUS), IDLE_STATUS)

        self.driver.execute_script("window.fakeSerialReleaseOpen()")
        self.open_port()


class ScreenshotTest(PageTest):
    """Pictures to look at: nothing here judges them."""

    def test_idle_mid_upload_and_the_dump_box(self):
        self.choose()
        self.shots("idle")
        self.open_port()
        self.press(UPDATE_DB)
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.querySelector('#c1100 progress').value >= 30"))
        self.shots("upload")
        self.idle()
        self.press(DUMP)
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.getElementById('message').open"))
        self.shots("dump")
        self.message()
        self.idle()


class KeyboardAndScreenReaderTest(PageTest):
    """The page by keyboard alone and through a screen reader's eyes: real
    Tab presses, and the browser's own accessibility tree."""

    def tab_stops(self, first, count):
        """Where `count` Tab presses in a row put the keyboard, from control
        `first` on: the whole round of the page's controls."""
        stops = []
        for _ in range(2 * count + 2):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            stops.append(self.driver.execute_script("return document.activeElement.id"))
        stops = [stop for stop in stops if stop]  # the page left for the browser's own bar
        start = stops.index(first)
        return stops[start:start + count]

    def accessibility_tree(self, role):
        """The nodes of `role` a screen reader is given: name, properties and
        the text inside."""
        nodes = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        by_id = {node["nodeId"]: node for node in nodes}

        def text(node):
            if node.get("role", {}).get("value") == "StaticText":
                return node["name"]["value"]
            return "".join(text(by_id[child]) for child in node.get("childIds", [])
                           if child in by_id)

        return [{"name": node.get("name", {}).get("value", ""), "text": text(node),
                 **{prop["name"]: prop["value"].get("value")
                    for prop in node.get("properties", [])}}
                for node in nodes
                if not node.get("ignored") and node.get("role", {}).get("value") == role]

    def status_line(self):
        [status] = self.accessibility_tree("status")
        return status

    def test_tab_reaches_every_control_in_the_order_on_the_screen(self):
        """At a desktop's width and a phone's: the port row, EXIT beside it,
        the commands top to bottom, the file choosers, the About button."""
        idle = [f"c{PORT_LIST}", f"c{OPEN}", f"c{EXIT}", "file-input", "folder-input",
                "about-open"]
        working = [f"c{EXIT}", f"c{UPDATE_WAVE}", f"c{UPDATE_DB}", f"c{TEST_WAVE}", f"c{DUMP}",
                   "file-input", "folder-input", "about-open"]
        for size in (self.size, PHONE):
            with self.subTest(width=size[0]):
                self.driver.set_window_size(*size)
                self.browser.load()
                self.choose()
                self.assertEqual(self.tab_stops(idle[0], len(idle)), idle)
                self.open_port()
                self.assertEqual(self.tab_stops(working[0], len(working)), working)
        # A box opened from the keyboard hands it back to the button that opened it.
        self.driver.find_element("id", "about-open").send_keys(Keys.ENTER)
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.getElementById('about').open"))
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.activeElement.id") == "about-open")

    def test_a_screen_reader_hears_every_control_named_and_the_status_line(self):
        self.choose()
        [port_list] = self.accessibility_tree("combobox")
        self.assertEqual(port_list["name"], "COM port")
        buttons = {node["name"]: node for node in self.accessibility_tree("button")}
        for name in ("Choose files", "Choose folder"):
            self.assertTrue(buttons[name]["focusable"], name)
        self.assertEqual(self.status_line()["live"], "polite")
        self.assertEqual(self.status_line()["text"], "Please choose COM and open COM port")
        self.open_port()
        self.assertEqual(self.status_line()["text"], TEXTS["portOpened"])

        # Mid-upload the page counts are not read out one by one; the bar is
        # there to ask. The status line's last word is read at the end.
        self.press(UPDATE_DB)
        self.browser.wait_for(lambda d: d.execute_script(
            "return document.querySelector('#c1100 progress').value >= 10"))
        self.assertTrue(self.status_line().get("busy"))
        [bar] = self.accessibility_tree("progressbar")
        self.assertEqual(bar["name"], TEXTS["progressName"])
        self.idle()
        self.assertFalse(self.status_line().get("busy"))
        self.assertEqual(self.status_line()["text"], DATABASE_UPDATED)


class PhoneTest(PageTest):
    def setUp(self):
        super().setUp()
        # A window made narrower once it is open: headless chromium opens no
        # window under 500 pixels wide.
        self.driver.set_window_size(*PHONE)
        self.assertEqual(self.driver.execute_script("return innerWidth"), PHONE[0])

    def too_small(self, selector):
        """The buttons of `selector` shown smaller than a thumb: under 44
        pixels either way."""
        return self.driver.execute_script(
            "return [...document.querySelectorAll(arguments[0])]"
            "  .filter((e) => e.getClientRects().length)"
            "  .map((e) => [e.id, e.getBoundingClientRect()])"
            "  .filter(([id, box]) => Math.min(box.width, box.height) < 44).map(([id]) => id)",
            selector)

    def test_stop_is_in_reach_and_big_enough_for_a_thumb(self):
        """Wherever the page is scrolled, Stop is on the screen, at least 44
        pixels each way and nothing on top of it; tapped, it asks, and the
        answer hands the keyboard back to a control, not to the page. The
        page's other buttons and the boxes' are a thumb's size too."""
        self.choose()
        self.assertEqual(self.too_small("#dialog button, #files .button, #files button"), [])
        self.open_port()
        self.press(UPDATE_DB)
        self.wait_for_event(self.device, "upload-db")
        for scroll in ("0", "document.documentElement.scrollHeight"):
            with self.subTest(scrolled_to=scroll):
                left, top, width, height, view_width, view_height, on_top = \
                    self.driver.execute_script(
                        f"window.scrollTo(0, {scroll});"
                        "const stop = document.getElementById('stop');"
                        "const box = stop.getBoundingClientRect();"
                        "const hit = document.elementFromPoint(box.x + box.width / 2,"
                        "                                      box.y + box.height / 2);"
                        "return [box.x, box.y, box.width, box.height,"
                        "        innerWidth, innerHeight, hit === stop]")
                self.assertGreaterEqual(min(width, height), 44)
                self.assertTrue(0 <= left and left + width <= view_width)
                self.assertTrue(0 <= top and top + height <= view_height)
                self.assertTrue(on_top)
        ActionChains(self.driver).move_to_element(
            self.driver.find_element("id", "stop")).click().perform()
        self.assertEqual(self.question(), STOP_LEAVES_DATABASE_INCOMPLETE)
        self.assertEqual(self.too_small("#stop-question button"), [])
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()  # No has the keyboard
        self.browser.wait_for(lambda d: not self.question_open())
        self.assertEqual(self.driver.execute_script("return document.activeElement.id"), "stop")
        self.idle()
        self.assertEqual(self.browser.text(STATUS), DATABASE_UPDATED)
        self.assertEqual(self.driver.execute_script("return document.activeElement.id"),
                         f"c{UPDATE_DB}")


class InstalledPageTest(unittest.TestCase):
    """The page as an app a user comes back to: installable, updated by the
    next load after a new build, and loading offline. Its files are served
    from a copy of the site, as a static host serves them: kept fresh in the
    browser's cache for an hour."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="kvupdate-web-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.site = self.folder / "site"
        shutil.copytree(SITE, self.site)
        self.server = PageServer(self.site, cache_control="max-age=3600")
        self.addCleanup(self.server.stop)
        self.browser = Browser(self.server.url, self.folder / "downloads")
        self.addCleanup(self.browser.close)
        self.driver = self.browser.driver

    def come_back(self):
        """Once the offline worker has the page, loads it again: from now on
        the worker serves it, as it does a returning user."""
        self.driver.execute_async_script(
            "navigator.serviceWorker.ready.then(() => arguments[arguments.length - 1]())")
        self.browser.load()
        self.assertTrue(self.driver.execute_script("return !!navigator.serviceWorker.controller"))

    def test_the_browser_finds_the_page_installable(self):
        self.assertEqual(self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}),
                         {"installabilityErrors": []})

    def test_a_new_build_reaches_a_returning_user_at_the_next_load(self):
        self.come_back()
        script = self.site / "page.js"
        script.write_text(script.read_text() + "\nwindow.kvupdateBuild = 'next';\n")
        self.browser.load()
        self.assertEqual(self.driver.execute_script("return window.kvupdateBuild"), "next")

    def test_the_page_loads_offline_with_or_without_a_query(self):
        self.come_back()
        self.server.go_offline()
        for query in ("", "?source=home-screen"):
            with self.subTest(query=query):
                self.driver.get(self.server.url + query)
                self.browser.wait_for(lambda d: d.execute_script(
                    "return document.body.classList.contains('ready')"), timeout=15)


class StopTest(PageTest):
    """A stop from the page leaves the device as Ctrl+C on the command line
    leaves it: the same events in its log. Each device starts with the
    database in its flash, so that a dump has something to read."""

    def device_with_database(self, name):
        flash = self.folder / f"{name}.flash"
        shutil.copy(self.flash, flash)
        device = SimulatedDevice(self.folder / name, "--flash", flash)
        self.addCleanup(device.stop)
        return device

    def cli_stopped(self, command, event):
        device = self.device_with_database(f"cli-{command}")
        cli = subprocess.Popen([LINUX_BIN / "kvupdate-cli", "--device", device.path, command],
                               cwd=self.inputs, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        self.wait_for_event(device, event)
        cli.send_signal(signal.SIGINT)
        self.assertEqual(cli.wait(WAIT), 128 + signal.SIGINT)
        return self.settle(device, command)

    def settle(self, device, command):
        """A dump's device takes the exit token once it has sent its records;
        an upload's takes none, and drops the part it has once it notices the
        port closed. How far each got is left out: a stop comes when it comes."""
        if command == "dump":
            self.wait_for_event(device, "exit", 2)
        else:
            self.wait_for_event(device, "dropped")
        return [event.split()[0] for event in events(device)]

    def test_a_stop_during_a_dump_or_an_upload(self):
        self.flash = filled_flash(self.folder / "filled", self.inputs)
        for button, command, event, asked, told in (
                (DUMP, "dump", "dump", STOP_LEAVES_UPDATE_MODE, DUMP_STOPPED),
                (UPDATE_DB, "update-db", "upload-db", STOP_LEAVES_DATABASE_INCOMPLETE,
                 UPLOAD_STOPPED)):
            with self.subTest(command=command):
                self.device = self.device_with_database(f"page-{command}")
                self.server.device_path = str(self.device.path)
                self.browser.load()
                self.choose()
                self.open_port()
                self.press(button)
                self.wait_for_event(self.device, event)
                # The windows' own question, saying what the stop leaves behind.
                self.assertEqual(self.stop_from_page(), asked)
                self.assertEqual(self.message(), told)
                self.idle()
                # Both opened the port once before the command (the page by its
                # button, the command line as every command does).
                self.assertEqual(self.settle(self.device, command),
                                 self.cli_stopped(command, event))


class StopQuestionTest(PageTest):
    def press_escape(self):
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()

    def test_exit_and_esc_ask_and_no_lets_the_command_finish(self):
        """EXIT and Esc ask what Stop asks; No leaves the upload to run to its end."""
        self.choose()
        self.open_port()
        self.press(UPDATE_DB)
        self.wait_for_event(self.device, "upload-db")
        for name, ask in (("EXIT", lambda: self.press(EXIT)), ("Esc", self.press_escape)):
            with self.subTest(asked_by=name):
                ask()
                self.assertEqual(self.question(), STOP_LEAVES_DATABASE_INCOMPLETE)
                # No is where the keyboard is, and Esc answers it as well.
                self.assertEqual(self.driver.execute_script(
                    "return document.activeElement.id"), "stop-no")
                if name == "Esc":
                    self.press_escape()
                    self.browser.wait_for(lambda d: not self.question_open())
                else:
                    self.answer("stop-no")
        self.idle()
        self.assertEqual(self.browser.text(STATUS), DATABASE_UPDATED)

    def progress(self):
        return self.driver.execute_script(
            "return document.querySelector('#c1100 progress').value")

    def test_an_open_question_holds_up_no_dump(self):
        """The dump reads on while the question is up: answered No after a
        while, or closed by the dump's end, the dump is whole and its box
        comes after the question has gone."""
        self.choose()
        self.open_port()
        self.assertEqual(self.run_button(UPDATE_DB), DATABASE_UPDATED)
        for case in ("No after a while", "left open"):
            with self.subTest(case=case):
                self.press(DUMP)
                self.wait_for_event(self.device, "dump", self.count_events(self.device, "dump") + 1)
                self.driver.find_element("id", "stop").click()
                self.question()
                before = self.progress()
                time.sleep(3)
                self.assertGreater(self.progress(), before)
                self.assertFalse(self.driver.execute_script(
                    "return document.getElementById('message').open"))
                if case == "No after a while":
                    self.answer("stop-no")
                else:
                    self.browser.wait_for(lambda d: not self.question_open())
                self.assertEqual(self.message(), DUMP_DONE)
                self.idle()
                self.assertEqual(self.page_text("dump-verdict").splitlines()[0],
                                 ALL_BLOCKS_MATCH)


class LineErrorTest(PageTest):
    def test_a_line_error_mid_command_leaves_the_port_in_use(self):
        """A break, a framing or parity error or an overrun mid-command is not
        a lost device: the command ends with the exit token on the line and
        the port still open for the next one. What bytes the error took are
        the command's to report."""
        self.choose()
        self.open_port()
        for button, event, error in ((UPDATE_DB, "upload-db", "BufferOverrunError"),
                                     (DUMP, "dump", "BreakError"),
                                     (UPDATE_DB, "upload-db", "FramingError"),
                                     (DUMP, "dump", "ParityError")):
            with self.subTest(event=event, error=error):
                exits = self.count_events(self.device, "exit")
                self.press(button)
                self.wait_for_event(self.device, event, self.count_events(self.device, event) + 1)
                self.driver.execute_script("window.fakeSerialReadError(arguments[0])", error)
                self.idle()
                self.assertNotEqual(self.open_message(), DEVICE_GONE)
                self.wait_for_event(self.device, "exit", exits + 1)
                self.assertTrue(self.browser.control(UPDATE_DB).is_enabled())


class LeavingTest(PageTest):
    def leaving_asks(self):
        """Whether the page asks before it is left, as the browser would find."""
        return self.driver.execute_script(
            "const event = new Event('beforeunload', {cancelable: true});"
            "window.dispatchEvent(event); return event.defaultPrevented")

    def test_leaving_mid_command_asks_and_hands_the_port_the_exit_token(self):
        """Left mid-dump the page asks first, and as it goes the exit token is
        written at once, not after the dump. Back again, the page opens the
        port the browser granted it before without its chooser."""
        self.choose()
        self.open_port()
        self.assertEqual(self.run_button(UPDATE_DB), DATABASE_UPDATED)
        self.assertFalse(self.leaving_asks())
        self.press(DUMP)
        self.wait_for_event(self.device, "dump")
        self.assertTrue(self.leaving_asks())
        # What the port was given within a moment of the page going, while
        # the dump still runs: the dump alone writes nothing until its end.
        sent, dump_ran_on = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.fakeSerialSent = [];"
            "window.dispatchEvent(new PageTransitionEvent('pagehide'));"
            "setTimeout(() => done([window.fakeSerialSent,"
            "                       !document.getElementById('stop').hidden]), 500)")
        self.assertEqual(bytes(sent), b"KV AP-Exit\0")
        self.assertTrue(dump_ran_on)
        self.assertFalse(self.question_open())
        self.assertEqual(self.message(), DUMP_DONE)
        self.idle()
        self.assertFalse(self.leaving_asks())

        self.browser.load()
        self.assertEqual(self.driver.execute_script(
            "return document.getElementById('c1022').selectedOptions[0].text"),
            BLUETOOTH_PORT)
        self.open_port()
        self.assertNotIn("requestPort", [call[0] for call in self.driver.execute_script(
            "return window.fakeSerialCalls")])


class VanishingDeviceTest(PageTest):
    def test_the_device_vanishing_during_an_upload(self):
        self.choose()
        self.open_port()
        self.press(UPDATE_DB)
        self.wait_for_event(self.device, "upload-db")
        self.device.vanish()
        self.assertEqual(self.message(), DEVICE_GONE)
        self.idle()


if __name__ == "__main__":
    unittest.main()
