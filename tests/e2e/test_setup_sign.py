"""A setup built sign-ready and then signed with osslsigncode: the certificate
table follows the package, the stub finds its trailer through the package end
position in the DOS header, extracts, runs the engine and passes its exit code on."""
import os
import shutil
import subprocess

import pytest

from setup_support import SetupRun, make_payload, manifest

CHECKSUM_FAILED = 201

pytestmark = pytest.mark.skipif(not shutil.which("osslsigncode") or not shutil.which("openssl"),
                                reason="osslsigncode or openssl missing")


def sign(unsigned, signed, folder):
    """Signs with a throw-away self-signed code-signing certificate."""
    key, cert = folder / "key.pem", folder / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test",
                    "-days", "2", "-keyout", key, "-out", cert,
                    "-addext", "extendedKeyUsage=codeSigning"],
                   check=True, capture_output=True, timeout=60)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                    "-in", unsigned, "-out", signed], check=True, capture_output=True, timeout=60)
    return signed


@pytest.mark.parametrize("volume_size", [None, "1000000"], ids=["single", "volumes"])
def test_signed_setup_extracts_runs_and_passes_the_exit_code(wine, build_dir, pack, tmp_path,
                                                             volume_size):
    payload = tmp_path / "payload"
    files = make_payload(payload)
    extra = ()
    if volume_size:
        noise = os.urandom(1500000)
        (payload / "data" / "noise.bin").write_bytes(noise)
        files["data\\noise.bin"] = (noise, None)
        extra = ("--volume-size", volume_size)
    ready = pack(manifest(build_dir, payload, run="Engine.exe*/S /EXIT=3010"),
                 tmp_path / "out" / "Setup.exe", "--sign-ready", *extra)
    signed = sign(ready, tmp_path / "out" / "Signed.exe", tmp_path)
    if volume_size:
        # The signed file is the first volume; its followers keep the base name.
        for volume in ready.parent.glob("Setup.exe.0*"):
            volume.rename(signed.with_name("Signed.exe" + volume.name[len("Setup.exe"):]))
        assert signed.with_name("Signed.exe.002").exists()
    # The certificate table now follows the package.
    assert signed.stat().st_size > ready.stat().st_size
    ready.unlink()

    setup_run = SetupRun(wine, build_dir, tmp_path)
    assert setup_run.run(signed, "/hide") == 3010
    assert setup_run.box_lines() == []
    seen = setup_run.recorded()
    assert seen is not None, "the engine did not run"
    assert seen["ATOM"] == "1"
    listed = {entry.split("|")[0]: entry.split("|")[1:] for entry in seen["FILE"]}
    for name, (content, date) in files.items():
        assert listed[name][0] == str(len(content)), name
        if date is not None:
            assert listed[name][1] == str(date), name
        assert (setup_run.dest / name.replace("\\", "/")).read_bytes() == content
    assert not setup_run.linux_path(seen["FOLDER"]).exists()


def test_signed_file_damaged_after_signing_is_refused(wine, build_dir, pack, tmp_path):
    payload = tmp_path / "payload"
    make_payload(payload)
    ready = pack(manifest(build_dir, payload), tmp_path / "out" / "Setup.exe", "--sign-ready")
    signed = sign(ready, tmp_path / "out" / "Signed.exe", tmp_path)
    # One byte of the package changed: the checksum (still read through the DOS
    # header's end position) refuses it.
    data = bytearray(signed.read_bytes())
    data[ready.stat().st_size - 200] ^= 0xFF
    signed.write_bytes(bytes(data))
    setup_run = SetupRun(wine, build_dir, tmp_path)
    assert setup_run.run(signed, "/hide", answers="ok") == CHECKSUM_FAILED
    assert len(setup_run.box_lines()) == 1
    assert setup_run.recorded() is None


def security_entry(image):
    """(file offset, size) of a PE image's certificate table entry."""
    import struct
    nt = struct.unpack_from("<I", image, 0x3C)[0]
    magic = struct.unpack_from("<H", image, nt + 24)[0]
    directories = nt + 24 + (112 if magic == 0x20B else 96)
    return struct.unpack_from("<II", image, directories + 4 * 8)


def test_agent_built_from_a_signed_setup_has_no_certificate_entry(wine, build_dir, pack, tmp_path):
    """The agent is the stub and descriptor cut before the package's end: a certificate
    table entry copied along would point past the agent's own end."""
    payload = tmp_path / "payload"
    make_payload(payload)
    ready = pack(manifest(build_dir, payload, setup_extra="MakeAgent = yes",
                          extra_files="[Update]\nAgentName = Agent.exe\n"),
                 tmp_path / "out" / "Setup.exe", "--sign-ready")
    signed = sign(ready, tmp_path / "out" / "Signed.exe", tmp_path)
    assert security_entry(signed.read_bytes())[1] > 0
    setup_run = SetupRun(wine, build_dir, tmp_path)
    assert setup_run.run(signed, "/hide") == 0
    agent = (setup_run.dest / "Agent.exe").read_bytes()
    assert security_entry(agent) == (0, 0)
    assert agent[-74 + 69] == 1  # IsAgent
    assert len(agent) < ready.stat().st_size
