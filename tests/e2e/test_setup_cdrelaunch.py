"""A multi-volume setup started from a CD-ROM drive: the first process copies
itself into the temporary folder as the Y_ copy and relaunches it with the span
switches; the copy reads the volumes from the CD, runs the engine with the CD
file as its origin, and removes itself and its folder at the end."""
import os
import shutil
import stat
import subprocess
import time

import pytest

from conftest import DebugViewer, win_path
from setup_support import SetupRun, make_payload, manifest

DRIVES_KEY = "HKLM\\Software\\Wine\\Drives"


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


def restart_wineserver(wine):
    """The drive table is read when the server starts. Stops this session's
    server and starts it again on the same prefix, then lets Wine's services
    come up with their output away from any pipe."""
    server = wine.env.get("KAVRIN_WINESERVER") or "wineserver"
    subprocess.run([server, "-k"], env=wine.env, capture_output=True, timeout=60)
    subprocess.run([server, "-w"], env=wine.env, capture_output=True, timeout=60)
    subprocess.run([server, "-p"], env=wine.env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run([wine.wine, "cmd", "/c", "exit"], env=wine.env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def reg(wine, *args):
    subprocess.run([wine.wine, "reg", *args], env=wine.env, capture_output=True, timeout=60)


@pytest.fixture
def cd_drive(wine, tmp_path):
    """A folder that Wine sees as a CD-ROM drive; returns (letter, folder).
    The drive is taken away again afterwards and the server restarted."""
    devices = wine.prefix / "dosdevices"
    letter = next(c for c in "rstuvwxy" if not os.path.lexists(devices / f"{c}:"))
    folder = tmp_path / "cd"
    folder.mkdir()
    link = devices / f"{letter}:"
    link.symlink_to(folder)
    reg(wine, "add", DRIVES_KEY, "/v", f"{letter}:", "/d", "cdrom", "/f")
    restart_wineserver(wine)
    try:
        yield letter.upper(), folder
    finally:
        reg(wine, "delete", DRIVES_KEY, "/v", f"{letter}:", "/f")
        link.unlink()
        restart_wineserver(wine)


def test_cd_setup_relaunches_from_temp_and_removes_its_copy(wine, build_dir, pack, tmp_path,
                                                           cd_drive):
    letter, cd = cd_drive
    payload = tmp_path / "payload"
    files = make_payload(payload)
    noise = os.urandom(2000000)
    (payload / "data" / "noise.bin").write_bytes(noise)
    files["data\\noise.bin"] = (noise, None)
    built = pack(manifest(build_dir, payload, run="Engine.exe*/SHOW=200 /EXIT=7",
                          setup_extra="RelaunchFromTemp = yes"),
                 tmp_path / "out" / "Setup.exe", "--volume-size", "1000000")
    # The CD holds what the builder wrote, as it came: the starter Setup.exe and the
    # volumes Setup.exe.001, .002, ... read-only, as a pressed disc does.
    for volume in built.parent.glob("Setup.exe*"):
        shutil.copy(volume, cd / volume.name)
    volumes = [p.name for p in cd.iterdir()]
    assert {"Setup.exe", "Setup.exe.001", "Setup.exe.002", "Setup.exe.003"} <= set(volumes)
    for item in cd.iterdir():
        item.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)

    setup = f"{letter}:\\Setup.exe"
    viewer = DebugViewer(wine, build_dir / "win64" / "debug_viewer.exe", tmp_path)
    try:
        setup_run = SetupRun(wine, build_dir, tmp_path)
        # The first process only copies and relaunches; it ends with 0 at once.
        first = wine.run(build_dir / "win64" / "launch.exe", win_path(setup_run.exit_file), setup,
                         f"/RECORD={win_path(setup_run.record)}",
                         f"/DEST={win_path(tmp_path / 'installed')}", timeout=120)
        assert setup_run.exit_file.read_text() == "0", first
        assert wait_until(setup_run.record.exists, 120), "the engine did not run"
        time.sleep(0.5)  # the engine writes its record in one go; let it close the file
        seen = setup_run.recorded()
        copy_folder = seen["FOLDER"]
        copy = setup_run.linux_path(copy_folder + "\\Y_Setup.exe")
        temp = copy.parent.parent
        # Wine's cmd keeps a running batch open, so its empty folder may stay.
        batches = lambda: [p for p in temp.glob("_DEL_ME_*/*")]
        assert wait_until(lambda: not copy.exists() and not copy.parent.exists(), 60), \
            "the Y_ copy or its folder is still there"
        assert wait_until(lambda: not batches(), 30), "the removal batch stayed"
    finally:
        time.sleep(0.5)
        viewer.stop()
    lines = viewer.lines()

    # The relaunch: the copy in the temporary folder, the span switches, the origin.
    relaunch = [line for line in lines if " ==== SpanRelaunch >>" in line]
    assert len(relaunch) == 1, lines
    copy_path = copy_folder + "\\Y_Setup.exe"
    assert relaunch[0].split(">>", 1)[1] == (
        f'"{copy_path}" /RECORD={win_path(setup_run.record)} /DEST={win_path(tmp_path / "installed")}'
        f' /SpanCdLvl=2 /SpanDiskFName1="{setup}.001" /OriginExe="{setup}"<<')
    starts = [line for line in lines if "STUB START ====>" in line]
    assert len(starts) == 2 and f'"{copy_path}"' in starts[1], starts
    assert "SETUP_" in copy_folder

    # The engine ran from the copy's folder with the CD file as its origin and
    # without the span switches; the volumes came from the CD.
    line = seen["COMMANDLINE"]
    assert line.startswith(f'"{copy_folder}\\Engine.exe" ')
    # The stub's own switches less the span ones, then the run entry's, then the token.
    assert f'/DEST={win_path(tmp_path / "installed")} /OriginExe="{setup}" /SHOW=200 /EXIT=7 /TH_ID=_' \
        in line
    assert line.count("/OriginExe=") == 1
    assert "/SpanCdLvl" not in line and "/SpanDiskFName1" not in line
    assert seen["ATOM"] == "1"
    listed = {entry.split("|")[0]: entry.split("|")[1] for entry in seen["FILE"]}
    assert "Y_Setup.exe" in listed  # the relaunched copy sat beside the extracted files
    for name, (content, _) in files.items():
        assert listed[name] == str(len(content)), name
        assert (tmp_path / "installed" / name.replace("\\", "/")).read_bytes() == content
    # Nothing was written to the CD.
    assert sorted(p.name for p in cd.iterdir()) == sorted(volumes)


def test_cd_setup_without_a_new_temporary_folder_copies_itself_nowhere(wine, build_dir, pack,
                                                                       tmp_path, cd_drive):
    """TEMP and TMP name a folder that does not exist, so no setup folder can be made:
    the CD setup ends with 206 and puts its Y_ copy nowhere (not in the root of the
    drive it was started on), and nothing runs."""
    letter, cd = cd_drive
    payload = tmp_path / "payload"
    make_payload(payload)
    (payload / "data" / "noise.bin").write_bytes(os.urandom(2000000))
    built = pack(manifest(build_dir, payload, setup_extra="RelaunchFromTemp = yes"),
                 tmp_path / "out" / "Setup.exe", "--volume-size", "1000000")
    for volume in built.parent.glob("Setup.exe*"):
        shutil.copy(volume, cd / volume.name)
    work = wine.drive_c() / "cd-relaunch-work"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir()
    exit_file = tmp_path / "exit.txt"
    record = tmp_path / "record.txt"
    missing = "C:\\no-such-temp-folder"
    launch = win_path(build_dir / "win64" / "launch.exe")
    try:
        wine.run("cmd", "/c", f"set TMP={missing}&& set TEMP={missing}&& {launch} "
                 f"{win_path(exit_file)} {letter}:\\Setup.exe /RECORD={win_path(record)}",
                 cwd=work, timeout=120)
        assert exit_file.read_text() == "206"
        time.sleep(2)
        assert not record.exists(), "the setup ran"
        assert not (wine.drive_c() / "Y_Setup.exe").exists()
        assert list(work.iterdir()) == []
        assert sorted(p.name for p in cd.iterdir()) == sorted(p.name for p in
                                                               built.parent.glob("Setup.exe*"))
    finally:
        (wine.drive_c() / "Y_Setup.exe").unlink(missing_ok=True)
        shutil.rmtree(work, ignore_errors=True)
