"""The whole address range, the word orders and the typed values of 32 and 64 bits and text,
through the package against pymodbus's Modbus TCP slave of tests/fixtures, whose values are
laid out and decoded by pymodbus's own payload builder."""
from __future__ import annotations

import ast
import subprocess
from collections.abc import Iterator
from pathlib import Path

import pytest

import quenda
from conftest import SOURCE_DIR, SYSTEM_PYTHON, stop_process, wait_until
from quenda import Area

MEMORY_SLAVE = SOURCE_DIR / "tests" / "fixtures" / "pymodbus_memory_slave.py"
UNIT = 17


class MemorySlave:
    """tests/fixtures/pymodbus_memory_slave.py over TCP; its state file's lines by kind."""

    def __init__(self, state_file: Path) -> None:
        self.state_file = state_file
        self.process = subprocess.Popen([SYSTEM_PYTHON, str(MEMORY_SLAVE), "tcp",
                                         str(state_file)])
        assert wait_until(lambda: self.lines("port"), timeout=20), "the slave did not start"
        self.port = int(self.lines("port")[0][1])

    def lines(self, kind: str) -> list[list[str]]:
        if not self.state_file.exists():
            return []
        return [words for words in (line.split() for line in
                                    self.state_file.read_text(encoding="utf-8").splitlines())
                if words and words[0] == kind]

    def table(self, kind: str = "table") -> list[tuple[str, str, int, int, object]]:
        """(order, type, wire address, registers, value) of the values pymodbus laid out."""
        return [(o, t, int(w), int(n), ast.literal_eval(v)) for _, o, t, w, n, v in
                self.lines(kind)]

    def decoded(self, order: str, value_type: str) -> object:
        for words in self.lines("decoded"):
            if words[1:3] == [order, value_type]:
                return ast.literal_eval(" ".join(words[4:]))
        return None


@pytest.fixture(scope="module")
def memory_slave(tmp_path_factory) -> Iterator[MemorySlave]:
    slave = MemorySlave(tmp_path_factory.mktemp("memory") / "state")
    try:
        yield slave
    finally:
        stop_process(slave.process)


@pytest.mark.parametrize("order", ["ABCD", "CDAB", "BADC", "DCBA"])
def test_each_type_in_each_word_order(memory_slave, order):
    values = [row for row in memory_slave.table() if row[0] == order]
    with quenda.tcp("127.0.0.1", memory_slave.port, channel=30, slave=UNIT, retry_delay=0,
                    word_order=order) as channel:
        assert channel.get_option("word_order") == order
        pairs = []
        for _, value_type, wire, registers, value in values:
            extra = {"registers": registers} if value_type == "string" else {}
            read = channel.add_item(wire + 1, value_type=value_type, **extra)
            write = channel.add_item(wire + 1001, value_type=value_type,
                                     access=quenda.Access.REFRESH, **extra)
            pairs.append((read, write, value))
        channel.open()
        channel.start()
        assert wait_until(lambda: all(read.valid for read, _, _ in pairs))
        assert [read.value for read, _, _ in pairs] == [value for _, _, value in pairs]
        for _, write, value in pairs:
            write.value = value
        assert wait_until(lambda: all(memory_slave.decoded(order, t) == v
                                      for _, t, _, _, v in values)), \
            [(t, memory_slave.decoded(order, t), v) for _, t, _, _, v in values]


def test_the_whole_address_range_and_unit_255(memory_slave):
    with quenda.tcp("127.0.0.1", memory_slave.port, channel=31, slave=255, retry_delay=0,
                    wide_addresses=True) as channel:
        channel.open()
        # wire address w holds (7 w + 3) mod 65536
        assert channel.read_holding_registers(65535, 1) == [(7 * 65534 + 3) % 65536]
        assert channel.read_holding_registers(40001, 2) == [(7 * w + 3) % 65536
                                                            for w in (40000, 40001)]
        with pytest.raises(ValueError, match="outside 1..65535"):
            channel.read_holding_registers(65536, 1)
        with pytest.raises(quenda.QuendaError) as raised:
            channel.read_holding_registers(65531, 10)  # would run past wire address 65535
        assert raised.value.code == 4103
        channel.close()
        item = channel.add_item(50001, slave=UNIT)
        assert (item.address, channel.items[0].address) == (50001, 50001)
        with pytest.raises(ValueError):
            channel.add_item(65535, value_type="float")  # its second register would be 65536
        channel.open()
        channel.start()
        assert wait_until(lambda: item.valid)
        assert item.value == (7 * 50000 + 3) % 65536


def test_input_register_values_only_with_the_option(memory_slave):
    (_, _, wire, _, value), = memory_slave.table("input")
    with quenda.tcp("127.0.0.1", memory_slave.port, channel=32, slave=UNIT, retry_delay=0,
                    word_order="ABCD") as channel:
        item = channel.add_item(wire + 1, Area.INPUT_REGISTERS, value_type="float")
        channel.open()
        channel.start()
        assert wait_until(lambda: item.valid)
        with pytest.raises(ValueError, match="input_register_values"):
            item.get_float()
        channel.stop()
        channel.set_options(input_register_values=True)
        assert item.value == value
        with pytest.raises(ValueError, match="read-only"):
            item.value = 1.0


@pytest.mark.parametrize("call, error", [
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33, word_order="ABDC"), ValueError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33, word_order="ABCD", byte_swap=True),
     TypeError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33, slave=255), ValueError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33).add_item(40001), ValueError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33).add_item(1, value_type="string"),
     TypeError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33).add_item(1, registers=2), TypeError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33).add_item(
        1, value_type="string", registers=2).set_string("ABCDE"), ValueError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33).add_item(
        1, value_type="uint32").set_uint32(-1), ValueError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33).add_item(
        1, value_type="int64").set_int64(2**63), ValueError),
    (lambda: quenda.tcp("127.0.0.1", 502, channel=33).add_item(
        1, Area.COILS, value_type="string", registers=1), ValueError),
])
def test_refused_up_front(call, error):
    with pytest.raises(error):
        call()
