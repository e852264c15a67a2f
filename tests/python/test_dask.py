"""A folder converted on a Dask LocalCluster of two worker processes, by the
worked example, against enwconv's outputs."""

import shutil

import pytest

from conftest import SAMPLES, enwconv, write_documents

distributed = pytest.importorskip("dask.distributed")
import dask_convert  # noqa: E402  (python/examples, on PYTHONPATH)


def test_a_folder_on_two_worker_processes(tmp_path):
    inputs, outputs = tmp_path / "in", tmp_path / "out"
    inputs.mkdir()
    write_documents(inputs, 40)
    for sample in SAMPLES:
        shutil.copy(sample, inputs)
    documents = sorted(inputs.glob("*.enw"))
    (inputs / "memo.enw").write_bytes(b"memo")  # shorter than a header
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, dashboard_address=":0"
    ) as cluster, distributed.Client(cluster) as client:
        count, failures = dask_convert.convert_folder(client, inputs, outputs, to="html")
    assert count == len(documents) + 1
    assert failures == ["memo.enw: not an Enable Word Processor 3.x document: shorter than the six-byte header (4 bytes)"]
    converted = sorted(outputs.iterdir())
    assert [p.stem for p in converted] == [p.stem for p in documents]
    for out in converted:
        assert out.read_bytes() == enwconv("--to", "html", inputs / (out.stem + ".enw")), out.name
