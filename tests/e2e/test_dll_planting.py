"""DLL planting: the stub's import table names only libraries the system always
takes from its own folder (KnownDLLs), for both builds; and a setup or web stub
run from a folder that also holds impostor system libraries (a test DLL that
records every process loading it) never loads one of them."""
import pefile
import pytest

from setup_support import SetupRun, make_payload, manifest

# KnownDLLs of every supported system that a Win32 program may import.
KNOWN_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
              "ole32.dll", "oleaut32.dll", "comdlg32.dll", "msvcrt.dll", "shlwapi.dll",
              "imm32.dll", "ws2_32.dll", "psapi.dll", "rpcrt4.dll"}

# What the stub loads itself or once imported, and libraries their dependencies pull in.
PLANTED = ["comctl32.dll", "wininet.dll", "riched32.dll", "riched20.dll", "usp10.dll",
           "msls31.dll", "shfolder.dll", "version.dll", "uxtheme.dll", "dwmapi.dll",
           "iertutil.dll", "urlmon.dll", "winmm.dll", "cryptbase.dll", "profapi.dll"]


def imported_dlls(exe):
    image = pefile.PE(str(exe), fast_load=True)
    image.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
    names = [entry.dll.decode().lower() for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])]
    delayed = [e.dll.decode().lower() for e in getattr(image, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    return names, delayed


@pytest.mark.parametrize("arch", ["win64", "win32"])
def test_import_table_holds_only_known_dlls(build_dir, arch):
    stub = build_dir / arch / "KavrinStub.exe"
    assert stub.exists(), f"{stub} not built (scripts/build)"
    names, delayed = imported_dlls(stub)
    assert "kernel32.dll" in names
    assert set(names) <= KNOWN_DLLS, sorted(set(names) - KNOWN_DLLS)
    assert delayed == []  # a delay-loaded library is searched for like a late-bound one


def plant(folder, build_dir):
    dll = (build_dir / "win64" / "planted.dll").read_bytes()
    for name in PLANTED:
        (folder / name).write_bytes(dll)


def loaded_records(folder):
    return {p.name: p.read_text(errors="replace") for p in folder.glob("*.loaded")}


def test_setup_beside_planted_libraries_loads_none(pack, build_dir, tmp_path, wine):
    payload = tmp_path / "payload"
    make_payload(payload)
    setup_folder = tmp_path / "downloads"
    setup_folder.mkdir()
    setup = pack(manifest(build_dir, payload, run="Engine.exe*/S /EXIT=5"),
                 setup_folder / "Setup.exe")
    plant(setup_folder, build_dir)
    run = SetupRun(wine, build_dir, tmp_path)
    assert run.run(setup) == 5
    assert run.recorded() is not None
    assert loaded_records(setup_folder) == {}


def test_web_stub_beside_planted_libraries_loads_none(pack, build_dir, tmp_path, wine,
                                                      nginx_server):
    from test_web_stub import build_web, ENGINE_EXIT
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"))
    nginx_server.put("dl/Full.exe", full.read_bytes())
    plant(stub.parent, build_dir)
    run = SetupRun(wine, build_dir, tmp_path)
    # The download goes through WinINet, the boxes through the rich-edit library.
    assert run.run(stub) == ENGINE_EXIT
    assert run.recorded() is not None
    assert loaded_records(stub.parent) == {}
