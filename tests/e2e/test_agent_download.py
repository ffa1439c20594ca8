"""The agent's downloads through its own update cycle: the X_ agent (ProbeSecondsInterval 0)
probes once at its fourth tick, fetches the INFO file from nginx or from the test-mode
folder, and, where a case needs an update offer, fetches the UPDATE file from a web
address or a drive folder. Only the download's own results are looked at: the file in the
agent's folder, the boxes, the log and nginx's requests. The install question is answered
No, so the update itself never runs."""
import hashlib
import random
from pathlib import Path

import pytest

from agent_support import (TOKEN, X_CLASS, AgentInstall, BoxAnswerer, clear_test_mode, ini_text,
                           set_test_mode)
from conftest import win_path

UPDATE_NAME = "Update-101.exe"
TEXTS = {"s11": "S11 new release.", "s12": " S12 download?", "s13": " S13 download?",
         "s14": "S14 install now?"}
HTML_PAGE = (b"<html><head><title>Site maintenance</title></head>"
             b"<body>Back soon.</body></html>")
OLD_INFO = ini_text({"NewSetup": {"VersionNew": "100", "Stamp": "1"},
                     "General": {"AutoInform": "0"}}).encode("latin-1")


class DownloadScene:
    """An installed agent (VersionOriginal 100), its INFO location on nginx, UPDATE
    packages, and the box answerer."""

    def __init__(self, wine, pack, build_dir, tmp_path, nginx):
        self.wine, self.pack, self.nginx = wine, pack, nginx
        self.build = Path(build_dir) / "win64"
        self.tmp = tmp_path
        self.agent = AgentInstall(wine, pack, tmp_path / "agent", info_url=nginx.url("info"))
        self.agent.write_original(AutoUpdate=TEXTS)
        self.boxes = tmp_path / "boxes.txt"
        self.x = self.answerer = None

    def update_package(self, token=TOKEN, name=UPDATE_NAME):
        """An UPDATE setup carrying token (its engine never runs in these scenarios)."""
        manifest = (f"[Setup]\nRun = Engine.exe*/S\n[Files]\n"
                    f"Engine.exe = {self.build / 'demo_engine.exe'}\n"
                    f"[Update]\nProductToken = {token}\n")
        return self.pack(manifest, self.tmp / "packages" / token / name)

    def info_text(self, **new_setup):
        keys = {"NameOfUpdateFile": UPDATE_NAME, "VersionNew": "101", "Stamp": "2",
                "RequestConfirmationBeforeInstall": "1"}
        keys.update(new_setup)
        return ini_text({"NewSetup": keys, "General": {"AutoInform": "0"}}).encode("latin-1")

    def publish_info(self, **new_setup):
        self.nginx.put("info/" + self.agent.info_name, self.info_text(**new_setup))

    def run(self, answers=None, until="PerformAutoUpdate() - END", timeout=90):
        """Starts the answerer (when boxes are expected) and the X_ agent; returns the
        log lines once until has been written."""
        if answers:
            self.answerer = BoxAnswerer(self.wine, self.build.parent, self.boxes, answers)
        self.x = self.agent.start_x()
        return self.agent.wait_log(until, timeout=timeout)

    def box_lines(self):
        """"BOX|caption|text" per box answered, once the answerer has ended."""
        return self.answerer.lines() if self.answerer else []

    def update_file(self, name=UPDATE_NAME):
        return self.agent.download_folder / name

    def stop(self):
        for process in (self.x, self.answerer and self.answerer.process):
            if process:
                AgentInstall.stop(process)


@pytest.fixture
def scene(wine, pack, build_dir, tmp_path, nginx_server):
    scene = DownloadScene(wine, pack, build_dir, tmp_path, nginx_server)
    yield scene
    scene.stop()


@pytest.fixture
def test_mode(wine):
    """Sets the per-user test-mode values; removes them again afterwards."""
    yield lambda mode, url: set_test_mode(wine, mode, url)
    clear_test_mode(wine)


