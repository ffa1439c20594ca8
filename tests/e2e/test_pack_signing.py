"""kavrin-pack's side of authenticity: the signer pin of a certificate or a signed setup
(held against openssl's own answer), INFO signing keys and signatures (verified by
openssl), and the manifest keys that store pins, the INFO key and https-only."""
import json
import os
import stat
import subprocess

import pytest

from signing_support import needs_signing_tools, signers  # noqa: F401  fixture
from test_pack_cli import BASIC_FILES, inspect_json, pack, run, write_manifest  # noqa: F401

pytestmark = needs_signing_tools

PIN_A = "3d1e8c3a6b2f4e5d7c8b9a0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445"
PIN_B = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"


def test_pin_of_certificate_and_of_signed_setup_is_openssls_key_hash(pack, tmp_path, signers):
    vendor = signers["vendor"]
    manifest = write_manifest(tmp_path, BASIC_FILES)
    assert run(pack, "build", manifest, "-o", tmp_path / "Setup.exe", "--sign-ready").returncode == 0
    signed = vendor.sign(tmp_path / "Setup.exe", tmp_path / "Signed.exe")
    der = tmp_path / "cert.der"
    subprocess.run(["openssl", "x509", "-in", vendor.cert, "-outform", "DER", "-out", der], check=True)
    for source in (vendor.cert, der, signed):
        result = run(pack, "pin", source)
        assert result.returncode == 0, result.stderr
        assert result.stdout.strip() == vendor.pin, source
    assert run(pack, "pin", signers["other"].cert).stdout.strip() == signers["other"].pin


@pytest.mark.parametrize("content,message", [
    ("unsigned", "no Authenticode signature"),
    (b"-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", "no certificate"),
    (b"\x30\x03\x02\x01\x01", "not a certificate"),
    (b"", "cannot read"),
], ids=["unsigned-exe", "pem-without-certificate", "der-no-certificate", "empty"])
def test_pin_refuses_what_holds_no_signer(pack, tmp_path, content, message):
    target = tmp_path / "input"
    if content == "unsigned":
        manifest = write_manifest(tmp_path, BASIC_FILES)
        run(pack, "build", manifest, "-o", target)
    else:
        target.write_bytes(content)
    result = run(pack, "pin", target)
    assert result.returncode == 1 and message in result.stderr, result.stderr
    assert result.stdout == ""


def test_keygen_and_signed_info_verify_with_openssl(pack, tmp_path):
    key = tmp_path / "info-key.pem"
    result = run(pack, "keygen", key)
    assert result.returncode == 0, result.stderr
    public = tmp_path / "info-key.pub.pem"
    assert stat.S_IMODE(os.stat(key).st_mode) == 0o600
    assert b"BEGIN EC PRIVATE KEY" in key.read_bytes() and b"BEGIN PUBLIC KEY" in public.read_bytes()
    # openssl reads both as P-256 keys.
    text = subprocess.run(["openssl", "pkey", "-pubin", "-in", public, "-text", "-noout"],
                          capture_output=True, text=True, check=True).stdout
    assert "prime256v1" in text or "P-256" in text
    # An existing key is never overwritten.
    before = key.read_bytes()
    assert run(pack, "keygen", key).returncode == 1
    assert key.read_bytes() == before

    update = tmp_path / "Update.exe"
    update.write_bytes(b"update" * 1000)
    info = tmp_path / "Product.info"
    info.write_bytes(b"[NewSetup]\r\nVersionNew=200\r\n")
    result = run(pack, "info", info, "--update", update, "--sign", key)
    assert result.returncode == 0, result.stderr
    signature = tmp_path / "Product.info.sig"
    verify = ["openssl", "dgst", "-sha256", "-verify", public, "-signature", signature, info]
    assert subprocess.run(verify, capture_output=True).returncode == 0
    assert b"Sha256OfUpdateFile" in info.read_bytes()  # the signature covers the final bytes
    info.write_bytes(info.read_bytes().replace(b"200", b"201"))
    assert subprocess.run(verify, capture_output=True).returncode != 0

    # A key openssl made is taken too; a public key is not a signing key.
    openssl_key = tmp_path / "openssl.pem"
    subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-out", openssl_key], check=True, capture_output=True)
    assert run(pack, "info", info, "--update", update, "--sign", openssl_key).returncode == 0
    result = run(pack, "info", info, "--update", update, "--sign", public)
    assert result.returncode == 1 and "no ECDSA P-256 private key" in result.stderr


