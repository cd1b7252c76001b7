"""Failures: QuendaError with the library's code and the words quenda-poll prints for it."""
from __future__ import annotations

import fcntl
import os
import subprocess
from collections.abc import Iterator

import pytest

import quenda
from conftest import POLL, PYTHON_DIR, SYSTEM_PYTHON


@pytest.fixture()
def channel(sim_port):
    """An open channel to quenda-sim that gives up after one attempt of 200 ms."""
    with quenda.tcp("127.0.0.1", sim_port, channel=6, timeout=0.2, retries=1) as ch:
        ch.open()
        yield ch


@pytest.mark.parametrize("call, code, words", [
    (lambda c: c.read_holding_registers(20, 2, slave=2), 4120,
     "no valid answer from slave 2 within 200 ms after 1 attempt "
     "(time-out, exception or malformed answer)"),
    (lambda c: c.read_holding_registers(1, 1, slave=248), 4101,
     "slave address outside 0..247"),
    (lambda c: c.read_input_registers(20, 0), 6104, "read quantity below 1"),
    (lambda c: c.write_registers(20, []), 5109,
     "single register data not 2 bytes (no register to write?)"),
    (lambda c: c.write_registers(20, [0] * 124), 5115,
     "register data does not match the byte count (too many registers: 124 or more)"),
    (lambda c: c.write_coils(20, [1] * 1969), 9113,
     "coil data does not match the byte count (too many coils: 1969 or more)"),
])
def test_a_failed_request_raises_its_code_and_words(channel, call, code, words):
    with pytest.raises(quenda.QuendaError) as raised:
        call(channel)
    assert (raised.value.code, raised.value.words) == (code, words)
    assert raised.value.exception_code is None
    assert str(raised.value).endswith(f"{code}: {words}")


def test_requests_on_a_closed_or_started_channel_are_refused(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=7) as ch:
        with pytest.raises(quenda.QuendaError) as closed:
            ch.read_discrete_inputs(1, 1)
        ch.open()
        ch.start()
        with pytest.raises(quenda.QuendaError) as started:
            ch.read_holding_registers(1, 1)
    assert str(closed.value) == ("read_discrete_inputs: 7004: read input status: "
                                 "the channel is not open (not connected)")
    assert started.value.code == 4005
    assert started.value.words == ("read holding registers: the channel is started "
                                   "(polling); direct requests are refused")


def test_a_refused_connection_raises_the_socket_error(free_port):
    channel = quenda.tcp("127.0.0.1", free_port, channel=8)
    with pytest.raises(quenda.QuendaError) as raised:
        channel.open(timeout=5)
    assert raised.value.code == 111
    assert raised.value.words == "connection refused: nothing listens on that port (ECONNREFUSED)"
    assert not channel.is_open


@pytest.fixture()
def locked_terminal() -> Iterator[str]:
    """A pseudo-terminal whose lock another program holds."""
    master, slave = os.openpty()
    holder = os.open(os.ttyname(slave), os.O_RDWR | os.O_NOCTTY)
    fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
    try:
        yield os.ttyname(slave)
    finally:
        for fd in (holder, slave, master):
            os.close(fd)


@pytest.mark.parametrize("device, reason", [
    ("{tmp}/ttyNone", "no such device"),
    ("{tmp}/file", "it is not a serial device"),
    ("{locked}", "in use by another program (it holds the device's lock)"),
])
def test_a_serial_device_that_cannot_be_opened_says_why(request, tmp_path, device, reason):
    (tmp_path / "file").write_text("", encoding="ascii")
    path = device.format(tmp=tmp_path, locked=request.getfixturevalue("locked_terminal")
                         if "locked" in device else "")
    with pytest.raises(ConnectionError) as raised:
        quenda.serial(path, channel=8).open()
    assert str(raised.value) == f"cannot open the serial device {path}: {reason}"


AS_NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
OPEN_AS_NOBODY = """
import sys
import quenda
try:
    quenda.serial(sys.argv[1]).open()
except ConnectionError as error:
    print(error)
"""


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to switch to the user nobody")
def test_a_device_without_permission_names_the_dialout_group():
    master, slave = os.openpty()  # root's, mode 620: nobody may not open it
    path = os.ttyname(slave)
    try:
        run = subprocess.run([*AS_NOBODY, SYSTEM_PYTHON, "-c", OPEN_AS_NOBODY, path],
                             capture_output=True, text=True, timeout=30, check=False,
                             env=dict(os.environ, PYTHONPATH=str(PYTHON_DIR)))
    finally:
        os.close(master)
        os.close(slave)
    if run.returncode != 0:
        pytest.skip(f"nobody cannot load the package or the library here: {run.stderr}")
    assert run.stdout.strip() == (
        f"cannot open the serial device {path}: no permission to open it (on Debian the "
        "user needs the dialout group: sudo adduser $USER dialout, then log in again)")


def test_the_reasons_are_the_ones_quenda_poll_gives(tmp_path, locked_terminal):
    for path in (str(tmp_path / "ttyNone"), locked_terminal):
        with pytest.raises(ConnectionError) as raised:
            quenda.serial(path, channel=8).open()
        assert poll_says("-m", "rtu", path) == f"quenda-poll: {raised.value}"


def test_leaving_with_stops_and_closes_even_after_an_error(sim_port):
    with pytest.raises(quenda.QuendaError):
        with quenda.tcp("127.0.0.1", sim_port, channel=9) as channel:
            channel.add_item(20)
            channel.open()
            channel.start()
            channel.read_holding_registers(20, 1)  # refused: the channel is started
    assert not channel.started and not channel.is_open
    assert len(channel.items) == 1  # closing keeps the items


def poll_says(*args: str) -> str:
    """The line quenda-poll prints for a failure."""
    run = subprocess.run([str(POLL), "--once", *args], capture_output=True, text=True,
                         timeout=30, check=False)
    assert run.returncode == 1, run.stderr
    return run.stderr.splitlines()[-1]


def test_the_words_are_the_ones_quenda_poll_prints(sim_port, free_port, channel):
    with pytest.raises(quenda.QuendaError) as no_answer:
        channel.read_holding_registers(1, 1, slave=2)
    with pytest.raises(quenda.QuendaError) as refused:
        quenda.tcp("127.0.0.1", free_port, channel=8).open()
    assert poll_says("-a", "2", "-o", "0.2", "-n", "1", "-p", str(sim_port), "127.0.0.1") == \
        f"quenda-poll: {no_answer.value.code}: {no_answer.value.words}"
    assert poll_says("-p", str(free_port), "127.0.0.1") == \
        f"quenda-poll: {refused.value.code}: {refused.value.words}"


@pytest.mark.parametrize("code, words", [
    (0, "success"),
    (-1, "channel number outside 0..254"),
    (1120, "read block failed: no valid answer from the slave within the time-out after every "
           "attempt (time-out, exception or malformed answer)"),
    (2005, "write block: the area cannot be written (discrete inputs, input registers)"),
    (4140, "the slave answered with an exception"),
    (8002, "read coil status: answer with more than one data byte for 8 or fewer bits"),
    (5003, "write holding registers: negative quantity"),
    (12, "socket error: Cannot allocate memory"),
    (3000, "unknown code"),
])
def test_codes_without_a_request_have_words_too(code, words):
    assert quenda.describe(code) == words
