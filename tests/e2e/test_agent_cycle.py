"""The X_ agent's update cycle on its one-second timer: when it probes (the ORIGINAL file's
schedule, test mode from the registry, "/SleepX="), and the interactive check asked for
with query 31 and value 2 (the probe question, then the report of why nothing was done).
The probes are seen in the debug channel (AutoUpdateTimerCount=, ShotTimeStatus=, Fire)
and in nginx's requests for the INFO file."""
import re
import subprocess
import threading
import time

import pytest

from agent_support import (X_CLASS, AgentInstall, Controller, agent_seconds, clear_test_mode,
                           debug_values, nothing_new_info, set_test_mode, wait_debug)
from conftest import win_path

HOUR = 3600


@pytest.fixture
def agent(wine, pack, tmp_path, nginx_server):
    install = AgentInstall(wine, pack, tmp_path / "app", info_url=nginx_server.url("info"))
    nginx_server.put("info/" + install.info_name, nothing_new_info())
    install.processes = []
    yield install
    for process in install.processes:
        AgentInstall.stop(process)


def start(agent, *args, env=None):
    process = agent.start_x(*args, env=env)
    agent.processes.append(process)
    return process


def info_requests(nginx_server, wait=True):
    """nginx's requests for the INFO file; waits a little for the first (the log is
    written after the answer) unless told not to."""
    deadline = time.monotonic() + (10 if wait else 0)
    while True:
        found = [r for r in nginx_server.requests() if r[1].startswith("/info/")]
        if found or time.monotonic() >= deadline:
            return found
        time.sleep(0.2)


def fire_times(lines):
    """Local times (seconds of the day) of the shots, from the " Fire  <date>  <time>" lines."""
    times = []
    for line in lines:
        match = re.search(r" Fire  \d\d-[A-Z]{3}-\d{4}  (\d\d):(\d\d):(\d\d)$", line)
        if match:
            h, m, s = map(int, match.groups())
            times.append(h * 3600 + m * 60 + s)
    return times


def ticks_reached(count):
    return lambda lines: count in debug_values(lines, "AutoUpdateTimerCount")


def test_interval_zero_probes_once_at_the_fourth_tick(agent, debug_viewer, nginx_server):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "0"})
    start(agent)
    lines = wait_debug(debug_viewer, ticks_reached(5), timeout=40)

    assert debug_values(lines, "AutoUpdateTimerCount")[:5] == [-2, -1, 0, 1, 2]
    statuses = debug_values(lines, "ShotTimeStatus")
    assert statuses[0] == 2 and set(statuses[1:]) == {0} and len(statuses) >= 2
    # The shot belongs to the fourth tick: between its count and the next.
    texts = [line.split(" ", 1)[1] for line in lines if " " in line]
    fire = next(i for i, t in enumerate(texts) if t.startswith("Fire  "))
    assert texts.index("AutoUpdateTimerCount=1") < fire < texts.index("AutoUpdateTimerCount=2")
    assert len(fire_times(lines)) == 1 and info_requests(nginx_server)
    # The probe time is recorded with its readable copy.
    original = agent.original()["OriginalSetup"]
    assert abs(int(original["ProbeSecondsLast"]) - agent_seconds()) < 30
    assert re.fullmatch(r"\d\d-[A-Z]{3}-\d{4}  \d\d:\d\d:\d\d", original["__ProbeSecondsLast"])


@pytest.mark.parametrize("last, shots", [(-HOUR - 5, 1), (-HOUR + 120, 0)])
def test_hourly_interval_probes_when_the_last_probe_is_an_hour_old(agent, debug_viewer,
                                                                   nginx_server, last, shots):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": str(HOUR),
                                        "ProbeSecondsLast": str(agent_seconds(last))})
    start(agent)
    lines = wait_debug(debug_viewer, ticks_reached(4), timeout=40)

    assert debug_values(lines, "ShotTimeStatus")[:2] == [shots, 0]
    assert len(fire_times(lines)) == shots
    assert bool(info_requests(nginx_server)) == bool(shots)


def test_never_on_schedule_until_query_31(agent, debug_viewer, nginx_server, wine, build_dir,
                                          tmp_path):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"})
    start(agent)
    wait_debug(debug_viewer, ticks_reached(3), timeout=40)
    assert info_requests(nginx_server, wait=False) == []

    controller = Controller(wine, build_dir, tmp_path / "controller.txt",
                            f"find:{X_CLASS}", "q:31:0", listen_ms=0)
    controller.wait("END", timeout=30)
    lines = wait_debug(debug_viewer, lambda l: len(fire_times(l)) == 1, timeout=20)
    statuses = debug_values(lines, "ShotTimeStatus")
    assert statuses.count(1) == 1 and set(statuses) == {0, 1}
    assert info_requests(nginx_server)
    # A requested probe is not a once-per-run one: the schedule file is left as it was.
    assert agent.original()["OriginalSetup"]["ProbeSecondsInterval"] == "-1"


@pytest.fixture
def test_mode(wine):
    yield lambda mode, url="": set_test_mode(wine, mode, url)
    clear_test_mode(wine)


