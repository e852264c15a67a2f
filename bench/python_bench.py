#!/usr/bin/python3
"""The Python module's throughput, against enwconv's.  Not a test: run by hand.

    /usr/bin/python3 bench/python_bench.py [--build build/default] [--repeat 5] [--files 2000]

It writes the benchmark's documents with enw_bench --write-docs, then
measures, each the best of --repeat runs:

- enwconv on the 64 MiB plain document, as a process writing to /dev/null,
  against enwfilter.convert(path, to="text") on the same document (the
  process's start is in enwconv's time; it is a few milliseconds);
- the events of enwfilter.open() per second, on the 64 MiB plain and the
  1 MiB attribute-dense documents, the iterator doing nothing with them;
- files per second on this machine for a folder of --files small documents
  (from enw_py_documents): on 8 threads of one process, and through the
  Dask example on a LocalCluster of one worker process per CPU (the
  cluster's start left out).
"""

import argparse
import concurrent.futures
import logging
import os
import pathlib
import subprocess
import sys
import tempfile
import time


def best(repeat, run):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        run()
        times.append(time.perf_counter() - t)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/default", help="the build tree (default preset)")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--files", type=int, default=2000, help="documents of the files-per-second figures")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    source = pathlib.Path(__file__).resolve().parent.parent
    sys.path[:0] = [str(build / "python"), str(source / "python" / "examples")]
    os.environ["PYTHONPATH"] = os.pathsep.join(sys.path[:2] + [os.environ.get("PYTHONPATH", "")])
    import enwfilter

    enwconv = build / "enwconv"
    with tempfile.TemporaryDirectory(prefix="enw-pybench-") as tmp:
        docs = pathlib.Path(tmp)
        subprocess.run([build / "bench" / "enw_bench", "--write-docs", docs], check=True, stdout=subprocess.DEVNULL)
        plain = docs / "plain-64MiB.enw"
        size = plain.stat().st_size
        mb = size / 1e6

        def run_enwconv():
            subprocess.run([enwconv, plain], check=True, stdout=subprocess.DEVNULL)

        t_conv = best(args.repeat, run_enwconv)
        t_py = best(args.repeat, lambda: enwfilter.convert(plain, to="text"))
        print("convert, text, plain 64 MiB (%d bytes)" % size)
        print("  enwconv            %7.1f ms  %7.1f MB/s" % (t_conv * 1e3, mb / t_conv))
        print("  enwfilter.convert  %7.1f ms  %7.1f MB/s  %.2f of enwconv" % (t_py * 1e3, mb / t_py, t_conv / t_py))

        print("events of enwfilter.open, iterated")
        for name in ("plain-64MiB", "attr-1MiB"):
            path = docs / (name + ".enw")
            count = sum(1 for _ in enwfilter.open(path))
            t = best(args.repeat, lambda: sum(1 for _ in enwfilter.open(path)))
            print("  %-12s %9d events  %7.1f ms  %5.2f M events/s" % (name, count, t * 1e3, count / t / 1e6))

        folder = docs / "folder"
        folder.mkdir()
        subprocess.run([build / "python" / "enw_py_documents", folder, str(args.files)], check=True)
        (folder / "long.enw").unlink()
        paths = sorted(folder.glob("*.enw"))
        total = sum(p.stat().st_size for p in paths)
        print("files per second: %d documents, %.1f KB each on average" % (len(paths), total / len(paths) / 1e3))

        import dask_convert

        out = docs / "out-threads"
        out.mkdir()

        def threads(n):
            with concurrent.futures.ThreadPoolExecutor(n) as pool:
                list(pool.map(lambda p: dask_convert.convert_one(str(p), str(out), "text", "cp437"), paths))

        for n in (1, 8):
            t = best(args.repeat, lambda: threads(n))
            print("  %d thread%s, one process      %8.0f files/s" % (n, " " if n == 1 else "s", len(paths) / t))

        from dask.distributed import Client, LocalCluster

        workers = os.cpu_count() or 1
        with LocalCluster(
            n_workers=workers,
            threads_per_worker=1,
            processes=True,
            dashboard_address=":0",
            silence_logs=logging.CRITICAL,
        ) as cluster, Client(cluster) as client:
            client.wait_for_workers(workers)
            t = best(args.repeat, lambda: dask_convert.convert_folder(client, folder, docs / "out-dask", "text"))
        print("  Dask LocalCluster, %2d workers %8.0f files/s" % (workers, len(paths) / t))


if __name__ == "__main__":
    main()
