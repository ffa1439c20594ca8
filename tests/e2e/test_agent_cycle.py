"""The X_ agent's update cycle on its one-second timer: when it probes (the ORIGINAL file's
schedule, test mode from the registry, "/SleepX="), and the interactive check asked for
with query 31 and value 2 (the probe question, then the report of why nothing was done).
The probes are seen in the debug channel (AutoUpdateTimerCount=, ShotTimeStatus=, Fire)
and in nginx's requests for the INFO file. A whole update round (INFO, UPDATE download,
the product shut down, the update setup, the new version, the product and the agent
restarted), with the controller's events, and its robustness: queries during a download,
a download cut by killing the agent and resumed at the next shot."""
import random
import re
import shutil
import subprocess
import threading
import time
from pathlib import Path

import pytest

from agent_support import (TOKEN, X_CLASS, AgentInstall, BoxAnswerer, Controller, agent_seconds,
                           clear_test_mode, debug_values, ini_text, kill_program,
                           nothing_new_info, set_test_mode, wait_debug)
from conftest import programs_under, win_path
from setup_support import make_payload, manifest

HOUR = 3600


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


def visible_main_window(wine, stop, seen):
    """Notes whether a visible window with the agent's caption appeared (the progress) on
    the display of the agent's session."""
    while not stop.is_set():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "Kavrin Installation Suite"], env=wine.env,
                               capture_output=True, text=True)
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
    answerer = BoxAnswerer(wine, build_dir, boxes, "yes,ok", 60000)
    agent.processes.append(answerer.process)
    wait_debug(debug_viewer, ticks_reached(1), timeout=40)

    stop, seen = threading.Event(), []
    watcher = threading.Thread(target=visible_main_window, args=(wine, stop, seen))
    watcher.start()
    controller = Controller(wine, build_dir, tmp_path / "controller.txt",
                            f"find:{X_CLASS}", "q:31:2", listen_ms=0)
    controller.wait("END", timeout=30)
    shown = answerer.lines(timeout=60)
    stop.set()
    watcher.join()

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
    answerer = BoxAnswerer(wine, build_dir, boxes, "no", 60000)
    agent.processes.append(answerer.process)
    wait_debug(debug_viewer, ticks_reached(1), timeout=40)
    Controller(wine, build_dir, tmp_path / "controller.txt", f"find:{X_CLASS}", "q:31:2",
               listen_ms=0).wait("END", timeout=30)
    shown = answerer.lines(timeout=60)
    lines = wait_debug(debug_viewer, ticks_reached(debug_values(debug_viewer.lines(),
                                                                "AutoUpdateTimerCount")[-1] + 2))
    assert len(shown) == 1
    assert fire_times(lines) == []
    assert info_requests(nginx_server) == []


# ---- A whole update round --------------------------------------------------------------

UPDATE_NAME = "Update-101.exe"


