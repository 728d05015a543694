// Colour-profile conversion of a row of pixels through TIEICC::TransformPixels, in megapixels per second:
// a wide-gamut RGB profile to sRGB (ie24RGB rows) and a press CMYK profile to sRGB (ieCMYK rows), with
// the profiles of the system's ghostscript colour package. The yardstick is LittleCMS itself with a
// precalculated grid (the 16-bit optimised transform), which is faster but up to 13 levels off near the
// gamut edge; the library runs each colour through the profiles' pipeline instead.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/icc_profile.h"

namespace zv {
namespace {

constexpr int32_t RowPixels = 1 << 16;

const std::string ProfileFolder = "/usr/share/color/icc/ghostscript/";

std::vector<uint8_t> FileBytes(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> NoisyRow(int32_t Bytes) {
  std::vector<uint8_t> Row(size_t(Bytes) * RowPixels);
  uint32_t Seed = 2026;
  for (uint8_t& b : Row) {
    Seed = Seed * 1664525u + 1013904223u;
    b = uint8_t(Seed >> 24);
  }
  return Row;
}

void Library(benchmark::State& State, const char* File, int32_t InLayout, int32_t Bytes) {
  const std::string Path = ProfileFolder + File;
  if (!std::filesystem::exists(Path)) {
    State.SkipWithError("the ghostscript colour profiles are not installed");
    return;
  }
  const std::vector<uint8_t> Data = FileBytes(Path);
  TIEICC Src, Dst;
  Src.LoadFromBuffer(Data.data(), int32_t(Data.size()));
  Dst.LoadSRGBProfile();
  const std::vector<uint8_t> In = NoisyRow(Bytes);
  std::vector<uint8_t> Out(size_t(3) * RowPixels);
  for (auto _ : State) {
    Src.TransformPixels(&Dst, InLayout, iclBGR, 0, 0, In.data(), Out.data(), RowPixels);
    benchmark::DoNotOptimize(Out.data());
  }
  State.counters["Mpixel/s"] = benchmark::Counter(double(RowPixels) * double(State.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void Grid(benchmark::State& State, const char* File, bool Cmyk) {
  const std::string Path = ProfileFolder + File;
  if (!std::filesystem::exists(Path)) {
    State.SkipWithError("the ghostscript colour profiles are not installed");
    return;
  }
  cmsHPROFILE In = cmsOpenProfileFromFile(Path.c_str(), "r");
  cmsHPROFILE Out = cmsCreate_sRGBProfile();
  cmsHTRANSFORM T = cmsCreateTransform(In, Cmyk ? TYPE_CMYK_16 : TYPE_RGB_16, Out, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                       cmsFLAGS_HIGHRESPRECALC);
  const std::vector<uint8_t> Noise = NoisyRow(Cmyk ? 8 : 6);
  std::vector<uint16_t> Dest(size_t(3) * RowPixels);
  for (auto _ : State) {
    cmsDoTransform(T, Noise.data(), Dest.data(), RowPixels);
    benchmark::DoNotOptimize(Dest.data());
  }
  State.counters["Mpixel/s"] = benchmark::Counter(double(RowPixels) * double(State.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
  cmsDeleteTransform(T);
  cmsCloseProfile(In);
  cmsCloseProfile(Out);
}

void BM_WideRgbToSrgb(benchmark::State& State) { Library(State, "a98.icc", iclBGR, 3); }
void BM_PressCmykToSrgb(benchmark::State& State) { Library(State, "default_cmyk.icc", iclCMYK, 4); }
void BM_WideRgbToSrgbLittleCmsGrid(benchmark::State& State) { Grid(State, "a98.icc", false); }
void BM_PressCmykToSrgbLittleCmsGrid(benchmark::State& State) { Grid(State, "default_cmyk.icc", true); }

BENCHMARK(BM_WideRgbToSrgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideRgbToSrgbLittleCmsGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressCmykToSrgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressCmykToSrgbLittleCmsGrid)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
