// Whole camera files with a patterned sensor, read through the I/O component: one for each family of
// sensor coding the identification reaches. The picture expected is worked out here from the sensor
// values each file codes (black level, channel multipliers, the mean of like-coloured neighbours, the
// colour matrix, the white point from the luminance histogram and the gamma curve), so a sample stored on
// the wrong pixel or in the wrong colour, or a wrong neighbour in the interpolation, shows.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ie_streams.h"
#include "imaging/formats/raw_decoders.h"
#include "imaging/io/imaging_io.h"
#include "imaging/io/io_params.h"
#include "tests/imaging/formats/format_test_support.h"
#include "tests/imaging/formats/raw_fixture.h"

using namespace zv;
using namespace zv::rawtest;

namespace {

// ---- The picture a sensor gives --------------------------------------------------------------------------

int32_t ColourAt(uint32_t Filters, int32_t Row, int32_t Col) {
  return int32_t((Filters >> ((((Row << 1) & 14) + (Col & 1)) << 1)) & 3);
}

// The camera's columns as the camera table gives them, and the black level its loader measures.
struct TCamera {
  uint32_t Filters = 0x94949494;
  int32_t Colors = 3;
  int32_t Black = 0;
  int32_t RgbMax = 0x4000;
  float PreMul[4] = {1, 1, 1, 1};
  bool FourColourMatrix = false;
  const double (*Matrix)[4] = nullptr;  // a fixed colour matrix, three rows
  double WhiteShare = 0.01;             // of the pixels above the white point
  bool Scale = true;                    // black level and multipliers (not for three-layer sensors)
};

// The working image a loader makes: each pixel's four samples by colour index (0 where nothing is stored).
// Flat arrays and pointers: the tests' own code runs unoptimised under the sanitizers.
struct TSensor {
  int32_t Height = 0, Width = 0;
  std::vector<int32_t> Px;
  TSensor(int32_t H, int32_t W) : Height(H), Width(W), Px(size_t(H) * size_t(W) * 4, 0) {}
  int32_t* At(int32_t Row, int32_t Col) { return Px.data() + (size_t(Row) * size_t(Width) + size_t(Col)) * 4; }
  // Stores Value at (Row, Col) in the colour the filter gives it.
  void Put(uint32_t Filters, int32_t Row, int32_t Col, int64_t Value) {
    At(Row, Col)[ColourAt(Filters, Row, Col)] = int32_t(Value);
  }
};

// The matrix of four-colour sensors (green, magenta, cyan, yellow): for each colour left out, the inverse
// of the other three colours' responses to red, green and blue, summed, each row then brought to a sum of 1.
void FourColourMatrix(double (&Coeff)[3][4]) {
  static const double G[4][3] = {{0.11, 0.86, 0.08}, {0.50, 0.29, 0.51}, {0.11, 0.92, 0.75}, {0.81, 0.98, 0.08}};
  for (auto& Row : Coeff)
    for (double& V : Row) V = 0;
  for (int32_t Out = 0; Out < 4; ++Out) {
    int32_t Kept[3], n = 0;
    for (int32_t k = 0; k < 4; ++k)
      if (k != Out) Kept[n++] = k;
    const double(&A)[3] = G[Kept[0]];
    const double(&B)[3] = G[Kept[1]];
    const double(&C)[3] = G[Kept[2]];
    const double Det = A[0] * (B[1] * C[2] - B[2] * C[1]) - A[1] * (B[0] * C[2] - B[2] * C[0]) +
                       A[2] * (B[0] * C[1] - B[1] * C[0]);
    // The inverse by cofactors: Inv[r][j] is the cofactor of element (j, r) over the determinant.
    const double M[3][3] = {{A[0], A[1], A[2]}, {B[0], B[1], B[2]}, {C[0], C[1], C[2]}};
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t j = 0; j < 3; ++j) {
        const int32_t r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
        const double Cofactor = M[r0][c0] * M[r1][c1] - M[r0][c1] * M[r1][c0];
        Coeff[r][Kept[j]] += Cofactor / Det;
      }
  }
  for (auto& Row : Coeff) {
    const double Sum = Row[0] + Row[1] + Row[2] + Row[3];
    for (double& V : Row) V = double(float(V / Sum));
  }
}

// The 8- or 16-bit picture, red, green, blue, without the border of 1 that interpolated images lose.
struct TPicture {
  int32_t Width = 0, Height = 0;
  std::vector<int32_t> Rgb;  // three a pixel
};

TPicture Expected(TSensor S, const TCamera& K, bool Sixteen) {
  const int64_t RgbMax = K.RgbMax - K.Black;
  const size_t Pixels = size_t(S.Height) * size_t(S.Width);
  int32_t* Px = S.Px.data();
  for (size_t i = 0; i < Pixels && K.Scale; ++i)
    for (int32_t c = 0; c < K.Colors; ++c) {
      int32_t& V = Px[4 * i + size_t(c)];
      if (V != 0) {
        const double Scaled = (double(V) - K.Black) * double(K.PreMul[c]);
        V = Scaled > 0 ? int32_t(std::lround(std::min(Scaled, double(RgbMax)))) : 0;
      }
    }
  const int32_t Trim = K.Filters != 0 ? 1 : 0;
  if (K.Filters != 0) {
    const std::vector<int32_t> Scaled = S.Px;
    const size_t W = size_t(S.Width);
    for (int32_t r = 1; r + 1 < S.Height; ++r)
      for (int32_t c = 1; c + 1 < S.Width; ++c)
        for (int32_t k = 0; k < K.Colors; ++k) {
          if (k == ColourAt(K.Filters, r, c)) continue;
          int64_t Sum = 0, Weight = 0;
          for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
              if ((dy != 0 || dx != 0) && ColourAt(K.Filters, r + dy, c + dx) == k) {
                const int64_t Wt = (dy == 0 || dx == 0) ? 2 : 1;
                Sum += Scaled[(size_t(r + dy) * W + size_t(c + dx)) * 4 + size_t(k)] * Wt;
                Weight += Wt;
              }
            }
          if (Weight != 0) S.At(r, c)[k] = int32_t(Sum / Weight);
        }
  }
  double Coeff[3][4] = {};
  if (K.FourColourMatrix) FourColourMatrix(Coeff);
  if (K.Matrix != nullptr)
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t k = 0; k < 4; ++k) Coeff[i][k] = double(float(K.Matrix[i][k]));
  TPicture Out;
  Out.Width = S.Width - 2 * Trim;
  Out.Height = S.Height - 2 * Trim;
  std::vector<int32_t> Rgb(size_t(Out.Width) * size_t(Out.Height) * 4);
  std::vector<int64_t> Histogram(8192, 0);
  int32_t* Q = Rgb.data();
  for (int32_t r = Trim; r < S.Height - Trim; ++r)
    for (int32_t c = Trim; c < S.Width - Trim; ++c, Q += 4) {
      const int32_t* P = S.At(r, c);
      int64_t V[3] = {P[0], P[1], P[2]};
      if (K.Colors == 1) {
        V[1] = V[2] = V[0];
      } else if (K.FourColourMatrix || K.Matrix != nullptr) {
        for (int32_t i = 0; i < 3; ++i) {
          double Sum = 0;
          for (int32_t k = 0; k < K.Colors; ++k) Sum += Coeff[i][k] * double(P[k]);
          V[i] = Sum > 0 ? std::lround(std::min(Sum, double(RgbMax))) : 0;
        }
      }
      const double Lum = std::sqrt(double(V[0] * V[0] + V[1] * V[1] + V[2] * V[2])) / 2;
      Q[0] = int32_t(V[0]), Q[1] = int32_t(V[1]), Q[2] = int32_t(V[2]);
      Q[3] = int32_t(std::lround(std::min(Lum, 65535.0)));
      ++Histogram[size_t(Q[3] >> 3)];
    }
  // The white point: the luminance bin above which lie no more than a hundredth of all pixels.
  const int64_t Limit = std::llround(double(S.Width) * double(S.Height) * K.WhiteShare);
  int64_t Total = 0;
  int32_t Bin = 8191;
  for (; Bin > 0; --Bin)
    if ((Total += Histogram[size_t(Bin)]) > Limit) break;
  const double Max = Bin > 0 ? Bin * 16.0 : 1.0;
  const double Top = Sixteen ? 65535 : 255;
  // The gamma curve by luminance, worked out once for each luminance met.
  std::vector<double> Curves(65536, -1);
  Out.Rgb.resize(size_t(Out.Width) * size_t(Out.Height) * 3);
  int32_t* O = Out.Rgb.data();
  for (const int32_t* P = Rgb.data(); P != Rgb.data() + Rgb.size(); P += 4, O += 3) {
    double& Curve = Curves[size_t(P[3])];
    if (Curve < 0)
      Curve = P[3] == 0 ? 0 : std::pow(2.0 * double(P[3]) / Max, double(0.6f) - 1) * 442 / Max * (Sixteen ? 65535.0 / 255 : 1);
    for (int32_t i = 0; i < 3; ++i) {
      const double V = double(P[i]) * Curve;
      O[i] = int32_t(std::lround(V > 0 ? std::min(V, Top) : 0));
    }
  }
  return Out;
}