def log_seconds(agent, text):
    """Seconds of the day of the first raw log line containing text ("dd/mm/yy HH:NN:SS ...")."""
    for line in agent.log_path.read_bytes().decode("latin-1").split("\r\n"):
        if text in line:
            hours, minutes, seconds = (int(part) for part in line[9:17].split(":"))
            return hours * 3600 + minutes * 60 + seconds
    raise AssertionError(f"no log line with {text!r}")


def downloads_of(lines, name):
    return [line for line in lines if line.startswith("Download START: ") and line.endswith(name)]


# ---- INFO ----------------------------------------------------------------------------

@pytest.mark.parametrize("served", [HTML_PAGE, None], ids=["html-page", "missing"])
def test_info_error_page_keeps_the_old_info_and_does_nothing(scene, served):
    """An HTML page delivered with status 200 in place of the INFO file, and a missing
    file (nginx's 404 page): the old INFO file stays byte for byte, nothing is offered."""
    scene.agent.info_path.write_bytes(OLD_INFO)
    if served is not None:
        scene.nginx.put("info/" + scene.agent.info_name, served)
    lines = scene.run(until="GetOkToPerformAU = ")

    assert "GetOkToPerformAU = 0 - Error downloading .INFO file" in lines
    assert scene.agent.info_path.read_bytes() == OLD_INFO
    assert downloads_of(lines, scene.agent.info_name)
    assert not any("PerformAutoUpdate" in line for line in lines)
    assert all(uri == "/info/" + scene.agent.info_name for _, uri, *_ in scene.nginx.requests())


def test_info_that_cannot_be_written_does_not_count(scene):
    """A good INFO file arrives but cannot be written (a folder holds its name): the
    download counts as failed (code 0), not as an INFO file read with its defaults."""
    scene.agent.info_path.mkdir()
    scene.publish_info(DownloadURL_UPDATE=scene.nginx.url("dl"))
    lines = scene.run(until="GetOkToPerformAU = ")

    assert "GetOkToPerformAU = 0 - Error downloading .INFO file" in lines
    assert scene.agent.info_path.is_dir()


# ---- Drive folders and test mode -------------------------------------------------------

def test_drive_folder_update_source_is_copied(scene, tmp_path):
    """A DownloadURL_UPDATE that is a drive folder holding the file: it is copied, with
    the progress animation, and nothing is asked of the web server but the INFO file."""
    share = tmp_path / "share"
    share.mkdir()
    package = scene.update_package()
    (share / UPDATE_NAME).write_bytes(package.read_bytes())
    scene.publish_info(DownloadURL_UPDATE=win_path(share),
                       SizeOfUpdateFile=str(package.stat().st_size),
                       RequestConfirmationBeforeDownload="1")
    lines = scene.run("yes,no")

    boxes = scene.box_lines()
    assert len(boxes) == 2, boxes
    assert "S11 new release." in boxes[0] and "S13 download?" in boxes[0]
    assert "S14 install now?" in boxes[1]
    assert scene.update_file().read_bytes() == package.read_bytes()
    source = f"{win_path(share)}\\{UPDATE_NAME}"
    assert f"Download END:   {source}" in lines
    # The copy plays the ten-step progress animation (about three seconds).
    assert log_seconds(scene.agent, f"Download END:   {source}") - \
        log_seconds(scene.agent, f"Download START: {source}") >= 2
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert all(uri.startswith("/info/") for _, uri, *_ in scene.nginx.requests())


@pytest.mark.parametrize("where", ["folder", "web"])
def test_failed_transfer_is_told_to_a_user_who_asked(scene, tmp_path, where):
    """The UPDATE file is missing: in a drive folder the web form of the source (folder,
    "/", name) fails and the user sees it with "File not Found!"; on a web server the
    address (its password masked) with "Unable to Download File!"."""
    if where == "folder":
        (tmp_path / "share").mkdir()
        location = win_path(tmp_path / "share")
        shown, text = f"{location}/{UPDATE_NAME}", "File not Found!"
    else:
        location = scene.nginx.url("dl", credentials="user:secret")[:-1]  # no trailing "/"
        shown = location.replace(":secret@", ":***@") + "/" + UPDATE_NAME
        text = "Unable to Download File!"
    # Without the file the size check finds none (-1), which is within 100 bytes of 0.
    scene.publish_info(DownloadURL_UPDATE=location, SizeOfUpdateFile="0",
                       RequestConfirmationBeforeDownload="1")
    lines = scene.run("yes,ok")

    boxes = scene.box_lines()
    assert len(boxes) == 2, boxes
    assert boxes[1].startswith("BOX|Attention|") and shown in boxes[1] and text in boxes[1]
    assert f"ATTENTION: {shown}<P><P>{text}" in lines
    assert not scene.update_file().exists()
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert "secret" not in boxes[1] and "secret" not in "\n".join(lines)
    if where == "folder":
        assert all(uri.startswith("/info/") for _, uri, *_ in scene.nginx.requests())


