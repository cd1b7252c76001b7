#!/usr/bin/env python3
"""Direct requests and polling with the quenda package. Usage: read_and_poll.py HOST PORT
(try it against: quenda-sim --port 5020 --static)."""
import sys
import time

import quenda
from quenda import Area


def wait_for(condition, seconds=5.0):
    """Polls condition every 20 ms for at most seconds."""
    for _ in range(int(seconds / 0.02)):
        if condition():
            return
        time.sleep(0.02)


host, port = sys.argv[1], int(sys.argv[2])
with quenda.tcp(host, port, timeout=0.5, retries=2) as channel:
    # Items are defined while the channel is closed; the worker polls them once started.
    pi = channel.add_item(11, value_type="float")  # registers 11 and 12
    register = channel.add_item(50)
    coil = channel.add_item(9, Area.COILS)

    channel.open()  # waits for the TCP connection (5 s at most)
    print("input registers 20..23:", channel.read_input_registers(20, 4))
    print("discrete inputs 1..6:", channel.read_discrete_inputs(1, 6))
    channel.write_registers(100, [10, 20, 30])
    print("registers 100..102:", channel.read_holding_registers(100, 3))
    try:
        channel.read_holding_registers(1, 1, slave=2)  # nobody answers as slave 2
    except quenda.QuendaError as error:
        print("slave 2:", error)

    channel.start()
    wait_for(lambda: all(item.valid for item in channel.items))  # the first poll round
    print(f"float at 11: {pi.value:.5f}, register 50: {register.value}, coil 9: {coil.value}")
    register.value = 4242  # the worker writes it in its next cycle, then reads it again
    wait_for(lambda: register.valid and register.value == 4242)
    print("register 50 after writing 4242:", register.value)
    print("on-line:", channel.online, "errors:", channel.error_count)
