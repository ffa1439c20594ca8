"""The stub's PE layout after linking: NT headers at 0x100, bytes 248-255 free
for the package end position, a correct checksum; the moved stub still runs,
and pe-layout refuses to touch a signed copy."""
import shutil
import struct
import subprocess

import pytest

ARCHES = ["win64", "win32"]


def pe_layout(build_dir):
    tool = build_dir / "host" / "pe-layout"
    assert tool.exists(), f"{tool} not built (scripts/build)"
    return tool


def stub_path(build_dir, arch):
    stub = build_dir / arch / "KavrinStub.exe"
    assert stub.exists(), f"{stub} not built (scripts/build)"
    return stub


def pe_checksum(data):
    """The PE checksum by its definition: the ones' complement sum of the
    16-bit words with the CheckSum field as zero, plus the file length."""
    nt = struct.unpack_from("<I", data, 0x3C)[0]
    field = nt + 24 + 64
    words = bytearray(data)
    words[field:field + 4] = bytes(4)
    if len(words) % 2:
        words.append(0)
    total = sum(struct.unpack(f"<{len(words) // 2}H", words))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


@pytest.mark.parametrize("arch", ARCHES)
def test_stub_has_its_headers_at_0x100(build_dir, arch):
    stub = stub_path(build_dir, arch)
    check = subprocess.run([pe_layout(build_dir), "check", stub], capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    machine = "x86_64 PE32+" if arch == "win64" else "i386 PE32"
    assert machine in check.stdout

    data = stub.read_bytes()
    assert data[0:2] == b"MZ"
    assert struct.unpack_from("<I", data, 0x3C)[0] == 0x100
    assert data[256:260] == b"PE\0\0"
    assert data[248:256] == bytes(8)
    stored = struct.unpack_from("<I", data, 0x100 + 24 + 64)[0]
    assert stored == pe_checksum(data)


def test_fix_leaves_a_fixed_stub_as_it_is(build_dir, tmp_path):
    copy = tmp_path / "KavrinStub.exe"
    shutil.copy2(stub_path(build_dir, "win64"), copy)
    before = copy.read_bytes()
    mtime = copy.stat().st_mtime_ns
    fix = subprocess.run([pe_layout(build_dir), "fix", copy], capture_output=True, text=True)
    assert fix.returncode == 0, fix.stdout + fix.stderr
    assert copy.read_bytes() == before
    assert copy.stat().st_mtime_ns == mtime
    assert sorted(p.name for p in tmp_path.iterdir()) == ["KavrinStub.exe"]


def test_moved_x64_stub_runs_its_package_and_exits_0(build_dir, wine, pack, tmp_path):
    # No run entry: the stub reads its package, extracts it and ends without a message.
    (tmp_path / "a.txt").write_bytes(b"layout\r\n" * 100)
    setup = pack(f"[Setup]\n[Files]\na.txt = {tmp_path / 'a.txt'}\n", tmp_path / "out" / "Setup.exe")
    assert setup.read_bytes()[:0x104] == stub_path(build_dir, "win64").read_bytes()[:0x104]
    result = wine.run(setup, "/hide", timeout=60)
    assert result.returncode == 0, result.stderr.decode(errors="replace")[-2000:]


def test_fix_refuses_a_signed_stub(build_dir, tmp_path):
    unsigned = tmp_path / "a.exe"
    signed = tmp_path / "b.exe"
    shutil.copy(stub_path(build_dir, "win64"), unsigned)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test",
                    "-days", "2", "-keyout", "key.pem", "-out", "cert.pem",
                    "-addext", "extendedKeyUsage=codeSigning"],
                   cwd=tmp_path, check=True, capture_output=True)
    subprocess.run(["osslsigncode", "sign", "-certs", "cert.pem", "-key", "key.pem", "-h", "sha256",
                    "-in", unsigned.name, "-out", signed.name],
                   cwd=tmp_path, check=True, capture_output=True)
    before = signed.read_bytes()
    assert len(before) > len(unsigned.read_bytes())

    fix = subprocess.run([pe_layout(build_dir), "fix", signed], capture_output=True, text=True)
    assert fix.returncode != 0
    assert "signed" in fix.stderr
    assert len(fix.stderr.strip().splitlines()) == 1
    assert signed.read_bytes() == before
    assert not [p for p in tmp_path.iterdir() if "pe-layout" in p.name]