// A Fuji picture turned upright: the lit run of the first row gives the size; each pixel moves to its
// place in a grid turned by 45 degrees, and every other place of the doubled rows is the mean of its four
// neighbours in that grid. The last row and the first column stay black.
TPicture FujiUpright(const TPicture& P) {
  const int32_t W = P.Width, H = P.Height;
  auto Lit = [&](int32_t Col) { return P.Rgb[size_t(Col) * 3] + P.Rgb[size_t(Col) * 3 + 1] + P.Rgb[size_t(Col) * 3 + 2] != 0; };
  int32_t Begin = -1, Last = -1;
  for (int32_t f = 0; f < W; ++f)
    if (Lit(f)) {
      if (Begin < 0) Begin = f;
      Last = f;
    }
  const int32_t Cols = Last, Rows = 2 * W - 2 * Begin - 4;
  std::vector<int32_t> Grid(size_t(Rows) * size_t(Cols) * 3, 0);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t f = 0; f < W; ++f) {
      const int32_t g = r + f - Last + 5, o = (f + Last - r - 1) / 2;
      if (g >= 0 && g < Rows && o >= 0 && o < Cols)
        std::memcpy(&Grid[(size_t(g) * size_t(Cols) + size_t(o)) * 3], &P.Rgb[(size_t(r) * size_t(W) + size_t(f)) * 3],
                    3 * sizeof(int32_t));
    }
  auto At = [&](int32_t Row, int32_t Col) { return &Grid[(size_t(Row) * size_t(Cols) + size_t(Col)) * 3]; };
  TPicture Out;
  Out.Width = 2 * Cols;
  Out.Height = Rows;
  Out.Rgb.assign(size_t(Out.Width) * size_t(Out.Height) * 3, 0);
  std::vector<int32_t> Line(size_t(Out.Width) * 3, 0);
  for (int32_t k = 1; k < Rows; ++k) {
    for (int32_t m = 1; m < 2 * Cols; ++m) {
      int32_t* L = &Line[size_t(m) * 3];
      const int32_t Half = m / 2;
      if ((k + m) % 2 == 0) {
        std::memcpy(L, At(k, Half), 3 * sizeof(int32_t));
      } else if (k < Rows - 1 && m < 2 * Cols - 1) {
        const int32_t A = k % 2 == 1 ? Half - 1 : Half;
        for (int32_t c = 0; c < 3; ++c) L[c] = (At(k - 1, Half)[c] + At(k + 1, Half)[c] + At(k, A)[c] + At(k, A + 1)[c]) >> 2;
      }
    }
    std::memcpy(&Out.Rgb[size_t(k - 1) * size_t(Out.Width) * 3], Line.data(), Line.size() * sizeof(int32_t));
  }
  return Out;
}

// ---- The three-layer sensor's processing ------------------------------------------------------------------

// A right shift that rounds toward zero.
int64_t Toward0(int64_t V, int S) { return V < 0 ? -((-V) >> S) : V >> S; }

// A curve of n entries from runs of (value, repeat); applied to v: e[v + 1] inside, e[n] + 1 beyond, and
// the same mirrored for negative v.
struct TFoveonCurve {
  std::vector<int64_t> E{0};
  TFoveonCurve(std::initializer_list<std::pair<int32_t, int32_t>> Runs) {
    for (auto [Value, Repeat] : Runs)
      for (int32_t i = 0; i < Repeat; ++i) E.push_back(Value);
  }
  int64_t operator()(int64_t V) const {
    const int64_t N = int64_t(E.size()) - 1;
    if (V >= 0) return V < N ? E[size_t(V) + 1] : E[size_t(N)] + 1;
    return V > -N ? -E[size_t(1 - V)] : -(E[size_t(N)] + 1);
  }
};

