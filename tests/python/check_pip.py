"""pip install --no-build-isolation builds the package from a copy of the
source tree with only what is installed (no index is asked), and the module
it installs loads the filter copied in beside it.

    check_pip.py SOURCE_DIR
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile

from installed_module import convert_with_installed

# What a clone holds that a build does not need, and build trees.
LEFT_OUT = shutil.ignore_patterns(".git", "build", "build-*", "__pycache__", "*.egg-info")


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory(prefix="enw-pip-") as tmp:
        tree, site = pathlib.Path(tmp, "src"), pathlib.Path(tmp, "site")
        shutil.copytree(source, tree, ignore=LEFT_OUT, symlinks=True)
        subprocess.run(
            [sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-deps", "--no-index",
             "--disable-pip-version-check", "--quiet", "--target", str(site), str(tree)],
            check=True,
        )
        letter = source / "examples" / "letter.enw"
        loaded, module, text = convert_with_installed(site, letter, tmp)
        assert module.is_relative_to(site / "enwfilter"), module
        assert loaded.resolve() == (site / "enwfilter" / "libenwfilter.so.1").resolve(), loaded
        assert text == letter.with_suffix(".txt").read_text(), text[:200]
    print("python_pip: pip builds and installs the package, and its module loads the filter beside it")


if __name__ == "__main__":
    main()
