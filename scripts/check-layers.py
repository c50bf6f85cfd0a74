#!/usr/bin/env python3
"""Checks that every #include of src/ runs downwards through the layers.

Usage: check-layers.py [SRC_FOLDER]   (default: src/ next to this script's folder)
Prints one line per broken rule and exits 1 when there is any.
"""
import pathlib
import re
import sys

# Each layer may include itself and everything listed for it.
RANK = ["base", "platform", "core", "packages", "tools", "install", "domain", "setup", "jobs", "ui", "app"]
DOMAIN = {"game", "settings", "dlc", "update"}
# Among the domain folders only game may include settings.
DOMAIN_ALLOWED = {("game", "settings")}
SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"}

CPP_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
filesystem flat_map flat_set format forward_list fstream functional future generator initializer_list iomanip
ios iosfwd iostream istream iterator latch limits list locale map mdspan memory memory_resource mutex new
numbers numeric optional ostream print queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span spanstream sstream stack stacktrace stdexcept stdfloat stop_token streambuf
string string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector version
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h stdarg.h
stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split())
# Libraries the build links; the base layer uses none of them.
THIRD_PARTY = re.compile(r"^(curl/|archive\.h$|archive_entry\.h$|openssl/|nlohmann/|cmark-gfm|zlib\.h$)")
QT = re.compile(r"^(Q[A-Za-z0-9_]*(/|$)|Qt[A-Za-z0-9_]*/)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(folder):
    return "domain" if folder in DOMAIN else folder


def check(src):
    faults = []
    for path in sorted(src.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        rel = path.relative_to(src)
        where = rel.as_posix()
        if len(rel.parts) == 1:
            faults.append(f"{where}: a source file lies directly in src/")
            continue
        folder = rel.parts[0]
        if layer_of(folder) not in RANK:
            faults.append(f"{where}: {folder}/ is not a layer")
            continue
        rank = RANK.index(layer_of(folder))
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2)
            at = f"{where}:{number}: {line.strip()}"
            if quoted:
                # Relative to the file first, then to src/; other names are generated in the build folder.
                target = None
                for base in (path.parent, src):
                    candidate = (base / name).resolve()
                    if candidate.is_file() and src.resolve() in candidate.parents:
                        target = candidate.relative_to(src.resolve())
                        break
                if target is None:
                    continue
                if len(target.parts) == 1:
                    faults.append(f"{at}: includes a file lying directly in src/")
                    continue
                other = target.parts[0]
                if layer_of(other) not in RANK:
                    faults.append(f"{at}: {other}/ is not a layer")
                    continue
                if other == folder:
                    continue
                other_rank = RANK.index(layer_of(other))
                if other_rank > rank:
                    faults.append(f"{at}: {folder}/ must not include {other}/ (a higher layer)")
                elif other_rank == rank and (folder, other) not in DOMAIN_ALLOWED:
                    faults.append(f"{at}: {folder}/ must not include {other}/ (same layer)")
                continue
            if name in CPP_HEADERS:
                continue
            if QT.match(name):
                if folder not in ("ui", "app"):
                    faults.append(f"{at}: only ui/ and app/ include Qt")
                continue
            if THIRD_PARTY.match(name):
                if folder == "base":
                    faults.append(f"{at}: base/ uses no third-party library")
                continue
            if folder != "platform":
                faults.append(f"{at}: only platform/ includes OS headers")
    return faults


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"no source folder at {src}")
        return 2
    faults = check(src)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
