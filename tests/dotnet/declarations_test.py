#!/usr/bin/env python3
"""bindings/dotnet/Quenda.cs against include/quenda.h: every export declared once with the
header's name and the C# type the one table below gives each C type, booleans as one byte,
the calling convention, the trace callback, the item record and the named values; and
against src/frame/quenda.def: the bytes a 32-bit stdcall caller pushes for each declaration
are the argument bytes of the DLL's decorated name, which the callee pops.

Usage: declarations_test.py SOURCE_DIR WORK_DIR. Quenda.cs is compiled and read back by
reflection (Signatures.cs), so what is compared is what the runtime marshals.
"""
from __future__ import annotations

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mono  # noqa: E402

# How each C type of the header travels. Pointers: "const T*" is an input array, "T*" an
# output array when a size argument follows it, else the one value it points to (out).
SCALARS = {
    "void": "void", "int16_t": "short", "uint16_t": "ushort", "int32_t": "int",
    "uint32_t": "uint", "int64_t": "long", "uint64_t": "ulong", "float": "float",
    "double": "double", "uint8_t": "byte", "char": "byte", "void*": "IntPtr",
    "const char*": "string:LPStr", "tagMBusItemDef": "tagMBusItemDef",
    "QUENDA_TraceCallback": "QUENDA_TraceCallback",
}
BOOLEAN = "bool:U1"
# The uint8_t arguments that are booleans (every uint8_t result is one); the others are
# numbers (parity, data bits, stop bits).
BOOLEAN_ARGUMENTS = {("QUENDA_GetBooleanValue", "value"), ("QUENDA_SetBooleanValue", "value")}
# A device's text is bytes (one per character), not host text in the platform's encoding.
BYTE_TEXT = {("QUENDA_SetStringValue", "text"): "[In] byte[]"}
NOT_NAMED_VALUES = {"QUENDA_H", "QUENDA_CALL", "QUENDA_CALLBACK", "QUENDA_EXPORT"}


def strip_comments(text: str) -> str:
    return re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.S))


def split_arguments(arguments: str) -> list[tuple[str, str]]:
    """'const uint16_t* values, uint16_t size' -> [('const uint16_t*', 'values'), ...]"""
    found = []
    for argument in arguments.split(","):
        argument = " ".join(argument.replace("*", "* ").split())
        if argument in ("", "void"):
            continue
        c_type, name = argument.rsplit(" ", 1)
        found.append((c_type.replace(" *", "*"), name))
    return found


def cs_argument(function: str, arguments: list[tuple[str, str]], position: int) -> str:
    c_type, name = arguments[position]
    if (function, name) in BYTE_TEXT:
        return BYTE_TEXT[(function, name)]
    boolean = (function, name) in BOOLEAN_ARGUMENTS
    if c_type in SCALARS:
        return BOOLEAN if boolean else SCALARS[c_type]
    base = c_type.rstrip("*")
    if base.startswith("const "):
        return "[In] " + SCALARS[base[len("const "):]] + "[]"
    following = arguments[position + 1][1] if position + 1 < len(arguments) else ""
    if following.lower().endswith("size"):
        return "[Out] " + SCALARS[base] + "[]"
    return "out " + (BOOLEAN if boolean else SCALARS[base])


def expected_arguments(function: str, arguments: str) -> str:
    split = split_arguments(arguments)
    return ";".join(f"{cs_argument(function, split, i)} {split[i][1]}" for i in range(len(split)))


