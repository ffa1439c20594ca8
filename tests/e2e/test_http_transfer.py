"""HTTP transfers under wine64 with the real WinINet, driven by the http_fetch test
program: complete, resumed and restarted downloads against nginx and a scripted server,
error statuses, missing lengths, unreachable servers, the abort flag, memory mode, the
size query, masked credentials and a missing WinINet."""
import os
import random
import time
from pathlib import Path

import pytest

from conftest import win_path
from scripted_http import ScriptedServer

MTIME = 1700000000  # Tue, 14 Nov 2023 22:13:20 GMT
PAGE_404 = ("<B>404 File Not Found...</B><P><P>URL:  {url}.<P><P>Please make sure the file is"
            " available and access is allowed to this file.")


def payload(size, seed=7):
    return random.Random(seed).randbytes(size)


def partial_name(target, length, mtime):
    """target, ".", and the signed 32-bit sum of the length and the packed DOS date."""
    t = time.gmtime(mtime)
    packed = ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16 |
              t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2)
    total = (length + packed) & 0xFFFFFFFF
    return Path(f"{target}.{total - (1 << 32) if total >= 1 << 31 else total}")


class Fetcher:
    """Runs http_fetch.exe with a job and reads back what it reports."""

    def __init__(self, wine, build_dir, folder):
        self.wine, self.exe, self.folder = wine, build_dir / "win64" / "http_fetch.exe", folder
        self.debug = folder / "debug.txt"
        self.runs = 0

    def __call__(self, env=None, **job):
        self.runs += 1
        result = self.folder / f"result{self.runs}.txt"
        job_file = self.folder / f"job{self.runs}.txt"
        job.update(RESULT=win_path(result), DEBUG=win_path(self.debug))
        job_file.write_bytes("".join(f"{k}={v}\r\n" for k, v in job.items()).encode("latin-1"))
        run = self.wine.run(self.exe, win_path(job_file), timeout=180, env=env)
        assert run.returncode == 0, run.stderr[-2000:]
        report = {}
        for line in result.read_bytes().decode("latin-1").split("\r\n"):
            key, sep, value = line.partition("=")
            if sep:
                report[key] = value
        return report

    def debug_text(self):
        return self.debug.read_bytes().decode("latin-1") if self.debug.exists() else ""


@pytest.fixture
def fetch(wine, build_dir, tmp_path):
    return Fetcher(wine, build_dir, tmp_path)


@pytest.fixture
def downloads(tmp_path):
    folder = tmp_path / "downloads"
    folder.mkdir()
    return folder


def test_complete_download_is_byte_identical(fetch, nginx_server, downloads):
    data = payload(95000)
    nginx_server.put("setup.exe", data, MTIME)
    target = downloads / "setup.exe"
    report = fetch(URL=nginx_server.url("setup.exe"), TARGET=win_path(target))
    assert report["RESULT"] == "TRUE" and report["ERROR"] == ""
    assert target.read_bytes() == data
    assert os.listdir(downloads) == ["setup.exe"]  # the partial file became the target
    # 9,500-byte chunks: ten chunks, a range of 11, and one step per chunk read.
    assert (report["RESETS"], report["MAX"], report["POSITION"], report["STEPS"]) == ("1", "11", "0", "10")
    assert report["LASTTEXT"].startswith("95000/95000 Bytes   ")
    assert f"HTTP_DownloadFile_Incremental FileSize=95000  {nginx_server.url('setup.exe')}\r\n" in fetch.debug_text()


@pytest.mark.parametrize("size", [1, 5, 9, 10, 11])
def test_files_of_a_few_bytes_download(fetch, nginx_server, downloads, size):
    data = payload(size, seed=size)
    nginx_server.put("tiny.bin", data)
    target = downloads / "tiny.bin"
    report = fetch(URL=nginx_server.url("tiny.bin"), TARGET=win_path(target))
    assert report["RESULT"] == "TRUE", report
    assert target.read_bytes() == data


def test_memory_mode_holds_exactly_the_bytes_and_touches_no_file(fetch, nginx_server, downloads):
    data = payload(123457)
    nginx_server.put("info.ini", data)
    content = fetch.folder / "content.bin"
    report = fetch(URL=nginx_server.url("info.ini"), CONTENT=win_path(content))
    assert report["RESULT"] == "TRUE", report
    assert content.read_bytes() == data
    assert os.listdir(downloads) == []


