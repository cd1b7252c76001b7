"""The unpacked packages working together, as an installed system would run them: the Python
package records the packaged library's place and has the project's version; quenda-sim
serves, the Python package and quenda-poll read and write it; the library finds its about
module in the packaged place.

usage: session.py ROOT VERSION (ROOT: the packages unpacked; VERSION: the project's)
"""
import os
import re
import select
import subprocess
import sys
import tempfile

ROOT, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2]
USR = os.path.join(ROOT, "usr")
LIBDIR = os.path.join(USR, "lib")
SITE = os.path.join(LIBDIR, "python3", "dist-packages")


def fail(message):
    sys.exit(f"session.py: {message}")


def start_sim(memory):
    """quenda-sim of the packages on a free loopback port: the process and its port."""
    sim = subprocess.Popen([os.path.join(USR, "bin", "quenda-sim"), "--tcp", "--port", "0",
                            "--static", "--memory", memory], stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([sim.stdout], [], [], 10)
    line = sim.stdout.readline() if ready else ""
    match = re.search(r"port (\d+)", line)
    if not match:
        sim.kill()
        sim.wait()
        fail(f"quenda-sim did not say its port: {line!r}")
    return sim, int(match.group(1))


def check_python_package():
    sys.path.insert(0, SITE)
    import quenda  # pylint: disable=import-outside-toplevel
    from quenda import _location  # pylint: disable=import-outside-toplevel

    if not quenda.__file__.startswith(SITE):
        fail(f"quenda imported from {quenda.__file__}, not from the package")
    if quenda.__version__ != VERSION:
        fail(f"quenda.__version__ {quenda.__version__} is not the project's {VERSION}")
    recorded = _location.LIBRARY or ""
    if not recorded.startswith("/usr/") or not os.path.isfile(ROOT + recorded):
        fail(f"the recorded library {recorded!r} is no file of the packages")
    # The system may hold another copy there: load the packaged one by its full path.
    os.environ["QUENDA_LIBRARY"] = ROOT + recorded
    return quenda


def poll(port, *arguments):
    environment = dict(os.environ, LD_LIBRARY_PATH=LIBDIR)
    done = subprocess.run([os.path.join(USR, "bin", "quenda-poll"), "-1", "-p", str(port),
                           *arguments, "127.0.0.1"], env=environment, capture_output=True,
                          text=True, timeout=20, check=False)
    if done.returncode != 0:
        fail(f"quenda-poll {' '.join(arguments)} exited {done.returncode}: {done.stderr}")
    return done.stdout


def check_session(quenda):
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as memory:
        memory.write("holding 1 1234 5678\n")
        memory.flush()
        sim, port = start_sim(memory.name)
        try:
            with quenda.tcp("127.0.0.1", port) as channel:
                channel.open()
                if channel.read_holding_registers(1, 2) != [1234, 5678]:
                    fail("the Python package read other values from quenda-sim")
                channel.write_register(3, 4321)
            shown = poll(port, "-t", "4", "-c", "3")
            if re.findall(r"\[\d+\]: (\d+)", shown) != ["1234", "5678", "4321"]:
                fail(f"quenda-poll showed {shown!r}")
        finally:
            sim.kill()
            sim.wait()


def check_about_module(quenda):
    # A display that does not exist: the library loads its module, which finds no display
    # and returns at once.
    os.environ["DISPLAY"] = ":65000"
    os.environ.pop("WAYLAND_DISPLAY", None)
    quenda.about_box()
    with open("/proc/self/maps", encoding="ascii", errors="replace") as maps:
        loaded = maps.read()
    if os.path.join(LIBDIR, "quenda", "libquenda-about.so") not in loaded:
        fail("the library did not load its about module from the packages")


def main():
    quenda = check_python_package()
    check_session(quenda)
    check_about_module(quenda)
    print(f"session: quenda {VERSION} from the packages: Python package, quenda-sim, "
          "quenda-poll and the about module")


main()
