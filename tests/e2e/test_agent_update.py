"""The agent carrying out an update through its own update cycle: the X_ agent probes
nginx for the INFO file, downloads the UPDATE setup (packed with the agent's product
token), shuts the running product down by the INFO file's method, runs the setup with
"/OriginalInfoFile=", records the new version, shows the finish message and restarts
the product. Boxes are answered by box_answer.exe; the product is product.exe installed
in a folder whose name has a blank."""
import shutil
import time
from pathlib import Path

import pytest

from agent_support import TOKEN, X_CLASS, AgentInstall, BoxAnswerer, Controller, ini_text
from conftest import kill_program, programs_under, win_path
from setup_support import make_payload, manifest

UPDATE_NAME = "Update-101.exe"
PROGRAM_NAME = "Kavrin Test Product"
WM_CLOSE, WM_QUIT = 16, 18

# The INI functions trim values: the texts are joined without a blank between them.
TEXTS = {
    "s11": "S11 new PROG_NAME.",
    "s12": "S12 download?",
    "s13": "S13 download, then install?",
    "s14": "S14 install PROG_NAME?",
    "s15": "S15 please close PROG_NAME.",
    "s16": "S16 PROG_NAME updated.",
    "s17": "S17 restart PROG_NAME?",
    "s18": "S18 downloading now.",
    "s19": "S19 downloading, installing next.",
    "s20": "S20 installing PROG_NAME now.",
    "s22": "S22 look for a new PROG_NAME?",
}


class UpdateScene:
    """An installed agent, its product and an UPDATE setup published on nginx."""

    def __init__(self, wine, pack, build_dir, tmp_path, nginx):
        self.wine, self.pack, self.build = wine, pack, Path(build_dir) / "win64"
        self.tmp, self.nginx = tmp_path, nginx
        self.agent = AgentInstall(wine, pack, tmp_path / "agent", info_url=nginx.url("info"))
        self.product_dir = tmp_path / "Kavrin Product"
        self.product_dir.mkdir()
        self.product_exe = self.product_dir / "Product.exe"
        shutil.copyfile(self.build / "product.exe", self.product_exe)
        self.program = win_path(self.product_dir) + "\\Product.exe"
        self.product_log = tmp_path / "product.log"
        self.record = tmp_path / "record.txt"
        self.boxes = tmp_path / "boxes.txt"
        self.product = self.x = self.answerer = None

    # ---- Setting up ---------------------------------------------------------------
    def publish(self, engine_args="", uninstall=None, schedule=None, show_ms=300, token=TOKEN,
                **new_setup):
        """The UPDATE setup (demo engine recording its command line; token its product
        token) and the INFO file on nginx; the ORIGINAL file with the texts and the
        product's folder."""
        payload = self.tmp / "payload"
        make_payload(payload)
        run = (f"Engine.exe*/RECORD={win_path(self.record)} "
               f"/DEST={win_path(self.tmp / 'installed')} /SHOW={show_ms} {engine_args}")
        update = self.pack(manifest(self.build.parent, payload, run=run,
                                    extra_files=f"[Update]\nProductToken = {token}\n"),
                           self.tmp / "update" / UPDATE_NAME)
        self.update_size = update.stat().st_size
        self.update_bytes = update.read_bytes()
        self.nginx.put("dl/" + UPDATE_NAME, update.read_bytes())
        keys = {"DownloadURL_UPDATE": self.nginx.url("dl"), "NameOfUpdateFile": UPDATE_NAME,
                "SizeOfUpdateFile": str(self.update_size), "VersionNew": "101", "Stamp": "2",
                "RunningProcess": "<InstallDir>\\Product.exe", "ProgramName": PROGRAM_NAME}
        keys.update(new_setup)
        info = {"NewSetup": keys, "General": {"AutoInform": "0"}}
        self.nginx.put("info/" + self.agent.info_name, ini_text(info).encode("latin-1"))
        self.agent.write_original(Directories={"TargetDir": win_path(self.product_dir)},
                                  AutoUpdate=TEXTS, UnInstall=uninstall or {},
                                  OriginalSetup=schedule or {})

    def start_product(self, mode="close"):
        self.product = self.wine.start(self.product_exe, f"/MODE={mode}",
                                       f"/LOG={win_path(self.product_log)}")
        self.wait_for(lambda: "READY" in self.product_events(), "the product never started")

    def answer_boxes(self, answers):
        self.answerer = BoxAnswerer(self.wine, self.build.parent, self.boxes, answers)

    def run_agent(self, during=None, timeout=120):
        """Starts the X_ agent; during(scene) runs once the shut-down has begun. Returns the
        agent's log lines once PerformAutoUpdate has ended."""
        self.x = self.agent.start_x()
        if during:
            self.agent.wait_log("Shut Down Process() - START", timeout=timeout)
            during(self)
        self.agent.wait_log("PerformAutoUpdate() - END", timeout=timeout)
        return self.agent.wait_round_end()

    # ---- Looking ------------------------------------------------------------------
    @staticmethod
    def wait_for(condition, message, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.2)
        raise AssertionError(message)

    def product_events(self):
        if not self.product_log.exists():
            return []
        return self.product_log.read_text(errors="replace").splitlines()

    def product_pids(self):
        return [pid for pid, args in programs_under(self.product_dir)
                if args.lower().endswith("product.exe") or "product.exe " in args.lower()]

    def restarted_product(self, timeout=10):
        """A product process other than the one the test started, waited for."""
        own = self.product.pid if self.product else None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if [pid for pid in self.product_pids() if pid != own]:
                return True
            time.sleep(0.2)
        return False

    def recorded(self):
        """The engine's record, or None when the update setup did not run."""
        if not self.record.exists():
            return None
        return dict(line.partition("=")[::2]
                    for line in self.record.read_text(errors="replace").splitlines())

    def box_lines(self):
        return self.answerer.lines(timeout=10) if self.answerer else []

    def version_original(self):
        return self.agent.original()["OriginalSetup"]["VersionOriginal"]

    def recorded_stamp(self):
        """The Stamp in the ORIGINAL file: the release's ("2") once a round settled it, the
        installed one's ("1") while the release is still offered."""
        return self.agent.original()["OriginalSetup"]["Stamp"]

    def update_file(self):
        return self.agent.download_folder / UPDATE_NAME

    def update_downloaded(self, lines):
        return any("Download START" in line and UPDATE_NAME in line for line in lines)

    def stop_all(self):
        """Ends every program started from the test's folder (the agents the update
        restarted, the restarted product, the box answerer) by its id."""
        for _ in range(3):
            kill_program(self.tmp)
            time.sleep(0.5)
        for process in (self.x, self.product, self.answerer and self.answerer.process):
            if process:
                AgentInstall.stop(process)