// The chain of the three-layer sensor over an image of three channels a pixel (Px, 4 values a pixel):
// colour transform, sharpening of channel 0, clipping to the neighbours, noise reduction, the output
// transform, block averages and the shade correction.
void FoveonChain(TSensor& S) {
  static const TFoveonCurve A = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 2},
                                 {10, 1}, {11, 2}, {12, 1}, {13, 2}, {14, 2}, {15, 1}, {16, 2}, {17, 2}, {18, 3},
                                 {19, 2}, {20, 3}, {21, 3}, {22, 3}, {23, 5}, {24, 5}, {25, 8}, {26, 14}};
  static const TFoveonCurve B = {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 7}};
  static const TFoveonCurve Cc = {{0, 1}, {1, 2}, {2, 2}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 2},
                                  {8, 3}, {9, 2}, {10, 4}, {11, 3}, {12, 6}, {13, 8}, {14, 32}};
  static const TFoveonCurve D = {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 2},
                                 {7, 3}, {8, 2}, {9, 3}, {10, 3}, {11, 5}, {12, 9}};
  static const TFoveonCurve E = {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 1},
                                 {9, 2}, {10, 1}, {11, 2}, {12, 2}, {13, 2}, {14, 2}, {15, 2}, {16, 2}, {17, 2},
                                 {18, 3}, {19, 3}, {20, 3}, {21, 4}, {22, 5}, {23, 5}, {24, 8}, {25, 12}, {26, 37}};
  static const double Gain[3] = {1.0321, 1.0, 1.1124};
  static const int64_t Wt[3][3][3] = {{{4141, 37726, 11265}, {-30437, 16066, -41102}, {326, -413, 362}},
                                      {{1770, -1316, 3480}, {-2139, 213, -4998}, {-2381, 3496, -2008}},
                                      {{-3838, -24025, -12968}, {20144, -12195, 30272}, {-631, -2025, 822}}};
  static const int64_t T[3][3] = {{7576, -2933, 1279}, {-11594, 29911, -12394}, {4000, -18850, 20772}};
  const int32_t H = S.Height, W = S.Width;
  // 1. Colour transform against the previous pixel as it came.
  for (int32_t r = 0; r < H; ++r) {
    int64_t Prev[3] = {S.At(r, 0)[0], S.At(r, 0)[1], S.At(r, 0)[2]};
    for (int32_t c = 0; c < W; ++c) {
      int32_t* P = S.At(r, c);
      const int64_t Came[3] = {P[0], P[1], P[2]};
      int64_t Ip[3], Q[3][3];
      for (int32_t k = 0; k < 3; ++k) {
        const int64_t Dv = P[k] - Prev[k];
        Ip[k] = P[k] + Toward0((Dv + Dv * Dv / 16384) * 13107, 14);
      }
      for (int32_t i = 0; i < 3; ++i) {
        Q[0][i] = (Ip[i] * Ip[i]) >> 14;
        Q[2][i] = (Ip[i] * Q[0][i]) >> 14;
        Q[1][2 - i] = (Ip[(i + 1) % 3] * Ip[(i + 2) % 3]) >> 14;
      }
      for (int32_t k = 0; k < 3; ++k) {
        int64_t Sum = 0;
        for (int32_t i = 0; i < 3; ++i)
          for (int32_t j = 0; j < 3; ++j) Sum += Wt[k][i][j] * Q[i][j];
        const double V = std::nearbyint(double(Ip[k] + Toward0(Sum, 14)) * Gain[k]);
        P[k] = int32_t(std::clamp(V, 0.0, 32000.0));
      }
      for (int32_t k = 0; k < 3; ++k) Prev[k] = Came[k];
    }
  }
  // 2. Channel 0 sharpened against its smoothing along and down the rows.
  {
    const TSensor Before = S;
    auto Along = [&](int32_t r, int32_t c) {
      auto V = [&](int32_t Col) { return int64_t(const_cast<TSensor&>(Before).At(r, Col)[0]); };
      return (6 * V(c) + 4 * (V(c - 1) + V(c + 1)) + V(c - 2) + V(c + 2) + 8) >> 4;
    };
    for (int32_t r = 2; r < H - 2; ++r) {
      int64_t Last = 0;
      for (int32_t c = 2; c < W - 2; ++c) {
        const int64_t Sm = Toward0(Along(r - 2, c) + 4 * Along(r - 1, c) + 6 * Along(r, c) + 4 * Along(r + 1, c) +
                                       Along(r + 2, c) + 8,
                                   4);
        const int64_t Smooth = Toward0(7 * Sm + (c == 2 ? Sm : Last), 3);
        Last = Sm;
        int32_t* P = S.At(r, c);
        P[0] = int32_t(std::clamp<int64_t>(P[0] + Toward0(P[0] - Smooth, 2), 0, 10000));
      }
    }
  }
  // 3. Each channel within its neighbours: the left one as it was, the others as they are now.
  for (int32_t r = 1; r < H - 1; ++r) {
    int64_t Left[3] = {S.At(r, 0)[0], S.At(r, 0)[1], S.At(r, 0)[2]};
    for (int32_t c = 1; c < W - 1; ++c) {
      int32_t* P = S.At(r, c);
      const int64_t Was[3] = {P[0], P[1], P[2]};
      for (int32_t k = 0; k < 3; ++k) {
        int64_t Low = Left[k], High = Left[k];
        const int32_t Around[7][2] = {{0, 1}, {-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}};
        for (const auto& N : Around) {
          const int64_t V = S.At(r + N[0], c + N[1])[k];
          Low = std::min(Low, V);
          High = std::max(High, V);
        }
        P[k] = int32_t(std::clamp<int64_t>(P[k], Low, High));
      }
      for (int32_t k = 0; k < 3; ++k) Left[k] = Was[k];
    }
  }
  // 4. Noise reduction against the sums of the 5 x 5 pixels around.
  {
    TSensor Before = S;
    for (int32_t r = 2; r < H - 2; ++r)
      for (int32_t c = 2; c < W - 2; ++c) {
        int64_t Sum[3] = {};
        for (int32_t dy = -2; dy <= 2; ++dy)
          for (int32_t dx = -2; dx <= 2; ++dx)
            for (int32_t k = 0; k < 3; ++k) Sum[k] += Before.At(r + dy, c + dx)[k];
        int32_t* P = S.At(r, c);
        const int64_t Ratio = (60 + int64_t(P[0]) + P[1] + P[2]) * 65536 / (1500 + Sum[0] + Sum[1] + Sum[2]);
        int64_t Ip[3];
        for (int32_t j = 0; j < 3; ++j) {
          int64_t Tv = A(Toward0(Ratio * Sum[j], 16) - P[j]);
          Tv = Tv + P[j] - (j == 1 ? 1 : 0) - 13;
          Ip[j] = Tv - B(Tv);
        }
        const int64_t Mean = Toward0(Ip[0] + 2 * Ip[1] + Ip[2], 2);
        for (int32_t j = 0; j < 3; ++j) P[j] = int32_t(std::max<int64_t>(Ip[j] - B(Ip[j] - Mean), 0));
      }
  }
  // 5. To the output colours.
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) {
      int32_t* P = S.At(r, c);
      int64_t Out[3];
      for (int32_t i = 0; i < 3; ++i) Out[i] = Toward0(T[i][0] * P[0] + T[i][1] * P[1] + T[i][2] * P[2] + 4096, 13);
      for (int32_t i = 0; i < 3; ++i) P[i] = int32_t(std::clamp<int64_t>(Out[i], 0, 24000));
    }
  // 6. Averages of 4 x 4 blocks, each row of blocks leaning on the row below.
  const int32_t BR = H / 4, BC = W / 4;
  std::vector<int64_t> Blocks(size_t(BR) * size_t(BC) * 3);
  auto Block = [&](int32_t Br, int32_t Bc, int32_t k) -> int64_t& { return Blocks[(size_t(Br) * size_t(BC) + size_t(Bc)) * 3 + size_t(k)]; };
  for (int32_t Br = BR - 1; Br >= 0; --Br)
    for (int32_t Bc = 0; Bc < BC; ++Bc)
      for (int32_t k = 0; k < 3; ++k) {
        int64_t Sum = 0;
        for (int32_t y = 0; y < 4; ++y)
          for (int32_t x = 0; x < 4; ++x) Sum += S.At(Br * 4 + y, Bc * 4 + x)[k];
        Block(Br, Bc, k) = Br == BR - 1 ? Sum >> 4 : Toward0(Block(Br + 1, Bc, k) * 1840 + Sum * 141, 12);
      }
  // 7. Shade correction against the block averages smoothed right to left, left to right and down.
  const int32_t Rows = H & ~3, Cols = W & ~3;
  std::vector<int64_t> R0(size_t(Cols + 1) * 3, 0), R1(size_t(Cols) * 3, 0), R2(size_t(Cols) * 3, 0);
  for (int32_t r = 0; r < Rows; ++r) {
    if (r % 4 == 0) {
      for (int32_t c = Cols - 1; c >= 0; --c)
        for (int32_t k = 0; k < 3; ++k)
          R0[size_t(c) * 3 + size_t(k)] = Toward0(Block(r / 4, c / 4, k) * 1485 + R0[size_t(c + 1) * 3 + size_t(k)] * 6707, 13);
      for (int32_t c = 0; c < Cols; ++c)
        for (int32_t k = 0; k < 3; ++k)
          R1[size_t(c) * 3 + size_t(k)] =
              Toward0(R0[size_t(c) * 3 + size_t(k)] * 1485 + (c > 0 ? R1[size_t(c - 1) * 3 + size_t(k)] : 0) * 6707, 13);
    }
    for (size_t i = 0; i < R2.size(); ++i) R2[i] = r == 0 ? R1[i] : Toward0(R2[i] * 6707 + R1[i] * 1485, 13);
    for (int32_t c = 0; c < Cols; ++c) {
      int32_t* P = S.At(r, c);
      const int64_t* Sh = &R2[size_t(c) * 3];
      const int64_t Ratio = (60 + int64_t(P[0]) + P[1] + P[2]) * 65536 / (60 + Sh[0] + Sh[1] + Sh[2]);
      int64_t Dev[3];
      const TFoveonCurve* Curves[3] = {&Cc, &D, &E};
      for (int32_t j = 0; j < 3; ++j) Dev[j] = (*Curves[j])(Toward0(Ratio * Sh[j], 16) - P[j]);
      const int64_t Diff = Toward0(Dev[0] + Dev[1] + Dev[2], 3);
      for (int32_t j = 0; j < 3; ++j) P[j] = int32_t(std::max<int64_t>(P[j] + Dev[j] - Diff, 0));
    }
  }
}

