"""The README's example for the package prints what the README shows under it."""
from __future__ import annotations

import os
import subprocess

from conftest import PYTHON_DIR, SOURCE_DIR, SYSTEM_PYTHON

EXAMPLE = "python/examples/read_and_poll.py"


def readme_output(name: str) -> str:
    """The fenced block after the line "<!-- output of NAME -->" in the README."""
    readme = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")
    marker = readme.index(f"<!-- output of {name} -->")
    start = readme.index("\n", readme.index("```", marker)) + 1
    return readme[start:readme.index("```", start)]


def test_the_example_prints_what_the_readme_says(sim_port):
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    run = subprocess.run([SYSTEM_PYTHON, str(SOURCE_DIR / EXAMPLE), "127.0.0.1", str(sim_port)],
                         env=env, capture_output=True, text=True, timeout=60, check=False)
    assert run.returncode == 0, run.stderr
    assert run.stdout == readme_output(EXAMPLE)
