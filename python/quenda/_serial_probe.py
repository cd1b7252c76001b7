"""Why a serial device cannot be opened. The library only says that it could not; this looks
at the device the way quenda-poll does, so both give the same reason."""
from __future__ import annotations

import errno
import fcntl
import os


def _open_failure(path: str, error: int) -> str:
    if error == errno.ENOENT:
        return "no such device"
    if error in (errno.EACCES, errno.EPERM):
        return ("no permission to open it (on Debian the user needs the dialout group: "
                "sudo adduser $USER dialout, then log in again)")
    if error == errno.EBUSY:
        return "in use by another program (opened exclusively)"
    if error in (errno.ENXIO, errno.ENODEV):
        return "the device is not there (unplugged, or no such port on this machine)"
    return f"{os.strerror(error)} ({path})"


def probe(path: str) -> str:
    """The reason the device at path does not open as a serial line."""
    try:
        os.stat(path)
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as error:
        return _open_failure(path, error.errno)
    try:
        if not os.isatty(fd):
            return "it is not a serial device"
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno == errno.EWOULDBLOCK:
                return "in use by another program (it holds the device's lock)"
            return _open_failure(path, error.errno)
        return "the device refuses the line settings"
    finally:
        os.close(fd)  # also drops the lock just taken
