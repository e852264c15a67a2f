"""The module against enwconv: every format, every kind of input, the
paragraph ranges, the code pages and the errors."""

import io
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest

import enwfilter
from conftest import ENWCONV, SAMPLES, enwconv, enwconv_run

# Each kind of input, made from a document's path.  A path names the document
# by its file name; every other kind is read as enwconv reads standard input.
INPUTS = {
    "str": str,
    "pathlib": pathlib.Path,
    "bytes": lambda p: p.read_bytes(),
    "bytearray": lambda p: bytearray(p.read_bytes()),
    "memoryview": lambda p: memoryview(p.read_bytes()),
    "strided memoryview": lambda p: memoryview(bytes(b for c in p.read_bytes() for b in (c, 0)))[::2],
    "file": lambda p: io.BytesIO(p.read_bytes()),
    "open file": lambda p: open(p, "rb"),
}
BY_NAME = {"str", "pathlib"}

# The samples, and random documents of every line record form (the fifth
# one damaged).
DOCUMENTS = [("sample", p.stem) for p in SAMPLES] + [("random", i) for i in (0, 1, 2, 4)]


def document(random_documents, which):
    kind, key = which
    return next(p for p in SAMPLES if p.stem == key) if kind == "sample" else random_documents[key]


def expected(path, *args, by_name=True):
    if by_name:
        return enwconv(*args, path)
    return enwconv(*args, "-", stdin=path.read_bytes())


def as_bytes(output):
    return output.encode() if isinstance(output, str) else output


@pytest.mark.parametrize("which", DOCUMENTS, ids=lambda w: "%s-%s" % w)
@pytest.mark.parametrize("to", enwfilter.FORMATS)
@pytest.mark.parametrize("kind", INPUTS)
def test_convert_equals_enwconv(random_documents, which, to, kind):
    path = document(random_documents, which)
    src = INPUTS[kind](path)
    try:
        output = enwfilter.convert(src, to=to)
    finally:
        if hasattr(src, "close"):
            src.close()
    assert isinstance(output, bytes if enwfilter.FORMATS[to].binary else str)
    assert as_bytes(output) == expected(path, "--to", to, by_name=kind in BY_NAME)


@pytest.mark.parametrize("to", enwfilter.FORMATS)
def test_a_long_document_equals_enwconv(random_documents, to):
    # Megabytes of output, most of it ASCII: the output object grows, and
    # text leaves ASCII at the end.  A file object gives no size to start from.
    path = random_documents[0].parent / "long.enw"
    with open(path, "rb") as f:
        assert as_bytes(enwfilter.convert(f, to=to)) == expected(path, "--to", to, by_name=False)


@pytest.mark.parametrize(
    "paragraphs, option",
    [("2-3", "2-3"), ("4-", "4-"), ("1", "1"), (5, "5"), ((2, 6), "2-6"), ((3, None), "3-"), ("40-", "40-")],
)
@pytest.mark.parametrize("to", ["text", "html"])
def test_paragraph_ranges_equal_enwconv(paragraphs, option, to):
    for path in SAMPLES:
        output = enwfilter.convert(path, to=to, paragraphs=paragraphs)
        assert as_bytes(output) == enwconv("--to", to, "--paragraphs", option, path)


@pytest.mark.parametrize("encoding", ["raw", "latin1", "UTF-8", "SHIFT_JIS"])
def test_code_pages_equal_enwconv(random_documents, encoding):
    for path in SAMPLES + random_documents[:3]:
        for to in ("text", "html"):
            output = enwfilter.convert(path, to=to, encoding=encoding)
            assert isinstance(output, bytes if encoding == "raw" else str)
            assert as_bytes(output) == enwconv("--to", to, "--encoding", encoding, path)


def test_file_object_is_read_from_where_it_stands():
    path = SAMPLES[0]
    prefix = b"ignored leading bytes"
    f = io.BytesIO(prefix + path.read_bytes())
    f.seek(len(prefix))
    assert as_bytes(enwfilter.convert(f, to="trace")) == expected(path, "--to", "trace", by_name=False)