def test_test_mode_probes_every_five_seconds(agent, debug_viewer, nginx_server, tmp_path,
                                             test_mode):
    # In test mode the INFO file comes from the test location, not from nginx.
    test_folder = tmp_path / "testinfo"
    test_folder.mkdir()
    (test_folder / agent.info_name).write_bytes(nothing_new_info())
    test_mode("1", win_path(test_folder))
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": str(HOUR),
                                        "ProbeSecondsLast": str(agent_seconds())})
    start(agent)
    lines = wait_debug(debug_viewer, lambda l: len(fire_times(l)) >= 3, timeout=60)

    times = fire_times(lines)
    gaps = [b - a for a, b in zip(times, times[1:])]
    assert all(5 <= gap <= 7 for gap in gaps), gaps
    assert info_requests(nginx_server) == []


def test_test_mode_yes_stays_off(agent, debug_viewer, nginx_server, test_mode):
    test_mode("yes", "C:\\nowhere")
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": str(HOUR),
                                        "ProbeSecondsLast": str(agent_seconds())})
    start(agent)
    lines = wait_debug(debug_viewer, ticks_reached(8), timeout=40)
    assert set(debug_values(lines, "ShotTimeStatus")) == {0}
    assert fire_times(lines) == []


def test_sleep_switch_delays_the_first_shot(agent, debug_viewer, nginx_server):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "0"})
    start(agent, "/SleepX=5")
    lines = wait_debug(debug_viewer, ticks_reached(2), timeout=40)
    counts = debug_values(lines, "AutoUpdateTimerCount")
    assert counts[:7] == [-4, -3, -2, -1, 0, 1, 2]
    assert debug_values(lines, "ShotTimeStatus")[0] == 2
    assert len(fire_times(lines)) == 1


# ---- Interactive check ---------------------------------------------------------------------

PROBE_TEXTS = {"s22": "S22 look for PROG_NAME news?", "s23": "S23 this connects.",
               "s24": "S24 go on?", "s21": "S21 nothing new.", "s2": "S2 no connection."}


def visible_main_window(stop, seen):
    """Notes whether a visible window with the agent's caption appeared (the progress)."""
    while not stop.is_set():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "Kavrin Installation Suite"], capture_output=True, text=True)
        if found.stdout.strip():
            seen.append(True)
            return
        time.sleep(0.1)


@pytest.mark.parametrize("case", ["nothing new", "download error", "no connection",
                                  "developer"])
def test_interactive_check_asks_then_reports(agent, debug_viewer, nginx_server, wine, build_dir,
                                             tmp_path, case):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"}, AutoUpdate=PROBE_TEXTS)
    env = {}
    if case == "download error":
        (nginx_server.root / "info" / agent.info_name).unlink()
    if case == "no connection":
        overrides = wine.env.get("WINEDLLOVERRIDES", "")
        env["WINEDLLOVERRIDES"] = (overrides + ";" if overrides else "") + "wininet=d"
    if case == "developer":
        env["DVX"] = "731"
    start(agent, env=env)
    boxes = tmp_path / "boxes.txt"
    answerer = wine.start(build_dir / "win64" / "box_answer.exe", win_path(boxes), "yes,ok", 60000)
    agent.processes.append(answerer)
    wait_debug(debug_viewer, ticks_reached(1), timeout=40)

    stop, seen = threading.Event(), []
    watcher = threading.Thread(target=visible_main_window, args=(stop, seen))
    watcher.start()
    controller = Controller(wine, build_dir, tmp_path / "controller.txt",
                            f"find:{X_CLASS}", "q:31:2", listen_ms=0)
    controller.wait("END", timeout=30)
    answerer.wait(timeout=60)
    stop.set()
    watcher.join()

    shown = boxes.read_text(errors="replace").splitlines()
    assert len(shown) == 2, shown
    # The probe question, shown plainly (mode 1) under the Confirm caption.
    assert shown[0] == ("BOX|Confirm|S22 look for Kavrin Test Product news?S23 this connects."
                        "S24 go on?")
    if case == "nothing new":
        assert shown[1] == "BOX|Attention|S21 nothing new."
        assert seen, "the main window never showed the download's progress"
    elif case == "developer":
        # The ladder's code and reason follow for a developer (DVX).
        assert re.fullmatch(r"BOX\|Attention\|S21 nothing new\.(\\n)+"
                            r"\(3 - New version is not higher then old version\)   ", shown[1])
    elif case == "download error":
        # Mode 0: the Error caption becomes the text's heading.
        assert shown[1].startswith("BOX|") and "Error" in shown[1] and "S21" not in shown[1]
    else:
        assert "S2 no connection." in shown[1] and "S21" not in shown[1]
    lines = debug_viewer.lines()
    assert len(fire_times(lines)) == 1
    assert any(re.search(r" TestMode=FALSE InternetConnected=(TRUE|FALSE)$", line)
               for line in lines)


def test_interactive_check_declined_does_nothing(agent, debug_viewer, nginx_server, wine,
                                                 build_dir, tmp_path):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"}, AutoUpdate=PROBE_TEXTS)
    start(agent)
    boxes = tmp_path / "boxes.txt"
    answerer = wine.start(build_dir / "win64" / "box_answer.exe", win_path(boxes), "no", 60000)
    agent.processes.append(answerer)
    wait_debug(debug_viewer, ticks_reached(1), timeout=40)
    Controller(wine, build_dir, tmp_path / "controller.txt", f"find:{X_CLASS}", "q:31:2",
               listen_ms=0).wait("END", timeout=30)
    answerer.wait(timeout=60)
    lines = wait_debug(debug_viewer, ticks_reached(debug_values(debug_viewer.lines(),
                                                                "AutoUpdateTimerCount")[-1] + 2))
    assert len(boxes.read_text().splitlines()) == 1
    assert fire_times(lines) == []
    assert info_requests(nginx_server) == []
