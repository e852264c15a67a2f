"""Read Enable Word Processor 3.x documents from Python.

The module reads a document the way ``enwconv`` does, through the same
filter library and the same output formats, so every output is byte for
byte what ``enwconv`` writes::

    import enwfilter
    text = enwfilter.convert("letter.enw")                  # str
    html = enwfilter.convert(data, to="html")               # from bytes
    for event in enwfilter.open("letter.enw"):              # events
        print(event)

A source is one of:

- a path: ``str`` or ``os.PathLike`` (``pathlib.Path``);
- the document's bytes: ``bytes``, ``bytearray`` or ``memoryview``;
- a binary file object with ``read``, ``seek`` and ``tell``; the document
  starts where the object stands.  An exception it raises ends the data for
  the filter and is raised again, with its traceback, once the call returns.

The GIL is released while the filter decodes (a file object's routines take
it again for each call), so threads convert in parallel.

Errors: ``NotADocument`` for a header that is not that of an Enable Word
Processor 3.x document; ``OSError`` (``FileNotFoundError``, ...) for a file
that cannot be opened or read; ``ValueError`` for a bad argument;
``LookupError`` for an unknown code page.
"""

from __future__ import annotations

import enum
import os as _os
from typing import BinaryIO, Dict, Iterator, List, NamedTuple, Optional, Tuple, Union

from . import _enwfilter as _ext

__all__ = [
    "Error",
    "NotADocument",
    "DamagedDocument",
    "FORMATS",
    "Format",
    "Attr",
    "Document",
    "Paragraph",
    "ParagraphEnd",
    "Run",
    "Tab",
    "Mark",
    "RegionStart",
    "RegionEnd",
    "EndOfText",
    "Layout",
    "TabStop",
    "Identification",
    "convert",
    "identify",
    "open",
    "filter_path",
]

__version__ = _ext.VERSION

Source = Union[str, "_os.PathLike[str]", bytes, bytearray, memoryview, BinaryIO]
Paragraphs = Union[None, int, str, Tuple[int, Optional[int]]]

_LIBRARY_NAME = "libenwfilter.so.1"


def _load_filter() -> None:
    # The filter that belongs to this package: beside the native module (the
    # build tree, a pip install), else in the library directory of the
    # install prefix that cmake --install put the package under.
    here = _os.path.dirname(_os.path.abspath(__file__))
    candidates = [
        _os.path.join(here, _LIBRARY_NAME),
        _os.path.normpath(_os.path.join(here, _ext.LIBDIR_FROM_PACKAGE, _LIBRARY_NAME)),
    ]
    for path in candidates:
        if _os.path.exists(path):
            _ext.load_filter(path)
            return
    raise ImportError("enwfilter: no %s in %s" % (_LIBRARY_NAME, " or ".join(candidates)))


_load_filter()


def filter_path() -> str:
    """The path of the filter library this module loaded."""
    return _ext.filter_path()


class Error(Exception):
    """The base of the errors that this module raises about a document."""


class NotADocument(Error, ValueError):
    """The source's header is not that of an Enable Word Processor 3.x document."""


class DamagedDocument(Error, ValueError):
    """The document is damaged (raised only with ``strict=True``).

    ``warnings`` lists what was found, one message each.
    """

    def __init__(self, message: str, warnings: List[str]) -> None:
        super().__init__(message)
        self.warnings = warnings


class Format(NamedTuple):
    """An output format of ``convert``."""

    name: str  #: the name ``to`` takes, as ``enwconv --to`` does
    extension: str  #: of an output file
    binary: bool  #: its output is bytes (a zip package), whatever the code page
    summary: str  #: one line about it


#: The output formats ``convert`` writes, by the name ``to`` takes: those of
#: enwconv, from the same registry.
FORMATS: Dict[str, Format] = {
    name: Format(name, extension, binary, summary)
    for name, extension, binary, summary in _ext.formats()
}


class Attr(enum.IntFlag):
    """The character attributes of a run, tab or mark, one bit per attribute.

    The filter names them by number only; the names are enwconv's rendering
    (the HTML classes a2, a3, a4, a10 and a11).
    """

    NONE = 0
    BOLD = 1 << 2
    UNDERLINE = 1 << 3
    ITALIC = 1 << 4
    SHADED = 1 << 10
    STRIKE = 1 << 11


_ext.set_attr_factory(Attr)

