#!/usr/bin/env bash
# The README's Windows recipe as a new user runs it: a Release cross build without the test
# suites (so no GoogleTest sources), installed with `cmake --install`. Then what it
# installed: the DLL stripped, its import library (also as QUENDA.lib), the header, every
# program the build made; and two C hosts linked against the installed tree, a mingw one
# (found with pkg-config) and one built as Microsoft's tools build it (clang for the MSVC
# target, lld-link), run under Wine beside the installed DLL.
#   tests/win/release_recipe.sh <build tree> <Wine prefix>
#   tests/win/release_recipe.sh --build-only <build tree>   (the build alone, ahead of time;
#                                                           the full run then finds it done)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_only=false
if [ "$1" = --build-only ]; then
    build_only=true
    shift
fi
build=$1

# The README's commands, with this build tree and install prefix.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQUENDA_TESTS=OFF --no-warn-unused-cli >/dev/null
cmake --build "$build"
$build_only && exit 0
wine_prefix=$2
stage=$build/stage
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null

failures=0
fail() {
    echo "README recipe: $*" >&2
    failures=$((failures + 1))
}
[ -e "$build/googletest" ] && fail "the build used GoogleTest"
for file in bin/QUENDA.dll lib/libQUENDA.dll.a lib/QUENDA.lib include/quenda.h \
            lib/pkgconfig/quenda.pc lib/cmake/quenda/quendaConfig.cmake; do
    [ -f "$stage/$file" ] || fail "the install has no $file"
done
for program in "$build"/bin/*.exe; do
    [ -e "$program" ] || continue
    [ -f "$stage/bin/$(basename "$program")" ] || fail "$(basename "$program") is not installed"
done
dll=$stage/bin/QUENDA.dll
# The whole output first: grep -q ending the pipe early would fail it (pipefail).
sections=$(i686-w64-mingw32-objdump -h "$dll")
if grep -q '\.debug' <<<"$sections"; then
    fail "the installed QUENDA.dll has debug sections"
fi
echo "installed QUENDA.dll: $(stat -c %s "$dll") bytes"

# The hosts: a mingw one through the import library, and one as Microsoft's tools build
# it, through QUENDA.lib (tests/win/msvc_host.c).
cc="i686-w64-mingw32-gcc-posix -Wall -Wextra -Werror -static-libgcc"
libs=$(PKG_CONFIG_PATH=$stage/lib/pkgconfig pkg-config --cflags --libs quenda)
# shellcheck disable=SC2086
$cc tests/win/import_host.c $libs -o "$stage/bin/host_mingw.exe"
clang --target=i686-pc-windows-msvc -ffreestanding -O1 -Wall -Wextra -Werror \
    -I"$stage/include" -c tests/win/msvc_host.c -o "$build/msvc_host.obj"
# No C runtime, so no SafeSEH table to make (mingw's import stubs have none).
lld-link /nologo /entry:start /subsystem:console /nodefaultlib /safeseh:no \
    /out:"$stage/bin/host_msvc.exe" "$build/msvc_host.obj" "$stage/lib/QUENDA.lib" \
    /usr/i686-w64-mingw32/lib/libkernel32.a
for host in host_mingw host_msvc; do
    imports=$(i686-w64-mingw32-objdump -p "$stage/bin/$host.exe")
    if ! grep -q 'DLL Name: QUENDA.dll' <<<"$imports"; then
        fail "$host does not import QUENDA.dll"
    fi
    sh tests/win/wine_run.sh "$wine_prefix" "$stage/bin/$host.exe" || fail "$host failed under Wine"
done
[ "$failures" -eq 0 ] || exit 1
echo "README recipe: built, installed and linked by both hosts"