class Failing(io.BytesIO):
    """A file object whose read raises once `limit` bytes have been read."""

    def __init__(self, data, limit):
        super().__init__(data)
        self.limit = limit

    def read(self, n=-1):
        if self.tell() >= self.limit:
            raise ConnectionResetError("the share went away")
        return super().read(min(n, self.limit - self.tell()))


class TextReader(io.StringIO):
    """A file object opened in text mode by mistake."""

    def __init__(self):
        super().__init__("not bytes")


def test_an_exception_of_the_file_object_is_raised_again_with_its_traceback():
    data = SAMPLES[0].read_bytes()
    for limit in (0, 3, 100):
        with pytest.raises(ConnectionResetError) as caught:
            enwfilter.convert(Failing(data, limit))
        assert caught.traceback[-1].name == "read"


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: enwfilter.convert("/nonexistent/letter.enw"), FileNotFoundError),
        (lambda: enwfilter.convert(str(SAMPLES[0].parent)), IsADirectoryError),
        (lambda: enwfilter.convert(b""), enwfilter.NotADocument),
        (lambda: enwfilter.convert(b"\x00\x00\x00\x06\x00\x40 header refused"), enwfilter.NotADocument),
        (lambda: enwfilter.convert(io.BytesIO(b"short")), enwfilter.NotADocument),
        (lambda: enwfilter.convert(TextReader()), TypeError),
        (lambda: enwfilter.convert(42), TypeError),
        (lambda: enwfilter.convert(SAMPLES[0], to="pdf"), ValueError),
        (lambda: enwfilter.convert(SAMPLES[0], encoding="no-such-page"), LookupError),
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs="3-2"), ValueError),
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs="0"), ValueError),
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs="a-b"), ValueError),
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs=(0, None)), ValueError),
        # As enwconv's --paragraphs: "3-0" is no range "to the end", nor is
        # (3, 0), and numbers stop at twelve digits.
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs="3-0"), ValueError),
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs=(3, 0)), ValueError),
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs="1000000000000"), ValueError),
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs=10**30), ValueError),
        (lambda: enwfilter.open(SAMPLES[0]).paragraphs(3, 0), ValueError),
        (lambda: enwfilter.convert(SAMPLES[0], paragraphs=[1, 2]), TypeError),
    ],
)
def test_errors(call, error):
    with pytest.raises(error):
        call()


def test_a_path_error_names_the_file():
    with pytest.raises(FileNotFoundError) as caught:
        enwfilter.convert("/nonexistent/letter.enw")
    assert caught.value.filename == "/nonexistent/letter.enw"


def test_the_filter_is_the_one_beside_the_module():
    assert pathlib.Path(enwfilter.filter_path()).parent == pathlib.Path(enwfilter.__file__).parent


# Identification and warnings, against enwconv --identify and enwconv's
# messages.

# Header, then bytes whose records hold no text: the filter would read them,
# identification says they are no document.
NOT_TEXT = bytes([0, 0, 0, 6, 0, 0]) + bytes((i * 37 + 11) % 256 for i in range(4096))


@pytest.mark.parametrize("kind", ["str", "bytes", "file"])
def test_identify_equals_enwconv_identify(random_documents, kind):
    for path in SAMPLES + random_documents[:5]:
        src = INPUTS[kind](path)
        found = enwfilter.identify(src)
        told = json.loads(enwconv("--identify", "--json", path))
        assert (found.verdict, round(found.confidence, 2), list(found.reasons), found.size, found.text_length) == (
            told["verdict"],
            told["confidence"],
            told["reasons"],
            told["size"],
            told["text_length"],
        ), path.name
        if kind == "file":
            assert src.tell() == 0


