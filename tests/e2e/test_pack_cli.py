"""kavrin-pack from the command line: building the sample, inspecting, refusing bad
input without leaving files behind, volumes, web stubs, signing, tokens and INFORM files.
These need only the host build (a small fake stub with the PE layout stands in for
KavrinStub.exe)."""
import json
import os
import random
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def pack(build_dir):
    tool = Path(build_dir) / "host" / "kavrin-pack"
    if not tool.exists():
        pytest.skip("kavrin-pack is not built")
    return tool


def run(pack, *args, cwd=None):
    return subprocess.run([str(pack), *map(str, args)], capture_output=True, text=True, cwd=cwd)


def fake_stub(path):
    """A minimal x86_64 PE image with the NT headers at 0x100, as pe-layout leaves
    KavrinStub.exe: enough for kavrin-pack and for osslsigncode."""
    import struct
    data = bytearray(0x600)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, 0x100)
    struct.pack_into("<4sHHIIIHH", data, 0x100, b"PE\0\0", 0x8664, 1, 0, 0, 0, 0xF0, 0x22)
    opt = 0x118
    struct.pack_into("<HBBIIIII", data, opt, 0x20B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000)
    struct.pack_into("<QIIHHHHHHIIIIHH", data, opt + 24, 0x140000000, 0x1000, 0x200, 6, 0, 0, 0,
                     6, 0, 0, 0x2000, 0x400, 0, 2, 0x8160)
    struct.pack_into("<QQQQII", data, opt + 72, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    section = opt + 0xF0
    struct.pack_into("<8sIIIIIIHHI", data, section, b".text", 0x200, 0x1000, 0x200, 0x400,
                     0, 0, 0, 0, 0x60000020)
    data[0x400] = 0xC3  # ret
    path.write_bytes(bytes(data))
    return path


# The payload's files get one fixed time: packages built from manifests written a
# moment apart are then alike byte for byte (a block carries its file's DOS date).
PAYLOAD_TIME = 1767225600  # 2026-01-01


def write_manifest(folder, body, stub="stub.exe"):
    (folder / "payload").mkdir(exist_ok=True)
    (folder / "payload" / "Engine.exe").write_bytes(b"engine" * 100)
    (folder / "payload" / "readme.txt").write_text("read me\n")
    for name in ("Engine.exe", "readme.txt"):
        os.utime(folder / "payload" / name, (PAYLOAD_TIME, PAYLOAD_TIME))
    fake_stub(folder / "stub.exe")
    manifest = folder / "setup.ini"
    manifest.write_text(f"[Setup]\nStub = {stub}\nRun = Engine.exe*/S\n" + body)
    return manifest


BASIC_FILES = "[Files]\nEngine.exe = payload/Engine.exe\nreadme.txt = payload/readme.txt\n"


def inspect_json(pack, path):
    result = run(pack, "inspect", path, "--json")
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def test_sample_builds_and_inspects(pack, tmp_path):
    shutil.copytree(ROOT / "examples" / "demo", tmp_path / "demo")
    stub = fake_stub(tmp_path / "stub.exe")
    out = tmp_path / "DemoSetup.exe"
    result = run(pack, "build", tmp_path / "demo" / "demo.ini", "--stub", stub, "-o", out)
    assert result.returncode == 0, result.stderr
    assert "\r" not in result.stderr  # no progress bar when stderr is not a terminal
    info = inspect_json(pack, out)
    assert info["valid"] and info["checksum"]["accepted"]
    assert info["languages"] == ["English", "German"]
    assert info["update"]["ProductToken"]["decoded"] == "DEMO-PRODUCT-2026"
    assert info["update"]["AgentName"] == "DemoAgent.exe"
    assert info["flags"]["ShowActivityBar"] and info["flags"]["MakeAgent"]
    assert not info["flags"]["MultiVolume"] and info["web"] is None
    assert info["runEntry"] == "Engine.exe*/S"
    names = {f["name"]: f for f in info["files"]}
    assert set(names) == {"Engine.exe", "DemoProduct.exe", "Demo.original", "readme.txt",
                          "docs\\licence.txt", "docs\\notes.txt"}
    assert names["readme.txt"]["size"] == (tmp_path / "demo/payload/readme.txt").stat().st_size
    assert names["readme.txt"]["date"].startswith("20")
    text = run(pack, "inspect", out)
    assert text.returncode == 0
    assert "run entry:         Engine.exe*/S" in text.stdout
    assert "accepted" in text.stdout


@pytest.mark.parametrize("body, message", [
    ("Colour = blue\n" + BASIC_FILES, "setup.ini:4: unknown key \"Colour\" in [Setup]"),
    (BASIC_FILES + "[Extras]\n", "setup.ini:7: unknown section [Extras]"),
    (BASIC_FILES + "other.txt = payload/missing.txt\n", "setup.ini:7: "),
    (BASIC_FILES + "README.TXT = payload/Engine.exe\n", "two files with the same name"),
    (BASIC_FILES + "..\\evil.txt = payload/readme.txt\n", "leaves the destination folder"),
    (BASIC_FILES + "sub/../../evil.txt = payload/readme.txt\n", "leaves the destination folder"),
    (BASIC_FILES + "\\abs.txt = payload/readme.txt\n", "absolute path"),
    (BASIC_FILES + "C:\\abs.txt = payload/readme.txt\n", "drive letter"),
    (BASIC_FILES + "\\\\server\\share\\x.txt = payload/readme.txt\n", "UNC"),
    (BASIC_FILES + "readme.txt:stream = payload/readme.txt\n", "stream"),
    ("ShowTempNotice = maybe\n" + BASIC_FILES, "setup.ini:4: ShowTempNotice must be yes or no"),
    ("", "setup.ini:3: Run names \"Engine.exe\", which is not among the files"),
    ("[Files]\nEngine.exe = payload/Engine.exe\n[Language English]\ns9 = x\n", "setup.ini:7: unknown key \"s9\""),
    (BASIC_FILES + "[Language English]\ns0 = |^!~@#$&*\xff\n", "separator"),
    (BASIC_FILES + "[Setup]\n", "appears twice"),
])
def test_bad_manifests_are_refused_without_output(pack, tmp_path, body, message):
    manifest = write_manifest(tmp_path, body)
    manifest.write_bytes(manifest.read_text().encode("latin-1"))
    result = run(pack, "build", manifest, "-o", tmp_path / "out.exe")
    assert result.returncode != 0
    assert message in result.stderr, result.stderr
    assert len(result.stderr.strip().splitlines()) == 1
    assert not (tmp_path / "out.exe").exists()
    assert not list(tmp_path.glob("*.kavrin-part"))


@pytest.mark.parametrize("stub_place", ["bin/KavrinStub.exe", "win32/KavrinStub.exe", None],
                         ids=["beside", "build-tree", "none"])
def test_manifest_without_a_stub_takes_the_one_beside_kavrin_pack(pack, tmp_path, stub_place):
    """A vendor's kavrin-pack in bin/ takes bin/KavrinStub.exe; in a build folder
    (build/host) the i686 tree's build/win32/KavrinStub.exe; else it says where it looked."""
    tool = tmp_path / "bin" / "kavrin-pack"
    tool.parent.mkdir()
    shutil.copy2(pack, tool)
    manifest = write_manifest(tmp_path, BASIC_FILES)
    manifest.write_text(manifest.read_text().replace("Stub = stub.exe\n", ""))
    if stub_place:
        (tmp_path / stub_place).parent.mkdir(exist_ok=True)
        shutil.copy2(tmp_path / "stub.exe", tmp_path / stub_place)
    out = tmp_path / "out.exe"
    result = run(tool, "build", manifest, "-o", out)
    if stub_place:
        assert result.returncode == 0, result.stderr
        assert f"stub: {tmp_path / stub_place}" in result.stdout
        assert out.read_bytes()[:0x600] == (tmp_path / "stub.exe").read_bytes()
    else:
        assert result.returncode == 1
        assert "setup.ini:1: no stub: name one with [Setup] Stub" in result.stderr
        assert str(tmp_path / "bin" / "KavrinStub.exe") in result.stderr
        assert str(tmp_path / "win32" / "KavrinStub.exe") in result.stderr
        assert not out.exists()


def test_missing_input_names_the_file_and_line(pack, tmp_path):
    manifest = write_manifest(tmp_path, BASIC_FILES + "other.txt = payload/missing.txt\n")
    result = run(pack, "build", manifest, "-o", tmp_path / "out.exe")
    assert result.returncode == 1
    assert "setup.ini:7:" in result.stderr and "missing.txt: no such file" in result.stderr


def test_stub_without_the_pe_layout_is_refused(pack, tmp_path):
    manifest = write_manifest(tmp_path, BASIC_FILES)
    data = bytearray((tmp_path / "stub.exe").read_bytes())
    data[0x80:0x80 + 0x148] = data[0x100:0x248]  # a linker's layout: NT headers at 0x80
    data[0x3C:0x40] = (0x80).to_bytes(4, "little")
    data[0x1C8:0x248] = bytes(0x80)
    (tmp_path / "stub.exe").write_bytes(bytes(data))
    result = run(pack, "build", manifest, "-o", tmp_path / "out.exe")
    assert result.returncode == 1
    assert "\"PE\" at offset 256" in result.stderr
    assert not (tmp_path / "out.exe").exists()
    missing = run(pack, "build", manifest, "--stub", tmp_path / "nothing.exe", "-o", tmp_path / "out.exe")
    assert missing.returncode == 1 and "nothing.exe: no such file" in missing.stderr


def test_missing_manifest_and_bad_volume_size(pack, tmp_path):
    result = run(pack, "build", tmp_path / "none.ini")
    assert result.returncode == 1 and "none.ini" in result.stderr
    manifest = write_manifest(tmp_path, BASIC_FILES)
    result = run(pack, "build", manifest, "-o", tmp_path / "out.exe", "--volume-size", "1.44M")
    assert result.returncode == 1 and "--volume-size" in result.stderr
    assert not (tmp_path / "out.exe").exists()


def test_language_name_the_stub_cannot_match_gives_a_warning(pack, tmp_path):
    manifest = write_manifest(tmp_path, BASIC_FILES + "[Language English]\ns0 = A\n"
                              "[Language Chinese(Simplified)]\ns0 = B\n[Language Chinese]\ns0 = C\n")
    result = run(pack, "build", manifest, "-o", tmp_path / "out.exe")
    assert result.returncode == 0, result.stderr
    warnings = [line for line in result.stderr.splitlines() if line.startswith("warning:")]
    assert len(warnings) == 1 and "Chinese(Simplified)" in warnings[0] and "setup.ini:9:" in warnings[0]
    assert inspect_json(pack, tmp_path / "out.exe")["languages"] == ["English", "Chinese(Simplified)", "Chinese"]


def test_inspect_refuses_files_that_are_not_packages(pack, tmp_path):
    plain = fake_stub(tmp_path / "plain.exe")
    result = run(pack, "inspect", plain)
    assert result.returncode == 1
    assert len(result.stderr.strip().splitlines()) == 1 and "not a Kavrin setup" in result.stderr
    assert run(pack, "inspect", tmp_path / "absent.exe").returncode == 1


def test_inspect_reports_a_damaged_package(pack, tmp_path):
    manifest = write_manifest(tmp_path, BASIC_FILES)
    out = tmp_path / "out.exe"
    assert run(pack, "build", manifest, "-o", out).returncode == 0
    data = bytearray(out.read_bytes())
    data[-80] ^= 0xFF  # inside the last file block
    out.write_bytes(bytes(data))
    result = run(pack, "inspect", out)
    assert result.returncode == 1
    assert "checksum" in result.stderr or "zlib" in result.stderr


def test_volumes_are_complete_packages(pack, tmp_path):
    manifest = write_manifest(tmp_path, BASIC_FILES + "big.bin = payload/big.bin\n")
    (tmp_path / "payload" / "big.bin").write_bytes(random.Random(5).randbytes(102400))
    out = tmp_path / "vol.exe"
    result = run(pack, "build", manifest, "-o", out, "--volume-size", "40K")
    assert result.returncode == 0, result.stderr
    volumes = [out] + sorted(tmp_path.glob("vol.exe.0*"))
    assert len(volumes) >= 3 and volumes[1].name == "vol.exe.002"
    assert all(v.stat().st_size <= 40 * 1024 for v in volumes)
    info = inspect_json(pack, out)
    assert info["valid"] and len(info["volumes"]) == len(volumes)
    assert all(v["accepted"] for v in info["volumes"])
    big = next(f for f in info["files"] if f["name"] == "big.bin")
    assert big["size"] == 102400 and big["blocks"] > 1
    assert info["flags"]["MultiVolume"]
    last = run(pack, "inspect", volumes[-1], "--json")
    assert json.loads(last.stdout)["flags"]["MultiVolume"] is False


@pytest.mark.parametrize("volume_size", ["40K", None])
def test_cd_setup_is_the_starter_and_volumes_from_001(pack, tmp_path, volume_size):
    # The relaunched copy reads OUT.001 on: the builder writes that layout itself.
    manifest = write_manifest(tmp_path, "RelaunchFromTemp = yes\n" + BASIC_FILES +
                              "big.bin = payload/big.bin\n")
    (tmp_path / "payload" / "big.bin").write_bytes(random.Random(5).randbytes(102400))
    out = tmp_path / "Setup.exe"
    args = ["--volume-size", volume_size] if volume_size else []
    result = run(pack, "build", manifest, "-o", out, *args)
    assert result.returncode == 0, result.stderr
    assert ("warning" in result.stderr) == (volume_size is None)
    starter = inspect_json(pack, out)
    assert starter["files"] == [] and starter["flags"]["RelaunchFromTemp"]
    assert not starter["flags"]["MultiVolume"]
    first = inspect_json(pack, tmp_path / "Setup.exe.001")
    assert first["valid"] and all(v["accepted"] for v in first["volumes"])
    assert {f["name"] for f in first["files"]} == {"Engine.exe", "readme.txt", "big.bin"}
    volumes = sorted(p.name for p in tmp_path.glob("Setup.exe.0*"))
    if volume_size:
        assert volumes[:2] == ["Setup.exe.001", "Setup.exe.002"] and len(first["volumes"]) >= 3
    else:
        assert volumes == ["Setup.exe.001"]


def test_foreign_engine_key_sets_its_flag(pack, tmp_path):
    manifest = write_manifest(tmp_path, "ForeignEngine = yes\n" + BASIC_FILES)
    result = run(pack, "build", manifest, "-o", tmp_path / "f.exe")
    assert result.returncode == 0, result.stderr
    assert inspect_json(pack, tmp_path / "f.exe")["flags"]["ForeignEngine"]
    plain = write_manifest(tmp_path, BASIC_FILES)
    assert run(pack, "build", plain, "-o", tmp_path / "p.exe").returncode == 0
    assert not inspect_json(pack, tmp_path / "p.exe")["flags"]["ForeignEngine"]


def test_cd_setup_with_a_web_section_is_refused(pack, tmp_path):
    manifest = write_manifest(tmp_path, "RelaunchFromTemp = yes\n" + BASIC_FILES +
                              "[Web]\nUrl = http://example.test/dl\n")
    result = run(pack, "build", manifest, "-o", tmp_path / "cd.exe")
    assert result.returncode == 1 and "RelaunchFromTemp" in result.stderr
    assert not list(tmp_path.glob("cd*.exe*"))


def test_web_stub_beside_the_full_setup(pack, tmp_path):
    manifest = write_manifest(tmp_path, "MakeAgent = yes\n" + BASIC_FILES + "[Update]\nAgentName = A.exe\n"
                              "[Web]\nUrl = http://example.test/dl\n"
                              "Token = WEB-TOKEN-1\nConfirmDownload = yes\nAlwaysDownload = yes\n")
    out = tmp_path / "full.exe"
    result = run(pack, "build", manifest, "-o", out)
    assert result.returncode == 0, result.stderr
    full = inspect_json(pack, out)
    web = inspect_json(pack, tmp_path / "full-web.exe")
    assert not full["flags"]["WebStub"] and web["flags"]["WebStub"]
    assert web["files"] == [] and web["blockCount"] == 3 and full["blockCount"] == 3
    assert full["web"]["WebToken"]["decoded"] == web["web"]["WebToken"]["decoded"] == "WEB-TOKEN-1"
    assert web["web"]["WebFileName"] == "full.exe"
    assert web["web"]["WebFileSize"] == str(out.stat().st_size)
    assert web["web"]["WebAlwaysDownload"] and web["flags"]["ConfirmDownload"]
    assert web["flags"]["MakeAgent"] and full["flags"]["MakeAgent"]  # the web stub builds the agent
    assert web["spaceTable"][0] == (tmp_path / "full-web.exe").stat().st_size  # the agent: stub + descriptor
    refused = run(pack, "build", manifest, "-o", tmp_path / "v.exe", "--volume-size", "1M")
    assert refused.returncode == 1 and not (tmp_path / "v.exe").exists()


def link_manifest(tmp_path, make_link):
    """A source folder data/ with one file and the link make_link puts into it."""
    manifest = write_manifest(tmp_path, BASIC_FILES + "data\\ = data\n")
    data = tmp_path / "data"
    (data / "real").mkdir(parents=True)
    (data / "real" / "file.txt").write_text("inside\n")
    (tmp_path / "outside.txt").write_text("secret\n")
    make_link(data)
    return manifest


@pytest.mark.parametrize("make_link,packed", [
    (lambda d: (d / "alias.txt").symlink_to(d / "real" / "file.txt"), "data\\alias.txt"),
    (lambda d: (d / "again").symlink_to("real"), "data\\again\\file.txt"),
], ids=["file-inside", "folder-inside"])
def test_links_that_stay_inside_the_source_folder_are_packed(pack, tmp_path, make_link, packed):
    manifest = link_manifest(tmp_path, make_link)
    result = run(pack, "build", manifest, "-o", tmp_path / "out.exe")
    assert result.returncode == 0, result.stderr
    files = {f["name"]: f["size"] for f in inspect_json(pack, tmp_path / "out.exe")["files"]}
    assert files[packed] == len("inside\n") and files["data\\real\\file.txt"] == len("inside\n")


@pytest.mark.parametrize("make_link,message", [
    (lambda d: (d / "leak.txt").symlink_to(d.parent / "outside.txt"), "outside the source folder"),
    (lambda d: (d / "up").symlink_to(".."), "outside the source folder"),
    (lambda d: (d / "real" / "loop").symlink_to(".."), "a loop"),
    (lambda d: (d / "gone.txt").symlink_to(d / "missing.txt"), "to nothing"),
], ids=["file-outside", "folder-outside", "loop", "dangling"])
def test_links_that_leave_the_source_folder_are_refused(pack, tmp_path, make_link, message):
    manifest = link_manifest(tmp_path, make_link)
    result = run(pack, "build", manifest, "-o", tmp_path / "out.exe")
    assert result.returncode == 1 and message in result.stderr, result.stderr
    link = next(p for p in (tmp_path / "data").rglob("*") if p.is_symlink())
    assert link.name in result.stderr
    assert not (tmp_path / "out.exe").exists()


def test_web_stub_named_like_the_setup_gets_a_warning(pack, tmp_path):
    body = BASIC_FILES + "[Web]\nUrl = https://example.test/dl\nStubOutput = web/Setup.exe\n"
    (tmp_path / "web").mkdir()
    manifest = write_manifest(tmp_path, body)
    result = run(pack, "build", manifest, "-o", tmp_path / "Setup.exe")
    assert result.returncode == 0 and "warning" in result.stderr and "Setup.exe" in result.stderr
    other = run(pack, "build", manifest, "-o", tmp_path / "Full.exe")
    assert other.returncode == 0 and "warning" not in other.stderr


@pytest.mark.skipif(not shutil.which("osslsigncode") or not shutil.which("openssl"),
                    reason="osslsigncode or openssl missing")
def test_signed_setup_inspects_and_checksums_as_before(pack, tmp_path):
    manifest = write_manifest(tmp_path, BASIC_FILES)
    out = tmp_path / "ready.exe"
    assert run(pack, "build", manifest, "-o", out, "--sign-ready").returncode == 0
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Kavrin Test", "-keyout", tmp_path / "key.pem",
                    "-out", tmp_path / "cert.pem", "-addext", "extendedKeyUsage=codeSigning"],
                   check=True, capture_output=True)
    signed = tmp_path / "signed.exe"
    sign = subprocess.run(["osslsigncode", "sign", "-certs", tmp_path / "cert.pem", "-key",
                           tmp_path / "key.pem", "-h", "sha256", "-in", out, "-out", signed],
                          capture_output=True, text=True)
    if sign.returncode != 0:
        pytest.skip("osslsigncode cannot sign the fake stub: " + sign.stdout + sign.stderr)
    assert signed.stat().st_size > out.stat().st_size
    before, after = inspect_json(pack, out), inspect_json(pack, signed)
    assert before["signReady"] and after["valid"]
    assert after["checksum"] == before["checksum"] and after["checksum"]["accepted"]
    for key in ("files", "runEntry", "languages", "flags", "spaceTable"):
        assert after[key] == before[key]
    # Without --sign-ready the signature hides the trailer.
    plain = tmp_path / "plain.exe"
    assert run(pack, "build", manifest, "-o", plain).returncode == 0
    plain_signed = tmp_path / "plain-signed.exe"
    subprocess.run(["osslsigncode", "sign", "-certs", tmp_path / "cert.pem", "-key", tmp_path / "key.pem",
                    "-h", "sha256", "-in", plain, "-out", plain_signed], check=True, capture_output=True)
    assert run(pack, "inspect", plain_signed).returncode == 1


