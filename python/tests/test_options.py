"""The channel options as keyword arguments. Against a library without QUENDA_SetOption the
options are refused before anything changes; the tests of their effect run once the library
has them."""
from __future__ import annotations

import re
import time

import pytest

import quenda
import quenda.channel
from conftest import SOURCE_DIR, running_sim
from quenda import options

HEADER = (SOURCE_DIR / "include" / "quenda.h").read_text(encoding="utf-8")
HEADER_NUMBERS = {name: int(value) for name, value in
                  re.findall(r"#define\s+(QUENDA_OPTION_\w+)\s+(\d+)", HEADER)}
HAS_EXPORTS = all(hasattr(quenda.library(), name) for name in
                  ("QUENDA_SetOption", "QUENDA_GetOption", "QUENDA_GetLastException"))
needs_options = pytest.mark.skipif(not HAS_EXPORTS or not options.NUMBERS,
                                   reason="the library or the package has no channel options")


@pytest.mark.skipif(not HEADER_NUMBERS, reason="include/quenda.h defines no options yet")
def test_the_option_numbers_are_the_headers():
    wanted = {o.header: HEADER_NUMBERS.get(o.header) for o in options.OPTIONS.values()}
    assert options.NUMBERS == wanted, f"set NUMBERS in python/quenda/options.py to {wanted}"


@pytest.mark.skipif(HAS_EXPORTS and bool(options.NUMBERS), reason="the options exist")
def test_options_that_do_not_exist_yet_are_refused_up_front(sim_port):
    channel = quenda.tcp("127.0.0.1", sim_port, channel=20, retries=2)
    channel.open()
    with pytest.raises(NotImplementedError):
        quenda.tcp("127.0.0.1", sim_port, channel=20, exceptions=True)
    assert channel.is_open  # the refused call did not reset the channel
    channel.close()


class OptionStore:
    """Stands in for the option exports of a newer library: the real one for everything
    else, SetOption/GetOption over a dict, a fixed last exception and error code."""

    def __init__(self, real, refuse: set[int]) -> None:
        self._real = real
        self.stored: dict[int, int] = {}
        self._refuse = refuse

    def QUENDA_SetOption(self, channel, option, value):  # pylint: disable=invalid-name
        if option in self._refuse:
            return 0
        self.stored[option] = value
        return 1

    def QUENDA_GetOption(self, channel, option):  # pylint: disable=invalid-name
        return self.stored.get(option, -1)

    def QUENDA_GetLastException(self, channel):  # pylint: disable=invalid-name
        return 0x0302

    def QUENDA_ErrorCode(self, channel):  # pylint: disable=invalid-name
        return 1140

    def __getattr__(self, name):
        return getattr(self._real, name)


def test_the_keywords_become_the_librarys_numbers_and_units(monkeypatch, sim_port):
    numbers = {o.header: 100 + i for i, o in enumerate(options.OPTIONS.values())}
    store = OptionStore(quenda.library(), refuse={numbers["QUENDA_OPTION_BUSY_PAUSE"]})
    monkeypatch.setattr(options, "NUMBERS", numbers)
    monkeypatch.setattr(quenda.channel, "library", lambda: store)
    channel = quenda.tcp("127.0.0.1", sim_port, channel=24, exceptions=True,
                         broadcast_delay=0.25, reconnect=2, reconnect_after=5,
                         tcp_framing="rtu")
    # Every option first goes back to its default (the channel may have been used before),
    # then the keywords are stored.
    expected = {numbers[o.header]: options.DEFAULTS[name]
                for name, o in options.OPTIONS.items() if name != "busy_pause"}
    expected.update({100: 1, 102: 250, 103: 2000, 104: 5, 108: 2})
    assert store.stored == expected
    assert [channel.get_option(n) for n in ("exceptions", "broadcast_delay", "reconnect",
                                            "tcp_framing")] == [True, 0.25, 2.0, "rtu"]
    with pytest.raises(ValueError, match="refused busy_pause=0"):
        channel.set_options(busy_pause=0)
    with pytest.raises(ValueError):
        channel.set_options(broadcast_delay=11)  # above the library's 10 s
    with pytest.raises(ValueError, match="'enc' is not one of 'tcp', 'ascii', 'rtu'"):
        channel.set_options(tcp_framing="enc")
    error = channel.last_error
    assert (error.code, error.function, error.exception_code) == (1140, 3, 2)
    assert error.words == "read block failed: the slave answered with an exception"


@needs_options
@pytest.mark.parametrize("name, value", [
    ("exceptions", True), ("broadcast", True), ("broadcast_delay", 0.25), ("reconnect", 2.0),
    ("reconnect_after", 5), ("busy_pause", 0), ("idle_pause", 0.01), ("tcp_framing", "rtu"),
    ("tcp_framing", "ascii"),
])
def test_an_option_reads_back_as_set(sim_port, name, value):
    with quenda.tcp("127.0.0.1", sim_port, channel=21, **{name: value}) as channel:
        assert channel.get_option(name) == value


@needs_options
@pytest.mark.parametrize("framing", ["rtu", "ascii"])
def test_serial_framing_over_tcp_reaches_a_gateways_slave(framing):
    with running_sim("--tcp-framing", framing, "--slave", "17") as port, \
            quenda.tcp("127.0.0.1", port, channel=26, slave=17, tcp_framing=framing) as channel:
        channel.open()
        channel.write_register(30, 4242)
        assert channel.read_holding_registers(29, 3) == [29, 4242, 31]


@needs_options
def test_a_channel_made_again_starts_from_the_default_options(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=25, idle_pause=0, exceptions=False):
        pass
    with quenda.tcp("127.0.0.1", sim_port, channel=25) as channel:
        assert channel.get_option("idle_pause") == 0.001  # the library's
        assert channel.get_option("exceptions") is True  # the package's


@needs_options
def test_the_library_refuses_options_on_a_started_channel(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=22) as channel:
        channel.start()
        with pytest.raises(ValueError, match="refused"):
            channel.set_options(busy_pause=0)


@needs_options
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