// ---- Coders of the files --------------------------------------------------------------------------------

// The differences of the Kodak block codings: the low end of a bit buffer filled 32 bits at a time,
// whose bytes come as the two halves of a little-endian word, each half big-endian.
Bytes KodakCoded(const std::vector<int32_t>& Diffs) {
  uint64_t Acc = 0;
  int32_t Count = 0;
  Bytes Out;
  auto Emit = [&] {
    const uint32_t V = uint32_t(Acc);
    Out.insert(Out.end(), {uint8_t(V >> 8), uint8_t(V), uint8_t(V >> 24), uint8_t(V >> 16)});
    Acc >>= 32;
    Count -= 32;
  };
  for (int32_t D : Diffs) {
    const int32_t L = DifferenceLength(D);
    Acc |= uint64_t(DifferenceBits(D, L)) << Count;
    Count += L;
    if (Count >= 32) Emit();
  }
  if (Count > 0) Emit();
  return Out;
}

// The 4-bit lengths ahead of a Kodak block, low nibble first.
Bytes KodakLengths(const std::vector<int32_t>& Diffs, size_t Count) {
  Bytes Out(Count / 2, 0);
  for (size_t i = 0; i < Diffs.size() && i < Count; ++i)
    Out[i / 2] = uint8_t(Out[i / 2] | DifferenceLength(Diffs[i]) << (4 * (i & 1)));
  return Out;
}

void PutBE16(Bytes& B, uint32_t V) {
  B.push_back(uint8_t(V >> 8));
  B.push_back(uint8_t(V));
}

// ---- Through the I/O component ----------------------------------------------------------------------------

class RawPatternedFiles : public formattest::FormatsLibraryTest {
protected:
  // Loads File through the I/O component and compares it with Want, to 1 either way (the decoder keeps its
  // multipliers and matrix in single precision).
  void ExpectPicture(const Bytes& File, const TPicture& Want, bool Sixteen = false, bool HalfSize = false) {
    TIEMemStream Stream(File.data(), int64_t(File.size()));
    TImagingIO IO(nullptr);
    IO.IOParams()->NativePixelFormat = Sixteen ? 1 : 0;
    IO.IOParams()->RawHalfSize = HalfSize ? 1 : 0;
    IO.LoadCameraRawStream(&Stream);
    ASSERT_EQ(IO.AbortFlag, 0);
    TIEBitmap& B = *IO.WorkBitmap();
    ASSERT_EQ(B.GetWidth(), Want.Width);
    ASSERT_EQ(B.GetHeight(), Want.Height);
    int32_t Bad = 0;
    std::string First;
    int32_t Low[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, High[3] = {0, 0, 0};
    for (int32_t r = 0; r < Want.Height; ++r) {
      const uint8_t* Row8 = B.GetScanline(r);
      const uint16_t* Row16 = reinterpret_cast<const uint16_t*>(Row8);
      const int32_t* W = Want.Rgb.data() + size_t(r) * size_t(Want.Width) * 3;
      for (int32_t c = 0; c < Want.Width; ++c, W += 3)
        for (int32_t i = 0; i < 3; ++i) {
          const int32_t Got = Sixteen ? Row16[3 * c + i] : Row8[3 * c + 2 - i];
          Low[i] = std::min(Low[i], W[i]);
          High[i] = std::max(High[i], W[i]);
          if (std::abs(Got - W[i]) > 1 && Bad++ == 0) {
            First += '(';
            First += std::to_string(r);
            First += ", ";
            First += std::to_string(c);
            First += ") channel ";
            First += std::to_string(i);
            First += ": ";
            First += std::to_string(Got);
            First += " for ";
            First += std::to_string(W[i]);
          }
        }
    }
    EXPECT_EQ(Bad, 0) << "first: " << First;
    // A picture of one colour would not show a misplaced sample.
    for (int32_t i = 0; i < 3; ++i) EXPECT_GT(High[i] - Low[i], 40) << "channel " << i << " is nearly flat";
  }
};

// Canon's block coding in a CRW file, with the two low bits of every sample stored ahead of the blocks.
TEST_F(RawPatternedFiles, CanonCrwBlocksWithLowBits) {
  constexpr int32_t RW = 16, RH = 16;
  auto High = [](int32_t r, int32_t c) { return 300 + ((r * 5 + c * 3) % 17) * 37 + (c & 1) * 50; };
  auto Low = [](int32_t r, int32_t c) { return (r + 2 * c) & 3; };
  TCamera K;
  K.Filters = 0x61616161;
  TSensor S(RH, RW);
  for (int32_t r = 0; r < RH; ++r)
    for (int32_t c = 0; c < RW; ++c) S.Put(K.Filters, r, c, int64_t(High(r, c) << 2 | Low(r, c)) << 2);
  // Heap offset 0 is file offset 26: the low bits, a gap that says the file has them, the blocks.
  Bytes Heap(RH * RW / 4, 0);
  for (int32_t p = 0; p < RH * RW; ++p) Heap[size_t(p / 4)] |= uint8_t(Low(p / RW, p % RW) << (2 * (p % 4)));
  Heap.resize(540 - 26 + RH * RW / 4, 0);
  Heap[540 - 26] = 0xFF;
  Heap[540 - 26 + 1] = 0x01;
  TBitWriter W;
  W.Stuff = true;
  size_t N;
  const auto First = CanonicalCodes(CanonTreeSource(false, 0, N));
  const auto Later = CanonicalCodes(CanonTreeSource(true, 0, N));
  int32_t Carry = 0;
  for (int32_t Band = 0; Band < RH; Band += 8)
    for (int32_t Block = 0; Block < RW / 8; ++Block)
      for (int32_t j = 0; j < 64; ++j) {
        const int32_t p = Block * 64 + j, r = Band + p / RW, c = p % RW;
        int32_t D = High(r, c) - (c < 2 ? 512 : High(r, c - 2));
        if (j == 0) {
          const int32_t Coded = D - Carry;
          Carry = D;
          D = Coded;
        }
        const int32_t L = DifferenceLength(D);
        const TCode Code = (j == 0 ? First : Later).at(L);
        W.Put(Code.Bits, Code.Length);
        if (L != 0) W.Put(DifferenceBits(D, L), L);
      }
  const Bytes Coded = W.Finish();
  Heap.insert(Heap.end(), Coded.begin(), Coded.end());
  Heap.resize(Heap.size() + 8, 0);
  const Bytes File = CiffFile(CiffHeap({{0x2005, Heap},
                                        {0x080A, Text("Canon", "Canon PowerShot Z9")},
                                        {0x1031, Geometry(RW, RH)}}));
  for (bool Sixteen : {false, true}) ExpectPicture(File, Expected(S, K, Sixteen), Sixteen);
}

// Lossless JPEG in a TIFF-structured Canon file: two interleaved channels, each predicted from the row
// above at the start of a row and from its own last sample after.
TEST_F(RawPatternedFiles, CanonTiffLosslessJpeg) {
  constexpr int32_t W = 12, H = 8;
  auto V = [](int32_t r, int32_t c) { return 1000 + ((r * 7 + c * 11) % 19) * 150; };
  std::vector<int32_t> Diffs;
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) Diffs.push_back(V(r, c) - (c >= 2 ? V(r, c - 2) : r == 0 ? 2048 : V(r - 1, c)));
  TRawTiff T{"Canon", "Canon EOS D9", "", W, H, 6, LosslessJpeg(H, W / 2, Diffs)};
  T.Ifd0Strip = true;
  TCamera K;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, V(r, c) << 2);
  ExpectPicture(T.Build(), Expected(S, K, false));
}

