"""Shared buses and polling channels: slave_state() and silent_skip against quenda-sim with
one slave id that never answers, direct requests while polling, and rs485."""
from __future__ import annotations

import os
import threading

import pytest

import quenda
from conftest import running_sim, wait_until
from peers import SIM


def test_a_dead_slave_is_left_out_and_its_state_says_so():
    with running_sim("--slave", "1") as port, \
            quenda.tcp("127.0.0.1", port, channel=60, timeout=0.05, retries=2, retry_delay=0,
                       silent_skip=10) as channel:
        assert channel.get_option("silent_skip") == 10
        first = channel.add_item(20, slave=1)
        channel.add_item(20, slave=2)
        assert channel.slave_state() == channel.slave_state(2) == 0
        channel.open()
        channel.start()
        assert wait_until(lambda: channel.slave_state(2) == 3 and first.valid)
        assert channel.slave_state(1) == 1
        with pytest.raises(ValueError):
            channel.slave_state(256)
    with pytest.raises(ValueError):
        quenda.tcp("127.0.0.1", 502, channel=60, silent_skip=1001)


@pytest.mark.parametrize("handed", [False, True])
def test_direct_requests_while_polling(sim_port, handed):
    with quenda.tcp("127.0.0.1", sim_port, channel=61, timeout=0.5, retry_delay=0,
                    direct_while_started=handed) as channel:
        channel.add_item(20)
        channel.open()
        channel.start()
        if not handed:
            with pytest.raises(quenda.QuendaError) as refused:
                channel.read_holding_registers(30, 2)
            assert refused.value.code == 4005
            return
        answers: dict[int, list[int]] = {}

        def read(address: int) -> None:
            answers[address] = channel.read_holding_registers(address, 3)

        hosts = [threading.Thread(target=read, args=(a,)) for a in (30, 40, 50)]
        for host in hosts:
            host.start()
        for host in hosts:
            host.join(timeout=10)
        assert answers == {a: [SIM.holding(a + k) for k in range(3)] for a in (30, 40, 50)}
        assert channel.started


def test_a_line_without_rs485_mode_says_so():
    # A pseudo-terminal has no RS-485 mode: the driver refuses it.
    master, slave = os.openpty()
    try:
        with quenda.serial(os.ttyname(slave), channel=62, rs485=True) as channel:
            assert channel.get_option("rs485") is True
            with pytest.raises(ConnectionError, match="has no RS-485 mode"):
                channel.open()
            channel.set_options(rs485=False)
            channel.open()
    finally:
        os.close(master)
        os.close(slave)
