"""cmake --install puts the package where the interpreter finds it under the
prefix, and the installed module loads the installed filter, found from the
package through the prefix's library directory.

    check_install.py BUILD_DIR PACKAGE_DIR_UNDER_PREFIX LIBDIR EXAMPLES_DIR
"""

import os
import pathlib
import subprocess
import sys
import tempfile

from installed_module import convert_with_installed


def main():
    build, package_dir, libdir, examples = sys.argv[1:5]
    build, examples = os.path.abspath(build), os.path.abspath(examples)
    with tempfile.TemporaryDirectory(prefix="enw-pyinstall-") as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        site = pathlib.Path(prefix, package_dir)
        letter = pathlib.Path(examples, "letter.enw")
        loaded, module, text = convert_with_installed(site, letter, prefix)
        assert module.is_relative_to(site), module
        assert loaded.resolve() == pathlib.Path(prefix, libdir, "libenwfilter.so.1").resolve(), loaded
        assert text == letter.with_suffix(".txt").read_text(), text[:200]
    print("python_install: the installed module loads the installed filter")


if __name__ == "__main__":
    main()