def test_dropped_download_resumes_with_a_range_to_an_identical_file(fetch, nginx_server, downloads):
    data = payload(400000)
    target = downloads / "setup.exe"
    partial = partial_name(target, len(data), MTIME)
    with ScriptedServer() as scripted:
        scripted.publish("setup.exe", data, MTIME, "drop_half")
        first = fetch(URL=scripted.url("setup.exe"), TARGET=win_path(target))
    assert first["RESULT"] == "FALSE"
    assert first["ERROR"] == "Download Incomplete <P>URL: " + scripted.url("setup.exe")
    assert not target.exists()
    assert partial.read_bytes() == data[:200000]

    # The same version from nginx: only the rest is asked for.
    nginx_server.put("setup.exe", data, MTIME)
    second = fetch(URL=nginx_server.url("setup.exe"), TARGET=win_path(target))
    assert second["RESULT"] == "TRUE", second
    assert target.read_bytes() == data
    assert not partial.exists()
    assert second["POSITION"] == str(round(200000 / 10240))
    assert ("GET", "/setup.exe", 206, 200000, "bytes=200000-") in nginx_server.requests()


def test_server_ignoring_the_range_gives_a_fresh_download(fetch, downloads):
    data = payload(250000)
    target = downloads / "setup.exe"
    with ScriptedServer() as scripted:
        scripted.publish("setup.exe", data, MTIME, "drop_half")
        fetch(URL=scripted.url("setup.exe"), TARGET=win_path(target))
        assert partial_name(target, len(data), MTIME).exists()
        scripted.publish("setup.exe", data, MTIME, "whole")  # answers 200 to a range
        report = fetch(URL=scripted.url("setup.exe"), TARGET=win_path(target))
        # The priming requests ask for the first byte only; the resume for the rest.
        ranges = [rng for _, rng in scripted.requests if rng and rng != "bytes=0-0"]
    assert report["RESULT"] == "TRUE", report
    assert target.read_bytes() == data  # not the half file with the whole one appended
    assert os.listdir(downloads) == ["setup.exe"]
    assert ranges == ["bytes=125000-"]


@pytest.mark.parametrize("change", ["size", "date"])
def test_changed_server_file_deletes_the_stale_partial(fetch, nginx_server, downloads, change):
    old = payload(200000, seed=1)
    new = payload(260000 if change == "size" else 200000, seed=2)
    new_mtime = MTIME if change == "size" else MTIME + 3600
    target = downloads / "setup.exe"
    with ScriptedServer() as scripted:
        scripted.publish("setup.exe", old, MTIME, "drop_half")
        fetch(URL=scripted.url("setup.exe"), TARGET=win_path(target))
    stale = partial_name(target, len(old), MTIME)
    assert stale.exists()

    nginx_server.put("setup.exe", new, new_mtime)
    report = fetch(URL=nginx_server.url("setup.exe"), TARGET=win_path(target))
    assert report["RESULT"] == "TRUE", report
    assert target.read_bytes() == new
    assert os.listdir(downloads) == ["setup.exe"]
    # No resume was asked for: only the priming request's first byte.
    assert all(rng in ("-", "bytes=0-0") for *_, rng in nginx_server.requests())


def test_error_status_with_a_body_is_never_saved(fetch, nginx_server, downloads):
    target = downloads / "setup.exe"
    target.write_bytes(b"an older setup")  # a failed fetch neither replaces nor deletes it
    url = nginx_server.url("missing.exe")
    report = fetch(URL=url, TARGET=win_path(target))
    assert report["RESULT"] == "FALSE"
    assert report["ERROR"] == PAGE_404.format(url=url)  # nginx's page is an HTML page
    assert os.listdir(downloads) == ["setup.exe"]
    assert target.read_bytes() == b"an older setup"
    memory = fetch(URL=url, CONTENT=win_path(fetch.folder / "content.bin"))
    assert memory["ERROR"] == PAGE_404.format(url=url)
    assert (fetch.folder / "content.bin").read_bytes() == b""


def test_missing_content_length_is_file_not_found(fetch, downloads):
    target = downloads / "setup.exe"
    with ScriptedServer() as scripted:
        scripted.publish("setup.exe", payload(5000), MTIME, "no_length")
        url = scripted.url("setup.exe")
        report = fetch(URL=url, TARGET=win_path(target))
    assert report["ERROR"] == url + "<P><P>File Not Found !"
    assert os.listdir(downloads) == []


def test_unreachable_server_gives_the_connection_text(fetch, downloads):
    from nginx import free_port
    url = f"http://127.0.0.1:{free_port()}/setup.exe"
    report = fetch(URL=url, TARGET=win_path(downloads / "setup.exe"))
    assert report["RESULT"] == "FALSE"
    assert report["ERROR"] == "Unable to open Internet Connection <P>URL: " + url
    assert f"HTTP_DownloadFile_Incremental: Unable to open Internet Connection <P>URL: {url}\r\n" \
        in fetch.debug_text()


