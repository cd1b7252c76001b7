"""Polling: items of each type read by the worker, values written back, pages and status."""
from __future__ import annotations

import struct

import pytest

import quenda
from conftest import wait_until
from quenda import Area

H, I, C, D = (Area.HOLDING_REGISTERS, Area.INPUT_REGISTERS, Area.COILS,
              Area.DISCRETE_INPUTS)


def started(channel: quenda.Channel) -> quenda.Channel:
    """channel opened and started, once every item holds a value read from the slave."""
    channel.open()
    channel.start()
    assert wait_until(lambda: all(item.valid for item in channel.items)), \
        [(item, item.state) for item in channel.items]
    return channel


def test_a_round_reads_each_type(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=10, retry_delay=0) as channel:
        items = {
            "float": channel.add_item(11, value_type="float"),
            "double": channel.add_item(13, value_type="double"),
            "uint16": channel.add_item(50),
            "int16": channel.add_item(10, I, value_type="int16"),
            "coil on": channel.add_item(9, C),
            "coil off": channel.add_item(10, C),
            "input": channel.add_item(21, D),
        }
        started(channel)
        values = {name: item.value for name, item in items.items()}
        assert values == {"float": pytest.approx(3.14159274), "double": 2.718281828459045,
                          "uint16": 50, "int16": 10010, "coil on": True, "coil off": False,
                          "input": True}
        assert items["uint16"].get_int16() == 50 and items["coil on"].get_uint16() == 255
        assert channel.online and channel.error_code == 0 and channel.error_count == 0
        assert channel.last_error is None and channel.cycle_time >= 0


def test_set_values_reach_the_slave(sim_port):
    written = {"uint16": 65535, "int16": -2, "float": 1.5, "double": -0.25, "bool": False}
    with quenda.tcp("127.0.0.1", sim_port, channel=11, retry_delay=0) as channel:
        items = {"uint16": channel.add_item(40), "int16": channel.add_item(41, value_type="int16"),
                 "float": channel.add_item(42, value_type="float"),
                 "double": channel.add_item(44, value_type="double"),
                 "bool": channel.add_item(12, C)}
        started(channel)
        for name, value in written.items():
            items[name].value = value
        assert wait_until(lambda: all(items[n].valid and items[n].value == v
                                      for n, v in written.items()))
        channel.stop()
        words = channel.read_holding_registers(40, 8)
        assert channel.read_coils(12, 1) == [False]
    assert words[:2] == [65535, 65534]
    assert struct.pack("<4H", *words[2:6])[:4] == struct.pack("<f", 1.5)
    assert struct.pack("<4H", *words[4:8]) == struct.pack("<d", -0.25)


def test_the_active_page_chooses_the_items(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=12, retry_delay=0) as channel:
        always = channel.add_item(30, page=0)
        first = channel.add_item(31, page=1)
        second = channel.add_item(32, page=2)
        channel.active_page = 2
        channel.open()
        channel.start()
        assert wait_until(lambda: always.valid and second.valid)
        assert channel.active_page == 2 and first.state == quenda.State.UNREAD
        channel.active_page = 1
        assert wait_until(lambda: first.valid) and first.value == 31


def test_a_failing_block_shows_in_the_status(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=13, timeout=0.1, retries=1,
                    retry_delay=0) as channel:
        channel.add_item(20, slave=2)
        channel.open()
        channel.start()
        assert wait_until(lambda: channel.error_count > 0)
        assert channel.error_code == 1120 and not channel.online
        assert channel.last_error.code == 1120
        assert channel.last_error.words == (
            "read block failed: no valid answer from slave 2 within 100 ms after 1 attempt "
            "(time-out, exception or malformed answer)")


@pytest.mark.parametrize("in_flight", [4, 16])
def test_blocks_in_flight_read_what_one_at_a_time_reads(sim_port, in_flight):
    # Seven blocks: runs of holding registers split by gaps, input registers and coils.
    runs = [(H, 1, 5), (H, 10, 14), (H, 20, 24), (H, 30, 130), (H, 200, 203), (I, 10, 12),
            (C, 1, 9)]

    def values(**keywords):
        with quenda.tcp("127.0.0.1", sim_port, channel=15, retry_delay=0,
                        **keywords) as channel:
            items = [channel.add_item(a, area) for area, first, last in runs
                     for a in range(first, last + 1)]
            started(channel)
            assert channel.error_count == 0
            return [item.value for item in items]

    one_at_a_time = values()
    assert one_at_a_time[120] == 10010  # input register 10
    assert values(in_flight=in_flight) == one_at_a_time


def test_in_flight_takes_1_to_16(sim_port):
    with quenda.tcp("127.0.0.1", sim_port, channel=15, in_flight=16) as channel:
        assert channel.get_option("in_flight") == 16
        for refused in (0, 17):
            with pytest.raises(ValueError, match="in_flight"):
                channel.set_options(in_flight=refused)
        assert channel.get_option("in_flight") == 16


def test_a_round_against_pymodbus(pymodbus):
    slave, device = pymodbus
    with quenda.serial(device, 115200, framing="ascii", channel=14, timeout=0.5,
                       retry_delay=0) as channel:
        joined = channel.add_item(10, value_type="float")
        register = channel.add_item(20, access=quenda.Access.REFRESH)
        coil = channel.add_item(6, C)
        started(channel)
        low, high = 1010, 1011  # the lower address holds the low word
        assert joined.value == struct.unpack("<f", struct.pack("<HH", low, high))[0]
        assert (register.value, coil.value) == (1020, True)
        register.value = 7
        assert wait_until(lambda: slave.area("registers")[19] == 7)
        assert wait_until(lambda: register.valid and register.value == 7)
