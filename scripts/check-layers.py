#!/usr/bin/env python3
"""Checks that every #include of src/ runs downwards through the layers, and
that the build does the same: each layer's library (src/CMakeLists.txt) links
only libraries of lower layers and holds only files of its own folder, and every
source, QML and test file is named in an explicit list of the build (no GLOB).

Usage: check-layers.py [SRC_FOLDER]   (default: src/ next to this script's folder)
Prints one line per broken rule and exits 1 when there is any.
"""
import pathlib
import re
import sys

# Each layer may include itself and everything listed for it.
RANK = ["base", "platform", "core", "packages", "tools", "install", "domain", "setup", "jobs", "view", "ui", "app"]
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


CMAKE_CALL = re.compile(r"\b(morvanta_layer|add_library|add_executable|target_sources|morvanta_unit_test|"
                        r"morvanta_test_helper|set|foreach)\s*\(([^()]*)\)", re.S)
# The libraries that are no folder of their own: the embedded kits' bytes belong
# to the packages layer.
LIBRARY_LAYER = {"kits": "packages"}


def cmake_text(path):
    """The file without its comments."""
    return "\n".join(line.split("#", 1)[0] for line in path.read_text(encoding="utf-8").splitlines())


def layer_libraries(text):
    """{library layer: (sources, links)} of the morvanta_layer() calls."""
    libraries = {}
    for call, body in CMAKE_CALL.findall(text):
        if call != "morvanta_layer":
            continue
        words = body.split()
        part, sources, links = None, [], []
        for word in words[1:]:
            if word in ("SOURCES", "LINKS"):
                part = word
            elif part == "SOURCES":
                sources.append(word)
            elif part == "LINKS":
                links.append(word)
        known_sources, known_links = libraries.setdefault(words[0], ([], []))
        known_sources += sources
        known_links += links
    return libraries


def check_build(src):
    repo = src.parent
    faults = []
    src_cmake = src / "CMakeLists.txt"
    if not src_cmake.is_file():
        return [f"{src_cmake}: missing"]
    libraries = layer_libraries(cmake_text(src_cmake))
    for name, (sources, links) in libraries.items():
        layer = LIBRARY_LAYER.get(name, name)
        if layer_of(layer) not in RANK:
            faults.append(f"src/CMakeLists.txt: morvanta_{name} is no layer's library")
            continue
        rank = RANK.index(layer_of(layer))
        for source in sources:
            if pathlib.PurePosixPath(source).parts[0] != layer:
                faults.append(f"src/CMakeLists.txt: morvanta_{name} holds {source}, a file of another layer")
        for link in links:
            if not link.startswith("morvanta_"):
                continue
            other = link[len("morvanta_"):]
            if other not in libraries:
                faults.append(f"src/CMakeLists.txt: morvanta_{name} links {link}, which is no layer's library")
                continue
            other_layer = LIBRARY_LAYER.get(other, other)
            other_rank = RANK.index(layer_of(other_layer))
            if other_rank > rank or (other_rank == rank and other_layer != layer and
                                     (layer, other_layer) not in DOMAIN_ALLOWED and name not in LIBRARY_LAYER):
                faults.append(f"src/CMakeLists.txt: morvanta_{name} links {link}, a layer that is not below it")

    # Every source file of src/ is in a list: a layer's, the window's (src/ui/) or the program's.
    listed = {source for sources, _ in libraries.values() for source in sources}
    ui_cmake = src / "ui" / "CMakeLists.txt"
    ui_text = cmake_text(ui_cmake) if ui_cmake.is_file() else ""
    top_text = cmake_text(repo / "CMakeLists.txt") if (repo / "CMakeLists.txt").is_file() else ""
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".c") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        in_ui = rel.startswith("ui/") and re.search(r"(?<![\w/.])" + re.escape(rel[3:]) + r"\b", ui_text)
        if rel not in listed and not in_ui and f"src/{rel}" not in top_text:
            faults.append(f"src/{rel}: in no source list of the build (src/CMakeLists.txt, src/ui/CMakeLists.txt)")

    # Every QML file of ui/ is in the module's list.
    qml_cmake = repo / "ui" / "CMakeLists.txt"
    if qml_cmake.is_file():
        qml_text = cmake_text(qml_cmake)
        for path in sorted((repo / "ui").rglob("*.qml")):
            rel = path.relative_to(repo / "ui").as_posix()
            if not re.search(r"(?<![\w/.])" + re.escape(rel) + r"\b", qml_text):
                faults.append(f"ui/{rel}: not in the QML module's list (ui/CMakeLists.txt)")

    # Every test, helper and support file is in its folder's list.
    tests = repo / "tests"
    if tests.is_dir():
        for path in sorted(tests.rglob("*")):
            if not path.is_file() or "fixtures" in path.parts:
                continue
            if path.suffix != ".cpp" and not (path.suffix == ".qml" and path.name.startswith("tst_")):
                continue
            folder = path.parent
            while folder != tests and not (folder / "CMakeLists.txt").is_file():
                folder = folder.parent
            text = cmake_text(folder / "CMakeLists.txt")
            rel = path.relative_to(folder).as_posix()
            names = {rel, re.sub(r"^tst_|_(test|fuzz)$", "", path.stem)}
            if path.parent.name == "helpers":
                names = {f"morvanta_test_helper({path.stem}"}
            elif path.parent.name == "unit":
                names = {f"morvanta_unit_test({path.stem[:-len('_test')]}"}
            if not any(re.search(r"(?<![\w/.])" + re.escape(name) + r"(?![\w])", text) for name in names):
                faults.append(f"tests/{path.relative_to(tests).as_posix()}: in no list of "
                              f"tests/{(folder / 'CMakeLists.txt').relative_to(tests).as_posix()}")

    # No GLOB makes a list of the build's files (the kits' trees come through the packer's depfiles).
    for path in sorted([repo / "CMakeLists.txt", *(repo / "cmake").glob("*.cmake"), *src.rglob("CMakeLists.txt"),
                        *(repo / "ui").rglob("CMakeLists.txt"), *tests.rglob("CMakeLists.txt"),
                        *(repo / "bench").rglob("CMakeLists.txt"), *(repo / "devkit").rglob("CMakeLists.txt")]):
        if path.is_file() and re.search(r"\bfile\s*\(\s*GLOB", cmake_text(path)):
            faults.append(f"{path.relative_to(repo).as_posix()}: lists files with file(GLOB ...)")
    return faults


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"no source folder at {src}")
        return 2
    faults = check(src) + check_build(src)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