def test_tokens_round_trip(pack):
    encoded = run(pack, "token", "encode", "Product-Token 7")
    assert encoded.returncode == 0
    text = encoded.stdout.strip()
    assert text != run(pack, "token", "encode", "Product-Token 7").stdout.strip()
    decoded = run(pack, "token", "decode", text)
    assert decoded.returncode == 0 and decoded.stdout.strip() == "Product-Token 7"
    bad = run(pack, "token", "decode", "ABCDEFGH")
    assert bad.returncode == 1 and "not a valid scrambled token" in bad.stderr


def test_inform_file_layout(pack, tmp_path):
    content = tmp_path / "notice.rtf"
    content.write_bytes(b"{\\rtf1 News | with a bar}")
    out = tmp_path / "news.inform"
    result = run(pack, "inform", "--token", "PRODUCT-9", "--content", content, "-o", out,
                 "--field2", "a", "--field3", "b")
    assert result.returncode == 0, result.stderr
    text = out.read_bytes()
    assert text.startswith(b"|")
    _, token, a, b, rest = text.split(b"|", 4)
    assert (a, b, rest) == (b"a", b"b", b"{\\rtf1 News | with a bar}")
    assert run(pack, "token", "decode", token.decode()).stdout.strip() == "PRODUCT-9"
    scrambled = tmp_path / "news2.inform"
    assert run(pack, "inform", "--token", "PRODUCT-9", "--content", content, "-o", scrambled,
               "--scrambled").returncode == 0
    assert scrambled.read_bytes().startswith(b"Scrambled=01")
    missing = run(pack, "inform", "--token", "X", "--content", tmp_path / "none", "-o", tmp_path / "x")
    assert missing.returncode == 1 and not (tmp_path / "x").exists()
