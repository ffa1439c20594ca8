"""An installed update agent for the agent scenarios: the agent executable built by
kavrin-pack (IsAgent), its ORIGINAL file beside it, INFO files, and starting,
watching and stopping the agent under wine64.

    agent = AgentInstall(wine, pack, tmp_path / "app", info_url=nginx_server.url())
    agent.write_original(OriginalSetup={"ProbeSecondsInterval": "0"})
    x = agent.start_x()
    agent.wait_log("PerformShot", timeout=30)
    agent.stop(x)
"""
import datetime
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from conftest import kill_program, win_path  # noqa: F401  kill_program is used by the scenarios

TOKEN = "KavrinTestToken-1"

AGENT_MANIFEST = """[Setup]
IsAgent = yes
Log = yes
[Files]
readme.txt = {payload}
[Update]
InfoUrl = {info_url}
InfoFileName = {info_name}
AgentName = {agent_name}
ProductToken = {token}
"""


def ini_text(sections):
    """INI text (CR LF lines) from {section: {key: value}}; None values are left out."""
    lines = []
    for section, keys in sections.items():
        lines.append(f"[{section}]")
        lines.extend(f"{key}={value}" for key, value in keys.items() if value is not None)
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def read_ini(path):
    """{section: {key: value}} of an INI file (names as written), {} when missing."""
    result, section = {}, None
    path = Path(path)
    if not path.exists():
        return result
    for line in path.read_bytes().decode("latin-1").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = result.setdefault(line[1:-1], {})
        elif "=" in line and section is not None:
            key, _, value = line.partition("=")
            section[key.strip()] = value.strip()
    return result


class AgentInstall:
    """An agent in folder (made on construction) as a product's setup leaves it."""

    def __init__(self, wine, pack, folder, info_url, token=TOKEN, agent_name="Agent.exe",
                 info_name="Product.info", update_extra=""):
        self.wine, self.pack = wine, pack
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.agent_name, self.info_name, self.token = agent_name, info_name, token
        payload = self.folder.parent / (self.folder.name + "-readme.txt")
        payload.write_text("readme")
        self.exe = pack(AGENT_MANIFEST.format(payload=payload, info_url=info_url,
                                              info_name=info_name, agent_name=agent_name,
                                              token=token) + update_extra,
                        self.folder / agent_name)
        (self.folder / (Path(agent_name).stem + ".ini")).unlink(missing_ok=True)
        self.info_path = self.folder / info_name
        self.original_path = self.folder / (info_name.split(".")[0] + ".original")
        # The agent's own folder for UPDATE and INFORM files and their partial files.
        self.download_folder = self.folder / (info_name.split(".")[0] + ".downloads")
        self.x_path = self.folder / ("X_" + agent_name)
        # Both the plain agent and its X_ copy write to the X_ copy's log.
        self.log_path = self.folder / ("X_" + Path(agent_name).stem + ".log")

    def write_original(self, **sections):
        """The ORIGINAL file: OriginalSetup gets VersionOriginal 100, Stamp 1, a once-per-run
        schedule (ProbeSecondsInterval 0) and ProgramName "Kavrin Test Product" unless given."""
        original = {"OriginalSetup": {"VersionOriginal": "100", "Stamp": "1",
                                      "ProbeSecondsInterval": "0", "ProbeSecondsLast": "0",
                                      "ReAskSecondsInterval": "0", "ReAskSecondsLast": "0",
                                      "ProgramName": "Kavrin Test Product"}}
        for section, keys in sections.items():
            original.setdefault(section, {}).update(keys)
        self.original_path.write_bytes(ini_text(original).encode("latin-1"))

    def original(self):
        return read_ini(self.original_path)

    def start_x(self, *args, env=None):
        """Copies the agent to its X_ name and starts that copy directly (the update
        cycle runs in it); returns the Popen."""
        shutil.copyfile(self.exe, self.x_path)
        return self.wine.start(self.x_path, *args, env=env, cwd=self.folder)

    def start_plain(self, *args, env=None):
        return self.wine.start(self.exe, *args, env=env, cwd=self.folder)

    def log_lines(self):
        """The agent's log as texts (after time, thread id and marker)."""
        if not self.log_path.exists():
            return []
        data = self.log_path.read_bytes().decode("latin-1")
        return [line[26:] for line in data.split("\r\n") if line]

    def wait_round_end(self, timeout=15):
        """Waits until the agent has recorded how its round ended (settled or failed),
        which it does just after the round's own END line; returns the log lines."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = self.log_lines()
            if any(line.startswith(("The round settled", "The round failed")) for line in lines):
                return lines
            time.sleep(0.2)
        raise AssertionError("the round's end was never logged:\n" + "\n".join(self.log_lines()))

    def wait_log(self, text, timeout=60, count=1):
        """Waits until count log lines contain text; returns the log lines."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = self.log_lines()
            if sum(text in line for line in lines) >= count:
                return lines
            time.sleep(0.2)
        raise AssertionError(f"log never showed {text!r}:\n" + "\n".join(self.log_lines()))

    @staticmethod
    def stop(process, timeout=5):
        """Ends an agent process that is still running (it never ends by itself)."""
        if process.poll() is None:
            process.kill()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            pass


