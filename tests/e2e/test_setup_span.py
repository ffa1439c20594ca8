"""Setups spread over volumes: all volumes present, a missing one asked for,
Cancel at the prompt, the ForcePrompt registry value, a first volume named
Setup.exe.001."""
import os
import shutil
import subprocess

import pytest

from setup_support import SetupRun, make_payload, manifest

USER_CANCELLED = 203
SPAN_KEY = "HKCU\\Software\\Velodrin\\Kavrin\\SpanDisk"


@pytest.fixture
def volumes(pack, build_dir, tmp_path):
    payload = tmp_path / "payload"
    make_payload(payload)
    (payload / "data" / "noise.bin").write_bytes(os.urandom(2000000))
    setup = pack(manifest(build_dir, payload), tmp_path / "out" / "Setup.exe",
                 "--volume-size", "1000000")
    names = sorted(p.name for p in setup.parent.iterdir() if p.name.startswith("Setup.exe"))
    assert names[:3] == ["Setup.exe", "Setup.exe.002", "Setup.exe.003"]
    return setup


@pytest.fixture
def setup_run(wine, build_dir, tmp_path):
    return SetupRun(wine, build_dir, tmp_path)


@pytest.fixture
def force_prompt(wine):
    def reg(*args):
        subprocess.run([wine.wine, "reg", *args], env=wine.env, capture_output=True, timeout=60)
    reg("add", SPAN_KEY, "/v", "ForcePrompt", "/d", "1", "/f")
    yield
    reg("delete", SPAN_KEY, "/v", "ForcePrompt", "/f")


@pytest.mark.both_stubs
def test_all_volumes_present_no_prompt(volumes, setup_run):
    assert setup_run.run(volumes, "/hide") == 0
    assert setup_run.box_lines() == []
    assert (setup_run.dest / "data" / "noise.bin").stat().st_size == 2000000


def test_missing_volume_is_asked_for_and_cancel_runs_nothing(volumes, setup_run):
    hidden = volumes.with_name("Setup.exe.002.away")
    volumes.with_name("Setup.exe.002").rename(hidden)
    assert setup_run.run(volumes, "/hide", answers="cancel") == USER_CANCELLED
    boxes = setup_run.box_lines()
    assert len(boxes) == 1 and "DISK #2" in boxes[0] and "DISK #002" not in boxes[0]
    assert setup_run.recorded() is None


def test_ok_without_the_disk_asks_for_it_again(volumes, setup_run):
    """OK at the prompt while the volume is still missing reads nothing: the same disk
    is asked for again, until Cancel ends the run."""
    volumes.with_name("Setup.exe.002").rename(volumes.with_name("Setup.exe.002.away"))
    assert setup_run.run(volumes, "/hide", answers="ok,ok,cancel") == USER_CANCELLED
    boxes = setup_run.box_lines()
    assert len(boxes) == 3 and all("DISK #2" in box for box in boxes), boxes
    assert setup_run.recorded() is None


@pytest.mark.both_stubs
def test_force_prompt_asks_for_every_volume(volumes, setup_run, force_prompt):
    assert setup_run.run(volumes, "/hide", answers="ok,ok") == 0
    boxes = setup_run.box_lines()
    assert ["DISK #2" in boxes[0], "DISK #3" in boxes[1]] == [True, True]
    assert setup_run.recorded() is not None


def test_first_volume_named_001(volumes, setup_run):
    first = volumes.with_name("Setup.exe.001")
    shutil.copy(volumes, first)
    # The stub itself runs from elsewhere and reads the volumes named after .001.
    runner = volumes.parent.parent / "runner" / "Setup.exe"
    runner.parent.mkdir()
    shutil.copy(volumes, runner)
    from conftest import win_path
    assert setup_run.run(runner, f"/SpanDiskFName1={win_path(first)}", "/hide") == 0
    assert setup_run.box_lines() == []
    assert (setup_run.dest / "data" / "noise.bin").exists()
