"""The agent of a package that pins the UPDATE file's signer: the real X_ agent probes
nginx, downloads the UPDATE setup, and runs it only when WinTrust accepts its signature and
the signer's key is pinned. A refused file is deleted, "Bad signature" is shown, the log
names the signer's and the pinned keys, a controller hears of a refused round, and nothing
runs. The install question is answered No for an accepted file, so no update runs either."""
import pytest

from agent_support import TOKEN, X_CLASS, AgentInstall, BoxAnswerer, Controller
from signing_support import flip_byte, needs_signing_tools, signers  # noqa: F401  fixture
from test_agent_download import TEXTS, UPDATE_NAME, DownloadScene

pytestmark = needs_signing_tools

EVENT_ROUND_REFUSED, REFUSED_UPDATE_SIGNER = 44, 1


class PinnedScene(DownloadScene):
    """DownloadScene whose agent pins pins (no pin: as before)."""

    def __init__(self, wine, pack, build_dir, tmp_path, nginx, pins):
        super().__init__(wine, pack, build_dir, tmp_path, nginx)
        extra = f"SignerPin = {pins}\n" if pins else ""
        self.agent = AgentInstall(wine, pack, tmp_path / "pinned-agent", info_url=nginx.url("info"),
                                  update_extra=extra)
        self.agent.write_original(AutoUpdate=TEXTS)

    def signed_update(self, signer, token=TOKEN):
        package = self.update_package(token)
        ready = self.pack((f"[Setup]\nRun = Engine.exe*/S\n[Files]\n"
                           f"Engine.exe = {self.build / 'demo_engine.exe'}\n"
                           f"[Update]\nProductToken = {token}\n"),
                          package.with_name("ready.exe"), "--sign-ready")
        return signer.sign(ready, package.with_name("signed-" + UPDATE_NAME)) if signer else ready


def make_update(scene, signers, how):
    if how == "unsigned":
        return scene.signed_update(None)
    if how == "other":
        return scene.signed_update(signers["other"])
    signed = scene.signed_update(signers["vendor"])
    if how == "changed":
        flip_byte(signed, 300)  # in the stub's headers: the Authenticode digest covers it
    return signed


# how the UPDATE file is signed, whether the agent pins the vendor, accepted
CASES = [
    ("vendor", True, True),
    ("changed", True, False),
    ("unsigned", True, False),
    ("other", True, False),
    ("unsigned", False, True),
]


@pytest.mark.parametrize("how,pinned,accepted", CASES,
                         ids=["signed-pinned", "byte-changed", "unsigned", "other-cert", "no-pin"])
def test_update_runs_only_with_a_pinned_signer(wine, pack, build_dir, tmp_path, nginx_server,
                                               signers, how, pinned, accepted):
    vendor = signers["vendor"].pin
    scene = PinnedScene(wine, pack, build_dir, tmp_path, nginx_server, vendor if pinned else "")
    try:
        update = make_update(scene, signers, how)
        nginx_server.put("dl/" + UPDATE_NAME, update.read_bytes())
        scene.publish_info(DownloadURL_UPDATE=nginx_server.url("dl"),
                           SizeOfUpdateFile=str(update.stat().st_size))
        scene.answerer = BoxAnswerer(wine, build_dir, scene.boxes, "no" if accepted else "ok")
        scene.x = scene.agent.start_x()
        # Registered before the fourth tick, when the round starts.
        controller = Controller(wine, build_dir, tmp_path / "controller.txt",
                                f"find:{X_CLASS}:20000", "register", listen_ms=120000)
        lines = scene.agent.wait_log("PerformAutoUpdate() - END", timeout=90)
        boxes = scene.box_lines()
        controller.stop()
    finally:
        scene.stop()

    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert len(boxes) == 1, boxes
    refusals = [e for e in controller.events() if e[1] == EVENT_ROUND_REFUSED]
    if accepted:
        assert "S14 install now?" in boxes[0]
        assert scene.update_file().read_bytes() == update.read_bytes()
        assert refusals == []
    else:
        assert boxes[0].startswith("BOX|Error|") and "Bad signature" in boxes[0], boxes
        assert UPDATE_NAME in boxes[0]
        assert not scene.update_file().exists()
        logged = [line for line in lines if line.startswith("ERROR: Bad signature: " + UPDATE_NAME)]
        assert len(logged) == 1, lines
        assert "pinned " + vendor in logged[0]
        if how == "other":
            assert "signer key " + signers["other"].pin in logged[0]
        assert [e[2] for e in refusals] == [REFUSED_UPDATE_SIGNER]


def test_attackers_server_runs_nothing_and_the_old_info_stays(wine, pack, build_dir, tmp_path,
                                                              nginx_server, signers):
    """A forged INFO that switches every question off and asks for a background update,
    offering an UPDATE file that carries the right product token (it is in every public
    setup) but is signed with the attacker's certificate: the pin stops it, nothing runs
    and the installed version stays. (With an InfoKey the forged INFO is not even taken:
    test_agent_info_signature.)"""
    scene = PinnedScene(wine, pack, build_dir, tmp_path, nginx_server, signers["vendor"].pin)
    try:
        update = scene.signed_update(signers["other"])
        nginx_server.put("dl/" + UPDATE_NAME, update.read_bytes())
        # The forged INFO switches every question off and asks for a background update.
        scene.publish_info(DownloadURL_UPDATE=nginx_server.url("dl"),
                           SizeOfUpdateFile=str(update.stat().st_size),
                           RequestConfirmationBeforeInstall="0",
                           RequestConfirmationBeforeDownload="0", BackgroundUpdate="1")
        lines = scene.run("ok")
        boxes = scene.box_lines()
    finally:
        scene.stop()
    assert any(line.startswith("ERROR: Bad signature: ") for line in lines)
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines
    assert not scene.update_file().exists()
    assert not any("PerformAutoUpdate-10" in line for line in lines)
    assert scene.agent.original()["OriginalSetup"]["VersionOriginal"] == "100"
    assert len(boxes) == 1 and "Bad signature" in boxes[0]