def test_manifest_keys_are_stored_and_shown(pack, tmp_path):
    key = tmp_path / "k.pem"
    run(pack, "keygen", key)
    manifest = write_manifest(tmp_path, BASIC_FILES + (
        "[Update]\nInfoUrl = https://u.test/info\nInfoFileName = P.info\n"
        f"SignerPin = {PIN_A.upper()}, {PIN_B}\nInfoKey = k.pub.pem\nRequireHttps = yes\n"
        f"[Web]\nUrl = https://u.test/dl\nSignerPin = {PIN_B}\nRequireHttps = yes\n"))
    result = run(pack, "build", manifest, "-o", tmp_path / "Setup.exe")
    assert result.returncode == 0, result.stderr
    assert "warning" not in result.stderr
    for setup in (tmp_path / "Setup.exe", tmp_path / "Setup-web.exe"):
        report = inspect_json(pack, setup)
        assert report["update"]["SignerPin"] == [PIN_A, PIN_B]
        assert report["update"]["RequireHttps"] is True
        assert len(report["update"]["InfoKey"]) == 128
        assert report["web"]["SignerPin"] == [PIN_B]
        assert report["web"]["RequireHttps"] is True
    # The key field is the public key's X and Y as openssl prints them.
    text = subprocess.run(["openssl", "pkey", "-pubin", "-in", tmp_path / "k.pub.pem", "-text",
                           "-noout"], capture_output=True, text=True, check=True).stdout
    hex_digits = "".join(c for c in text.split("pub:")[1].split("ASN1")[0] if c in "0123456789abcdef")
    assert report["update"]["InfoKey"] == hex_digits[2:]  # without the 04 of an uncompressed point
    shown = run(pack, "inspect", tmp_path / "Setup.exe").stdout
    assert f"SignerPin={PIN_A}" in shown and PIN_B in shown and "RequireHttps=yes" in shown


def test_package_without_the_new_keys_is_unchanged(pack, tmp_path):
    """Trailing fields are written only when set: "RequireHttps = no" builds the same bytes."""
    body = BASIC_FILES + "[Update]\nInfoUrl = https://u.test/info\nInfoFileName = P.info\n"
    plain = write_manifest(tmp_path, body)
    assert run(pack, "build", plain, "-o", tmp_path / "a.exe").returncode == 0
    with_no = write_manifest(tmp_path, body + "RequireHttps = no\n")
    assert run(pack, "build", with_no, "-o", tmp_path / "b.exe").returncode == 0
    assert (tmp_path / "a.exe").read_bytes() == (tmp_path / "b.exe").read_bytes()
    report = inspect_json(pack, tmp_path / "a.exe")
    assert report["update"]["SignerPin"] == [] and report["update"]["InfoKey"] is None


@pytest.mark.parametrize("body,message", [
    (f"[Update]\nSignerPin = {PIN_A[:-1]}\n", "setup.ini:8: SignerPin:"),
    ("[Update]\nSignerPin = \n", "SignerPin: an empty fingerprint"),
    (f"[Web]\nUrl = https://u.test\nSignerPin = {PIN_A},zz\n", "is no hex digit"),
    ("[Update]\nInfoKey = missing.pem\n", "missing.pem: no such file"),
    ("[Update]\nInfoKey = payload/readme.txt\n", "not an ECDSA P-256 public key"),
    ("[Update]\nRequireHttps = maybe\n", "RequireHttps must be yes or no"),
], ids=["short-pin", "empty-pin", "bad-digit", "missing-key", "not-a-key", "bad-flag"])
def test_bad_authenticity_keys_are_refused(pack, tmp_path, body, message):
    manifest = write_manifest(tmp_path, BASIC_FILES + body)
    result = run(pack, "build", manifest, "-o", tmp_path / "Setup.exe")
    assert result.returncode == 1 and message in result.stderr, result.stderr
    assert not (tmp_path / "Setup.exe").exists()


def test_http_without_pin_warns(pack, tmp_path):
    manifest = write_manifest(tmp_path, BASIC_FILES + (
        "[Update]\nInfoUrl = http://u.test/info\n[Web]\nUrl = http://u.test/dl\n"))
    result = run(pack, "build", manifest, "-o", tmp_path / "Setup.exe")
    assert result.returncode == 0
    assert "[Update] InfoUrl is http://" in result.stderr
    assert "[Web] Url is http://" in result.stderr
