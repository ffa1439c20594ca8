"""Start-up of the bare stub under wine64: the framing lines of a run on the
debug channel, the role decision and the exit code."""
import re


def test_bare_stub_frames_its_run_and_exits_0(wine, build_dir, debug_viewer):
    stub = build_dir / "win64" / "KavrinStub.exe"
    result = wine.run(stub, "/demo", "/X=1")
    debug_viewer.stop()
    assert result.returncode == 0

    lines = debug_viewer.lines()
    assert len(lines) == 4, lines
    pid = re.match(r"^(\d+) ", lines[0]).group(1)
    assert re.fullmatch(pid + r' ==== STUB START ====> ".*KavrinStub\.exe" /demo /X=1<', lines[0])
    assert lines[1] == pid + " ==== ThisIs_AutoUpdateProg=FALSE"
    assert re.fullmatch(pid + r' ==== STUB END ====> ".*KavrinStub\.exe" /demo /X=1<', lines[2])
    assert lines[3] == ""
    assert all(level == 2 for level, _ in debug_viewer.pieces())


def test_bare_stub_writes_no_log(wine, build_dir, tmp_path):
    stub = tmp_path / "Agent.exe"
    stub.write_bytes((build_dir / "win64" / "KavrinStub.exe").read_bytes())
    assert wine.run(stub).returncode == 0
    assert not list(tmp_path.glob("*.log"))
