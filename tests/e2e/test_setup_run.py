"""The setup run as users and scripts meet it: extraction with subfolders and
dates, the engine's command line and exit code, the temporary folder, the
questions, and the damaged packages that must run nothing."""
import os
import shutil
import struct
import subprocess
import zlib

import pytest

from conftest import win_path
from setup_support import (SetupRun, make_payload, manifest, read_package, rename_block,
                           write_package)
from test_web_stub import system_temp

CHECKSUM_FAILED, PACKAGE_DAMAGED, USER_CANCELLED = 201, 202, 203
WRITE_FAILED, ENGINE_NOT_STARTED = 204, 205


@pytest.fixture
def payload(tmp_path):
    folder = tmp_path / "payload"
    return folder, make_payload(folder)


@pytest.fixture
def setup_run(wine, build_dir, tmp_path):
    return SetupRun(wine, build_dir, tmp_path)


def build(pack, build_dir, tmp_path, payload, name="Setup.exe", **kwargs):
    return pack(manifest(build_dir, payload[0], **kwargs), tmp_path / "out" / name)


@pytest.mark.both_stubs
def test_happy_path_extracts_runs_and_passes_the_exit_code(pack, build_dir, tmp_path, payload,
                                                          setup_run):
    setup = build(pack, build_dir, tmp_path, payload, run="Engine.exe*/S /EXIT=3010",
                  setup_extra="MakeAgent = yes",
                  extra_files="[Update]\nAgentName = DemoAgent.exe\nInfoUrl = http://x.test/\n"
                              "InfoFileName = Demo.info")
    code = setup_run.run(setup, "/L=EN", "/hide")
    assert code == 3010
    seen = setup_run.recorded()
    assert seen is not None, "the engine did not run"

    # Every payload file with its subfolder, its bytes and its date.
    files = {entry.split("|")[0]: entry.split("|")[1:] for entry in seen["FILE"]}
    for name, (content, date) in payload[1].items():
        assert files[name] == [str(len(content)), str(date)], name
        installed = setup_run.dest / name.replace("\\", "/")
        assert installed.read_bytes() == content

    # The engine's command line: quoted engine path in the temp folder, the stub's
    # own switches, the run entry's, the token and the origin.
    line = seen["COMMANDLINE"]
    folder = seen["FOLDER"]
    assert line.startswith(f'"{folder}\\Engine.exe" /RECORD={win_path(setup_run.record)} ')
    assert " /L=EN /hide /S /EXIT=3010 /TH_ID=_" in line
    assert line.endswith(f' /OriginExe="{win_path(setup)}"')
    assert "/AutoUpdateProg" not in line
    assert seen["ATOM"] == "1"
    assert seen["SHOW"] == "0"  # hidden with /hide
    assert "SETUP_" in folder

    # The agent built from the setup file: stub and descriptor, 74-byte trailer.
    agent = (setup_run.dest / "DemoAgent.exe").read_bytes()
    assert struct.unpack_from("<i", agent, len(agent) - 4)[0] == 74
    assert agent[len(agent) - 74 + 69] == 1                     # IsAgent
    assert struct.unpack_from("<I", agent, 252)[0] == 0         # package end word
    assert len(agent) < setup.stat().st_size

    # The temporary folder is gone afterwards.
    assert not setup_run.linux_path(folder).exists()


def test_foreground_run_shows_the_engine(pack, build_dir, tmp_path, payload, setup_run):
    setup = build(pack, build_dir, tmp_path, payload)
    assert setup_run.run(setup) == 0
    seen = setup_run.recorded()
    assert seen["SHOW"] == "5"  # SW_SHOW
    assert "/hide" not in seen["COMMANDLINE"]


def test_span_switches_are_removed_and_origin_passed_on(pack, build_dir, tmp_path, payload,
                                                        setup_run):
    setup = build(pack, build_dir, tmp_path, payload)
    # A copy elsewhere reads the package named by /SpanDiskFName1= (level 3 is no level).
    code = setup_run.run(setup, "/SpanCdLvl=3", f"/SpanDiskFName1={win_path(setup)}",
                         '/OriginExe=E:\\Setup.exe', "/hide")
    assert code == 0
    line = setup_run.recorded()["COMMANDLINE"]
    assert "/SpanCdLvl=" not in line and "/SpanDiskFName1=" not in line
    assert line.count("/OriginExe=") == 1
    assert "/OriginExe=E:\\Setup.exe" in line


