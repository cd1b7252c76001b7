"""The channel options as keyword arguments, against the library's own option exports."""
from __future__ import annotations

import re
import time

import pytest

import quenda
from conftest import SOURCE_DIR, running_sim
from quenda import options

HEADER = (SOURCE_DIR / "include" / "quenda.h").read_text(encoding="utf-8")
HEADER_NUMBERS = {name: int(value) for name, value in
                  re.findall(r"#define\s+(QUENDA_OPTION_\w+)\s+(\d+)", HEADER)}


def test_the_option_numbers_are_the_headers():
    wanted = {o.header: HEADER_NUMBERS.get(o.header) for o in options.OPTIONS.values()}
    assert options.NUMBERS == wanted, f"set NUMBERS in python/quenda/options.py to {wanted}"


def test_the_keywords_become_the_librarys_numbers_and_units(sim_port):
    library = quenda.library()
    channel = quenda.tcp("127.0.0.1", sim_port, channel=24, exceptions=True,
                         broadcast_delay=0.25, reconnect=2, reconnect_after=5,
                         tcp_framing="rtu")
    given = {"exceptions": 1, "broadcast_delay": 250, "reconnect": 2000, "reconnect_after": 5,
             "tcp_framing": 2}
    # What the library holds, in its own numbers and units: the keywords given, every other
    # option at the library's default.
    held = {name: library.QUENDA_GetOption(channel.number, options.number(name))
            for name in options.OPTIONS}
    assert held == {**options.DEFAULTS, **given}
    assert [channel.get_option(n) for n in ("exceptions", "broadcast_delay", "reconnect",
                                            "tcp_framing")] == [True, 0.25, 2.0, "rtu"]
    with pytest.raises(ValueError):
        channel.set_options(broadcast_delay=11)  # above the library's 10 s
    with pytest.raises(ValueError, match="'enc' is not one of 'tcp', 'ascii', 'rtu'"):
        channel.set_options(tcp_framing="enc")
    assert channel.get_option("broadcast_delay") == 0.25  # a refused value changes nothing
    channel.close()


@pytest.mark.parametrize("name, value", [
    ("exceptions", True), ("broadcast", True), ("broadcast_delay", 0.25), ("reconnect", 2.0),
    ("reconnect_after", 5), ("busy_pause", 0), ("idle_pause", 0.01), ("tcp_framing", "rtu"),
    ("tcp_framing", "ascii"),
])
def test_an_option_reads_back_as_set(sim_port, name, value):
    with quenda.tcp("127.0.0.1", sim_port, channel=21, **{name: value}) as channel:
        assert channel.get_option(name) == value


@pytest.mark.parametrize("framing", ["rtu", "ascii"])
def test_serial_framing_over_tcp_reaches_a_gateways_slave(framing):
    with running_sim("--tcp-framing", framing, "--slave", "17") as port, \
            quenda.tcp("127.0.0.1", port, channel=26, slave=17, tcp_framing=framing) as channel:
        channel.open()
        channel.write_register(30, 4242)
        assert channel.read_holding_registers(29, 3) == [29, 4242, 31]


def test_a_channel_made_again_starts_from_the_default_options(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=25, idle_pause=0, exceptions=False):
        pass
    with quenda.tcp("127.0.0.1", sim_port, channel=25) as channel:
        assert channel.get_option("idle_pause") == 0.001  # the library's
        assert channel.get_option("exceptions") is True  # the package's


def test_the_library_refuses_options_on_a_started_channel(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=22) as channel:
        channel.start()
        with pytest.raises(ValueError, match="refused"):
            channel.set_options(busy_pause=0)


def test_an_exception_answer_raises_at_once_with_the_slaves_code():
    # By default: without the exceptions option the refused read would wait 3 x 2 s.
    with running_sim("--exception", "2@10000:10001") as port, \
            quenda.tcp("127.0.0.1", port, channel=23, timeout=2, retries=3) as channel:
        channel.open()
        started = time.monotonic()
        with pytest.raises(quenda.QuendaError) as raised:
            channel.read_holding_registers(10000, 2)  # the addresses the simulator refuses
        assert time.monotonic() - started < 1
        assert channel.last_exception == (3, 2)
    error = raised.value
    assert (error.code, error.function, error.exception_code) == (4140, 3, 2)
    assert error.words == "the slave answered with an exception"
    assert str(error).endswith("(function 3, exception 2: illegal data address)")