@pytest.fixture
def scene(wine, pack, build_dir, tmp_path, nginx_server):
    scene = UpdateScene(wine, pack, build_dir, tmp_path, nginx_server)
    yield scene
    scene.stop_all()


def close_product_then_answer(scene):
    """The user: leaves the agent's request on screen a moment, closes the product,
    then presses OK."""
    time.sleep(3)
    assert scene.recorded() is None
    scene.product.kill()
    scene.product.wait(timeout=10)
    scene.answer_boxes("ok")


def close_product_later(scene):
    """The user closes the product a while after the agent began to wait for it."""
    time.sleep(4)
    assert scene.recorded() is None, "the setup ran while the product was running"
    assert scene.product.poll() is None
    scene.product.kill()
    scene.product.wait(timeout=10)


# method, product mode, what the user does meanwhile, product events expected,
# whether the product is shut down (and so restarted)
SHUT_DOWN_CASES = [
    ("Using WM_CLOSE", "close", None, [f"{WM_CLOSE} 15 255", "END"], True),
    ("Using WM_QUIT", "quit", None, [f"{WM_QUIT} 15 255", "END"], True),
    ("Using Terminate Process", "stubborn", None, [], True),
    ("Issue a Message Box", "close", close_product_then_answer, [], True),
    ("", "close", close_product_later, [], True),
    ("Don't Shut Down", "close", None, [], False),
]


@pytest.mark.parametrize("method,mode,during,events,shut_down", SHUT_DOWN_CASES,
                         ids=["close", "quit", "terminate", "messagebox", "empty", "dontshutdown"])
