// kavrin-pack bench: throughput of the package checksum and of the builder over one
// file, each beside a reference measured in the same run (a plain sequential read of
// the file; zlib's own compress of the same data). bench/pack_throughput drives it.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>

#include "commands.h"
#include "package/blocks.h"
#include "package/checksum.h"
#include "package/package_writer.h"

namespace kv::pack {

namespace {

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best times of a measurement and its reference, taken in turns so that a busy
// machine slows both alike.
void BestInTurns(int runs, const std::function<void()>& subject, const std::function<void()>& reference,
                 double& subjectBest, double& referenceBest) {
  subjectBest = referenceBest = 1e300;
  for (int i = 0; i < runs; ++i) {
    referenceBest = std::min(referenceBest, Seconds(reference));
    subjectBest = std::min(subjectBest, Seconds(subject));
  }
}

std::string Slurp(const std::string& path) {
  std::string data;
  ReadHandle file = OpenForReading(path);
  if (file) {
    data = ReadSourceBytes(SourceOverFile(file), 0, ReadHandleSize(file));
    CloseReading(file);
  }
  return data;
}

}  // namespace

int BenchCommand(const std::string& path, const std::string& stubPath, int runs) {
  const std::string data = Slurp(path);
  const std::string stub = Slurp(stubPath);
  if (data.empty() || !IsPEImage(stub)) {
    std::cerr << "error: bench needs a non-empty FILE and a stub with the PE layout\n";
    return 1;
  }
  const double mib = data.size() / 1048576.0;
  volatile std::uint64_t sink = 0;

  // Reference 1: read the file sequentially in 4096-byte pieces, as the checksum does.
  const auto plainReadWork = [&] {
    const int fd = open(path.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) sink = sink + static_cast<unsigned char>(buffer[0]);
    close(fd);
  };
  double checksum = 0, plainRead = 0;
  BestInTurns(runs, [&] { sink = sink + PackageChecksum(path, 74); }, plainReadWork, checksum, plainRead);

  // Reference 2: zlib's compress of the same data, in the builder's 4 MiB pieces.
  const auto zlibWork = [&] {
    for (std::size_t at = 0; at < data.size(); at += MaxBlockFileData) {
      const std::size_t n = std::min<std::size_t>(MaxBlockFileData, data.size() - at);
      uLongf size = compressBound(n);
      std::string out(size, '\0');
      compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data() + at), n,
                Z_DEFAULT_COMPRESSION);
      sink = sink + size;
    }
  };
  PackagePlan plan;
  plan.stub = stub;
  PackageFile file;
  file.sourcePath = path;
  file.name = "payload.bin";
  file.size = data.size();
  plan.files = {file};
  const std::string output = path + ".bench-setup.exe";
  bool built = true;
  double builder = 0, zlibCompress = 0;
  BestInTurns(runs, [&] {
    std::vector<std::string> volumes;
    std::string error;
    built = built && WritePackage(plan, output, volumes, error);
  }, zlibWork, builder, zlibCompress);
  std::remove(output.c_str());
  if (!built) {
    std::cerr << "error: the build failed\n";
    return 1;
  }
  std::printf("data:              %.1f MiB (%s)\n", mib, path.c_str());
  std::printf("plain read:        %8.1f MiB/s\n", mib / plainRead);
  std::printf("PackageChecksum:   %8.1f MiB/s   ratio to plain read %.2f (target >= 0.80)\n",
              mib / checksum, plainRead / checksum);
  std::printf("zlib compress:     %8.1f MiB/s\n", mib / zlibCompress);
  std::printf("builder (build):   %8.1f MiB/s   ratio to zlib compress %.2f\n", mib / builder,
              zlibCompress / builder);
  return 0;
}

}  // namespace kv::pack