def test_what_is_no_document_is_refused_unless_forced():
    assert not enwfilter.identify(NOT_TEXT).is_document
    with pytest.raises(enwfilter.NotADocument):
        enwfilter.convert(NOT_TEXT)
    with pytest.raises(enwfilter.NotADocument):
        enwfilter.open(NOT_TEXT)
    assert as_bytes(enwfilter.convert(NOT_TEXT, force=True)) == enwconv("--force", "-", stdin=NOT_TEXT)
    assert list(enwfilter.open(NOT_TEXT, force=True))


def enwconv_warnings(path, *args):
    """enwconv's warnings for `path`, without its "enwconv: NAME: " and with
    --paragraphs as the module names it."""
    status, _, lines = enwconv_run(*args, path)
    prefix = "enwconv: %s: " % path
    assert status == (3 if lines else 0) and all(line.startswith(prefix) for line in lines), lines
    return [line[len(prefix) :].replace("--paragraphs ", "paragraphs ") for line in lines]


@pytest.mark.parametrize("paragraphs", [None, "2-", "40-", "9"])
def test_warnings_equal_enwconv(random_documents, paragraphs):
    option = () if paragraphs is None else ("--paragraphs", paragraphs)
    for path in SAMPLES + random_documents[:5]:
        told = enwconv_warnings(path, *option)
        found = []
        enwfilter.convert(path, paragraphs=paragraphs, warnings=found)
        assert found == told, path.name
        doc = enwfilter.open(path)
        if paragraphs is None:
            list(doc)
        else:
            first, last = enwfilter._paragraph_range(paragraphs)
            list(doc.paragraphs(first, last or None))
        assert doc.warnings == told, path.name


def test_strict_fails_on_any_warning_as_enwconv_strict_does():
    cut = next(p for p in SAMPLES if p.stem == "cut")
    letter = next(p for p in SAMPLES if p.stem == "letter")
    for call in (lambda: enwfilter.convert(cut, strict=True), lambda: enwfilter.open(cut, strict=True)):
        with pytest.raises(enwfilter.DamagedDocument) as caught:
            call()
        assert caught.value.warnings == enwconv_warnings(cut)
    # A range past the end is a warning too: enwconv --strict fails on it.
    assert enwconv_run("--strict", "--paragraphs", "40-", letter)[0] == 1
    with pytest.raises(enwfilter.StrictFailure) as caught:
        enwfilter.convert(letter, paragraphs="40-", strict=True)
    assert not isinstance(caught.value, enwfilter.DamagedDocument)
    assert caught.value.warnings == enwconv_warnings(letter, "--paragraphs", "40-")
    with pytest.raises(enwfilter.StrictFailure):
        list(enwfilter.open(letter, strict=True).paragraphs(40))
    assert enwfilter.convert(letter, strict=True) == letter.with_suffix(".txt").read_text()


def test_paging_a_document_past_4_gib_is_refused(tmp_path):
    # The letter, then zeros to past 4 GiB (a sparse file): saved positions
    # would name the wrong place, so paging is refused as enwconv refuses it;
    # a straight conversion still reads the letter.
    letter = next(p for p in SAMPLES if p.stem == "letter")
    huge = tmp_path / "huge.enw"
    huge.write_bytes(letter.read_bytes())
    os.truncate(huge, (4 << 30) + 1024)
    with pytest.raises(ValueError, match="longer than 4 GiB"):
        enwfilter.convert(huge, paragraphs=3)
    with pytest.raises(ValueError, match="longer than 4 GiB"):
        enwfilter.open(huge).paragraphs(3)
    assert as_bytes(enwfilter.convert(huge)) == letter.with_suffix(".txt").read_bytes()


# Paths, names and options the os module and enwconv have, and the module's
# own namespace.


