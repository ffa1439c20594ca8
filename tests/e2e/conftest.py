"""Fixtures shared by the end-to-end scenarios: where the builds are, and a
Wine session (private prefix, Xvfb display, warm wineserver) in which the
Windows programs run. scripts/test starts one session for the whole run; a
pytest started by hand starts its own through scripts/wine-session."""
import os
import subprocess
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KAVRIN_BUILD_DIR", ROOT / "build"))


def _session_env():
    out = subprocess.run([str(ROOT / "scripts" / "wine-session"), "start"],
                         check=True, capture_output=True, text=True).stdout
    env = {}
    for line in out.splitlines():
        if line.startswith("export "):
            key, _, value = line[len("export "):].partition("=")
            env[key] = value.strip("'")
    return env


@pytest.fixture(scope="session")
def build_dir():
    return BUILD


@pytest.fixture(scope="session")
def wine():
    """The Wine session's environment; started here when no session runs."""
    own = not os.environ.get("KAVRIN_WINE_SESSION")
    if own:
        os.environ.update(_session_env())
    yield Wine(os.environ.copy())
    if own:
        subprocess.run([str(ROOT / "scripts" / "wine-session"), "stop"], check=False)


def programs_under(path):
    """(pid, command line) of the Windows programs running from path (a file, or a folder
    for all programs below it), found by their command lines, where Wine shows the
    Windows path; a wine64 Popen is not always that process."""
    names = (str(Path(path).resolve()).lower(), win_path(path).lower())
    out = subprocess.run(["ps", "-eo", "pid=,args="], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        pid, _, args = line.strip().partition(" ")
        lowered = args.lower()
        if ".exe" in lowered and any(name in lowered for name in names):
            found.append((int(pid), args))
    return found


def kill_program(path):
    """Kills (SIGKILL) every Windows program running from path; returns their ids."""
    killed = []
    for pid, _ in programs_under(path):
        subprocess.run(["kill", "-9", str(pid)], check=False, capture_output=True)
        killed.append(pid)
    return killed


@pytest.fixture(autouse=True)
def no_programs_left(tmp_path):
    """Agents never end by themselves and their window classes are the same in every
    test: whatever a scenario started from its folder must not outlive it."""
    yield
    for _ in range(3):
        if not kill_program(tmp_path):
            break
        time.sleep(0.5)


def win_path(path):
    """The Windows view of a Linux path (Wine maps / to drive Z:)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class Wine:
    def __init__(self, env):
        self.env = env
        self.wine = env["KAVRIN_WINE"]
        self.prefix = Path(env["WINEPREFIX"])

    def run(self, exe, *args, timeout=60, env=None, cwd=None):
        """Runs a Windows program to its end; returns the CompletedProcess
        (exit code cut to 8 bits, as Linux sees it)."""
        full_env = dict(self.env)
        if env:
            full_env.update(env)
        return subprocess.run([self.wine, str(exe), *map(str, args)], env=full_env,
                              cwd=cwd, capture_output=True, timeout=timeout)

    def start(self, exe, *args, env=None, cwd=None):
        """Starts a Windows program and returns the Popen without waiting."""
        full_env = dict(self.env)
        if env:
            full_env.update(env)
        return subprocess.Popen([self.wine, str(exe), *map(str, args)], env=full_env, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def drive_c(self):
        return self.prefix / "drive_c"


class DebugViewer:
    """The debug viewer test program, recording what the stub's debug channel
    sends while it runs."""

    def __init__(self, wine, exe, folder):
        self.out = Path(folder) / "debug.txt"
        self.process = wine.start(exe, win_path(self.out), 120)
        ready = self.out.with_name(self.out.name + ".ready")
        for _ in range(300):
            if ready.exists():
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("debug viewer did not start")

    def pieces(self):
        """Every piece received, as (level, bytes)."""
        data = self.out.read_bytes() if self.out.exists() else b""
        pieces, pos = [], 0
        while pos < len(data):
            eol = data.index(b"\n", pos)
            level, length = map(int, data[pos:eol].split())
            pieces.append((level, data[eol + 1:eol + 1 + length]))
            pos = eol + 1 + length + 1
        return pieces

    def lines(self):
        """The received text split into lines (CR LF removed)."""
        text = b"".join(piece for _, piece in self.pieces()).decode("latin-1")
        return text.split("\r\n")[:-1]

    def stop(self):
        self.out.with_name(self.out.name + ".stop").touch()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()


@pytest.fixture
def debug_viewer(wine, build_dir, tmp_path):
    viewer = DebugViewer(wine, build_dir / "win64" / "debug_viewer.exe", tmp_path)
    yield viewer
    viewer.stop()


@pytest.fixture
def pack(build_dir, tmp_path):
    """Builds a setup with kavrin-pack from manifest text; returns its path.
    The stub is the x86_64 one unless the manifest names another."""

    def build(manifest, output, *args):
        folder = Path(output).parent
        folder.mkdir(parents=True, exist_ok=True)
        ini = folder / (Path(output).stem + ".ini")
        ini.write_text(manifest)
        result = subprocess.run(
            [str(build_dir / "host" / "kavrin-pack"), "build", str(ini), "-o", str(output),
             "--stub", str(build_dir / "win64" / "KavrinStub.exe"), *args],
            capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return Path(output)

    return build


from nginx import nginx_server  # noqa: E402,F401  nginx with a throw-away configuration
from agent_support import agent  # noqa: E402,F401  an installed update agent
