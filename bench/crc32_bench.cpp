// CRC-32 throughput: the library's (ISA-L) against zlib and a byte-at-a-time
// table, over the same 64 KiB and 64 MiB blocks in one run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

#include "lib/crc32.h"

namespace {

const std::string& data(size_t n) {
  static std::string s;
  if (s.size() != n) {
    std::mt19937 gen(1);
    s.resize(n);
    for (auto& c : s) c = static_cast<char>(gen());
  }
  return s;
}

// Bytes per second, shown by the library as GB/s (or MB/s).
void report(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_Crc32Isal(benchmark::State& state) {
  const std::string& d = data(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tv::crc32_block(d.data(), d.size()));
  report(state, d.size());
}

void BM_Crc32Zlib(benchmark::State& state) {
  const std::string& d = data(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(::crc32(0, reinterpret_cast<const Bytef*>(d.data()), static_cast<uInt>(d.size())));
  report(state, d.size());
}

void BM_Crc32ByteTable(benchmark::State& state) {
  const std::string& d = data(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tv::crc32_block_bytewise(d.data(), d.size()));
  report(state, d.size());
}

// Each size in turn for every form, so the block is made once per size.
BENCHMARK(BM_Crc32Isal)->Arg(64 << 10);
BENCHMARK(BM_Crc32Zlib)->Arg(64 << 10);
BENCHMARK(BM_Crc32ByteTable)->Arg(64 << 10);
BENCHMARK(BM_Crc32Isal)->Arg(64 << 20);
BENCHMARK(BM_Crc32Zlib)->Arg(64 << 20);
BENCHMARK(BM_Crc32ByteTable)->Arg(64 << 20);

}  // namespace
