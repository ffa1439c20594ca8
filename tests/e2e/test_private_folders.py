"""The folders a setup extracts and downloads into are new and private: a random
SETUP_ name that an earlier or planted folder never has, an existing folder (the old
predictable name among them) left exactly as it was, and a partial download planted
in the temporary folder never taken for the setup."""
import shutil
import time

from conftest import win_path
from setup_support import SetupRun, dos_date, make_payload, manifest
from test_web_stub import ENGINE_EXIT, MTIME, build_web, resumed_downloads, system_temp


def planted_folder(temp, name):
    folder = temp / name
    shutil.rmtree(folder, ignore_errors=True)  # a leftover of an earlier run in this prefix
    folder.mkdir()
    (folder / "Engine.exe").write_bytes(b"planted engine")
    (folder / "keep.txt").write_text("planted")
    return folder


def test_every_run_gets_a_new_folder_and_leaves_existing_ones_alone(pack, build_dir, tmp_path,
                                                                    wine):
    payload = tmp_path / "payload"
    make_payload(payload)
    setup = pack(manifest(build_dir, payload, run="Engine.exe*/S /EXIT=4"), tmp_path / "Setup.exe")
    temp = system_temp(wine)
    # The name the stub once took (the setup's time of day), and another one.
    predictable = planted_folder(temp, f"SETUP_{dos_date(setup.stat().st_mtime) & 0xFFFF}")
    other = planted_folder(temp, "SETUP_OTHER")
    run = SetupRun(wine, build_dir, tmp_path)
    folders = []
    for _ in range(2):
        assert run.run(setup, "/hide") == 4
        seen = run.recorded()
        assert seen is not None
        folders.append(seen["FOLDER"])
        assert not run.linux_path(seen["FOLDER"]).exists()  # removed afterwards
    names = [f.rsplit("\\", 1)[1] for f in folders]
    assert all(n.startswith("SETUP_") and len(n) == len("SETUP_") + 8 for n in names), names
    assert names[0] != names[1]
    assert predictable.name not in names and other.name not in names
    for folder in (predictable, other):
        assert (folder / "Engine.exe").read_bytes() == b"planted engine"
        assert (folder / "keep.txt").read_text() == "planted"
    for folder in (predictable, other):
        shutil.rmtree(folder, ignore_errors=True)


def partial_name(length, mtime):
    """The transfer's partial-file suffix: length plus the packed server date (UTC
    fields), as a signed 32-bit sum."""
    t = time.gmtime(mtime)
    packed = ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16 |
              t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2)
    total = (length + packed) & 0xFFFFFFFF
    return str(total - (1 << 32) if total >= 1 << 31 else total)


def test_planted_partial_download_is_ignored(pack, build_dir, tmp_path, nginx_server, wine):
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"))
    data = full.read_bytes()
    nginx_server.put("dl/Full.exe", data, MTIME)
    temp = system_temp(wine)
    # Where the stub once resumed from: half of the file, its first half forged; and
    # a complete forged file under the target's own name.
    partial = temp / f"Full.exe.{partial_name(len(data), MTIME)}"
    partial.write_bytes(bytes(len(data) // 2))
    (temp / "Full.exe").write_bytes(b"MZ forged")
    try:
        run = SetupRun(wine, build_dir, tmp_path)
        assert run.run(stub, "/hide") == ENGINE_EXIT
        assert run.recorded() is not None
        assert resumed_downloads(nginx_server) == []
        assert partial.read_bytes() == bytes(len(data) // 2)  # not ours: left alone
        assert (temp / "Full.exe").read_bytes() == b"MZ forged"
    finally:
        partial.unlink(missing_ok=True)
        (temp / "Full.exe").unlink(missing_ok=True)
