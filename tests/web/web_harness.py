"""The browser tests' harness: the page served with a WebSocket bridge to a
simulated device's pseudo-terminal, the device itself, and headless chromium
driven through chromium-driver with the stand-in navigator.serial put in."""

import asyncio
import errno
import http
import fcntl
import json
import mimetypes
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time
import tty
from pathlib import Path

import websockets
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[2]
SITE = Path(os.environ.get("KVUPDATE_WEB_SITE", ROOT / "build-web" / "site"))
LINUX_BIN = Path(os.environ.get("KVUPDATE_LINUX_BIN", ROOT / "build" / "bin"))
FAKE_SERIAL = Path(__file__).with_name("fake_serial.js")

# The programs' texts by name, from the core that the page is built from. A
# text gone wrong there is caught by the core's own test of their wording.
TEXTS = json.loads(subprocess.run([LINUX_BIN / "kvupdate-texts"], check=True,
                                  capture_output=True, text=True).stdout)


def fill(template, *values):
    """A template of the core's with each {} in turn replaced by the next value."""
    parts = template.split("{}")
    assert len(parts) == len(values) + 1, template
    return "".join(part + str(value) for part, value in zip(parts, values)) + parts[-1]

# Every wait has a bound; none is a claim about speed. The paced 64 KiB upload
# takes about 6 s on the line.
WAIT = 60
# How long the bridge waits for the device to take our last bytes on close,
# as the tool's own close does.
DRAIN_LIMIT = 3.0
TIOCOUTQ = getattr(termios, "TIOCOUTQ", 0x5411)

mimetypes.add_type("application/wasm", ".wasm")
mimetypes.add_type("application/manifest+json", ".webmanifest")
mimetypes.add_type("text/javascript", ".js")