def test_credentials_are_masked_in_texts_and_debug_lines(fetch, nginx_server, downloads):
    nginx_server.put("setup.exe", payload(1000))
    url = nginx_server.url("missing.exe", credentials="admin:s3cr3t")
    report = fetch(URL=url, TARGET=win_path(downloads / "setup.exe"))
    shown = nginx_server.url("missing.exe", credentials="admin:***")
    assert report["ERROR"] == PAGE_404.format(url=shown)
    ok = fetch(URL=nginx_server.url("setup.exe", credentials="admin:s3cr3t"),
               TARGET=win_path(downloads / "setup.exe"))
    assert ok["RESULT"] == "TRUE"
    debug = fetch.debug_text()
    assert "admin:***@" in debug and "s3cr3t" not in debug


def test_abort_flag_stops_and_the_next_call_resumes(fetch, nginx_server, downloads):
    data = payload(500000)
    nginx_server.put("setup.exe", data, MTIME)
    target = downloads / "setup.exe"
    report = fetch(URL=nginx_server.url("setup.exe"), TARGET=win_path(target), ABORTAFTER=3)
    assert report["RESULT"] == "FALSE" and report["ERROR"] == "Download Aborted"
    assert report["STEPS"] == "3"
    assert not target.exists()
    partial = partial_name(target, len(data), MTIME)
    assert partial.read_bytes() == data[:3 * 10240]

    again = fetch(URL=nginx_server.url("setup.exe"), TARGET=win_path(target))
    assert again["RESULT"] == "TRUE"
    assert target.read_bytes() == data and not partial.exists()


def test_get_file_size(fetch, nginx_server):
    from nginx import free_port
    nginx_server.put("setup.exe", payload(777777))
    assert fetch(MODE="size", URL=nginx_server.url("setup.exe"))["SIZE"] == "777777"
    assert fetch(MODE="size", URL=nginx_server.url("missing.exe"))["SIZE"] == "-1"
    assert fetch(MODE="size", URL=f"http://127.0.0.1:{free_port()}/x")["SIZE"] == "-1"
    assert f"HTTP_GetFileSize=777777  {nginx_server.url('setup.exe')}\r\n" in fetch.debug_text()


def test_each_download_and_size_probe_costs_the_server_one_file_at_most(fetch, nginx_server,
                                                                       downloads):
    """nginx's log: a complete download sends the file once (priming asks for its first
    byte only), and a size probe sends no body beyond that byte."""
    data = payload(1 << 20)
    nginx_server.put("update.exe", data, MTIME)
    target = downloads / "update.exe"
    report = fetch(URL=nginx_server.url("update.exe"), TARGET=win_path(target))
    assert report["RESULT"] == "TRUE", report
    sent = [r for r in nginx_server.requests() if r[1] == "/update.exe"]
    assert sum(r[3] for r in sent) <= 1.01 * len(data), sent
    assert [r for r in sent if r[2] == 200] == [("GET", "/update.exe", 200, len(data), "-")], sent

    before = len(nginx_server.requests())
    assert fetch(MODE="size", URL=nginx_server.url("update.exe"))["SIZE"] == str(len(data))
    probe = nginx_server.requests()[before:]
    assert probe and all(r[4] == "bytes=0-0" and r[3] <= 1 for r in probe), probe

    # Into memory (the INFO file's way): the body once as well.
    before = len(nginx_server.requests())
    report = fetch(URL=nginx_server.url("update.exe"), CONTENT=win_path(downloads / "memory.bin"))
    assert report["RESULT"] == "TRUE", report
    assert sum(r[3] for r in nginx_server.requests()[before:]) <= 1.01 * len(data)


def test_without_wininet_every_transfer_fails_cleanly(fetch, wine, nginx_server, downloads):
    nginx_server.put("setup.exe", payload(1000))
    overrides = wine.env.get("WINEDLLOVERRIDES", "")
    env = {"WINEDLLOVERRIDES": (overrides + ";" if overrides else "") + "wininet=d"}
    report = fetch(env=env, URL=nginx_server.url("setup.exe"), TARGET=win_path(downloads / "setup.exe"))
    assert report["ERROR"] == 'Unable to initialize "WinINet.dll"'
    assert fetch(env=env, MODE="size", URL=nginx_server.url("setup.exe"))["SIZE"] == "-1"
    assert fetch(env=env, MODE="connected")["CONNECTED"] == "FALSE"
    assert fetch(MODE="connected")["CONNECTED"] == "TRUE"
    assert os.listdir(downloads) == []
