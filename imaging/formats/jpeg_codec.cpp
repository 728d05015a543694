/*
 * Reads and writes JPEG images through the JPEG library, and measures and locates JPEG data in
 * streams. A read can first try the EXIF thumbnail through a parameters-only pass. Otherwise it
 * finds the start marker, reads the header (after any separate tables), and maps the colour space
 * and scale into Params. It checks the claimed size against the bytes available, then decodes row
 * by row, converting some rows through a scratch buffer. Kept markers, IPTC, XMP and EXIF then
 * fill Params. A write converts to 24-bit if needed, configures the compressor from Params, writes
 * the sorted kept markers and then the rows. Job structs pair each library record with its error
 * manager and release both on every exit path.
 */
#include "imaging/formats/jpeg_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/icc_profile.h"
#include "imaging/core/ie_streams.h"
#include "imaging/core/jpeg_markers.h"
#include "imaging/core/sys_text.h"
#include "imaging/formats/exif_blocks.h"
#include "imaging/formats/jpeg_glue.h"
#include "imaging/io/io_globals.h"
#include "imaging/io/io_params.h"
#include "platform/checked_math.h"
#include "platform/streams.h"

namespace zv {

namespace {

// Bounds of the image a stream can hold, checked before anything is sized from the frame header. A
// Huffman-coded scan spends at least one bit on every 8 x 8 block, so a byte covers at most 512 pixels
// of a component; arithmetic coding can go lower, but not below a few blocks per bit in any real file.
constexpr int64_t JpegMostPixelsPerByteHuffman = 2048;
// For example, a 10,000-byte Huffman stream admits at most 20,480,000 pixels, so a header claiming
// 65535 x 65535 is refused before anything is allocated.
constexpr int64_t JpegMostPixelsPerByteArithmetic = 65536;

// One decompression: the library's record with its error manager and source, freed in order.
struct TJpegReadJob {
  jpeg_decompress_struct Info{};
  TJpegErrorManager Err;
  // Set only once jpeg_CreateDecompress has returned, so the destructor never destroys a record
  // the library did not set up.
  bool Created = false;

  TJpegReadJob() = default;
  TJpegReadJob(const TJpegReadJob&) = delete;
  TJpegReadJob& operator=(const TJpegReadJob&) = delete;
  // The library record goes first; the source is released afterwards whether or not creation
  // succeeded.
  ~TJpegReadJob() {
    if (Created) jpeg_destroy_decompress(&Info);
    JpegFreeSource(&Info);
  }
};

// The compression counterpart of TJpegReadJob: the record is destroyed only if created, then the
// destination is released.
struct TJpegWriteJob {
  jpeg_compress_struct Info{};
  TJpegErrorManager Err;
  bool Created = false;

  TJpegWriteJob() = default;
  TJpegWriteJob(const TJpegWriteJob&) = delete;
  TJpegWriteJob& operator=(const TJpegWriteJob&) = delete;
  ~TJpegWriteJob() {
    if (Created) jpeg_destroy_compress(&Info);
    JpegFreeDestination(&Info);
  }
};

// Selectors 0, 1 and 2 pick slow integer, fast integer and float DCT; any other value leaves the
// method as jpeg_set_defaults or the header left it.
void SetDctMethod(J_DCT_METHOD& Method, uint8_t Selector) {
  switch (Selector) {
    case 0: Method = JDCT_ISLOW; break;
    case 1: Method = JDCT_IFAST; break;
    case 2: Method = JDCT_FLOAT; break;
    default: break;
  }
}

// Reports the whole percentage when it changes.
struct TPercentReporter {
  TIEProgressRecord& Progress;
  int64_t Total;
  int Last = -1;
  void Row(int64_t Done) {
    // An empty total reports 100 at once. Otherwise, for example, 37 of 200 rows gives 18, and the
    // next report comes only at 38 rows (19).
    const int Per = Total > 0 ? int(Done * 100 / Total) : 100;
    if (Per != Last) {
      Last = Per;
      Progress.Report(Per);
    }
  }
};

// JpegScale 1 to 4 give denominators 1, 2, 4 and 8. Scale 0 with a wanted Width and Height picks
// the largest reduction still covering them. Any other value gives 1.
uint32_t ScaleDenominator(const jpeg_decompress_struct& Info, const TIOParamsVals& Params) {
  switch (Params.JpegScale) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    case 0:
      if (Params.Width > 0 && Params.Height > 0) {
        // Tries 1/8 first. For example, 4000 x 3000 wanted at 800 x 600: n=3 gives 500 x 375, too
        // small; n=2 gives 1000 x 750, so the denominator is 4.
        for (int n = 3; n >= 0; --n) {
          if (int64_t(Info.image_width >> n) >= Params.Width && int64_t(Info.image_height >> n) >= Params.Height)
            return 1u << n;
        }
      }
      return 1;
    default: return 1;
  }
}

int32_t ReadThumbnailOrImage(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap, bool NativeFormat,
                             int32_t RowLimit, bool CollectIcc, bool DropAppliedIcc, bool InvertCmyk,
                             bool ReadMetadata, bool RawYCbCr, bool ParamsOnly, TIEProgressRecord& Progress,
                             TIOParamsVals& Params);

}  // namespace

