"""A setup whose file to run is an installer made by another tool: an NSIS installer
built here with Debian's makensis, which takes its target folder from a last /D= switch
(everything after it). With ForeignEngine the stub's own switches go first, so the
vendor's /D= stays last and the installer installs into exactly that folder; its exit
code is passed on."""
import shutil
import subprocess

import pytest

from conftest import win_path
from setup_support import SetupRun

NSIS_SCRIPT = r"""Target amd64-unicode
Name "Foreign Test Installer"
OutFile "ForeignSetup.exe"
InstallDir "C:\ForeignDefault"
RequestExecutionLevel user
SilentInstall silent
!include "FileFunc.nsh"
Section
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/FAIL=" $R1
  IfErrors +3
    SetErrorLevel $R1
    Quit
  SetOutPath "$INSTDIR"
  FileOpen $0 "$INSTDIR\installed.txt" w
  FileWrite $0 "$CMDLINE"
  FileClose $0
SectionEnd
"""

pytestmark = pytest.mark.skipif(not shutil.which("makensis"), reason="makensis (nsis) missing")


@pytest.fixture
def nsis_installer(tmp_path):
    folder = tmp_path / "nsis"
    folder.mkdir()
    (folder / "foreign.nsi").write_text(NSIS_SCRIPT)
    subprocess.run(["makensis", "-V1", "foreign.nsi"], cwd=folder, check=True,
                   capture_output=True, timeout=120)
    return folder / "ForeignSetup.exe"


def foreign_setup(pack, build_dir, tmp_path, installer, switches):
    text = f"""[Setup]
Run = ForeignSetup.exe*{switches}
ForeignEngine = yes
[Files]
ForeignSetup.exe = {installer}
"""
    return pack(text, tmp_path / "out" / "Setup.exe")


def test_foreign_installer_gets_its_folder_from_the_last_switch(pack, build_dir, tmp_path, wine,
                                                                nsis_installer):
    target = tmp_path / "Target Folder"
    setup = foreign_setup(pack, build_dir, tmp_path, nsis_installer, f"/S /D={win_path(target)}")
    setup_run = SetupRun(wine, build_dir, tmp_path)
    assert setup_run.run(setup, "/hide") == 0
    installed = target / "installed.txt"
    assert installed.exists(), sorted(str(p) for p in tmp_path.rglob("installed.txt"))
    line = installed.read_bytes().decode("latin-1")
    # The stub's switches right after the installer's path, the vendor's last as written
    # (the installer itself cuts its /D= off the line it keeps).
    assert "/TH_ID=_" in line and "/OriginExe=" in line
    assert line.index("/TH_ID=") < line.index("/OriginExe=") < line.rindex(" /S")


def test_foreign_installer_exit_code_is_passed_on(pack, build_dir, tmp_path, wine, nsis_installer):
    target = tmp_path / "Target"
    setup = foreign_setup(pack, build_dir, tmp_path, nsis_installer,
                          f"/FAIL=7 /S /D={win_path(target)}")
    setup_run = SetupRun(wine, build_dir, tmp_path)
    assert setup_run.run(setup, "/hide") == 7
    assert not target.exists()