// Twelve-bit samples of an uncompressed D100, a byte left out after every tenth; the row reads three
// columns more than the file says.
TEST_F(RawPatternedFiles, NikonD100Packed) {
  constexpr int32_t W = 14, H = 8, Read = W + 6, Shown = W + 3;
  auto V = [](int32_t r, int32_t c) { return 150 + ((r * 3 + c * 7) % 13) * 90; };
  TBitWriter Bits;
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < Read; ++c) {
      Bits.Put(uint32_t(V(r, c)), 12);
      if (c % 10 == 9) Bits.Put(0, 8);
    }
  TRawTiff T{"NIKON CORPORATION", "NIKON D100 ", "", W, H, 34713, Bits.Finish()};
  TCamera K;
  K.Filters = 0x61616161;
  K.RgbMax = 15632;
  K.PreMul[0] = 2.374f;
  K.PreMul[2] = 1.677f;
  TSensor S(H, Shown);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < Shown; ++c) S.Put(K.Filters, r, c, V(r, c) << 2);
  ExpectPicture(T.Build(), Expected(S, K, false));
}

// Nikon's Huffman-coded differences: the first two columns predicted from the row two above, the others
// from the sample two to the left; the values go through the file's curve.
TEST_F(RawPatternedFiles, NikonD100Compressed) {
  constexpr int32_t W = 12, H = 8, CurveSize = 2048;
  auto V = [](int32_t r, int32_t c) { return 100 + ((r * 5 + c * 9) % 23) * 40; };
  auto Curve = [](int32_t i) { return i + i * i / 4096; };
  const int32_t Start[4] = {300, 400, 500, 600};
  Bytes CurveBlock;
  for (int32_t P : Start) Put16(CurveBlock, uint32_t(P));
  Put16(CurveBlock, CurveSize);
  for (int32_t i = 0; i < CurveSize; ++i) Put16(CurveBlock, uint32_t(Curve(i)));
  const auto Codes = CanonicalCodes(NikonTree, sizeof NikonTree);
  TBitWriter Bits;
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) {
      const int32_t D = V(r, c) - (c >= 2 ? V(r, c - 2) : r >= 2 ? V(r - 2, c) : Start[2 * r + c]);
      const int32_t L = DifferenceLength(D);
      Bits.Put(Codes.at(L).Bits, Codes.at(L).Length);
      if (L != 0) Bits.Put(DifferenceBits(D, L), L);
    }
  TRawTiff T{"NIKON CORPORATION", "NIKON D100 ", "", W, H, 34713, Bits.Finish()};
  T.Data.resize(T.Data.size() + 8, 0);
  ASSERT_NE(T.Data[15], 0) << "the D100 tells its compressed data by a non-zero 16th byte";
  T.Curve = CurveBlock;
  T.CurveCount = 1;
  TCamera K;
  K.Filters = 0x61616161;
  K.RgbMax = 15632;
  K.PreMul[0] = 2.374f;
  K.PreMul[2] = 1.677f;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, Curve(V(r, c)) << 2);
  ExpectPicture(T.Build(), Expected(S, K, false));
}

// Bytes through the file's tone curve, in a file whose maker names itself in capitals.
TEST_F(RawPatternedFiles, KodakBytesThroughTheCurve) {
  constexpr int32_t W = 12, H = 8, CurveCount = 256;
  auto V = [](int32_t r, int32_t c) { return 20 + ((r * 11 + c * 5) % 23) * 10; };
  auto Curve = [](int32_t i) { return 40 + i * 3 + i * i / 64; };
  Bytes Data, CurveBlock;
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) Data.push_back(uint8_t(V(r, c)));
  for (int32_t i = 0; i < CurveCount; ++i) Put16(CurveBlock, uint32_t(Curve(i)));
  TRawTiff T{"EASTMAN KODAK COMPANY", "KODAK DCS999", "", W, H, 1, Data};
  T.Curve = CurveBlock;
  T.CurveCount = CurveCount;
  TCamera K;
  K.Filters = 0x61616161;
  K.RgbMax = Curve(CurveCount - 1) << 2;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, Curve(V(r, c)) << 2);
  ExpectPicture(T.Build(), Expected(S, K, false));
}

// Kodak's coded rows: 4-bit lengths ahead of each row, then the differences per column parity.
TEST_F(RawPatternedFiles, KodakCompressedRows) {
  constexpr int32_t W = 16, H = 4;
  auto V = [](int32_t r, int32_t c) { return 300 + ((r * 13 + c * 7) % 29) * 100; };
  Bytes Data;
  for (int32_t r = 0; r < H; ++r) {
    std::vector<int32_t> Diffs;
    for (int32_t c = 0; c < W; ++c) Diffs.push_back(V(r, c) - (c >= 2 ? V(r, c - 2) : 0));
    const Bytes Lengths = KodakLengths(Diffs, W), Coded = KodakCoded(Diffs);
    Data.insert(Data.end(), Lengths.begin(), Lengths.end());
    Data.insert(Data.end(), Coded.begin(), Coded.end());
  }
  TRawTiff T{"Kodak", "DCS999", "", W, H, 65000, Data};
  T.Photometric = 32803;
  TCamera K;
  K.Filters = 0x61616161;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, V(r, c) << 2);
  ExpectPicture(T.Build(), Expected(S, K, false));
}