class PageServer:
    """Serves `site` over HTTP on a free local port, and on /serial bridges a
    WebSocket to `device_path`: opened when the socket opens, closed when it
    closes, the socket ended when the device goes away. The device's bytes
    go to the socket in binary messages; each message from the socket, once
    written to the device, is acknowledged with its length in a text one.
    Every file goes out with `cache_control`: by default the browser keeps
    none of them."""

    def __init__(self, site=SITE, cache_control="no-store"):
        self.site = Path(site)
        self.cache_control = cache_control
        self.device_path = None
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        if not ready.wait(WAIT):
            raise RuntimeError("the test server did not start")

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        self.server = self.loop.run_until_complete(
            websockets.serve(self._bridge, "127.0.0.1", 0, process_request=self._http,
                             max_size=None))
        self.port = self.server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/"

    def go_offline(self):
        """From now on every connection fails, as with the network down:
        none is taken, and those the browser keeps open are cut."""
        async def cut():
            self.server.server.close()
            for connection in list(self.server.websockets):
                connection.transport.abort()

        asyncio.run_coroutine_threadsafe(cut(), self.loop).result(WAIT)

    def stop(self):
        if self.loop.is_closed():
            return

        async def close():
            self.server.close()
            await self.server.wait_closed()

        asyncio.run_coroutine_threadsafe(close(), self.loop).result(WAIT)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(WAIT)
        self.loop.close()

    async def _http(self, path, headers):
        if path == "/serial":
            if self._held_elsewhere():
                return http.HTTPStatus.CONFLICT, [("Content-Type", "text/plain")], b"in use\n"
            return None
        name = path.split("?")[0].lstrip("/") or "index.html"
        file = (self.site / name).resolve()
        if self.site.resolve() not in file.parents or not file.is_file():
            return http.HTTPStatus.NOT_FOUND, [("Content-Type", "text/plain")], b"not found\n"
        kind = mimetypes.guess_type(file.name)[0] or "application/octet-stream"
        return (http.HTTPStatus.OK,
                [("Content-Type", kind), ("Cache-Control", self.cache_control)],
                file.read_bytes())

    def _held_elsewhere(self):
        """Whether another program holds the device's port with its lock, as
        the command line does: the system would not give it to a browser."""
        try:
            fd = os.open(self.device_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return False
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return False
        except OSError:
            return True
        finally:
            os.close(fd)

    async def _bridge(self, socket, _path):
        try:
            fd = os.open(self.device_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            await socket.close(1011, "no device")
            return
        tty.setraw(fd)
        loop = asyncio.get_running_loop()
        gone = asyncio.Event()

        def readable():
            try:
                data = os.read(fd, 4096)
            except BlockingIOError:
                return
            except OSError:
                data = b""
            if not data:
                loop.remove_reader(fd)
                gone.set()
                return
            asyncio.ensure_future(socket.send(data))

        loop.add_reader(fd, readable)
        watch = asyncio.ensure_future(gone.wait())
        try:
            while True:
                message = asyncio.ensure_future(socket.recv())
                done, _ = await asyncio.wait({message, watch},
                                             return_when=asyncio.FIRST_COMPLETED)
                if watch in done:
                    message.cancel()
                    break
                try:
                    data = message.result()
                except websockets.ConnectionClosed:
                    await self._drain(fd)
                    break
                if not await self._write(fd, data, gone):
                    break
                # The stand-in's port holds what it wrote until told it is
                # in the device's port.
                await socket.send(str(len(data)))
        finally:
            watch.cancel()
            loop.remove_reader(fd)
            os.close(fd)
            if gone.is_set():
                await socket.close(1011, "device gone")

    @staticmethod
    async def _write(fd, data, gone):
        view = memoryview(data)
        while view:
            try:
                view = view[os.write(fd, view):]
            except BlockingIOError:
                await asyncio.sleep(0.002)
            except OSError as error:
                if error.errno in (errno.EIO, errno.ENXIO):
                    gone.set()
                    return False
                raise
            if gone.is_set():
                return False
        return True

    @staticmethod
    async def _drain(fd):
        deadline = time.monotonic() + DRAIN_LIMIT
        while time.monotonic() < deadline:
            try:
                queued = struct.unpack("i", fcntl.ioctl(fd, TIOCOUTQ, b"\0\0\0\0"))[0]
            except OSError:
                return
            if queued == 0:
                return
            await asyncio.sleep(0.005)


class SimulatedDevice:
    """kvupdate-devicesim as COM2 in a folder of its own, paced like the line
    unless told otherwise."""

    def __init__(self, folder, *options, paced=True):
        self.ports = Path(folder) / "ports"
        self.ports.mkdir(parents=True, exist_ok=True)
        self.log = Path(folder) / "device.log"
        self.process = subprocess.Popen(
            [LINUX_BIN / "kvupdate-devicesim", "--ports", self.ports, "--com", "2",
             *(["--pace"] if paced else []), "--log", self.log, *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.path = self.ports / "COM2"
        self.process.stdout.readline()  # says where it serves, once it does
        if not self.path.exists():
            self.process.kill()
            raise RuntimeError("the simulated device did not start")

    def log_lines(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def vanish(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(WAIT)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(WAIT)
        self.process.stdout.close()


def make_inputs(folder):
    """CameraDB.sr (64 KiB and a part block) and the 28 voice prompts."""
    subprocess.run([LINUX_BIN / "kvupdate-demodata", folder], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


def filled_flash(folder, inputs):
    """The flash of a device that holds the inputs' database, uploaded by the
    command line to an unpaced device, for devices that start with it."""
    device = SimulatedDevice(folder, paced=False)
    try:
        result = run_cli(inputs, device.path, "update-db")
        if result.returncode != 0:
            raise RuntimeError(result.stderr)
    finally:
        device.stop()
    return device.ports / "COM2.flash"


def run_cli(folder, device, *command):
    return subprocess.run([LINUX_BIN / "kvupdate-cli", "--device", device, *command],
                          cwd=folder, capture_output=True, text=True, timeout=WAIT * 3)


class Browser:
    """Headless chromium on the page, `prelude` (the stand-in port) put in first.
    chromedriver turns off the throttling of timers in hidden pages that a
    user's browser does; `throttled` leaves it on."""

    def __init__(self, url, downloads, width=1280, height=900, prelude=None, throttled=False):
        options = webdriver.ChromeOptions()
        if throttled:
            options.add_experimental_option("excludeSwitches", [
                "disable-background-timer-throttling", "disable-backgrounding-occluded-windows"])
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", f"--window-size={width},{height}",
                         "--lang=en-US"):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {
            "download.default_directory": str(downloads),
            "download.prompt_for_download": False,
        })
        self.profile = tempfile.mkdtemp(prefix="kvupdate-chromium-")
        options.add_argument(f"--user-data-dir={self.profile}")
        service = Service(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_script_timeout(WAIT)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": str(downloads)})
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                    {"source": prelude or FAKE_SERIAL.read_text()})
        self.url = url
        self.load()

    def load(self):
        """The page afresh, as a user's reload gives it."""
        self.driver.get(self.url)
        self.wait_for(lambda d: d.execute_script(
            "return document.body.classList.contains('ready')"))

    def hide(self):
        """Puts another tab in front of the page, as a user who turns to
        something else does; the page runs on hidden. Returns how to bring
        it back."""
        page = self.driver.execute_cdp_cmd("Target.getTargetInfo", {})["targetInfo"]["targetId"]
        other = self.driver.execute_cdp_cmd("Target.createTarget", {"url": "about:blank"})
        self.driver.execute_cdp_cmd("Target.activateTarget", {"targetId": other["targetId"]})
        self.wait_for(lambda d: d.execute_script("return document.visibilityState") == "hidden")

        def show():
            self.driver.execute_cdp_cmd("Target.activateTarget", {"targetId": page})
            self.driver.execute_cdp_cmd("Target.closeTarget", {"targetId": other["targetId"]})
            self.wait_for(lambda d: d.execute_script("return document.visibilityState") == "visible")

        return show

    def wait_for(self, condition, timeout=WAIT):
        return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(condition)

    def control(self, control_id):
        return self.driver.find_element(By.ID, f"c{control_id}")

    def text(self, control_id):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0]).textContent", f"c{control_id}")

    def choose_files(self, paths):
        self.driver.find_element(By.ID, "file-input").send_keys("\n".join(str(p) for p in paths))

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