def test_no_file_marked_to_run_runs_nothing(pack, build_dir, tmp_path, payload, setup_run):
    setup = build(pack, build_dir, tmp_path, payload)
    prefix, blocks, trailer = read_package(setup)
    for block in blocks[trailer[1]:]:
        data = zlib.decompress(block[1])
        data = data.replace(b"Engine.exe*/S", b"Engine.exe", 1)
        block[1] = zlib.compress(data)
        block[0] = len(block[1])
    write_package(setup, prefix, blocks, trailer)
    assert setup_run.run(setup, "/hide") == 0
    assert setup_run.recorded() is None


def test_engine_that_keeps_the_atom_and_a_dialog_is_waited_for(pack, build_dir, tmp_path, payload,
                                                              setup_run, debug_viewer):
    setup = build(pack, build_dir, tmp_path, payload, run="Engine.exe*/SHOW=200 /CHILD=3000 /KEEPATOM")
    assert setup_run.run(setup, "/hide") == 0
    assert setup_run.recorded() is not None
    # The child's dialog window stayed three seconds after the engine ended.
    assert setup_run.seconds >= 3
    text = "\n".join(debug_viewer.lines())
    assert "WinExec(Engine.exe)" in text


@pytest.mark.both_stubs
def test_bad_checksum_shows_the_box_and_runs_nothing(pack, build_dir, tmp_path, payload, setup_run):
    setup = build(pack, build_dir, tmp_path, payload)
    data = bytearray(setup.read_bytes())
    data[len(data) - 200] ^= 0x55  # inside the last file block
    setup.write_bytes(bytes(data))
    assert setup_run.run(setup, "/hide", answers="ok") == CHECKSUM_FAILED
    assert setup_run.recorded() is None
    boxes = setup_run.box_lines()
    assert len(boxes) == 1 and "Bad CRC!" in boxes[0]


@pytest.mark.parametrize("bad_name", ["..\\evil.txt", "data\\..\\..\\evil.txt", "C:\\evil.txt",
                                      "readme.txt:stream", "data\\nul .txt"])
def test_block_name_outside_the_folder_is_refused(pack, build_dir, tmp_path, payload, setup_run,
                                                  wine, bad_name):
    setup = build(pack, build_dir, tmp_path, payload)
    rename_block(setup, "readme.txt", bad_name)
    assert setup_run.run(setup, "/hide", answers="ok") == PACKAGE_DAMAGED
    assert setup_run.recorded() is None
    assert "Bad CRC!" in setup_run.box_lines()[0]
    found = [p for p in (wine.drive_c()).rglob("evil.txt")]
    assert found == []


@pytest.mark.both_stubs
def test_invalid_zlib_block_with_checksum_1234_is_damaged(pack, build_dir, tmp_path, payload,
                                                         setup_run):
    setup = build(pack, build_dir, tmp_path, payload)
    prefix, blocks, trailer = read_package(setup)
    last = blocks[-1]
    last[1] = last[1][:2] + b"\xff" * (len(last[1]) - 2)
    write_package(setup, prefix, blocks, trailer)
    assert setup_run.run(setup, "/hide", answers="ok") == PACKAGE_DAMAGED
    assert setup_run.recorded() is None


def test_block_length_past_the_end_is_damaged(pack, build_dir, tmp_path, payload, setup_run):
    setup = build(pack, build_dir, tmp_path, payload)
    prefix, blocks, trailer = read_package(setup)
    write_package(setup, prefix, blocks, trailer)
    data = bytearray(setup.read_bytes())
    # The last block claims far more bytes than the file holds.
    pos = len(data) - 74 - len(blocks[-1][1]) - 4
    struct.pack_into("<i", data, pos, 0x7000000)
    setup.write_bytes(bytes(data))
    assert setup_run.run(setup, "/hide", answers="ok") == PACKAGE_DAMAGED
    assert setup_run.recorded() is None


