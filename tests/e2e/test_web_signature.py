"""A web stub that pins its setup's signer: the setup file (downloaded from nginx) runs only
when WinTrust accepts its Authenticode signature and the signer's key is pinned. A refused
file shows "Bad signature" with its name, is deleted, runs nothing, and the stub ends with
214. A stub without a pin runs an unsigned setup as before."""
import pytest

from setup_support import SetupRun
from signing_support import flip_byte, needs_signing_tools, signers  # noqa: F401  fixture
from test_web_stub import ENGINE_EXIT, build_web, download_traces

BAD_SIGNATURE = 214

pytestmark = needs_signing_tools


def signed_setup(signers, full, how):
    """The full setup as the case wants it on the server."""
    signed = full.with_name("Signed.exe")
    if how == "vendor":
        return signers["vendor"].sign(full, signed)
    if how == "other":
        return signers["other"].sign(full, signed)
    if how == "changed":
        signers["vendor"].sign(full, signed)
        flip_byte(signed, full.stat().st_size // 2)  # inside the package, before the signature
        return signed
    return full  # unsigned


# how the setup is signed, whether the stub pins the vendor, exit code
CASES = [
    ("vendor", True, ENGINE_EXIT),
    ("changed", True, BAD_SIGNATURE),
    ("unsigned", True, BAD_SIGNATURE),
    ("other", True, BAD_SIGNATURE),
    ("unsigned", False, ENGINE_EXIT),
]


@pytest.mark.parametrize("how,pinned,expected", CASES,
                         ids=["signed-pinned", "byte-changed", "unsigned", "other-cert", "no-pin"])
def test_setup_runs_only_with_a_pinned_signer(pack, build_dir, tmp_path, nginx_server, wine,
                                             signers, how, pinned, expected):
    extra = f"SignerPin = {signers['vendor'].pin}\n" if pinned else ""
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"), web_extra=extra,
                           sign_ready=True)
    nginx_server.put("dl/Full.exe", signed_setup(signers, full, how).read_bytes())
    setup_run = SetupRun(wine, build_dir, tmp_path)
    before = download_traces(wine)

    code = setup_run.run(stub, answers=None if expected == ENGINE_EXIT else "ok")

    assert code == expected
    assert download_traces(wine) == before  # downloaded, then deleted either way
    boxes = setup_run.box_lines()
    if expected == ENGINE_EXIT:
        assert setup_run.recorded() is not None
        assert boxes == []
    else:
        assert setup_run.recorded() is None, "a refused setup ran"
        assert not (setup_run.dest / "readme.txt").exists()
        assert len(boxes) == 1 and "Bad signature" in boxes[0] and "Full.exe" in boxes[0], boxes


def test_https_only_stub_refuses_an_http_address(pack, build_dir, tmp_path, nginx_server, wine):
    """RequireHttps: an http:// address is never fetched."""
    full, stub = build_web(pack, build_dir, tmp_path, nginx_server.url("dl"),
                           web_extra="RequireHttps = yes\n")
    nginx_server.put("dl/Full.exe", full.read_bytes())
    setup_run = SetupRun(wine, build_dir, tmp_path)
    assert setup_run.run(stub, answers="ok") == 210
    assert [r for r in nginx_server.requests() if r[1] == "/dl/Full.exe"] == []
    assert setup_run.recorded() is None
    boxes = setup_run.box_lines()
    assert len(boxes) == 1 and "https only" in boxes[0]
