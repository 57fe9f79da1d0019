// Serving the largest embedded asset (the face detector's WebAssembly
// runtime) against a plain copy of its bytes, and the table lookup.
// How to run: see assets.cmake beside this file.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "shell/assets/asset_provider.h"
#include "shell/assets/asset_server.h"

namespace vandrel_bench {
// Defined outside this file. Each call returns a descriptor whose assets table holds the embedded
// files by path.
shell::assets::AssetDescriptor bench_asset_descriptor();
}

namespace {

using namespace shell::assets;

constexpr std::string_view kWasmPath = "/mediapipe/wasm/vision_wasm_internal.wasm";
constexpr std::string_view kWasmUrl = "app://localhost/mediapipe/wasm/vision_wasm_internal.wasm";

// The function-local static builds the provider on first use, before the first timed iteration
// ends, and keeps it for the process's life.
const AssetProvider& provider() {
  static const auto p = make_asset_provider(vandrel_bench::bench_asset_descriptor());
  return *p;
}

void BM_ServeWasm(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    AssetResponse r = serve(provider(), kWasmUrl, "app://localhost");
    // Every iteration serves the same asset, so the last body size times the iteration count gives
    // the bytes served.
    size = r.body.size();
    benchmark::DoNotOptimize(r.body.data());
  }
  // With bytes processed set, the report shows throughput, which can be set beside the plain copy
  // below.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ServeWasm)->Unit(benchmark::kMillisecond);

void BM_CopyWasmPlain(benchmark::State& state) {
  // ASSETS_BENCH_WASM is a path given by the build. The file is read whole before timing, so the
  // loop times only one allocation and one memcpy of the same bytes.
  std::ifstream in(ASSETS_BENCH_WASM, std::ios::binary);
  const shell::Bytes plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (auto _ : state) {
    shell::Bytes copy(plain.size());
    std::memcpy(copy.data(), plain.data(), plain.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_CopyWasmPlain)->Unit(benchmark::kMillisecond);

void BM_LookupHit(benchmark::State& state) {
  // The descriptor is made once before the loop, so only find is timed.
  const AssetDescriptor d = vandrel_bench::bench_asset_descriptor();
  for (auto _ : state) benchmark::DoNotOptimize(d.assets.find(kWasmPath));
}
BENCHMARK(BM_LookupHit);

void BM_LookupMiss(benchmark::State& state) {
  const AssetDescriptor d = vandrel_bench::bench_asset_descriptor();
  // A path absent from the table, so this times a miss.
  for (auto _ : state) benchmark::DoNotOptimize(d.assets.find("/_app/immutable/entry/missing.js"));
}
BENCHMARK(BM_LookupMiss);

}  // namespace

BENCHMARK_MAIN();
