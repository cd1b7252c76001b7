#!/usr/bin/env python3
"""quenda-poll.exe under Wine against quenda-sim on Linux: one session a run.

usage: poll_sessions.py --prefix WINEPREFIX --poll EXE --sim SIM --com N SESSION

The simulator (built for Linux) serves loopback TCP, or a pseudo-terminal linked as COM<N>
of the prefix; the tool runs as a user runs it, through tests/win/wine_run.sh, its output
a pipe (so the plain lines, not the table). A request of its own (-1) waits for no line
event, so the serial session needs no terminal shim.
"""
import argparse
import os
import re
import select
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "wine_run.sh")
# Addresses the simulator refuses with exception 2; its other holding registers hold
# their address (--static).
SIM_ARGS = ["--slave", "1", "--static", "--exception", "2@100:199"]


class Simulator:
    """quenda-sim on a free loopback port (or the one given), or on a new pseudo-terminal."""

    def __init__(self, *, rtu=False, port=0, extra=()):
        line_args = ["--rtu"] if rtu else ["--tcp", "--port", str(port)]
        self.proc = subprocess.Popen([ARGS.sim, *line_args, *SIM_ARGS, *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.output = ""
        first = self.read_until(r"\n", 5)
        found = re.search(r"port ([0-9]+)" if not rtu else r"on (/\S+) ", first)
        if not found:
            raise RuntimeError(f"quenda-sim did not start: {first!r}")
        self.port = int(found.group(1)) if not rtu else 0
        self.device = found.group(1) if rtu else ""

    def read_until(self, pattern, seconds):
        end = time.monotonic() + seconds
        while not re.search(pattern, self.output) and time.monotonic() < end:
            if select.select([self.proc.stdout], [], [], 0.05)[0]:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                self.output += chunk.decode(errors="replace")
        return self.output

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(2)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Poll:
    """quenda-poll.exe running in the background, its output read as it comes."""

    def __init__(self, args):
        self.proc = subprocess.Popen(["sh", WINE_RUN, ARGS.prefix, ARGS.poll, *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = self.err = ""

    def _pump(self, timeout):
        streams = [s for s in (self.proc.stdout, self.proc.stderr) if not s.closed]
        for stream in select.select(streams, [], [], timeout)[0] if streams else []:
            chunk = os.read(stream.fileno(), 4096)
            if not chunk:
                stream.close()
            text = chunk.decode(errors="replace").replace("\r\n", "\n")
            if stream is self.proc.stdout:
                self.out += text
            else:
                self.err += text

    def wait_for(self, pattern, seconds, start=0):
        """The offset just past pattern in the output from start on, or None in time."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = re.compile(pattern).search(self.out, start)
            if found:
                return found.end()
            self._pump(0.05)
        return None

    def finish(self, seconds):
        """The exit status, with all the output read; None if it ran on past seconds."""
        end = time.monotonic() + seconds
        while time.monotonic() < end and not (self.proc.stdout.closed and self.proc.stderr.closed):
            self._pump(0.05)
        try:
            return self.proc.wait(max(end - time.monotonic(), 0.1))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None


def tcp(sim, *args):
    return [*args, "127.0.0.1", "-p", str(sim.port)]


def expect(poll, status, out, err, seconds=20):
    code = poll.finish(seconds)
    problems = []
    if code != status:
        problems.append(f"exit status {code}, wanted {status}")
    if not re.search(out, poll.out):
        problems.append(f"standard output lacks /{out}/")
    if not re.search(err, poll.err):
        problems.append(f"standard error lacks /{err}/")
    if problems:
        problems.append(f"it wrote:\n{poll.out}{poll.err}")
    return problems


# One-shot sessions: (the tool's arguments around the simulator, status, stdout, stderr).
ONE_SHOTS = {
    "read": [(lambda s: tcp(s, "-1", "-r", "20", "-c", "2"), 0, r"^\[20\]: 20\n\[21\]: 21\n$", "")],
    "write": [
        (lambda s: tcp(s, "-r", "500", "-T", "int16") + ["7", "-8"], 0,
         r"^wrote 2 registers from address 500 of slave 1\n$", ""),
        (lambda s: tcp(s, "-1", "-r", "500", "-c", "2", "-T", "int16"), 0,
         r"^\[500\]: 7\n\[501\]: -8\n$", ""),
    ],
    "exception": [(lambda s: tcp(s, "-1", "-r", "150"), 1, r"^$",
                   r"quenda-poll: 4140: exception 2: illegal data address from slave 1 "
                   r"\(function 3\)\n")],
    # Values of 64 bits (a 32-bit long on Windows), a wire address past 10000, what the
    # device says about itself.
    "devices": [
        (lambda s: tcp(s, "-q", "-B", "-t", "4:int64", "-r", "600") + ["--", "-5000000000"], 0,
         r"^$", ""),
        (lambda s: tcp(s, "-1", "-B", "-t", "4:int64", "-r", "600"), 0,
         r"^\[600\]: -5000000000\n$", ""),
        (lambda s: tcp(s, "-q", "-t", "4:uint64", "-r", "610") + ["18446744073709551615"], 0, r"^$", ""),
        (lambda s: tcp(s, "-1", "-t", "4:hex", "-r", "610", "-c", "4"), 0,
         r"^(\[61[0-3]\]: 0xFFFF\n){4}$", ""),
        (lambda s: tcp(s, "-1", "-r", "40001"), 0, r"^\[40001\]: 40001\n$", ""),
        (lambda s: tcp(s, "-u"), 0, r"^data: 01 FF .*\nSlaveId: 0x01\nRunIndicator: on\n", ""),
        (lambda s: tcp(s, "-q", "--identify"), 0, r"^VendorName: QUENDA\nProductCode: quenda-sim\n", ""),
    ],
    "simulate-refused": [(lambda s: ["--simulate"], 1, r"^$",
                          r"--simulate is not available on Windows \(quenda-sim runs on Linux only\)")],
}


def one_shots(steps):
    sim = Simulator()
    try:
        problems = []
        for make_args, status, out, err in steps:
            args = make_args(sim)
            problems += [f"{' '.join(args)}: {p}" for p in expect(Poll(args), status, out, err)]
        return problems
    finally:
        sim.stop()


def live():
    """A live poll for 2 s: a line per cycle of -l 200, ended by --duration on time."""
    sim = Simulator()
    try:
        started = time.monotonic()
        poll = Poll(tcp(sim, "-r", "20", "-c", "2", "-l", "200", "--duration", "2"))
        problems = expect(poll, 0, r"on-line, no error, errors 0, cycle [0-9]+ ms: \[20\] 20 \[21\] 21\n",
                          r"connected\n")
        took = time.monotonic() - started
        lines = poll.out.count(": [20] 20 [21] 21\n")
        if not 5 <= lines <= 12:
            problems.append(f"{lines} lines in 2 s of -l 200:\n{poll.out}")
        if took > 15:  # bounds a hang, with Wine's start on a loaded machine
            problems.append(f"--duration 2 took {took:.1f} s")
        return problems
    finally:
        sim.stop()


def reconnect():
    """The simulator is stopped and started again on its port: polled again by itself."""
    sim = Simulator()
    poll = Poll(tcp(sim, "-r", "20", "-l", "100", "--duration", "20"))
    try:
        seen = poll.wait_for(r" on-line, no error, .*: \[20\] 20\n", 10)
        if seen is None:
            return [f"never on-line:\n{poll.out}{poll.err}"]
        port = sim.port
        sim.stop()
        outage = poll.wait_for(r" off-line, ", 5, seen)
        if outage is None:
            return [f"the stopped simulator was not noticed:\n{poll.out}"]
        sim = Simulator(port=port)
        # Within the reconnection interval (1 s) and some more.
        if poll.wait_for(r" on-line, .*: \[20\] 20\n", 5, outage) is None:
            return [f"not on-line again after the restart:\n{poll.out}"]
        poll.proc.send_signal(signal.SIGINT)
        return expect(poll, 0, "", r"quenda-poll: stopping \(Ctrl-C again ends at once\)\n", 10)
    finally:
        poll.finish(1)
        sim.stop()


def ctrl_c():
    """Ctrl-C (Wine hands SIGINT to the console's control handler) abandons a request
    that waits for a slave that never answers (3 x 5 s)."""
    sim = Simulator(extra=["--log", "--drop", "1"])
    try:
        poll = Poll(tcp(sim, "-1", "-o", "5", "-n", "3"))
        if "dropped" not in sim.read_until("dropped", 10):
            return [f"no request reached the simulator:\n{poll.err}"]
        started = time.monotonic()
        poll.proc.send_signal(signal.SIGINT)
        problems = expect(poll, 1, r"^$", r"quenda-poll: stopping \(Ctrl-C again ends at once\)\n"
                          r"(.|\n)*quenda-poll: stopped before the answer came\n", 5)
        if time.monotonic() - started > 2:
            problems.append(f"Ctrl-C took {time.monotonic() - started:.1f} s to end the request")
        return problems
    finally:
        sim.stop()


def link_com(target):
    link = os.path.join(ARGS.prefix, "dosdevices", f"com{ARGS.com}")
    if os.path.lexists(link):
        os.unlink(link)
    if target:
        os.symlink(target, link)


def serial():
    """A one-shot read over the COM port, named as a user writes it; a name that no port
    has. A fresh pseudo-terminal for each: Wine sets the line of one that a former Wine
    process has set up before only with an error (tcsetattr: invalid argument)."""
    com = ARGS.com
    reads = [(name, 0, r"^\[20\]: 20\n\[21\]: 21\n$", "") for name in (f"COM{com}", str(com), f"\\\\.\\COM{com}")]
    missing = (f"COM{com}9", 1, r"^$", rf"cannot open the serial device COM{com}9: no such port")
    problems = []
    for name, status, out, err in reads + [missing]:
        sim = Simulator(rtu=True)
        link_com(sim.device)
        try:
            # 3 s an attempt: Wine's overlapped COM transfer can hold a frame back for
            # seconds on a loaded machine. For the same reason the tool may take longer than
            # 20 s to start and finish there (it did once on two busy cores).
            poll = Poll(["-m", "rtu", "-1", "-o", "3", "-r", "20", "-c", "2", name])
            problems += [f"{name}: {p}" for p in expect(poll, status, out, err, seconds=45)]
        finally:
            link_com("")
            sim.stop()
    return problems


SESSIONS = {name: (lambda steps=steps: one_shots(steps)) for name, steps in ONE_SHOTS.items()}
SESSIONS.update({"live": live, "reconnect": reconnect, "ctrl-c": ctrl_c, "serial": serial})


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--prefix", "--poll", "--sim"):
        parser.add_argument(option, required=True)
    parser.add_argument("--com", type=int, required=True)
    parser.add_argument("session", choices=sorted(SESSIONS))
    ARGS = parser.parse_args()
    problems = SESSIONS[ARGS.session]()
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
