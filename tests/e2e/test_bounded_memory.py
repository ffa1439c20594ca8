"""The agent's memory stays bounded whatever a server or a share offers: an INFO file
announced at 2 GiB is refused before anything is read (with a log line, no crash), and
a 300 MiB UPDATE file on a drive folder is copied without being held in memory."""
import os
from pathlib import Path

from agent_support import AgentInstall, BoxAnswerer, ini_text
from conftest import win_path
from scripted_http import ScriptedServer

OLD_INFO = ini_text({"NewSetup": {"VersionNew": "100", "Stamp": "1"},
                     "General": {"AutoInform": "0"}}).encode("latin-1")


def test_info_announced_at_two_gibibytes_is_refused_unread(wine, pack, tmp_path):
    with ScriptedServer() as server:
        agent = AgentInstall(wine, pack, tmp_path / "agent", info_url=server.url("info"))
        agent.write_original()
        agent.info_path.write_bytes(OLD_INFO)
        server.publish("info/" + agent.info_name, b"[NewSetup]\r\nVersionNew=101\r\n" * 4096,
                       1700000000, "huge_length")
        x = agent.start_x()
        try:
            lines = agent.wait_log("GetOkToPerformAU = ", timeout=90)
            assert x.poll() is None, "the agent ended"
        finally:
            AgentInstall.stop(x)
    refused = [line for line in lines if "File Too Large: 2147483647 Bytes" in line]
    assert refused, lines
    assert "GetOkToPerformAU = 0 - Error downloading .INFO file" in lines
    assert agent.info_path.read_bytes() == OLD_INFO


def peak_rss_kib(windows_name):
    """The largest peak resident size (VmHWM) of the Linux processes running windows_name."""
    peak = 0
    for proc in Path("/proc").iterdir():
        try:
            if windows_name.encode() not in (proc / "cmdline").read_bytes():
                continue
            for line in (proc / "status").read_text().splitlines():
                if line.startswith("VmHWM:"):
                    peak = max(peak, int(line.split()[1]))
        except OSError:
            continue
    return peak


def test_folder_update_source_is_copied_in_pieces(wine, pack, build_dir, tmp_path, nginx_server):
    share = tmp_path / "share"
    share.mkdir()
    size = 300 * 1048576
    with open(share / "Update-101.exe", "wb") as big:  # sparse: no 300 MiB written here
        big.truncate(size)
    agent = AgentInstall(wine, pack, tmp_path / "agent", info_url=nginx_server.url("info"))
    agent.write_original()
    nginx_server.put("info/" + agent.info_name, ini_text({
        "NewSetup": {"NameOfUpdateFile": "Update-101.exe", "VersionNew": "101", "Stamp": "2",
                     "SizeOfUpdateFile": str(size), "DownloadURL_UPDATE": win_path(share)},
        "General": {"AutoInform": "0"}}).encode("latin-1"))
    # The copy carries no token: it is refused (one box) and deleted after the copy.
    answerer = BoxAnswerer(wine, build_dir, tmp_path / "boxes.txt", "ok")
    x = agent.start_x()
    try:
        copied = agent.download_folder / "Update-101.exe"
        # The INFO file's download ends first, then the UPDATE file's copy.
        lines = agent.wait_log("Download END:", timeout=180, count=2)
        peak = peak_rss_kib("X_Agent.exe")
        assert any(win_path(share) in line for line in lines if "Download END:" in line)
    finally:
        AgentInstall.stop(x)
        AgentInstall.stop(answerer.process)
    assert 0 < peak < 150 * 1024, f"peak resident size {peak} KiB"
    assert not copied.exists() or os.path.getsize(copied) in (0, size)
