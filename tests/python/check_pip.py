"""pip install --no-build-isolation builds the package from a copy of the
source tree with only what is installed (no index is asked), and the module
it installs loads the filter copied in beside it.

    check_pip.py SOURCE_DIR
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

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
        probe = (
            "import enwfilter, sys; "
            "sys.stdout.write(enwfilter.filter_path() + '\\n' + enwfilter.__file__ + '\\n' + "
            "enwfilter.convert(sys.argv[1]))"
        )
        env = dict(os.environ, PYTHONPATH=str(site))
        run = subprocess.run(
            [sys.executable, "-c", probe, str(letter)], env=env, capture_output=True, text=True, check=True, cwd=tmp
        )
        loaded, module, text = run.stdout.split("\n", 2)
        assert pathlib.Path(module).is_relative_to(site / "enwfilter"), module
        assert pathlib.Path(loaded).resolve() == (site / "enwfilter" / "libenwfilter.so.1").resolve(), loaded
        assert text == letter.with_suffix(".txt").read_text(), text[:200]
    print("python_pip: pip builds and installs the package, and its module loads the filter beside it")


if __name__ == "__main__":
    main()
