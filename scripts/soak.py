#!/usr/bin/env python3
"""Soak: many random sessions of the built command line against simulated devices.

Each session has a folder of its own and one to three simulated devices, each
with its own serial number, identity, versions, radio habits (pacing, pauses
inside replies, read lag), maybe a device fault, and a flash holding one of
two databases scrambled with its own keys or another device's. The session
runs one to three random commands back to back on all its ports at once
(named by --com or --device, with or without --trace), each maybe stopped by
one of the signals the tool handles at a random moment. Every command runs
under a bound, and afterwards these must hold, judged by the soak's own
scrambling and dump decoding (soak_oracle.py), never by the tool's own output
of another run:

- the exit status fits what happened: 0 only when every port succeeded, the
  fault's message where a fault touched the command, 128 + the signal and a
  stop's message when stopped;
- a successful run shows the device's own versions, serial number and
  database version, the page count of its image, and its success text;
- after a successful update-db the device's flash is the file scrambled with
  that device's keys;
- a successful dump's file shows the device's flash decoded with its keys at
  every shown position, line for line; a dump the device cut short shows its
  first records; any other run leaves the earlier file untouched;
- verify-db's "Matching blocks : M of N" and its exit status are those of
  the soak's own comparison of the file with the device's flash;
- the exit token was the last thing the tool sent (where traced), and the
  device left update mode when it took it, wherever the line still took
  bytes (an upload stopped mid-stream ends without it by design);
- at the end each device's flash holds its first database or the file
  scrambled with its keys.

One line per failure names the seed and the session; `--session K` runs that
session alone again. The last line is always "N passed, M failed"; an error
of the soak itself counts as a failure.
"""

import argparse
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time
import traceback
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import soak_oracle as oracle  # noqa: E402

REPO = Path(__file__).resolve().parent.parent
BIN = REPO / "build" / "bin"
CLI = BIN / "kvupdate-cli"
SIM = BIN / "kvupdate-devicesim"

LINE_BYTE_SECONDS = 10 / 115200  # 8N1
EXIT_TOKEN = b"KV AP-Exit\x00"

COMMANDS = ["open", "test-wave", "update-db", "update-wave", "dump", "verify-db"]
UPLOADS = {"update-db", "update-wave"}
DUMPS = {"dump", "verify-db"}
ALL = set(COMMANDS)
# Every signal the tool stops on; a stop exits with 128 + the signal.
STOP_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                signal.SIGUSR2, signal.SIGALRM]

WAVE_NAMES = (
    "welcome.wav GPS_search.wav GPS_search_finished.wav BT_open.wav BT_close.wav slow_down.wav "
    "ding_dong.wav battery_low.wav add_data.wav delete_all_data.wav finished.wav failed.wav "
    "1_o_clock.wav 2_o_clock.wav 3_o_clock.wav 4_o_clock.wav 5_o_clock.wav 6_o_clock.wav "
    "7_o_clock.wav 8_o_clock.wav 9_o_clock.wav 10_o_clock.wav 11_o_clock.wav 12_o_clock.wav "
    "Type0_in_500.wav Type0_in_300.wav Type1_in_500.wav Type1_in_300.wav"
).split()
UPLOAD_BLOCK = 64
# Any mode code but the two device-keyed ones scrambles with the fixed key string.
KEY_STRING_MODE = 0x5A

# --- the tool's own texts: every expectation about its wording is here -------
# {port} is the port as the command line names it, {file} the port's dump file.
NO_UPDATE_MODE = "Device can not into update mode,please try again."
NO_VALID_INFO = "Device sent no valid information,please check it and try again."
SILENT = "Device no response,please check it and try again."
GONE = "Device disconnected,please check it and try again."
# A device that hung up is gone: the next command does not find its port.
PORT_GONE = ["Can not Open {port}", "No such port,run kvupdate-cli ports to list the ports."]
CHECKSUM = "Checksum error,please update again ... "
CANNOT_SEND = "Can not send data to device,please check it and try again."
HUGE_COUNT = ("Info: Dump flash data header not valid,2147483632 records are more than any "
              "database holds ... ")
# Its first number is how many records the file holds.
DUMP_INCOMPLETE = re.compile(
    r"Info: Dump flash data not complete,only (\d+) of (\d+) records received \.\.\. ")
DUMP_DONE = "Dump DB flash data successful ....."
# One port dumps into Dump.txt; several each into their own file, which their
# box names.
DUMP_FILE = "Dump.txt"
DUMP_FILE_OF_PORT = "Dump-{name}.txt"
DUMP_BOX_ONE_PORT = "Dump flash data: Dump into ' Dump.Txt ' successfull"
DUMP_BOX_OF_PORT = "Dump flash data: Dump into ' {file} ' successfull"
STOPPED = "Stopped,the device has left update mode."
DUMP_STOPPED = "Dump stopped,{file} was not changed."
DB_STOPPED = ("Update stopped,the camera database in the device is incomplete,"
              "please update again ... ")
WAVE_STOPPED = "Update stopped,the wave files in the device are incomplete,please update again ... "
STOP_TEXTS = {
    "open": [STOPPED], "test-wave": [STOPPED], "update-db": [STOPPED, DB_STOPPED],
    "update-wave": [STOPPED, WAVE_STOPPED], "dump": [STOPPED, DUMP_STOPPED],
    "verify-db": [STOPPED, DUMP_STOPPED],
}
MID_STREAM_STOPS = {DB_STOPPED, WAVE_STOPPED}
SUCCESS_TEXTS = {"test-wave": " Test wave over.....",
                 "update-db": "Camera DataBase file update successful",
                 "update-wave": "Wave files update successful",
                 "dump": DUMP_DONE, "verify-db": DUMP_DONE}
