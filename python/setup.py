# Builds the extension module ltcgrouper._core over the library of the
# enclosing source tree.  The library itself is built by its own CMake build
# (the static library, position-independent, in build/python/cmake): the
# same sources, generated tables and compiler options as every other build of
# it, and nothing generated here.  Where LTC_LIBRARY_TREE names a CMake build
# tree of this source tree that has built ltcgrouper_static (scripts/test.sh
# gives build/release), that tree's library is linked instead and no second
# CMake build is made.  The extension links it in, hiding its
# symbols.  Needs cmake and a C++20 compiler; everything comes from Debian
# packages, nothing is fetched.
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
OWN_BUILD = ROOT / "build" / "python" / "cmake"
GIVEN_BUILD = os.environ.get("LTC_LIBRARY_TREE")
CMAKE_BUILD = Path(GIVEN_BUILD).resolve() if GIVEN_BUILD else OWN_BUILD
LIBRARY = CMAKE_BUILD / "libltcgrouper_static.a"
# The formatting module (format/): the texts every front end writes alike.
FORMAT_LIBRARY = CMAKE_BUILD / "format" / "libltcgrouper_format.a"

if not (ROOT / "include" / "ltcgrouper.h").is_file():
    sys.exit(f"setup.py: {ROOT} is not the ltcgrouper source tree; build the package from python/ inside it")


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*ltcgrouper\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", text)
    if not found:
        sys.exit("setup.py: no project(ltcgrouper VERSION x.y.z) in CMakeLists.txt")
    return found.groups()


VERSION = project_version()


class build_library_ext(build_ext):
    """Builds the library with CMake before compiling the extension over it."""

    def build_extensions(self):
        if GIVEN_BUILD:
            # Built by the caller: only checked to be this tree's library.
            cache = CMAKE_BUILD / "CMakeCache.txt"
            source = re.search(r"^ltcgrouper_SOURCE_DIR:STATIC=(.*)$",
                               cache.read_text(encoding="utf-8") if cache.is_file() else "", re.M)
            if (not LIBRARY.is_file() or not FORMAT_LIBRARY.is_file() or not source
                    or Path(source.group(1)).resolve() != ROOT):
                sys.exit(f"setup.py: LTC_LIBRARY_TREE={GIVEN_BUILD} is not a build tree of {ROOT} "
                         "that has built ltcgrouper_static and ltcgrouper_format")
        else:
            self.build_library()
        for ext in self.extensions:
            # The public headers and the formatting module, as every program
            # of the library sees it; the module before the library it calls.
            ext.include_dirs += [str(ROOT / "include"), str(ROOT / "format")]
            ext.extra_objects += [str(FORMAT_LIBRARY), str(LIBRARY)]
            ext.extra_link_args += ["-Wl,--exclude-libs,ALL", "-pthread"]
            ext.depends += [str(FORMAT_LIBRARY), str(LIBRARY)]
        super().build_extensions()

    def build_library(self):
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("setup.py: cmake is needed to build the library (Debian package cmake)")
        configure = [cmake, "-S", str(ROOT), "-B", str(CMAKE_BUILD), "-DCMAKE_BUILD_TYPE=Release",
                     "-DCMAKE_POSITION_INDEPENDENT_CODE=ON", "-DLTC_BUILD_TESTS=OFF", "-DLTC_BUILD_TOOLS=OFF",
                     "-DLTC_INSTALL=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
        if not (CMAKE_BUILD / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get("LTC_BUILD_JOBS", "4")
        subprocess.run([cmake, "--build", str(CMAKE_BUILD), "--target", "ltcgrouper_static", "ltcgrouper_format",
                        "-j", jobs], check=True)


core = Pybind11Extension(
    "ltcgrouper._core",
    ["ext/core.cpp"],
    cxx_std=20,
    extra_compile_args=["-O3"],
)

setup(
    version=".".join(VERSION),
    ext_modules=[core],
    cmdclass={"build_ext": build_library_ext},
    options={"build": {"build_base": str(ROOT / "build" / "python" / "setuptools")}},
    zip_safe=False,
)