class Round:
    """An installed agent and its running product; an UPDATE setup (demo engine) and its
    INFO file published on nginx (under slow/ when the download is to take a while)."""

    def __init__(self, agent, wine, pack, build_dir, tmp_path, nginx_server):
        self.agent, self.wine, self.nginx = agent, wine, nginx_server
        self.build, self.tmp = Path(build_dir) / "win64", tmp_path
        self.product_dir = tmp_path / "Kavrin Product"
        self.product_dir.mkdir()
        self.product_exe = self.product_dir / "Product.exe"
        shutil.copyfile(self.build / "product.exe", self.product_exe)
        self.product_log = tmp_path / "product.log"
        self.record = tmp_path / "record.txt"

    def publish(self, folder="dl", big=0, **new_setup):
        payload = self.tmp / "payload"
        make_payload(payload)
        extra = f"[Update]\nProductToken = {TOKEN}\n"
        if big:
            (payload / "big.bin").write_bytes(random.Random(7).randbytes(big))
            extra = f"big.bin = {payload / 'big.bin'}\n" + extra
        run = f"Engine.exe*/RECORD={win_path(self.record)} /DEST={win_path(self.tmp / 'installed')}"
        setup = self.agent.pack(manifest(self.build.parent, payload, run=run, extra_files=extra),
                                self.tmp / "update" / UPDATE_NAME)
        self.update = setup.read_bytes()
        self.nginx.put(f"{folder}/{UPDATE_NAME}", self.update)
        keys = {"DownloadURL_UPDATE": self.nginx.url(folder), "NameOfUpdateFile": UPDATE_NAME,
                "SizeOfUpdateFile": str(len(self.update)), "VersionNew": "101", "Stamp": "2",
                "RunningProcess": "<InstallDir>\\Product.exe", "ShutDownMethod": "Using WM_CLOSE",
                "RestartProcess": "1", "ProgramName": "Kavrin Test Product"}
        keys.update(new_setup)
        self.nginx.put("info/" + self.agent.info_name,
                       ini_text({"NewSetup": keys, "General": {"AutoInform": "0"}}).encode())

    def start(self):
        """The release published, the product running, the X_ agent started on demand."""
        self.publish()
        self.agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"},
                                  Directories={"TargetDir": win_path(self.product_dir)})
        self.start_product()
        self.agent.processes.append(self.agent.start_x())

    def start_product(self):
        self.product = self.wine.start(self.product_exe, f"/LOG={win_path(self.product_log)}")
        self.agent.processes.append(self.product)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.product_log.exists() and "READY" in self.product_log.read_text():
                return
            time.sleep(0.2)
        raise AssertionError("the product did not start")

    def product_restarted(self, timeout=20):
        """The product ended (its log says so) and another process of it runs now (the
        restart passes no switches, so the new one writes no log)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ended = "END" in self.product_log.read_text().splitlines()
            others = [pid for pid, args in programs_under(self.product_dir)
                      if "product.exe" in args.lower() and pid != self.product.pid]
            if ended and others:
                return True
            time.sleep(0.2)
        return False


@pytest.fixture
def round_(agent, wine, pack, build_dir, tmp_path, nginx_server):
    agent.pack = pack
    scene = Round(agent, wine, pack, build_dir, tmp_path, nginx_server)
    yield scene
    kill_program(scene.product_dir)
    kill_program(agent.folder)


def test_update_round_with_events_and_the_agent_restart(round_, agent, wine, build_dir,
                                                        tmp_path, nginx_server):
    round_.start()
    # Override 5 (RestartProcess) set by the controller travels to the restarted agent.
    controller = Controller(wine, build_dir, tmp_path / "controller.txt", f"find:{X_CLASS}",
                            "register", "q:25:1", "q:31:0", "event:43:0:120000", listen_ms=0)
    agent.processes.append(controller.process)
    controller.wait("END", timeout=150)

    events = [(e, v) for _, e, v in controller.events()]
    assert events[2:] == [(40, 1), (40, 2), (41, 1), (41, 2), (42, 1), (42, 2), (43, 0)]
    assert agent.original()["OriginalSetup"]["VersionOriginal"] == "101"
    assert agent.original()["OriginalSetup"]["Stamp"] == "2"
    assert round_.record.exists()
    assert round_.product_restarted()
    overrides = "|255|255|255|255|255|1|255|255|"
    restart = (f'.. WinExec - "{win_path(agent.exe)}" /_ZZ=99 /WAIT=10 /TRANSIENT={overrides}')
    assert restart in agent.log_lines()
    # The plain agent waits ten seconds, then a new X_ copy runs with the overrides.
    lines = agent.wait_log(f'CommandLine="{win_path(agent.x_path)}" /TRANSIENTx={overrides}',
                           timeout=40)
    # The old copy ended before the new one was made, so the new one runs the cycle.
    assert lines.count("Create X_ File ") == 1
    assert lines.index(".. PostMessage(WM_DESTROY)") < lines.index("Create X_ File ")
    assert Controller(wine, build_dir, tmp_path / "new.txt", f"find:{X_CLASS}", "q:4:0",
                      listen_ms=0).wait("ANSWER", timeout=30)[0][2:] == ["4", "0", "101"]


def test_update_round_without_restart_while_the_countdown_runs(round_, agent, wine, build_dir,
                                                               tmp_path):
    round_.start()
    controller = Controller(wine, build_dir, tmp_path / "controller.txt", f"find:{X_CLASS}",
                            "register", "q:30:100", "q:31:0", "event:42:2:120000", "wait:3000",
                            listen_ms=0)
    agent.processes.append(controller.process)
    controller.wait("END", timeout=150)

    assert agent.original()["OriginalSetup"]["VersionOriginal"] == "101"
    lines = agent.log_lines()
    start = lines.index(".. ReStartAutoUpdateExe() - Start")
    assert lines[start + 1] == ".. ReStartAutoUpdateExe() - End"
    assert not any(line.startswith(".. WinExec - ") for line in lines)
    # The agent goes on: no loop end, and it still answers.
    assert (43, 0) not in [(e, v) for _, e, v in controller.events()]
    check = Controller(wine, build_dir, tmp_path / "check.txt", f"find:{X_CLASS}", "q:4:0",
                       listen_ms=0)
    check.wait("END", timeout=30)
    assert check.answers() == [(4, 0, 101)]


def test_queries_during_a_download_are_all_answered(round_, agent, wine, build_dir, tmp_path,
                                                    nginx_server):
    round_.publish(folder="slow", big=6 * 1024 * 1024)
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"},
                         Directories={"TargetDir": win_path(round_.product_dir)})
    round_.start_product()
    agent.processes.append(agent.start_x())
    controller = Controller(wine, build_dir, tmp_path / "controller.txt", f"find:{X_CLASS}",
                            "register", "q:31:0", "event:41:1:60000", "flood:1000:7:0",
                            "event:42:2:120000", listen_ms=0)
    agent.processes.append(controller.process)
    controller.wait("END", timeout=200)

    flood = controller.wait("FLOOD")[0]
    count, answered, began, ended, first, last = map(int, flood[1:])
    assert (count, answered) == (1000, 1000)
    # The answers came while the UPDATE file downloaded (agent state 2).
    download_end = next(t for t, e, v in controller.events() if (e, v) == (41, 2))
    assert first == 2 and last == 2 and ended <= download_end
    assert agent.original()["OriginalSetup"]["VersionOriginal"] == "101"


def test_killed_download_resumes_at_the_next_shot(round_, agent, wine, build_dir, tmp_path,
                                                  nginx_server):
    # The install question is declined at the end, so the UPDATE file stays to be compared.
    round_.publish(folder="slow", big=6 * 1024 * 1024, RequestConfirmationBeforeInstall="1")
    # Default settings (ReAskSecondsInterval 0): a round that did not end is no decision,
    # so the release is offered again.
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"},
                         Directories={"TargetDir": win_path(round_.product_dir)},
                         AutoUpdate={"s14": "S14 install?"})
    x = agent.start_x()
    agent.processes.append(x)
    controller = Controller(wine, build_dir, tmp_path / "first.txt", f"find:{X_CLASS}",
                            "register", "q:31:0", "event:41:1:60000", "wait:2500", listen_ms=0)
    agent.processes.append(controller.process)
    controller.wait("END", timeout=90)
    assert kill_program(agent.x_path)
    AgentInstall.stop(x)
    time.sleep(1)
    partial = [p for p in agent.download_folder.iterdir() if p.name.startswith(UPDATE_NAME)]
    assert partial and all(0 < p.stat().st_size < len(round_.update) for p in partial)
    partial = [(p, p.stat().st_size) for p in partial]

    boxes = tmp_path / "boxes.txt"
    answerer = BoxAnswerer(wine, build_dir, boxes, "no", 120000)
    agent.processes.append(answerer.process)
    x = agent.start_x()
    agent.processes.append(x)
    Controller(wine, build_dir, tmp_path / "second.txt", f"find:{X_CLASS}", "q:31:0",
               listen_ms=0).wait("END", timeout=30)
    assert "S14 install?" in answerer.lines(timeout=120)[0]

    assert (agent.download_folder / UPDATE_NAME).read_bytes() == round_.update
    gets = [r for r in nginx_server.requests() if r[1] == f"/slow/{UPDATE_NAME}" and r[2] in (200, 206)]
    resumed = [r for r in gets if r[2] == 206]
    # The second shot asked only for the rest, from the end of the partial file on.
    kept = max(size for _, size in partial)
    assert resumed and resumed[-1][4] == f"bytes={kept}-"
    assert resumed[-1][3] == len(round_.update) - kept
