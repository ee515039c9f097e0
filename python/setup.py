# Builds the extension module ltcgrouper._core from the library's own
# sources in the enclosing source tree: the .cpp files of interface/,
# intake/, validation/ and classification/, the message tables that
# messages/gen_messages.py writes, version.h with the project version of
# CMakeLists.txt, and batch/input_text.h that ltcgroup shares.  Everything
# comes from Debian packages; nothing is fetched.
import re
import subprocess
import sys
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
LIBRARY_FOLDERS = ("interface", "intake", "validation", "classification")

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
    """Writes the generated headers and tables before compiling."""

    def build_extensions(self):
        generated = Path(self.build_temp).resolve() / "generated"
        generated.mkdir(parents=True, exist_ok=True)
        # The message catalogues, and the Korean field labels beside them.
        labels = ROOT / "messages" / "labels.txt"
        catalogues = sorted(str(p) for p in (ROOT / "messages").glob("*.txt") if p != labels)
        subprocess.run([sys.executable, str(ROOT / "messages" / "gen_messages.py"),
                        str(generated / "messages.h"), str(generated / "messages.cpp"), *catalogues],
                       check=True)
        subprocess.run([sys.executable, str(ROOT / "messages" / "gen_labels.py"),
                        str(generated / "labels.h"), str(generated / "labels.cpp"),
                        str(ROOT / "intake" / "record_fields.def"), str(labels)],
                       check=True)
        template = (ROOT / "interface" / "version.h.in").read_text(encoding="utf-8")
        for key, value in (("PROJECT_VERSION", ".".join(VERSION)), ("PROJECT_VERSION_MAJOR", VERSION[0]),
                           ("PROJECT_VERSION_MINOR", VERSION[1]), ("PROJECT_VERSION_PATCH", VERSION[2])):
            template = template.replace(f"@{key}@", value)
        version_h = generated / "version.h"
        if not version_h.exists() or version_h.read_text(encoding="utf-8") != template:
            version_h.write_text(template, encoding="utf-8")
        # The library's sources are outside this folder, so they join here
        # rather than in setup()'s arguments.
        library_sources = sorted(str(p) for folder in LIBRARY_FOLDERS for p in (ROOT / folder).glob("*.cpp"))
        for ext in self.extensions:
            # batch/ for input_text.h: how a file's encoding is decided and
            # the lines rejected before the library sees them, shared with
            # ltcgroup.
            ext.include_dirs += [str(ROOT / "include"), *(str(ROOT / f) for f in LIBRARY_FOLDERS), str(generated),
                                 str(ROOT / "batch")]
            ext.sources += [*library_sources, str(generated / "messages.cpp"), str(generated / "labels.cpp")]
        super().build_extensions()


core = Pybind11Extension(
    "ltcgrouper._core",
    ["ext/core.cpp"],
    cxx_std=20,
    extra_compile_args=["-O3"],
)

# The library's sources compile in parallel (LTC_BUILD_JOBS, default 4).
ParallelCompile("LTC_BUILD_JOBS", default=4).install()

setup(
    version=".".join(VERSION),
    ext_modules=[core],
    cmdclass={"build_ext": build_library_ext},
    options={"build": {"build_base": str(ROOT / "build" / "python" / "setuptools")}},
    zip_safe=False,
)