// Kodak's YCbCr coding: four luma values and a blue and a red difference for each 2 x 2 cell, every pixel
// getting all three colours.
TEST_F(RawPatternedFiles, KodakYCbCr) {
  constexpr int32_t W = 8, H = 4;
  auto Y = [](int32_t r, int32_t c) { return 500 + ((r * 3 + c * 5) % 11) * 100; };
  auto Cb = [](int32_t Cell) { return 40 + (Cell * 7 % 5) * 60; };
  auto Cr = [](int32_t Cell) { return 300 - (Cell * 3 % 4) * 70; };
  Bytes Data;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; r += 2) {
    std::vector<int32_t> Diffs;
    int32_t Y1 = 0, Y3 = 0, LastCb = 0, LastCr = 0;
    for (int32_t c = 0; c < W; c += 2) {
      const int32_t Cell = r / 2 * (W / 2) + c / 2;
      const int32_t Y0v = Y(r, c), Y1v = Y(r, c + 1), Y2v = Y(r + 1, c), Y3v = Y(r + 1, c + 1);
      Diffs.insert(Diffs.end(), {Y0v - Y1, Y1v - Y0v, Y2v - Y3, Y3v - Y2v, Cb(Cell) - LastCb, Cr(Cell) - LastCr});
      Y1 = Y1v, Y3 = Y3v, LastCb = Cb(Cell), LastCr = Cr(Cell);
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t Yi = Y(r + i / 2, c + (i & 1));
        int32_t* P = S.At(r + i / 2, c + (i & 1));
        P[0] = (Yi + Cr(Cell)) << 2, P[1] = Yi << 2, P[2] = (Yi + Cb(Cell)) << 2;
      }
    }
    // (8 + 1) x 3 lengths rounded down to a multiple of 4: the 24 the block uses.
    const Bytes Lengths = KodakLengths(Diffs, 24), Coded = KodakCoded(Diffs);
    Data.insert(Data.end(), Lengths.begin(), Lengths.end());
    Data.insert(Data.end(), Coded.begin(), Coded.end());
  }
  TRawTiff T{"Kodak", "DCS999", "", W, H, 65000, Data};
  TCamera K;
  K.Filters = 0;
  ExpectPicture(T.Build(), Expected(S, K, false));
}

// Big-endian 16-bit words shifted up by four, of the cameras that read their white balance at a fixed place.
TEST_F(RawPatternedFiles, KonicaWordsShiftedUp) {
  constexpr int32_t W = 12, H = 8;
  auto V = [](int32_t r, int32_t c) { return 100 + ((r * 7 + c * 3) % 13) * 60; };
  Bytes Data;
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) PutBE16(Data, uint32_t(V(r, c)));
  TRawTiff T{"KONICA MINOLTA", "Digital Camera KD-400Z", "", W, H, 1, Data};
  TCamera K;
  K.RgbMax = 15856;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, V(r, c) << 4);
  ExpectPicture(T.Build(), Expected(S, K, false));
}


// Ten-bit samples in 10-byte groups of eight (two bytes gather the low bits of four samples each), the rows
// stored even ones first; a four-colour sensor, its black level from the columns right of the picture.
TEST_F(RawPatternedFiles, CanonPowerShot600) {
  constexpr int32_t H = 613, W = 854, Stored = 896, Margin = 20;
  auto V = [](int32_t r, int32_t c) { return 200 + ((r * 3 + c * 5) % 13) * 45; };
  Bytes Data;
  std::vector<int32_t> Order;
  for (int32_t r = 0; r < H; r += 2) Order.push_back(r);
  for (int32_t r = 1; r < H; r += 2) Order.push_back(r);
  for (int32_t r : Order)
    for (int32_t g = 0; g < Stored / 8; ++g) {
      int32_t S[8];
      for (int32_t i = 0; i < 8; ++i) S[i] = g * 8 + i < W ? V(r, g * 8 + i) : Margin;
      uint8_t A[10];
      A[0] = uint8_t(S[0] >> 2);
      for (int32_t i = 1; i < 4; ++i) A[i + 1] = uint8_t(S[i] >> 2);
      for (int32_t i = 4; i < 8; ++i) A[i + 1] = uint8_t(S[i] >> 2);
      A[1] = uint8_t((S[0] & 3) << 6 | (S[1] & 3) << 4 | (S[2] & 3) << 2 | (S[3] & 3));
      A[9] = uint8_t((S[7] & 3) << 6 | (S[6] & 3) << 4 | (S[5] & 3) << 2 | (S[4] & 3));
      Data.insert(Data.end(), A, A + 10);
    }
  const Bytes File = CiffFile(CiffHeap({{0x2005, Data}, {0x080A, Text("Canon", "Canon PowerShot 600")}}));
  TCamera K;
  K.Filters = 0xE1E4E1E4;
  K.Colors = 4;
  K.Black = Margin << 4;
  K.PreMul[0] = 1.137f;
  K.PreMul[1] = 1.257f;
  K.FourColourMatrix = true;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, V(r, c) << 4);
  ExpectPicture(File, Expected(S, K, false));
}

// Ten-bit samples as a bit stream over byte-swapped 16-bit words; a four-colour sensor with 32 columns of
// black level.
TEST_F(RawPatternedFiles, CanonPowerShotA5) {
  constexpr int32_t H = 776, W = 960, RW = 992, Margin = 25;
  auto V = [](int32_t r, int32_t c) { return 150 + ((r * 7 + c * 3) % 11) * 45; };
  Bytes Data;
  for (int32_t r = 0; r < H; ++r) {
    TBitWriter Bits;
    for (int32_t c = 0; c < RW; ++c) Bits.Put(uint32_t(c < W ? V(r, c) : Margin), 10);
    Bytes Row = Bits.Finish();
    Swab(Row.data(), Row.data(), int64_t(Row.size()));
    Data.insert(Data.end(), Row.begin(), Row.end());
  }
  const Bytes File = CiffFile(CiffHeap({{0x2005, Data}, {0x080A, Text("Canon", "Canon PowerShot A5")}}));
  TCamera K;
  K.Filters = 0x1E4E1E4E;
  K.Colors = 4;
  K.Black = Margin << 4;
  K.PreMul[0] = 1.5842f;
  K.PreMul[1] = 1.2966f;
  K.PreMul[2] = 1.0419f;
  K.FourColourMatrix = true;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, V(r, c) << 4);
  ExpectPicture(File, Expected(S, K, false));
}

// The DC120's rows of 848 bytes, each turned by its own amount.
TEST_F(RawPatternedFiles, KodakDC120TurnedRows) {
  constexpr int32_t H = 976, W = 848;
  auto V = [](int32_t r, int32_t c) { return 30 + ((r * 5 + c * 7) % 17) * 13; };
  static const int32_t Mul[4] = {162, 192, 187, 92}, Add[4] = {0, 636, 424, 212};
  Bytes Data;
  for (int32_t r = 0; r < H; ++r) {
    Bytes Row(W);
    const int64_t Turn = int64_t(r) * Mul[r % 4] + Add[r % 4];
    for (int32_t c = 0; c < W; ++c) Row[size_t((c + Turn) % W)] = uint8_t(V(r, c));
    Data.insert(Data.end(), Row.begin(), Row.end());
  }
  TRawTiff T{"EASTMAN KODAK COMPANY", "KODAK DC120 ZOOM DIGITAL CAMERA", "", W, H, 1, Data};
  TCamera K;
  K.Filters = 0x61616161;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, V(r, c) << 6);
  ExpectPicture(T.Build(), Expected(S, K, false));
}

