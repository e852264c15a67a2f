"""The zip packages of odt and docx, written by enw_zip_fixture from files
of known bytes, read back by readers nobody here wrote: Python's zipfile
(through the central directory), unzip -t, and bsdtar reading the package
as a stream from a pipe (local headers and data descriptors alone).  Every case runs with each
deflater the build has (zlib, and igzip where it was found).
Usage: /usr/bin/python3 check_zip.py ENW_ZIP_FIXTURE"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

FIXTURE = None
PIECE = None
DEFLATERS = []
TIMEOUT = 60

LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")
DESCRIPTOR_SIGNATURE = b"PK\x07\x08"
FLAG_DATA_DESCRIPTOR = 1 << 3
FLAG_UTF8_NAME = 1 << 11


def text(n, seed):
    """n bytes of XML-like text that deflate compresses as it does a body."""
    r = random.Random(seed)
    words = ["<w:t>", "</w:t>", "paragraph", "text", "the", "of", "Enable", "\n", "  ", "attribute", "1987"]
    out = []
    size = 0
    while size < n:
        w = r.choice(words) + " "
        out.append(w)
        size += len(w)
    return "".join(out).encode()[:n]


def noise(n, seed):
    return random.Random(seed).randbytes(n)


def entries():
    """(name, stored, bytes) of a package that has every edge that matters:
    the stored first entry, an empty entry, entries ending just before, on
    and just after a piece's end, many pieces, bytes that do not compress,
    a name beyond ASCII."""
    return [
        ("mimetype", True, b"application/vnd.oasis.opendocument.text"),
        ("empty.xml", False, b""),
        ("one byte", False, b"x"),
        ("short of a piece.xml", False, text(PIECE - 1, 1)),
        ("one piece.xml", False, text(PIECE, 2)),
        ("two pieces.xml", False, text(2 * PIECE, 3)),
        ("a piece and a byte.xml", False, text(PIECE + 1, 4)),
        ("many pieces.xml", False, text(9 * PIECE + PIECE // 3, 5)),
        ("noise.bin", False, noise(2 * PIECE + 12345, 6)),
        ("Größe/ünter.xml", False, text(5000, 7)),
        ("stored later", True, text(3000, 8)),
    ]


def write_package(directory, deflater, items, *options):
    args = [FIXTURE, "--deflater", deflater, *options]
    for i, (name, stored, data) in enumerate(items):
        path = os.path.join(directory, "entry%d" % i)
        with open(path, "wb") as f:
            f.write(data)
        args.append(("stored:" if stored else "") + name + "=" + path)
    return subprocess.run(args, capture_output=True, timeout=TIMEOUT)


class Package:
    """The cases, for the deflater of a subclass."""
    DEFLATER = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.items = entries()
        cls.packages = {}
        for label, options in (("one thread", ()), ("threads", ("--threads",)), ("threads again", ("--threads",)),
                               ("zip64 from 5000", ("--threads", "--zip64-from", "5000")),
                               ("zip64 from 3", ("--zip64-from", "3"))):
            p = write_package(cls.tmp.name, cls.DEFLATER, cls.items, *options)
            assert p.returncode == 0, (label, p.stderr)
            path = os.path.join(cls.tmp.name, label.replace(" ", "-") + ".zip")
            with open(path, "wb") as f:
                f.write(p.stdout)
            cls.packages[label] = path

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def bytes_of(self, label):
        with open(self.packages[label], "rb") as f:
            return f.read()

    def test_the_same_bytes_on_one_thread_and_on_several(self):
        # The cuts between pieces are the same code for both deflaters, so
        # zlib's bytes show them; igzip's codes for a block vary now and then
        # from one process to the next (its entries' contents never do, as
        # the tests below show of every package).
        if self.DEFLATER != "zlib":
            self.skipTest("igzip's deflate data are not the same bytes in every process")
        self.assertEqual(self.bytes_of("one thread"), self.bytes_of("threads"))
        self.assertEqual(self.bytes_of("threads"), self.bytes_of("threads again"))

    def test_zipfile_reads_every_entry_back(self):
        for label, path in self.packages.items():
            with self.subTest(label), zipfile.ZipFile(path) as z:
                self.assertIsNone(z.testzip())
                infos = z.infolist()
                self.assertEqual([i.filename for i in infos], [n for n, _, _ in self.items])
                for info, (name, stored, data) in zip(infos, self.items):
                    self.assertEqual(z.read(info), data, name)
                    self.assertEqual(info.compress_type, zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED)
                    self.assertEqual(bool(info.flag_bits & FLAG_DATA_DESCRIPTOR), not stored, name)
                    self.assertEqual(bool(info.flag_bits & FLAG_UTF8_NAME), not name.isascii(), name)
                    self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))
                    self.assertEqual(info.external_attr >> 16, 0o100644)

    def test_unzip_tests_every_entry(self):
        for label, path in self.packages.items():
            with self.subTest(label):
                p = subprocess.run(["unzip", "-tq", path], capture_output=True, timeout=TIMEOUT)
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)

    def test_a_streaming_reader_reads_every_entry_from_a_pipe(self):
        # bsdtar goes by the local headers and the data descriptors, of
        # 4-byte sizes or (past the limit) of 8.
        for label, path in self.packages.items():
            with self.subTest(label), open(path, "rb") as f:
                names = subprocess.run(["bsdtar", "-tf", "-"], stdin=f, capture_output=True, timeout=TIMEOUT)
                self.assertEqual(names.returncode, 0, names.stderr)
                self.assertEqual(names.stdout.decode().splitlines(), [n for n, _, _ in self.items])
                f.seek(0)
                data = subprocess.run(["bsdtar", "-xOf", "-"], stdin=f, capture_output=True, timeout=TIMEOUT)
                self.assertEqual(data.returncode, 0, data.stderr)
                self.assertEqual(data.stdout, b"".join(d for _, _, d in self.items))

    def test_the_first_entry_stored_with_its_sizes_and_no_extra_field(self):
        # An ODF package's mimetype, as readers that look at its first
        # bytes expect it.
        head = self.bytes_of("one thread")
        sig, _, flags, method, _, _, crc, csize, size, name_len, extra_len = LOCAL_HEADER.unpack_from(head)
        name = head[LOCAL_HEADER.size:LOCAL_HEADER.size + name_len]
        self.assertEqual((sig, flags, method, extra_len, name), (0x04034B50, 0, 0, 0, b"mimetype"))
        self.assertEqual((csize, size), (len(self.items[0][2]),) * 2)
        self.assertEqual(head[LOCAL_HEADER.size + name_len:][:size], self.items[0][2])

    def test_data_descriptors_take_8_byte_sizes_past_the_limit(self):
        for label, limit in (("threads", 0xFFFFFFFF), ("zip64 from 5000", 5000), ("zip64 from 3", 3)):
            package = self.bytes_of(label)
            with self.subTest(label), zipfile.ZipFile(self.packages[label]) as z:
                for info in z.infolist():
                    if not info.flag_bits & FLAG_DATA_DESCRIPTOR:
                        continue
                    fields = LOCAL_HEADER.unpack_from(package, info.header_offset)
                    self.assertEqual(fields[6:9], (0, 0, 0), info.filename) # CRC and sizes follow the data
                    at = info.header_offset + LOCAL_HEADER.size + fields[9] + fields[10] + info.compress_size
                    self.assertEqual(package[at:at + 4], DESCRIPTOR_SIGNATURE, info.filename)
                    wide = info.compress_size >= limit or info.file_size >= limit
                    layout = "<IQQ" if wide else "<III"
                    self.assertEqual(struct.unpack_from(layout, package, at + 4),
                                     (info.CRC, info.compress_size, info.file_size), info.filename)

    def test_zip64_fields_hold_exactly_the_values_past_the_limit(self):
        # A lowered limit stands for 4 GiB: the values still fit their
        # fields, so the readers above would read them right either way.
        for label, limit in (("threads", 0xFFFFFFFF), ("zip64 from 5000", 5000), ("zip64 from 3", 3)):
            package = self.bytes_of(label)
            with self.subTest(label), zipfile.ZipFile(self.packages[label]) as z:
                for info in z.infolist():
                    big = [v for v in (info.file_size, info.compress_size, info.header_offset) if v >= limit]
                    want = struct.pack("<HH%dQ" % len(big), 1, 8 * len(big), *big) if big else b""
                    self.assertEqual(info.extra, want, info.filename)
                directory_end = z.start_dir + sum(46 + len(i.orig_filename.encode()) + len(i.extra)
                                                  for i in z.infolist())
                zip64_end = package[directory_end:directory_end + 4] == b"PK\x06\x06"
                self.assertEqual(zip64_end, limit != 0xFFFFFFFF)
                self.assertEqual(package[-22:-18], b"PK\x05\x06")

    def test_a_failed_output_is_the_package_error_wherever_it_fails(self):
        size = len(self.bytes_of("one thread"))
        for options in ((), ("--threads",)):
            for after in (0, 100, size // 3, size - 30):
                with self.subTest(options=options, after=after):
                    p = write_package(self.tmp.name, self.DEFLATER, self.items, "--fail-after", str(after), *options)
                    self.assertEqual(p.returncode, 1)
                    self.assertEqual(p.stderr, b"enw_zip_fixture: No space left on device\n")
                    self.assertLessEqual(len(p.stdout), after)


if __name__ == "__main__":
    FIXTURE = sys.argv.pop(1)
    PIECE = int(subprocess.run([FIXTURE, "--piece-size"], capture_output=True, check=True).stdout)
    DEFLATERS = subprocess.run([FIXTURE, "--deflaters"], capture_output=True, check=True).stdout.decode().split()
    for kind in DEFLATERS:
        globals()["PackageBy" + kind.capitalize()] = type("PackageBy" + kind.capitalize(),
                                                          (Package, unittest.TestCase), {"DEFLATER": kind})
    unittest.main()
