"""Installs the quenda package: pip install ./python (works offline with Debian's setuptools).

There is deliberately no pyproject.toml: with one, pip builds through a wheel and needs the
wheel package inside the environment, which a fresh virtual environment does not have.
"""
import re
from pathlib import Path

from setuptools import setup

HERE = Path(__file__).resolve().parent
VERSION = re.search(r'__version__ = "([^"]+)"',
                    (HERE / "quenda" / "__init__.py").read_text(encoding="utf-8")).group(1)

setup(
    name="quenda",
    version=VERSION,
    description="Modbus master channels over libquenda.so",
    packages=["quenda"],
    package_data={"quenda": ["codes.tsv"]},
    python_requires=">=3.9",
)
