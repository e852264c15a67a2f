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

- a path: ``str`` (with surrogate escapes for bytes that are not UTF-8, as
  ``os.fsdecode`` makes them) or ``os.PathLike`` of ``str`` or ``bytes``
  (``pathlib.Path``): any name the ``os`` module takes;
- the document's bytes: ``bytes``, ``bytearray`` or ``memoryview`` (so a
  path in ``bytes`` goes through ``os.PathLike`` or ``os.fsdecode``);
- a binary file object with ``read``, ``seek`` and ``tell``; the document
  starts where the object stands.  An exception it raises ends the data for
  the filter and is raised again, with its traceback, once the call returns.

The GIL is released while the filter decodes (a file object's routines take
it again for each call), so threads convert in parallel.

A conversion on the main thread ends within a fraction of a second on
Ctrl-C, raising ``KeyboardInterrupt``; nothing of it is left running.

Errors: ``NotADocument`` for what is not an Enable Word Processor 3.x
document, with identification's ``reasons``; ``OSError``
(``FileNotFoundError``, ...) for a file that cannot be opened or read;
``ValueError`` for a bad argument; ``LookupError`` for an unknown code page;
with ``strict=True``, ``StrictFailure`` (``DamagedDocument`` for damage) for
any warning, as ``enwconv --strict``.
"""

import enum as _enum
import os as _os
import typing as _typing

from . import _enwfilter as _ext

__all__ = [
    "Error",
    "NotADocument",
    "StrictFailure",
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

_Source = _typing.Union[str, "_os.PathLike[str]", "_os.PathLike[bytes]", bytes, bytearray, memoryview, _typing.BinaryIO]
_Paragraphs = _typing.Union[None, int, str, _typing.Tuple[int, _typing.Optional[int]]]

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
    """The source is not an Enable Word Processor 3.x document.

    ``reasons`` are identification's, in plain words, the main one first
    (empty when the filter itself refused the header).
    """

    def __init__(self, message: str, reasons: _typing.Sequence[str] = ()) -> None:
        super().__init__(message)
        self.reasons = tuple(reasons)


class StrictFailure(Error, ValueError):
    """A conversion warned, with ``strict=True`` (``enwconv --strict``).

    ``warnings`` lists them all, one message each.
    """

    def __init__(self, message: str, warnings: _typing.List[str]) -> None:
        super().__init__(message)
        self.warnings = warnings


class DamagedDocument(StrictFailure):
    """The document is damaged (raised only with ``strict=True``)."""


class Format(_typing.NamedTuple):
    """An output format of ``convert``."""

    name: str  #: the name ``to`` takes, as ``enwconv --to`` does
    extension: str  #: of an output file
    binary: bool  #: its output is bytes (a zip package), whatever the code page
    summary: str  #: one line about it


#: The output formats ``convert`` writes, by the name ``to`` takes: those of
#: enwconv, from the same registry.
FORMATS: _typing.Dict[str, Format] = {
    name: Format(name, extension, binary, summary)
    for name, extension, binary, summary in _ext.formats()
}


class Attr(_enum.IntFlag):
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

Event = _typing.Union[Paragraph, ParagraphEnd, Run, Tab, Mark, RegionStart, RegionEnd, EndOfText]


def _source(src: _Source) -> _typing.Tuple[int, object]:
    if isinstance(src, str):
        return _ext.SOURCE_PATH, _os.fsencode(src)
    if isinstance(src, _os.PathLike):
        return _ext.SOURCE_PATH, _os.fsencode(src)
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


_NOT_A_RANGE = "enwfilter: paragraphs %r is not a range A-B of paragraph numbers from 1"
_PARAGRAPHS_TYPE = "enwfilter: paragraphs is an int, a str 'A-B' or a tuple (A, B)"
# Past this no int is a paragraph number; the native half takes a C long.
_LARGEST_NUMBER = 1 << 62


def _paragraph_range(paragraphs: _Paragraphs) -> _typing.Tuple[int, int]:
    """(first, last) as the native half takes them: (0, 0) for all, last 0
    to the end.  The rules are enwconv's --paragraphs: "3-0" and (3, 0) are
    no range."""
    if paragraphs is None:
        return 0, 0
    if isinstance(paragraphs, bool):
        raise TypeError(_PARAGRAPHS_TYPE)
    if isinstance(paragraphs, str):
        found = _ext.parse_range(paragraphs)
    elif isinstance(paragraphs, int):
        found = _check_range(paragraphs, paragraphs)
    elif isinstance(paragraphs, tuple) and len(paragraphs) == 2:
        first, last = paragraphs
        if not isinstance(first, int) or isinstance(first, bool) or not (last is None or isinstance(last, int)):
            raise TypeError(_PARAGRAPHS_TYPE)
        found = _check_range(first, last)
    else:
        raise TypeError(_PARAGRAPHS_TYPE)
    if found is None:
        raise ValueError(_NOT_A_RANGE % (paragraphs,))
    return found


def _check_range(first: int, last: _typing.Optional[int]) -> _typing.Optional[_typing.Tuple[int, int]]:
    if abs(first) > _LARGEST_NUMBER or (last is not None and abs(last) > _LARGEST_NUMBER):
        return None
    return _ext.check_range(first, last)


def _range_limits(size: _typing.Optional[int], first: int, last: int) -> _typing.List[str]:
    """The warnings of a range in a source of ``size`` bytes; ValueError
    where the range cannot be paged."""
    if first == 0:
        return []
    error, warnings = _ext.range_limits(size, first, last)
    if error is not None:
        raise ValueError("enwfilter: " + error)
    return warnings


def _path_of(src: _Source) -> _typing.Optional[_typing.Union[str, bytes]]:
    return _os.fspath(src) if isinstance(src, (str, _os.PathLike)) else None


def _raise_failure(failure: int, errno: int, error: str, reasons: _typing.Sequence[str], src: _Source,
                   encoding: str) -> None:
    if failure in (_ext.FAILURE_NOT_A_DOCUMENT, _ext.FAILURE_REFUSED):
        raise NotADocument(error, reasons)
    if failure in (_ext.FAILURE_OPEN, _ext.FAILURE_READ):
        raise OSError(errno, _os.strerror(errno) if errno else error, _path_of(src))
    if failure == _ext.FAILURE_NO_MEMORY:
        raise MemoryError("enwfilter: out of memory")
    if failure == _ext.FAILURE_BAD_ENCODING:
        raise LookupError("enwfilter: unknown code page %r" % encoding)
    if failure == _ext.FAILURE_TOO_LONG_TO_PAGE:
        raise ValueError("enwfilter: " + error)
    if failure == _ext.FAILURE_OUTPUT:
        raise Error("enwfilter: " + error)


def _raise_for(status: int, errno: int, src: _Source, encoding: str) -> None:
    # A reading's status (events, identification).
    if status == _ext.STATUS_NOT_A_DOCUMENT:
        raise NotADocument("not an Enable Word Processor 3.x document")
    if status == _ext.STATUS_OS_ERROR:
        raise OSError(errno, _os.strerror(errno), _path_of(src))
    if status == _ext.STATUS_NO_MEMORY:
        raise MemoryError("enwfilter: out of memory")
    if status == _ext.STATUS_BAD_ENCODING:
        raise LookupError("enwfilter: unknown code page %r" % encoding)


def _strict(warnings: _typing.List[str], damage: _typing.Sequence[str]) -> None:
    """``strict=True``: any warning fails, as with enwconv --strict."""
    if damage:
        raise DamagedDocument(damage[0], warnings)
    if warnings:
        raise StrictFailure(warnings[0], warnings)


class Identification(_typing.NamedTuple):
    """What ``identify`` tells of a source, as ``enwconv --identify`` does."""

    verdict: str  #: "document", "damaged document" or "not a document"
    confidence: float  #: 0 to 1: how sure the verdict is
    reasons: _typing.Tuple[str, ...]  #: in plain words, the first the main one
    size: _typing.Optional[int]  #: bytes in the input, None when the check stopped before its end
    text_length: int  #: bytes of text in the line records walked
    damage: _typing.Tuple[str, ...]  #: what a conversion warns of, in enwconv's words (empty but for a damaged document)

    @property
    def is_document(self) -> bool:
        """Whether ``convert`` reads it without ``force``: a document, damaged or not."""
        return self.verdict != "not a document"


def identify(src: _Source) -> Identification:
    """Tells whether ``src`` is a document, a damaged document or not a
    document, with the reasons: the check of ``enwconv --identify``, a walk
    over the line records that decodes nothing.  A file object is put back
    where it stood."""
    kind, arg = _source(src)
    status, errno, verdict, confidence, reasons, size, text_length, damage = _ext.identify(kind, arg)
    _raise_for(status, errno, src, "")
    return Identification(verdict, confidence, reasons, size, text_length, damage)


_DAMAGE = (_ext.WARNING_DATA_ENDS_EARLY, _ext.WARNING_BYTES_AFTER_END)


def convert(
    src: _Source,
    to: str = "text",
    encoding: str = "cp437",
    paragraphs: _Paragraphs = None,
    *,
    force: bool = False,
    strict: bool = False,
    warnings: _typing.Optional[_typing.List[str]] = None,
    name: _typing.Optional[_typing.Union[str, bytes]] = None,
    json_lines: bool = False,
    page: str = "letter",
) -> _typing.Union[str, bytes]:
    """Converts one document to the format ``to``, as ``enwconv --to`` does.

    The result is byte for byte ``enwconv``'s output for the same document:
    a ``str`` for the text formats, ``bytes`` for a zip package, and
    ``bytes`` for every format with ``encoding="raw"`` (the document's
    codes unchanged).  For a path the HTML title and the trace name the file
    by its name alone; for bytes and file objects they say ``-``, as
    ``enwconv`` does for standard input, unless ``name`` names the document
    (``str``, or ``bytes`` for a name that is not UTF-8).

    ``encoding`` is the code page of the document's 8-bit codes (any iconv
    name, or ``"raw"``).  ``paragraphs`` converts paragraphs A to B only, as
    ``--paragraphs`` does: ``"A-B"``, ``"A-"``, ``"A"``, an int, or a tuple
    ``(A, B)`` with ``B`` ``None`` for the end (``"3-0"`` and ``(3, 0)`` are
    no range).  ``json_lines`` (``--json-lines``) writes json as one event a
    line; ``page`` (``"letter"`` or ``"a4"``) is the paper of docx, odt, fodt
    and rtf.

    As ``enwconv``, it first looks at the source's start: what is not a
    document raises ``NotADocument`` unless ``force`` (``--force``).  The
    warnings (damage; a range past the last paragraph) are appended, one
    message each, to the list ``warnings`` when one is given; with
    ``strict=True`` (``--strict``) any warning raises ``StrictFailure``
    instead, ``DamagedDocument`` for damage.
    """
    if to not in FORMATS:
        raise ValueError("enwfilter: unknown format %r (one of %s)" % (to, ", ".join(FORMATS)))
    if page not in ("letter", "a4"):
        raise ValueError("enwfilter: page %r is 'letter' or 'a4'" % (page,))
    kind, arg = _source(src)
    first, last = _paragraph_range(paragraphs)
    as_text = not FORMATS[to].binary and encoding.lower() != "raw"
    if isinstance(name, str):
        name = _os.fsencode(name)
    failure, errno, error, reasons, output, found, _ = _ext.convert(
        kind, arg, to, encoding, first, last, as_text, force, name, json_lines, page
    )
    _raise_failure(failure, errno, error, reasons, src, encoding)
    texts = [text for _, text in found]
    if strict:
        _strict(texts, [text for code, text in found if code in _DAMAGE])
    if warnings is not None:
        warnings.extend(texts)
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
    range past the last paragraph), and ``paragraph_count`` the paragraphs
    of the whole document once a reading has ended, numbered as the events
    give them (and as ``paragraphs()`` and ``convert(paragraphs=...)`` take
    them): a paragraph ends at a break, and where a region starts or ends
    inside it.  Use it as a
    context manager, or ``close()`` it, to stop a reading left half done.
    """

    def __init__(
        self,
        src: _Source,
        encoding: str = "cp437",
        *,
        force: bool = False,
        strict: bool = False,
        name: _typing.Optional[_typing.Union[str, bytes]] = None,
    ) -> None:
        self._kind, self._src = _source(src)
        self._given = src
        self._encoding = encoding
        self._strict = strict
        self._name = _os.fsencode(name) if isinstance(name, str) else name
        self._start = self._src.tell() if self._kind == _ext.SOURCE_FILE else 0
        #: What identification told of the document.
        self.identification = identify(src)
        if not self.identification.is_document and not force:
            reasons = self.identification.reasons
            raise NotADocument(
                "not an Enable Word Processor 3.x document" + (": " + reasons[0] if reasons else ""), reasons
            )
        self._readings: _typing.List[object] = []
        self._ranges: _typing.Dict[int, _typing.Tuple[int, int]] = {}
        self._batches: _typing.Dict[int, _typing.List[Event]] = {}
        #: The warnings of the last reading that ended, in enwconv's words
        #: (until then, the damage identification found).
        self.warnings: _typing.List[str] = list(self.identification.damage)
        if strict:
            _strict(self.warnings, self.warnings)
        #: The paragraphs of the whole document, once a reading has ended.
        self.paragraph_count: _typing.Optional[int] = None
        # The first reading starts now, and its first event tells that the
        # filter accepted the header: every document it reads has one at
        # least (EndOfText).
        reading = self._reading(0, 0)
        first = reading.take()
        if not first:
            self._finish(reading)
            raise NotADocument("not an Enable Word Processor 3.x document")
        self._first: _typing.Optional[_typing.Iterator[Event]] = self._events(reading, first)

    def _reading(self, first: int, last: int):
        if self._kind == _ext.SOURCE_FILE:
            self._src.seek(self._start)
        reading = _ext.start_reading(self._kind, self._src, self._encoding, first, last, self._name)
        if isinstance(reading, tuple):
            _raise_for(*reading, self._given, self._encoding)
        self._readings.append(reading)
        self._ranges[id(reading)] = (first, last)
        return reading

    def _events(self, reading, first: _typing.Optional[_typing.List[Event]] = None) -> _typing.Iterator[Event]:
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
        status, errno, paragraphs, found = reading.result()
        if reading not in self._readings:
            return  # stopped by close(): it tells nothing of the document
        self._readings.remove(reading)
        self._ranges.pop(id(reading))
        self._batches.pop(id(reading), None)
        _raise_for(status, errno, self._given, self._encoding)
        self.paragraph_count = paragraphs
        self.warnings = [text for _, text in found]
        if self._strict:
            _strict(self.warnings, [text for code, text in found if code in _DAMAGE])

    def __iter__(self) -> _typing.Iterator[Event]:
        if self._first is not None:
            events, self._first = self._first, None
            return events
        return self._events(self._reading(0, 0))

    def paragraphs(self, first: int, last: _typing.Optional[int] = None) -> _typing.Iterator[Event]:
        """The events of paragraphs ``first`` to ``last`` (counted from 1;
        ``last`` None: to the end), as ``enwconv --paragraphs`` pages: a
        region open at ``first`` is started again.  Nothing past the end."""
        a, b = _paragraph_range((first, last))
        _range_limits(self.identification.size, a, b)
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


def open(  # noqa: A001
    src: _Source,
    encoding: str = "cp437",
    *,
    force: bool = False,
    strict: bool = False,
    name: _typing.Optional[_typing.Union[str, bytes]] = None,
) -> Document:
    """Opens a document for reading its events; see ``Document``.

    It is identified first: ``NotADocument`` at once for what is not a
    document (unless ``force``) or whose header the filter refuses,
    ``OSError`` for a path that cannot be opened, and with ``strict=True``
    ``DamagedDocument`` for a damaged one; a reading that warns then raises
    ``StrictFailure`` at its end, as ``enwconv --strict`` fails.
    """
    return Document(src, encoding, force=force, strict=strict, name=name)
