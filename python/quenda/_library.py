"""Finding and loading libquenda.so: QUENDA_LIBRARY, else the path recorded at install time,
else the dynamic loader's own search."""
from __future__ import annotations

import ctypes
import functools
import os

from . import _exports

ENVIRONMENT = "QUENDA_LIBRARY"
LOADER_NAME = "libquenda.so.1"


def _recorded_path() -> str | None:
    # cmake --install writes _location.py with the installed library's path; a checkout or a
    # pip install has the placeholder, which records none.
    from . import _location  # pylint: disable=import-outside-toplevel

    path = getattr(_location, "LIBRARY", None)
    return path if path and os.path.exists(path) else None


def library_path() -> str:
    """The path or name the package loads the library from."""
    return os.environ.get(ENVIRONMENT) or _recorded_path() or LOADER_NAME


@functools.lru_cache(maxsize=None)
def library() -> ctypes.CDLL:
    """The loaded library with every export declared; loaded on first use."""
    path = library_path()
    try:
        cdll = ctypes.CDLL(path)
    except OSError as error:
        raise OSError(f"cannot load the QUENDA library from {path!r} ({error}); set "
                      f"{ENVIRONMENT} to the path of libquenda.so") from error
    return _exports.declare(cdll)
