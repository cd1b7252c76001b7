#!/usr/bin/env python3
"""Runs a command while a pseudo-terminal is linked as a COM port of a Wine prefix.

usage: pty_com_peer.py --prefix WINEPREFIX --com N [--preload SHIM] -- command...

The Linux side of the pty is the far end of the cable: it echoes every byte it receives,
except the query "?LINE", which it answers with the line settings the port set on the
device ("19200 8E1\\n"), read back from the terminal itself. The command gets the port
number in QUENDA_TEST_COM; its exit status is this script's. With --preload, the command
runs with that library in LD_PRELOAD (the terminal shim, pty_modem_shim.c) and with
QUENDA_TEST_PTY_SHIM set.
"""
import argparse
import os
import pty
import select
import subprocess
import sys
import termios
import threading
import tty

QUERY = b"?LINE"


def speed_of(code):
    for name in dir(termios):
        if name.startswith("B") and name[1:].isdigit() and getattr(termios, name) == code:
            return int(name[1:])
    return 0


def line_settings(fd):
    _, _, cflag, _, _, ospeed, _ = termios.tcgetattr(fd)
    bits = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
    parity = "N"
    if cflag & termios.PARENB:
        odd = bool(cflag & termios.PARODD)
        if cflag & termios.CMSPAR:
            parity = "M" if odd else "S"
        else:
            parity = "O" if odd else "E"
    stop = 2 if cflag & termios.CSTOPB else 1
    return f"{speed_of(ospeed)} {bits}{parity}{stop}\n".encode()


def serve(master, slave, stop):
    # Bounded by the command's life: stop is set when it has ended.
    while not stop.is_set():
        ready, _, _ = select.select([master], [], [], 0.05)
        if not ready:
            continue
        try:
            data = os.read(master, 4096)
        except OSError:
            continue
        reply = line_settings(slave) if QUERY in data else data
        os.write(master, reply)


def link_port(prefix, com, target):
    devices = os.path.join(prefix, "dosdevices")
    os.makedirs(devices, exist_ok=True)
    link = os.path.join(devices, f"com{com}")
    temporary = link + ".new"
    if os.path.lexists(temporary):
        os.unlink(temporary)
    os.symlink(target, temporary)
    os.replace(temporary, link)
    return link


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--com", type=int, default=5)
    parser.add_argument("--preload", default="")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    master, slave = pty.openpty()
    # Raw from the start: no echo or line editing by the terminal itself. The slave stays
    # open here, so the master sees no hang-up between the port's opens.
    tty.setraw(slave)
    link = link_port(args.prefix, args.com, os.ttyname(slave))
    stop = threading.Event()
    server = threading.Thread(target=serve, args=(master, slave, stop), daemon=True)
    server.start()
    try:
        env = dict(os.environ, QUENDA_TEST_COM=str(args.com))
        if args.preload:
            env["LD_PRELOAD"] = " ".join(filter(None, [args.preload, env.get("LD_PRELOAD")]))
            env["QUENDA_TEST_PTY_SHIM"] = "1"
        result = subprocess.run(command, env=env, timeout=120)
        return result.returncode
    finally:
        stop.set()
        server.join(1)
        if os.path.islink(link):
            os.unlink(link)


if __name__ == "__main__":
    sys.exit(main())