def test_truncated_setup_runs_nothing(pack, build_dir, tmp_path, payload, setup_run):
    setup = build(pack, build_dir, tmp_path, payload)
    data = setup.read_bytes()
    setup.write_bytes(data[:len(data) - 500])
    code = setup_run.run(setup, "/hide", answers="ok")
    assert code in (CHECKSUM_FAILED, PACKAGE_DAMAGED)
    assert setup_run.recorded() is None
    assert "Bad CRC!" in setup_run.box_lines()[0]


def cut(count):
    return lambda data: data[:len(data) - count]


def wrong_magic_with_relaunch_flags(data):
    # The flags a misread trailer may carry: multi-volume and relaunch from temp.
    data = bytearray(data)
    data[len(data) - 74 + 12] ^= 0x01
    data[len(data) - 74 + 65] |= 0x06
    return bytes(data)


@pytest.mark.parametrize("damage", [cut(1), cut(2), cut(3), wrong_magic_with_relaunch_flags],
                         ids=["cut-by-1", "cut-by-2", "cut-by-3", "wrong-magic"])
def test_damaged_trailer_gets_the_checksum_message(pack, build_dir, tmp_path, payload, setup_run,
                                                   damage):
    # Nothing of a trailer without its magic steers the stub: no relaunch from the
    # temporary folder, no copy asking for a disk, just the checksum message.
    setup = build(pack, build_dir, tmp_path, payload)
    setup.write_bytes(damage(setup.read_bytes()))
    assert setup_run.run(setup, "/hide", answers="ok") == CHECKSUM_FAILED
    assert setup_run.recorded() is None
    boxes = setup_run.box_lines()
    assert len(boxes) == 1 and "Bad CRC!" in boxes[0]


def test_temp_notice_answered_yes_and_no(pack, build_dir, tmp_path, payload, setup_run):
    setup = build(pack, build_dir, tmp_path, payload, setup_extra="ShowTempNotice = yes")
    assert setup_run.run(setup, answers="no") == USER_CANCELLED
    assert setup_run.recorded() is None
    question = setup_run.box_lines()[0]
    assert "Kavrin will extract files to your Temp Drive (C:)" in question
    assert "Continue with Setup?" in question

    assert setup_run.run(setup, answers="yes") == 0
    assert setup_run.recorded() is not None


@pytest.mark.both_stubs
def test_hide_asks_nothing(pack, build_dir, tmp_path, payload, setup_run):
    setup = build(pack, build_dir, tmp_path, payload, setup_extra="ShowTempNotice = yes")
    assert setup_run.run(setup, "/hide") == 0
    assert setup_run.recorded() is not None


