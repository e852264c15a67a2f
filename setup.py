"""The native half of the enwfilter package, built by the project's CMake
build for the interpreter that runs this file, and the filter library
copied in beside it, where the package loads it from."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
FILTER = "libenwfilter.so.1"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(
            [
                "cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                "-DCMAKE_BUILD_TYPE=Release",
                "-DENW_BUILD_TESTS=OFF", "-DENW_BUILD_BENCH=OFF", "-DENW_BUILD_PYTHON=ON",
                "-DPython3_EXECUTABLE=" + sys.executable,
            ],
            check=True,
        )
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "8")
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "enw_python_package"], check=True)
        built = build / "python" / "enwfilter"
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built / target.name, target)
        # The real file, not the build tree's link to it.
        shutil.copyfile(build / FILTER, target.parent / FILTER)


setup(ext_modules=[Extension("enwfilter._enwfilter", sources=[])], cmdclass={"build_ext": CMakeBuild})