def test_shut_down_methods(scene, method, mode, during, events, shut_down):
    scene.publish(ShutDownMethod=method, RestartProcess="1")
    scene.start_product(mode)
    lines = scene.run_agent(during)

    assert f"Shut Down Process() - START  ({scene.program})  Method: {method}" in lines
    assert "PerformAutoUpdate() - END    Result=TRUE" in lines
    seen = scene.recorded()
    assert seen is not None, "the update setup did not run"
    assert f'/OriginalInfoFile="{win_path(scene.agent.info_path)}"'.lower() in \
        seen["COMMANDLINE"].lower()
    assert seen["SHOW"] == "5"
    assert scene.version_original() == "101"
    assert not scene.update_file().exists()

    product_events = scene.product_events()
    for event in events:
        assert event in product_events
    if method == "Using Terminate Process":
        assert "END" not in product_events  # ended from outside, not by itself
        assert scene.product.wait(timeout=10) == 0
    if method == "Issue a Message Box":
        boxes = scene.box_lines()
        assert len(boxes) == 1 and "S15 please close Product.exe." in boxes[0]
    else:
        assert scene.box_lines() == []
    if shut_down:
        assert scene.restarted_product(), "the product was not restarted"
    else:
        assert scene.product.poll() is None, "the product was touched"
        assert not scene.restarted_product(timeout=3), "the product was started a second time"
        assert WM_CLOSE not in [int(e.split()[0]) for e in product_events if e[0].isdigit()]


@pytest.mark.parametrize("engine_args,completed", [("/KEEPATOM /EXIT=5", False),
                                                   ("/EXIT=3010", True)],
                         ids=["atom-left", "exit-3010"])
def test_new_version_recorded_only_when_the_setup_completed(scene, tmp_path, engine_args,
                                                           completed):
    """The setup's success is the removed atom: a setup that leaves it has failed (no
    new version, no finish message, the shortcut kept, the product restarted without a
    question); an exit code of its own does not decide. The UPDATE file is deleted
    either way."""
    link = tmp_path / "StartUp.lnk"
    link.write_bytes(b"link")
    scene.publish(engine_args, uninstall={"StartUpLink": win_path(link)},
                  ShutDownMethod="Using WM_CLOSE", RestartProcess="1", InformFinish="1",
                  RemoveStartUpShortcut="1")
    scene.start_product()
    scene.answer_boxes("yes")
    lines = scene.run_agent()

    assert scene.recorded() is not None
    assert f"PerformAutoUpdate() - END    Result={'TRUE' if completed else 'FALSE'}" in lines
    assert scene.version_original() == ("101" if completed else "100")
    # A failed setup settles nothing: the release is offered again at the next shot.
    assert scene.recorded_stamp() == ("2" if completed else "1")
    assert not scene.update_file().exists()
    boxes = scene.box_lines()
    assert len(boxes) == (1 if completed else 0)
    assert link.exists() != completed
    assert scene.restarted_product()


@pytest.mark.parametrize("answer", ["yes", "no"])
@pytest.mark.both_stubs
def test_finish_message_and_restart_question(scene, debug_viewer, answer):
    scene.publish(ShutDownMethod="Using WM_CLOSE", RestartProcess="1", InformFinish="1")
    scene.start_product()
    scene.answer_boxes(answer)
    scene.run_agent()

    boxes = scene.box_lines()
    assert len(boxes) == 1
    # PROG_NAME is filled in the finish text, not in the restart question after it;
    # mode 1 shows the text without the caption as a heading.
    assert f"S16 {PROGRAM_NAME} updated.S17 restart PROG_NAME?" in boxes[0]
    assert "CONFIRM" not in boxes[0].split("|", 2)[2]
    assert scene.restarted_product(timeout=8 if answer == "yes" else 4) == (answer == "yes")
    # The product's path holds a blank: it is started in double quotes, so that no
    # "...\\Kavrin.exe" beside its folder could be started instead.
    started = [line for line in debug_viewer.lines() if "WinExec(Product)" in line]
    assert len(started) == (1 if answer == "yes" else 0)
    assert all(line.endswith(f' ==== WinExec(Product) >>"{scene.program}"<<') for line in started)