int64_t JpegFindSoi(TStream* Stream, bool Scan) {
  const int64_t Start = Stream->Position();
  // Scan reads 152 bytes so that each of the 150 candidate offsets (0 to 149) has all three marker
  // bytes; a read that throws counts as nothing read.
  uint8_t b[152];
  int64_t Got = 0;
  try {
    Got = Stream->Read(b, Scan ? 152 : 3);
  } catch (...) {
    Got = 0;
  }
  Stream->SetPosition(Start);
  // i + 3 <= Got stops at a short read: with Got 10, only offsets 0 to 7 are tested. Without Scan,
  // only offset 0 is tested and the answer is 0, not an absolute position.
  const int64_t Last = Scan ? 149 : 0;
  for (int64_t i = 0; i <= Last && i + 3 <= Got; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF) return Scan ? Start + i : 0;
  return -1;
}

int64_t JpegStreamLength(TStream* Stream) {
  const int64_t Start = Stream->Position();
  int64_t Length = 0;
  {
    // The reader lives in its own block, so it is gone before the stream's original position is
    // restored below.
    TIEBufferedReadStream Reader(Stream, 8192, false);
    const int64_t From = Reader.Position();
    auto ReadByte = [&](uint8_t& B) { return Reader.Read(&B, 1) == 1; };
    for (;;) {
      uint8_t B = 0;
      if (!ReadByte(B)) break;
      if (B != 0xFF) continue;
      uint8_t M = 0;
      if (!ReadByte(M)) break;
      // Markers in these ranges carry a two-byte big-endian length that counts itself. Other FF
      // pairs (stuffed FF 00, restart markers, SOI) are passed byte by byte, which is how scan
      // data between segments is walked.
      if ((M >= 0xC0 && M <= 0xCF) || (M >= 0xDA && M <= 0xFE)) {
        uint8_t Hi = 0;
        uint8_t Lo = 0;
        if (!ReadByte(Hi) || !ReadByte(Lo)) break;
        const int32_t L = (int32_t(Hi) << 8) | Lo;
        // For example, FF C0 00 11 skips the 15 remaining header bytes; a length of 2 or less has
        // no payload to skip.
        if (L > 2) Reader.Seek(L - 2, soCurrent);
        if (Reader.EndOfStream()) break;
      } else if (M == 0xD9) {
        // The end-of-image pair has been consumed, so the measured length includes it.
        break;
      }
    }
    Length = Reader.Position() - From;
  }
  Stream->SetPosition(Start);
  return Length;
}

