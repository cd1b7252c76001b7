#!/usr/bin/env python3
"""Checks the manual pages against the public header and renders each one.

Every export the header declares has a section-3 page and no such page names an export the
header lacks; each page's SYNOPSIS holds the header's declaration (compared token by token);
every QUENDA_ name a page mentions is one the header has; every page a page refers to exists;
and every page goes through scdoc and groff (as man -l formats it) without a single warning.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

SECTION_3_ORDER = ["NAME", "SYNOPSIS", "DESCRIPTION", "ARGUMENTS", "RETURN VALUE", "CODES",
                   "EXAMPLE", "SEE ALSO"]
SECTION_3_REQUIRED = ["NAME", "SYNOPSIS", "DESCRIPTION", "RETURN VALUE", "SEE ALSO"]
TOKEN = re.compile(r"[A-Za-z_]\w*|\d+|\S")
REFERENCE = re.compile(r"\*?([A-Za-z][\w.-]*)\*?\((\d)\)")
PAGE_NAME = re.compile(r"^(.+)\.(\d)\.scd$")
HERE = os.path.dirname(os.path.abspath(__file__))


def tokens(text):
    return [t for t in TOKEN.findall(text) if t not in ("QUENDA_EXPORT", "QUENDA_CALL")]


def header_exports(text):
    """The header's exports, name -> declaration tokens, and every QUENDA_ name it has."""
    code = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    code = re.sub(r"//[^\n]*", " ", code)
    code = re.sub(r"(?m)^\s*#.*(\\\n.*)*$", " ", code)
    exports = {}
    for declaration in re.findall(r"\bQUENDA_EXPORT\b[^;]*;", code):
        name = re.search(r"\b(QUENDA_\w+)\s*\(", declaration).group(1)
        exports[name] = tokens(declaration)
    return exports, set(re.findall(r"\bQUENDA_\w+", text))


def parse_page(text):
    """The title line and the sections in order, each (heading, lines)."""
    lines = text.split("\n")
    sections = []
    for line in lines[1:]:
        if line.startswith("# "):
            sections.append((line[2:].strip(), []))
        elif sections:
            sections[-1][1].append(line)
    return lines[0].strip(), sections


def literal_blocks(lines):
    """The lines of each ``` block."""
    blocks, current = [], None
    for line in lines:
        if line.strip().startswith("```"):
            if current is None:
                current = []
            else:
                blocks.append(current)
                current = None
        elif current is not None:
            current.append(line)
    return blocks


def check_synopsis(name, sections, exports):
    synopsis = dict(sections).get("SYNOPSIS", [])
    blocks = literal_blocks(synopsis)
    if len(blocks) != 1:
        return ["SYNOPSIS is not one literal block"]
    block = blocks[0]
    if block[:2] != ["#include <quenda.h>", ""]:
        return ["SYNOPSIS does not begin with #include <quenda.h> and an empty line"]
    if tokens("\n".join(block[2:])) != exports[name]:
        return ["SYNOPSIS differs from the header's declaration: "
                + " ".join(exports[name])]
    return []


def check_sections(section, sections):
    headings = [heading for heading, _ in sections]
    if not headings or headings[0] != "NAME":
        return ["the first section is not NAME"]
    if section != "3":
        return []
    errors = ["section %s is missing" % h for h in SECTION_3_REQUIRED if h not in headings]
    unknown = [h for h in headings if h not in SECTION_3_ORDER]
    errors += ["unknown section %s" % h for h in unknown]
    known = [h for h in headings if h in SECTION_3_ORDER]
    if known != sorted(known, key=SECTION_3_ORDER.index) or len(set(known)) != len(known):
        errors.append("sections out of order: " + ", ".join(headings))
    return errors