def test_download_question_answered_no(scene):
    scene.publish(ShutDownMethod="Using WM_CLOSE", RequestConfirmationBeforeDownload="1")
    scene.start_product()
    scene.answer_boxes("no")
    lines = scene.run_agent()

    boxes = scene.box_lines()
    assert len(boxes) == 1
    text = boxes[0].split("|", 2)[2]
    assert "CONFIRM" in text  # mode 0: the caption as a heading
    assert f"S11 new {PROGRAM_NAME}.S12 download?" in text
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert not scene.update_downloaded(lines)
    assert not scene.update_file().exists()
    assert scene.recorded() is None
    assert not any(line.startswith("Shut Down Process()") for line in lines)
    assert scene.product.poll() is None and "END" not in scene.product_events()
    assert scene.version_original() == "100"
    assert scene.recorded_stamp() == "2"  # the user's No settles the release


def test_forced_notices_then_download_and_background_setup(scene, tmp_path):
    """Also: the completed update removes the start-up shortcut it was asked to remove."""
    links = tmp_path / "links"
    links.mkdir()
    (links / "StartUp.lnk").write_bytes(b"link")
    (links / "Check.lnk").write_bytes(b"link")
    scene.publish(uninstall={"StartUpLink": win_path(links / "StartUp.lnk"),
                             "CheckforNewUpdateLink": win_path(links / "Check.lnk")},
                  ShutDownMethod="Using WM_CLOSE", RequestConfirmationBeforeDownload="1",
                  RequestConfirmationBeforeDownloadForce="1",
                  RequestConfirmationBeforeInstall="1", RequestConfirmationBeforeInstallForce="1",
                  BackgroundUpdate="1", RemoveStartUpShortcut="1")
    scene.answer_boxes("ok,ok")
    lines = scene.run_agent()

    boxes = scene.box_lines()
    assert len(boxes) == 2
    download, install = (line.split("|", 2)[2] for line in boxes)
    assert f"S11 new {PROGRAM_NAME}.S19 downloading, installing next." in download
    assert f"S20 installing {PROGRAM_NAME} now." in install
    assert "ATTENTION" not in download and "ATTENTION" not in install  # mode 2, no heading
    assert scene.update_downloaded(lines)
    seen = scene.recorded()
    assert seen is not None and seen["SHOW"] == "0"  # BackgroundUpdate: the engine hidden
    assert scene.version_original() == "101"
    assert not (links / "StartUp.lnk").exists()
    assert (links / "Check.lnk").exists()


def test_install_question_answered_no(scene):
    scene.publish(ShutDownMethod="Using WM_CLOSE", RequestConfirmationBeforeDownload="1",
                  RequestConfirmationBeforeInstall="1")
    scene.start_product()
    scene.answer_boxes("yes,no")
    lines = scene.run_agent()

    boxes = scene.box_lines()
    assert len(boxes) == 2
    assert f"S11 new {PROGRAM_NAME}.S13 download, then install?" in boxes[0]
    assert f"S14 install {PROGRAM_NAME}?" in boxes[1]
    assert scene.update_downloaded(lines)
    assert scene.recorded() is None
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert scene.product.poll() is None and "END" not in scene.product_events()
    assert scene.version_original() == "100"


def test_update_file_named_like_an_agent_file_is_refused(scene):
    """Only the file-name part of NameOfUpdateFile is used, and a name of the agent's own
    files (here the INFO file) is refused: an error box, nothing downloaded or run."""
    scene.publish(NameOfUpdateFile="..\\Product.info", SizeOfUpdateFile="0",
                  ShutDownMethod="Using WM_CLOSE")
    scene.start_product()
    scene.answer_boxes("ok")
    lines = scene.run_agent()

    boxes = scene.box_lines()
    assert len(boxes) == 1
    assert "ERROR" in boxes[0] and "not allowed" in boxes[0] and "..\\Product.info" in boxes[0]
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert not any("Download START" in line and "/dl" in line for line in lines)
    assert scene.recorded() is None
    assert scene.product.poll() is None and "END" not in scene.product_events()