int32_t JpegReadImage(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap, bool NativeFormat, int32_t RowLimit,
                      bool CollectIcc, bool DropAppliedIcc, bool InvertCmyk, bool ReadMetadata, bool RawYCbCr,
                      bool ParamsOnly, TIEProgressRecord& Progress, TIOParamsVals& Params) {
  if (Params.JpegLoadThumbnail != 0) {
    // The thumbnail is looked for from where the JPEG begins, which need not be the stream's start.
    const int64_t Begin = Stream->Position();
    // Any thumbnail left from an earlier read is dropped, so only one found in this stream can be
    // taken.
    Params.FreeExifThumbnail();
    Params.JpegLoadThumbnail = 0;
    const int32_t WantedWidth = Params.Width;
    const int32_t WantedHeight = Params.Height;
    uint8_t Scratch = 0;
    TIEProgressRecord Quiet;
    // The look-ahead pass aborts into a local byte, so a file without EXIF or with damage there
    // does not abort the caller's read.
    Quiet.Abort = &Scratch;
    ReadThumbnailOrImage(Stream, nullptr, Bitmap, NativeFormat, -1, false, false, InvertCmyk, true, false, true, Quiet,
                         Params);
    Stream->SetPosition(Begin);
    Params.JpegLoadThumbnail = 1;
    TIEBitmap* Thumb = Params.ExifThumbnail();
    if (Thumb != nullptr && !Thumb->IsEmpty()) {
      // The thumbnail replaces the image, and no rows of the main image are decoded, hence 0.
      Bitmap->Assign(Thumb);
      return 0;
    }
    // The parameters-only pass overwrote Width and Height with the full image size; they are
    // restored because ScaleDenominator reads them as the wanted size.
    Params.Width = WantedWidth;
    Params.Height = WantedHeight;
    Params.OriginalWidth = WantedWidth;
    Params.OriginalHeight = WantedHeight;
  }
  return ReadThumbnailOrImage(Stream, TablesStream, Bitmap, NativeFormat, RowLimit, CollectIcc, DropAppliedIcc,
                              InvertCmyk, ReadMetadata, RawYCbCr, ParamsOnly, Progress, Params);
}

