#!/usr/bin/env python3
"""Builds the quenda wheel with the standard library alone: make_wheel.py OUTPUT_DIR prints
the path of quenda-VERSION-py3-none-any.whl written there.

A wheel is a zip archive of the package and a NAME-VERSION.dist-info folder (METADATA, WHEEL,
and RECORD with every file's sha256), so no build tool, and no network to fetch one, is
needed. The same functions serve pip as the build backend of pyproject.toml, so that
`pip install ./python` works offline with any pip.
"""
from __future__ import annotations

import base64
import hashlib
import re
import sys
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
NAME = "quenda"
TAG = "py3-none-any"
# Fixed entry times, so that one source gives one archive byte for byte.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def version() -> str:
    text = (HERE / NAME / "__init__.py").read_text(encoding="utf-8")
    return re.search(r'^__version__ = "([^"]+)"', text, re.MULTILINE).group(1)


def package_files() -> list[Path]:
    """The package's sources and data, as the wheel carries them."""
    folder = HERE / NAME
    return sorted(p for p in folder.iterdir() if p.suffix in (".py", ".tsv") and p.is_file())


def _metadata(release: str) -> dict[str, str]:
    dist_info = f"{NAME}-{release}.dist-info"
    return {
        f"{dist_info}/METADATA": (
            "Metadata-Version: 2.1\n"
            f"Name: {NAME}\n"
            f"Version: {release}\n"
            "Summary: Modbus master channels over libquenda.so\n"
            "Requires-Python: >=3.9\n"),
        f"{dist_info}/WHEEL": (
            "Wheel-Version: 1.0\n"
            "Generator: quenda make_wheel.py\n"
            "Root-Is-Purelib: true\n"
            f"Tag: {TAG}\n"),
    }


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def _add(archive: zipfile.ZipFile, name: str, data: bytes) -> None:
    entry = zipfile.ZipInfo(name, ZIP_TIME)
    entry.compress_type = zipfile.ZIP_DEFLATED
    entry.external_attr = 0o644 << 16
    archive.writestr(entry, data)


def build(output_dir: Path) -> Path:
    """Writes the wheel into output_dir and returns its path."""
    release = version()
    entries = {f"{NAME}/{p.name}": p.read_bytes() for p in package_files()}
    entries.update({name: text.encode() for name, text in _metadata(release).items()})
    record_name = f"{NAME}-{release}.dist-info/RECORD"
    record = "".join(_record_line(name, data) for name, data in entries.items())
    record += f"{record_name},,\n"
    output_dir.mkdir(parents=True, exist_ok=True)
    wheel = output_dir / f"{NAME}-{release}-{TAG}.whl"
    partial = wheel.with_suffix(".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in entries.items():
            _add(archive, name, data)
        _add(archive, record_name, record.encode())
    partial.replace(wheel)  # never a half-written wheel under the final name
    return wheel


# The build backend hooks pip calls (only these two are needed for a pure wheel).
def build_wheel(wheel_directory: str, config_settings: object = None,
                metadata_directory: object = None) -> str:
    return build(Path(wheel_directory)).name


def get_requires_for_build_wheel(config_settings: object = None) -> list[str]:
    return []


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_wheel.py OUTPUT_DIR")
    print(build(Path(sys.argv[1])))
