"""The agent's inform through its own update cycle: an INFO file with AutoInform=1 makes
the X_ agent fetch the INFORM file (made by kavrin-pack inform) from DownloadURL_UPDATE on
nginx and show its content in the notice window ("KRichEditBox"), which notice_reader.exe
reads and closes. VersionOriginal becomes VersionNew only once the notice was shown."""
import hashlib
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from agent_support import TOKEN, X_CLASS, AgentInstall, BoxAnswerer, Controller, ini_text
from conftest import win_path

INFORM_NAME = "News.inform"
BROWSER_KEY = r"HKCU\Software\Wine\WineBrowser"
RTF = rb"{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20 Kavrin {\b 101} | now out\par}"


class InformScene:
    def __init__(self, wine, pack, build_dir, tmp_path, nginx):
        self.wine, self.nginx, self.tmp = wine, nginx, tmp_path
        self.build_dir = Path(build_dir)
        self.build = self.build_dir / "win64"
        self.agent = AgentInstall(wine, pack, tmp_path / "agent", info_url=nginx.url("info"))
        self.agent.write_original()
        self.notice = tmp_path / "notice.txt"
        self.boxes = tmp_path / "boxes.txt"
        self.x = self.reader = self.answerer = None

    def inform_file(self, content, token=TOKEN, scrambled=False):
        """An INFORM file made by kavrin-pack; returns its bytes."""
        source = self.tmp / "content.rtf"
        source.write_bytes(content)
        out = self.tmp / "made.inform"
        command = [str(self.build_dir / "host" / "kavrin-pack"), "inform", "--token", token,
                   "--content", str(source), "-o", str(out), "--field2", "a", "--field3", "b"]
        result = subprocess.run(command + (["--scrambled"] if scrambled else []),
                                capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return out.read_bytes()

    def publish(self, inform, address, **auto_inform):
        self.nginx.put("dl/" + INFORM_NAME, inform)
        keys = {"DownloadURL_INFORM": address, "NameOfInformFile": INFORM_NAME,
                "SizeOfInformFile": str(len(inform))}
        keys.update(auto_inform)
        info = {"NewSetup": {"DownloadURL_UPDATE": self.nginx.url("dl"), "VersionNew": "101",
                             "Stamp": "2"},
                "General": {"AutoInform": "1"}, "AutoInform": keys}
        self.nginx.put("info/" + self.agent.info_name, ini_text(info).encode("latin-1"))

    def run(self, hold_ms=0, answers=None):
        """Starts the notice reader, the answerer (when boxes are expected) and the X_ agent."""
        self.reader = self.wine.start(self.build / "notice_reader.exe", win_path(self.notice),
                                      hold_ms, 40000)
        if answers:
            self.answerer = BoxAnswerer(self.wine, self.build.parent, self.boxes, answers, 40000)
        self.x = self.agent.start_x()

    def wait_notice(self, word, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if word in self.notice_lines():
                return self.notice_lines()
            time.sleep(0.1)
        raise AssertionError(f"the notice reader never wrote {word}: {self.notice_lines()}")

    @staticmethod
    def wait_for_file(path, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not Path(path).exists():
            time.sleep(0.2)
        assert Path(path).exists(), f"{path} never appeared"

    def notice_lines(self):
        return self.notice.read_text(errors="replace").splitlines() if self.notice.exists() else []

    def box_lines(self):
        return self.answerer.lines() if self.answerer else []

    def version_original(self):
        return self.agent.original()["OriginalSetup"]["VersionOriginal"]

    def inform_file_path(self):
        return self.agent.download_folder / INFORM_NAME

    def stop(self):
        for process in (self.x, self.reader, self.answerer and self.answerer.process):
            if process:
                AgentInstall.stop(process)


@pytest.fixture
def scene(wine, pack, build_dir, tmp_path, nginx_server):
    scene = InformScene(wine, pack, build_dir, tmp_path, nginx_server)
    yield scene
    scene.stop()


def page_opened(scene, name):
    """A copy of page_opened.exe standing for a program a bad address would start; its
    log appears when it runs."""
    path = scene.tmp / name
    shutil.copyfile(scene.build / "page_opened.exe", path)
    return path, Path(str(path) + ".log")


@pytest.mark.parametrize("scrambled", [False, True], ids=["plain", "scrambled"])
@pytest.mark.both_stubs
def test_rich_text_notice_is_shown_then_the_version_recorded(scene, scrambled):
    inform = scene.inform_file(RTF, scrambled=scrambled)
    assert inform.startswith(b"Scrambled=01") == scrambled
    scene.publish(inform, scene.nginx.url("news.html"), AutoInformW="420", AutoInformH="300")
    scene.run(hold_ms=2500)

    shown = scene.wait_notice("SHOWN")
    assert scene.version_original() == "100"  # not before the notice has been closed
    lines = scene.agent.wait_log("PerformAutoInform() - END ")
    assert "PerformAutoInform() - END TRUE" in lines
    assert scene.wait_notice("CLOSED")
    assert scene.version_original() == "101"

    assert "CAPTION|New Version" in shown
    assert "SIZE|420|300" in shown
    edit = [line for line in shown if line.startswith("CHILD|RICHEDIT|")]
    assert len(edit) == 1
    assert "Kavrin 101 | now out" in edit[0]  # formatted: no RTF control words left
    assert "rtf1" not in edit[0] and "|a|b|" not in edit[0]
    assert "CHILD|Button|Download" in shown
    uris = [uri for _, uri, *_ in scene.nginx.requests()]
    assert "/dl/" + INFORM_NAME in uris and "/news.html" not in uris
    assert scene.inform_file_path().read_bytes() == inform


@pytest.fixture
def browser(scene, wine):
    """The user's browser as Wine's shell starts it for an http address: a script that
    records its arguments, named in Wine's per-user browser list for the test's duration.
    Returns the file it writes."""
    record = scene.tmp / "browser.txt"
    script = scene.tmp / "browser.sh"
    script.write_text(f'#!/bin/sh\necho "$@" >> "{record}"\n')
    script.chmod(0o755)
    wine.run("reg", "add", BROWSER_KEY, "/v", "Browsers", "/d", str(script), "/f")
    yield record
    wine.run("reg", "delete", BROWSER_KEY, "/v", "Browsers", "/f")


def test_empty_content_with_a_web_address_opens_it_without_a_window(scene, browser):
    address = scene.nginx.url("news.html")
    scene.publish(scene.inform_file(b""), address)
    scene.run()

    lines = scene.agent.wait_log("PerformAutoInform() - END ")
    assert "PerformAutoInform() - END TRUE" in lines
    assert scene.version_original() == "101"
    assert scene.notice_lines() == []  # the notice would have been shown before the END line
    scene.wait_for_file(browser)
    assert address in browser.read_text(errors="replace")


@pytest.mark.parametrize("content", [b"", RTF], ids=["no-content", "content"])
def test_address_that_is_no_web_address_is_never_opened(scene, content):
    """A DownloadURL_INFORM naming a program is refused and logged: without content
    nothing is shown or recorded; with content the notice comes without its button."""
    program, program_log = page_opened(scene, "opened.exe")
    scene.publish(scene.inform_file(content), win_path(program))
    scene.run()

    lines = scene.agent.wait_log("PerformAutoInform() - END ")
    assert any(line.startswith("ERROR: DownloadURL_INFORM is not an http:// or https:// address")
               for line in lines)
    if content:
        shown = scene.wait_notice("CLOSED")
        assert "PerformAutoInform() - END TRUE" in lines
        assert not any(line.startswith("CHILD|Button|") for line in shown)
        assert scene.version_original() == "101"
    else:
        assert "PerformAutoInform() - END FALSE" in lines
        assert scene.version_original() == "100"
    time.sleep(1)
    assert not program_log.exists()


# token of the INFORM file, Sha256OfInformFile (a function of the file's bytes) or None
REFUSED_CASES = [
    ("AnotherProduct-9", None),
    (TOKEN, lambda data: hashlib.sha256(data + b"x").hexdigest()),
]


@pytest.mark.parametrize("token,sha", REFUSED_CASES, ids=["other-token", "sha-mismatch"])
def test_refused_inform_file_is_deleted_and_nothing_shown(scene, token, sha):
    inform = scene.inform_file(RTF, token=token)
    scene.publish(inform, scene.nginx.url("news.html"),
                  Sha256OfInformFile=sha(inform) if sha else None)
    scene.run(answers="ok")

    lines = scene.agent.wait_log("PerformAutoInform() - END ")
    assert "PerformAutoInform() - END FALSE" in lines
    boxes = scene.box_lines()
    assert len(boxes) == 1 and "Bad Secret Token!" in boxes[0]
    assert not scene.inform_file_path().exists()
    assert scene.version_original() == "100"
    assert scene.notice_lines() == []  # the notice would have been shown before the END line


def test_matching_sha256_is_accepted(scene):
    inform = scene.inform_file(RTF)
    scene.publish(inform, "", Sha256OfInformFile=hashlib.sha256(inform).hexdigest().upper())
    scene.run()

    shown = scene.wait_notice("CLOSED")
    assert "PerformAutoInform() - END TRUE" in scene.agent.wait_log("PerformAutoInform() - END ")
    assert not any(line.startswith("CHILD|Button|") for line in shown)  # no address, no button
    assert scene.version_original() == "101"


def test_inform_download_is_reported_to_the_controller(scene, wine, build_dir, tmp_path):
    """A shot requested by a controller: the INFO download (event 40) and the INFORM
    download (event 41), each with its start and end, then the notice."""
    scene.agent.write_original(OriginalSetup={"ProbeSecondsInterval": "-1"})
    scene.publish(scene.inform_file(RTF), "")
    scene.run()
    controller = Controller(wine, build_dir, tmp_path / "controller.txt", f"find:{X_CLASS}",
                            "register", "q:31:0", "event:41:2:60000", listen_ms=0)
    try:
        controller.wait("END", timeout=90)
        scene.wait_notice("CLOSED")
    finally:
        AgentInstall.stop(controller.process)

    events = [(e, v) for _, e, v in controller.events() if e in (40, 41)]
    assert events == [(40, 1), (40, 2), (41, 1), (41, 2)]
    assert "PerformAutoInform() - END TRUE" in scene.agent.wait_log("PerformAutoInform() - END ")
