#!/usr/bin/env python3
"""The console build, checked as far as it goes without the console's toolchain.

1. Signatures: tools/console/signatures.cpp is compiled against the host's platform.hpp and against
   the console's (libnx); the descriptions both objects carry must be identical, every libnx
   function or variable the console object needs as a symbol must be a C symbol of the host's too,
   and every name the host header declares must be described there.
2. Compile: the console build (platform/libnx/CMakeLists.txt) in its compile-only mode, with
   Debian's aarch64 cross compiler: every translation unit of the framework (one per public
   header), the menu and the overlays, compiled against libnx with the console's flags and
   -Wall -Wextra -Werror.

Usage: check.py [--only signatures|compile] [--libnx DIR] [--cross-prefix aarch64-linux-gnu-]
                [--host-cxx g++] [--stb DIR] [--out DIR] [--jobs N]
libnx's headers (the folder of switch.h): --libnx DIR, else the environment's VIREO_LIBNX_INCLUDE,
else ../shared/libnx/include beside this tree, $DEVKITPRO/libnx/include, /opt/devkitpro/libnx/include.
Relative paths are taken from the working folder; the check runs the same from any folder.
Exit status: 0 passed, 1 a fault found, 2 a folder given that does not hold what it should,
77 no cross compiler or no libnx headers found (nothing checked).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOST_HEADER = os.path.join(ROOT, "platform/include/vireo/platform.hpp")
SIGNATURES = os.path.join(ROOT, "tools/console/signatures.cpp")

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
            "-isystem", os.path.join(ROOT, "platform/libnx/shim"), "-isystem", stb]


def compile_all(args, out):
    """The console build's own listfile, compile-only, with the cross compiler."""
    build = os.path.join(out, "cmake")
    rc, text = run(["cmake", "-S", os.path.join(ROOT, "platform/libnx"), "-B", build, "-G", "Ninja",
                    "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, "platform/libnx/cross-check.cmake"),
                    "-DVIREO_CROSS_PREFIX=" + args.cross_prefix, "-DVIREO_COMPILE_ONLY=ON",
                    "-DVIREO_LIBNX_INCLUDE=" + args.libnx, "-DVIREO_STB_DIR=" + args.stb])
    if rc != 0:
        return ["the console build does not configure:\n" + text]
    rc, text = run(["cmake", "--build", build, "-j", str(args.jobs), "--", "-k", "0"])
    if rc != 0:
        failed = re.findall(r"^FAILED: (\S+)", text, re.M)
        return [f"{len(failed)} translation units of the console build do not compile:\n" + text]
    objects = [f for _, _, files in os.walk(build) for f in files if f.endswith(".obj")]
    print(f"compile: {len(objects)} translation units compiled for the console")
    return []


def libnx_candidates():
    """Where libnx's headers are looked for when --libnx is not given, in this order."""
    dirs = [os.environ.get("VIREO_LIBNX_INCLUDE", ""), os.path.join(ROOT, "../shared/libnx/include")]
    if os.environ.get("DEVKITPRO"):
        dirs.append(os.path.join(os.environ["DEVKITPRO"], "libnx/include"))
    dirs.append("/opt/devkitpro/libnx/include")
    return [os.path.normpath(d) for d in dirs if d]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--libnx", help="libnx's headers, the folder of switch.h")
    p.add_argument("--cross-prefix", default="aarch64-linux-gnu-")
    p.add_argument("--host-cxx", default="g++")
    p.add_argument("--stb", default="/usr/include/stb")
    p.add_argument("--out", default=os.path.join(ROOT, "build-console"))
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--only", choices=["signatures", "compile"])
    args = p.parse_args()
    if args.libnx:
        args.libnx = os.path.abspath(args.libnx)
        if not os.path.isfile(os.path.join(args.libnx, "switch.h")):
            print(f"console check: no switch.h in --libnx {args.libnx}: give the folder of libnx's headers",
                  file=sys.stderr)
            return 2
    else:
        found = [d for d in libnx_candidates() if os.path.isfile(os.path.join(d, "switch.h"))]
        if not found:
            print("console check: libnx's headers are not found (looked in " + ", ".join(libnx_candidates()) +
                  "); give their folder with --libnx DIR (the folder of switch.h, usually "
                  "$DEVKITPRO/libnx/include), or set VIREO_LIBNX_INCLUDE", file=sys.stderr)
            return 77
        args.libnx = found[0]
    args.stb = os.path.abspath(args.stb)
    args.cxx = args.cross_prefix + "g++"
    if not shutil.which(args.cxx):
        print(f"no {args.cxx} (Debian: g++-aarch64-linux-gnu)", file=sys.stderr)
        return 77
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    faults = []
    if args.only != "compile":
        faults += check_signatures(args, out)
    if args.only != "signatures":
        faults += compile_all(args, out)
    for f in faults:
        print(f, file=sys.stderr)
    print(f"console check: {'failed, ' + str(len(faults)) + ' faults' if faults else 'passed'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
