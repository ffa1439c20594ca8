"""The plain agent's hand-over to its X_ copy: the copy made and started hidden, the switches
it is given, the requests forwarded to a running copy ("/STOP=", "/WM_MSG=", "/TEST="), the
copy's single instance and its removal of its own file when it ends."""
import time

import pytest

from agent_support import (X_CLASS, AgentInstall, BoxAnswerer, Controller, debug_values,
                           kill_program, nothing_new_info, wait_debug)
from conftest import win_path

OVERRIDES = "|1|255|255|255|255|255|255|255|"


@pytest.fixture
def agent(wine, pack, tmp_path, nginx_server):
    install = AgentInstall(wine, pack, tmp_path / "app", info_url=nginx_server.url("info"))
    nginx_server.put("info/" + install.info_name, nothing_new_info())
    install.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"},
                           AutoUpdate={"s22": "S22 probe now?"})
    yield install
    kill_program(install.folder)


def run_plain(agent, *args, timeout=30):
    """Runs the plain agent to its end; its exit code. (Not through a pipe: the X_ copy it
    starts would inherit the pipe and hold it open.)"""
    process = agent.start_plain(*args)
    return process.wait(timeout=timeout)


def wait_gone(path, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and path.exists():
        time.sleep(0.1)
    return not path.exists()


def x_window(wine, build_dir, tmp_path, timeout_ms=30000):
    """The X_ copy's window handle, or None when it does not come (an i686 copy under
    emulation may take several seconds to start)."""
    out = tmp_path / f"find-{time.monotonic_ns()}.txt"
    wine.run(build_dir / "win64" / "controller.exe", win_path(out), f"find:{X_CLASS}:{timeout_ms}")
    found = [line.split() for line in out.read_text().splitlines() if line.startswith("FOUND")]
    return int(found[0][2]) if found else None


def fires(lines):
    return [line for line in lines if " Fire  " in line]


@pytest.mark.both_stubs
def test_plain_start_copies_starts_hidden_and_ends_at_once(agent, wine, build_dir, tmp_path, stub):
    began = time.monotonic()
    assert run_plain(agent) == 0
    took = time.monotonic() - began
    assert agent.x_path.read_bytes() == agent.exe.read_bytes()
    assert x_window(wine, build_dir, tmp_path) is not None
    lines = agent.log_lines()
    assert "Create X_ File " in lines
    assert "WinExec: " + win_path(agent.x_path) in lines
    # Without requests to forward it does not wait for the copy. (Under emulation the
    # i686 programs' own start-up takes longer than that wait would.)
    if stub == "x86_64":
        assert took < 5, took
    assert any("=== START === " + win_path(agent.x_path) in line for line in agent.wait_log(
        "=== START === " + win_path(agent.x_path)))


def test_test_request_waits_for_the_new_copy_and_is_served(agent, wine, debug_viewer):
    assert run_plain(agent, "/TEST=0") == 0
    lines = agent.log_lines()
    assert any(line.startswith("PostProcessMessage(wm_AgentMsg) to: " + win_path(agent.x_path)
                               + " - AU_PerformUpdateCycle (0)") for line in lines)
    # The request reached the copy: it probes although its schedule says never.
    debug = wait_debug(debug_viewer, lambda l: fires(l), timeout=30)
    assert 1 in debug_values(debug, "ShotTimeStatus")


def test_interactive_test_request_makes_a_fresh_copy_quit(agent, wine, build_dir, tmp_path):
    boxes = tmp_path / "boxes.txt"
    answerer = BoxAnswerer(wine, build_dir, boxes, "no", 60000)
    assert run_plain(agent, "/TEST=2") == 0
    assert answerer.lines(timeout=60) == ["BOX|Confirm|S22 probe now?"]
    # The copy started for the check quits at its third tick and removes its file.
    assert wait_gone(agent.x_path, timeout=30)
    assert "PostProcessMessage(wm_ShutDown) to: " not in "".join(agent.log_lines())


def test_second_plain_start_forwards_to_the_running_copy(agent, wine, build_dir, tmp_path,
                                                         debug_viewer):
    assert run_plain(agent) == 0
    first = x_window(wine, build_dir, tmp_path)
    assert first is not None
    copied = agent.x_path.stat().st_mtime_ns

    controller = Controller(wine, build_dir, tmp_path / "controller.txt")
    window, message = controller.ready()
    assert run_plain(agent, f"/WM_MSG={window}:{message}", "/TEST=0", "/STOP=6") == 0
    # No second copy, no second start.
    assert agent.x_path.stat().st_mtime_ns == copied
    assert agent.log_lines().count("Create X_ File ") == 1
    target = win_path(agent.x_path)
    lines = agent.log_lines()
    assert f"PostProcessMessage(wm_LocalMsg) to: {target} - :{window}:{message}:" in lines
    assert f"PostProcessMessage(wm_ShutDown) to: {target}" in lines

    # The copy registered the controller, ran the check and quits at the seventh tick.
    assert wait_gone(agent.x_path, timeout=40)
    time.sleep(0.5)
    controller.stop()
    events = [(e, v) for _, e, v in controller.events()]
    assert events == [(50, first), (51, 1125), (40, 1), (40, 2), (43, 0)]
    assert len(fires(debug_viewer.lines())) == 1


def test_transient_and_delay_reach_the_copy_in_that_order(agent, wine, debug_viewer, build_dir,
                                                          tmp_path):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "0"},
                         AutoUpdate={"s22": "S22 probe now?"})
    boxes = tmp_path / "boxes.txt"
    answerer = BoxAnswerer(wine, build_dir, boxes, "no", 60000)
    assert run_plain(agent, "/DELAY=6", f"/TRANSIENT={OVERRIDES}") == 0
    x_line = f'"{win_path(agent.x_path)}" /TRANSIENTx={OVERRIDES} /SleepX=6'
    assert "WinExec: " + win_path(agent.x_path) + f" /TRANSIENTx={OVERRIDES} /SleepX=6" \
        in agent.log_lines()
    agent.wait_log("CommandLine=" + x_line)
    # /SleepX=6 delays the first shot; override 0 (ConfirmBeforeProbe) asks before it.
    assert answerer.lines(timeout=60) == ["BOX|Confirm|S22 probe now?"]
    assert debug_values(debug_viewer.lines(), "AutoUpdateTimerCount")[0] == -5


def test_copy_removes_its_file_and_a_second_copy_ends_at_once(agent, wine, build_dir, tmp_path):
    assert run_plain(agent) == 0
    assert x_window(wine, build_dir, tmp_path) is not None
    # A second start of the copy finds the first one's window and ends at once.
    began = time.monotonic()
    assert wine.run(agent.x_path, timeout=30).returncode == 0
    assert time.monotonic() - began < 10
    assert x_window(wine, build_dir, tmp_path) is not None

    assert run_plain(agent, "/STOP=0") == 0
    assert wait_gone(agent.x_path)
    lines = agent.log_lines()
    assert "DeleteMySelf" in lines
    assert lines.count("=== EXIT === " + win_path(agent.x_path)) == 2
