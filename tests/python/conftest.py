"""What the Python tests share: enwconv, the documents, the samples.

CTest sets ENWCONV, ENW_PY_DOCUMENTS (the program that writes the random
documents) and ENW_EXAMPLES (the samples' folder), and PYTHONPATH to the
package in the build tree.
"""

import os
import pathlib
import subprocess

import pytest

ENWCONV = os.environ["ENWCONV"]
EXAMPLES = pathlib.Path(os.environ["ENW_EXAMPLES"])
SAMPLES = sorted(EXAMPLES.glob("*.enw"))


def enwconv(*args, stdin=None):
    """enwconv's standard output for `args`, as bytes; it must succeed (3:
    converted with a warning, as for the cut sample)."""
    run = subprocess.run([ENWCONV, *map(str, args)], input=stdin, capture_output=True, check=False)
    assert run.returncode in (0, 3), run.stderr.decode()
    return run.stdout


def enwconv_run(*args, stdin=None):
    """enwconv's whole run for `args`: exit status, output, error lines."""
    run = subprocess.run([ENWCONV, *map(str, args)], input=stdin, capture_output=True, check=False)
    return run.returncode, run.stdout, run.stderr.decode().splitlines()


def write_documents(folder, count):
    """`count` random documents doc-NNN.enw in `folder`, every fifth damaged
    (and long.enw beside them, which this leaves out)."""
    subprocess.run([os.environ["ENW_PY_DOCUMENTS"], str(folder), str(count)], check=True)
    return sorted(pathlib.Path(folder).glob("doc-*.enw"))


@pytest.fixture(scope="session")
def random_documents(tmp_path_factory):
    return write_documents(tmp_path_factory.mktemp("documents"), 10)
