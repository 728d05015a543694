/*
 * Rotates TIEBitmap images by any angle with four methods: a three-shear rotation with optional
 * 12-bit blending for 24-bit and 8-bit pixels, a nearest-pixel inverse map for 1-bit and 8-bit
 * pixels, a bilinear or bicubic inverse map on a padded canvas, and a nearest-pixel map for any
 * format. Each builds its result apart from the source and then assigns it back.
 * TImagingProc::Rotate picks a method from AntiAlias, Quality and the pixel format. It rotates an
 * alpha channel separately with the matching 8-bit routine, so both come out the same size, and
 * then reattaches it.
 */
#include "imaging/proc/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/color_utils.h"
#include "imaging/proc/bitmap_copy.h"
#include "imaging/proc/imaging_proc.h"
#include "platform/sysutils.h"

namespace zv {

namespace {

constexpr long double Pi = 3.1415926535897932385L;

// Reports whole percents of Step / Total, each value once, when a handler is assigned.
class TRotateProgress {
public:
  TRotateProgress(TObject* Sender, const TIEProgressEvent& OnProgress, long double Total)
      : FSender(Sender), FOnProgress(OnProgress), FTotal(Total) {}
  void Step(int64_t P) {
    if (!FOnProgress || FTotal <= 0) return;
    // Example: Total 200 and P 50 give 25. FLast starting at -1 lets the first 0 through.
    int Per = int(Trunc(P * 100.0L / FTotal));
    if (Per == FLast) return;
    FLast = Per;
    FOnProgress(FSender, Per);
  }

private:
  TObject* FSender;
  // Held by reference, so the handler passed in must outlive this object.
  const TIEProgressEvent& FOnProgress;
  long double FTotal;
  int FLast = -1;
};

// The shear blend of the previous sample A and the current one B with a 12-bit weight W.
// The division by 4096 is exact in binary, so the rounding (halves to even) is done on integers.
inline uint8_t Blend(uint8_t A, uint8_t B, int32_t W) {
  // W weights the previous sample A and 4096 - W weights the current one B. Pass 1 rounds its
  // shift k, so f - k lies in -0.5..0.5 and W may be negative. That can push n below 0 or the
  // result past 255, hence the clamp. Example: A 10, B 20 and W 1024 give n 73728, q 18 and rem 0,
  // so the result is 18.
  const int32_t n = int32_t(A) * W + int32_t(B) * (4096 - W) + 2048;
  int32_t q = n >> 12;  // floor, also for negative n
  const int32_t rem = n - (q << 12);
  if (rem > 2048 || (rem == 2048 && (q & 1) != 0)) ++q;
  return uint8_t(ClampToByte(q));
}

template <int N>
inline void BlendPixel(uint8_t* Dest, const uint8_t* Prev, const uint8_t* Cur, int32_t W, bool Blending) {
  if (!Blending) {
    // Without blending, each sample is copied whole, giving a plainly shifted row.
    std::memcpy(Dest, Cur, N);
    return;
  }
  for (int c = 0; c < N; ++c) Dest[c] = Blend(Prev[c], Cur[c], W);
}

template <int N>
inline void FillPixels(uint8_t* Dest, int64_t Count, const uint8_t* Pixel) {
  for (int64_t i = 0; i < Count; ++i) std::memcpy(Dest + i * N, Pixel, N);
}

// The three-shear rotation on N bytes per pixel; Bg holds the background pixel.
template <int N>
void ShearRotate(TIEBitmap* Bitmap, bool AntiAlias, const uint8_t* Bg, double BgFill, TObject* Sender,
                 const TIEProgressEvent& OnProgress, double Angle) {
  if (Angle == 0 || !std::isfinite(Angle) || Bitmap->IsEmpty()) return;
  // Reduces the angle to thousandths of a degree modulo 360 and keeps its sign: 370.25 gives 10250
  // and Deg 10.25, while -100.5 gives Deg -100.5.
  long double a = (long double)(Trunc((long double)Angle * 1000) % 360000);
  long double Deg = a / 1000;
  auto Take = [&](TIEBitmap* Dest, TIEBitmap* Source) {
    if (N == 3) Dest->AssignImage(Source);
    else Dest->Assign(Source);
  };
  TIEBitmap T;
  T.SetLocation(ieInMemory);
  // Quarter turns bring Deg into -45..45, where the shears stay small. Each turn reads Bitmap into
  // T, and when another turn is needed T is copied back first. Example: 200 becomes 110 and then
  // 20, with T holding the image turned twice.
  if (Deg >= -45 && Deg <= 45) Take(&T, Bitmap);
  while (Deg > 45) {
    Deg -= 90;
    if (N == 3) RotateQuarterCCW24(Bitmap, &T);
    else RotateQuarterCCW8(Bitmap, &T);
    if (Deg > 45) Take(Bitmap, &T);
  }
  while (Deg < -45) {
    Deg += 90;
    if (N == 3) RotateQuarterCW24(Bitmap, &T);
    else RotateQuarterCW8(Bitmap, &T);
    if (Deg < -45) Take(Bitmap, &T);
  }
  // An exact multiple of 90 needs no shear, so the turned or copied image in T is the result.
  if (Deg == 0) {
    Take(Bitmap, &T);
    return;
  }
  const long double r = Deg * Pi / 180;
  const int64_t W = T.GetWidth(), H = T.GetHeight();
  // t is |tan(r/2)|, the shift per row in passes 1 and 3; s is |sin r|, the shift per column in
  // pass 2.
  const long double t = std::fabs(std::sin(r / 2) / std::cos(r / 2));
  const long double s = std::fabs(std::sin(r));
  // These are the sizes of each pass and the crops O1 (rows) and O2 (columns) that trim the empty
  // margins. Example: 100 x 50 at 30 degrees gives t 0.268, s 0.5, W1 114, O1 7, G 108, O2 14, H2
  // 94 and W3 112, close to the 111.6 x 93.3 bounds of the turned rectangle.
  const int64_t W1 = Round(H * t + W + 1);
  const int64_t O1 = Round((W1 - W) * s);
  const int64_t G = Round(W1 * s + H + 1);
  const int64_t O2 = Round((G - H - O1) * t);
  const int64_t H2 = G - 2 * O1;
  const int64_t W3 = Round(H2 * t + W1 + 1 - 2 * O2);
  // A degenerate or oversized result leaves early.
  if (W1 < 1 || H2 < 1 || W3 < 1 || W3 > INT32_MAX || H2 > INT32_MAX) return;
  // Pass 1 rows, pass 2 columns and pass 3 rows share one progress range.
  TRotateProgress Progress(Sender, OnProgress, (long double)(H + W1 + H2));
  const bool Blending = AntiAlias;

  // Pass 1: rows of T sheared into A (W1 x H).
  std::vector<uint8_t> A;
  A.resize(size_t(W1 * H * N));
  for (int64_t y = 0; y < H; ++y) {
    Progress.Step(y);
    // The row's shift grows downward for positive angles and upward for negative ones. With t
    // 0.268, y 4 gives f 1.072, k 1 and w 294, while y 2 gives k 1 and a negative w.
    const long double f = (r > 0 ? y : H - y) * t;
    const int64_t k = Round(f);
    const int32_t w = int32_t(Trunc((f - k) * 4096));
    uint8_t* d = A.data() + y * W1 * N;
    // Every row starts as background, so the space a shifted row leaves stays background.
    FillPixels<N>(d, W1, Bg);
    const uint8_t* src = T.GetScanline(int32_t(y));
    // Each destination pixel blends with the previous source pixel, or with background for the
    // first one, so the leading edge fades in.
    const uint8_t* prev = Bg;
    for (int64_t x = 0; x < W; ++x) {
      const int64_t dx = k + x;
      if (dx >= 0 && dx < W1) BlendPixel<N>(d + dx * N, prev, src + x * N, w, Blending);
      prev = src + x * N;
    }
    // One extra pixel past the row's end blends the last sample into background, closing the
    // trailing edge.
    if (Blending && w > 0 && k + W >= 0 && k + W < W1) BlendPixel<N>(d + (k + W) * N, prev, Bg, w, true);
  }
  T.ReleaseMappedRows();

  // Pass 2: columns of A sheared into B (W1 x H2), a band of columns at a time so that A and B are
  // walked along their rows.
  std::vector<uint8_t> B;
  B.resize(size_t(W1 * H2 * N));
  // B is filled with background because each sheared column covers only part of its column.
  for (int64_t i = 0; i < W1 * H2; ++i) std::memcpy(B.data() + i * N, Bg, N);
  // Handling 64 columns together keeps reads of A and writes of B along rows. K, Weight and Prev
  // hold each column's shift, fraction and last sample.
  constexpr int64_t Band = 64;
  int64_t K[Band];
  int32_t Weight[Band];
  const uint8_t* Prev[Band];
  for (int64_t x0 = 0; x0 < W1; x0 += Band) {
    Progress.Step(H + x0);
    const int64_t Count = std::min(Band, W1 - x0);
    for (int64_t i = 0; i < Count; ++i) {
      const int64_t x = x0 + i;
      // The shear runs from the right edge for positive angles and from the left otherwise, and O1
      // lifts it to crop the top margin. With W1 114, s 0.5 and r > 0, column 0 gives f 57, weight
      // 0 and K 50.
      const long double f = (r > 0 ? W1 - x : x) * s;
      const int64_t k = Round(f);
      Weight[i] = int32_t(Round((f - k) * 4096));
      K[i] = k - O1;
      Prev[i] = Bg;
    }
    for (int64_t y = 0; y < H; ++y) {
      const uint8_t* Row = A.data() + (y * W1 + x0) * N;
      for (int64_t i = 0; i < Count; ++i) {
        const int64_t dy = y + K[i];
        // Samples shifted outside B are dropped, and Prev keeps the last sample that landed.
        if (dy < 0 || dy >= H2) continue;
        BlendPixel<N>(B.data() + (dy * W1 + x0 + i) * N, Prev[i], Row + i * N, Weight[i], Blending);
        Prev[i] = Row + i * N;
      }
    }
    for (int64_t i = 0; i < Count; ++i)
      if (Blending && Weight[i] > 0 && K[i] + H >= 0 && K[i] + H < H2)
        BlendPixel<N>(B.data() + ((K[i] + H) * W1 + x0 + i) * N, Prev[i], Bg, Weight[i], true);
  }
  // Swapping with an empty vector frees A's memory before pass 3 sizes the image; clear alone
  // would keep the capacity.
  std::vector<uint8_t>().swap(A);

  // Pass 3: rows of B sheared into the image (W3 x H2).
  Bitmap->SetHeight(int32_t(H2));
  Bitmap->SetWidth(int32_t(W3));
  // The image takes its final W3 x H2 size, filled with background first, since shifted rows leave
  // gaps.
  Bitmap->Fill(BgFill);
  for (int64_t y = 0; y < H2; ++y) {
    Progress.Step(H + W1 + y);
    const long double f = (r > 0 ? y : H2 - y) * t;
    const int64_t k = Round(f);
    const int32_t w = int32_t(Round((f - k) * 4096));
    // O2 moves each row left to crop the empty left margin.
    const int64_t kk = k - O2;
    uint8_t* d = Bitmap->GetScanline(int32_t(y));
    const uint8_t* src = B.data() + y * W1 * N;
    const uint8_t* prev = Bg;
    for (int64_t x = 0; x < W1; ++x) {
      const int64_t dx = kk + x;
      if (dx >= 0 && dx < W3) BlendPixel<N>(d + dx * N, prev, src + x * N, w, Blending);
      prev = src + x * N;
    }
    // Closes the trailing edge as in pass 1.
    if (Blending && w > 0 && kk + W1 >= 0 && kk + W1 < W3) BlendPixel<N>(d + (kk + W1) * N, prev, Bg, w, true);
  }
  Bitmap->ReleaseMappedRows();
}

// RotateBW and its one-byte twin: Bytes false reads and writes bits.
void SimpleRotate(TIEBitmap* Bitmap, bool Bytes, uint8_t Background, TObject* Sender,
                  const TIEProgressEvent& OnProgress, double Angle) {
  if (Bitmap->IsEmpty() || !std::isfinite(Angle)) return;
  const TIEPixelFormat Format = Bitmap->GetPixelFormat();
  const int32_t W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  // The source rows, mapped once so that they can be read in any order.
  std::vector<const uint8_t*> Rows(static_cast<size_t>(H));
  // Every row mapped here is unmapped on each exit below, the early ones included.
  for (int32_t y = 0; y < H; ++y) Rows[size_t(y)] = Bitmap->MapRow(y);
  auto Get = [&](int64_t x, int64_t y) -> uint8_t {
    const uint8_t* Row = Rows[size_t(y)];
    // In bit form, pixel x is bit 7 - x % 8 of byte x / 8, top bit first; x 10 reads bit 5 of byte
    // 1.
    return Bytes ? Row[x] : uint8_t((Row[x >> 3] >> (7 - (x & 7))) & 1);
  };
  int64_t NW, NH;
  enum { Exact90, ExactM90, Exact180, General } Kind;
  long double c = 0, s = 0;
  // Exact right angles use coordinate swaps with no trigonometry; every other angle, -270 among
  // them, takes the general path.
  if (Angle == 90) Kind = Exact90;
  else if (Angle == -90 || Angle == 270) Kind = ExactM90;
  else if (Angle == 180 || Angle == -180) Kind = Exact180;
  else Kind = General;
  if (Kind == Exact90 || Kind == ExactM90) {
    NW = H;
    NH = W;
  } else if (Kind == Exact180) {
    NW = W;
    NH = H;
  } else {
    // Dividing by degrees per radian and negating gives the inverse rotation. Cosine and sine are
    // cut toward zero to four decimals, so 0.86602 becomes 0.866, and the new size is truncated as
    // well.
    const long double r = -(long double)Angle / 57.295779513082320877L;
    c = (long double)Trunc(std::cos(r) * 10000) / 10000;
    s = (long double)Trunc(std::sin(r) * 10000) / 10000;
    NW = Trunc(std::fabs(W * c) + std::fabs(H * s));
    NH = Trunc(std::fabs(W * s) + std::fabs(H * c));
  }
  if (NW < 1 || NH < 1 || NW > INT32_MAX || NH > INT32_MAX) {
    for (int32_t y = 0; y < H; ++y) Bitmap->UnmapRow(y);
    return;
  }
  TIEBitmap Work;
  Work.SetLocation(ieInMemory);
  if (!Work.Allocate(int32_t(NW), int32_t(NH), Format) || Work.IsEmpty()) {
    for (int32_t y = 0; y < H; ++y) Bitmap->UnmapRow(y);
    return;
  }
  Bitmap->CopyPaletteTo(&Work);
  // The loop below only sets bits and never clears them, so the image must start at 0; in byte
  // form every pixel is overwritten anyway.
  Work.Fill(0);
  // P and Q hold the per-column parts of the inverse map, measured from the result's centre. Each
  // row adds its own part through bx and by, which start from the source's centre.
  std::vector<int64_t> P(static_cast<size_t>(NW)), Q(static_cast<size_t>(NW));
  if (Kind == General) {
    for (int64_t x = 0; x < NW; ++x) {
      const long double dx = x - ((long double)NW / 2 - 0.5L);
      P[size_t(x)] = Trunc(c * dx);
      Q[size_t(x)] = Trunc(-s * dx);
    }
  }
  TRotateProgress Progress(Sender, OnProgress, (long double)NH);
  for (int64_t y = 0; y < NH; ++y) {
    // Progress is reported only in bit form.
    if (!Bytes) Progress.Step(y);
    uint8_t* d = Work.GetScanline(int32_t(y));
    int64_t bx = 0, by = 0;
    if (Kind == General) {
      const long double dy = y - ((long double)NH / 2 - 0.5L);
      bx = Trunc(((long double)W / 2 - 0.5L) + s * dy);
      by = Trunc(((long double)H / 2 - 0.5L) + c * dy);
    }
    for (int64_t x = 0; x < NW; ++x) {
      int64_t sx, sy;
      switch (Kind) {
        case Exact90: sx = W - 1 - y; sy = x; break;
        case ExactM90: sx = y; sy = H - 1 - x; break;
        case Exact180: sx = W - 1 - x; sy = H - 1 - y; break;
        default: sx = bx + P[size_t(x)]; sy = by + Q[size_t(x)]; break;
      }
      // Pixels that map outside the source take Background, which is 0 or 1 in bit form.
      const uint8_t v = (sx >= 0 && sx < W && sy >= 0 && sy < H) ? Get(sx, sy) : Background;
      if (Bytes) d[x] = v;
      else if (v) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
  }
  for (int32_t y = 0; y < H; ++y) Bitmap->UnmapRow(y);
  Work.ReleaseMappedRows();
  // Assign replaces the image with the rotated result.
  Bitmap->Assign(&Work);
}

// Cubic convolution weights (a = -1) for the fraction q, taps -1..2.
inline void CubicWeights(long double q, long double K[4]) {
  // The four weights sum to 1 for any q. q 0 gives 0, 1, 0, 0, and q 0.5 gives -0.125, 0.625,
  // 0.625, -0.125.
  K[0] = -q * (1 - q) * (1 - q);
  K[1] = 1 - 2 * q * q + q * q * q;
  K[2] = q * (1 + q - q * q);
  K[3] = -q * q * (1 - q);
}

template <int N>
void SmoothRotate(TIEBitmap* Bitmap, const uint8_t* Bg, double BgFill, int32_t Quality, TObject* Sender,
                  const TIEProgressEvent& OnProgress, double Angle) {
  if (Bitmap->IsEmpty() || !std::isfinite(Angle)) return;
  // Values 0 and 1 select bilinear sampling; 2 and anything above it select bicubic.
  Quality = std::min(Quality, 2);
  const TIEPixelFormat Format = Bitmap->GetPixelFormat();
  const int32_t W0 = Bitmap->GetWidth(), H0 = Bitmap->GetHeight();
  if (W0 > INT32_MAX - 6 || H0 > INT32_MAX - 6) return;
  // The padded size and the result's, known before the image is touched.
  const int64_t W = int64_t(W0) + 6, H = int64_t(H0) + 6;
  const long double r = (long double)Angle * Pi / 180;
  const long double sn = std::sin(r), cs = std::cos(r);
  // The result size comes from the padded size. For 100 x 50 at 30 degrees, W 106 and H 56 give NW
  // 118 and NH 100, which are cropped below to 112 x 94.
  const int64_t NW = Round(std::fabs(sn * (H - 1)) + std::fabs(cs * (W - 1)));
  const int64_t NH = Round(std::fabs(cs * (H - 1)) + std::fabs(sn * (W - 1)));
  // Below 6, cropping 3 pixels from each side would leave nothing.
  if (NW < 6 || NH < 6 || NW > INT32_MAX || NH > INT32_MAX) return;
  TIEBitmap Result;
  Result.SetLocation(ieInMemory);
  // A 3-byte result is always ie24RGB; a 1-byte result keeps the source format and palette.
  if (!Result.Allocate(int32_t(NW), int32_t(NH), N == 3 ? ie24RGB : Format) || Result.IsEmpty()) return;
  Bitmap->CopyPaletteTo(&Result);
  // ResizeCanvas and MoveRect pad the canvas to W x H before its rows are mapped, so the mapping
  // below works in padded coordinates.
  Bitmap->ResizeCanvas(int32_t(W), int32_t(H), BgFill, 255, 0, 0);
  Bitmap->MoveRect(0, 0, W0 + 2, H0 + 2, 3, 3, BgFill, true);
  std::vector<const uint8_t*> Rows(static_cast<size_t>(H));
  for (int64_t y = 0; y < H; ++y) Rows[size_t(y)] = Bitmap->MapRow(int32_t(y));
  // Samples outside the padded canvas read Bg.
  auto Pixel = [&](int64_t x, int64_t y) -> const uint8_t* {
    return (x >= 0 && x < W && y >= 0 && y < H) ? Rows[size_t(y)] + x * N : Bg;
  };
  // The inverse map turns about both centres: sx = (x - ncx)cos - (y - ncy)sin + cx and sy = (x -
  // ncx)sin + (y - ncy)cos + cy. The column parts are kept in XC and XS.
  const long double cx = (W - 1) / 2.0L, cy = (H - 1) / 2.0L;
  const long double ncx = (NW - 1) / 2.0L, ncy = (NH - 1) / 2.0L;
  std::vector<long double> XC(static_cast<size_t>(NW)), XS(static_cast<size_t>(NW));
  for (int64_t x = 0; x < NW; ++x) {
    XC[size_t(x)] = (x - ncx) * cs + cx;
    XS[size_t(x)] = (x - ncx) * sn + cy;
  }
  TRotateProgress Progress(Sender, OnProgress, (long double)NH);
  for (int64_t y = 0; y < NH; ++y) {
    Progress.Step(y);
    uint8_t* d = Result.GetScanline(int32_t(y));
    const long double ys = (y - ncy) * sn, yc = (y - ncy) * cs;
    for (int64_t x = 0; x < NW; ++x) {
      const long double sx = XC[size_t(x)] - ys;
      const long double sy = XS[size_t(x)] + yc;
      // Conversions to integers go through double (the x87 ones stall); Trunc toward zero.
      const int64_t x0 = int64_t(double(sx)), y0 = int64_t(double(sy));
      if (Quality <= 1) {
        // x0 truncates toward zero, so a negative sx needs one less: sx -0.3 gives x0 0 and fx
        // 0.7.
        const long double fx = sx - (sx < x0 ? x0 - 1 : x0), fy = sy - (sy < y0 ? y0 - 1 : y0);  // sx - Floor(sx)
        const uint8_t *p00 = Pixel(x0, y0), *p10 = Pixel(x0 + 1, y0);
        const uint8_t *p01 = Pixel(x0, y0 + 1), *p11 = Pixel(x0 + 1, y0 + 1);
        for (int c = 0; c < N; ++c) {
          const long double top = p00[c] + (p10[c] - p00[c]) * fx;
          const long double bottom = p01[c] + (p11[c] - p01[c]) * fx;
          // Each channel is interpolated along x on two rows, then along y, and the result is
          // truncated and clamped.
          d[x * N + c] = uint8_t(std::clamp<int64_t>(int64_t(double(top + (bottom - top) * fy)), 0, 255));
        }
      } else {
        long double Ku[4], Kv[4];
        // Uses taps x0 - 1 to x0 + 2 and y0 - 1 to y0 + 2 around the sample, weighted by its
        // fraction on each axis.
        CubicWeights(sx - x0, Ku);
        CubicWeights(sy - y0, Kv);
        long double Sum[N] = {};
        for (int j = 0; j < 4; ++j) {
          long double RowSum[N] = {};
          for (int i = 0; i < 4; ++i) {
            const uint8_t* p = Pixel(x0 - 1 + i, y0 - 1 + j);
            for (int c = 0; c < N; ++c) RowSum[c] += Ku[i] * p[c];
          }
          for (int c = 0; c < N; ++c) Sum[c] += Kv[j] * RowSum[c];
        }
        // Overshoots are clamped on both sides: a sample below 0 is black, not its mirror image.
        for (int c = 0; c < N; ++c) d[x * N + c] = uint8_t(std::clamp<int64_t>(int64_t(double(Sum[c])), 0, 255));
      }
    }
  }
  // All padded rows mapped above are released before the result replaces the image.
  for (int64_t y = 0; y < H; ++y) Bitmap->UnmapRow(int32_t(y));
  Result.ReleaseMappedRows();
  Bitmap->AssignImage(&Result);
  // The 3-pixel border is cut off again, leaving NW - 6 by NH - 6, at least 1 each way.
  Bitmap->MoveRect(3, 3, int32_t(NW - 4), int32_t(NH - 4), 0, 0, BgFill, true);
  Bitmap->ResizeCanvas(int32_t(std::max<int64_t>(NW - 6, 1)), int32_t(std::max<int64_t>(NH - 6, 1)), BgFill, 255, 0, 0);
}

bool IsByteFormat(TIEBitmap* Bitmap) {
  // 8-bit gray and 8-bit palette are the byte forms that the one-byte routines accept.
  return Bitmap->GetPixelFormat() == ie8g || Bitmap->GetPixelFormat() == ie8p;
}

}  // namespace

void RotateRGB24(TIEBitmap* Bitmap, bool AntiAlias, TObject* Sender, const TIEProgressEvent& OnProgress,
                 TIERGB24 Background, double Angle) {
  if (Bitmap == nullptr || Angle == 0) return;
  if (Bitmap->GetPixelFormat() != ie24RGB) {
    // Anything other than 24-bit goes to RotateBW, which acts only on 1-bit images. The background
    // bit is 1 only when all three channels are nonzero, so (255, 255, 0) gives 0.
    RotateBW(Bitmap, Background.r != 0 && Background.g != 0 && Background.b != 0, Sender, OnProgress, Angle);
    return;
  }
  // Blue comes first, the byte order in which this code lays out ie24RGB pixels.
  const uint8_t Bg[3] = {Background.b, Background.g, Background.r};
  ShearRotate<3>(Bitmap, AntiAlias, Bg, double(RGB24ToColor(Background)), Sender, OnProgress, Angle);
}

void RotateGray8Shear(TIEBitmap* Bitmap, bool AntiAlias, uint8_t Background, TObject* Sender,
                      const TIEProgressEvent& OnProgress, double Angle) {
  if (Bitmap == nullptr || !IsByteFormat(Bitmap)) return;
  ShearRotate<1>(Bitmap, AntiAlias, &Background, double(Background), Sender, OnProgress, Angle);
}

void RotateBW(TIEBitmap* Bitmap, bool Background, TObject* Sender, const TIEProgressEvent& OnProgress,
              double Angle) {
  if (Bitmap == nullptr || Bitmap->GetPixelFormat() != ie1g) return;
  SimpleRotate(Bitmap, false, Background ? 1 : 0, Sender, OnProgress, Angle);
}

void RotateGray8Simple(TIEBitmap* Bitmap, uint8_t Background, double Angle) {
  if (Bitmap == nullptr || !IsByteFormat(Bitmap)) return;
  // Used here for the alpha channel, with no progress reported.
  SimpleRotate(Bitmap, true, Background, nullptr, TIEProgressEvent(), Angle);
}

void RotateSmooth24(TIEBitmap* Bitmap, TColor Background, int32_t Quality, TObject* Sender,
                    const TIEProgressEvent& OnProgress, double Angle) {
  if (Bitmap == nullptr || Bitmap->GetPixelFormat() != ie24RGB) return;
  const TIERGB24 c = ColorToRGB24(Background);
  const uint8_t Bg[3] = {c.b, c.g, c.r};
  SmoothRotate<3>(Bitmap, Bg, double(RGB24ToColor(c)), Quality, Sender, OnProgress, Angle);
}

void RotateSmooth8(TIEBitmap* Bitmap, uint8_t Background, int32_t Quality, double Angle) {
  if (Bitmap == nullptr || !IsByteFormat(Bitmap)) return;
  SmoothRotate<1>(Bitmap, &Background, double(Background), Quality, nullptr, TIEProgressEvent(), Angle);
}

namespace {

// The nearest-pixel rotation; Filled: Dest already holds the rotated bounds filled with Background.
void NearestRotate(TIEBitmap* Source, TIEBitmap* Dest, TColor Background, TObject* Sender,
                   const TIEProgressEvent& OnProgress, double Angle, bool Filled) {
  if (Source == nullptr || Dest == nullptr || Source == Dest || Source->IsEmpty() || !std::isfinite(Angle)) return;
  const TIEPixelFormat Format = Source->GetPixelFormat();
  const int64_t W = Source->GetWidth(), H = Source->GetHeight();
  // Bytes per pixel, where 0 marks 1-bit images copied bit by bit.
  const int32_t B = Format == ie1g ? 0 : IEBitsOf(Format) / 8;
  // A whole-degree multiple of 360 is a plain copy.
  if (Angle == std::trunc(Angle) && IsRightAngleMultiple(Angle)) {
    const int64_t m = Trunc((long double)Angle) % 360;
    if (m == 0) {
      Dest->Assign(Source);
      return;
    }
  }
  int64_t NW, NH;
  enum { Turn90, Turn270, Turn180, General } Kind = General;
  long double sn = 0, cs = 0;
  if (Angle == std::trunc(Angle) && IsRightAngleMultiple(Angle)) {
    const int64_t m = Trunc((long double)Angle) % 360;
    // 90 and -270 are the same turn, as are 270 and -90; the remaining case is 180 or -180.
    Kind = (m == 90 || m == -270) ? Turn90 : (m == 270 || m == -90) ? Turn270 : Turn180;
  }
  if (Kind == Turn90 || Kind == Turn270) {
    NW = H;
    NH = W;
  } else if (Kind == Turn180) {
    NW = W;
    NH = H;
  } else {
    const long double r = (long double)Angle * Pi / 180;
    sn = std::sin(r);
    cs = std::cos(r);
    NW = Round(std::fabs(sn * H) + std::fabs(cs * W));
    NH = Round(std::fabs(cs * H) + std::fabs(sn * W));
  }
  if (NW < 1 || NH < 1 || NW > INT32_MAX || NH > INT32_MAX) return;
  // A 1-bit destination is cleared to 0 whatever it was filled with.
  Filled = Filled && Kind == General && Format != ie1g && Dest->GetWidth() == NW && Dest->GetHeight() == NH &&
           Dest->GetPixelFormat() == Format;
  if (!Dest->Allocate(int32_t(NW), int32_t(NH), Format) || Dest->IsEmpty()) return;
  Source->CopyPaletteTo(Dest);
  if (Kind == General) {
    if (!Filled) Dest->Fill(Format == ie1g ? 0.0 : double(Background));
  } else if (Format == ie1g) {
    Dest->Fill(0);
  }
  std::vector<const uint8_t*> Rows(static_cast<size_t>(H));
  for (int64_t y = 0; y < H; ++y) Rows[size_t(y)] = Source->MapRow(int32_t(y));
  const long double cx = (W - 1) / 2.0L, cy = (H - 1) / 2.0L;
  const long double ncx = (NW - 1) / 2.0L, ncy = (NH - 1) / 2.0L;
  // These are the rounded per-column and per-row parts of the inverse map. The source pixel is X -
  // a, Y + b, each term rounded on its own.
  std::vector<int64_t> X(static_cast<size_t>(NW)), Y(static_cast<size_t>(NW));
  if (Kind == General) {
    for (int64_t x = 0; x < NW; ++x) {
      X[size_t(x)] = Round((x - ncx) * cs + cx);
      Y[size_t(x)] = Round((x - ncx) * sn + cy);
    }
  }
  TRotateProgress Progress(Sender, OnProgress, (long double)NH);
  for (int64_t y = 0; y < NH; ++y) {
    Progress.Step(y);
    uint8_t* d = Dest->GetScanline(int32_t(y));
    int64_t a = 0, b = 0;
    if (Kind == General) {
      a = Round((y - ncy) * sn);
      b = Round((y - ncy) * cs);
    }
    for (int64_t x = 0; x < NW; ++x) {
      int64_t sx, sy;
      switch (Kind) {
        case Turn90: sx = W - 1 - y; sy = x; break;
        case Turn270: sx = y; sy = H - 1 - x; break;
        case Turn180: sx = W - 1 - x; sy = H - 1 - y; break;
        default: sx = X[size_t(x)] - a; sy = Y[size_t(x)] + b; break;
      }
      // Pixels that map outside the source keep the fill.
      if (sx < 0 || sx >= W || sy < 0 || sy >= H) continue;
      const uint8_t* s = Rows[size_t(sy)];
      if (B == 0) {
        if (s[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else if (B == 3) {
        d[x * 3] = s[sx * 3];
        d[x * 3 + 1] = s[sx * 3 + 1];
        d[x * 3 + 2] = s[sx * 3 + 2];
      } else if (B == 1) {
        d[x] = s[sx];
      } else {
        std::memcpy(d + x * B, s + sx * B, size_t(B));
      }
    }
  }
  for (int64_t y = 0; y < H; ++y) Source->UnmapRow(int32_t(y));
  Dest->ReleaseMappedRows();
}

}  // namespace

void RotateAnyFormat(TIEBitmap* Source, TIEBitmap* Dest, TColor Background, TObject* Sender,
                     const TIEProgressEvent& OnProgress, double Angle) {
  NearestRotate(Source, Dest, Background, Sender, OnProgress, Angle, false);
}

void RotateIntoNewBounds(TIEBitmap* Bitmap, TColor Background, TObject* Sender, const TIEProgressEvent& OnProgress,
                         double Angle) {
  if (Bitmap == nullptr || Bitmap->IsEmpty() || !std::isfinite(Angle)) return;
  const long double r = (long double)Angle * Pi / 180;
  const int64_t W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  // These are the same bounds NearestRotate computes for a general angle, so the prefilled Work
  // matches and keeps its Background fill. For right-angle turns, NearestRotate allocates it again
  // with the swapped size.
  const int64_t NW = Round(std::fabs(std::cos(r) * W) + std::fabs(std::sin(r) * H));
  const int64_t NH = Round(std::fabs(std::sin(r) * W) + std::fabs(std::cos(r) * H));
  if (NW < 1 || NH < 1 || NW > INT32_MAX || NH > INT32_MAX) return;
  TIEBitmap Work;
  if (!Work.Allocate(int32_t(NW), int32_t(NH), Bitmap->GetPixelFormat()) || Work.IsEmpty()) return;
  Work.Fill(double(Background));
  NearestRotate(Bitmap, &Work, Background, Sender, OnProgress, Angle, true);
  Bitmap->AssignImage(&Work);
}

}  // namespace zv

namespace zv {

void TImagingProc::Rotate(double Angle, bool AntiAlias, uint8_t Quality, TColor Background) {
  if (Angle == 0) return;
  if (!CheckFormat({})) return;
  TIEBitmap* Bitmap = Target();
  if (FAutoUndo) {
    char Text[96];
    // The undo caption carries the angle, as in "Rotate 30.000000".
    std::snprintf(Text, sizeof Text, "Rotate %f", Angle);
    SaveUndoCaptioned(Text, ieuImage);
  }
  // TColor(-1) selects the object's own background colour.
  if (Background == TColor(-1)) Background = this->Background();
  std::unique_ptr<TIEBitmap> Alpha;
  // The alpha channel is copied out and rotated separately with background 0, using the 8-bit
  // routine that matches the image's path so both come out the same size.
  if (Bitmap->HasAlphaChannel()) {
    Alpha = std::make_unique<TIEBitmap>();
    Alpha->Assign(Bitmap->GetAlphaChannel());
  }
  const TIEPixelFormat Format = Bitmap->GetPixelFormat();
  // Rotation is nearest-pixel without antialiasing, and for any format other than 24-bit and
  // 1-bit.
  if (!AntiAlias || (Format != ie24RGB && Format != ie1g)) {
    if (Alpha) RotateIntoNewBounds(Alpha.get(), 0, nullptr, TIEProgressEvent(), Angle);
    RotateIntoNewBounds(Bitmap, Background, this, OnProgress, Angle);
  } else if (Quality != 0 && !IsRightAngleMultiple(Angle) && Format == ie24RGB) {
    if (Alpha) RotateSmooth8(Alpha.get(), 0, Quality, Angle);
    RotateSmooth24(Bitmap, Background, Quality, this, OnProgress, Angle);
  } else {
    if (Alpha) {
      if (Format == ie1g) RotateGray8Simple(Alpha.get(), 0, Angle);
      else RotateGray8Shear(Alpha.get(), true, 0, this, OnProgress, Angle);
    }
    // On this shear path, 24-bit images go through ShearRotate, and 1-bit images go through
    // RotateRGB24's hand-off to RotateBW.
    RotateRGB24(Bitmap, true, this, OnProgress, ColorToRGB24(Background), Angle);
  }
  // The rotated alpha replaces the channel's contents.
  if (Alpha) Bitmap->GetAlphaChannel()->Assign(Alpha.get());
  Changed();
  DoFinishWork();
}

}  // namespace zv
