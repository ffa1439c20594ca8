"""Helpers of the setup-run scenarios: building a demo package, running a setup
through the exit-code launcher with the box answerer beside it, reading what the
demo engine recorded, and rewriting a package's blocks to damage it on purpose."""
import struct
import subprocess
import time
import zlib
from pathlib import Path

from conftest import win_path

TRAILER = 74


def dos_date(mtime):
    t = time.localtime(mtime)
    return ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16 |
            t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2)


def make_payload(folder):
    """readme.txt, data/one.bin, data/deep/two.txt with fixed dates; returns
    {package name: (bytes, dos date)}."""
    files = {
        "readme.txt": b"Kavrin demo readme\r\n" * 20,
        "data\\one.bin": bytes(range(256)) * 64,
        "data\\deep\\two.txt": b"second level\r\n",
    }
    stamp = time.mktime((2021, 6, 15, 10, 20, 30, 0, 0, -1))
    result = {}
    for name, content in files.items():
        path = Path(folder) / name.replace("\\", "/")
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
        os_stamp = stamp + len(result) * 3600
        import os
        os.utime(path, (os_stamp, os_stamp))
        result[name] = (content, dos_date(os_stamp))
    return result


def manifest(build_dir, payload, run="Engine.exe*/S", setup_extra="", extra_files=""):
    engine = Path(build_dir) / "win64" / "demo_engine.exe"
    return f"""[Setup]
Run = {run}
{setup_extra}
[Files]
Engine.exe = {engine}
readme.txt = {payload}/readme.txt
data\\ = {payload}/data
{extra_files}
"""


class SetupRun:
    """One run of a setup file under the launcher; boxes answered as told."""

    def __init__(self, wine, build_dir, folder):
        self.wine, self.build = wine, Path(build_dir) / "win64"
        self.folder = Path(folder)
        self.record = self.folder / "record.txt"
        self.boxes = self.folder / "boxes.txt"
        self.exit_file = self.folder / "exit.txt"

    def run(self, setup, *args, answers=None, timeout=120, dest=None):
        for f in (self.record, self.boxes, self.exit_file):
            if f.exists():
                f.unlink()
        self.dest = Path(dest) if dest else self.folder / "installed"
        answerer = None
        if answers:
            answerer = self.wine.start(self.build / "box_answer.exe", win_path(self.boxes),
                                       answers, 60000)
        started = time.monotonic()
        self.wine.run(self.build / "launch.exe", win_path(self.exit_file), win_path(setup),
                      f"/RECORD={win_path(self.record)}", f"/DEST={win_path(self.dest)}",
                      *args, timeout=timeout)
        self.seconds = time.monotonic() - started
        if answerer:
            try:
                answerer.wait(timeout=70)
            except subprocess.TimeoutExpired:
                answerer.kill()
        return int(self.exit_file.read_text())

    def recorded(self):
        """The engine's record as a dict (FILE entries as a list), or None when
        the engine did not run."""
        if not self.record.exists():
            return None
        result = {"FILE": []}
        for line in self.record.read_text(errors="replace").splitlines():
            key, _, value = line.partition("=")
            if key == "FILE":
                result["FILE"].append(value)
            else:
                result[key] = value
        return result

    def box_lines(self):
        return self.boxes.read_text(errors="replace").splitlines() if self.boxes.exists() else []

    def linux_path(self, windows_path):
        drive = windows_path[0].lower()
        rest = windows_path[3:].replace("\\", "/")
        return self.wine.prefix / "dosdevices" / f"{drive}:" / rest


# ---- Rewriting packages -------------------------------------------------------

def read_package(path):
    data = Path(path).read_bytes()
    trailer = bytearray(data[-TRAILER:])
    start = struct.unpack_from("<I", trailer, 4)[0]
    blocks, pos = [], start
    while len(data) - TRAILER - pos > 0:
        length = struct.unpack_from("<i", data, pos)[0]
        n = abs(length)
        blocks.append([length, data[pos + 4:pos + 4 + n]])
        pos += 4 + n
    return data[:start], blocks, trailer


def write_package(path, prefix, blocks, trailer, checksum=1234):
    """Writes the blocks back with their lengths; the stored checksum becomes
    1234 ("not checked") unless told otherwise."""
    body = b"".join(struct.pack("<i", length) + data for length, data in blocks)
    trailer = bytearray(trailer)
    struct.pack_into("<I", trailer, 16, checksum)
    Path(path).write_bytes(prefix + body + bytes(trailer))


def rename_block(path, old, new):
    """Gives the file block named old the name new (any bytes)."""
    prefix, blocks, trailer = read_package(path)
    descriptors = trailer[1]
    for block in blocks[descriptors:]:
        data = zlib.decompress(block[1]) if block[0] > 0 else block[1]
        header, _, content = data.partition(b"\0")
        if old.encode() in header:
            packed = zlib.compress(header.replace(old.encode(), new.encode()) + b"\0" + content)
            block[0], block[1] = len(packed), packed
    write_package(path, prefix, blocks, trailer)