# The events, struct sequences made by the native half (named tuples).
Paragraph = _ext.Paragraph
ParagraphEnd = _ext.ParagraphEnd
Run = _ext.Run
Tab = _ext.Tab
Mark = _ext.Mark
RegionStart = _ext.RegionStart
RegionEnd = _ext.RegionEnd
EndOfText = _ext.EndOfText
Layout = _ext.Layout
TabStop = _ext.TabStop

Event = Union[Paragraph, ParagraphEnd, Run, Tab, Mark, RegionStart, RegionEnd, EndOfText]


def _source(src: Source) -> Tuple[int, object]:
    if isinstance(src, str):
        return _ext.SOURCE_PATH, src
    if isinstance(src, _os.PathLike):
        path = _os.fspath(src)
        if isinstance(path, bytes):
            path = _os.fsdecode(path)
        return _ext.SOURCE_PATH, path
    if isinstance(src, memoryview) and not src.c_contiguous:
        return _ext.SOURCE_MEMORY, src.tobytes()  # the filter reads the bytes in order
    if isinstance(src, (bytes, bytearray, memoryview)):
        return _ext.SOURCE_MEMORY, src
    if all(hasattr(src, name) for name in ("read", "seek", "tell")):
        return _ext.SOURCE_FILE, src
    raise TypeError(
        "enwfilter: a source is a path, bytes, bytearray, memoryview or a binary file object, not %s"
        % type(src).__name__
    )


def _paragraph_range(paragraphs: Paragraphs) -> Tuple[int, int]:
    """(first, last) as the native half takes them: (0, 0) for all, last 0 to the end."""
    if paragraphs is None:
        return 0, 0
    if isinstance(paragraphs, bool):
        raise TypeError("enwfilter: paragraphs is an int, a str 'A-B' or a tuple (A, B)")
    if isinstance(paragraphs, int):
        first, last = paragraphs, paragraphs
    elif isinstance(paragraphs, str):
        first, last = _parse_range(paragraphs)
    elif isinstance(paragraphs, tuple) and len(paragraphs) == 2:
        first, last = paragraphs
        if last is None:
            last = 0
    else:
        raise TypeError("enwfilter: paragraphs is an int, a str 'A-B' or a tuple (A, B)")
    if not isinstance(first, int) or not isinstance(last, int) or first < 1 or (last != 0 and last < first):
        raise ValueError("enwfilter: paragraphs %r is not a range A-B of paragraph numbers from 1" % (paragraphs,))
    return first, last


def _parse_range(text: str) -> Tuple[int, int]:
    # "A-B", "A-" or "A", counted from 1, as enwconv's --paragraphs takes it.
    def number(s: str) -> int:
        if not s or not s.isdigit() or not s.isascii():
            raise ValueError("enwfilter: paragraphs %r is not a range A-B of paragraph numbers from 1" % text)
        return int(s)

    first, dash, rest = text.partition("-")
    if not dash:
        n = number(first)
        return n, n
    return number(first), (number(rest) if rest else 0)


def _raise_for(status: int, errno: int, src: Source, encoding: str) -> None:
    if status == _ext.STATUS_NOT_A_DOCUMENT:
        raise NotADocument("not an Enable Word Processor 3.x document")
    if status == _ext.STATUS_OS_ERROR:
        filename = src if isinstance(src, (str, _os.PathLike)) else None
        raise OSError(errno, _os.strerror(errno), filename)
    if status == _ext.STATUS_NO_MEMORY:
        raise MemoryError("enwfilter: out of memory")
    if status == _ext.STATUS_BAD_ENCODING:
        raise LookupError("enwfilter: unknown code page %r" % encoding)
    if status == _ext.STATUS_TOO_LONG_TO_PAGE:
        raise ValueError(
            "enwfilter: paragraphs: the document is longer than 4 GiB, past what its positions address; "
            "convert it whole"
        )


class Identification(NamedTuple):
    """What ``identify`` tells of a source, as ``enwconv --identify`` does."""

    verdict: str  #: "document", "damaged document" or "not a document"
    confidence: float  #: 0 to 1: how sure the verdict is
    reasons: Tuple[str, ...]  #: in plain words, the first the main one
    size: Optional[int]  #: bytes in the input, None when the check stopped before its end
    text_length: int  #: bytes of text in the line records walked
    damage: Tuple[str, ...]  #: what a conversion warns of, in enwconv's words (empty but for a damaged document)

    @property
    def is_document(self) -> bool:
        """Whether ``convert`` reads it without ``force``: a document, damaged or not."""
        return self.verdict != "not a document"


