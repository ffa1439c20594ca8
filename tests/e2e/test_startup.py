"""Start-up under wine64: the framing lines of a run on the debug channel, the
role read from the stub's own package, the log of agents that ask for it, and
the exit code."""
import re
import time

import pytest

from conftest import win_path


def role_line(lines):
    return next(line for line in lines if " ==== DoRunStubWin: " in line)


def test_setup_frames_its_run_and_exits_0(wine, pack, tmp_path, debug_viewer):
    payload = tmp_path / "a.txt"
    payload.write_text("x")
    setup = pack(f"[Setup]\n[Files]\na.txt = {payload}\n", tmp_path / "out" / "Setup.exe")
    result = wine.run(setup, "/hide", "/X=1")
    debug_viewer.stop()
    assert result.returncode == 0

    lines = [line for line in debug_viewer.lines() if " ==== " in line or line == ""]
    pid = re.match(r"^(\d+) ", lines[0]).group(1)
    assert re.fullmatch(pid + r' ==== STUB START ====> ".*Setup\.exe" /hide /X=1<', lines[0])
    assert lines[1] == pid + " ==== ThisIs_AutoUpdateProg=FALSE"
    assert lines[2] == pid + (" ==== DoRunStubWin: main window (Package=TRUE WebStub=FALSE"
                              " MultiVolume=FALSE IsAgent=FALSE)")
    assert re.fullmatch(pid + r' ==== STUB END ====> ".*Setup\.exe" /hide /X=1<', lines[-2])
    assert lines[-1] == ""
    assert all(level == 2 for level, _ in debug_viewer.pieces())


AGENT = """[Setup]
IsAgent = {agent}
Log = {log}
[Files]
a.txt = {payload}
[Update]
AgentName = Agent.exe
"""


def run_to_its_end(wine, build_dir, tmp_path, exe, is_agent, role):
    """Runs exe until it (and the X_ copy a plain agent starts) has ended. Agents run their
    update cycle until told to quit: the plain agent forwards "/STOP=0" to its copy, the
    others get query 30 with 0 from the controller test program."""
    if not is_agent:
        assert wine.run(exe, "/hide").returncode == 0
    elif role == "plain agent":
        assert wine.run(exe, "/STOP=0").returncode == 0
        copy = exe.with_name("X_" + exe.name)
        for _ in range(300):  # the copy removes its file once it has ended
            if not copy.exists():
                break
            time.sleep(0.1)
        assert not copy.exists()
    else:
        process = wine.start(exe, "/hide")
        wine.run(build_dir / "win64" / "controller.exe", win_path(tmp_path / "controller.txt"),
                 "find:.AutoUpdate." + exe.stem, "q:30:0")
        assert process.wait(timeout=30) == 0


@pytest.mark.parametrize("file_name, agent, log, role, marker", [
    ("Agent.exe", "yes", "yes", "plain agent", "   "),
    ("X_Agent.exe", "yes", "yes", "X_ agent", " X "),
    ("Renamed.exe", "yes", "yes", "main window", "   "),
    ("Agent.exe", "yes", "no", "plain agent", None),
    ("Agent.exe", "no", "yes", "main window", None),
])
def test_role_and_log_come_from_the_package(wine, pack, tmp_path, debug_viewer, build_dir,
                                            file_name, agent, log, role, marker):
    payload = tmp_path / "a.txt"
    payload.write_text("x")
    exe = pack(AGENT.format(agent=agent, log=log, payload=payload), tmp_path / "out" / file_name)
    run_to_its_end(wine, build_dir, tmp_path, exe, agent == "yes", role)
    debug_viewer.stop()

    assert role in role_line(debug_viewer.lines())
    assert f"IsAgent={'TRUE' if agent == 'yes' else 'FALSE'}" in role_line(debug_viewer.lines())
    logs = list(exe.parent.glob("*.log"))
    if marker is None:
        assert logs == []
        return
    expected_log = exe.parent / ("X_Agent.log" if file_name != "Renamed.exe" else "X_Renamed.log")
    assert logs == [expected_log]
    lines = expected_log.read_bytes().decode("latin-1").split("\r\n")
    texts = [line[26:] for line in lines]  # after time, thread id and marker
    assert re.fullmatch(r"\d\d/\d\d/\d\d \d\d:\d\d:\d\d +\d+" + re.escape(marker) + "=== START === .*",
                        lines[2])
    assert f"ThisIs_Plain_AutoUpdate_Exe={'TRUE' if role == 'plain agent' else 'FALSE'}" in texts
    assert f"ThisIs_X_AutoUpdate_Exe={'TRUE' if role == 'X_ agent' else 'FALSE'}" in texts
    assert "=== EXIT === " + win_path(exe) in texts


@pytest.mark.parametrize("manifest, expected", [
    ("[Web]\nUrl = http://127.0.0.1/\n", "WebStub=TRUE"),
    ("", "MultiVolume=TRUE"),
])
def test_setup_roles_read_from_the_package(wine, pack, tmp_path, debug_viewer, manifest, expected):
    payload = tmp_path / "big.bin"
    payload.write_bytes(bytes(range(256)) * 4096)
    base = f"[Setup]\nCompression = 0\n[Files]\nbig.bin = {payload}\n"
    if expected == "WebStub=TRUE":
        pack(base + manifest, tmp_path / "out" / "Setup.exe")
        exe = next(p for p in (tmp_path / "out").glob("*.exe") if p.name != "Setup.exe")
    else:
        exe = pack(base, tmp_path / "out" / "Setup.exe", "--volume-size", "1000000")
    assert wine.run(exe, "/hide").returncode == 0
    debug_viewer.stop()
    line = role_line(debug_viewer.lines())
    assert "main window" in line and "Package=TRUE" in line and expected in line


def test_second_start_of_the_same_setup_ends_at_once(wine, pack, tmp_path, debug_viewer):
    payload = tmp_path / "a.txt"
    payload.write_text("x")
    # The temp-space notice keeps the first instance waiting with its window.
    setup = pack(f"[Setup]\nShowTempNotice = yes\n[Files]\na.txt = {payload}\n",
                 tmp_path / "out" / "Setup.exe")
    first = wine.start(setup)
    try:
        for _ in range(300):
            if any("==== DoRunStubWin: main window" in line for line in debug_viewer.lines()):
                break
            time.sleep(0.05)
        else:
            raise AssertionError("the first instance did not start")
        time.sleep(1.0)  # its window exists from before the first tick on

        second = wine.run(setup, timeout=30)
        assert second.returncode == 0
        lines = debug_viewer.lines()
        assert sum("==== DoRunStubWin: another instance runs" in line for line in lines) == 1
        assert sum("==== DoRunStubWin: main window" in line for line in lines) == 1
        assert first.poll() is None
    finally:
        wine.run("taskkill", "/f", "/im", "Setup.exe", timeout=30)
        first.wait(timeout=30)
