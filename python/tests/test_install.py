"""Both ways of installing give an importable package that finds the library: pip into a
fresh virtual environment, and cmake --install into a prefix."""
from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

from conftest import BUILD_DIR, PYTHON_DIR, SYSTEM_PYTHON

# Loads the library and makes calls that need the package's data file and exports.
PROBE = """
import quenda
print(quenda.library_path())
print(quenda.describe(4104))
print(quenda.Channel(254).is_open, quenda.Channel(254).error_code)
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


def test_pip_installs_into_a_fresh_virtual_environment(tmp_path):
    # A copy, so that the build leaves nothing in the checkout.
    shutil.copytree(PYTHON_DIR, tmp_path / "python",
                    ignore=shutil.ignore_patterns("tests", "__pycache__", "*.egg-info",
                                                  "build", "CMakeLists.txt"))
    run([SYSTEM_PYTHON, "-m", "venv", "venv"], tmp_path, clean_environment())
    venv_python = str(tmp_path / "venv" / "bin" / "python")
    run([venv_python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
         "./python"], tmp_path, clean_environment())
    library_dir = str(BUILD_DIR / "src")
    # Found by the loader's search, then through QUENDA_LIBRARY.
    by_loader = run([venv_python, "-c", PROBE], tmp_path,
                    clean_environment(LD_LIBRARY_PATH=library_dir)).splitlines()
    by_variable = run([venv_python, "-c", PROBE], tmp_path,
                      clean_environment(QUENDA_LIBRARY=library_dir + "/libquenda.so"))
    assert by_loader == ["libquenda.so.1", "read quantity below 1", "False 0"]
    assert by_variable.splitlines()[0] == library_dir + "/libquenda.so"
    assert "site-packages" in run([venv_python, "-c", "import quenda; print(quenda.__file__)"],
                                  tmp_path, clean_environment())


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
