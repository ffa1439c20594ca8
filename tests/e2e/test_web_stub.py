"""The web stub as users meet it: the setup file downloaded from nginx (or taken
from beside the stub), its web token checked, the download question, an
interrupted download resumed, and the failures that must run nothing and end
with their own exit codes."""
import random
import socket
import struct
import subprocess
import threading
import time

import pytest

from scripted_http import ScriptedServer
from conftest import win_path
from setup_support import SetupRun, make_payload, manifest

USER_CANCELLED, DOWNLOAD_FAILED, BAD_TOKEN, ERROR_PAGE = 203, 210, 211, 212
ENGINE_EXIT = 7
CAPTION = "Web Demo Setup"
PAGE_404 = "404 File Not Found..."
MTIME = 1700000000


@pytest.fixture
def setup_run(wine, build_dir, tmp_path):
    return SetupRun(wine, build_dir, tmp_path)


def closed_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def build_web(pack, build_dir, tmp_path, url, token="WEB-TOKEN-1", name="full", web_extra="",
              filler=0, sign_ready=False):
    """Packs the demo setup with a [Web] section: the full setup goes to out/,
    the web stub to web/ (so no copy lies beside it). Returns (full, stub)."""
    payload = tmp_path / f"payload-{name}"
    make_payload(payload)
    if filler:
        (payload / "data" / "filler.bin").write_bytes(random.Random(3).randbytes(filler))
    stub = tmp_path / "web" / f"{name}-web.exe"
    stub.parent.mkdir(exist_ok=True)
    text = manifest(build_dir, payload, run=f"Engine.exe*/S /EXIT={ENGINE_EXIT}",
                    setup_extra="MakeAgent = yes",
                    extra_files="[Update]\nAgentName = DemoAgent.exe\nInfoUrl = http://x.test/\n"
                                "InfoFileName = Demo.info\n"
                                f"[Language English]\ns0 = {CAPTION}\n"
                                f"[Web]\nUrl = {url}\nFileName = Full.exe\nToken = {token}\n"
                                f"StubOutput = {stub}\n{web_extra}")
    full = pack(text, tmp_path / f"out-{name}" / "Full.exe", *(["--sign-ready"] if sign_ready else []))
    assert stub.exists()
    return full, stub


def system_temp(wine):
    """Wine's temporary folder, where the web stub downloads to."""
    found = list(wine.drive_c().glob("users/*/AppData/Local/Temp")) or \
        list(wine.drive_c().glob("users/*/Temp"))
    assert found, "no temporary folder in the prefix"
    return found[0]


def test_downloads_checks_the_token_and_runs_the_setup(pack, build_dir, tmp_path, nginx_server,
                                                       setup_run, wine):
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"))
    nginx_server.put("dl/Full.exe", full.read_bytes())
    before = download_traces(wine)
    code = setup_run.run(stub, "/L=EN")
    assert code == ENGINE_EXIT
    seen = setup_run.recorded()
    assert seen is not None, "the downloaded setup did not run"
    assert " /L=EN /S /EXIT=7 /TH_ID=_" in seen["COMMANDLINE"]
    assert seen["SHOW"] == "5"
    # The transfer opens the address once to prime the connection, then downloads.
    # One whole download; the priming request asks for the first byte only.
    assert [e[2] for e in downloads_of(nginx_server) if e[4] != "bytes=0-0"] == [200]
    assert all(e[3] <= 1 for e in downloads_of(nginx_server) if e[4] == "bytes=0-0")
    # The payload arrived; the downloaded setup file is gone afterwards.
    assert (setup_run.dest / "readme.txt").exists()
    assert download_traces(wine) == before
    # The agent is the web stub's: its stub and descriptor, a trailer with IsAgent 1.
    agent = (setup_run.dest / "DemoAgent.exe").read_bytes()
    web = stub.read_bytes()
    assert len(agent) == len(web)
    assert agent[-74 + 69] == 1 and web[-74 + 69] == 0
    assert agent[-74 + 66] == 1                            # still a web stub's descriptor
    # The same bytes, but for the manifest's execution level: an agent never asks.
    levels = (b'level="requireAdministrator"', b'level="asInvoker"           ')
    assert levels[0] in web and levels[1] in agent
    assert agent[:len(agent) - 74] == web[:len(web) - 74].replace(*levels)
    assert struct.unpack_from("<i", agent, len(agent) - 4)[0] == 74


