"""Wrong types and impossible values raise TypeError or ValueError before any call reaches
the library (a value that does not fit its C argument would otherwise be cut silently)."""
from __future__ import annotations

import inspect
import re
import subprocess
from pathlib import Path

import pytest

import quenda
import quenda.channel
from conftest import POLL, SIM
from quenda import Area


class Spy:
    """The library, recording the name of every export called through it."""

    def __init__(self, real) -> None:
        self._real = real
        self.calls: list[str] = []

    def __getattr__(self, name: str):
        function = getattr(self._real, name)

        def call(*args):
            self.calls.append(name)
            return function(*args)

        return call


@pytest.fixture()
def spy(monkeypatch) -> Spy:
    recorder = Spy(quenda.library())
    monkeypatch.setattr(quenda.channel, "library", lambda: recorder)
    return recorder


@pytest.mark.parametrize("make, error", [
    (lambda: quenda.Channel(255), ValueError),
    (lambda: quenda.Channel(-1), ValueError),
    (lambda: quenda.Channel(1.0), TypeError),
    (lambda: quenda.Channel(True), TypeError),
    (lambda: quenda.Channel(0, slave=248), ValueError),
    (lambda: quenda.tcp("127.0.0.1", 70000), ValueError),
    (lambda: quenda.tcp("127.0.0.1", "502"), TypeError),
    (lambda: quenda.tcp(b"127.0.0.1"), TypeError),
    (lambda: quenda.tcp("127.0.0.1", channel=300), ValueError),
    (lambda: quenda.tcp("127.0.0.1", timeout="1"), TypeError),
    (lambda: quenda.tcp("127.0.0.1", timeout=-1), ValueError),
    (lambda: quenda.tcp("127.0.0.1", retries=1.5), TypeError),
    (lambda: quenda.tcp("127.0.0.1", no_such_option=1), TypeError),
    (lambda: quenda.serial("/dev/null", parity="x"), ValueError),
    (lambda: quenda.serial("/dev/null", stop_bits=3), ValueError),
    (lambda: quenda.serial("/dev/null", data_bits=8.0), TypeError),
    (lambda: quenda.serial(1.5), TypeError),
    (lambda: quenda.serial("/dev/null", framing="tcp"), ValueError),
])
def test_bad_settings_never_reach_the_library(spy, make, error):
    with pytest.raises(error):
        make()
    assert spy.calls == []


@pytest.mark.parametrize("call, error", [
    (lambda c: c.read_holding_registers(1, 2.0), TypeError),
    (lambda c: c.read_holding_registers(1, 40000), ValueError),
    (lambda c: c.read_input_registers(70000, 1), ValueError),
    (lambda c: c.read_coils("1", 1), TypeError),
    (lambda c: c.read_discrete_inputs(1, True), TypeError),
    (lambda c: c.read_coils(1, -1), ValueError),
    (lambda c: c.read_holding_registers(1, 1, slave="1"), TypeError),
    (lambda c: c.write_registers(1, [70000]), ValueError),
    (lambda c: c.write_registers(1, [-1]), ValueError),
    (lambda c: c.write_registers(1, [1.5]), TypeError),
    (lambda c: c.write_registers(1, "ab"), TypeError),
    (lambda c: c.write_registers(1, 5), TypeError),
    (lambda c: c.write_coils(1, ["on"]), TypeError),
    (lambda c: c.write_coils(1, [1, 2]), ValueError),  # a register value given to coils
    (lambda c: c.write_coil(1, 255), ValueError),
    (lambda c: c.write_coil(1, None), TypeError),
    (lambda c: c.write_register(1, 65536), ValueError),
    (lambda c: c.read_holding_registers(40001, 1), ValueError),  # an mbpoll-style address
    (lambda c: c.read_coils(0, 1), ValueError),
    (lambda c: c.write_register(10001, 1), ValueError),
    (lambda c: c.items[1].set_uint16(5), ValueError),  # input registers cannot be written
    (lambda c: setattr(c.items[2], "value", True), ValueError),  # nor discrete inputs
    (lambda c: c.items[3].set_bool(2), ValueError),
    (lambda c: c.add_item(1.0), TypeError),
    (lambda c: c.add_item(10001), ValueError),
    (lambda c: c.add_item(10000, value_type="float"), ValueError),
    (lambda c: c.add_item(1, Area.COILS, value_type="float"), ValueError),
    (lambda c: c.add_item(1, value_type="int128"), ValueError),
    (lambda c: c.add_item(1, 5), ValueError),
    (lambda c: c.add_item(1, page=-1), ValueError),
    (lambda c: setattr(c, "active_page", 40000), ValueError),
    (lambda c: c.set_trace(5), TypeError),
    (lambda c: c.items[0].set_uint16(-1), ValueError),
    (lambda c: c.items[0].set_int16(40000), ValueError),
    (lambda c: c.items[0].set_float("1"), TypeError),
    (lambda c: c.items[0].set_bool(None), TypeError),
])
def test_bad_arguments_never_reach_the_library(spy, call, error):
    channel = quenda.Channel(9)
    channel.clear_items()
    for area in (Area.HOLDING_REGISTERS, Area.INPUT_REGISTERS, Area.DISCRETE_INPUTS,
                 Area.COILS):
        channel.add_item(1, area)
    spy.calls.clear()
    with pytest.raises(error):
        call(channel)
    assert spy.calls == []


def test_a_getter_the_items_do_not_allow_says_why(spy):
    channel = quenda.Channel(9)
    channel.clear_items()
    register = channel.add_item(1)
    with pytest.raises(ValueError, match="2 holding register items with consecutive"):
        register.get_float()  # a single register: the library refuses


def test_the_messages_name_what_the_library_takes():
    channel = quenda.Channel(9)
    channel.clear_items()
    readonly = channel.add_item(1, Area.INPUT_REGISTERS)
    for call, message in [
            (lambda: channel.read_holding_registers(40001, 1), "address 40001 is outside 1..10000"),
            (lambda: channel.write_coil(1, 2), "coil value 2 is neither 0 nor 1"),
            (lambda: readonly.set_uint16(1), "item 0 cannot be written: input registers are "
                                             "read-only")]:
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value).startswith(message)


def test_serial_lines_default_to_the_tools_parity():
    def default_parity(tool: Path) -> str:
        help_text = subprocess.run([str(tool), "--help"], capture_output=True, text=True,
                                   timeout=10, check=False).stdout
        match = re.search(r"--parity P\s+(\w+) \(default\)|--parity P.*\(default (\w+)",
                          help_text)
        assert match, help_text
        return match.group(1) or match.group(2)

    python_default = inspect.signature(quenda.serial).parameters["parity"].default
    assert default_parity(POLL) == default_parity(SIM) == python_default == "even"