def test_large_package_is_not_summed_but_blocks_are_checked(pack, build_dir, tmp_path, payload,
                                                           setup_run):
    big = payload[0] / "data" / "big.bin"
    big.write_bytes(os.urandom(51 * 1024 * 1024))
    setup = build(pack, build_dir, tmp_path, payload)
    assert setup.stat().st_size > 50 * 1024 * 1024
    assert setup_run.run(setup, "/hide", timeout=300) == 0
    assert (setup_run.dest / "data" / "big.bin").stat().st_size == big.stat().st_size

    # One flipped byte in a (stored-mode) block of random data: Adler-32 catches it.
    data = bytearray(setup.read_bytes())
    data[len(data) // 2] ^= 0x01
    setup.write_bytes(bytes(data))
    assert setup_run.run(setup, "/hide", answers="ok", timeout=300) == PACKAGE_DAMAGED
    assert setup_run.recorded() is None


def test_no_pauses_setup_extracts_runs_and_passes_the_exit_code(pack, build_dir, tmp_path,
                                                               payload, setup_run):
    setup = build(pack, build_dir, tmp_path, payload, run="Engine.exe*/S /EXIT=3010",
                  setup_extra="NoPauses = yes")
    assert setup.read_bytes()[-74 + 65] & 0x20, "NoPauses is bit 5 of the trailer's flags"
    assert setup_run.run(setup, "/hide") == 3010
    seen = setup_run.recorded()
    assert seen is not None and seen["ATOM"] == "1"
    for name, (content, _) in payload[1].items():
        assert (setup_run.dest / name.replace("\\", "/")).read_bytes() == content


def test_block_inflating_past_the_declared_space_is_damaged(pack, build_dir, tmp_path, payload,
                                                          setup_run, wine):
    """A block of a few MiB that inflates to 1 GiB of zeros, in a package that declares
    room for a few KiB: refused as damaged long before the disk fills."""
    setup = build(pack, build_dir, tmp_path, payload)
    prefix, blocks, trailer = read_package(setup)
    packer = zlib.compressobj(1)
    zeros = bytes(1 << 20)
    pieces = [packer.compress(b"|data\\bomb.bin|0|\0")]
    pieces += [packer.compress(zeros) for _ in range(1024)]
    pieces.append(packer.flush())
    bomb = b"".join(pieces)
    blocks.insert(trailer[1], [len(bomb), bomb])  # the first file block
    write_package(setup, prefix, blocks, trailer)
    declared = max(struct.unpack_from("<9I", trailer, 28))
    assert declared < 16 << 20 and len(bomb) < 8 << 20
    assert setup_run.run(setup, "/hide", answers="ok") == PACKAGE_DAMAGED
    assert setup_run.recorded() is None
    assert "Bad CRC!" in setup_run.box_lines()[0]
    written = [p.stat().st_size for p in wine.drive_c().rglob("bomb.bin")]
    assert all(size <= declared for size in written), written


def file_in_the_place_of_a_folder(setup):
    """readme.txt becomes a file named "data", where data\\one.bin and data\\deep\\two.txt
    need a folder: two files of the package cannot be written."""
    rename_block(setup, "readme.txt", "data")


# run entry, damage done to the built package, exit code, the one box's text (None: no box;
# a box more than expected would stay unanswered and hold the run up)
FAILURE_CASES = [
    ("Engine.exe*/S", file_in_the_place_of_a_folder, WRITE_FAILED, "Unable to save Extracted File!"),
    ("readme.txt*/S", None, ENGINE_NOT_STARTED, None),
]


@pytest.mark.parametrize("run,damage,code,box", FAILURE_CASES,
                         ids=["write-failed", "engine-not-started"])
def test_failures_after_the_checksum_run_no_engine(pack, build_dir, tmp_path, payload, setup_run,
                                                   wine, run, damage, code, box):
    """A file that cannot be written stops the run before the engine, with one box for
    the whole process however many files fail; a file marked to run that is no program
    gives its own code. The temporary folder goes either way."""
    setup = build(pack, build_dir, tmp_path, payload, run=run)
    if damage:
        damage(setup)
    before = set(system_temp(wine).glob("SETUP_*"))
    assert setup_run.run(setup, "/hide", answers="ok" if box else None, timeout=90) == code
    assert setup_run.recorded() is None
    boxes = setup_run.box_lines()
    if box:
        assert len(boxes) == 1 and box in boxes[0], boxes
    else:
        assert boxes == []
    assert set(system_temp(wine).glob("SETUP_*")) == before


def test_setup_from_a_deep_path_runs(pack, build_dir, tmp_path, payload, setup_run):
    """A setup whose full path is longer than a window class name may be (255
    characters; a program path may have 259) still gets its window under a shortened
    name: the engine runs, with the whole path as its origin, and its exit code comes
    back."""
    setup = build(pack, build_dir, tmp_path, payload, run="Engine.exe*/S /EXIT=77")
    pad = 258 - len(win_path(tmp_path / "Setup.exe")) - 1  # one more folder and its "\\"
    assert 0 < pad < 256
    deep_setup = tmp_path / ("d" * pad) / "Setup.exe"
    deep_setup.parent.mkdir()
    shutil.copyfile(setup, deep_setup)
    assert len(win_path(deep_setup)) == 258
    assert setup_run.run(deep_setup, "/hide") == 77
    seen = setup_run.recorded()
    assert seen is not None, "the engine did not run"
    assert seen["COMMANDLINE"].endswith(f' /OriginExe="{win_path(deep_setup)}"')


def test_two_closes_during_extraction_cancel_the_run(pack, build_dir, tmp_path, payload,
                                                     setup_run, wine):
    """The user closes the setup's window twice while it extracts (the first close only
    stops a transfer, the second ends the window): nothing is run, the run ends as
    cancelled, and the temporary folder goes."""
    (payload[0] / "data" / "big.bin").write_bytes(os.urandom(40 * 1024 * 1024))
    setup = build(pack, build_dir, tmp_path, payload)
    before = set(system_temp(wine).glob("SETUP_*"))
    report = tmp_path / "close.txt"
    # The setup's main window class is the full path of the running setup.
    closer = wine.start(build_dir / "win64" / "send_close.exe", win_path(report), 2, 300,
                        win_path(setup))
    try:
        code = setup_run.run(setup, timeout=120)
    finally:
        try:
            closer.wait(timeout=30)
        except subprocess.TimeoutExpired:
            closer.kill()
    closes = report.read_text().splitlines()
    assert closes == ["SHOWN", "CLOSE 1 alive", "CLOSE 2 gone"], closes
    assert code == USER_CANCELLED
    assert setup_run.recorded() is None
    assert set(system_temp(wine).glob("SETUP_*")) == before


@pytest.fixture
def small_temp(tmp_path, wine):
    """A 1 MiB file system (tmpfs) as a drive of its own (free space is asked of a
    drive's root); returns (its folder, its letter). Taken away afterwards."""
    folder = tmp_path / "small-temp"
    folder.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(folder)],
                             capture_output=True)
    if mounted.returncode != 0:
        pytest.skip("no tmpfs can be mounted here: " + mounted.stderr.decode(errors="replace"))
    devices = wine.prefix / "dosdevices"
    letter = next(c for c in "lmnopq" if not os.path.lexists(devices / f"{c}:"))
    (devices / f"{letter}:").symlink_to(folder)
    yield folder, letter.upper()
    (devices / f"{letter}:").unlink()
    subprocess.run(["umount", "-l", str(folder)], capture_output=True)


