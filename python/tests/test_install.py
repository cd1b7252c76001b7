"""Both ways of installing give an importable package that finds the library: the wheel the
build makes (or pip building one from the checkout) into fresh virtual environments of
Debian's pip and of a newer one, and cmake --install into a prefix."""
from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import BUILD_DIR, PYTHON_DIR, SOURCE_DIR, SYSTEM_PYTHON

# Loads the library and makes calls that need the package's data file and exports; with a
# port, reads from the simulator there.
PROBE = """
import sys
import quenda
print(quenda.library_path())
print(quenda.describe(4104))
print(quenda.Channel(254).is_open, quenda.Channel(254).error_code)
if len(sys.argv) > 1:
    with quenda.tcp("127.0.0.1", int(sys.argv[1])) as channel:
        channel.open()
        print(channel.read_holding_registers(20, 2))
"""


def clean_environment(**extra: str) -> dict[str, str]:
    """The tests' environment without what would point Python or the loader elsewhere."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("QUENDA_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH", "VIRTUAL_ENV")}
    env["PYTHONNOUSERSITE"] = "1"
    env.update(extra)
    return env


def run(command: list[str], cwd: Path, env: dict[str, str]) -> str:
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=240, check=False)
    assert done.returncode == 0, f"{command}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def newer_pip_wheel() -> str:
    """The newer pip's wheel that scripts/install-deps test fetches."""
    found = subprocess.run([str(SOURCE_DIR / "scripts" / "newer-pip"), "--check"],
                           capture_output=True, text=True, timeout=30, check=False)
    assert found.returncode == 0, found.stderr
    return found.stdout.strip()


def fresh_environment(folder: Path, pip: str) -> str:
    """A virtual environment with Debian's pip or the newer one: its interpreter."""
    if pip == "debian":
        run([SYSTEM_PYTHON, "-m", "venv", str(folder)], folder.parent, clean_environment())
    else:
        run([SYSTEM_PYTHON, "-m", "venv", "--without-pip", str(folder)], folder.parent,
            clean_environment())
        wheel = newer_pip_wheel()
        run([str(folder / "bin" / "python"), f"{wheel}/pip", "install", "--no-index", wheel],
            folder.parent, clean_environment())
    return str(folder / "bin" / "python")


def pip_version(python: str, cwd: Path) -> tuple[int, ...]:
    words = run([python, "-m", "pip", "--version"], cwd, clean_environment()).split()
    return tuple(int(part) for part in words[1].split(".")[:2])


def the_wheel() -> Path:
    wheels = list((BUILD_DIR / "python").glob("quenda-*-py3-none-any.whl"))
    assert len(wheels) == 1, f"the build made no single wheel: {wheels}"
    return wheels[0]


@pytest.mark.parametrize("source", ["wheel", "checkout"])
@pytest.mark.parametrize("pip", ["debian", "newer"])
def test_pip_installs_into_a_fresh_virtual_environment(tmp_path, sim_port, pip, source):
    python = fresh_environment(tmp_path / "venv", pip)
    # 23.1 is where installing from the checkout with setup.py stopped working.
    assert (pip_version(python, tmp_path) >= (23, 1)) == (pip == "newer")
    if source == "wheel":
        package = str(the_wheel())
    else:  # a copy, so that the build leaves nothing in the checkout
        shutil.copytree(PYTHON_DIR, tmp_path / "python",
                        ignore=shutil.ignore_patterns("tests", "__pycache__"))
        package = "./python"
    run([python, "-m", "pip", "install", "--no-index", package], tmp_path, clean_environment())
    library_dir = str(BUILD_DIR / "src")
    # Found by the loader's search, then through QUENDA_LIBRARY.
    by_loader = run([python, "-c", PROBE, str(sim_port)], tmp_path,
                    clean_environment(LD_LIBRARY_PATH=library_dir)).splitlines()
    by_variable = run([python, "-c", PROBE], tmp_path,
                      clean_environment(QUENDA_LIBRARY=library_dir + "/libquenda.so"))
    assert by_loader == ["libquenda.so.1", "read quantity below 1", "False 0", "[20, 21]"]
    assert by_variable.splitlines()[0] == library_dir + "/libquenda.so"
    site = Path(run([python, "-c", "import quenda; print(quenda.__file__)"], tmp_path,
                    clean_environment()).strip()).parent.parent
    assert site.name == "site-packages"
    # The wheel's file list is what pip removes again.
    run([python, "-m", "pip", "uninstall", "--yes", "quenda"], tmp_path, clean_environment())
    assert not [p.name for p in site.iterdir() if p.name.startswith("quenda")]


def test_cmake_install_records_where_the_library_went(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)], tmp_path,
        clean_environment())
    packages = list(prefix.glob("lib*/python3*/*-packages/quenda/__init__.py"))
    assert len(packages) == 1, list(prefix.rglob("quenda"))
    site = packages[0].parents[1]
    lines = run([SYSTEM_PYTHON, "-c", PROBE], tmp_path,
                clean_environment(PYTHONPATH=str(site))).splitlines()
    assert lines[1:] == ["read quantity below 1", "False 0"]
    assert Path(lines[0]).parent.parent == prefix and Path(lines[0]).name == "libquenda.so.1"