# What an open shows of the device, from the options it was started with.
DEVICE_FIELDS = ["Firmware Version : {firmware}", "Hardware Version : {hardware}",
                 "Serial Number : {serial}", "Database Version : {db_version}"]
DATA_SIZE = re.compile(r"Update Data Size : (\d+) Bytes")
ERASE = " Erase Falsh ..... wait please"
PAGE = "{block} page"
ERASE_BLOCKS = 2
PROGRESS = re.compile(r"( Erase Falsh \.\.\.\.\. wait please|\d+ page)")
VERDICT = re.compile(r"Matching blocks : (\d+) of (\d+)")
VERDICT_TEXT = "Matching blocks : {matching} of {blocks}"
# Several ports: every line prefixed by its port, then a table of results.
PORT_PREFIX = "{port}: "
TABLE_HEADING = re.compile(r"Port +Result +Message")
RESULT_WORDS = {"ok", "failed", "stopped"}
DUMP_NAME_KEPT = re.compile(r"[^A-Za-z0-9._-]")

# Notices a run may give besides its result, on any port: a device still
# sending an earlier dump is skipped, and one whose upload a stop cut short
# may end it with the next command's bytes.
NOTICES = [re.compile(r"Device is still sending an earlier dump,waiting up to \d+ s for its end \.\.\.\.\."),
           re.compile(re.escape("Device has ended an interrupted upload,please update again ... "))]

# What each device fault does to the commands it touches: their message. The
# others run as on a sound device.
FAULTS = {
    "no-entry-reply": (ALL, NO_UPDATE_MODE),
    "wrong-entry-reply": (ALL, NO_UPDATE_MODE),
    "entry-reply-without-nul": (ALL, NO_UPDATE_MODE),
    "no-info-answer": (ALL, SILENT),
    "invalid-record": (ALL, NO_VALID_INFO),
    "short-record": (set(), None),
    "truncated-record": (ALL, NO_VALID_INFO),
    "cut-record": (ALL, NO_VALID_INFO),
    "no-done-token": (ALL, SILENT),
    "split-done-token": (set(), None),
    "noise-before-token": (set(), None),
    "hang-up": (ALL, GONE),
    "checksum-error": (UPLOADS, CHECKSUM),
    "silent-after-upload": (UPLOADS, SILENT),
    "truncated-dump": (DUMPS, DUMP_INCOMPLETE),
    "huge-dump-count": (DUMPS, HUGE_COUNT),
    "babble": (ALL, SILENT),
}
# Other bytes before the done token, behind a pause inside the information
# record (a radio pause, or a reader a busy machine woke late), are what a
# record cut short and stitched together with chatter looks like: the tool
# cannot prove the record whole and refuses it, which costs the user a retry
# and never a wrongly scrambled upload.
UNPROVABLE_RECORD_FAULTS = {"noise-before-token"}

# Faults the tool waits out for 30 s without a byte, or 60 s in all: most of
# their commands are stopped early, as a user would.
LONG_WAIT_FAULTS = {"no-info-answer", "no-done-token", "silent-after-upload", "babble"}
LONG_WAIT_SECONDS = 62
FAULT_SECONDS = {"no-entry-reply": 1.5, "entry-reply-without-nul": 1.5,
                 "truncated-record": 1.5, "truncated-dump": 2.5}

# Odds of a session's random choices.
FAULT_ODDS = 0.4  # of a session; the fault is one device's
STOP_ODDS = 0.3
LONG_WAIT_STOP_ODDS = 0.9
MAX_STEPS = 3
SEVERAL_PORTS_ODDS = 0.25
MAX_PORTS = 3
DEVICE_OPTION_ODDS = 0.35  # a port named by --device, not --com
TRACE_ODDS = 0.5
FOREIGN_FLASH_ODDS = 0.35  # the flash was scrambled with another device's keys
COM_NUMBERS = range(1, 100)
# A version byte 0xFF (31.7) marks the device's information record invalid.
VERSION_BYTES = 0xFF
DEVICE_NAMES = ["rfcomm{n}", "kv radio+{n}", "gps.link-{n}", "ttyUSB{n}"]
TEXT_CHARACTERS = ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-:+/#"
                   "!$%&()*,;<=>?@[]^_{|}~")
# Beyond a command's expected time: the start of a process and a busy machine.
BOUND_MARGIN = 5.0
EXTRA_PORT_MARGIN = 1.0
# After a stop: the port's output drains for up to 3 s, then the process ends.
STOP_BOUND = 8.0
DEVICE_START_BOUND = 5.0
DEVICE_STOP_BOUND = 5.0
# Untraced runs: the device has taken the tool's bytes once its notes end with
# the port closed and stay so this long beyond its read lag.
SETTLE_QUIET = 0.15

# A device stopped in its wave test plays its prompts to the end and answers
# nothing until then, so an open started meanwhile fails. That is the device,
# not the tool: such opens are counted apart.