@pytest.mark.parametrize("always", [False, True])
def test_copy_beside_the_stub(pack, build_dir, tmp_path, nginx_server, setup_run, always):
    extra = "AlwaysDownload = yes\nConfirmDownload = yes\n" if always else "ConfirmDownload = yes\n"
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"), web_extra=extra)
    nginx_server.put("dl/Full.exe", full.read_bytes())
    beside = stub.parent / "Full.exe"
    beside.write_bytes(full.read_bytes())
    answers = "yes" if always else None
    assert setup_run.run(stub, answers=answers) == ENGINE_EXIT
    assert setup_run.recorded() is not None
    assert beside.read_bytes() == full.read_bytes()  # the local file stays
    boxes = setup_run.box_lines()
    if always:
        assert downloads_of(nginx_server)
        assert len(boxes) == 1 and "INTERNET DOWNLOAD" in boxes[0]
    else:
        assert downloads_of(nginx_server) == []
        assert boxes == []


@pytest.mark.parametrize("published", ["as-the-setup-name", "web-stub-copy-beside"])
def test_web_stub_never_takes_a_web_stub_for_the_setup(pack, build_dir, tmp_path, nginx_server,
                                                      setup_run, published):
    # A vendor publishes the web stub under the setup's own name (or a copy of it lies
    # there): it is not the setup; the real one is downloaded and run.
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"))
    nginx_server.put("dl/Full.exe", full.read_bytes())
    beside = stub.parent / "Full.exe"
    beside.write_bytes(stub.read_bytes())
    started = beside if published == "as-the-setup-name" else stub
    assert setup_run.run(started) == ENGINE_EXIT
    assert setup_run.recorded() is not None, "the downloaded setup did not run"
    assert downloads_of(nginx_server)
    assert beside.read_bytes() == stub.read_bytes()


def downloads_of(server):
    return [entry for entry in server.requests() if entry[1] == "/dl/Full.exe"]


def resumed_downloads(server):
    """Range requests other than the probe for the first byte: a resumed transfer."""
    return [entry for entry in downloads_of(server) if entry[4] not in ("-", "bytes=0-0")]


def download_traces(wine):
    """The setup files and SETUP_ folders in Wine's temporary folder. A scenario compares
    them before and after a run: what the stub downloads goes into a private folder of
    its own and with it, and the worker's prefix holds other scenarios' leftovers."""
    temp = system_temp(wine)
    return set(temp.glob("SETUP_*")) | set(temp.glob("Full.exe*"))


def five_mebibyte_setup(pack, build_dir, tmp_path, url):
    """A full setup of about 5 MiB (random filler) and its web stub, whose size field
    is set to exactly 5 x 1,048,576 bytes (same number of digits, so nothing moves)."""
    target = 5 * 1048576
    full, stub = build_web(pack, build_dir, tmp_path, url, web_extra="ConfirmDownload = yes\n",
                           filler=target - 30000)
    size = str(full.stat().st_size).encode()
    data = stub.read_bytes()
    assert len(size) == len(str(target)) and data.count(size) == 1
    stub.write_bytes(data.replace(size, str(target).encode()))
    return full, stub


def test_question_shows_the_size_and_no_downloads_nothing(pack, build_dir, tmp_path, nginx_server,
                                                          setup_run):
    full, stub = five_mebibyte_setup(pack, build_dir, tmp_path, nginx_server.url("dl"))
    nginx_server.put("dl/Full.exe", full.read_bytes())
    assert setup_run.run(stub, answers="no") == USER_CANCELLED
    boxes = setup_run.box_lines()
    assert len(boxes) == 1, boxes  # the question only: a No shows nothing more
    assert "Size: 5.00 MB" in boxes[0] and "Continue with Setup?" in boxes[0]
    assert downloads_of(nginx_server) == []
    assert setup_run.recorded() is None

    assert setup_run.run(stub, answers="yes") == ENGINE_EXIT
    assert setup_run.recorded() is not None
    assert full.stat().st_size in [e[3] for e in downloads_of(nginx_server)]