def test_failed_fetch_deletes_no_file_of_that_name(scene):
    """A forged or mistaken INFO file names a file beside the agent; its fetch finds
    nothing (404): the file there is left as it was."""
    planted = scene.agent.folder / UPDATE_NAME
    planted.write_bytes(b"a product file that shares the name")
    location = scene.nginx.url("dl")
    scene.publish_info(DownloadURL_UPDATE=location, SizeOfUpdateFile="0")
    lines = scene.run()
    assert f"Download END:   {location}/{UPDATE_NAME}" in lines  # asked on the web
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert planted.read_bytes() == b"a product file that shares the name"


@pytest.mark.parametrize("filled", [True, False], ids=["files-there", "empty-folder"])
def test_test_mode_takes_every_file_from_the_test_folder(scene, tmp_path, test_mode, filled):
    """TestMode "1" in the registry: the INFO and UPDATE files come from TestModeURL
    (a folder); the published location on nginx is never asked, not even when the
    folder holds nothing (then the old INFO file stays and nothing is offered)."""
    folder = tmp_path / "trial"
    folder.mkdir()
    package = scene.update_package()
    if filled:
        (folder / UPDATE_NAME).write_bytes(package.read_bytes())
        (folder / scene.agent.info_name).write_bytes(scene.info_text(
            DownloadURL_UPDATE=scene.nginx.url("dl"),
            SizeOfUpdateFile=str(package.stat().st_size)))
    scene.agent.info_path.write_bytes(OLD_INFO)
    scene.publish_info(DownloadURL_UPDATE=scene.nginx.url("dl"))
    test_mode("1", win_path(folder))
    lines = scene.run("no" if filled else None,
                      until="PerformAutoUpdate() - END" if filled else "GetOkToPerformAU = ")

    assert "TestMode=TRUE" in lines
    assert f"Download START: {win_path(folder)}\\{scene.agent.info_name}" in lines
    if filled:
        assert f"Download START: {win_path(folder)}\\{UPDATE_NAME}" in lines
        assert scene.agent.info_path.read_bytes() == (folder / scene.agent.info_name).read_bytes()
        assert scene.update_file().read_bytes() == package.read_bytes()
        assert "S14 install now?" in scene.box_lines()[0]
    else:
        assert "GetOkToPerformAU = 0 - Error downloading .INFO file" in lines
        assert scene.agent.info_path.read_bytes() == OLD_INFO
    assert scene.nginx.requests() == []


def inform_info(scene, location):
    """INFO text of a notice whose INFORM file News.inform lies at location."""
    return ini_text({"NewSetup": {"DownloadURL_UPDATE": location, "VersionNew": "101",
                                  "Stamp": "2"},
                     "General": {"AutoInform": "1"},
                     "AutoInform": {"NameOfInformFile": "News.inform",
                                    "SizeOfInformFile": "0"}}).encode("latin-1")