def identify(src: Source) -> Identification:
    """Tells whether ``src`` is a document, a damaged document or not a
    document, with the reasons: the check of ``enwconv --identify``, a walk
    over the line records that decodes nothing.  A file object is put back
    where it stood."""
    kind, arg = _source(src)
    status, errno, verdict, confidence, reasons, size, text_length, damage = _ext.identify(kind, arg)
    _raise_for(status, errno, src, "")
    return Identification(verdict, confidence, reasons, size, text_length, damage)


def _range_text(first: int, last: int) -> str:
    return str(first) if first == last else "%d-%s" % (first, last or "")


def _report(
    notes: List[str], damage: List[str], first: int, last: int, paragraphs: int, past_end: bool, strict: bool
) -> List[str]:
    """The warnings of one reading, in enwconv's words and order; with
    ``strict``, damage raises."""
    found = list(notes) + list(damage)
    if past_end:
        found.append("paragraphs %s: the document has %d paragraphs" % (_range_text(first, last), paragraphs))
    if strict and damage:
        raise DamagedDocument(damage[0], found)
    return found


def convert(
    src: Source,
    to: str = "text",
    encoding: str = "cp437",
    paragraphs: Paragraphs = None,
    *,
    force: bool = False,
    strict: bool = False,
    warnings: Optional[List[str]] = None,
) -> Union[str, bytes]:
    """Converts one document to the format ``to``, as ``enwconv --to`` does.

    The result is byte for byte ``enwconv``'s output for the same document:
    a ``str`` for the text formats, ``bytes`` for a zip package, and
    ``bytes`` for every format with ``encoding="raw"`` (the document's
    codes unchanged).  For a path the HTML title and the trace name the file
    by its name alone; for bytes and file objects they say ``-``, as
    ``enwconv`` does for standard input.

    ``encoding`` is the code page of the document's 8-bit codes (any iconv
    name, or ``"raw"``).  ``paragraphs`` converts paragraphs A to B only, as
    ``--paragraphs`` does: ``"A-B"``, ``"A-"``, ``"A"``, an int, or a tuple
    ``(A, B)`` with ``B`` ``None`` for the end.

    As ``enwconv``, it first identifies the source: what is not a document
    raises ``NotADocument`` unless ``force`` (``--force``).  The warnings
    (damage; a range past the last paragraph) are appended, one message
    each, to the list ``warnings`` when one is given; with ``strict=True``
    damage raises ``DamagedDocument`` instead.
    """
    if to not in FORMATS:
        raise ValueError("enwfilter: unknown format %r (one of %s)" % (to, ", ".join(FORMATS)))
    kind, arg = _source(src)
    first, last = _paragraph_range(paragraphs)
    as_text = not FORMATS[to].binary and encoding.lower() != "raw"
    status, errno, output, notes, damage, count, past_end = _ext.convert(
        kind, arg, to, encoding, first, last, as_text, force
    )
    _raise_for(status, errno, src, encoding)
    found = _report(notes, damage, first, last, count, past_end, strict)
    if warnings is not None:
        warnings.extend(found)
    return output