namespace {

// After the EXIF block is read: a resolution of 1 x 1 (a ratio, not a density) gives way to the EXIF
// resolution in inches (when it has one), and with JpegApplyOrientation the bitmap is turned upright.
void ExifSettled(TIEBitmap* Bitmap, bool ParamsOnly, TIOParamsVals& Params) {
  // For example, a 1 x 1 JFIF ratio with EXIF 300 x 300 in unit 3 (centimetres) becomes 762 x 762
  // dpi; any other unit takes the EXIF values as they are.
  if (Params.DpiX() == 1 && Params.DpiY() == 1 && Params.ExifXResolution >= 1 && Params.ExifYResolution >= 1) {
    const double F = Params.ExifResolutionUnit == 3 ? 2.54 : 1.0;
    Params.SetDpiX(int32_t(Params.ExifXResolution * F));
    Params.SetDpiY(int32_t(Params.ExifYResolution * F));
  }
  if (Params.JpegApplyOrientation != 0 && !ParamsOnly && Bitmap != nullptr && Bitmap->GetWidth() > 0) {
    ApplyExifOrientation(Bitmap, Params.ExifOrientation());
    // Marks the orientation as applied, so a later pass does not turn the bitmap again.
    Params.SetExifOrientation(1);
  }
}

int32_t ReadThumbnailOrImage(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap, bool NativeFormat,
                             int32_t RowLimit, bool CollectIcc, bool DropAppliedIcc, bool InvertCmyk,
                             bool ReadMetadata, bool RawYCbCr, bool ParamsOnly, TIEProgressRecord& Progress,
                             TIOParamsVals& Params) {
  uint8_t LocalAbort = 0;
  // Every failure below is reported through this byte, which is also handed to the library's
  // source and error manager.
  uint8_t* Abort = Progress.Abort != nullptr ? Progress.Abort : &LocalAbort;
  Params.JpegWarningCount = 0;
  Params.JpegWarningCode = 0;

  const int64_t Soi = JpegFindSoi(Stream, true);
  if (Soi < 0) {
    *Abort = 1;
    return 0;
  }
  Stream->SetPosition(Soi);

  // The profile is collected before decoding so that Managed can decide below which rows go
  // through colour conversion.
  if (CollectIcc) JpegCollectIccProfile(Stream, Params);
  TIEICC* InputIcc = Params.InputIcc();
  const bool Managed = ApplyEmbeddedProfiles && InputIcc != nullptr && InputIcc->IsValid();

  TJpegReadJob Job;
  jpeg_decompress_struct& Info = Job.Info;
  // The error manager is wired before creation, so a failure inside jpeg_CreateDecompress already
  // goes through it.
  JpegInitErrorManager(Job.Err, Abort);
  Info.err = &Job.Err.Pub;

  int32_t RowsDone = 0;
  bool Stop = false;
  try {
    JpegGuarded(Job.Err, [&] { jpeg_CreateDecompress(&Info, JpegInterfaceVersion, sizeof Info); });
    Job.Created = true;
    // An abbreviated tables stream is read with require_image FALSE; the record keeps its tables
    // when the source switches to the image stream.
    if (TablesStream != nullptr && TablesStream != Stream) {
      JpegStreamSource(&Info, TablesStream, Abort);
      JpegGuarded(Job.Err, [&] { jpeg_read_header(&Info, FALSE); });
    }
    JpegStreamSource(&Info, Stream, Abort);
    JpegGuarded(Job.Err, [&] {
      // Saving must be requested before jpeg_read_header; COM and APP0 to APP15 are kept whole (up
      // to 0xFFFF bytes each) so they can be copied into Params.JpegMarkers.
      jpeg_save_markers(&Info, JPEG_COM, 0xFFFF);
      for (int m = 0; m < 16; ++m) jpeg_save_markers(&Info, JPEG_APP0 + m, 0xFFFF);
      jpeg_read_header(&Info, TRUE);
    });
  } catch (...) {
    *Abort = 1;
    Stop = true;
  }

  if (!Stop) {
    Params.SetImageCount(1);
    Params.BitsPerSample = 8;
    bool Known = true;
    // Params codes: 0 RGB, 1 grey, 2 YCbCr, 3 CMYK, 4 YCCK. Colour output is asked for as BGR, and
    // YCCK is asked for as CMYK.
    switch (Info.jpeg_color_space) {
      case JCS_GRAYSCALE:
        Params.JpegColorSpace = 1;
        Params.SamplesPerPixel = 1;
        Info.out_color_space = JCS_GRAYSCALE;
        break;
      case JCS_RGB:
        Params.JpegColorSpace = 0;
        Params.SamplesPerPixel = 3;
        Info.out_color_space = JCS_EXT_BGR;
        break;
      case JCS_YCbCr:
        Params.JpegColorSpace = 2;
        Params.SamplesPerPixel = 3;
        Info.out_color_space = JCS_EXT_BGR;
        break;
      case JCS_CMYK:
        Params.JpegColorSpace = 3;
        Params.SamplesPerPixel = 4;
        Info.out_color_space = JCS_CMYK;
        break;
      case JCS_YCCK:
        Params.JpegColorSpace = 4;
        Params.SamplesPerPixel = 4;
        Info.out_color_space = JCS_CMYK;
        break;
      default:
        Known = false;
        break;
    }
    // Raw YCbCr output matches none of the scratch cases below, so the library writes it straight
    // into the bitmap rows.
    if (RawYCbCr) Info.out_color_space = JCS_YCbCr;
    SetDctMethod(Info.dct_method, Params.JpegDctMethod);
    if (Info.density_unit == 2) {
      Params.SetDpiX(int32_t(Info.X_density / 2.54));
      Params.SetDpiY(int32_t(Info.Y_density / 2.54));
    } else {
      Params.SetDpiX(Info.X_density);
      Params.SetDpiY(Info.Y_density);
    }
    Params.FreePalette();
    Params.JpegProgressive = jpeg_has_multiple_scans(&Info) ? 1 : 0;
    Params.OriginalWidth = int32_t(Info.image_width);
    Params.OriginalHeight = int32_t(Info.image_height);
    // The scale must be set before jpeg_start_decompress, which derives output_width and
    // output_height from it.
    const uint32_t Denominator = ScaleDenominator(Info, Params);
    Info.scale_num = 1;
    Info.scale_denom = Denominator;
    Params.JpegScaleUsed = Denominator;

    // Reports the unscaled size and skips decoding; markers and metadata are still gathered below.
    if (ParamsOnly) {
      Params.Width = int32_t(Info.image_width);
      Params.Height = int32_t(Info.image_height);
      Stop = true;
    } else if (!Known) {
      // Nothing this reader can turn into pixels.
      *Abort = 1;
      Stop = true;
    } else {
      // Available counts from the start marker to the stream's end. Overflow in either product
      // refuses the image just as an excess does.
      const int64_t Available = std::max<int64_t>(Stream->Size() - Soi, 0);
      const int64_t PerByte = Info.arith_code ? JpegMostPixelsPerByteArithmetic : JpegMostPixelsPerByteHuffman;
      int64_t Pixels = 0;
      int64_t Limit = 0;
      if (!CheckedSize({int64_t(Info.image_width), int64_t(Info.image_height)}, Pixels) ||
          !CheckedMul(Available, PerByte, Limit) || Pixels > Limit) {
        *Abort = 1;
        Stop = true;
      }
    }
  }

  std::vector<uint8_t> Scratch;
  int32_t OutWidth = 0;
  int32_t OutHeight = 0;
  if (!Stop) {
    try {
      JpegGuarded(Job.Err, [&] { jpeg_start_decompress(&Info); });
      OutWidth = int32_t(Info.output_width);
      OutHeight = int32_t(Info.output_height);
      Params.Width = OutWidth;
      Params.Height = OutHeight;
      // Four bytes a pixel fits the widest output, CMYK.
      Scratch.assign(size_t(OutWidth) * 4, 0);
      TIEPixelFormat Format = ie24RGB;
      if (NativeFormat) {
        if (Info.out_color_space == JCS_GRAYSCALE) Format = ie8g;
        if (Info.out_color_space == JCS_CMYK) Format = ieCMYK;
      }
      // The abort byte may already be set by the source during jpeg_start_decompress; either that
      // or a failed allocation ends the read.
      if (*Abort != 0 || !Bitmap->Allocate(OutWidth, OutHeight, Format)) {
        *Abort = 1;
        Stop = true;
      }
    } catch (...) {
      *Abort = 1;
      Stop = true;
    }
  }

  if (!Stop) {
    // A negative limit means every row of the bitmap.
    if (RowLimit < 0) RowLimit = Bitmap->GetHeight();
    const bool Into24 = Bitmap->GetPixelFormat() == ie24RGB;
    TPercentReporter Reporter{Progress, OutHeight};
    JSAMPROW ScratchRow = Scratch.data();
    while (int32_t(Info.output_scanline) < OutHeight && RowsDone < RowLimit) {
      uint8_t* Row = Bitmap->GetScanline(int32_t(Info.output_scanline));
      JSAMPROW Target = Row;
      const J_COLOR_SPACE Out = Info.out_color_space;
      // Scratch is used whenever the library's output layout differs from the bitmap's: grey or
      // CMYK into 24-bit, or BGR that must pass through the embedded profile. All other rows go
      // straight into the scanline.
      const bool ViaScratch = (Out == JCS_GRAYSCALE && Into24) || (Out == JCS_EXT_BGR && Managed) ||
                              (Out == JCS_CMYK && Into24);
      if (ViaScratch) Target = ScratchRow;
      try {
        JpegGuarded(Job.Err, [&] { jpeg_read_scanlines(&Info, &Target, 1); });
      } catch (...) {
        *Abort = 1;
        break;
      }
      if (Out == JCS_GRAYSCALE && Into24) {
        // Each grey sample is copied into all three bytes of its pixel.
        for (int32_t x = 0; x < OutWidth; ++x) std::memset(Row + x * 3, ScratchRow[x], 3);
      } else if (Out == JCS_EXT_BGR && Managed) {
        ColorConvertHook(ScratchRow, 1, Row, 1, OutWidth, &Params);
      } else if (Out == JCS_CMYK && Into24) {
        // All four ink bytes are complemented before conversion when asked.
        if (InvertCmyk)
          for (int32_t i = 0; i < OutWidth * 4; ++i) ScratchRow[i] = uint8_t(~ScratchRow[i]);
        ColorConvertHook(ScratchRow, 2, Row, 1, OutWidth, &Params);
      }
      ++RowsDone;
      Reporter.Row(RowsDone);
      // Checked after each row, so the source or the caller can stop a long decode between rows.
      if (*Abort != 0) break;
    }
    // A cut file: the coded data ran into the end the source made up, or too few rows came.
    if (RowsDone < RowLimit || (JpegSourceOf(&Info)->EndSupplied && Job.Err.HitMarker)) *Abort = 1;
  }

  // Markers kept from the file, in file order, but for the first APP0 (written anew on save).
  Params.JpegMarkers.Clear();
  if (Job.Created) {
    bool FirstApp0 = true;
    for (jpeg_saved_marker_ptr M = Info.marker_list; M != nullptr; M = M->next) {
      // Only the first APP0 is skipped; any later APP0 markers are kept like the others.
      if (M->marker == JPEG_APP0 && FirstApp0) {
        FirstApp0 = false;
        continue;
      }
      Params.JpegMarkers.AddMarker(M->marker, M->data, int32_t(M->data_length));
    }
  }
  // After the profile has been applied to the pixels, its transform is freed and every APP2 marker
  // dropped. Walking backwards keeps deletions from shifting indices not yet visited.
  if (DropAppliedIcc && Managed && InputIcc->IsTransformReady()) {
    InputIcc->FreeTransform();
    for (int32_t i = Params.JpegMarkers.GetCount() - 1; i >= 0; --i)
      if (Params.JpegMarkers.GetMarkerType(i) == JPEG_APP0 + 2) Params.JpegMarkers.DeleteMarker(i);
  }

  // A read stopped at its row limit leaves the rest of the image undecoded; finishing would fail on it.
  if (Job.Created && *Abort == 0 && !ParamsOnly && Info.output_scanline >= Info.output_height) {
    try {
      // A failure while finishing is ignored; the decoded rows stay in the bitmap.
      JpegGuarded(Job.Err, [&] { jpeg_finish_decompress(&Info); });
    } catch (...) {
    }
  }
  // Without warnings, the zeros set at the start of the read remain.
  if (Job.Err.WarningCount > 0) {
    Params.JpegWarningCount = Job.Err.WarningCount;
    Params.JpegWarningCode = Job.Err.LastWarningCode;
  }

  if (ReadMetadata) {
    bool IptcDone = false;
    bool XmpDone = false;
    bool ExifDone = false;
    for (int32_t i = 0; i < Params.JpegMarkers.GetCount(); ++i) {
      const uint8_t Code = Params.JpegMarkers.GetMarkerType(i);
      const uint8_t* Data = Params.JpegMarkers.GetMarkerData(i);
      const int32_t Length = Params.JpegMarkers.GetMarkerLength(i);
      // Only the first APP13 that loads becomes the IPTC list. Each APP1 is tried for XMP and for
      // EXIF until each succeeds once, so one marker may be offered to both.
      if (Code == JPEG_APP0 + 13 && !IptcDone) IptcDone = Params.IptcInfo.LoadFromBuffer(Data, Length);
      if (Code == JPEG_APP0 + 1 && !XmpDone) XmpDone = ExtractXMP(Data, Length, Params.Xmp);
      if (Code == JPEG_APP0 + 1 && !ExifDone) {
        ExifDone = ExifLoadFromMarker(Data, Length, Params);
        // Runs once, right after the first EXIF block loads.
        if (ExifDone) ExifSettled(Bitmap, ParamsOnly, Params);
      }
    }
  }
  // 0 when the read stopped before decoding; otherwise the rows decoded, possibly fewer than the
  // height on a cut file.
  return RowsDone;
}

}  // namespace