def test_interactive_check_asks_nothing_but_shows_the_finish_message(scene, wine, build_dir,
                                                                      tmp_path):
    """A check the controller asks for (query 31 with value 2): after the probe question,
    no download or install question although both are configured, and the finish
    message although InformFinish is off."""
    scene.publish(schedule={"ProbeSecondsInterval": "-1"}, ShutDownMethod="Using WM_CLOSE",
                  RequestConfirmationBeforeDownload="1", RequestConfirmationBeforeInstall="1")
    scene.start_product()
    scene.answer_boxes("yes,ok")
    scene.x = scene.agent.start_x()
    Controller(wine, build_dir, tmp_path / "controller.txt", f"find:{X_CLASS}", "q:31:2",
               listen_ms=0)
    lines = scene.agent.wait_log("PerformAutoUpdate() - END", timeout=120)

    boxes = scene.box_lines()
    assert len(boxes) == 2
    assert "S22 look for a new" in boxes[0]
    assert f"S16 {PROGRAM_NAME} updated." in boxes[1] and "S17" not in boxes[1]
    assert "PerformAutoUpdate() - END    Result=TRUE" in lines
    assert scene.version_original() == "101"
    assert f"{WM_CLOSE} 15 255" in scene.product_events()


def test_two_closes_during_the_update_leave_the_engine_its_folder(scene, wine, build_dir):
    """The user closes the hidden X_ agent twice while the update's engine runs: the
    folder the engine runs from stays until the engine has ended, and goes then."""
    scene.publish(ShutDownMethod="Don't Shut Down", show_ms=8000)
    scene.x = scene.agent.start_x()
    scene.wait_for(lambda: scene.recorded() is not None, "the update's engine never ran", 90)
    recorded_folder = scene.recorded()["FOLDER"]
    folder = wine.prefix / "dosdevices" / f"{recorded_folder[0].lower()}:" / \
        recorded_folder[3:].replace("\\", "/")
    report = scene.tmp / "closes.txt"
    closer = wine.start(Path(build_dir) / "win64" / "send_close.exe", "/ANY", win_path(report),
                        2, 0, X_CLASS)
    closer.wait(timeout=60)
    closes = report.read_text().splitlines()
    assert closes[0] == "SHOWN" and len(closes) == 3, closes
    # The engine shows its window for 8 s: it is still running from the folder.
    assert folder.exists() and (folder / "Engine.exe").exists()
    scene.wait_for(lambda: not folder.exists(), "the folder outlived the update", 40)


# what the round does with its download: the engine's arguments, the UPDATE file's
# token, more INFO keys, the boxes' answers
SHARED_NAME_CASES = [
    ("", TOKEN, {"RequestConfirmationBeforeInstall": "1"}, "no"),
    ("", "AnotherProduct-9", {}, "ok"),
    ("/KEEPATOM /EXIT=5", TOKEN, {}, None),
]


@pytest.mark.parametrize("engine_args,token,keys,answers", SHARED_NAME_CASES,
                         ids=["install-declined", "refused-token", "setup-failed"])
def test_product_file_sharing_the_update_name_survives_the_round(scene, engine_args, token,
                                                                  keys, answers):
    """The agent sits among the product's files, and one of them has the name the INFO
    file gives the UPDATE file. The download goes to the agent's own download folder:
    the product's file stays byte for byte whether the downloaded file is kept, refused
    and deleted, or run and deleted; an emptied download folder goes too."""
    product_file = scene.agent.folder / UPDATE_NAME
    product_file.write_bytes(b"MZ the product's own file of that name")
    scene.publish(engine_args, token=token, ShutDownMethod="Don't Shut Down", **keys)
    if answers:
        scene.answer_boxes(answers)
    lines = scene.run_agent()

    assert scene.update_downloaded(lines)
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert product_file.read_bytes() == b"MZ the product's own file of that name"
    assert (scene.recorded() is not None) == bool(engine_args), "the setup ran or did not"
    if keys:
        assert scene.update_file().read_bytes() == scene.update_bytes
    else:
        assert not scene.agent.download_folder.exists()
    assert scene.version_original() == "100"
