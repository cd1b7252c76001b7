#!/usr/bin/env python3
"""A C# program over bindings/dotnet against quenda-sim on a free loopback port, run by Mono
with the build's libquenda.so.

Usage: live_test.py example|channel SOURCE_DIR WORK_DIR QUENDA_SIM LIBRARY_DIR
  example: bindings/dotnet/Example.cs, whose output must be the one its closing comment
           shows (against quenda-sim --static, as the comment says);
  channel: tests/dotnet/ChannelTest.cs, its cases against a TCP slave with preset values
           and an RTU slave on a pseudo-terminal.
"""
from __future__ import annotations

import re
import socket
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mono  # noqa: E402

BINDINGS = ["Quenda.cs", "Channel.cs", "ChannelRequests.cs", "ChannelNumbers.cs", "Item.cs",
            "LineSettings.cs", "QuendaException.cs"]


def closed_port() -> int:
    """A loopback port where nothing listens (bound, then released)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_sim(sim: str, options: list[str], told: str) -> tuple[subprocess.Popen, str]:
    """quenda-sim with options, and what its first line tells (pattern told): the TCP port
    or the pseudo-terminal's path, printed once it serves."""
    process = subprocess.Popen([sim, "--static", *options], stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    match = re.search(told, line)
    if not match:
        process.kill()
        raise SystemExit(f"quenda-sim said: {line!r}")
    return process, match.group(1)


def expected_output(example: Path) -> str:
    text = example.read_text(encoding="utf-8")
    return re.search(r"/\* Expected output:\n(.*?)\*/", text, flags=re.S).group(1)


def main() -> int:
    kind, source, work = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    sim, library_dir = sys.argv[4], Path(sys.argv[5])
    tools = mono.tools_or_skip()
    bindings = [source / "bindings" / "dotnet" / name for name in BINDINGS]
    if kind == "example":
        main_source, options = source / "bindings" / "dotnet" / "Example.cs", []
    else:
        main_source = source / "tests" / "dotnet" / "ChannelTest.cs"
        options = ["--memory", str(source / "tests" / "dotnet" / "sim-memory.txt"),
                   "--exception", "2@9000:9010"]
    program = mono.compile_program(tools, work / kind, f"{kind}.exe", [main_source, *bindings])
    sims = [start_sim(sim, ["--tcp", "--port", "0", *options], r"port (\d+)")]
    try:
        arguments = ["127.0.0.1", sims[0][1]]
        if kind != "example":
            sims.append(start_sim(sim, ["--rtu"], r"serial line on (\S+)"))
            arguments += [str(closed_port()), sims[1][1]]
        output = mono.run(tools, program, *arguments, library_dir=library_dir)
    finally:
        for process, _ in sims:
            process.terminate()
            process.wait(timeout=10)
    sys.stdout.write(output)
    if kind == "example" and output != expected_output(main_source):
        print("the output differs from the one Example.cs shows:\n" + expected_output(main_source))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
