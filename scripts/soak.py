#!/usr/bin/env python3
"""Soak: many random sessions of the built command line against simulated devices.

Each session has a folder and a simulated device of its own, with random
radio habits (pacing, pauses inside replies, read lag), maybe a device fault,
and runs one to three random commands back to back, each maybe stopped by
SIGINT or SIGTERM at a random moment. Every command runs under a bound, and
afterwards these must hold:

- the exit status and the messages fit what happened: the undisturbed run's
  output when nothing went wrong, the fault's message, or a stop's;
- the exit token was the last thing the tool sent, and the device left update
  mode when it took it, wherever the line still took bytes (an upload stopped
  mid-stream ends without it by design: the device drops the upload);
- Dump.txt is the undisturbed dump of the device's flash, or its first lines
  when the device cut the dump short, or the earlier Dump.txt untouched;
- the device's flash holds a whole database, the file's after a successful
  update.

One line per failure names the seed and the session; `--session K` runs that
session alone again. The last line is "N passed, M failed".
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
BIN = REPO / "build" / "bin"
CLI = BIN / "kvupdate-cli"
SIM = BIN / "kvupdate-devicesim"

COM = 7
LINE_BYTE_SECONDS = 10 / 115200  # 8N1
EXIT_TOKEN = b"KV AP-Exit\x00"
# CameraDB.sr's byte 14 chooses how it is scrambled.
MODE_BYTE = 14
IDENTITY_KEYED = 0xBC ^ 0xD6
SERIAL_KEYED = 0x00

COMMANDS = ["open", "test-wave", "update-db", "update-wave", "dump", "verify-db"]
UPLOADS = {"update-db", "update-wave"}
DUMPS = {"dump", "verify-db"}
ALL = set(COMMANDS)

WAVE_NAMES = (
    "welcome.wav GPS_search.wav GPS_search_finished.wav BT_open.wav BT_close.wav slow_down.wav "
    "ding_dong.wav battery_low.wav add_data.wav delete_all_data.wav finished.wav failed.wav "
    "1_o_clock.wav 2_o_clock.wav 3_o_clock.wav 4_o_clock.wav 5_o_clock.wav 6_o_clock.wav "
    "7_o_clock.wav 8_o_clock.wav 9_o_clock.wav 10_o_clock.wav 11_o_clock.wav 12_o_clock.wav "
    "Type0_in_500.wav Type0_in_300.wav Type1_in_500.wav Type1_in_300.wav"
).split()

# The tool's own texts.
NO_UPDATE_MODE = "Device can not into update mode,please try again."
NO_VALID_INFO = "Device sent no valid information,please check it and try again."
SILENT = "Device no response,please check it and try again."
GONE = "Device disconnected,please check it and try again."
# A device that hung up is gone: the next command does not find its port.
PORT_GONE = ["Can not Open COM7", "No such port,run kvupdate-cli ports to list the ports."]
CHECKSUM = "Checksum error,please update again ... "
CANNOT_SEND = "Can not send data to device,please check it and try again."
HUGE_COUNT = ("Info: Dump flash data header not valid,2147483632 records are more than any "
              "database holds ... ")
DUMP_INCOMPLETE = re.compile(
    r"Info: Dump flash data not complete,only (\d+) of (\d+) records received \.\.\. ")
DUMP_DONE = "Dump DB flash data successful ....."
DUMP_BOX = "Dump flash data: Dump into ' Dump.Txt ' successfull"
STOPPED = "Stopped,the device has left update mode."
DUMP_STOPPED = "Dump stopped,Dump.txt was not changed."
DB_STOPPED = ("Update stopped,the camera database in the device is incomplete,"
              "please update again ... ")
WAVE_STOPPED = "Update stopped,the wave files in the device are incomplete,please update again ... "
STOP_TEXTS = {
    "open": {STOPPED}, "test-wave": {STOPPED}, "update-db": {STOPPED, DB_STOPPED},
    "update-wave": {STOPPED, WAVE_STOPPED}, "dump": {STOPPED, DUMP_STOPPED},
    "verify-db": {STOPPED, DUMP_STOPPED},
}
MID_STREAM_STOPS = {DB_STOPPED, WAVE_STOPPED}
SUCCESS_TEXTS = {" Test wave over.....", "Camera DataBase file update successful",
                 "Wave files update successful", DUMP_DONE}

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
# Faults the tool waits out for 30 s without a byte, or 60 s in all: most of
# their commands are stopped early, as a user would.
LONG_WAIT_FAULTS = {"no-info-answer", "no-done-token", "silent-after-upload", "babble"}
LONG_WAIT_SECONDS = 62
FAULT_SECONDS = {"no-entry-reply": 1.5, "entry-reply-without-nul": 1.5,
                 "truncated-record": 1.5, "truncated-dump": 2.5}

# Odds of a session's random choices.
FAULT_ODDS = 0.4
STOP_ODDS = 0.3
LONG_WAIT_STOP_ODDS = 0.9
MAX_STEPS = 3
# Beyond a command's expected time: the start of a process and a busy machine.
BOUND_MARGIN = 5.0
# After a stop: the port's output drains for up to 3 s, then the process ends.
STOP_BOUND = 8.0
DEVICE_START_BOUND = 5.0
DEVICE_STOP_BOUND = 5.0
UNDISTURBED = ["--wave-ms", "20"]

# A device stopped in its wave test plays its prompts to the end and answers
# nothing until then, so an open started meanwhile fails. That is the device,
# not the tool: such opens are counted apart.

TRACE_LINE = re.compile(r"^\s*\d+\.\d+ ")
TRACE_SENT = re.compile(r"^\s*\d+\.\d+ >> [0-9A-F]{6} ((?:[0-9A-F]{2} ){1,16})")


class Soak:
    def __init__(self, seed, root):
        self.seed = seed
        self.root = root
        self.baselines = {}
        self.variants = {}
        self.waves = {}

    # --- inputs and undisturbed runs -------------------------------------

    def prepare(self):
        """Two small databases, the voice prompts, and for each database the
        flash it leaves and its undisturbed dump; then every command's
        undisturbed output for every pairing of file and flash."""
        rng = random.Random(f"{self.seed}:inputs")
        # One with a trailing part block, one of whole blocks; both scrambled
        # with the device's keys, so that wrong keys show in the flash.
        shapes = {"A": (16 * rng.randint(20, 160) + rng.randint(1, 15), IDENTITY_KEYED),
                  "B": (16 * rng.randint(20, 160), SERIAL_KEYED)}
        self.waves = {name: bytes(rng.getrandbits(8) for _ in range(rng.randint(8, 40)))
                      for name in WAVE_NAMES}
        for name, (size, mode) in shapes.items():
            db = bytearray(rng.getrandbits(8) for _ in range(size))
            db[MODE_BYTE] = mode
            self.variants[name] = {"db": bytes(db)}
        for name, variant in self.variants.items():
            folder = self.root / "setup" / name
            run = self.undisturbed(folder, name, None, ["update-db", "dump"])
            variant["flash"] = (folder / "ports" / f"COM{COM}.flash").read_bytes()
            variant["dump"] = (folder / "work" / "Dump.txt").read_bytes()
            if run[-1][0] != 0:
                raise SystemExit(f"soak: the undisturbed dump of database {name} failed")
        for db in self.variants:
            for flash in self.variants:
                folder = self.root / "setup" / f"{db}-on-{flash}"
                # Uploads last, as they change the flash the others read.
                order = sorted(COMMANDS, key=lambda command: command in UPLOADS)
                runs = self.undisturbed(folder, db, flash, order)
                for command, run in zip(order, runs):
                    self.baselines[(command, db, flash)] = run

    def write_inputs(self, work, db):
        work.mkdir(parents=True, exist_ok=True)
        (work / "CameraDB.sr").write_bytes(self.variants[db]["db"])
        for name, data in self.waves.items():
            (work / name).write_bytes(data)

    def undisturbed(self, folder, db, flash, commands):
        shutil.rmtree(folder, ignore_errors=True)
        self.write_inputs(folder / "work", db)
        device = Device(folder, flash and self.variants[flash]["flash"], UNDISTURBED)
        try:
            runs = []
            for command in commands:
                result = run_cli(folder, command, None, 60, len(runs))
                runs.append((result.status, result.out, result.messages))
            return runs
        finally:
            device.stop()

    def flash_name(self, flash):
        for name, variant in self.variants.items():
            if variant["flash"] == flash:
                return name
        return None

    # --- one session -----------------------------------------------------

    def plan(self, number):
        rng = random.Random(f"{self.seed}:{number}")
        habits = {
            "pace": rng.random() < 0.5,
            "pause_every": rng.choice([0, rng.randint(16, 3000)]),
            "pause_ms": rng.randint(20, 400),
            "lag_ms": rng.choice([0, rng.randint(10, 300)]),
            "wave_ms": rng.randint(20, 800),
        }
        fault = rng.choice(sorted(FAULTS)) if rng.random() < FAULT_ODDS else None
        db = rng.choice(sorted(self.variants))
        flash = rng.choice(sorted(self.variants))
        steps = []
        for _ in range(rng.randint(1, MAX_STEPS)):
            command = rng.choice(COMMANDS)
            odds = LONG_WAIT_STOP_ODDS if fault in LONG_WAIT_FAULTS else STOP_ODDS
            stop = None
            if rng.random() < odds:
                expected = self.expected_seconds(command, habits, db, None)
                if fault in LONG_WAIT_FAULTS:
                    expected += 4
                stop = (rng.choice([signal.SIGINT, signal.SIGTERM]),
                        rng.uniform(0.03, max(0.05, expected)))
            steps.append({"command": command, "stop": stop,
                          "gap": rng.choice([0, rng.uniform(0, 0.5)])})
        return {"habits": habits, "fault": fault, "db": db, "flash": flash, "steps": steps}

    def expected_seconds(self, command, habits, db, fault):
        """How long the command may take: the line time of its bytes, the
        device's pauses and lag, its wave test, and the waits its fault brings."""
        flash = max(len(v["flash"]) for v in self.variants.values())
        sent = {"update-db": len(self.variants[db]["db"]),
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

    def run_session(self, number):
        plan = self.plan(number)
        folder = self.root / f"session-{number}"
        shutil.rmtree(folder, ignore_errors=True)
        self.write_inputs(folder / "work", plan["db"])
        (folder / "work" / "Dump.txt").write_bytes(b"an earlier Dump.txt\n")
        started = time.monotonic()
        report = Report(number, describe(plan))
        device = Device(folder, self.variants[plan["flash"]]["flash"], device_options(plan))
        sent_total = 0
        ranges = []
        previous = None
        try:
            for index, step in enumerate(plan["steps"]):
                time.sleep(step["gap"])
                before = (folder / "work" / "Dump.txt").read_bytes()
                bound = 2 * self.expected_seconds(step["command"], plan["habits"], plan["db"],
                                                  plan["fault"]) + BOUND_MARGIN
                if step["stop"]:
                    bound = min(bound, step["stop"][1] + STOP_BOUND)
                result = run_cli(folder, step["command"], step["stop"], bound, index)
                ranges.append((sent_total, sent_total + len(result.sent), result))
                sent_total += len(result.sent)
                self.check_step(report, plan, index, step, result, before, previous)
                previous = (step, result)
                if not device.alive():
                    break  # the device hung up: nothing more reaches it
            if device.alive() and not device.took(sent_total, self.drain_bound(plan)):
                report.fail("the device never took all the tool's bytes")
            device.stop()
            if device.stuck:
                report.fail("the simulated device did not stop")
            self.check_device(report, ranges, device)
        finally:
            device.stop()
        report.seconds = time.monotonic() - started
        if report.ok:
            shutil.rmtree(folder, ignore_errors=True)
        else:
            report.folder = folder
        return report

    def drain_bound(self, plan):
        """How long the device may still be busy after the tool's last command:
        a dump it keeps streaming, then its read lag."""
        return 2 * self.expected_seconds("dump", plan["habits"], plan["db"], None) + BOUND_MARGIN

    def check_step(self, report, plan, index, step, result, before, previous):
        command = step["command"]
        fault = plan["fault"]
        where = f"step {index + 1} {command}"
        if step["stop"]:
            where += f" stopped by {signal.Signals(step['stop'][0]).name} at {step['stop'][1]:.2f} s"

        def fail(what):
            report.fail(f"{where}: {what}")

        if result.timed_out:
            fail(f"still running after its bound of {result.bound:.1f} s; killed")
            return
        work = result.folder / "work"
        dump_now = (work / "Dump.txt").read_bytes() if (work / "Dump.txt").exists() else None
        # What a dump read: uploads before it were stored before its frame was taken.
        flash = self.flash_name(result.flash) if command in DUMPS else None
        if command in DUMPS and flash is None and result.sent:
            fail("the device's flash holds neither database")
            return
        affected, fault_text = FAULTS.get(fault, (set(), None))
        baseline = self.baselines[(command, plan["db"], flash or plan["flash"])]
        stop_signal = step["stop"][0] if step["stop"] else None
        status, out, messages = result.status, result.out, result.messages

        # Exit status and messages.
        outcome = None
        if status < 0 and stop_signal == -status and (
                not result.sent or result.sent.endswith(EXIT_TOKEN)
                or (fault == "hang-up" and messages == [GONE])):
            # Killed by the signal before it could catch it, before it sent a
            # byte, or after it let it go again, its last session over (or
            # failed already: the device had hung up, and no line was left to
            # take the exit token).
            pass
        elif (fault == "hang-up" and index > 0 and not result.sent and status == 1
              and messages == PORT_GONE):
            pass  # the device hung up in an earlier step and is gone
        elif stop_signal and status == 128 + stop_signal:
            allowed = STOP_TEXTS[command] | ({fault_text} if command in affected else set())
            shown, successes = messages, SUCCESS_TEXTS
            if command == "verify-db" and messages[:1] == [DUMP_BOX]:
                # The dump was over, and said so, when the stop came; only the
                # comparison was not made. Dump.txt is checked below.
                shown, successes = messages[1:], SUCCESS_TEXTS - {DUMP_DONE}
            if any(not matches(m, allowed) for m in shown) or len(shown) > 2:
                outcome = f"stopped with {messages!r}"
            elif any(t in out for t in successes):
                outcome = "stopped, yet a success text was shown"
        elif command in affected:
            if status != 1 or len(messages) != 1 or not matches(messages[0], {fault_text}):
                outcome = f"exit {status} with {messages!r}, not 1 with the fault's message"
            elif any(t in out for t in SUCCESS_TEXTS):
                outcome = "failed, yet a success text was shown"
        elif (status, messages) != (baseline[0], baseline[2]):
            outcome = (f"exit {status} with {messages!r}, not as undisturbed: exit {baseline[0]} "
                       f"with {baseline[2]!r}")
        elif out != baseline[1]:
            at = next((i for i, pair in enumerate(zip(out, baseline[1])) if pair[0] != pair[1]),
                      min(len(out), len(baseline[1])))
            outcome = (f"exit {status} as undisturbed, but output line {at + 1} is "
                       f"{(out + [''])[at]!r}, not {(baseline[1] + [''])[at]!r}")
        if outcome:
            if (previous and previous[0]["command"] == "test-wave" and previous[1].status != 0
                    and status == 1 and messages == [NO_UPDATE_MODE]):
                ended = "stopped" if previous[1].stopped_by_signal() else "failed"
                report.known.append(f"{previous[0]['command']} {ended}")
            else:
                fail(outcome)

        # What went out last.
        line_lost = fault == "hang-up" or CANNOT_SEND in messages
        by_design = any(m in MID_STREAM_STOPS for m in messages) or status < 0
        if result.sent and not line_lost and not by_design and not result.sent.endswith(EXIT_TOKEN):
            fail("the exit token was not the last thing sent")

        # Dump.txt.
        if dump_now is None:
            fail("Dump.txt is gone")
        elif DUMP_DONE in out:
            if dump_now != self.variants[flash]["dump"]:
                fail("Dump.txt is not the undisturbed dump of the device's flash")
        elif any(DUMP_INCOMPLETE.fullmatch(m) for m in messages):
            received = int(next(DUMP_INCOMPLETE.fullmatch(m) for m in messages
                                if DUMP_INCOMPLETE.fullmatch(m)).group(1))
            lines = self.variants[flash]["dump"].splitlines(keepends=True)[:received]
            if dump_now != b"".join(lines):
                fail(f"Dump.txt is not the first {received} lines of the undisturbed dump")
        elif dump_now != before:
            fail("Dump.txt changed, though no dump succeeded")
        leftovers = sorted(set(os.listdir(work)) - set(WAVE_NAMES) - {"CameraDB.sr", "Dump.txt"})
        if leftovers:
            fail(f"files left behind: {', '.join(leftovers)}")
        if command == "update-db" and status == 0 and result.flash != \
                self.variants[plan["db"]]["flash"]:
            fail("succeeded, yet the device's flash does not hold the file")

    def check_device(self, report, ranges, device):
        """From the device's own notes: each command's bytes ended with the
        device out of update mode, and its flash holds a whole database."""
        events = device.events()
        for index, (start, end, result) in enumerate(ranges):
            if device.hung_up_before(end):
                break
            if any(m in MID_STREAM_STOPS for m in result.messages):
                # An upload stopped mid-stream leaves the device waiting for the
                # rest of its image, by design: the next command's tokens go
                # into it, and its state from here on is the image's.
                break
            states = [e for at, e in events if start < at <= end
                      and (e in ("entry", "exit") or e.startswith("dropped"))]
            if states and states[-1] == "entry":
                report.fail(f"step {index + 1} {result.command}: the device was left in update "
                            "mode")
        if not device.hung_up_before(float("inf")):
            if events and events[-1][1] == "stopped in update mode":
                report.fail("the device was in update mode at the end")
            if self.flash_name(device.flash()) is None:
                report.fail("the device's flash holds neither database at the end")


def matches(message, allowed):
    return any(message == a if isinstance(a, str) else a.fullmatch(message) for a in allowed
               if a is not None)


def describe(plan):
    h = plan["habits"]
    parts = ["paced" if h["pace"] else "unpaced"]
    if h["pause_every"]:
        parts.append(f"pause {h['pause_ms']} ms every {h['pause_every']} bytes")
    if h["lag_ms"]:
        parts.append(f"read lag {h['lag_ms']} ms")
    parts.append(f"fault {plan['fault']}" if plan["fault"] else "no fault")
    parts.append(f"CameraDB.sr {plan['db']} on flash {plan['flash']}")
    return ", ".join(parts)


def device_options(plan):
    h = plan["habits"]
    options = ["--wave-ms", str(h["wave_ms"])]
    if h["pace"]:
        options.append("--pace")
    if h["pause_every"]:
        options += ["--pause-every", str(h["pause_every"]), "--pause-ms", str(h["pause_ms"])]
    if h["lag_ms"]:
        options += ["--read-lag-ms", str(h["lag_ms"])]
    if plan["fault"]:
        options += ["--fault", plan["fault"]]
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
    """kvupdate-devicesim on a pseudo-terminal, linked as COM7 into the
    session's ports folder, noting what it takes in device.log."""

    def __init__(self, folder, flash, options):
        self.ports = folder / "ports"
        self.ports.mkdir(parents=True, exist_ok=True)
        self.flash_file = self.ports / f"COM{COM}.flash"
        if flash is not None:
            self.flash_file.write_bytes(flash)
        self.log = folder / "device.log"
        self.stuck = False
        with open(folder / "device.out", "wb") as out:
            self.process = subprocess.Popen(
                [str(SIM), "--ports", str(self.ports), "--com", str(COM), "--log", str(self.log)]
                + options, stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + DEVICE_START_BOUND
        while not (self.ports / f"COM{COM}").is_symlink():
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise SystemExit("soak: the simulated device did not start")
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


class CliResult:
    def __init__(self, folder, command, bound):
        self.folder = folder
        self.command = command
        self.bound = bound
        self.status = None
        self.out = []
        self.messages = []
        self.sent = b""
        self.timed_out = False
        self.flash = b""

    def stopped_by_signal(self):
        return self.status > 128


def run_cli(folder, command, stop, bound, index):
    """Runs `kvupdate-cli --trace --com 7 COMMAND` in the session's work
    folder, sends the stop when its moment comes, and kills it past `bound`."""
    result = CliResult(folder, command, bound)
    out_path = folder / f"step-{index + 1}.out"
    err_path = folder / f"step-{index + 1}.err"
    env = dict(os.environ, KVUPDATE_PORTS=str(folder / "ports"))
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        process = subprocess.Popen([str(CLI), "--trace", "--com", str(COM), command],
                                   cwd=folder / "work", stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL, env=env)
        started = time.monotonic()
        if stop:
            try:
                process.wait(stop[1])
            except subprocess.TimeoutExpired:
                process.send_signal(stop[0])
        try:
            process.wait(max(0.0, bound - (time.monotonic() - started)))
        except subprocess.TimeoutExpired:
            result.timed_out = True
            process.kill()
            process.wait()
    result.status = process.returncode
    result.out = out_path.read_text(errors="replace").splitlines()
    err_lines = err_path.read_text(errors="replace").splitlines()
    result.messages = [line for line in err_lines if not TRACE_LINE.match(line)]
    for line in err_lines:
        sent = TRACE_SENT.match(line)
        if sent:
            result.sent += bytes.fromhex(sent.group(1))
    flash_file = folder / "ports" / f"COM{COM}.flash"
    result.flash = flash_file.read_bytes() if flash_file.exists() else b""
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("sessions", nargs="?", type=int, default=300)
    parser.add_argument("seed", nargs="?", type=int,
                        default=int(os.environ.get("SOAK_SEED", random.randrange(1 << 31))))
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("SOAK_JOBS", 2 * (
        os.cpu_count() or 1))), help="sessions at once (SOAK_JOBS; default twice the cores)")
    parser.add_argument("--session", type=int, help="run only this session of the seed again")
    parser.add_argument("--folder", type=Path, default=REPO / "build" / "soak",
                        help="where sessions run; a failed session's folder is kept")
    args = parser.parse_args()
    for program in (CLI, SIM):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"soak: {program.relative_to(REPO)} is missing; run scripts/build.sh")

    root = args.folder / str(args.seed)
    shutil.rmtree(root, ignore_errors=True)
    root.mkdir(parents=True)
    soak = Soak(args.seed, root)
    soak.prepare()
    numbers = [args.session] if args.session else list(range(1, args.sessions + 1))
    print(f"soak: {len(numbers)} sessions, seed {args.seed}, {args.jobs} at once", flush=True)

    lock = threading.Lock()
    reports = []

    def one(number):
        report = soak.run_session(number)
        with lock:
            reports.append(report)
            for problem in report.problems:
                print(f"FAIL seed {args.seed} session {number} ({report.description}): {problem}",
                      flush=True)
            if report.folder:
                print(f"  kept {report.folder.relative_to(REPO)}", flush=True)

    started = time.monotonic()
    with ThreadPoolExecutor(args.jobs) as pool:
        for future in [pool.submit(one, n) for n in numbers]:
            future.result()
    wall = time.monotonic() - started

    failed = sum(1 for r in reports if not r.ok)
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
    if failed == 0:
        shutil.rmtree(root, ignore_errors=True)
    print(f"{len(reports) - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
