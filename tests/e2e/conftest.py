"""Fixtures shared by the end-to-end scenarios: where the builds are, which stub a
scenario packs, and the Wine session (private prefix, Xvfb display, warm wineserver)
in which the Windows programs run.

A pytest started by hand inside a session (eval "$(scripts/wine-session start)") uses
that session; otherwise it starts its own through scripts/wine-session. Under
pytest-xdist (-n N) every worker has a session of its own in build/wine/<worker>, so
that scenarios sharing a window class, an atom, a registry key or a temporary name
never meet.

Scenarios marked `both_stubs` run twice: with the x86_64 stub under wine64, and with
the i686 stub under the 32-bit runner (scripts/wine32), whose session is started
the first time a scenario on that worker needs it."""
import os
import subprocess
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KAVRIN_BUILD_DIR", ROOT / "build"))

# Stub architecture -> build tree holding its KavrinStub.exe.
STUB_TREES = {"x86_64": "win64", "i686": "win32"}


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "both_stubs: also run the scenario with the i686 stub under the 32-bit runner")


def pytest_generate_tests(metafunc):
    if metafunc.definition.get_closest_marker("both_stubs") and "stub" in metafunc.fixturenames:
        metafunc.parametrize("stub", ["x86_64", "i686"], indirect=True)


class WineSession:
    """One Wine session started through scripts/wine-session and stopped at the end."""

    def __init__(self, flavour, state):
        self.extra = {"KAVRIN_WINE_FLAVOUR": flavour, "KAVRIN_WINE_STATE": str(state)}
        self.env = None

    def start(self):
        out = subprocess.run([str(ROOT / "scripts" / "wine-session"), "start"],
                             env={**os.environ, **self.extra}, check=True, capture_output=True,
                             text=True, timeout=1800).stdout
        env = {}
        for line in out.splitlines():
            if line.startswith("export "):
                key, _, value = line[len("export "):].partition("=")
                env[key] = value.strip("'")
        self.env = {**os.environ, **env}
        return self.env

    def stop(self):
        if self.env is not None:
            subprocess.run([str(ROOT / "scripts" / "wine-session"), "stop"],
                           env={**os.environ, **self.extra}, check=False)


def _worker_state(suffix=""):
    worker = os.environ.get("PYTEST_XDIST_WORKER")
    name = (worker or "pytest") + suffix
    return BUILD / "wine" / name


@pytest.fixture(scope="session")
def build_dir():
    return BUILD


@pytest.fixture(scope="session")
def wine64_session():
    """The x86_64 session: the one this pytest runs in, or one of its own."""
    if os.environ.get("KAVRIN_WINE_SESSION") and not os.environ.get("PYTEST_XDIST_WORKER"):
        yield Wine(os.environ.copy())
        return
    session = WineSession("x86_64", _worker_state())
    env = session.start()
    yield Wine(env)
    session.stop()


@pytest.fixture(scope="session")
def wine32_session():
    """The 32-bit runner's session (chroot Wine: i686 and x86_64 programs both run)."""
    session = WineSession("i686", _worker_state("-i686"))
    env = session.start()
    yield Wine(env)
    session.stop()


@pytest.fixture
def stub(request):
    """The architecture of the stub a scenario packs: x86_64 unless the scenario
    is marked both_stubs and runs as its i686 case."""
    return getattr(request, "param", "x86_64")


@pytest.fixture
def wine(request, stub):
    """The Wine session in which this scenario's programs run (the stub's)."""
    name = "wine32_session" if stub == "i686" else "wine64_session"
    return request.getfixturevalue(name)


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
def pack(build_dir, tmp_path, stub):
    """Builds a setup with kavrin-pack from manifest text; returns its path.
    The stub is the scenario's (x86_64 unless it runs as an i686 case)."""

    def build(manifest, output, *args):
        folder = Path(output).parent
        folder.mkdir(parents=True, exist_ok=True)
        ini = folder / (Path(output).stem + ".ini")
        ini.write_text(manifest)
        result = subprocess.run(
            [str(build_dir / "host" / "kavrin-pack"), "build", str(ini), "-o", str(output),
             "--stub", str(build_dir / STUB_TREES[stub] / "KavrinStub.exe"), *args],
            capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return Path(output)

    return build


from nginx import nginx_server  # noqa: E402,F401  nginx with a throw-away configuration
from agent_support import agent  # noqa: E402,F401  an installed update agent