// The DC120's baseline JPEG: each decoded pixel pair gives two greens and the sums of its reds and blues
// on two sensor rows. The JPEG is made and decoded here by libjpeg.
TEST_F(RawPatternedFiles, KodakDC120Jpeg) {
  constexpr int32_t H = 976, W = 848, JH = H / 2;
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Out = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Out, &Size);
  Info.image_width = W;
  Info.image_height = JH;
  Info.input_components = 3;
  Info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, 95, TRUE);
  jpeg_start_compress(&Info, TRUE);
  std::vector<uint8_t> Line(size_t(W) * 3);
  while (Info.next_scanline < Info.image_height) {
    const int32_t y = int32_t(Info.next_scanline);
    for (int32_t x = 0; x < W; ++x) {
      Line[size_t(x) * 3] = uint8_t(60 + (x * 3 + y) % 150);
      Line[size_t(x) * 3 + 1] = uint8_t(90 + (x + 2 * y) % 120);
      Line[size_t(x) * 3 + 2] = uint8_t(40 + (5 * x + 3 * y) % 170);
    }
    JSAMPROW P = Line.data();
    jpeg_write_scanlines(&Info, &P, 1);
  }
  jpeg_finish_compress(&Info);
  Bytes Jpeg(Out, Out + Size);
  jpeg_destroy_compress(&Info);
  std::free(Out);
  if (Jpeg.size() % 2 != 0) Jpeg.push_back(0);
  // What the JPEG holds, as libjpeg decodes it.
  std::vector<uint8_t> Rgb;
  {
    jpeg_decompress_struct D;
    jpeg_error_mgr DErr;
    D.err = jpeg_std_error(&DErr);
    jpeg_create_decompress(&D);
    jpeg_mem_src(&D, Jpeg.data(), Jpeg.size());
    jpeg_read_header(&D, TRUE);
    D.out_color_space = JCS_RGB;
    jpeg_start_decompress(&D);
    Rgb.resize(size_t(W) * JH * 3);
    while (D.output_scanline < D.output_height) {
      JSAMPROW P = Rgb.data() + size_t(D.output_scanline) * W * 3;
      jpeg_read_scanlines(&D, &P, 1);
    }
    jpeg_finish_decompress(&D);
    jpeg_destroy_decompress(&D);
  }
  Bytes Swapped = Jpeg;
  Swab(Swapped.data(), Swapped.data(), int64_t(Swapped.size()));
  TRawTiff T{"EASTMAN KODAK COMPANY", "KODAK DC120 ZOOM DIGITAL CAMERA", "", W, H, 7, Swapped};
  TCamera K;
  K.Filters = 0x61616161;
  TSensor S(H, W);
  for (int32_t y = 0; y < JH; ++y)
    for (int32_t x = 0; x < W; x += 2) {
      const uint8_t* A = &Rgb[(size_t(y) * W + size_t(x)) * 3];
      const uint8_t* B = A + 3;
      S.Put(K.Filters, 2 * y, x, int64_t(A[1]) << 6);
      S.Put(K.Filters, 2 * y + 1, x + 1, int64_t(B[1]) << 6);
      S.Put(K.Filters, 2 * y, x + 1, int64_t(A[0] + B[0]) << 5);
      S.Put(K.Filters, 2 * y + 1, x, int64_t(A[2] + B[2]) << 5);
    }
  ExpectPicture(T.Build(), Expected(S, K, false));
}

// A headerless E2100 file, known by its size: twelve-bit samples in 12-byte groups of eight, the even rows
// first and the odd ones after a gap. Every sample ends in two set bits, as the camera's data are tested.
TEST_F(RawPatternedFiles, NikonE2100ByItsSize) {
  constexpr int32_t H = 1206, W = 1616;
  auto V = [](int32_t r, int32_t c) { return 4 * (100 + ((r * 3 + c * 5) % 19) * 20) + 3; };
  Bytes File;
  File.reserve(2940928);
  for (int32_t Pass = 0; Pass < 2; ++Pass) {
    if (Pass == 1) File.insert(File.end(), 8792, 0);
    for (int32_t r = Pass; r < H; r += 2)
      for (int32_t g = 0; g < W / 8; ++g) {
        uint8_t Group[12];
        const int32_t Places[4][3] = {{3, 2, 1}, {0, 7, 6}, {5, 4, 11}, {10, 9, 8}};
        for (int32_t p = 0; p < 4; ++p) {
          const int32_t E = V(r, g * 8 + 2 * p), O = V(r, g * 8 + 2 * p + 1);
          Group[Places[p][0]] = uint8_t(E >> 4);
          Group[Places[p][1]] = uint8_t((E & 15) << 4 | O >> 8);
          Group[Places[p][2]] = uint8_t(O);
        }
        File.insert(File.end(), Group, Group + 12);
      }
  }
  File.resize(2940928, 0);
  TCamera K;
  K.PreMul[0] = 1.945f;
  K.PreMul[2] = 1.04f;
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.Put(K.Filters, r, c, V(r, c) << 2);
  ExpectPicture(File, Expected(S, K, false));
}

// The key stream of the Sony files: 127 words from the key, then each word the exclusive or of two earlier.
struct TSonyStream {
  uint32_t Pad[128] = {};
  uint32_t At = 127;
  explicit TSonyStream(uint32_t Key) {
    for (int32_t p = 0; p < 4; ++p) Pad[p] = Key = Key * 37614553u + 1;
    Pad[3] = Pad[3] << 1 | (Pad[0] ^ Pad[2]) >> 31;
    for (int32_t p = 4; p < 127; ++p) Pad[p] = (Pad[p - 4] ^ Pad[p - 2]) << 1 | (Pad[p - 3] ^ Pad[p - 1]) >> 31;
    for (int32_t p = 0; p < 127; ++p)
      Pad[p] = Pad[p] >> 24 | (Pad[p] >> 8 & 0xFF00) | (Pad[p] << 8 & 0xFF0000) | Pad[p] << 24;
  }
  // Four bytes of data, taken as a little-endian word, changed by the next word of the stream.
  void Apply(uint8_t* Bytes4) {
    const uint32_t B = Pad[(At + 1) & 127] ^ Pad[(At + 65) & 127];
    Pad[At & 127] = B;
    ++At;
    for (int32_t i = 0; i < 4; ++i) Bytes4[i] = uint8_t(Bytes4[i] ^ (B >> (8 * i)));
  }
};

