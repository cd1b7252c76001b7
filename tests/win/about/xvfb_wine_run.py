#!/usr/bin/env python3
"""Runs a Windows test program under Wine on an X display of its own.

usage: xvfb_wine_run.py --prefix WINEPREFIX [--shot PNG] -- wine-launcher... program.exe

Starts Xvfb on a free display number, runs the command with DISPLAY set, and ends Xvfb
by its process id. The Wine server of the prefix is let go before and after, so that the
program's windows go to this display and nothing of Wine outlives it. With --shot, the
command gets a folder in QUENDA_ABOUT_SHOT_DIR (as a Windows path); once it writes
"ready" there, the whole screen is saved to PNG (ImageMagick's import) and "taken" is
written back. With no window manager on the display, Wine is told (for this program only)
to draw the windows' frames and captions itself. The command's exit status is this
script's.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def start_xvfb():
    for number in range(90, 190):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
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


def let_wine_server_go(prefix):
    env = dict(os.environ, WINEPREFIX=prefix)
    try:
        subprocess.run(["wineserver", "-w"], env=env, timeout=30)
    except subprocess.TimeoutExpired:
        pass


def let_wine_draw_frames(command):
    program = os.path.basename(command[-1])
    key = f"HKCU\\Software\\Wine\\AppDefaults\\{program}\\X11 Driver"
    subprocess.run(command[:-1] + ["reg", "add", key, "/v", "Decorated", "/d", "N", "/f"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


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
    let_wine_draw_frames(command)
    let_wine_server_go(args.prefix)
    server, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        if args.shot:
            env["QUENDA_ABOUT_SHOT_DIR"] = "Z:" + folder.replace("/", "\\")
        status = run(command, env, args.shot, folder, display)
        let_wine_server_go(args.prefix)
        return status
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
