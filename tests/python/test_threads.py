"""Threads convert in parallel, each document as alone."""

import concurrent.futures
import io

import enwfilter
from conftest import write_documents

DOCUMENTS = 200
THREADS = 8

# Each document through a kind of input of its own, in one format of its own.
KINDS = [lambda p: p, lambda p: p.read_bytes(), lambda p: io.BytesIO(p.read_bytes())]


def job(path, i):
    return enwfilter.convert(KINDS[i % len(KINDS)](path), to=list(enwfilter.FORMATS)[i % len(enwfilter.FORMATS)])


def test_eight_threads_convert_as_one_does(tmp_path):
    paths = write_documents(tmp_path, DOCUMENTS)
    alone = [job(p, i) for i, p in enumerate(paths)]
    with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
        together = list(pool.map(job, paths, range(len(paths))))
    assert together == alone
