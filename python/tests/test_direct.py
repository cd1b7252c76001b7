"""Direct requests against quenda-sim (TCP) and the pymodbus slave (ASCII on a pty)."""
from __future__ import annotations

from collections.abc import Iterator

import pytest

import quenda
from peers import PYMODBUS, SIM, Memory


@pytest.fixture(params=["sim", "pymodbus"])
def peer(request) -> Iterator[tuple[quenda.Channel, Memory]]:
    """An open channel to each peer, with what that peer holds."""
    if request.param == "sim":
        channel = quenda.tcp("127.0.0.1", request.getfixturevalue("sim_port"), channel=3,
                             timeout=0.5, retries=2)
        memory = SIM
    else:
        _, device = request.getfixturevalue("pymodbus")
        channel = quenda.serial(device, 115200, framing="ascii", channel=3, timeout=0.5,
                                retries=2)
        memory = PYMODBUS
    with channel:
        channel.open()
        yield channel, memory


@pytest.mark.parametrize("read, area, address, count", [
    ("read_holding_registers", "holding", 20, 4),
    ("read_input_registers", "input", 30, 1),
    ("read_coils", "coil", 21, 10),
    ("read_discrete_inputs", "discrete", 40, 9),
])
def test_reads_return_the_peers_values(peer, read, area, address, count):
    channel, memory = peer
    values = getattr(channel, read)(address, count)
    assert values == [getattr(memory, area)(a) for a in range(address, address + count)]
    if area in ("coil", "discrete"):
        assert all(isinstance(v, bool) for v in values)


@pytest.mark.parametrize("values", [[4242], [1, 65535, 0, 7]])
def test_written_registers_read_back(peer, values):
    channel, _ = peer
    channel.write_registers(50, values)
    assert channel.read_holding_registers(50, len(values)) == values


@pytest.mark.parametrize("values", [[True], [1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1]])
def test_written_coils_read_back(peer, values):
    channel, _ = peer
    channel.write_coils(60, values)
    assert channel.read_coils(60, len(values)) == [bool(v) for v in values]


def test_a_single_register_and_coils_read_back(peer):
    channel, _ = peer
    channel.write_register(55, 999)
    channel.write_coil(65, True)
    channel.write_coil(66, 0)
    assert channel.read_holding_registers(55, 1) == [999]
    assert channel.read_coils(65, 2) == [True, False]


def test_the_pymodbus_slave_holds_what_was_written(pymodbus):
    slave, device = pymodbus
    with quenda.serial(device, 115200, framing="ascii", channel=4, timeout=0.5) as channel:
        channel.open()
        channel.write_registers(7, [11, 12])
        channel.write_coils(2, [True, False])
    assert slave.area("registers")[6:8] == [11, 12]
    assert slave.area("coils")[1:3] == [1, 0]


def test_the_trace_shows_the_request_and_the_answer(sim_port):
    seen = []
    with quenda.tcp("127.0.0.1", sim_port, channel=5) as channel:
        channel.set_trace(lambda direction, data, time: seen.append((direction, data)))
        channel.open()
        channel.read_holding_registers(20, 2)
        channel.set_trace(None)
    sent = [data for direction, data in seen if direction == "sent"]
    received = b"".join(data for direction, data in seen if direction == "received")
    assert len(sent) == 1 and sent[0][2:] == bytes.fromhex("0000 0006 01 03 0013 0002")
    assert received[2:] == bytes.fromhex("0000 0007 01 03 04 0014 0015")


@pytest.mark.parametrize("write, pdu", [
    (lambda c: c.write_register(70, 0x1234), "06 0045 1234"),
    (lambda c: c.write_coil(71, True), "05 0046 FF00"),
    (lambda c: c.write_coil(72, 0), "05 0047 0000"),
    (lambda c: c.write_registers(73, [1, 2]), "10 0048 0002 04 0001 0002"),
    (lambda c: c.write_coils(74, [1, 0, 1]), "0F 0049 0003 01 05"),
])
def test_writes_go_out_with_their_function(sim_port, write, pdu):
    sent = []
    with quenda.tcp("127.0.0.1", sim_port) as channel:
        channel.set_trace(lambda direction, data, time: sent.append(data)
                          if direction == "sent" else None)
        channel.open()
        write(channel)
    assert [frame[7:] for frame in sent] == [bytes.fromhex(pdu)]