class Document:
    """A document, read as events.  Made by ``enwfilter.open``.

    Iterating over it reads the whole document, from the start each time;
    ``paragraphs(a, b)`` reads paragraphs a to b only, returning to a
    position saved at the break before paragraph a, as ``enwconv
    --paragraphs`` does.  The events of one paragraph::

        Paragraph(layout)  { Run(text, attrs, columns) | Tab(...) | Mark(attrs) }*  ParagraphEnd(reason)

    between which come ``RegionStart(kind)`` and ``RegionEnd()``, and at the
    end of the text ``EndOfText()``.  A reading runs on a thread of its own,
    a few thousand events ahead of the iterator, so memory stays flat.

    ``identification`` is what ``identify`` told of it when it was opened;
    ``warnings`` the warnings of the last reading that ended (the damage; a
    range past the last paragraph), and ``paragraph_count`` the paragraph
    breaks of the whole document once a reading has ended.  Use it as a
    context manager, or ``close()`` it, to stop a reading left half done.
    """

    def __init__(self, src: Source, encoding: str = "cp437", *, force: bool = False, strict: bool = False) -> None:
        self._kind, self._src = _source(src)
        self._given = src
        self._encoding = encoding
        self._start = self._src.tell() if self._kind == _ext.SOURCE_FILE else 0
        #: What identification told of the document.
        self.identification = identify(src)
        if not self.identification.is_document and not force:
            raise NotADocument("not an Enable Word Processor 3.x document")
        self._damage = list(self.identification.damage)
        self._readings: List[object] = []
        self._ranges: Dict[int, Tuple[int, int]] = {}
        self._batches: Dict[int, List[Event]] = {}
        #: The warnings of the last reading that ended, in enwconv's words
        #: (until then, the damage identification found).
        self.warnings: List[str] = _report([], self._damage, 0, 0, 0, False, strict)
        #: The paragraph breaks of the whole document, once a reading has ended.
        self.paragraph_count: Optional[int] = None
        # The first reading starts now, and its first event tells that the
        # filter accepted the header: every document it reads has one at
        # least (EndOfText).
        reading = self._reading(0, 0)
        first = reading.take()
        if not first:
            self._finish(reading)
            raise NotADocument("not an Enable Word Processor 3.x document")
        self._first: Optional[Iterator[Event]] = self._events(reading, first)

    def _reading(self, first: int, last: int):
        if self._kind == _ext.SOURCE_FILE:
            self._src.seek(self._start)
        reading = _ext.start_reading(self._kind, self._src, self._encoding, first, last)
        if isinstance(reading, tuple):
            _raise_for(*reading, self._given, self._encoding)
        self._readings.append(reading)
        self._ranges[id(reading)] = (first, last)
        return reading

    def _events(self, reading, first: Optional[List[Event]] = None) -> Iterator[Event]:
        # A batch at a time from the reading: one call into it a few
        # thousand events.  The batch is kept where close() empties it, which
        # ends the iteration over it at once.
        batch = first if first is not None else reading.take()
        while batch:
            self._batches[id(reading)] = batch
            yield from batch
            batch = reading.take()
        self._finish(reading)

    def _finish(self, reading) -> None:
        status, errno, paragraphs, past_end = reading.result()
        if reading not in self._readings:
            return  # stopped by close(): it tells nothing of the document
        self._readings.remove(reading)
        first, last = self._ranges.pop(id(reading))
        self._batches.pop(id(reading), None)
        _raise_for(status, errno, self._given, self._encoding)
        self.paragraph_count = paragraphs
        size = self.identification.size
        notes = [_ext.LONG_PAGING_WARNING] if first > 0 and size is not None and size > _ext.MAX_RULER_RESTORED else []
        self.warnings = _report(notes, self._damage, first, last, paragraphs, past_end, False)

    def __iter__(self) -> Iterator[Event]:
        if self._first is not None:
            events, self._first = self._first, None
            return events
        return self._events(self._reading(0, 0))

    def paragraphs(self, first: int, last: Optional[int] = None) -> Iterator[Event]:
        """The events of paragraphs ``first`` to ``last`` (counted from 1;
        ``last`` None: to the end), as ``enwconv --paragraphs`` pages: a
        region open at ``first`` is started again.  Nothing past the end."""
        a, b = _paragraph_range((first, last))
        size = self.identification.size
        if size is not None and size > _ext.MAX_PAGED_SIZE:
            _raise_for(_ext.STATUS_TOO_LONG_TO_PAGE, 0, self._given, self._encoding)
        return self._events(self._reading(a, b))

    def close(self) -> None:
        """Stops every reading of the document that has not ended: their
        iterators end at once."""
        self._first = None
        for reading in self._readings:
            reading.cancel()
        self._readings.clear()
        self._ranges.clear()
        for batch in self._batches.values():
            batch.clear()
        self._batches.clear()

    def __enter__(self) -> "Document":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


def open(src: Source, encoding: str = "cp437", *, force: bool = False, strict: bool = False) -> Document:  # noqa: A001
    """Opens a document for reading its events; see ``Document``.

    It is identified first, as ``convert`` does: ``NotADocument`` at once for
    what is not a document (unless ``force``) or whose header the filter
    refuses, ``OSError`` for a path that cannot be opened, and with
    ``strict=True`` ``DamagedDocument`` for a damaged one.
    """
    return Document(src, encoding, force=force, strict=strict)
