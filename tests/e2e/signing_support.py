"""Throw-away code-signing certificates for the authenticity scenarios: a vendor's and an
attacker's, each self-signed with extendedKeyUsage codeSigning, and signing with
osslsigncode. The pin of a certificate is computed here with openssl alone, so the
scenarios hold kavrin-pack's and the stub's fingerprints against an outside answer.

    signer = Signer.create(folder, "Vendor")
    signer.sign(ready_exe, signed_exe)
    signer.pin  # SHA-256 of the certificate's SubjectPublicKeyInfo, hex
"""
import hashlib
import shutil
import subprocess

import pytest

needs_signing_tools = pytest.mark.skipif(
    not shutil.which("osslsigncode") or not shutil.which("openssl"),
    reason="osslsigncode or openssl missing")


def _run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], check=True, capture_output=True, timeout=60,
                          **kwargs)


class Signer:
    def __init__(self, key, cert, pin):
        self.key, self.cert, self.pin = key, cert, pin

    @classmethod
    def create(cls, folder, name):
        folder.mkdir(parents=True, exist_ok=True)
        key, cert = folder / f"{name}.key.pem", folder / f"{name}.cert.pem"
        _run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}",
             "-days", "2", "-keyout", key, "-out", cert,
             "-addext", "extendedKeyUsage=codeSigning")
        public = _run("openssl", "x509", "-in", cert, "-pubkey", "-noout").stdout
        der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"], input=public,
                             check=True, capture_output=True, timeout=60).stdout
        return cls(key, cert, hashlib.sha256(der).hexdigest())

    def sign(self, unsigned, signed):
        """osslsigncode with SHA-256; the certificate table follows the package."""
        signed.unlink(missing_ok=True)
        _run("osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-h", "sha256",
             "-in", unsigned, "-out", signed)
        return signed


def flip_byte(path, offset):
    """Changes one byte of path (negative offsets count from the end)."""
    data = bytearray(path.read_bytes())
    data[offset] ^= 0x01
    path.write_bytes(bytes(data))


@pytest.fixture(scope="session")
def signers(tmp_path_factory):
    """The vendor's and an attacker's certificate, made once per session."""
    folder = tmp_path_factory.mktemp("signers")
    return {"vendor": Signer.create(folder, "Vendor"), "other": Signer.create(folder, "Attacker")}
