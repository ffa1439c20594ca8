"""The application manifest read back from the built files with a PE reader: the
stub's (both builds) asks for administrator rights and names the supported systems;
kavrin-pack sets the vendor's level in each setup and inspect shows it; the agents a
setup and a web stub build are always asInvoker."""
import json
import subprocess

import pefile
import pytest

from setup_support import SetupRun, make_payload, manifest

WINDOWS_VISTA_TO_11 = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                       "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                       "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


def manifest_of(exe):
    """The RT_MANIFEST resource (type 24, id 1) of a PE file, as text."""
    image = pefile.PE(str(exe), fast_load=True)
    image.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != 24:
            continue
        for name in kind.directory.entries:
            assert name.id == 1
            data = name.directory.entries[0].data.struct
            return image.get_data(data.OffsetToData, data.Size).decode()
    return None


def level_of(exe):
    text = manifest_of(exe)
    assert text is not None, f"{exe} has no manifest"
    return text.split('requestedExecutionLevel level="', 1)[1].split('"', 1)[0]


@pytest.mark.parametrize("arch", ["win64", "win32"])
def test_stub_manifest(build_dir, arch):
    stub = build_dir / arch / "KavrinStub.exe"
    text = manifest_of(stub)
    assert text is not None
    assert level_of(stub) == "requireAdministrator"
    assert 'uiAccess="false"' in text
    assert {line.split('"')[1] for line in text.splitlines() if "supportedOS" in line} == \
        WINDOWS_VISTA_TO_11


@pytest.mark.parametrize("level", [None, "asInvoker", "highestAvailable", "requireAdministrator"])
def test_pack_sets_the_level_and_inspect_shows_it(pack, build_dir, tmp_path, level):
    payload = tmp_path / "payload"
    make_payload(payload)
    extra = f"ExecutionLevel = {level}" if level else ""
    setup = pack(manifest(build_dir, payload, setup_extra=extra), tmp_path / "Setup.exe")
    expected = level or "requireAdministrator"
    assert level_of(setup) == expected
    tool = build_dir / "host" / "kavrin-pack"
    report = json.loads(subprocess.run([tool, "inspect", setup, "--json"], capture_output=True,
                                       text=True, check=True).stdout)
    assert report["executionLevel"] == expected
    text = subprocess.run([tool, "inspect", setup], capture_output=True, text=True).stdout
    assert f"execution level:   {expected}" in text


def test_a_bad_level_is_refused(build_dir, tmp_path):
    payload = tmp_path / "payload"
    make_payload(payload)
    ini = tmp_path / "setup.ini"
    ini.write_text(manifest(build_dir, payload, setup_extra="ExecutionLevel = admin"))
    result = subprocess.run([build_dir / "host" / "kavrin-pack", "build", ini, "--stub",
                             build_dir / "win64" / "KavrinStub.exe", "-o", tmp_path / "x.exe"],
                            capture_output=True, text=True)
    assert result.returncode == 1
    assert "ExecutionLevel must be requireAdministrator, highestAvailable or asInvoker" in \
        result.stderr
    assert not (tmp_path / "x.exe").exists()


def test_agents_are_as_invoker(pack, build_dir, tmp_path, wine):
    payload = tmp_path / "payload"
    make_payload(payload)
    setup = pack(manifest(build_dir, payload, run="Engine.exe*/S /EXIT=6",
                          setup_extra="MakeAgent = yes\nExecutionLevel = highestAvailable",
                          extra_files="[Update]\nAgentName = DemoAgent.exe\n"
                                      "InfoUrl = http://x.test/\nInfoFileName = Demo.info"),
                 tmp_path / "Setup.exe")
    run = SetupRun(wine, build_dir, tmp_path)
    assert run.run(setup, "/hide") == 6
    assert level_of(setup) == "highestAvailable"
    assert level_of(run.dest / "DemoAgent.exe") == "asInvoker"
