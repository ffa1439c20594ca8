"""The agent of a package with an InfoKey: it takes an INFO file only with a valid detached
signature fetched from the same place (<INFO name>.sig), made by kavrin-pack info --sign.
A missing, wrong, truncated signature, or an INFO changed after signing: the INFO accepted
before stays byte for byte, nothing is decided from the new one, the log says why and a
controller hears of a refused round. A signed INFO must name the UPDATE file's SHA-256.
RequireHttps: an http:// INFO address is never asked."""
import subprocess
from pathlib import Path

import pytest

from agent_support import X_CLASS, AgentInstall, BoxAnswerer, Controller
from test_agent_download import OLD_INFO, TEXTS, UPDATE_NAME, DownloadScene

EVENT_ROUND_REFUSED, REFUSED_INFO_SIGNATURE, REFUSED_SOURCE = 44, 2, 3


class SignedInfoScene(DownloadScene):
    """DownloadScene whose agent holds the public key of a fresh kavrin-pack keygen pair."""

    def __init__(self, wine, pack, build_dir, tmp_path, nginx, update_extra=""):
        super().__init__(wine, pack, build_dir, tmp_path, nginx)
        self.tool = Path(build_dir) / "host" / "kavrin-pack"
        self.key = tmp_path / "keys" / "info-key.pem"
        self.key.parent.mkdir()
        subprocess.run([self.tool, "keygen", self.key], check=True, capture_output=True)
        self.agent = AgentInstall(wine, pack, tmp_path / "signed-agent", info_url=nginx.url("info"),
                                  update_extra=f"InfoKey = {self.key.parent / 'info-key.pub.pem'}\n"
                                               + update_extra)
        self.agent.write_original(AutoUpdate=TEXTS)
        self.agent.info_path.write_bytes(OLD_INFO)

    def publish_signed(self, signature="valid", with_sha=True):
        """The UPDATE package and an INFO file for it on nginx, the signature as the case
        wants it; returns the INFO bytes served."""
        package = self.update_package()
        self.nginx.put("dl/" + UPDATE_NAME, package.read_bytes())
        info = self.tmp / "publish" / self.agent.info_name
        info.parent.mkdir(exist_ok=True)
        info.write_bytes(self.info_text(DownloadURL_UPDATE=self.nginx.url("dl"),
                                        SizeOfUpdateFile=str(package.stat().st_size)))
        key = self.key
        if signature == "other-key":
            key = self.tmp / "keys" / "other.pem"
            subprocess.run([self.tool, "keygen", key], check=True, capture_output=True)
        args = ["--update", package] if with_sha else ["--inform", package]
        subprocess.run([self.tool, "info", info, *args, "--sign", key], check=True,
                       capture_output=True)
        sig = info.with_name(info.name + ".sig")
        data, sig_bytes = info.read_bytes(), sig.read_bytes()
        if signature == "changed-info":
            data = data.replace(b"VersionNew=101", b"VersionNew=102")
        if signature == "truncated":
            sig_bytes = sig_bytes[:len(sig_bytes) // 2]
        self.nginx.put("info/" + self.agent.info_name, data)
        if signature != "missing":
            self.nginx.put("info/" + self.agent.info_name + ".sig", sig_bytes)
        return data


def run_with_controller(scene, wine, build_dir, tmp_path, answers):
    scene.answerer = BoxAnswerer(wine, build_dir, scene.boxes, answers) if answers else None
    scene.x = scene.agent.start_x()
    controller = Controller(wine, build_dir, tmp_path / "controller.txt", f"find:{X_CLASS}:20000",
                            "register", listen_ms=120000)
    try:
        lines = scene.agent.wait_log("GetOkToPerformAU = ", timeout=90)
        if answers:
            lines = scene.agent.wait_log("PerformAutoUpdate() - END", timeout=90)
    finally:
        controller.stop()
    return lines, [e[2] for e in controller.events() if e[1] == EVENT_ROUND_REFUSED]


@pytest.mark.parametrize("signature,why", [
    ("missing", "signature is missing"),
    ("other-key", "does not match it"),
    ("truncated", "damaged or truncated"),
    ("changed-info", "does not match it"),
])
def test_info_without_a_valid_signature_is_not_taken(wine, pack, build_dir, tmp_path, nginx_server,
                                                     signature, why):
    scene = SignedInfoScene(wine, pack, build_dir, tmp_path, nginx_server)
    try:
        scene.publish_signed(signature)
        lines, refusals = run_with_controller(scene, wine, build_dir, tmp_path, None)
    finally:
        scene.stop()
    assert scene.agent.info_path.read_bytes() == OLD_INFO
    assert "GetOkToPerformAU = 0 - Error downloading .INFO file" in lines
    refused = [line for line in lines if line.startswith("ERROR: " + scene.agent.info_name + " not taken")]
    assert len(refused) == 1 and why in refused[0], lines
    assert refusals == [REFUSED_INFO_SIGNATURE]
    assert not any("PerformAutoUpdate" in line for line in lines)


def test_signed_info_is_taken_and_needs_the_update_files_hash(wine, pack, build_dir, tmp_path,
                                                              nginx_server):
    """A valid signature: the INFO file is taken and the offer made (install question
    answered No). The same without Sha256OfUpdateFile: the UPDATE file is refused."""
    scene = SignedInfoScene(wine, pack, build_dir, tmp_path, nginx_server)
    try:
        served = scene.publish_signed("valid")
        lines, refusals = run_with_controller(scene, wine, build_dir, tmp_path, "no")
        boxes = scene.box_lines()
    finally:
        scene.stop()
    assert scene.agent.info_path.read_bytes() == served
    assert refusals == []
    assert len(boxes) == 1 and "S14 install now?" in boxes[0]

    scene = SignedInfoScene(wine, pack, build_dir, tmp_path / "no-sha", nginx_server)
    try:
        scene.publish_signed("valid", with_sha=False)
        lines, _ = run_with_controller(scene, wine, build_dir, tmp_path / "no-sha", "ok")
        boxes = scene.box_lines()
    finally:
        scene.stop()
    assert "ERROR: the signed INFO file names no SHA-256 of " + UPDATE_NAME in lines
    assert not scene.update_file().exists()
    assert "PerformAutoUpdate() - END    Result=FALSE" in lines


def test_https_only_agent_never_asks_an_http_address(wine, pack, build_dir, tmp_path, nginx_server):
    scene = SignedInfoScene(wine, pack, build_dir, tmp_path, nginx_server, "RequireHttps = yes\n")
    try:
        scene.publish_signed("valid")
        lines, refusals = run_with_controller(scene, wine, build_dir, tmp_path, None)
    finally:
        scene.stop()
    assert scene.agent.info_path.read_bytes() == OLD_INFO
    assert any(line.startswith("ERROR: refused source (https only): http://") for line in lines)
    assert refusals == [REFUSED_SOURCE]
    assert nginx_server.requests() == []