// The DSC-F828: big-endian words under a key stream whose key sits in the file under another key; four
// colours, a fixed matrix, black from the columns either side of the picture. Read at half size, each
// 2 x 2 cell giving one pixel of its four colours.
TEST_F(RawPatternedFiles, SonyF828AtHalfSize) {
  constexpr int32_t H = 2460, W = 3288, RW = 3360, Left = 5, Margin = 64;
  constexpr uint32_t HeadKey = 0x13572468u, RowKey = 0x2468ACE1u;
  auto V = [](int32_t r, int32_t c) { return 1000 + ((r * 3 + c * 5) % 37) * 200; };
  TRawTiff T{"SONY", "DSC-F828", "", 0, 0, 1, {}};
  T.SubIfd = false;
  Bytes File = T.Build();
  File.resize(862144 + size_t(H) * RW * 2, 0);
  // The key of the header block: byte 2 at 200896 points it to 200896 + 4 x 2 - 1.
  File[200896] = 2;
  for (int32_t i = 0; i < 4; ++i) File[200903 + size_t(i)] = uint8_t(HeadKey >> (24 - 8 * i));
  // The header block, whose bytes 25, 24, 23, 22 are the rows' key.
  {
    uint8_t* Head = &File[164600];
    for (int32_t i = 0; i < 4; ++i) Head[25 - i] = uint8_t(RowKey >> (24 - 8 * i));
    TSonyStream Stream(HeadKey);
    for (int32_t w = 0; w < 10; ++w) Stream.Apply(Head + 4 * w);
  }
  TSonyStream Stream(RowKey);
  for (int32_t r = 0; r < H; ++r) {
    uint8_t* Row = &File[862144 + size_t(r) * RW * 2];
    for (int32_t c = 0; c < RW; ++c) {
      const int32_t Visible = c - Left;
      const int32_t Value = Visible >= 0 && Visible < W ? V(r, Visible) : Margin;
      Row[2 * c] = uint8_t(Value >> 8);
      Row[2 * c + 1] = uint8_t(Value);
    }
    for (int32_t w = 0; w < RW / 2; ++w) Stream.Apply(Row + 4 * w);
  }
  static const double F828[3][4] = {{1.321918, 0, 0.149829, -0.471747},
                                    {-0.288764, 1.129213, -0.486517, 0.646067},
                                    {0.061336, -0.199343, 1.138007, 0}};
  TCamera K;
  K.Filters = 0;  // at half size every pixel holds all four colours
  K.Colors = 4;
  K.Black = Margin;
  K.PreMul[0] = 1.512f;
  K.PreMul[1] = 1.02f;
  K.PreMul[2] = 1.405f;
  K.Matrix = F828;
  TSensor S(H / 2, W / 2);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c) S.At(r / 2, c / 2)[ColourAt(0xB4B4B4B4, r, c)] = V(r, c);
  ExpectPicture(File, Expected(S, K, false), false, true);
}

// The FinePixS2Pro stores its sensor turned by 45 degrees: row r, word c lies at sensor row r + (c + 1) / 2,
// column 2143 - r + c / 2. Read at half size, each 2 x 2 cell one pixel (its two greens alike here), then
// turned upright.
TEST_F(RawPatternedFiles, FujiS2TurnedAtHalfSize) {
  constexpr int32_t Rows = 2144, Words = 2944, Used = 2880, H = 3584, W = 3583;
  constexpr uint32_t Filters = 0x61616161;
  auto V = [](int32_t CellRow, int32_t CellCol, int32_t Colour) {
    return 300 + ((CellRow * 3 + CellCol * 5 + Colour * 7) % 31) * 60;
  };
  Bytes Head(104, 0);
  std::memcpy(Head.data(), "FUJIFILM", 8);
  Head[87] = 104 - 12;
  TRawTiff T{"FUJIFILM", "FinePixS2Pro", "", 0, 0, 1, {}};
  T.SubIfd = false;
  const Bytes Tiff = T.Build();
  Head.insert(Head.end(), Tiff.begin(), Tiff.end());
  const uint32_t DataOffset = uint32_t(Head.size());
  for (int32_t i = 0; i < 4; ++i) Head[100 + size_t(i)] = uint8_t(DataOffset >> (24 - 8 * i));
  Bytes File = Head;
  File.resize(File.size() + 141376 + size_t(Rows) * Words * 2, 0);
  TSensor S((H + 1) / 2, (W + 1) / 2);
  for (int32_t r = 0; r < Rows; ++r) {
    uint8_t* Row = &File[DataOffset + 141376 + size_t(r) * Words * 2];
    for (int32_t c = 0; c < Used; ++c) {
      const int32_t SR = r + (c + 1) / 2, SC = 2143 - r + c / 2, Colour = ColourAt(Filters, SR, SC);
      const int32_t Value = V(SR / 2, SC / 2, Colour);
      Row[2 * c] = uint8_t(Value >> 8);
      Row[2 * c + 1] = uint8_t(Value);
      if (SR < H && SC < W) S.At(SR / 2, SC / 2)[Colour] = Value << 2;
    }
  }
  TCamera K;
  K.Filters = 0;  // at half size every pixel holds its cell's colours
  K.Black = 512;
  K.PreMul[0] = 1.424f;
  K.PreMul[2] = 1.718f;
  K.WhiteShare = 0.005;
  ExpectPicture(File, FujiUpright(Expected(S, K, false)), false, true);
}

// A three-layer sensor: three Huffman-coded differences a pixel from one tree of 1024 codes, each row on a
// fresh 32-bit word; then the sensor's own processing chain and its matrix.
TEST_F(RawPatternedFiles, SigmaThreeLayers) {
  constexpr int32_t H = 10, W = 12;
  auto V = [](int32_t r, int32_t c, int32_t k) { return 400 + ((r * 3 + c * 5 + k * 7) % 11) * 46; };
  Bytes File(260, 0);
  std::memcpy(File.data(), "FOVb", 4);
  Set32(File, 248, W);
  Set32(File, 252, H);
  // Difference i is 2 (i - 512); code i is the 10 bits of i.
  for (int32_t i = 0; i < 1024; ++i) Put16(File, uint32_t(uint16_t(int16_t(2 * (i - 512)))));
  for (int32_t i = 0; i < 1024; ++i) Put32(File, 10u << 27 | uint32_t(i));
  for (int32_t r = 0; r < H; ++r) {
    TBitWriter Bits;
    int32_t Pred[3] = {0, 0, 0};
    for (int32_t c = 0; c < W; ++c)
      for (int32_t k = 0; k < 3; ++k) {
        Bits.Put(uint32_t((V(r, c, k) - Pred[k]) / 2 + 512), 10);
        Pred[k] = V(r, c, k);
      }
    Bytes Row = Bits.Finish();
    Row.resize((Row.size() + 3) / 4 * 4, 0);
    File.insert(File.end(), Row.begin(), Row.end());
  }
  const uint32_t Text = uint32_t(File.size());
  File.resize(File.size() + 24, 0);
  for (const char* Str : {"CAMMANUF", "SIGMA", "CAMMODEL", "SD9"}) {
    for (const char* Ch = Str; *Ch != 0; ++Ch) Put16(File, uint8_t(*Ch));
    Put16(File, 0);
  }
  const uint32_t Directory = uint32_t(File.size());
  Put32(File, 0x464D4143);
  Put32(File, Text);
  Put32(File, Directory);
  TSensor S(H, W);
  for (int32_t r = 0; r < H; ++r)
    for (int32_t c = 0; c < W; ++c)
      for (int32_t k = 0; k < 3; ++k) S.At(r, c)[k] = r == 0 && c == 0 ? 0 : V(r, c, k);
  FoveonChain(S);
  static const double F[3][3] = {
      {2.0343955, -0.727533, -0.3067457}, {-0.2287194, 1.231793, -0.0028293}, {-0.0086152, -0.153336, 1.1617814}};
  const double Mul[3] = {double(1.179f), 1, double(0.713f)};
  double Matrix[3][4] = {};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t k = 0; k < 3; ++k) Matrix[i][k] = double(float(F[i][k]) * float(Mul[i]));
  TCamera K;
  K.Filters = 0;
  K.RgbMax = 5600;
  K.Scale = false;
  K.Matrix = Matrix;
  ExpectPicture(File, Expected(S, K, false));
}

}  // namespace
