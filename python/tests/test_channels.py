"""Channel numbers: each object holds its own, so two objects never drive one channel."""
from __future__ import annotations

import pytest

import quenda
from conftest import running_sim


def test_two_objects_on_two_simulators_each_read_their_own(tmp_path):
    memory = tmp_path / "memory"
    memory.write_text("holding 50 7777\n", encoding="ascii")
    with running_sim() as first_port, running_sim("--memory", str(memory)) as second_port:
        first = quenda.tcp("127.0.0.1", first_port)
        second = quenda.tcp("127.0.0.1", second_port)
        with first, second:
            first.open()
            second.open()
            assert first.number != second.number
            assert first.read_holding_registers(50, 1) == [50]
            assert second.read_holding_registers(50, 1) == [7777]
            first.write_register(60, 1)
            assert second.read_holding_registers(60, 1) == [60]


def test_a_number_held_by_a_live_object_cannot_be_named(sim_port):
    holder = quenda.tcp("127.0.0.1", sim_port, channel=40)
    for make in (lambda: quenda.tcp("127.0.0.1", sim_port, channel=40),
                 lambda: quenda.serial("/dev/null", channel=40), lambda: quenda.Channel(40)):
        with pytest.raises(RuntimeError, match="channel 40 is held by another"):
            make()
    assert holder.number == 40


def test_a_dropped_object_frees_its_number_and_closes_its_line(sim_port):
    channel = quenda.tcp("127.0.0.1", sim_port, channel=41)
    channel.open()
    cycle = [channel]
    cycle.append(cycle)  # the collector, not the reference count, has to find it
    del channel, cycle
    again = quenda.Channel(41)
    assert not again.is_open


def test_a_closed_object_lets_its_number_go_and_takes_it_back_if_still_free(sim_port):
    first = quenda.tcp("127.0.0.1", sim_port, channel=42)
    first.open()
    first.close()
    first.open()  # nobody took 42 meanwhile
    assert first.read_holding_registers(20, 1) == [20]
    first.close()
    second = quenda.tcp("127.0.0.1", sim_port, channel=42)
    second.open()
    # The first object would now drive the second one's line: it refuses instead.
    for use in (lambda: first.open(), lambda: first.read_holding_registers(20, 1),
                lambda: first.start()):
        with pytest.raises(RuntimeError, match="taken by another Channel object"):
            use()
    first.close()  # does nothing to the line it no longer holds
    assert second.is_open and "taken by another" in repr(first)
    second.close()


def test_free_numbers_run_out_after_255_and_a_closed_one_is_taken_last():
    held = []
    with pytest.raises(RuntimeError, match="all 255 channels are held"):
        for _ in range(256):
            held.append(quenda.Channel())
    assert len({channel.number for channel in held}) == len(held)
    closed = held[7].number
    held[7].close()
    assert quenda.Channel().number == closed