def check_text(text, sections, pages, known_names):
    errors = []
    for block in literal_blocks(text.split("\n")):
        # scdoc takes a lone backslash as an escape even here: "\n" would print as "n".
        for line in block:
            if re.search(r"\\(?!\\)", line.replace("\\\\", "")):
                errors.append("a single backslash in a literal block: " + line.strip())
    # Exports and the header's families of names (QUENDA_OPTION_...); build settings and
    # environment variables of the same prefix are not the header's business.
    families = {w.split("_")[1] for w in known_names if w.count("_") >= 2}
    for word in sorted(set(re.findall(r"\bQUENDA_\w+", text)) - known_names):
        if not re.match(r"QUENDA_[A-Z][a-z]", word) and word.split("_")[1] not in families:
            continue
        errors.append("names %s, which the header lacks" % word)
    see_also = "\n".join(dict(sections).get("SEE ALSO", []))
    for page, section in REFERENCE.findall(see_also):
        if (page, section) not in pages:
            errors.append("SEE ALSO names %s(%s), which is no page here" % (page, section))
    body = "\n".join("\n".join(lines) for heading, lines in sections if heading != "SEE ALSO")
    prose = re.sub(r"(?ms)^```.*?^```", "", body)
    for page, section in REFERENCE.findall(prose):
        if re.match(r"(?i)quenda", page) and (page, section) not in pages:
            errors.append("refers to %s(%s), which is no page here" % (page, section))
    return errors


def run(command, stdin, env=None):
    done = subprocess.run(command, input=stdin, capture_output=True, env=env, timeout=60)
    return done.returncode, done.stdout, done.stderr.decode(errors="replace").strip()


def render(path, tools, scratch):
    """What scdoc (through the build's own render step) and groff say of one page."""
    output = os.path.join(scratch, os.path.basename(path)[: -len(".scd")])
    status, _, messages = run([tools.cmake, "-DSCDOC=" + tools.scdoc, "-DSOURCE=" + path,
                               "-DOUTPUT=" + output, "-P", os.path.join(HERE, "render.cmake")],
                              b"")
    if status != 0 or messages:
        return ["scdoc: %s (status %d)" % (messages, status)]
    with open(output, "rb") as page:
        roff = page.read()
    errors = []
    # As man -l formats a page (preconv, tbl for the tables), but with every warning on,
    # where man --warnings turns on only those of the macros. All but "can't break line":
    # tbl's first pass over a column that holds a long option name says that of a table
    # that shows well.
    command = [tools.groff, "-k", "-t", "-Tutf8", "-ww", "-Wbreak", "-z", "-man"]
    status, _, messages = run(command, roff)
    if status != 0 or messages:
        errors.append("groff -ww: %s (status %d)" % (messages, status))
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--header", default=os.path.join(HERE, "../../include/quenda.h"))
    parser.add_argument("--pages", default=HERE)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--scdoc", default="scdoc")
    parser.add_argument("--groff", default="groff")
    tools = parser.parse_args()

    with open(tools.header, encoding="utf-8") as header:
        exports, known_names = header_exports(header.read())
    files = sorted(f for f in os.listdir(tools.pages) if PAGE_NAME.match(f))
    pages = {PAGE_NAME.match(f).groups(): f for f in files}
    errors = []
    for name in sorted(set(exports) - {n for n, s in pages if s == "3"}):
        errors.append("%s: no page %s.3.scd" % (name, name))
    for (name, section), file in pages.items():
        if section == "3" and name.startswith("QUENDA_") and name not in exports:
            errors.append("%s: the header declares no %s" % (file, name))

    for (name, section), file in sorted(pages.items()):
        with open(os.path.join(tools.pages, file), encoding="utf-8") as source:
            text = source.read()
        title, sections = parse_page(text)
        found = []
        if title != "%s(%s)" % (name, section):
            found.append("the first line is %r, not %s(%s)" % (title, name, section))
        found += check_sections(section, sections)
        names = "\n".join(dict(sections).get("NAME", [])).strip()
        if not names.startswith(name + " - "):
            found.append("NAME does not read '%s - ...'" % name)
        if name in exports:
            found += check_synopsis(name, sections, exports)
        found += check_text(text, sections, pages, known_names)
        errors += ["%s: %s" % (file, e) for e in found]

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool, \
            tempfile.TemporaryDirectory() as scratch:
        paths = [os.path.abspath(os.path.join(tools.pages, f)) for f in files]
        for file, found in zip(files, pool.map(lambda p: render(p, tools, scratch), paths)):
            errors += ["%s: %s" % (file, e) for e in found]

    for error in errors:
        print(error, file=sys.stderr)
    print("%d pages, %d exports, %d problems" % (len(files), len(exports), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