void JpegWriteImage(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress,
                    bool PlainInk) {
  uint8_t LocalAbort = 0;
  uint8_t* Abort = Progress.Abort != nullptr ? Progress.Abort : &LocalAbort;
  std::unique_ptr<TIEBitmap> Copy;
  TIEBitmap* Source = Bitmap;
  // Other formats are converted on a copy, so the caller's bitmap keeps its format.
  if (Bitmap->GetPixelFormat() != ie24RGB) {
    Copy = std::make_unique<TIEBitmap>();
    Copy->Assign(Bitmap);
    if (!Copy->SetPixelFormat(ie24RGB)) {
      *Abort = 1;
      return;
    }
    Source = Copy.get();
  }
  const int32_t Width = Source->GetWidth();
  const int32_t Height = Source->GetHeight();
  if (Width <= 0 || Height <= 0) {
    *Abort = 1;
    return;
  }

  TJpegWriteJob Job;
  jpeg_compress_struct& Info = Job.Info;
  JpegInitErrorManager(Job.Err, Abort);
  Info.err = &Job.Err.Pub;
  // Unlike the reader, nothing here catches a guarded failure, so it leaves the function; the
  // job's destructor still cleans up.
  JpegGuarded(Job.Err, [&] { jpeg_CreateCompress(&Info, JpegInterfaceVersion, sizeof Info); });
  Job.Created = true;
  JpegStreamDestination(&Info, Stream, Abort);

  Info.image_width = JDIMENSION(Width);
  Info.image_height = JDIMENSION(Height);
  // The default input is three-byte BGR rows taken straight from the scanlines. CMYK targets
  // switch to four components fed from the scratch buffer.
  Info.input_components = 3;
  Info.in_color_space = JCS_EXT_BGR;
  J_COLOR_SPACE Space = JCS_RGB;
  const bool Cmyk = Params.JpegColorSpace == 3 || Params.JpegColorSpace == 4;
  // Uses the same codes as the reader, so a read-then-write keeps the file's colour space.
  switch (Params.JpegColorSpace) {
    case 1: Space = JCS_GRAYSCALE; break;
    case 2: Space = JCS_YCbCr; break;
    case 3: Space = JCS_CMYK; break;
    case 4: Space = JCS_YCCK; break;
    default: Space = JCS_RGB; break;
  }
  if (Cmyk) {
    Info.input_components = 4;
    Info.in_color_space = JCS_CMYK;
  }

  JpegGuarded(Job.Err, [&] {
    jpeg_set_defaults(&Info);
    jpeg_set_colorspace(&Info, Space);
    Info.density_unit = 1;
    // Unit 1 is dots per inch. A DPI of 0 or less takes the default, and the result is clamped to
    // what the 16-bit field holds.
    Info.X_density = UINT16(std::clamp(Params.DpiX() > 0 ? Params.DpiX() : DefaultDpiX, 1, 65535));
    Info.Y_density = UINT16(std::clamp(Params.DpiY() > 0 ? Params.DpiY() : DefaultDpiY, 1, 65535));
    SetDctMethod(Info.dct_method, Params.JpegDctMethod);
    Info.optimize_coding = Params.JpegOptimize != 0 ? TRUE : FALSE;
    Info.smoothing_factor = int(std::min<uint32_t>(Params.JpegSmoothing, 100));
    // Baseline TRUE keeps quantisation values within 8 bits whatever the quality.
    jpeg_set_quality(&Info, Params.JpegQuality, TRUE);
    // Luma sampling: JpegSampling 0 gives 2 x 1, 2 gives 1 x 1, and any other value gives 2 x 2;
    // both chroma components stay 1 x 1.
    if (Space == JCS_YCbCr) {
      int H = 2;
      int V = 2;
      if (Params.JpegSampling == 0) V = 1;
      if (Params.JpegSampling == 2) H = V = 1;
      Info.comp_info[0].h_samp_factor = H;
      Info.comp_info[0].v_samp_factor = V;
      for (int c = 1; c < 3; ++c) Info.comp_info[c].h_samp_factor = Info.comp_info[c].v_samp_factor = 1;
    }
    if (Cmyk) Info.write_JFIF_header = TRUE;
    if (PlainInk && Cmyk) Info.write_JFIF_header = Info.write_Adobe_marker = FALSE;
    // Progression must be chosen before jpeg_start_compress, which is why it sits inside the same
    // guarded block.
    if (Params.JpegProgressive != 0) jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
  });

  // Markers can be written only between jpeg_start_compress and the first scanline, which is why
  // this loop sits here.
  Params.JpegMarkers.SortMarkers();
  for (int32_t i = 0; i < Params.JpegMarkers.GetCount(); ++i) {
    const uint8_t Code = Params.JpegMarkers.GetMarkerType(i);
    if (Code == JPEG_APP0 + 14) continue;  // the library writes its own Adobe marker
    const uint8_t* Data = Params.JpegMarkers.GetMarkerData(i);
    const unsigned Length = unsigned(Params.JpegMarkers.GetMarkerLength(i));
    JpegGuarded(Job.Err, [&] { jpeg_write_marker(&Info, Code, Data, Length); });
  }

  std::vector<uint8_t> Scratch(Cmyk ? size_t(Width) * 4 : 0);
  TPercentReporter Reporter{Progress, Height};
  for (int32_t y = 0; y < Height && *Abort == 0; ++y) {
    uint8_t* Row = Source->GetScanline(y);
    JSAMPROW Line = Row;
    if (Cmyk) {
      ColorConvertHook(Row, 1, Scratch.data(), 2, Width, &Params);
      if (PlainInk)
        for (uint8_t& Ink : Scratch) Ink = uint8_t(~Ink);
      Line = Scratch.data();
    }
    JpegGuarded(Job.Err, [&] { jpeg_write_scanlines(&Info, &Line, 1); });
    Reporter.Row(y + 1);
  }
  // An aborted write skips finishing, and the stream is left without a complete image.
  if (*Abort == 0) JpegGuarded(Job.Err, [&] { jpeg_finish_compress(&Info); });
}

