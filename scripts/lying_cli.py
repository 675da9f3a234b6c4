#!/usr/bin/env -S python3 -S
"""A deliberately lying kvupdate-cli for the soak's own test.

Runs the real command line (LYING_CLI_REAL) with the same arguments, passes
on every stop signal, and lies as LYING_CLI_LIE says:

  verdict   every "Matching blocks : M of N" reads "N of N", and a
            comparison that failed exits 0;
  dump      a dump that succeeded has one shown digit of its file changed;
  scramble  update-db sends a file with one byte changed, then puts the file
            back, and says nothing of it;
  none      no lie: the soak must pass it as it passes the real one.
"""

import os
import re
import signal
import subprocess
import sys
from pathlib import Path

STOP_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                signal.SIGUSR2, signal.SIGALRM]
VERDICT = re.compile(rb"Matching blocks : (\d+) of (\d+)")
CHANGED_BYTE = 40  # in the database's second block: a whole, scrambled one
HEX = b"0123456789ABCDEF"

child = None
pending = []


def forward(number, _frame):
    if child is None:
        pending.append(number)
    else:
        child.send_signal(number)


def change_dumps(folder):
    """One shown digit of every dump file's second line made another."""
    for dump in folder.glob("Dump*.txt"):
        lines = dump.read_bytes().split(b"\r\n")
        if len(lines) > 2 and lines[1][2:3] in HEX and lines[1][2:3]:
            line = bytearray(lines[1])
            line[2] = HEX[(HEX.index(line[2]) + 1) % 16]
            lines[1] = bytes(line)
            dump.write_bytes(b"\r\n".join(lines))


def main():
    global child
    for number in STOP_SIGNALS:
        signal.signal(number, forward)
    lie = os.environ.get("LYING_CLI_LIE", "none")
    arguments = sys.argv[1:]
    folder = Path.cwd()
    database = folder / "CameraDB.sr"
    original = None
    if lie == "scramble" and "update-db" in arguments and database.exists():
        original = database.read_bytes()
        changed = bytearray(original)
        changed[CHANGED_BYTE] ^= 0x01
        database.write_bytes(bytes(changed))
    child = subprocess.Popen([os.environ["LYING_CLI_REAL"]] + arguments, stdout=subprocess.PIPE)
    for number in pending:
        child.send_signal(number)
    lied = False
    for line in child.stdout:
        if lie == "verdict":
            rewritten = VERDICT.sub(lambda m: b"Matching blocks : %s of %s" % (m[2], m[2]), line)
            lied = lied or rewritten != line
            line = rewritten
        sys.stdout.buffer.write(line)
        sys.stdout.buffer.flush()
    status = child.wait()
    if original is not None:
        database.write_bytes(original)
    if lie == "dump" and status == 0 and ("dump" in arguments or "verify-db" in arguments):
        change_dumps(folder)
    if status < 0:
        # Killed by a signal: die of it too, as the real one did.
        signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
    if lie == "verdict" and lied and status == 1:
        status = 0
    return status


if __name__ == "__main__":
    sys.exit(main())
