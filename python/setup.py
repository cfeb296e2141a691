"""Builds the extension module with the project's CMake build (the repository around this
folder) and puts it, and the project's shared libraries it loads, into the package."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


class BuildWithCMake(build_py):
    def run(self):
        super().run()
        build = pathlib.Path(self.build_lib).resolve().parent / "cmake"
        subprocess.run(
            [
                "cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                "-DCMAKE_BUILD_TYPE=Release",
                "-DDREVANE_BUILD_TESTS=OFF",
                "-DDREVANE_BUILD_PYTHON=ON",
                "-DDREVANE_INSTALL=OFF",
                f"-DDREVANE_PYTHON_EXECUTABLE={sys.executable}",
            ],
            check=True,
        )
        subprocess.run(["cmake", "--build", str(build), "--target", "drevane_python"], check=True,
                       env={"CMAKE_BUILD_PARALLEL_LEVEL": str(os.cpu_count() or 2), **os.environ})
        package = pathlib.Path(self.build_lib) / "drevane"
        built = build / "python" / "drevane"
        for library in list(built.glob("_native*.so")) + list(built.glob("lib*.so.[0-9]")):
            shutil.copyfile(library, package / library.name)  # the soname's link as a file


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return True


setup(cmdclass={"build_py": BuildWithCMake}, distclass=BinaryDistribution)
