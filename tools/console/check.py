#!/usr/bin/env python3
"""The console build, checked as far as it goes without the console's toolchain.

1. Signatures: tools/console/signatures.cpp is compiled against the host's platform.hpp and against
   the console's (libnx); the descriptions both objects carry must be identical, every libnx
   function or variable the console object needs as a symbol must be a C symbol of the host's too,
   and every name the host header declares must be described there.
2. Compile: every translation unit of the framework (one per public header), the menu and the
   overlays is compiled to aarch64 object code against libnx with the console's flags and
   -Wall -Wextra -Werror.

Usage: check.py [--libnx DIR] [--cxx COMPILER] [--host-cxx COMPILER] [--out DIR] [--jobs N]
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOST_HEADER = os.path.join(ROOT, "platform/include/vireo/platform.hpp")
SIGNATURES = os.path.join(ROOT, "tools/console/signatures.cpp")

# The flags of a console build. No exceptions and no RTTI: the framework, the menu and the
# overlays use neither, and the console's homebrew programs are usually built without them.
CONSOLE_FLAGS = ["-march=armv8-a+crc+crypto", "-mtune=cortex-a57", "-fPIE",
                 "-ffp-contract=off", "-ffunction-sections", "-D__SWITCH__"]
CXX_FLAGS = ["-std=c++20", "-fno-exceptions", "-fno-rtti", "-Wall", "-Wextra", "-Werror"]


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout


def section_text(obj):
    rc, out = run(["readelf", "-p", ".vireo.seam", obj])
    if rc != 0:
        sys.exit(f"readelf failed on {obj}:\n{out}")
    return [m.group(1) for m in re.finditer(r"^\s*\[\s*[0-9a-f]+\]  (.*)$", out, re.M)]


def undefined_symbols(obj):
    rc, out = run(["readelf", "-sW", obj])
    if rc != 0:
        sys.exit(f"readelf failed on {obj}:\n{out}")
    names = set()
    for line in out.splitlines():
        f = line.split()
        if len(f) >= 8 and f[6] == "UND" and f[7]:
            names.add(f[7])
    return names


def host_header_names():
    """Names the host header declares at file scope, read from its text (our own regular layout)."""
    text = open(HOST_HEADER).read()
    text = re.sub(r"//[^\n]*", "", text)
    names = set()
    names |= set(re.findall(r"^#define (\w+)", text, re.M))
    names |= set(re.findall(r"^(?:struct|enum|union) (\w+)", text, re.M))
    names |= set(re.findall(r"^using (\w+) =", text, re.M))
    names |= set(re.findall(r"^\s+(\w+) = [^;]*?,?$", text, re.M)) - {"rep", "period", "duration", "time_point"}
    names |= set(re.findall(r"^enum \{ (\w+) =", text, re.M))
    names |= set(re.findall(r"^extern [\w\s\*]*?\b(\w+);", text, re.M))
    for m in re.finditer(r"^(?![#\s}])(?!extern \"C\")(?!struct |enum |using |template)[^;{(=]*?\b(\w+)\s*\(", text, re.M):
        names.add(m.group(1))
    return names


def check_signatures(args, out):
    host_obj = os.path.join(out, "signatures-host.o")
    console_obj = os.path.join(out, "signatures-console.o")
    for cmd in ([args.host_cxx, "-std=c++20", "-c", "-o", host_obj, "-I", os.path.join(ROOT, "platform/include"),
                 SIGNATURES],
                [args.cxx, "-std=c++20", "-c", "-o", console_obj] + console_includes(args, out) + [SIGNATURES]):
        rc, text = run(cmd)
        if rc != 0:
            print(text)
            return [f"signatures.cpp does not compile: {' '.join(cmd)}"]
    faults = []
    host, console = section_text(host_obj), section_text(console_obj)
    if host != console:
        import difflib
        diff = "\n".join(difflib.unified_diff(console, host, "libnx", "host", lineterm="", n=0))
        faults.append("the host header differs from libnx:\n" + diff)

    described = set(re.findall(r"\b\w+\b", open(SIGNATURES).read()))
    for name in sorted(host_header_names() - described):
        faults.append(f"{name}: declared in the host header, not described in signatures.cpp")

    host_und, console_und = undefined_symbols(host_obj), undefined_symbols(console_obj)
    for name in sorted(console_und & described):
        if name not in host_und:
            faults.append(f"{name}: a C symbol in libnx, not one on the host (C++ linkage, or inline there)")
    print(f"signatures: {len(console)} descriptions compared, {len(console_und & described)} C symbols")
    return faults


def console_includes(args, out):
    # stb_truetype from the system, without the rest of the host's /usr/include.
    stb = os.path.join(out, "stb-include")
    os.makedirs(stb, exist_ok=True)
    link = os.path.join(stb, "stb")
    if not os.path.exists(link):
        os.symlink(args.stb, link)
    return ["-I", os.path.join(ROOT, "platform/libnx/include"), "-isystem", args.libnx,
            "-isystem", os.path.join(ROOT, "tools/console/shim"), "-isystem", stb]


def units(out):
    """(source, language) for every translation unit of the framework, the menu and the overlays."""
    include = os.path.join(ROOT, "libs/libvireo/include")
    alone = os.path.join(out, "alone")
    os.makedirs(alone, exist_ok=True)
    result = []
    for base, _, files in sorted(os.walk(include)):
        for f in sorted(files):
            if f.endswith(".hpp"):
                header = os.path.relpath(os.path.join(base, f), include)
                src = os.path.join(alone, re.sub(r"\W", "_", header) + ".cpp")
                with open(src, "w") as fh:
                    fh.write(f"#include <{header}>\n")
                result.append((src, "c++"))
    for folder in ["source"] + sorted(os.path.join("overlays", d) for d in os.listdir(os.path.join(ROOT, "overlays"))):
        path = os.path.join(ROOT, folder)
        if os.path.isdir(path):
            result += [(os.path.join(path, f), "c++") for f in sorted(os.listdir(path)) if f.endswith(".cpp")]
    result.append((os.path.join(ROOT, "data/logo.c"), "c"))
    return result


def compile_all(args, out):
    includes = console_includes(args, out) + ["-I", os.path.join(ROOT, "libs/libvireo/include"),
                                              "-I", os.path.join(ROOT, "source")]
    cc = args.cxx[:-2] + "cc" if args.cxx.endswith("++") else args.cxx

    def one(unit):
        src, lang = unit
        obj = os.path.join(out, "obj", os.path.relpath(src, ROOT if src.startswith(ROOT) else out) + ".o")
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        if lang == "c":
            cmd = [cc, "-std=c11", "-Wall", "-Wextra", "-Werror",
                   f"-DVIREO_LOGO_BIN=\"{os.path.join(ROOT, 'data/logo.bin')}\""]
        else:
            cmd = [args.cxx] + CXX_FLAGS
        cmd += CONSOLE_FLAGS + includes + ["-c", "-o", obj, src]
        rc, text = run(cmd)
        return src, rc, text

    faults = []
    todo = units(out)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for src, rc, text in pool.map(one, todo):
            if rc != 0:
                faults.append(f"{os.path.relpath(src, ROOT)} does not compile for the console:\n{text}")
    print(f"compile: {len(todo) - len(faults)} of {len(todo)} translation units compiled for the console")
    return faults


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--libnx", default=os.path.normpath(os.path.join(ROOT, "../shared/libnx/include")))
    p.add_argument("--cxx", default="aarch64-linux-gnu-g++")
    p.add_argument("--host-cxx", default="g++")
    p.add_argument("--stb", default="/usr/include/stb")
    p.add_argument("--out", default=os.path.join(ROOT, "build-console"))
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = p.parse_args()
    if not os.path.isfile(os.path.join(args.libnx, "switch.h")):
        sys.exit(f"no libnx headers at {args.libnx} (--libnx DIR)")
    if not shutil.which(args.cxx):
        sys.exit(f"no {args.cxx} (Debian: g++-aarch64-linux-gnu)")
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    faults = check_signatures(args, out) + compile_all(args, out)
    for f in faults:
        print(f, file=sys.stderr)
    print(f"console check: {'failed, ' + str(len(faults)) + ' faults' if faults else 'passed'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