@pytest.mark.both_stubs
def test_token_mismatch_deletes_the_download_and_runs_nothing(pack, build_dir, tmp_path,
                                                              nginx_server, setup_run, wine):
    """Also a copy with the right token lying in the temporary folder is neither run nor
    touched: the stub downloads into a private folder and takes nothing else."""
    url = nginx_server.url("dl")
    good, stub = build_web(pack, build_dir, tmp_path, url, token="RIGHT", name="right")
    other, _ = build_web(pack, build_dir, tmp_path, url, token="OTHER", name="other")
    nginx_server.put("dl/Full.exe", other.read_bytes())
    stale = system_temp(wine) / "Full.exe"
    stale.write_bytes(good.read_bytes())
    try:
        before = download_traces(wine)
        assert setup_run.run(stub, "/hide", answers="ok") == BAD_TOKEN
        boxes = setup_run.box_lines()
        assert len(boxes) == 1 and "Bad Secret Token!" in boxes[0]
        assert setup_run.recorded() is None
        assert downloads_of(nginx_server)
        assert download_traces(wine) == before
        assert stale.read_bytes() == good.read_bytes()
    finally:
        stale.unlink(missing_ok=True)


@pytest.mark.parametrize("served,pinned", [("html", False), ("missing", False), ("html", True)],
                         ids=["html", "missing", "html-pinned"])
def test_error_page_shows_the_404_text(pack, build_dir, tmp_path, nginx_server, setup_run, served,
                                       pinned):
    """Also when the stub pins a signer: an error page is told as one, not as a bad signature."""
    extra = "SignerPin = " + "ab" * 32 + "\n" if pinned else ""
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"), web_extra=extra)
    if served == "html":  # a server that answers 200 with a page of its own
        nginx_server.put("dl/Full.exe", b"<HTML><HEAD><TITLE>Moved</TITLE></HEAD>"
                                        b"<BODY>Nothing here</BODY></HTML>\r\n")
    assert setup_run.run(stub, "/hide", answers="ok") == ERROR_PAGE
    boxes = setup_run.box_lines()
    assert len(boxes) == 1 and PAGE_404 in boxes[0]
    assert f"127.0.0.1:{nginx_server.port}/dl/Full.exe" in boxes[0]
    assert setup_run.recorded() is None


def test_unreachable_server_with_credentials_masked(pack, build_dir, tmp_path, setup_run,
                                                    debug_viewer):
    url = f"http://webuser:s3cr3tword@127.0.0.1:{closed_port()}/dl"
    full, stub = build_web(pack, build_dir, tmp_path, url)
    assert setup_run.run(stub, "/hide", answers="ok") == DOWNLOAD_FAILED
    boxes = setup_run.box_lines()
    assert len(boxes) == 1 and "Unable to open Internet Connection" in boxes[0]
    assert "webuser:***@127.0.0.1" in boxes[0]
    debug = "\n".join(debug_viewer.lines())
    assert "InternetDownload" in debug
    assert "s3cr3tword" not in boxes[0] + debug
    assert setup_run.recorded() is None


def visible_window_seen(wine, caption, stop):
    """Polls X for a visible window titled caption until stop is set."""
    seen = []
    while not stop.is_set():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", caption],
                               env=wine.env, capture_output=True, text=True)
        if found.stdout.strip():
            seen.append(found.stdout.strip())
        time.sleep(0.1)
    return seen


