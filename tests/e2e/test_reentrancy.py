"""Timer messages posted to a setup's window while it extracts (its own timer id among
them) start nothing: one extraction, one engine, the folder removed once at the end."""
import random
import subprocess

from conftest import DebugViewer, win_path
from setup_support import SetupRun, make_payload, manifest


def test_posted_timer_messages_during_extraction_change_nothing(pack, build_dir, tmp_path, wine):
    payload = tmp_path / "payload"
    make_payload(payload)
    # Random filler: a few seconds of extraction under Wine for the posts to land in.
    (payload / "data" / "filler.bin").write_bytes(random.Random(5).randbytes(24 * 1048576))
    setup = pack(manifest(build_dir, payload, run="Engine.exe*/S /EXIT=9"), tmp_path / "Setup.exe")
    report = tmp_path / "posted.txt"
    viewer = DebugViewer(wine, build_dir / "win64" / "debug_viewer.exe", tmp_path)
    poster = wine.start(build_dir / "win64" / "post_timer.exe", win_path(report), 200,
                        win_path(setup))
    try:
        run = SetupRun(wine, build_dir, tmp_path)
        assert run.run(setup) == 9
    finally:
        try:
            poster.wait(timeout=30)
        except subprocess.TimeoutExpired:
            poster.kill()
        viewer.stop()
    lines = report.read_text().splitlines()
    assert lines == ["SHOWN", "POSTED 10"], lines
    seen = run.recorded()
    assert seen is not None
    trace = viewer.lines()
    assert len([line for line in trace if "WinExec(Engine.exe)" in line]) == 1, trace
    assert len([line for line in trace if "UnCompressTime" in line]) == 1, trace
    assert not run.linux_path(seen["FOLDER"]).exists()
