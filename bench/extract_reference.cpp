// The fastest extraction of a Kavrin package this Windows (or wine64) allows: no
// window, no progress, no checksum. The package is read in 1 MiB pieces, each file
// block inflated with the same zlib the stub links, each file written with one
// open, its writes and one close, its date set; then every file and folder written
// is removed again, as a setup run removes its temporary folder.
// Usage: extract_reference PACKAGE [DESTFOLDER]   (exit 0 when every block was written;
// the folder defaults to kavrin_reference in the temporary folder, where setups extract)
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD ReadSize = 1 << 20;

// Sequential reader over the package in 1 MiB pieces.
struct Reader {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(ReadSize);
  DWORD have = 0, used = 0;

  bool Fill() {
    used = 0;
    return ReadFile(file, buffer.data(), ReadSize, &have, nullptr) && have > 0;
  }
  // Copies count bytes into out.
  bool Take(void* out, std::size_t count) {
    auto* to = static_cast<unsigned char*>(out);
    while (count) {
      if (used == have && !Fill()) return false;
      const std::size_t step = count < have - used ? count : have - used;
      std::memcpy(to, buffer.data() + used, step);
      used += static_cast<DWORD>(step);
      to += step;
      count -= step;
    }
    return true;
  }
};

bool Inflate(Reader& in, std::size_t stored, std::vector<unsigned char>& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  out.resize(out.capacity() > 0 ? out.capacity() : (1 << 22));
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      if (stored == 0) break;
      if (in.used == in.have && !in.Fill()) break;
      const std::size_t step = stored < in.have - in.used ? stored : in.have - in.used;
      stream.next_in = in.buffer.data() + in.used;
      stream.avail_in = static_cast<uInt>(step);
      in.used += static_cast<DWORD>(step);
      stored -= step;
    }
    if (stream.total_out == out.size()) out.resize(out.size() * 2);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
  }
  out.resize(stream.total_out);
  inflateEnd(&stream);
  // Skip whatever is left of the stored block.
  std::vector<unsigned char> rest(stored);
  return status == Z_STREAM_END && (stored == 0 || in.Take(rest.data(), stored));
}

// Each folder is made once; the list keeps them in the order made, for the removal.
void MakeFolders(const std::string& dest, const std::string& name, std::set<std::string>& known,
                 std::vector<std::string>& folders) {
  for (std::size_t cut = name.find('\\'); cut != std::string::npos;
       cut = name.find('\\', cut + 1)) {
    const std::string folder = dest + "\\" + name.substr(0, cut);
    if (known.insert(folder).second && CreateDirectoryA(folder.c_str(), nullptr))
      folders.push_back(folder);
  }
}

void SetDate(HANDLE file, std::uint32_t dos) {
  FILETIME local, utc;
  if (dos && DosDateTimeToFileTime(HIWORD(dos), LOWORD(dos), &local) &&
      LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(file, nullptr, nullptr, &utc);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: extract_reference PACKAGE [DESTFOLDER]\n");
    return 2;
  }
  char temp[MAX_PATH + 1] = "";
  GetTempPathA(sizeof temp, temp);
  const std::string dest = argc == 3 ? argv[2] : std::string(temp) + "kavrin_reference";
  Reader in;
  in.file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in.file == INVALID_HANDLE_VALUE) return 1;
  LARGE_INTEGER size;
  GetFileSizeEx(in.file, &size);
  unsigned char trailer[74];
  LARGE_INTEGER at;
  at.QuadPart = size.QuadPart - 74;
  DWORD got = 0;
  SetFilePointerEx(in.file, at, nullptr, FILE_BEGIN);
  if (!ReadFile(in.file, trailer, 74, &got, nullptr) || got != 74) return 1;
  std::uint32_t start;
  std::memcpy(&start, trailer + 4, 4);
  const int descriptors = trailer[1] ? trailer[1] : 2;
  const std::int64_t end = size.QuadPart - 74;
  at.QuadPart = start;
  SetFilePointerEx(in.file, at, nullptr, FILE_BEGIN);

  CreateDirectoryA(dest.c_str(), nullptr);
  std::vector<std::string> files, folders;
  std::set<std::string> known;
  std::vector<unsigned char> data;
  data.reserve(1 << 22);
  HANDLE out = INVALID_HANDLE_VALUE;
  std::uint32_t outDate = 0;
  std::string outName;
  std::int64_t position = start;
  int counter = 0;
  bool ok = true;
  while (ok && end - position > 0) {
    std::int32_t stored = 0;
    if (!in.Take(&stored, 4)) break;
    const std::size_t n = static_cast<std::size_t>(stored < 0 ? -static_cast<std::int64_t>(stored)
                                                              : stored);
    position += 4 + static_cast<std::int64_t>(n);
    if (++counter <= descriptors || stored <= 0) {
      data.resize(n);
      ok = in.Take(data.data(), n);
      if (counter <= descriptors) continue;
    } else {
      ok = Inflate(in, n, data);
    }
    const auto* zero = static_cast<unsigned char*>(std::memchr(data.data(), 0, data.size()));
    if (!ok || !zero || zero == data.data()) continue;
    // Header: separator, name (run marker cut), separator, DOS date, separator.
    const std::string header(reinterpret_cast<const char*>(data.data()),
                             reinterpret_cast<const char*>(zero));
    const char separator = header[0];
    const std::size_t nameEnd = header.find(separator, 1);
    std::string name = header.substr(1, nameEnd - 1);
    name = name.substr(0, name.find('*'));
    const std::uint32_t date =
        static_cast<std::uint32_t>(std::strtoul(header.c_str() + nameEnd + 1, nullptr, 10));
    const DWORD length = static_cast<DWORD>(data.data() + data.size() - zero - 1);
    if (name != outName) {
      if (out != INVALID_HANDLE_VALUE) SetDate(out, outDate), CloseHandle(out);
      MakeFolders(dest, name, known, folders);
      const std::string path = dest + "\\" + name;
      out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
      if (out == INVALID_HANDLE_VALUE) return 1;
      files.push_back(path);
      outName = name;
    }
    outDate = date;
    DWORD written = 0;
    ok = WriteFile(out, zero + 1, length, &written, nullptr) && written == length;
  }
  if (out != INVALID_HANDLE_VALUE) SetDate(out, outDate), CloseHandle(out);
  CloseHandle(in.file);
  // Each file goes with one open and one close (deleted when its handle closes), the
  // cheapest removal this system offers; by name where that open is refused.
  for (const std::string& file : files) {
    HANDLE gone = CreateFileA(file.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (gone != INVALID_HANDLE_VALUE) {
      CloseHandle(gone);
    } else {
      DeleteFileA(file.c_str());
    }
  }
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
    RemoveDirectoryA(folder->c_str());
  RemoveDirectoryA(dest.c_str());
  std::printf("files=%u\n", static_cast<unsigned>(files.size()));
  return ok ? 0 : 1;
}