class BytesPath:
    """An os.PathLike whose path is bytes."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


def test_every_path_the_os_module_takes(tmp_path):
    letter = next(p for p in SAMPLES if p.stem == "letter")
    # A name that is not UTF-8: Latin-1 "café.enw".
    path = os.fsencode(tmp_path) + b"/caf\xe9.enw"
    with open(path, "wb") as f:
        f.write(letter.read_bytes())
    told = subprocess.run([os.fsencode(ENWCONV), b"--to", b"html", path], capture_output=True, check=True).stdout
    for src in (os.fsdecode(path), pathlib.Path(os.fsdecode(path)), BytesPath(path)):
        assert enwfilter.convert(src) == letter.with_suffix(".txt").read_text(), repr(src)
        assert as_bytes(enwfilter.convert(src, to="html")) == told, repr(src)
        assert enwfilter.identify(src).verdict == "document"
        assert list(enwfilter.open(src))
    missing = BytesPath(os.fsencode(tmp_path) + b"/gone\xe9.enw")
    with pytest.raises(FileNotFoundError) as caught:
        enwfilter.convert(missing)
    assert caught.value.filename == missing.path


@pytest.mark.parametrize("to", ["html", "trace", "json"])
def test_bytes_and_file_sources_take_a_name(to):
    letter = next(p for p in SAMPLES if p.stem == "letter")
    told = enwconv("--to", to, letter)  # named by its file name
    data = letter.read_bytes()
    assert as_bytes(enwfilter.convert(data, to=to, name="letter.enw")) == told
    assert as_bytes(enwfilter.convert(io.BytesIO(data), to=to, name=b"letter.enw")) == told
    assert as_bytes(enwfilter.convert(data, to=to)) == enwconv("--to", to, "-", stdin=data)


def test_json_lines_and_the_page_are_reachable():
    letter = next(p for p in SAMPLES if p.stem == "letter")
    assert as_bytes(enwfilter.convert(letter, to="json", json_lines=True)) == enwconv(
        "--to", "json", "--json-lines", letter
    )
    assert enwfilter.convert(letter, to="rtf", page="a4") == enwconv("--to", "rtf", "--page", "a4", letter).decode()
    with pytest.raises(ValueError):
        enwfilter.convert(letter, page="legal")


def test_not_a_document_carries_the_reasons():
    checked = b"\x00\x00\x00\x06\x00\x40 header refused"
    for call in (lambda: enwfilter.convert(checked), lambda: enwfilter.open(checked)):
        with pytest.raises(enwfilter.NotADocument) as caught:
            call()
        assert caught.value.reasons[0] == "the header's check byte is 64 (64 or more)"
        assert str(caught.value) == "not an Enable Word Processor 3.x document: " + caught.value.reasons[0]


def test_utf8_text_is_valid_whatever_the_bytes():
    # The bytes of a document read as UTF-8 need not be UTF-8: a lead byte
    # F5 (past U+10FFFF), an overlong form and a surrogate become U+FFFD.
    path = next(p for p in SAMPLES if p.stem == "letter")
    data = path.read_bytes()
    at = data.index(b"Dear")
    odd = data[:at] + b"\xf5\x80\x80\x80\xc0\xaf\xed\xa0\x80" + data[at + 9 :]
    for to in ("text", "html", "md", "json"):
        out = enwfilter.convert(odd, to=to, encoding="UTF-8")
        assert isinstance(out, str) and "\ufffd" in out, to


def test_the_namespace_holds_no_typing_names():
    import typing

    leaked = [n for n in dir(enwfilter) if not n.startswith("__") and hasattr(typing, n) and getattr(typing, n) is getattr(enwfilter, n)]
    assert leaked == [] and "annotations" not in dir(enwfilter)
    assert set(enwfilter.__all__) <= set(dir(enwfilter))


def test_ctrl_c_ends_a_conversion_at_once(tmp_path):
    # The document is converted once whole, for how long that takes; then
    # again with SIGINT sent as soon as the conversion lets the interpreter
    # go.  With the switch interval long, the sending thread, let through
    # its gate just before convert(), runs only when the main thread gives
    # the GIL up, which it does inside convert().
    # A path to some 30 MB, to docx: a conversion of some tenths of a
    # second whose output is small.
    long = tmp_path / "long.enw"
    subprocess.run([os.environ["ENW_PY_DOCUMENTS"], str(tmp_path), "1", "120000"], check=True)
    started = time.perf_counter()
    enwfilter.convert(long, to="docx")
    whole = time.perf_counter() - started

    gate = threading.Lock()

    def interrupt():
        with gate:
            os.kill(os.getpid(), signal.SIGINT)

    threads = threading.active_count()
    interval = sys.getswitchinterval()
    gate.acquire()
    sys.setswitchinterval(1000)
    try:
        sender = threading.Thread(target=interrupt)
        sender.start()
        gate.release()
        started = time.perf_counter()
        with pytest.raises(KeyboardInterrupt):
            enwfilter.convert(long, to="docx")
        interrupted = time.perf_counter() - started
    finally:
        sys.setswitchinterval(interval)
    sender.join()
    assert interrupted < whole / 4, (interrupted, whole)
    assert threading.active_count() == threads
    assert enwfilter.convert(long, to="docx")  # and the next conversion runs


MYPY_CHECKED = """
import enwfilter
text: str = enwfilter.convert("letter.enw")
html: str = enwfilter.convert("letter.enw", to="html")
package: bytes = enwfilter.convert("letter.enw", to="docx")
odt: bytes = enwfilter.convert(b"", "odt")
codes: bytes = enwfilter.convert("letter.enw", encoding="raw")
either: "str | bytes" = enwfilter.convert("letter.enw", to=input())
"""

MYPY_REFUSED = """
import enwfilter
wrong: bytes = enwfilter.convert("letter.enw", to="text")
"""


@pytest.mark.skipif(shutil.which("mypy") is None, reason="mypy is not installed")
def test_convert_is_typed_by_its_format(tmp_path):
    package = pathlib.Path(enwfilter.__file__).parent.parent
    # The package through MYPYPATH alone: on PYTHONPATH mypy would take it
    # for an installed one and keep quiet about errors in its stub.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["MYPYPATH"] = str(package)

    def mypy(code):
        (tmp_path / "use.py").write_text(code)
        return subprocess.run(
            ["mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"), str(tmp_path / "use.py")],
            capture_output=True, text=True, env=env, check=False,
        )

    checked = mypy(MYPY_CHECKED)
    assert checked.returncode == 0, checked.stdout
    refused = mypy(MYPY_REFUSED)
    assert refused.returncode == 1 and "incompatible types in assignment" in refused.stdout.lower(), refused.stdout


def test_the_typed_formats_are_the_registry_s():
    stub = (pathlib.Path(enwfilter.__file__).parent / "__init__.pyi").read_text()

    def literal(name):
        line = next(line for line in stub.splitlines() if line.startswith(name + " = Literal["))
        return set(re.findall(r'"(\w+)"', line))

    assert literal("TextFormat") == {n for n, f in enwfilter.FORMATS.items() if not f.binary}
    assert literal("BinaryFormat") == {n for n, f in enwfilter.FORMATS.items() if f.binary}


def test_one_numbering_of_paragraphs(random_documents):
    # Paragraph N of a range is line N of the text output, and the count is
    # the lines', for the module's readings and conversions alike.
    for path in SAMPLES + random_documents:
        lines = enwfilter.convert(path).split("\n")[:-1]
        with enwfilter.open(path) as doc:
            events = list(doc)
        assert doc.paragraph_count == len(lines) == sum(isinstance(e, enwfilter.Paragraph) for e in events), path.name
        for n, line in enumerate(lines, 1):
            assert enwfilter.convert(path, paragraphs=n) == line + "\n", (path.name, n)
        found = []
        enwfilter.convert(path, paragraphs=len(lines) + 1, warnings=found)
        assert found[-1] == "paragraphs %d: the document has %d paragraphs" % (len(lines) + 1, len(lines))
