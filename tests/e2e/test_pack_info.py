"""kavrin-pack info: the size and SHA-256 of the UPDATE and INFORM files written into
an INFO file in place (other lines kept, CR LF lines, created when missing), and the
errors that leave the INFO file as it was. Needs only the host build."""
import hashlib
import os

import pytest

from test_pack_cli import pack, run  # noqa: F401  the built kavrin-pack, and running it


def files(folder):
    update = folder / "ProductSetup-102.exe"
    update.write_bytes(os.urandom(70000) + b"MZ" * 5)
    inform = folder / "news.inform"
    inform.write_bytes(b"|token|a|b|{\\rtf1 News}")
    return update, inform


def measured(path):
    data = path.read_bytes()
    return str(len(data)), hashlib.sha256(data).hexdigest()


VENDOR_INFO = (
    "; Product 10.2 - published by the release script\n"
    "[NewSetup]\n"
    "DownloadURL_UPDATE=https://downloads.example.com/product\n"
    "NameOfUpdateFile=ProductSetup-102.exe\n"
    "sizeofupdatefile = 12345\n"
    "; the hash is added below\n"
    "VersionNew=102\n"
    "\n"
    "[General]\n"
    "AutoInform=1\n"
    "\n"
    "[Custom]\n"
    "SizeOfUpdateFile=keep me\n"
)


def test_values_written_and_other_lines_kept(pack, tmp_path):
    update, inform = files(tmp_path)
    info = tmp_path / "Product.info"
    info.write_bytes(VENDOR_INFO.encode())
    size, sha = measured(update)
    isize, isha = measured(inform)

    result = run(pack, "info", info, "--update", update, "--inform", inform)
    assert result.returncode == 0, result.stderr
    expected = (
        "; Product 10.2 - published by the release script\r\n"
        "[NewSetup]\r\n"
        "DownloadURL_UPDATE=https://downloads.example.com/product\r\n"
        "NameOfUpdateFile=ProductSetup-102.exe\r\n"
        f"sizeofupdatefile = {size}\r\n"           # replaced where it was, as written
        "; the hash is added below\r\n"
        "VersionNew=102\r\n"
        f"Sha256OfUpdateFile={sha}\r\n"             # added at the end of its section
        "\r\n"
        "[General]\r\n"
        "AutoInform=1\r\n"
        "\r\n"
        "[Custom]\r\n"
        "SizeOfUpdateFile=keep me\r\n"               # another section's key of that name
        "\r\n"
        "[AutoInform]\r\n"                           # a missing section is added
        f"SizeOfInformFile={isize}\r\n"
        f"Sha256OfInformFile={isha}\r\n"
    )
    assert info.read_bytes().decode() == expected
    assert len(sha) == 64 and sha == sha.lower()
    assert f"NewSetup/Sha256OfUpdateFile={sha}" in result.stdout

    # A new release of the file: the same lines change again, nothing is added twice.
    update.write_bytes(b"smaller")
    assert run(pack, "info", info, "--update", update).returncode == 0
    size2, sha2 = measured(update)
    again = expected.replace(f"= {size}\r\n", f"= {size2}\r\n").replace(sha, sha2)
    assert info.read_bytes().decode() == again
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(
        ["Product.info", update.name, inform.name])  # no temporary file left


def test_missing_info_file_is_created(pack, tmp_path):
    _, inform = files(tmp_path)
    info = tmp_path / "new.info"
    assert run(pack, "info", info, "--inform", inform).returncode == 0
    isize, isha = measured(inform)
    assert info.read_bytes() == (
        f"[AutoInform]\r\nSizeOfInformFile={isize}\r\nSha256OfInformFile={isha}\r\n").encode()


@pytest.mark.parametrize("case", ["missing update", "missing inform", "info is a folder", "no file given"])
def test_errors_leave_the_info_file_alone(pack, tmp_path, case):
    update, inform = files(tmp_path)
    info = tmp_path / "Product.info"
    info.write_bytes(VENDOR_INFO.encode())
    args = {
        "missing update": [info, "--update", tmp_path / "none.exe", "--inform", inform],
        "missing inform": [info, "--update", update, "--inform", tmp_path / "none.inform"],
        "info is a folder": [tmp_path, "--update", update],
        "no file given": [info],
    }[case]
    result = run(pack, "info", *args)
    assert result.returncode == 1
    assert result.stderr.startswith("error: ")
    assert "=" not in result.stdout
    assert info.read_bytes() == VENDOR_INFO.encode()
    assert not list(tmp_path.glob("*.kavrin-part"))
