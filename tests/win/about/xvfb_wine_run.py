#!/usr/bin/env python3
"""Runs a Windows test program under Wine on an X display of its own.

usage: xvfb_wine_run.py --prefix WINEPREFIX [--shot PNG] -- program.exe [arguments...]

The prefix is this program's own (made on first use): its Wine session starts here, on
the new display, and is ended here, so that no session started without a display (or on
one that is gone) is ever joined. Starts Xvfb on a free display number and ends it by its
process id. Wine is told, for this program only, to draw the windows' frames and captions
itself, as there is no window manager. With --shot, the program gets a folder in
QUENDA_ABOUT_SHOT_DIR (as a Windows path); once it writes "ready" there, the whole screen
is saved to PNG (ImageMagick's import) and "taken" is written back. The program's exit
status is this script's.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def start_xvfb():
    for number in range(90, 190):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp"], **QUIET)
        for _ in range(100):  # up to 5 s for the socket
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return server, f":{number}"
            if server.poll() is not None:
                break  # taken meanwhile: try the next number
            time.sleep(0.05)
        if server.poll() is None:
            server.kill()
            server.wait()
    sys.exit("no free X display number")


def start_session(env, program):
    """The prefix's Wine server and services, detached from this script's output (a test
    runner waits for every holder of its pipes), with the frames setting in place."""
    if not os.path.isdir(os.path.join(env["WINEPREFIX"], "drive_c")):
        subprocess.run(["wineboot", "-i"], env=env, timeout=180, **QUIET)
    end_session(env)  # a session a killed run may have left
    subprocess.run(["wineserver", "-p5"], env=env, timeout=30, **QUIET)
    key = f"HKCU\\Software\\Wine\\AppDefaults\\{program}\\X11 Driver"
    subprocess.run(["wine", "reg", "add", key, "/v", "Decorated", "/d", "N", "/f"], env=env,
                   timeout=60, **QUIET)


def end_session(env):
    subprocess.run(["wineserver", "-k"], env=env, timeout=30, **QUIET)
    subprocess.run(["wineserver", "-w"], env=env, timeout=30, **QUIET)


def run(command, env, shot, folder, display):
    program = subprocess.Popen(command, env=env)
    deadline = time.monotonic() + 240
    taken = False
    while program.poll() is None and time.monotonic() < deadline:
        if shot and not taken and os.path.exists(os.path.join(folder, "ready")):
            subprocess.run(["import", "-display", display, "-window", "root", shot], timeout=30)
            open(os.path.join(folder, "taken"), "w").close()
            taken = True
        time.sleep(0.05)
    if program.poll() is None:
        program.kill()
    return program.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--shot", default="")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    folder = tempfile.mkdtemp(prefix="quenda-about-")
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=args.prefix, WINEDEBUG="-all")
    env.pop("WAYLAND_DISPLAY", None)
    try:
        start_session(env, os.path.basename(command[0]))
        if args.shot:
            env["QUENDA_ABOUT_SHOT_DIR"] = "Z:" + folder.replace("/", "\\")
        return run(["wine"] + command, env, args.shot, folder, display)
    finally:
        end_session(env)
        server.terminate()
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
