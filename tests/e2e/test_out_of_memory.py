"""A failed allocation ends the process with the system's "Out of memory" box and exit
code 207, however the memory was asked for: the stub's allocation functions, linked
into a test program that asks for too much (testprogs/alloc_fail.cpp)."""
import pytest

from agent_support import BoxAnswerer


@pytest.mark.parametrize("mode", ["new", "string", "vector"])
def test_failed_allocation_ends_with_box_and_207(wine, build_dir, tmp_path, mode):
    answerer = BoxAnswerer(wine, build_dir, tmp_path / "boxes.txt", "ok", timeout_ms=30000)
    result = wine.run(build_dir / "win64" / "alloc_fail.exe", mode, timeout=60)
    boxes = answerer.lines()
    assert result.returncode == 207
    assert [line.split("|")[2] for line in boxes] == ["Out of memory"], boxes
