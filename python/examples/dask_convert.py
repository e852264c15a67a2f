#!/usr/bin/python3
"""Converts every Enable Word Processor 3.x document of a folder with Dask.

Each input DIR/NAME.enw becomes OUT/NAME.<extension of the format>, written
by the worker that converted it (to a temporary name, renamed when
complete).  The files are handed out in batches, so that the scheduler's
cost per task is spread over several documents.

    dask_convert.py [--to FORMAT] [--workers N] [--scheduler ADDRESS] DIR OUT

Without --scheduler it starts a LocalCluster of N worker processes on this
machine; with it, it connects to a running cluster, whose workers must have
enwfilter installed, this file importable (or sent with
Client.upload_file) and DIR and OUT at the same paths (a shared file system).
It prints one line per document that did not convert and exits with 1 if
any did not.
"""

import argparse
import os
import pathlib
import sys
from typing import List, Optional, Sequence, Tuple

import enwfilter

# Documents per task: enough that a task costs far more than its scheduling.
BATCH = 16


def convert_one(path: str, out_dir: str, to: str, encoding: str) -> Optional[str]:
    """Converts one document into out_dir; None, or why it did not convert."""
    source = pathlib.Path(path)
    target = pathlib.Path(out_dir) / (source.stem + "." + enwfilter.FORMATS[to].extension)
    try:
        output = enwfilter.convert(source, to=to, encoding=encoding)
    except (enwfilter.Error, OSError) as e:
        return "%s: %s" % (source.name, e)
    data = output.encode() if isinstance(output, str) else output
    partial = target.with_name(target.name + ".part")
    partial.write_bytes(data)
    os.replace(partial, target)
    return None


def convert_batch(paths: Sequence[str], out_dir: str, to: str, encoding: str) -> List[str]:
    """Converts a batch of documents; the messages of those that did not convert."""
    failures = (convert_one(p, out_dir, to, encoding) for p in paths)
    return [f for f in failures if f is not None]


def batches(paths: Sequence[str], size: int = BATCH) -> List[Sequence[str]]:
    return [paths[i : i + size] for i in range(0, len(paths), size)]


def convert_folder(client, in_dir, out_dir, to: str = "text", encoding: str = "cp437") -> Tuple[int, List[str]]:
    """Converts every *.enw of in_dir into out_dir on the client's cluster.

    Returns the number of documents and the messages of those that did not
    convert.
    """
    paths = sorted(str(p) for p in pathlib.Path(in_dir).glob("*.enw"))
    pathlib.Path(out_dir).mkdir(parents=True, exist_ok=True)
    futures = client.map(convert_batch, batches(paths), out_dir=str(out_dir), to=to, encoding=encoding, pure=False)
    failures = [message for result in client.gather(futures) for message in result]
    return len(paths), failures


def main(argv: Optional[Sequence[str]] = None) -> int:
    from dask.distributed import Client, LocalCluster

    parser = argparse.ArgumentParser(description="Converts a folder of Enable Word Processor 3.x documents with Dask.")
    parser.add_argument("--to", default="text", choices=sorted(enwfilter.FORMATS))
    parser.add_argument("--encoding", default="cp437")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, help="worker processes of a LocalCluster")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("input", help="folder of .enw documents")
    parser.add_argument("output", help="folder for the outputs")
    args = parser.parse_args(argv)

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=":0")
        client = Client(cluster)
    try:
        count, failures = convert_folder(client, args.input, args.output, args.to, args.encoding)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    for message in failures:
        print("dask_convert.py: %s" % message, file=sys.stderr)
    print("%d documents, %d converted" % (count, count - len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