@pytest.mark.parametrize("kind", ["update", "inform"])
def test_test_mode_without_the_file_asks_no_server(scene, tmp_path, test_mode, kind):
    """The test folder holds the INFO file but not the UPDATE (or INFORM) file it names,
    though the published location has it: the round fails there and then (the missing
    file is refused as one without the token, one box); the published location is
    never asked, nothing is run or shown, the installed version stays."""
    folder = tmp_path / "trial"
    folder.mkdir()
    name = UPDATE_NAME if kind == "update" else "News.inform"
    scene.nginx.put(f"dl/{name}", scene.update_package().read_bytes())
    info = (scene.info_text(DownloadURL_UPDATE=scene.nginx.url("dl"), SizeOfUpdateFile="0")
            if kind == "update" else inform_info(scene, scene.nginx.url("dl")))
    (folder / scene.agent.info_name).write_bytes(info)
    test_mode("1", win_path(folder))
    until = "PerformAutoUpdate() - END" if kind == "update" else "PerformAutoInform() - END"
    lines = scene.run("ok", until=until)

    assert f"Download START: {win_path(folder)}\\{name}" in lines
    assert any(line.startswith(until) and line.endswith("FALSE") for line in lines)
    boxes = scene.box_lines()
    assert len(boxes) == 1 and "Bad Secret Token!" in boxes[0], boxes
    assert not scene.update_file(name).exists()
    assert scene.nginx.requests() == []
    assert scene.agent.original()["OriginalSetup"]["VersionOriginal"] == "100"


def test_file_in_the_place_of_the_download_folder_stops_the_download(scene):
    """A file holds the name of the agent's download folder: the UPDATE file is not
    fetched, the user is told why, and that file stays as it was."""
    blocker = scene.agent.download_folder
    blocker.write_bytes(b"not a folder")
    package = scene.update_package()
    scene.nginx.put("dl/" + UPDATE_NAME, package.read_bytes())
    scene.publish_info(DownloadURL_UPDATE=scene.nginx.url("dl"),
                       SizeOfUpdateFile=str(package.stat().st_size))
    lines = scene.run("ok")

    boxes = scene.box_lines()
    assert len(boxes) == 1 and boxes[0].startswith("BOX|Error|"), boxes
    assert "cannot make the download folder" in boxes[0] and "Product.downloads" in boxes[0]
    assert any(line.startswith("ERROR: cannot make the download folder") for line in lines)
    assert not downloads_of(lines, UPDATE_NAME)
    assert blocker.read_bytes() == b"not a folder"
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    # Only the offer's size probe (a byte at most) reached the file on the server.
    assert [r for r in scene.nginx.requests() if r[1] == "/dl/" + UPDATE_NAME and r[3] > 1] == []


# ---- Token and SHA-256 ---------------------------------------------------------------

