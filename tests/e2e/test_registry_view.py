"""Which program folders a stub sees on 64-bit Windows. The i686 stub reads the 32-bit
registry view, so <ProgramFilesDir> and <CommonFilesDir> are the "Program Files (x86)"
folders where a 32-bit product is installed; the x86_64 stub reads the 64-bit view. The
agent's update round shows it: the INFO file's RunningProcess names the product through
the variable, and only a product found there is closed and restarted."""
import shutil
import subprocess
import time

import pytest

from conftest import win_path
from test_agent_update import WM_CLOSE, scene  # noqa: F401  the update scene fixture

# variable, its folder below drive C: for the x86_64 stub, for the i686 stub
FOLDERS = [
    ("<ProgramFilesDir>", "Program Files", "Program Files (x86)"),
    ("<CommonFilesDir>", "Program Files/Common Files", "Program Files (x86)/Common Files"),
]


def windows_programs(windows_path):
    """Ids of the programs whose command line holds windows_path (any case)."""
    out = subprocess.run(["ps", "-eo", "pid=,args="], capture_output=True, text=True).stdout
    return [int(line.split(None, 1)[0]) for line in out.splitlines()
            if windows_path.lower() in line.lower()]


@pytest.fixture
def installed_product(wine, build_dir):
    """install(folder) places product.exe in folder/Kavrin View below drive C: and
    returns its Windows path; whatever runs from there is ended afterwards."""
    placed = []

    def install(folder):
        target = wine.drive_c() / folder / "Kavrin View"
        target.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build_dir / "win64" / "product.exe", target / "Product.exe")
        path = "C:\\" + folder.replace("/", "\\") + "\\Kavrin View\\Product.exe"
        placed.append((target, path))
        return path

    yield install
    for target, path in placed:
        for pid in windows_programs(path):
            subprocess.run(["kill", "-9", str(pid)], check=False)
        shutil.rmtree(target, ignore_errors=True)


@pytest.mark.both_stubs
@pytest.mark.parametrize("variable,folder_x86_64,folder_i686", FOLDERS,
                         ids=["ProgramFilesDir", "CommonFilesDir"])
def test_running_process_is_found_in_the_stubs_program_folder(scene, wine, stub, installed_product,
                                                             variable, folder_x86_64, folder_i686):
    program = installed_product(folder_i686 if stub == "i686" else folder_x86_64)
    scene.publish(ShutDownMethod="Using WM_CLOSE", RestartProcess="1",
                  RunningProcess=variable + "\\Kavrin View\\Product.exe")
    # Started by its Windows path, as a user's shortcut would.
    scene.product = wine.start(program, "/MODE=close", f"/LOG={win_path(scene.product_log)}")
    scene.wait_for(lambda: "READY" in scene.product_events(), "the product never started")

    lines = scene.run_agent()

    assert f"Shut Down Process() - START  ({program})  Method: Using WM_CLOSE" in lines
    assert "PerformAutoUpdate() - END    Result=TRUE" in lines
    assert f"{WM_CLOSE} 15 255" in scene.product_events()
    assert scene.recorded() is not None, "the update setup did not run"
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not windows_programs(program):
        time.sleep(0.2)
    assert windows_programs(program), "the product was not restarted from its folder"