# ---- Added for the update cycle, relaunch and controller scenarios ----------------------

X_CLASS = ".AutoUpdate.X_Agent"  # main window class of the X_ copy of Agent.exe
TEST_MODE_KEY = r"HKCU\Software\Velodrin\Kavrin\AutoUpdate"
EPOCH = datetime.datetime(1899, 12, 30)


@pytest.fixture
def agent(wine, pack, tmp_path, nginx_server):
    """An installed agent in tmp_path/app whose INFO location on nginx offers nothing new;
    the programs a test appends to agent.processes are ended afterwards."""
    install = AgentInstall(wine, pack, tmp_path / "app", info_url=nginx_server.url("info"))
    nginx_server.put("info/" + install.info_name, nothing_new_info())
    install.processes = []
    yield install
    for process in install.processes:
        AgentInstall.stop(process)
    kill_program(install.folder)


def agent_seconds(delta=0):
    """The current local time in agent seconds (since 1899-12-30), plus delta."""
    return round((datetime.datetime.now() - EPOCH).total_seconds()) + delta


def nothing_new_info():
    """INFO text of a release the installed version 100 already has: nothing to do."""
    return ini_text({"NewSetup": {"VersionNew": "100", "Stamp": "1"},
                     "General": {"AutoInform": "0"}}).encode("latin-1")


def debug_values(lines, name):
    """The integers of the debug lines "<pid> <name>=<n>", in order."""
    found = []
    for line in lines:
        match = re.search(r"^\d+ " + re.escape(name) + r"=(-?\d+)$", line)
        if match:
            found.append(int(match.group(1)))
    return found


def wait_debug(viewer, predicate, timeout=30, message="debug channel"):
    """Waits until predicate(lines) holds for the debug viewer's lines; returns them."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        lines = viewer.lines()
        if predicate(lines):
            return lines
        time.sleep(0.2)
    raise AssertionError(f"{message} never reached:\n" + "\n".join(viewer.lines()[-60:]))


def set_test_mode(wine, mode, url=""):
    """The per-user test-mode values read by the agent."""
    wine.run("reg", "add", TEST_MODE_KEY, "/v", "TestMode", "/d", mode, "/f")
    wine.run("reg", "add", TEST_MODE_KEY, "/v", "TestModeURL", "/d", url, "/f")


def clear_test_mode(wine):
    wine.run("reg", "delete", TEST_MODE_KEY, "/f")


class BoxAnswerer:
    """testprogs/box_answer.exe answering the next boxes in the order of answers
    ("yes,no,ok"); lines() gives "BOX|caption|text" per box answered."""

    def __init__(self, wine, build_dir, out, answers, timeout_ms=60000):
        self.out = Path(out)
        self.process = wine.start(Path(build_dir) / "win64" / "box_answer.exe", win_path(out),
                                  answers, timeout_ms)

    def lines(self, timeout=20):
        """The boxes answered, once the answerer has ended (or after timeout seconds)."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            pass
        return self.out.read_text(errors="replace").splitlines() if self.out.exists() else []


class Controller:
    """testprogs/controller.exe: registers with the agent, sends queries, records events.

    Records (see the program): READY, FOUND, REGISTER, GOT/NOEVENT, ANSWER/NOANSWER,
    FLOOD, EVENT t event value, END."""

    def __init__(self, wine, build_dir, out, *commands, listen_ms=120000, job=None):
        self.out = Path(out)
        args = [win_path(self.out), f"/LISTEN={listen_ms}"]
        if job is not None:
            args.append(f"/JOB={win_path(job)}")
        self.process = wine.start(Path(build_dir) / "win64" / "controller.exe", *args, *commands)

    def records(self):
        if not self.out.exists():
            return []
        return [line.split() for line in self.out.read_text(errors="replace").splitlines() if line]

    def wait(self, first_word, timeout=60, count=1):
        """Waits until count records begin with first_word; returns those records."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [r for r in self.records() if r[0] == first_word]
            if len(found) >= count:
                return found
            time.sleep(0.1)
        raise AssertionError(f"controller never recorded {first_word}: {self.records()}")

    def ready(self):
        """(window handle, message number) of the controller, as "/WM_MSG=" wants them."""
        record = self.wait("READY", timeout=30)[0]
        return int(record[1]), int(record[2])

    def events(self):
        """(time ms, event, value) of every event received."""
        return [(int(r[1]), int(r[2]), int(r[3])) for r in self.records() if r[0] == "EVENT"]

    def answers(self):
        """(type, value, result) of every answered query, in order."""
        return [(int(r[2]), int(r[3]), int(r[4])) for r in self.records() if r[0] == "ANSWER"]

    def stop(self, timeout=15):
        self.out.with_name(self.out.name + ".stop").touch()
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