def sha256_of(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


# token of the UPDATE file, Sha256OfUpdateFile (a function of the file, or None), accepted
CHECK_CASES = [
    (TOKEN, None, True),
    ("AnotherProduct-9", None, False),
    (TOKEN, lambda path: "0" * 64, False),
    (TOKEN, lambda path: sha256_of(path)[::-1], False),
    (TOKEN, lambda path: sha256_of(path).upper(), True),
]


@pytest.mark.parametrize("token,sha,accepted", CHECK_CASES,
                         ids=["token", "other-token", "sha-zero", "sha-other", "sha-upper-case"])
def test_update_file_checks(scene, debug_viewer, token, sha, accepted):
    """A web UPDATE file stays only with the agent's token and, when the INFO file names
    one, its SHA-256 (hex, any case); otherwise it is deleted, "Bad Secret Token!" is
    shown and nothing follows. The token reaches neither the log nor the debug channel."""
    package = scene.update_package(token)
    scene.nginx.put("dl/" + UPDATE_NAME, package.read_bytes())
    scene.publish_info(DownloadURL_UPDATE=scene.nginx.url("dl"),
                       SizeOfUpdateFile=str(package.stat().st_size),
                       Sha256OfUpdateFile=sha(package) if sha else None)
    lines = scene.run("no" if accepted else "ok")

    boxes = scene.box_lines()
    assert len(boxes) == 1, boxes
    assert ("GET", "/dl/" + UPDATE_NAME, 200) in [r[:3] for r in scene.nginx.requests()]
    if accepted:
        assert "S14 install now?" in boxes[0]
        assert scene.update_file().read_bytes() == package.read_bytes()
    else:
        assert boxes[0].startswith("BOX|Error|") and "Bad Secret Token!" in boxes[0]
        assert "ERROR: Bad Secret Token!" in lines
        assert not scene.update_file().exists()
        if sha:
            assert any(line.startswith("ERROR: SHA-256 of " + UPDATE_NAME) for line in lines)
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    traces = "\n".join(debug_viewer.lines())
    assert "DownloadFileAU: " in traces
    for text in (scene.agent.log_path.read_bytes().decode("latin-1"), traces):
        assert TOKEN not in text and "AnotherProduct" not in text


def test_closing_the_window_aborts_the_update_download(scene, build_dir, wine, tmp_path):
    """The main window, shown while an UPDATE file is downloaded for a user who asked to
    be asked, is closed mid-way: "File Download Aborted!", no UPDATE file, the partial
    file left for the next attempt."""
    filler = tmp_path / "filler.bin"
    filler.write_bytes(random.Random(5).randbytes(16 * 1048576))
    manifest = (f"[Setup]\nRun = Engine.exe*/S\n[Files]\n"
                f"Engine.exe = {scene.build / 'demo_engine.exe'}\nfiller.bin = {filler}\n"
                f"[Update]\nProductToken = {TOKEN}\n")
    package = scene.pack(manifest, tmp_path / "big" / UPDATE_NAME)
    scene.nginx.put("dl/" + UPDATE_NAME, package.read_bytes())
    scene.publish_info(DownloadURL_UPDATE=scene.nginx.url("dl"),
                       SizeOfUpdateFile=str(package.stat().st_size),
                       RequestConfirmationBeforeDownload="1")
    report = tmp_path / "close.txt"
    closer = wine.start(Path(build_dir) / "win64" / "send_close.exe", win_path(report), 1, 2000,
                        X_CLASS)
    try:
        lines = scene.run("yes,ok")
    finally:
        AgentInstall.stop(closer)

    assert report.read_text().splitlines()[0] == "SHOWN"
    boxes = scene.box_lines()
    assert len(boxes) == 2 and "File Download Aborted!" in boxes[1], boxes
    assert "ATTENTION: File Download Aborted!" in lines
    assert not scene.update_file().exists()
    folder = scene.agent.download_folder
    partial = [p.name for p in folder.iterdir() if p.name.startswith(UPDATE_NAME + ".")]
    assert len(partial) == 1
    assert 0 < (folder / partial[0]).stat().st_size < package.stat().st_size
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines


# ---- Names -----------------------------------------------------------------------------

def test_name_with_two_dots_is_refused(scene, tmp_path):
    """"Update..exe" lies in the folder, yet the name is refused before anything is
    fetched: an error box, no file in the agent's folder."""
    share = tmp_path / "share"
    share.mkdir()
    package = scene.update_package(name="Update..exe")
    (share / "Update..exe").write_bytes(package.read_bytes())
    scene.publish_info(DownloadURL_UPDATE=win_path(share), NameOfUpdateFile="Update..exe",
                       SizeOfUpdateFile=str(package.stat().st_size))
    lines = scene.run("ok")

    boxes = scene.box_lines()
    assert len(boxes) == 1 and boxes[0].startswith("BOX|Error|")
    assert "not allowed" in boxes[0] and "Update..exe" in boxes[0]
    assert "ERROR: refused file name from the INFO file: Update..exe" in lines
    assert not downloads_of(lines, "Update..exe")
    assert not scene.update_file("Update..exe").exists()
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines


def test_stale_partial_files_are_only_name_dot_number(scene):
    """An UPDATE file named like the INFO file's stem ("Product"): the clean-up of older
    partial files in the download folder takes "Product.<number>" and leaves other
    "Product.*" files alone."""
    package = scene.update_package(name="Product")
    scene.nginx.put("dl/Product", package.read_bytes())
    scene.publish_info(DownloadURL_UPDATE=scene.nginx.url("dl"), NameOfUpdateFile="Product",
                       SizeOfUpdateFile=str(package.stat().st_size))
    scene.agent.download_folder.mkdir()
    stale = scene.agent.download_folder / "Product.123456"
    other = scene.agent.download_folder / "Product.notes"
    stale.write_bytes(b"older partial")
    other.write_bytes(b"keep me")
    lines = scene.run("no")

    assert scene.update_file("Product").read_bytes() == package.read_bytes()
    assert not stale.exists()
    assert other.read_bytes() == b"keep me"
    assert scene.agent.original()["OriginalSetup"]["VersionOriginal"] == "100"
    assert scene.agent.info_path.exists()
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
