"""A controller steering the X_ agent through window messages (testprogs/controller.exe):
every query type of the protocol with its answer and its effect on the ORIGINAL file and
the cycle, the INFO download on request, the quit countdown, and the events the agent
posts to a registered controller."""
import time

import pytest

from agent_support import X_CLASS, Controller, debug_values, ini_text

NOW_LAST = 3918807910  # 05-MAR-2024 13:45:10, above 2^31


def run_controller(agent, wine, build_dir, tmp_path, *commands, listen_ms=0):
    # Up to 30 s for the agent's window: an i686 agent under emulation starts slowly.
    controller = Controller(wine, build_dir, tmp_path / f"controller-{time.monotonic_ns()}.txt",
                            f"find:{X_CLASS}:30000", *commands, listen_ms=listen_ms)
    agent.processes.append(controller.process)
    return controller


@pytest.mark.both_stubs
def test_every_query_type(agent, wine, build_dir, tmp_path, debug_viewer):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1",
                                        "ReAskSecondsInterval": "86400",
                                        "ProbeSecondsLast": str(NOW_LAST),
                                        "ReAskSecondsLast": "5"})
    # The INFO file the agent holds from an earlier probe.
    agent.info_path.write_bytes(ini_text({"NewSetup": {"VersionNew": "101"}}).encode())
    agent.processes.append(agent.start_x())
    reads = ["q:4:0", "q:5:0", "q:7:0", "q:8:0", "q:9:0", "q:10:0", "q:11:0"]
    writes = ["q:12:-1", "q:13:7200", "q:14:0", "q:15:-5"]
    overrides = [f"q:{t}:1" for t in range(20, 26)]
    unknown = ["q:0:7", "q:6:7", "q:16:7", "q:26:7", "q:33:7", "q:1000:7"]
    controller = run_controller(agent, wine, build_dir, tmp_path,
                                *reads, *writes, *reads[3:], *overrides, *unknown)
    controller.wait("END", timeout=60)

    answers = controller.answers()
    low32 = NOW_LAST - 2**32
    assert answers[:7] == [(4, 0, 100), (5, 0, 101), (7, 0, 0), (8, 0, -1), (9, 0, 86400),
                           (10, 0, low32), (11, 0, 5)]
    assert answers[7:11] == [(12, -1, 0), (13, 7200, 0), (14, 0, 0), (15, -5, 0)]
    # Read back: -1 is -1, not 4294967295.
    assert answers[11:15] == [(8, 0, -1), (9, 0, 7200), (10, 0, 0), (11, 0, -5)]
    assert [a[2] for a in answers[15:]] == [0] * (len(overrides) + len(unknown))
    assert len(answers) == 15 + len(overrides) + len(unknown)

    original = agent.original()["OriginalSetup"]
    assert original["ProbeSecondsInterval"] == "-1"
    assert original["ReAskSecondsInterval"] == "7200"
    assert original["ProbeSecondsLast"] == "0"
    assert original["__ProbeSecondsLast"] == "30-DEC-1899  00:00:00"
    assert original["ReAskSecondsLast"] == "-5"
    assert original["__ReAskSecondsLast"] == "29-DEC-1899  23:59:55"


def test_query_30_quits_at_the_fourth_following_tick(agent, wine, build_dir, tmp_path,
                                                     debug_viewer):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"})
    x = agent.start_x()
    agent.processes.append(x)
    # 31 gives a landmark: the shot of the next tick, whose tick also counts down first.
    run_controller(agent, wine, build_dir, tmp_path, "q:30:3", "q:31:0").wait("END")
    assert x.wait(timeout=30) == 0
    lines = debug_viewer.lines()
    fire = next(i for i, line in enumerate(lines) if " Fire  " in line)
    assert len(debug_values(lines[fire:], "AutoUpdateTimerCount")) == 3
    assert not agent.x_path.exists() or agent.wait_log("DeleteMySelf")


def test_query_32_downloads_the_info_file_only(agent, wine, build_dir, tmp_path, nginx_server,
                                               debug_viewer):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1",
                                        "ProbeSecondsLast": "12345"})
    # An offer that would pass the ladder: nothing may be decided on it.
    offer = ini_text({"NewSetup": {"VersionNew": "101", "Stamp": "2",
                                   "DownloadURL_UPDATE": nginx_server.url("dl"),
                                   "NameOfUpdateFile": "Update.exe"}}).encode()
    nginx_server.put("info/" + agent.info_name, offer)
    agent.processes.append(agent.start_x())
    controller = run_controller(agent, wine, build_dir, tmp_path, "register", "q:32:0",
                                "event:40:2:20000", "wait:3000")
    controller.wait("END", timeout=60)

    assert [(e, v) for _, e, v in controller.events()][2:] == [(40, 1), (40, 2)]
    assert agent.info_path.read_bytes() == offer
    lines = debug_viewer.lines()
    assert "-------------- JustDownloadInfoFile ---------------" in lines
    assert not any(" Fire  " in line for line in lines)
    original = agent.original()["OriginalSetup"]
    assert original["ProbeSecondsLast"] == "12345" and original["Stamp"] == "1"
    assert [r for r in nginx_server.requests() if r[1].startswith("/dl/")] == []


def test_registration_events_and_the_end(agent, wine, build_dir, tmp_path):
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"})
    x = agent.start_x()
    agent.processes.append(x)
    controller = run_controller(agent, wine, build_dir, tmp_path, "register", "q:30:0",
                                "event:43:0:20000")
    controller.wait("END", timeout=60)
    window = int(controller.wait("FOUND")[0][2])
    assert [(e, v) for _, e, v in controller.events()] == [(50, window), (51, 1125), (43, 0)]
    assert x.wait(timeout=30) == 0