void JpegWriteImage(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
  // The default keeps the file convention for CMYK: JFIF and Adobe markers.
  JpegWriteImage(Stream, Bitmap, Params, Progress, false);
}

void JpegRegistryRead(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress,
                      bool ParamsOnly) {
  // All rows are read, with the profile collected and its APP2 markers dropped once applied, CMYK
  // taken as stored and colour output converted.
  JpegReadImage(Stream, nullptr, Bitmap, Params.NativePixelFormat != 0, -1, true, true, false, true, false, ParamsOnly,
                Progress, Params);
}

void JpegRegistryWrite(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
  TIEMarkerList& Markers = Params.JpegMarkers;
  // IPTC is stored when edited, or when it exists but no markers were kept (for example, after
  // reading another format).
  if (Params.IptcInfo.Modified || (Params.IptcInfo.GetCount() > 0 && Markers.GetCount() == 0)) {
    void* Buffer = nullptr;
    int32_t Length = 0;
    Params.IptcInfo.SaveToBuffer(Buffer, Length, true);
    const int32_t Index = Markers.IndexOf(JPEG_APP0 + 13);
    // A null buffer means nothing to store, so a kept APP13 is removed. The buffer is released
    // with free whether or not one came back.
    if (Buffer != nullptr) {
      if (Index >= 0)
        Markers.SetMarker(Index, JPEG_APP0 + 13, Buffer, Length);
      else
        Markers.AddMarker(JPEG_APP0 + 13, Buffer, Length);
    } else if (Index >= 0) {
      Markers.DeleteMarker(Index);
    }
    std::free(Buffer);
  }
  if (Params.ExifPresent != 0) {
    // The EXIF block of the params replaces the first EXIF marker kept from the file read.
    const std::vector<uint8_t> Block = ExifSaveToBuffer(Params, true);
    int32_t Index = -1;
    // Only an APP1 holding EXIF counts; an XMP APP1 is left alone.
    for (int32_t i = 0; i < Markers.GetCount() && Index < 0; ++i)
      if (Markers.GetMarkerType(i) == JPEG_APP0 + 1 && ExifIsMarker(Markers.GetMarkerData(i), Markers.GetMarkerLength(i)))
        Index = i;
    // A block too large for one marker is not written, and the stale one goes too.
    if (Index >= 0) {
      if (!Markers.SetMarker(Index, JPEG_APP0 + 1, Block.data(), int32_t(Block.size()))) Markers.DeleteMarker(Index);
    } else {
      Markers.AddMarker(JPEG_APP0 + 1, Block.data(), int32_t(Block.size()));
    }
  }
  JpegWriteImage(Stream, Bitmap, Params, Progress);
}

}  // namespace zv