@pytest.mark.parametrize("hide", [True, False])
def test_hide_asks_nothing_and_shows_no_window(pack, build_dir, tmp_path, nginx_server,
                                               setup_run, wine, hide):
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"),
                           web_extra="ConfirmDownload = yes\n")
    nginx_server.put("dl/Full.exe", full.read_bytes())
    stop, seen = threading.Event(), []
    watcher = threading.Thread(target=lambda: seen.extend(visible_window_seen(wine, CAPTION, stop)))
    watcher.start()
    try:
        args = ["/hide"] if hide else []
        code = setup_run.run(stub, *args, answers=None if hide else "yes", timeout=90)
    finally:
        stop.set()
        watcher.join()
    assert code == ENGINE_EXIT
    assert setup_run.recorded()["SHOW"] == ("0" if hide else "5")
    assert downloads_of(nginx_server)
    if hide:
        assert setup_run.box_lines() == [] and seen == []
    else:  # the same watcher sees the window of a foreground run
        assert len(setup_run.box_lines()) == 1 and seen


@pytest.mark.both_stubs
def test_interrupted_download_leaves_nothing_for_the_next_start(pack, build_dir, tmp_path,
                                                                nginx_server, setup_run, wine):
    """The partial file lives in the run's private folder and goes with it: the next
    start downloads the whole file again (nothing in the shared temp folder is trusted)."""
    with ScriptedServer() as scripted:
        # Two web stubs of one release that differ only in their server.
        full, first_stub = build_web(pack, build_dir, tmp_path, scripted.url("dl"), name="first")
        _, second_stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"),
                                   name="second")
        data = full.read_bytes()
        temp = system_temp(wine)
        earlier = download_traces(wine)
        scripted.publish("dl/Full.exe", data, MTIME, "drop_half")
        assert setup_run.run(first_stub, "/hide", answers="ok") == DOWNLOAD_FAILED
    boxes = setup_run.box_lines()
    assert len(boxes) == 1 and "Download Incomplete" in boxes[0]
    assert setup_run.recorded() is None
    assert download_traces(wine) == earlier

    nginx_server.put("dl/Full.exe", data, MTIME)
    assert setup_run.run(second_stub, "/hide") == ENGINE_EXIT
    assert setup_run.recorded() is not None
    assert resumed_downloads(nginx_server) == []
    assert download_traces(wine) == earlier


def test_missing_content_length_is_file_not_found(pack, build_dir, tmp_path, setup_run):
    with ScriptedServer() as scripted:
        full, stub = build_web(pack, build_dir, tmp_path, scripted.url("dl"))
        scripted.publish("dl/Full.exe", full.read_bytes(), MTIME, "no_length")
        assert setup_run.run(stub, "/hide", answers="ok") == DOWNLOAD_FAILED
    boxes = setup_run.box_lines()
    assert len(boxes) == 1 and "File Not Found !" in boxes[0]
    assert setup_run.recorded() is None


@pytest.mark.parametrize("closes", [1, 2])
def test_closing_the_window_aborts_the_download(pack, build_dir, tmp_path, nginx_server,
                                                setup_run, wine, closes):
    # About 12 MiB: several seconds at the paced rate, so the close lands mid-transfer.
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"),
                           filler=12 * 1048576)
    nginx_server.put("dl/Full.exe", full.read_bytes(), MTIME)
    report = tmp_path / "close.txt"
    before = download_traces(wine)
    # The stub's main window class is the full path of the running stub.
    closer = wine.start(build_dir / "win64" / "send_close.exe", win_path(report), closes, 1000,
                        win_path(stub))
    try:
        code = setup_run.run(stub, answers="ok", timeout=120)
    finally:
        try:
            closer.wait(timeout=30)
        except subprocess.TimeoutExpired:
            closer.kill()
    lines = report.read_text().splitlines() if report.exists() else []
    assert code == DOWNLOAD_FAILED
    assert setup_run.recorded() is None
    assert download_traces(wine) == before
    assert lines[:2] == ["SHOWN", "CLOSE 1 alive"]  # the first close only stops the transfer
    if closes == 1:
        boxes = setup_run.box_lines()
        assert len(boxes) == 1 and "Download Aborted" in boxes[0]
    else:
        assert lines[2] == "CLOSE 2 gone"  # the second close destroys the window