def header_lines(header: str) -> dict[str, str]:
    """What Signatures.cs should print for the header, keyed by its first two words."""
    code = strip_comments(header)
    lines = {}
    pattern = r"QUENDA_EXPORT\s+(\w+)\s+QUENDA_CALL\s+(QUENDA_\w+)\s*\(([^)]*)\)\s*;"
    for result, name, arguments in re.findall(pattern, code):
        cs_result = BOOLEAN if result == "uint8_t" else SCALARS[result]
        lines[f"export {name}"] = (f"export {name} entry={name} library=quenda call=Winapi "
                                   f"result={cs_result} ({expected_arguments(name, arguments)})")
    callback = re.search(r"typedef\s+(\w+)\s*\(\s*QUENDA_CALLBACK\s*\*\s*(\w+)\s*\)\s*\(([^)]*)\)",
                         code)
    callback_arguments = ";".join(f"{'IntPtr' if c_type.endswith('*') else SCALARS[c_type]} {name}"
                                  for c_type, name in split_arguments(callback.group(3)))
    lines[f"callback {callback.group(2)}"] = (
        f"callback {callback.group(2)} call=Winapi result={SCALARS[callback.group(1)]} "
        f"({callback_arguments})")
    record = re.search(r"typedef\s+struct\s+(\w+)\s*\{([^}]*)\}", code)
    fields = re.findall(r"(\w+)\s+(\w+)\s*;", record.group(2))
    layout = ";".join(f"{SCALARS[t]} {n}@{4 * i}" for i, (t, n) in enumerate(fields))
    assert all(t == "int32_t" for t, _ in fields), "the offsets assume 32-bit fields"
    lines[f"record {record.group(1)}"] = (f"record {record.group(1)} layout=Sequential "
                                          f"size={4 * len(fields)} ({layout})")
    for name, value in re.findall(r"#define\s+(QUENDA_\w+)\s+(-?\d+)\b", code):
        if name not in NOT_NAMED_VALUES:
            lines[f"constant {name}"] = f"constant {name} {value}"
    return lines


def compare(expected: dict[str, str], printed: list[str]) -> list[str]:
    problems = []
    seen: dict[str, str] = {}
    for line in printed:
        key = " ".join(line.split()[:2])
        if key in seen:
            problems.append(f"declared twice: {key}")
        seen[key] = line
    for key, line in expected.items():
        if key not in seen:
            problems.append(f"missing in Quenda.cs: {line}")
        elif seen[key] != line:
            problems.append(f"differs from the header:\n  header:    {line}\n  Quenda.cs: "
                            f"{seen[key]}")
    problems += [f"not in the header: {seen[key]}" for key in seen if key not in expected]
    return problems


def stack_bytes(line: str, record_size: int) -> int:
    """What a 32-bit caller pushes for the arguments of a printed declaration: a slot of 4
    bytes each, 8 for 64-bit numbers, the record by value rounded up to slots."""
    total = 0
    for argument in filter(None, line[line.index("(") + 1:line.rindex(")")].split(";")):
        declared = argument.rsplit(" ", 1)[0]
        cs_type = declared.split(":")[0].split()[-1]
        if declared.startswith(("out ", "ref ")) or cs_type.endswith("[]"):
            total += 4
        elif cs_type in ("long", "ulong", "double"):
            total += 8
        elif cs_type == "tagMBusItemDef":
            total += (record_size + 3) // 4 * 4
        else:
            total += 4
    return total


def stdcall_problems(definitions: str, printed: list[str]) -> list[str]:
    popped = dict(re.findall(r"^\s*(QUENDA_\w+) = \1@(\d+)", definitions, flags=re.M))
    record = next(line for line in printed if line.startswith("record "))
    record_size = int(re.search(r"size=(\d+)", record).group(1))
    problems = []
    for line in printed:
        if not line.startswith("export "):
            continue
        name = line.split()[1]
        pushed = stack_bytes(line, record_size)
        if name not in popped:
            problems.append(f"not in quenda.def: {name}")
        elif pushed != int(popped[name]):
            problems.append(f"{name}: a 32-bit caller pushes {pushed} bytes, the DLL pops "
                            f"{popped[name]}")
    return problems


def main() -> int:
    source, work = Path(sys.argv[1]), Path(sys.argv[2])
    tools = mono.tools_or_skip()
    program = mono.compile_program(tools, work, "signatures.exe",
                                   [source / "bindings" / "dotnet" / "Quenda.cs",
                                    source / "tests" / "dotnet" / "Signatures.cs"])
    printed = mono.run(tools, program).splitlines()
    header = (source / "include" / "quenda.h").read_text(encoding="utf-8")
    expected = header_lines(header)
    exports = [key for key in expected if key.startswith("export ")]
    problems = compare(expected, printed)
    # The header's table of ordinals names every export: a prototype the parser missed shows.
    listed = set(re.findall(r"\b\d+ (QUENDA_\w+)\b", header))
    problems += [f"in the ordinals' table but not parsed: {name}" for name in
                 sorted(listed - {key.split()[1] for key in exports})]
    definitions = (source / "src" / "frame" / "quenda.def").read_text(encoding="utf-8")
    problems += stdcall_problems(definitions, printed)
    for problem in problems:
        print(problem)
    print(f"{len(exports)} exports, {len(expected) - len(exports)} other declarations compared; "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