TRACE_LINE = re.compile(r"^\s*\d+\.\d+ ")
# The offset within a write in lowercase hex, the bytes in uppercase, as the
# trace prints them.
TRACE_SENT = re.compile(r"^\s*\d+\.\d+ >> [0-9a-f]{6} ((?:[0-9A-F]{2} ){1,16})")


class Soak:
    def __init__(self, seed, root, cli, commands):
        self.seed = seed
        self.root = root
        self.cli = cli
        self.commands = commands
        self.databases = {}
        self.waves = {}

    def prepare(self):
        """Two small databases and the voice prompts."""
        rng = random.Random(f"{self.seed}:inputs")
        # Two with a trailing part block, one of whole blocks; one scrambled
        # with the identity, one with the serial number, so that wrong keys
        # show, and one with the fixed key string.
        shapes = {"A": (16 * rng.randint(20, 160) + rng.randint(1, 15), oracle.IDENTITY_MODE),
                  "B": (16 * rng.randint(20, 160), oracle.SERIAL_MODE),
                  "C": (16 * rng.randint(20, 160) + rng.randint(1, 15), KEY_STRING_MODE)}
        self.waves = {name: bytes(rng.getrandbits(8) for _ in range(rng.randint(8, 40)))
                      for name in WAVE_NAMES}
        for name, (size, mode) in shapes.items():
            db = bytearray(rng.getrandbits(8) for _ in range(size))
            db[oracle.MODE_BYTE] = mode ^ oracle.HEADER_MASK
            self.databases[name] = bytes(db)

    # --- one session -----------------------------------------------------

    def plan(self, number):
        rng = random.Random(f"{self.seed}:{number}")
        count = rng.randint(2, MAX_PORTS) if rng.random() < SEVERAL_PORTS_ODDS else 1
        coms = rng.sample(COM_NUMBERS, count)
        faulty = rng.randrange(count) if rng.random() < FAULT_ODDS else None
        devices = []
        for index, com in enumerate(coms):
            named = rng.random() < DEVICE_OPTION_ODDS
            identity = "".join(rng.choice(TEXT_CHARACTERS)
                               for _ in range(rng.choice([0, 32, rng.randint(1, 32)])))
            devices.append({
                "com": com,
                "name": (rng.choice(DEVICE_NAMES).format(n=index + 1) if named else None),
                "serial": rng.choice([rng.getrandbits(32), rng.getrandbits(16)]),
                "identity": identity,
                "firmware": version_text(rng.randrange(VERSION_BYTES)),
                "hardware": version_text(rng.randrange(VERSION_BYTES)),
                "db_version": "".join(rng.choice(TEXT_CHARACTERS)
                                      for _ in range(rng.randint(0, 16))).strip(),
                "habits": {
                    "pace": rng.random() < 0.5,
                    "pause_every": rng.choice([0, rng.randint(16, 3000)]),
                    "pause_ms": rng.randint(20, 400),
                    "lag_ms": rng.choice([0, rng.randint(10, 300)]),
                    "wave_ms": rng.randint(20, 800),
                },
                "fault": rng.choice(sorted(FAULTS)) if index == faulty else None,
                "flash": rng.choice(sorted(self.databases)),
                "foreign_keys": ((rng.getrandbits(32), "".join(
                    rng.choice(TEXT_CHARACTERS) for _ in range(rng.randint(1, 32))))
                    if rng.random() < FOREIGN_FLASH_ODDS else None),
            })
        db = rng.choice(sorted(self.databases))
        trace = rng.random() < TRACE_ODDS
        long_wait = any(d["fault"] in LONG_WAIT_FAULTS for d in devices)
        steps = []
        for _ in range(rng.randint(1, MAX_STEPS)):
            command = rng.choice(self.commands)
            stop = None
            if rng.random() < (LONG_WAIT_STOP_ODDS if long_wait else STOP_ODDS):
                expected = max(self.expected_seconds(command, d, db, None) for d in devices)
                if long_wait:
                    expected += 4
                stop = (rng.choice(STOP_SIGNALS), rng.uniform(0.03, max(0.05, expected)))
            steps.append({"command": command, "stop": stop,
                          "gap": rng.choice([0, rng.uniform(0, 0.5)])})
        return {"devices": devices, "db": db, "trace": trace, "steps": steps}

    def expected_seconds(self, command, device, db, fault):
        """How long the command may take on one device: the line time of its
        bytes, the device's pauses and lag, its wave test, and the waits its
        fault brings."""
        habits = device["habits"]
        flash = max(len(d) for d in self.databases.values())
        sent = {"update-db": len(self.databases[db]),
                "update-wave": sum(len(w) for w in self.waves.values())}.get(command, 0)
        received = flash if command in DUMPS else 0
        seconds = 0.3 + (sent + 200) * LINE_BYTE_SECONDS
        if habits["pace"]:
            seconds += (received + 300) * LINE_BYTE_SECONDS
        if habits["pause_every"]:
            seconds += ((received + 300) // habits["pause_every"] + 1) * habits["pause_ms"] / 1000
        seconds += 8 * habits["lag_ms"] / 1000
        if command == "test-wave":
            seconds += habits["wave_ms"] / 1000
        if fault in LONG_WAIT_FAULTS:
            seconds += LONG_WAIT_SECONDS
        seconds += FAULT_SECONDS.get(fault, 0)
        return seconds

    def step_bound(self, plan, step):
        devices = plan["devices"]
        seconds = max(self.expected_seconds(step["command"], d, plan["db"], d["fault"])
                      for d in devices)
        bound = 2 * seconds + BOUND_MARGIN + EXTRA_PORT_MARGIN * (len(devices) - 1)
        if step["stop"]:
            bound = min(bound, step["stop"][1] + STOP_BOUND)
        return bound

    def drain_bound(self, plan, device):
        """How long a device may still be busy after the tool's last command:
        a dump it keeps streaming, then its read lag."""
        return 2 * self.expected_seconds("dump", device, plan["db"], None) + BOUND_MARGIN

    def write_inputs(self, work, db):
        work.mkdir(parents=True, exist_ok=True)
        (work / "CameraDB.sr").write_bytes(self.databases[db])
        for name, data in self.waves.items():
            (work / name).write_bytes(data)

    def run_session(self, number):
        plan = self.plan(number)
        folder = self.root / f"session-{number}"
        shutil.rmtree(folder, ignore_errors=True)
        work = folder / "work"
        self.write_inputs(work, plan["db"])
        started = time.monotonic()
        report = Report(number, describe(plan))
        ports = []
        try:
            for index, spec in enumerate(plan["devices"]):
                keys = spec["foreign_keys"] or (spec["serial"], spec["identity"])
                flash = oracle.scramble(self.databases[spec["flash"]], oracle.Keys(*keys))
                ports.append(Port(folder, index, spec, flash, len(plan["devices"])))
            for port in ports:
                (work / port.dump_file).write_bytes(b"an earlier dump\n")
            self.run_steps(report, plan, folder, ports)
        finally:
            for port in ports:
                port.device.stop()
        report.seconds = time.monotonic() - started
        if report.ok:
            shutil.rmtree(folder, ignore_errors=True)
        else:
            report.folder = folder
        return report

    def run_steps(self, report, plan, folder, ports):
        previous = None
        for index, step in enumerate(plan["steps"]):
            time.sleep(step["gap"])
            before = {p.name: (folder / "work" / p.dump_file).read_bytes() for p in ports}
            result = run_cli(self.cli, folder, ports, plan["trace"], step, index,
                             self.step_bound(plan, step))
            for port in ports:
                view = result.views[port.name]
                start = port.ranges[-1][1] if port.ranges else 0
                if plan["trace"]:
                    end = start + len(view.sent)
                else:
                    if not port.device.settle(port.quiet(), self.drain_bound(plan, port.spec)):
                        port.unsettled = True
                    end = max(start, port.device.handled())
                port.ranges.append((start, end, step["command"], view.messages))
            self.check_step(report, plan, index, step, result, ports, before, previous)
            previous = (step, result)
            if not all(p.device.alive() for p in ports):
                break  # a device hung up: nothing more reaches it
        for port in ports:
            device = port.device
            if plan["trace"]:
                settled = device.took(port.ranges[-1][1] if port.ranges else 0,
                                      self.drain_bound(plan, port.spec))
            else:
                settled = not port.unsettled  # it settled after each step, or never did
            if device.alive() and not settled:
                report.fail(f"{port.name}: the device never took all the tool's bytes")
            device.stop()
            if device.stuck:
                report.fail(f"{port.name}: the simulated device did not stop")
            self.check_device(report, plan, port)

    # --- what a step must show ---------------------------------------------

    def check_step(self, report, plan, index, step, result, ports, before, previous):
        command = step["command"]
        where = f"step {index + 1} {command}"
        stop_signal = step["stop"][0] if result.stop_sent else None
        if stop_signal:
            where += f" stopped by {signal.Signals(stop_signal).name} at {step['stop'][1]:.2f} s"

        def fail(what):
            report.fail(f"{where}: {what}")

        if result.timed_out:
            fail(f"still running after its bound of {result.bound:.1f} s; killed")
            return
        status = result.status
        several = len(ports) > 1
        killed = status < 0 and stop_signal == -status
        stopped = bool(stop_signal) and status == 128 + stop_signal
        if not killed and not stopped and status not in (0, 1):
            fail(f"exit status {status}")
            return
        if several and not killed and not result.table_ok:
            fail(f"no closing table naming every port: {result.table!r}")
        succeeded_all = True
        for port in ports:
            view = result.views[port.name]
            if several and not killed:
                succeeded = view.word == "ok"
            else:
                succeeded = status == 0
            succeeded_all = succeeded_all and succeeded
            view.succeeded = succeeded
            problems = self.check_port(plan, step, port, view, result, before[port.name],
                                       previous, killed, stopped, succeeded, report)
            for problem in problems:
                fail(f"{port.name}: {problem}" if several else problem)
        if not killed and (status == 0) != succeeded_all:
            fail(f"exit status {status}, though " + ("every port" if succeeded_all else
                                                      "not every port") + " succeeded")
        leftovers = sorted(set(os.listdir(folder_of(result) / "work")) - set(WAVE_NAMES)
                           - {"CameraDB.sr"} - {p.dump_file for p in ports})
        if leftovers:
            fail(f"files left behind: {', '.join(leftovers)}")

    def check_port(self, plan, step, port, view, result, before, previous, killed, stopped,
                   succeeded, report):
        command = step["command"]
        spec = port.spec
        fault = spec["fault"]
        keys = oracle.Keys(spec["serial"], spec["identity"])
        database = self.databases[plan["db"]]
        out, messages = view.out, view.messages
        flash = view.flash
        affected, fault_text = FAULTS.get(fault, (set(), None))
        texts = port.texts(command)
        problems = []

        # Exit status and messages.
        outcome = None
        if killed:
            # Killed by the signal before it could catch it, before it sent a
            # byte, or after it let it go again, its last session over (or
            # failed already: the device had hung up, and no line was left to
            # take the exit token). Untraced, the device's notes tell.
            if plan["trace"] and view.sent and not view.sent.endswith(EXIT_TOKEN) and not (
                    fault == "hang-up" and messages == [GONE]):
                outcome = "killed by the signal in the middle of an exchange"
        elif (fault == "hang-up" and not view.sent and not succeeded
              and messages == [t.format(port=port.name) for t in PORT_GONE]):
            pass  # the device hung up in an earlier step and is gone
        elif stopped and not succeeded:
            allowed = texts["stop"] + ([fault_text] if command in affected else [])
            shown, success = messages, SUCCESS_TEXTS.get(command)
            if command == "verify-db" and messages[:1] and matches(messages[0], texts["box"]):
                # The dump was over, and said so, when the stop came; only the
                # comparison was not made. The dump's file is checked below.
                shown, success = messages[1:], None
            if any(not matches(m, allowed) for m in shown) or len(shown) > 2:
                outcome = f"stopped with {messages!r}"
            elif success in out:
                outcome = "stopped, yet a success text was shown"
        elif (fault in UNPROVABLE_RECORD_FAULTS and not succeeded
              and messages == [NO_VALID_INFO]):
            pass
        elif command in affected:
            if succeeded or len(messages) != 1 or not matches(messages[0], [fault_text]):
                outcome = (f"{'succeeded' if succeeded else 'failed'} with {messages!r}, "
                           "not failed with the fault's message")
            elif SUCCESS_TEXTS.get(command) in out:
                outcome = "failed, yet a success text was shown"
        else:
            outcome = self.check_success(command, port, view, database, keys, succeeded, texts)
        if outcome:
            if (previous and previous[0]["command"] == "test-wave"
                    and not previous[1].views[port.name].succeeded
                    and not succeeded and messages == [NO_UPDATE_MODE]):
                ended = "stopped" if previous[1].status > 128 or previous[1].status < 0 \
                    else "failed"
                report.known.append(f"test-wave {ended}")
            else:
                problems.append(outcome)

        # What the device showed, wherever it was shown.
        problems += self.check_fields(out, port)

        # What went out last.
        line_lost = fault == "hang-up" or CANNOT_SEND in messages
        by_design = any(m in MID_STREAM_STOPS for m in messages) or killed
        if view.sent and not line_lost and not by_design and not view.sent.endswith(EXIT_TOKEN):
            problems.append("the exit token was not the last thing sent")

        # The dump's file.
        path = folder_of(result) / "work" / port.dump_file
        dump_now = path.read_bytes() if path.exists() else None
        incomplete = next((DUMP_INCOMPLETE.fullmatch(m) for m in messages
                           if DUMP_INCOMPLETE.fullmatch(m)), None)
        if dump_now is None:
            problems.append(f"{port.dump_file} is gone")
        elif DUMP_DONE in out:
            difference = oracle.dump_difference(dump_now, flash, keys)
            if difference:
                problems.append(f"{port.dump_file} does not show the device's flash: "
                                f"{difference}")
        elif incomplete:
            records = int(incomplete.group(1))
            difference = oracle.dump_difference(dump_now, flash, keys, records)
            if difference:
                problems.append(f"{port.dump_file} is not the first {records} records of the "
                                f"device's flash: {difference}")
        elif dump_now != before:
            problems.append(f"{port.dump_file} changed, though no dump succeeded")

        if command == "update-db" and succeeded and flash != oracle.scramble(database, keys):
            problems.append("succeeded, yet the device's flash is not the file scrambled with "
                            "the device's keys")
        if command == "update-db" and any(m == DB_STOPPED for m in messages):
            port.flash_unknown = True
        return problems

    def check_success(self, command, port, view, database, keys, succeeded, texts):
        """What a command on a sound device must show: None when it does."""
        out, messages = view.out, view.messages
        expected_messages = [texts["box"]] if command in DUMPS else []
        if len(messages) != len(expected_messages) or not all(
                matches(m, e) for m, e in zip(messages, expected_messages)):
            return f"messages {messages!r} on a sound device"
        if command in SUCCESS_TEXTS and SUCCESS_TEXTS[command] not in out:
            return f"no {SUCCESS_TEXTS[command]!r}"
        fields = [f.format(**port.shown) for f in DEVICE_FIELDS]
        if not all(f in out for f in fields):
            return "the device's versions and serial number were not all shown"
        if command in UPLOADS:
            size = len(database) if command == "update-db" else sum(map(len, self.waves.values()))
            shown = [int(m.group(1)) for m in map(DATA_SIZE.fullmatch, out) if m]
            if shown != [size]:
                return f"data sizes {shown}, not [{size}]"
            progress = [line for line in out if PROGRESS.fullmatch(line)]
            expected = [ERASE if block < ERASE_BLOCKS else PAGE.format(block=block)
                        for block in range(size // UPLOAD_BLOCK)]
            if progress != expected:
                return f"{len(progress)} progress lines, not {len(expected)} as the image's blocks"
        should_succeed = True
        if command == "verify-db":
            matching, blocks, lines = oracle.verify_verdict(database, view.flash, keys)
            verdict = VERDICT_TEXT.format(matching=matching, blocks=blocks)
            shown = [line for line in out + view.table_lines if VERDICT.fullmatch(line)]
            if not shown or any(line != verdict for line in shown):
                return f"verdict {shown!r}, the soak's own comparison says {verdict!r}"
            should_succeed = matching == blocks == lines
        if succeeded != should_succeed:
            return f"{'succeeded' if succeeded else 'failed'} on a sound device" + (
                f" ({verdict})" if command == "verify-db" else "")
        return None

    def check_fields(self, out, port):
        """Every line that shows a device field shows this device's."""
        problems = []
        for template in DEVICE_FIELDS:
            prefix = template.split("{")[0]
            expected = template.format(**port.shown)
            wrong = [line for line in out if line.startswith(prefix) and line != expected]
            if wrong:
                problems.append(f"shows {wrong[0]!r}, the device is {expected!r}")
        return problems

    def check_device(self, report, plan, port):
        """From the device's own notes: each command's bytes ended with the
        device out of update mode; and its flash holds what it may."""
        device = port.device
        events = device.events()
        for index, (start, end, command, messages) in enumerate(port.ranges):
            if device.hung_up_before(end):
                break
            if any(m in MID_STREAM_STOPS for m in messages):
                # An upload stopped mid-stream leaves the device waiting for the
                # rest of its image, by design: the next command's tokens go
                # into it, and its state from here on is the image's.
                break
            states = [e for at, e in events if start < at <= end
                      and (e in ("entry", "exit") or e.startswith("dropped"))]
            if states and states[-1] == "entry":
                report.fail(f"{port.name}: step {index + 1} {command}: the device was left in "
                            "update mode")
        if device.hung_up_before(float("inf")):
            return
        if events and events[-1][1] == "stopped in update mode":
            report.fail(f"{port.name}: the device was in update mode at the end")
        keys = oracle.Keys(port.spec["serial"], port.spec["identity"])
        allowed = {port.first_flash, oracle.scramble(self.databases[plan["db"]], keys)}
        if not port.flash_unknown and device.flash() not in allowed:
            report.fail(f"{port.name}: the device's flash holds neither its first database nor "
                        "the file scrambled with its keys at the end")


def matches(message, allowed):
    return any(message == a if isinstance(a, str) else a.fullmatch(message) for a in allowed
               if a is not None)


def folder_of(result):
    return result.folder


def describe(plan):
    parts = []
    for d in plan["devices"]:
        h = d["habits"]
        what = [f"COM{d['com']}" if not d["name"] else f"--device {d['name']}",
                "paced" if h["pace"] else "unpaced"]
        if h["pause_every"]:
            what.append(f"pause {h['pause_ms']} ms every {h['pause_every']} bytes")
        if h["lag_ms"]:
            what.append(f"read lag {h['lag_ms']} ms")
        what.append(f"fault {d['fault']}" if d["fault"] else "no fault")
        what.append(f"flash {d['flash']}" + (" of other keys" if d["foreign_keys"] else ""))
        parts.append(" ".join(what))
    return "; ".join(parts) + f"; CameraDB.sr {plan['db']}" + ("" if plan["trace"] else
                                                               ", untraced")


def version_text(byte):
    return f"{byte >> 3}.{byte & 7}"


def dump_file_for(name_or_com, count):
    """The port's dump file, as docs/command-line.md names it."""
    if count == 1:
        return DUMP_FILE
    return DUMP_FILE_OF_PORT.format(name=DUMP_NAME_KEPT.sub("_", name_or_com))


class Port:
    """One simulated device and how the command line names it."""

    def __init__(self, folder, index, spec, flash, count):
        self.spec = spec
        self.first_flash = flash
        self.flash_unknown = False
        self.unsettled = False
        self.ranges = []  # per step: the device's byte counts before and after, and messages
        options = device_options(spec)
        self.device = Device(folder, index, spec["com"], flash, options)
        if spec["name"]:
            link = folder / "dev" / spec["name"]
            link.parent.mkdir(exist_ok=True)
            link.symlink_to(os.readlink(self.device.entry))
            self.option = ["--device", str(link)]
            self.name = str(link)
            self.dump_file = dump_file_for(spec["name"], count)
        else:
            self.option = ["--com", str(spec["com"])]
            self.name = f"COM{spec['com']}"
            self.dump_file = dump_file_for(self.name, count)
        self.shown = {"firmware": spec["firmware"], "hardware": spec["hardware"],
                      "serial": spec["serial"], "db_version": spec["db_version"]}

    def texts(self, command):
        box = (DUMP_BOX_ONE_PORT if self.dump_file == DUMP_FILE
               else DUMP_BOX_OF_PORT.format(file=self.dump_file))
        stop = [t.format(file=self.dump_file) for t in STOP_TEXTS[command]]
        return {"box": [box], "stop": stop}

    def quiet(self):
        return SETTLE_QUIET + self.spec["habits"]["lag_ms"] / 1000


def device_options(spec):
    h = spec["habits"]
    options = ["--serial", str(spec["serial"]), "--identity", spec["identity"],
               "--firmware", spec["firmware"], "--hardware", spec["hardware"],
               "--db-version", spec["db_version"], "--wave-ms", str(h["wave_ms"])]
    if h["pace"]:
        options.append("--pace")
    if h["pause_every"]:
        options += ["--pause-every", str(h["pause_every"]), "--pause-ms", str(h["pause_ms"])]
    if h["lag_ms"]:
        options += ["--read-lag-ms", str(h["lag_ms"])]
    if spec["fault"]:
        options += ["--fault", spec["fault"]]
    return options


class Report:
    def __init__(self, number, description):
        self.number = number
        self.description = description
        self.problems = []
        self.known = []  # how the command before each such failed open ended
        self.seconds = 0.0
        self.folder = None

    @property
    def ok(self):
        return not self.problems

    def fail(self, what):
        self.problems.append(what)


class Device:
    """kvupdate-devicesim on a pseudo-terminal, linked as COMn into the
    session's ports folder, noting what it takes in its log."""

    def __init__(self, folder, index, com, flash, options):
        self.ports = folder / "ports"
        self.ports.mkdir(parents=True, exist_ok=True)
        self.entry = self.ports / f"COM{com}"
        self.flash_file = self.ports / f"COM{com}.flash"
        self.flash_file.write_bytes(flash)
        self.log = folder / f"device-{index + 1}.log"
        self.stuck = False
        with open(folder / f"device-{index + 1}.out", "wb") as out:
            self.process = subprocess.Popen(
                [str(SIM), "--ports", str(self.ports), "--com", str(com), "--log", str(self.log)]
                + options, stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + DEVICE_START_BOUND
        while not self.entry.is_symlink():
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise RuntimeError(f"the simulated device COM{com} did not start")
            time.sleep(0.01)

    def alive(self):
        return self.process.poll() is None

    def events(self):
        if not self.log.exists():
            return []
        notes = []
        for line in self.log.read_text().splitlines():
            at, _, event = line.partition(" ")
            notes.append((int(at), event))
        return notes

    def handled(self):
        events = self.events()
        return events[-1][0] if events else 0

    def took(self, total, bound):
        """Waits until the device has taken `total` bytes and seen the port
        closed; false if that does not come within `bound` seconds."""
        if total == 0:
            return True
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline:
            if (total, "closed") in self.events() or not self.alive():
                return True
            time.sleep(0.05)
        return False

    def settle(self, quiet, bound):
        """Without a trace of what the tool sent: waits until the device's
        notes end with the port closed (or nothing new) and stay so for
        `quiet` seconds; false if that does not come within `bound`."""
        deadline = time.monotonic() + bound
        seen, since = None, time.monotonic()
        while time.monotonic() < deadline:
            if not self.alive():
                return True
            events = self.events()
            now = time.monotonic()
            if len(events) != seen:
                seen, since = len(events), now
            elif now - since >= quiet and (not events or events[-1][1] == "closed"):
                return True
            time.sleep(0.05)
        return False

    def hung_up_before(self, at):
        return any(event == "hung up" and taken <= at for taken, event in self.events())

    def flash(self):
        return self.flash_file.read_bytes() if self.flash_file.exists() else b""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(DEVICE_STOP_BOUND)
            except subprocess.TimeoutExpired:
                self.stuck = True
                self.process.kill()
                self.process.wait()


class PortView:
    """What one port's run left: its lines, messages, bytes sent, its row of
    the closing table, and its device's flash afterwards."""

    def __init__(self):
        self.out = []
        self.messages = []
        self.sent = b""
        self.word = None  # its row of the closing table, with several ports
        self.succeeded = None
        self.table_lines = []
        self.flash = b""


class CliResult:
    def __init__(self, folder, command, bound):
        self.folder = folder
        self.command = command
        self.bound = bound
        self.status = None
        self.stop_sent = False
        self.timed_out = False
        self.views = {}
        self.table = []
        self.table_ok = True


def run_cli(cli, folder, ports, trace, step, index, bound):
    """Runs the command line on every port in the session's work folder,
    sends the stop when its moment comes, and kills it past `bound`."""
    result = CliResult(folder, step["command"], bound)
    out_path = folder / f"step-{index + 1}.out"
    err_path = folder / f"step-{index + 1}.err"
    env = dict(os.environ, KVUPDATE_PORTS=str(folder / "ports"))
    arguments = [str(cli)] + (["--trace"] if trace else [])
    for port in ports:
        arguments += port.option
    arguments.append(step["command"])
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        process = subprocess.Popen(arguments, cwd=folder / "work", stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL, env=env)
        started = time.monotonic()
        stop = step["stop"]
        if stop:
            try:
                process.wait(stop[1])
            except subprocess.TimeoutExpired:
                process.send_signal(stop[0])
                result.stop_sent = True
        try:
            process.wait(max(0.0, bound - (time.monotonic() - started)))
        except subprocess.TimeoutExpired:
            result.timed_out = True
            process.kill()
            process.wait()
    result.status = process.returncode
    out_lines = out_path.read_text(errors="replace").splitlines()
    err_lines = err_path.read_text(errors="replace").splitlines()
    names = [p.name for p in ports]
    several = len(ports) > 1
    out_by_port, rest = split_by_port(out_lines, names, several)
    err_by_port, _ = split_by_port(err_lines, names, several)
    for port in ports:
        view = PortView()
        view.out = out_by_port[port.name]
        view.messages = [line for line in err_by_port[port.name]
                         if not TRACE_LINE.match(line) and not matches(line, NOTICES)]
        for line in err_by_port[port.name]:
            sent = TRACE_SENT.match(line)
            if sent:
                view.sent += bytes.fromhex(sent.group(1))
        view.flash = port.device.flash()
        result.views[port.name] = view
    if several:
        read_table(result, rest, names)
    return result


def split_by_port(lines, names, several):
    """Each port's lines without their prefix, and the lines of none."""
    if not several:
        return {names[0]: lines}, []
    by_port = {name: [] for name in names}
    rest = []
    prefixes = sorted(((PORT_PREFIX.format(port=n), n) for n in names), key=lambda p: -len(p[0]))
    for line in lines:
        for prefix, name in prefixes:
            if line.startswith(prefix):
                by_port[name].append(line[len(prefix):])
                break
        else:
            rest.append(line)
    return by_port, rest


def read_table(result, lines, names):
    """The closing table: a heading, then a row per port with its result word
    and message, the message's further lines indented under it."""
    result.table = lines
    heading = next((i for i, line in enumerate(lines) if TABLE_HEADING.fullmatch(line)), None)
    if heading is None:
        result.table_ok = False
        return
    current = None
    for line in lines[heading + 1:]:
        row = next((n for n in sorted(names, key=len, reverse=True)
                    if line.startswith(n + " ")), None)
        if row is not None:
            word, _, message = line[len(row):].strip().partition(" ")
            view = result.views[row]
            if view.word is not None or word not in RESULT_WORDS:
                result.table_ok = False
            view.word = word
            view.table_lines = [message.strip()]
            current = view
        elif current is not None and line.startswith(" "):
            current.table_lines.append(line.strip())
        else:
            result.table_ok = False
    if any(result.views[n].word is None for n in names):
        result.table_ok = False


def run(args, counts):
    cli = Path(args.cli or os.environ.get("SOAK_CLI") or CLI)
    for program in (cli, SIM):
        if not os.access(program, os.X_OK):
            raise RuntimeError(f"{program} is missing; run scripts/build.sh")
    commands = args.commands.split(",") if args.commands else COMMANDS
    unknown = sorted(set(commands) - set(COMMANDS))
    if unknown:
        raise RuntimeError(f"no such command: {', '.join(unknown)}")
    # A stop that comes before the tool takes its signals must leave no core behind.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    root = args.folder.resolve() / str(args.seed)
    shutil.rmtree(root, ignore_errors=True)
    root.mkdir(parents=True)
    soak = Soak(args.seed, root, cli, commands)
    soak.prepare()
    numbers = [args.session] if args.session else list(range(1, args.sessions + 1))
    print(f"soak: {len(numbers)} sessions, seed {args.seed}, {args.jobs} at once"
          + ("" if cli == CLI else f", command line {cli}"), flush=True)

    lock = threading.Lock()
    reports = []

    def one(number):
        try:
            report = soak.run_session(number)
        except Exception:  # an error of the soak: this session fails, the others go on
            report = Report(number, "?")
            report.fail("soak error: " + traceback.format_exc().strip().replace("\n", "\n  "))
            report.folder = root / f"session-{number}"
        with lock:
            reports.append(report)
            counts["passed" if report.ok else "failed"] += 1
            for problem in report.problems:
                print(f"FAIL seed {args.seed} session {number} ({report.description}): {problem}",
                      flush=True)
            if report.folder:
                print(f"  kept {report.folder}", flush=True)

    started = time.monotonic()
    with ThreadPoolExecutor(args.jobs) as pool:
        for future in [pool.submit(one, n) for n in numbers]:
            future.result()
    wall = time.monotonic() - started

    known = {}
    for report in reports:
        for before in report.known:
            known[before] = known.get(before, 0) + 1
    average = sum(r.seconds for r in reports) / max(1, len(reports))
    print(f"soak: {wall:.0f} s in all, {average:.2f} s per session on average")
    if known:
        print("soak: not counted: an open while the device still played the prompts of a wave "
              "test that ended early (" + ", ".join(f"{n} after {before}" for before, n in sorted(
                  known.items())) + ")")
    if counts["failed"] == 0:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("sessions", nargs="?", type=int, default=300)
    parser.add_argument("seed", nargs="?", type=int,
                        default=int(os.environ.get("SOAK_SEED", random.randrange(1 << 31))))
    # Sessions mostly wait on the simulated line: three to a core keep the
    # machine far from busy.
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("SOAK_JOBS", 3 * (
        os.cpu_count() or 1))), help="sessions at once (SOAK_JOBS; default three per core)")
    parser.add_argument("--session", type=int, help="run only this session of the seed again")
    parser.add_argument("--folder", type=Path, default=REPO / "build" / "soak",
                        help="where sessions run; a failed session's folder is kept")
    parser.add_argument("--cli", help="the command line to try (SOAK_CLI; default the build's)")
    parser.add_argument("--commands", help="only these commands, separated by commas")
    counts = {"passed": 0, "failed": 0}
    try:
        args = parser.parse_args()
        run(args, counts)
    except SystemExit as leaving:
        if not leaving.code:
            return 0  # --help
        counts["failed"] += 1
    except KeyboardInterrupt:
        print("soak: interrupted", flush=True)
        counts["failed"] += 1
    except Exception as error:
        print(f"soak: error: {error}", flush=True)
        if not isinstance(error, RuntimeError):
            traceback.print_exc(file=sys.stdout)
        counts["failed"] += 1
    print(f"{counts['passed']} passed, {counts['failed']} failed", flush=True)
    return 0 if counts["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
