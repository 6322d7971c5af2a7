// Throughput of file_copy and of crc32_file over a file in the temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "lib/crc32.h"
#include "lib/fileops.h"

namespace {

// A scratch directory holding one source file of `bytes`, removed at the end.
class Scratch {
 public:
  explicit Scratch(size_t bytes) {
    const char* base = std::getenv("TMPDIR");
    dir_ = std::string(base && *base ? base : "/tmp") + "/tolvan-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX inside dir_ itself; a failure leaves dir_ empty, which is what
    // ok() reports.
    if (!mkdtemp(dir_.data())) dir_.clear();
    std::ofstream out(source(), std::ios::binary);
    std::string block(1 << 20, 'x');
    // The last write is cut to what remains: 2.5 MiB goes out as 1 MiB, 1 MiB and 512 KiB.
    for (size_t done = 0; done < bytes; done += block.size()) out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
  }
  ~Scratch() {
    // Both files go before the directory, since rmdir only removes an empty one; the CRC benchmark
    // makes no target, and that failed remove is ignored.
    std::remove(source().c_str());
    std::remove(target().c_str());
    rmdir(dir_.c_str());
  }
  bool ok() const { return !dir_.empty(); }
  std::string source() const { return dir_ + "/source.zip"; }
  std::string target() const { return dir_ + "/target.zip"; }

 private:
  std::string dir_;
};

void BM_FileCopy(benchmark::State& state) {
  size_t bytes = static_cast<size_t>(state.range(0));
  Scratch s(bytes);
  if (!s.ok()) return state.SkipWithError("no scratch directory");
  for (auto _ : state) {
    // The target is not removed between iterations, so only the first copy starts without one.
    if (!tv::file_copy(s.source(), s.target())) return state.SkipWithError("copy failed");
  }
  // Total over all iterations, from which the library derives the rate: 10 iterations of 64 MiB
  // count as 640 MiB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Crc32File(benchmark::State& state) {
  size_t bytes = static_cast<size_t>(state.range(0));
  Scratch s(bytes);
  if (!s.ok()) return state.SkipWithError("no scratch directory");
  for (auto _ : state) {
    uint32_t crc = 0;
    int64_t length = 0;
    if (!tv::crc32_file(s.source(), crc, length)) return state.SkipWithError("crc failed");
    // Keeps the compiler from treating the checksum as an unused result.
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_FileCopy)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32File)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
