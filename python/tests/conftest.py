"""Peers for the package's tests: quenda-sim from the build tree and the pymodbus ASCII slave
of tests/fixtures behind a pseudo-terminal null modem. The build tree is QUENDA_BUILD_DIR
(default build/test), the library QUENDA_LIBRARY (default: that tree's src/libquenda.so)."""
from __future__ import annotations

import os
import re
import select
import subprocess
import sys
import threading
import time
import tty
from collections.abc import Iterator
from contextlib import contextmanager
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parents[1]
SOURCE_DIR = PYTHON_DIR.parent
BUILD_DIR = Path(os.environ.get("QUENDA_BUILD_DIR", SOURCE_DIR / "build" / "test")).resolve()
os.environ.setdefault("QUENDA_LIBRARY", str(BUILD_DIR / "src" / "libquenda.so"))
sys.path.insert(0, str(PYTHON_DIR))

SIM = BUILD_DIR / "tools" / "quenda-sim" / "quenda-sim"
POLL = BUILD_DIR / "tools" / "quenda-poll" / "quenda-poll"
PYMODBUS_SLAVE = SOURCE_DIR / "tests" / "fixtures" / "pymodbus_slave.py"
SYSTEM_PYTHON = "/usr/bin/python3"  # the interpreter with Debian's pymodbus


def stop_process(process: subprocess.Popen) -> None:
    """Ends a process the tests started: SIGTERM, then SIGKILL after 3 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=3)


@contextmanager
def running_sim(*options: str) -> Iterator[int]:
    """A static quenda-sim with these options on a free loopback port: the port."""
    process = subprocess.Popen([str(SIM), "--tcp", "--port", "0", "--static", *options],
                               stdout=subprocess.PIPE, text=True)
    try:
        line = process.stdout.readline()
        match = re.search(r"port (\d+)", line)
        assert match, f"quenda-sim said: {line!r}"
        yield int(match.group(1))
    finally:
        stop_process(process)


@pytest.fixture()
def sim_port() -> Iterator[int]:
    """A static quenda-sim on a free loopback port, slave 1."""
    with running_sim() as port:
        yield port


@pytest.fixture()
def free_port() -> int:
    """A loopback port where nothing listens (bound, then released)."""
    import socket  # pylint: disable=import-outside-toplevel

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NullModem:
    """Two pseudo-terminals whose master sides a thread joins: what is written to the device
    at path_a comes out of path_b and back."""

    def __init__(self) -> None:
        self._ends = [os.openpty() for _ in range(2)]
        for _, slave in self._ends:
            tty.setraw(slave)  # no echo: the relay would send every byte back
        self.path_a, self.path_b = (os.ttyname(slave) for _, slave in self._ends)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._relay, daemon=True)
        self._thread.start()

    def _relay(self) -> None:
        masters = [master for master, _ in self._ends]
        while not self._stop.is_set():
            ready, _, _ = select.select(masters, [], [], 0.02)
            for fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:  # nobody has that device open at the moment
                    time.sleep(0.002)
                    continue
                other = masters[1] if fd == masters[0] else masters[0]
                os.write(other, data)

    def close(self) -> None:
        self._stop.set()
        self._thread.join(timeout=3)
        for master, slave in self._ends:
            os.close(master)
            os.close(slave)


class PymodbusSlave:
    """tests/fixtures/pymodbus_slave.py as slave 1 in ASCII at 115200 baud on device; its
    coils and holding registers after every write are in its state file."""

    def __init__(self, device: str, state_file: Path) -> None:
        self.state_file = state_file
        self.process = subprocess.Popen([SYSTEM_PYTHON, str(PYMODBUS_SLAVE), device, "1",
                                         str(state_file)])

    def wait_ready(self, timeout: float = 15.0) -> None:
        deadline = time.monotonic() + timeout
        while not self.state_file.exists():
            assert self.process.poll() is None, "the pymodbus slave ended"
            assert time.monotonic() < deadline, "the pymodbus slave did not start"
            time.sleep(0.02)

    def area(self, name: str) -> list[int]:
        for line in self.state_file.read_text(encoding="ascii").splitlines():
            words = line.split()
            if words and words[0] == name:
                return [int(w) for w in words[1:]]
        return []


@pytest.fixture()
def pymodbus(tmp_path: Path) -> Iterator[tuple[PymodbusSlave, str]]:
    """A started pymodbus slave and the device path the master opens."""
    modem = NullModem()
    slave = PymodbusSlave(modem.path_b, tmp_path / "state")
    try:
        slave.wait_ready()
        yield slave, modem.path_a
    finally:
        stop_process(slave.process)
        modem.close()


def wait_until(condition, timeout: float = 5.0) -> bool:
    """Polls condition every 10 ms until it is true or timeout seconds have passed."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return condition()
