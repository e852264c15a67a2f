"""What the install checks share: the module installed under a directory,
imported by a fresh interpreter that sees only that directory."""

import os
import pathlib
import subprocess
import sys

PROBE = (
    "import enwfilter, sys; "
    "sys.stdout.write(enwfilter.filter_path() + '\\n' + enwfilter.__file__ + '\\n' + "
    "enwfilter.convert(sys.argv[1]))"
)


def convert_with_installed(site, document, cwd):
    """The filter the module under `site` loads, the module's file, and its
    text of `document`."""
    env = dict(os.environ, PYTHONPATH=str(site))
    run = subprocess.run(
        [sys.executable, "-c", PROBE, str(document)], env=env, capture_output=True, text=True, check=True, cwd=cwd
    )
    loaded, module, text = run.stdout.split("\n", 2)
    return pathlib.Path(loaded), pathlib.Path(module), text
