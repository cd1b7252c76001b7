"""Mono's compiler and runtime for the .NET tests: compile C# files into a program, run it
against the build's libquenda.so. Without mcs a test exits with SKIP (77)."""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

SKIP = 77
TIME_LIMIT = 60  # seconds for one compile or run; the programs end in a few


def tools_or_skip() -> tuple[str, str]:
    """(mcs, mono), or exits with SKIP when Mono's compiler is not installed."""
    mcs, runtime = shutil.which("mcs"), shutil.which("mono")
    if mcs is None or runtime is None:
        print("SKIP: Mono's mcs and mono are not installed (scripts/install-deps test)")
        sys.exit(SKIP)
    return mcs, runtime


def compile_program(tools: tuple[str, str], work: Path, name: str, sources: list[Path]) -> Path:
    work.mkdir(parents=True, exist_ok=True)
    program = work / name
    subprocess.run([tools[0], "-nologo", "-warnaserror+", f"-out:{program}",
                    *map(str, sources)], check=True, timeout=TIME_LIMIT)
    return program


def run(tools: tuple[str, str], program: Path, *arguments: str,
        library_dir: Path | None = None) -> str:
    """The program's standard output; its standard error passes through. Fails when it does."""
    env = dict(os.environ)
    if library_dir is not None:
        # Where DllImport("quenda") finds libquenda.so, as a host's loader path would.
        env["LD_LIBRARY_PATH"] = os.pathsep.join(
            filter(None, [str(library_dir), env.get("LD_LIBRARY_PATH")]))
    done = subprocess.run([tools[1], "--debug", str(program), *arguments], env=env,
                          stdout=subprocess.PIPE, text=True, timeout=TIME_LIMIT, check=False)
    if done.returncode != 0:
        sys.stdout.write(done.stdout)
        raise SystemExit(f"{program.name} failed (status {done.returncode})")
    return done.stdout