def test_temporary_drive_without_room_takes_the_alternative_folder(pack, build_dir, tmp_path,
                                                                    payload, setup_run, wine,
                                                                    small_temp):
    """The temporary folder lies on a drive of 1 MiB and the package needs more: the
    files go into a new C:\\TEMP_xxxxxxxx folder (C: has the room), the engine runs
    from there with its exit code passed on, and afterwards neither that folder nor
    anything on the small drive is left."""
    (payload[0] / "data" / "noise.bin").write_bytes(os.urandom(2 * 1024 * 1024))
    setup = build(pack, build_dir, tmp_path, payload, run="Engine.exe*/S /EXIT=9")
    had_temp_root = (wine.drive_c() / "TEMP").exists()
    before = set(wine.drive_c().glob("TEMP_*"))
    small_temp, letter = small_temp
    small = f"{letter}:\\"
    launch = win_path(build_dir / "win64" / "launch.exe")
    # A box would hold the run up: the answerer closes it and tells which it was.
    answerer = wine.start(build_dir / "win64" / "box_answer.exe", win_path(setup_run.boxes),
                          "ok,ok,ok", 90000)
    wine.run("cmd", "/c", f"set TMP={small}&& set TEMP={small}&& {launch} "
             f"{win_path(setup_run.exit_file)} {win_path(setup)} /hide "
             f"/RECORD={win_path(setup_run.record)} /DEST={win_path(tmp_path / 'installed')}",
             timeout=180)
    answerer.kill()
    assert [box for box in setup_run.box_lines() if box != "TIMEOUT"] == []
    assert setup_run.exit_file.read_text() == "9"
    seen = setup_run.recorded()
    assert seen is not None, "the engine did not run"
    folder = seen["FOLDER"]
    name = folder.rsplit("\\", 1)[1]
    assert folder.upper().startswith("C:\\TEMP") and name.startswith("TEMP_") and \
        len(name) == len("TEMP_") + 8, folder
    assert (tmp_path / "installed" / "data" / "noise.bin").stat().st_size == 2 * 1024 * 1024
    assert not setup_run.linux_path(folder).exists()
    assert set(wine.drive_c().glob("TEMP_*")) == before
    assert (wine.drive_c() / "TEMP").exists() == had_temp_root
    assert list(small_temp.iterdir()) == []
