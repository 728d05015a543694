// The I/O component's dispatchers: which load or save serves a file name, a file-type id or a stream's
// content, and the registry rows' own routines for formats without a member of the component. Also the
// export of an image as a text file.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "imaging/core/bitmap.h"
#include "imaging/core/encoders.h"
#include "imaging/core/globals.h"
#include "imaging/core/ie_streams.h"
#include "imaging/io/format_registry.h"
#include "imaging/io/format_wrappers.h"
#include "imaging/io/imaging_io.h"
#include "platform/graphics.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace zv {

namespace {

// The lower-case extension without its dot.
std::string ExtensionOf(const std::string& FileName) {
  // ExtractFileExt keeps the dot, so "Photo.JPG" becomes ".jpg" here and "jpg" after the next
  // line; a name without an extension gives an empty string.
  std::string Ext = LowerCase(ExtractFileExt(FileName));
  if (!Ext.empty() && Ext[0] == '.') Ext.erase(0, 1);
  return Ext;
}

bool IsUrl(const std::string& Name) {
  const std::string Lower = LowerCase(Name);
  for (const char* Scheme : {"http://", "https://", "ftp://"})
    if (Lower.rfind(Scheme, 0) == 0) return true;
  return false;
}

// Fails an operation that cannot start: the abort flag, then the finish every public load ends with.
void FailOperation(TImagingIO* IO) {
  // Raising the flag before the notification lets OnFinishWork handlers see the failure.
  IO->AbortFlag = 1;
  IO->NotifyFinishWork();
}

// Builds the same record the component's codecs get: progress goes through ProgressProc and the
// codec's abort byte is the component's AbortFlag itself, so a failure written by the procedure
// shows in AbortFlag.
TIEProgressRecord ProgressOf(TImagingIO* IO) {
  TIEProgressRecord Progress;
  Progress.OnProgress = IO->ProgressProc;
  Progress.Sender = IO;
  Progress.Abort = &IO->AbortFlag;
  return Progress;
}

// A file load by its id's member; false when the id has none. FromFileFormat: the member that only the
// load with a given id uses (headerless raw pixels).
bool LoadFileMember(TImagingIO* IO, uint32_t FileType, const std::string& FileName, bool FromFileFormat) {
  // Each case returns true after its member has run, whatever the member's outcome; only ids with
  // no case, or raw bitmaps outside FromFileFormat, return false and leave the load to the
  // caller's registry row.
  switch (FileType) {
    case ftTiff: IO->LoadTiffFile(FileName); return true;
    case ftGif: IO->LoadGifFile(FileName); return true;
    case ftJpeg: IO->LoadJpegFile(FileName); return true;
    case ftPcx: IO->LoadPcxFile(FileName); return true;
    case ftBmp: IO->LoadBmpFile(FileName); return true;
    case ftIco: IO->LoadIcoFile(FileName); return true;
    case ftCur: IO->LoadCurFile(FileName); return true;
    case ftPng: IO->LoadPngFile(FileName); return true;
    case ftWmf:
    case ftEmf: IO->LoadMetafileFile(FileName, -1, 1, true); return true;
    case ftTga: IO->LoadTgaFile(FileName); return true;
    case ftPnm: IO->LoadPnmFile(FileName); return true;
    case ftJp2: IO->LoadJp2File(FileName); return true;
    case ftJ2k: IO->LoadJ2kFile(FileName); return true;
    case ftWbmp: IO->LoadWbmpFile(FileName); return true;
    case ftDcx: IO->LoadDcxFile(FileName); return true;
    case ftCameraRaw: IO->LoadCameraRawFile(FileName); return true;
    case ftRawBitmap:
      // By extension alone a raw-bitmap file is not loaded by its member; false sends LoadFromFile
      // on to the row's read procedure.
      if (!FromFileFormat) return false;
      IO->LoadRawBitmapFile(FileName);
      return true;
    case ftPsd: IO->LoadPsdFile(FileName); return true;
    case ftIev:
    case ftLyr:
    // Object, layer and all-in-one files go to the attached view through LoadViewFile, not into
    // the work bitmap.
    case ftAll: IO->LoadViewFile(FileName, FileType); return true;
    case ftDicom: IO->LoadDicomFile(FileName); return true;
    case ftHdPhoto: IO->LoadHdPhotoFile(FileName); return true;
    default: return false;
  }
}

// The built-in ids: their loads and saves go by member, never by their rows' placeholders.
bool IsBuiltInId(uint32_t FileType) {
  // Ids lying between ftRawBitmap and ftPsd fall outside both ranges and are treated like formats
  // registered at run time.
  return (FileType >= ftTiff && FileType <= ftRawBitmap) || (FileType >= ftPsd && FileType <= ftHdPhoto);
}

// A stream load by its id's member. Detected: reached by content (LoadFromStream), else with a given id.
// A built-in id without a member does nothing at all; false then.
bool LoadStreamMember(TImagingIO* IO, uint32_t FileType, TStream* Stream, bool Detected) {
  // Unlike LoadFileMember, a built-in id that returns false here has not been loaded and sent no
  // finish notification.
  switch (FileType) {
    case ftTiff: IO->LoadTiffStream(Stream); break;
    case ftGif: IO->LoadGifStream(Stream); break;
    case ftJpeg: IO->LoadJpegStream(Stream); break;
    case ftPcx: IO->LoadPcxStream(Stream); break;
    case ftBmp: IO->LoadBmpStream(Stream); break;
    case ftIco: IO->LoadIcoStream(Stream); break;
    case ftCur: IO->LoadCurStream(Stream); break;
    case ftPng: IO->LoadPngStream(Stream); break;
    case ftWmf:
    case ftEmf:
      // Metafiles load from a stream only when found by content; with a given id the call does
      // nothing.
      if (!Detected) return false;
      IO->LoadMetafileStream(Stream, -1, 1, true);
      break;
    case ftTga: IO->LoadTgaStream(Stream); break;
    case ftPnm: IO->LoadPnmStream(Stream); break;
    case ftJp2: IO->LoadJp2Stream(Stream); break;
    case ftJ2k: IO->LoadJ2kStream(Stream); break;
    case ftWbmp:
      // WBMP and raw bitmaps are the reverse: only with a given id, so a detected one makes
      // LoadFromStreamCore report ftUnknown.
      if (Detected) return false;
      IO->LoadWbmpStream(Stream);
      break;
    case ftDcx: IO->LoadDcxStream(Stream); break;
    case ftCameraRaw: IO->LoadCameraRawStream(Stream); break;
    case ftRawBitmap:
      if (Detected) return false;
      IO->LoadRawBitmapStream(Stream);
      break;
    case ftPsd: IO->LoadPsdStream(Stream); break;
    case ftIev:
    case ftLyr:
    case ftAll: IO->LoadViewStream(Stream, FileType); break;
    case ftDicom: IO->LoadDicomStream(Stream); break;
    case ftHdPhoto: IO->LoadHdPhotoStream(Stream); break;
    default: return false;
  }
  return true;
}

// Ids with no save member (cursors, DICOM, camera raw, metafiles and any run-time format) return
// false and are saved through their registry row.
bool SaveStreamMember(TImagingIO* IO, uint32_t FileType, TStream* Stream) {
  switch (FileType) {
    case ftTiff: IO->SaveTiffStream(Stream); return true;
    case ftGif: IO->SaveGifStream(Stream); return true;
    case ftJpeg: IO->SaveJpegStream(Stream); return true;
    case ftPcx: IO->SavePcxStream(Stream); return true;
    case ftBmp: IO->SaveBmpStream(Stream); return true;
    case ftIco: IO->SaveIcoStream(Stream); return true;
    case ftPng: IO->SavePngStream(Stream); return true;
    case ftTga: IO->SaveTgaStream(Stream); return true;
    case ftPnm: IO->SavePnmStream(Stream); return true;
    case ftJp2: IO->SaveJp2Stream(Stream); return true;
    case ftJ2k: IO->SaveJ2kStream(Stream); return true;
    case ftWbmp: IO->SaveWbmpStream(Stream); return true;
    case ftPs: IO->SavePsStream(Stream); return true;
    case ftPdf: IO->SavePdfStream(Stream); return true;
    case ftDcx: IO->SaveDcxStream(Stream); return true;
    case ftPsd: IO->SavePsdStream(Stream); return true;
    case ftHdPhoto: IO->SaveHdPhotoStream(Stream); return true;
    default: return false;
  }
}

// SaveToFile's members by extension; false for an extension not in its table.
bool SaveFileMember(TImagingIO* IO, const std::string& Ext, const std::string& FileName) {
  // One row per save member; Extensions lists its extensions, each enclosed in semicolons.
  struct TEntry {
    const char* Extensions;  // each between ";"
    void (TImagingIO::*Save)(const std::string&);
  };
  static const TEntry Table[] = {
      {";jpg;jpeg;jpe;jif;", &TImagingIO::SaveJpegFile},
      {";jp2;", &TImagingIO::SaveJp2File},
      {";j2k;jpc;j2c;", &TImagingIO::SaveJ2kFile},
      {";pcx;", &TImagingIO::SavePcxFile},
      {";dcx;", &TImagingIO::SaveDcxFile},
      {";gif;", &TImagingIO::SaveGifFile},
      {";tif;tiff;fax;g3f;g3n;", &TImagingIO::SaveTiffFile},
      {";png;", &TImagingIO::SavePngFile},
      {";bmp;dib;rle;", &TImagingIO::SaveBmpFile},
      {";tga;targa;vda;icb;vst;win;", &TImagingIO::SaveTgaFile},
      {";pxm;pbm;pgm;ppm;", &TImagingIO::SavePnmFile},
      {";ico;", &TImagingIO::SaveIcoFile},
      {";wbmp;", &TImagingIO::SaveWbmpFile},
      {";ps;eps;", &TImagingIO::SavePsFile},
      {";pdf;", &TImagingIO::SavePdfFile},
      {";psd;", &TImagingIO::SavePsdFile},
      {";hdp;wdp;", &TImagingIO::SaveHdPhotoFile},
  };
  // An empty extension, or one holding a semicolon, could match across the table's delimiters
  // ("jpg;png" inside ";jpg;" rows), so both are rejected.
  if (Ext.empty() || Ext.find(';') != std::string::npos) return false;
  // Enclosing the key in semicolons makes matches whole words: "tiff" finds ";tiff;" in the TIFF
  // row, while "tif" cannot match inside ";tiff;" and "jp" matches nothing.
  const std::string Key = ";" + Ext + ";";
  // The first row holding the key wins; no extension appears in two rows.
  for (const TEntry& Entry : Table)
    if (std::string(Entry.Extensions).find(Key) != std::string::npos) {
      (IO->*Entry.Save)(FileName);
      return true;
    }
  return false;
}

// Converts the work bitmap in place, so a save through a row leaves the caller's image in 24-bit
// RGB unless it was 1-bit.
void ConvertTo24Unless1Bit(TIEBitmap* Bitmap) {
  const TIEPixelFormat Format = Bitmap->GetPixelFormat();
  if (Format != ie24RGB && Format != ie1g) Bitmap->ConvertToFormat(ie24RGB);
}

// A registry row's read procedure on Stream (a file's when FileName is not empty). Catch: an exception
// of the procedure only sets the abort flag; otherwise it passes on after the finish.
void LoadThroughRow(TImagingIO* IO, const TIEFileFormatInfo* Row, TStream* Stream, const std::string& FileName,
                    bool Catch) {
  // The parameters are cleared before the checks, so a load that cannot start leaves no stale
  // name, type or metadata behind.
  TIOParamsVals& P = *IO->IOParams();
  P.ClearMetadata();
  P.FileName.clear();
  P.FileType = ftUnknown;
  // PrepareBitmap fails when there is no work bitmap; both cases end with the abort flag and a
  // finish notification.
  if (Row->ReadProc == nullptr || !IO->PrepareBitmap()) {
    FailOperation(IO);
    return;
  }
  try {
    IO->AbortFlag = 0;
    P.FileName = FileName;
    P.FileType = Row->FileType;
    TIEProgressRecord Progress = ProgressOf(IO);
    try {
      Row->ReadProc(Stream, IO->WorkBitmap(), P, Progress, false);
    } catch (...) {
      // Without Catch the exception leaves through the outer handler, which still sends the finish
      // before passing it on.
      if (!Catch) throw;
      IO->AbortFlag = 1;
    }
    // AdjustDpi runs even after a failed read when AutoAdjustDPI is set; only the push to the view
    // waits for success.
    if (IO->AutoAdjustDPI()) IO->AdjustDpi();
    if (IO->AbortFlag == 0) IO->PushDpiToView();
    // Sent on success and failure alike, since a failed read may have left the bitmap partly
    // written.
    IO->NotifyImageChanged();
  } catch (...) {
    IO->NotifyFinishWork();
    throw;
  }
  IO->NotifyFinishWork();
}

// Opens the file for a row's read procedure; a file that cannot be opened fails the load.
void LoadFileThroughRow(TImagingIO* IO, const TIEFileFormatInfo* Row, const std::string& FileName, bool Catch) {
  // A row without a read procedure fails before the file is opened, with the same cleared
  // parameters LoadThroughRow would leave.
  if (Row->ReadProc == nullptr) {
    TIOParamsVals& P = *IO->IOParams();
    P.ClearMetadata();
    P.FileName.clear();
    P.FileType = ftUnknown;
    FailOperation(IO);
    return;
  }
  std::unique_ptr<TIEWideFileStream> Stream;
  try {
    Stream = std::make_unique<TIEWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  } catch (...) {
    // The finish is sent before any rethrow, so a caller that lets EFOpenError through has still
    // been notified.
    FailOperation(IO);
    if (!Catch) throw;
    return;
  }
  // The stream stays open for the whole row load and is closed when this function returns or
  // unwinds.
  LoadThroughRow(IO, Row, Stream.get(), FileName, Catch);
}

// A registry row's write procedure; no row or no procedure fails the save.
void SaveThroughRow(TImagingIO* IO, const TIEFileFormatInfo* Row, TStream* Stream) {
  if (Row == nullptr || Row->WriteProc == nullptr || !IO->PrepareBitmap()) {
    FailOperation(IO);
    return;
  }
  // Reset only after the checks, so a save that cannot start keeps the flag FailOperation set.
  IO->AbortFlag = 0;
  try {
    ConvertTo24Unless1Bit(IO->WorkBitmap());
    IO->IOParams()->FileType = Row->FileType;
    TIEProgressRecord Progress = ProgressOf(IO);
    Row->WriteProc(Stream, IO->WorkBitmap(), *IO->IOParams(), Progress);
  } catch (...) {
    IO->NotifyFinishWork();
    throw;
  }
  IO->NotifyFinishWork();
}

// A file load through a member, where a file that cannot be opened is a failed load like any other:
// the member has already sent its finish.
template <class Load>
void LoadOpeningFile(TImagingIO* IO, Load&& Work) {
  try {
    Work();
  } catch (const EFOpenError&) {
    IO->AbortFlag = 1;
  }
}

}  // namespace

// ---- Saves ---------------------------------------------------------------------------------------------

void TImagingIO::SaveToFile(const std::string& FileName) {
  // When HandOff queues the call it returns at once; the queued lambda repeats this whole call on
  // the I/O thread, where every check below runs.
  if (HandOff(0, [this, FileName] { SaveToFile(FileName); })) return;
  // An empty name is ignored with no abort flag and no finish notification, unlike LoadFromFile.
  if (FileName.empty()) return;
  const std::string Ext = ExtensionOf(FileName);
  // The member table is tried first; only extensions it lacks, such as ones added at run time,
  // reach the registry.
  if (SaveFileMember(this, Ext, FileName)) return;
  const TIEFileFormatInfo* Row = FindFormatInfoByExtension(Ext);
  if (Row == nullptr || Row->WriteProc == nullptr || !PrepareBitmap()) {
    FailOperation(this);
    return;
  }
  ConvertTo24Unless1Bit(WorkBitmap());
  // Held at 1 while the file is created, so a creation that throws leaves the failure in AbortFlag
  // when the finish is sent.
  AbortFlag = 1;
  std::unique_ptr<TIEWideFileStream> Stream;
  try {
    Stream = std::make_unique<TIEWideFileStream>(FileName, ieFileCreate);
  } catch (...) {
    NotifyFinishWork();
    throw;
  }
  AbortFlag = 0;
  try {
    FIOParams->FileName = FileName;
    FIOParams->FileType = Row->FileType;
    TIEProgressRecord Progress = MakeProgress();
    Row->WriteProc(Stream.get(), WorkBitmap(), *FIOParams, Progress);
    // Closing the stream inside the try makes errors raised by the final write or close go through
    // the finish-then-rethrow path.
    Stream.reset();
  } catch (...) {
    NotifyFinishWork();
    throw;
  }
  NotifyFinishWork();
}

void TImagingIO::SaveToStreamFormat(TStream* Stream, uint32_t FileType) {
  if (HandOff(6, [this, Stream, FileType] { SaveToStreamFormat(Stream, FileType); })) return;
  if (SaveStreamMember(this, FileType, Stream)) return;
  // A null row from FindFormatInfoByType is handled by SaveThroughRow as a failed save.
  SaveThroughRow(this, FindFormatInfoByType(FileType), Stream);
}

// ---- Loads by name ------------------------------------------------------------------------------------

void TImagingIO::LoadFromFile(const std::string& FileName) {
  if (HandOff(0, [this, FileName] { LoadFromFile(FileName); })) return;
  // With no work bitmap the call returns silently, without the finish that other failures send.
  if (WorkBitmap() == nullptr) return;
  if (FileName.empty()) {
    FailOperation(this);
    return;
  }
  const std::string Ext = ExtensionOf(FileName);
  if (IsUrl(FileName)) {
    LoadFromUrl(FileName);
    return;
  }
  // An AVI load is a single frame: the one at IOParams()->ImageIndex. The file is closed whether
  // or not it opened, and the name and type are recorded even after a failure.
  if (Ext == "avi") {
    OpenAviFile(FileName);
    if (AbortFlag == 0) LoadAviFrame(uint32_t(FIOParams->ImageIndex));
    CloseAviFile();
    FIOParams->FileName = FileName;
    FIOParams->FileType = ftAvi;
    return;
  }
  const TIEFileFormatInfo* Row = FindFormatInfoByExtension(Ext);
  if (Row == nullptr) {
    FailOperation(this);
    return;
  }
  // Only rows marked BuiltIn with a built-in id go to a member; a run-time row that reuses such an
  // extension goes to its own read procedure.
  if (Row->BuiltIn && IsBuiltInId(Row->FileType)) {
    bool Served = false;
    LoadOpeningFile(this, [&] {
      Served = true;  // a member that raises has served the load
      Served = LoadFileMember(this, Row->FileType, FileName, false);
    });
    // Served false means the id had no member; the file has not been touched and the row's read
    // procedure takes over.
    if (Served) return;
  }
  // Catch true: an exception raised by the row's procedure only sets AbortFlag.
  LoadFileThroughRow(this, Row, FileName, true);
}

void TImagingIO::LoadFromFileFormat(const std::string& FileName, uint32_t FileType) {
  if (HandOff(5, [this, FileName, FileType] { LoadFromFileFormat(FileName, FileType); })) return;
  const TIEFileFormatInfo* Row = FindFormatInfoByType(FileType);
  // An unregistered id returns without setting AbortFlag or sending a finish.
  if (Row == nullptr) return;
  if (Row->BuiltIn && IsBuiltInId(FileType)) {
    bool Served = false;
    LoadOpeningFile(this, [&] {
      Served = true;
      // FromFileFormat true: raw bitmaps load here, though not in LoadFromFile.
      Served = LoadFileMember(this, FileType, FileName, true);
    });
    // A built-in id with no file member falls back to the extension-based load.
    if (!Served) LoadFromFile(FileName);
    return;
  }
  // Catch false: exceptions of the row's procedure reach the caller after the finish notification.
  LoadFileThroughRow(this, Row, FileName, false);
}

void TImagingIO::LoadFromFileDetect(const std::string& FileName) {
  if (HandOff(0, [this, FileName] { LoadFromFileDetect(FileName); })) return;
  // Detection reads the file's content; when it recognises nothing, the extension decides.
  const uint32_t FileType = DetectFileFormat(FileName, false);
  if (FileType != ftUnknown)
    LoadFromFileFormat(FileName, FileType);
  else
    LoadFromFile(FileName);
}

// ---- Loads from streams and memory ---------------------------------------------------------------------

void TImagingIO::LoadFromStream(TStream* Stream) {
  if (HandOff(1, [this, Stream] { LoadFromStream(Stream); })) return;
  // The detected id is discarded here; an unrecognised stream ends with no load, flag change or
  // notification.
  LoadFromStreamCore(Stream);
}

uint32_t TImagingIO::LoadFromStreamCore(TStream* Stream) {
  // Detection reads from the current position, so the position is saved and restored to let the
  // load start at the same byte.
  const int64_t Start = Stream->Position();
  const uint32_t FileType = DetectStreamFormat(Stream);
  if (FileType == ftUnknown) return ftUnknown;
  Stream->SetPosition(Start);
  if (IsBuiltInId(FileType)) return LoadStreamMember(this, FileType, Stream, true) ? FileType : ftUnknown;
  // A format registered at run time: detection found it by its row's test.
  const TIEFileFormatInfo* Row = FindFormatInfoByType(FileType);
  if (Row == nullptr) return ftUnknown;
  // A stream has no file name, so the parameters' FileName is left empty.
  LoadThroughRow(this, Row, Stream, "", true);
  return FileType;
}

void TImagingIO::LoadFromStreamFormat(TStream* Stream, uint32_t FileType) {
  if (HandOff(6, [this, Stream, FileType] { LoadFromStreamFormat(Stream, FileType); })) return;
  // Id 0 means detect, the same as LoadFromStream.
  if (FileType == ftUnknown) {
    LoadFromStream(Stream);
    return;
  }
  if (IsBuiltInId(FileType)) {
    // The result is ignored: a metafile id given explicitly does nothing, with no abort flag and
    // no finish.
    LoadStreamMember(this, FileType, Stream, false);
    return;
  }
  const TIEFileFormatInfo* Row = FindFormatInfoByType(FileType);
  if (Row == nullptr) {
    FailOperation(this);
    return;
  }
  LoadThroughRow(this, Row, Stream, "", true);
}

void TImagingIO::LoadFromBuffer(const void* Buffer, int64_t Size, uint32_t FileType) {
  // A null or empty buffer fails with a finish notification, like a load that cannot start.
  if (Buffer == nullptr || Size <= 0) {
    FailOperation(this);
    return;
  }
  // The memory stream wraps the caller's buffer for the length of this call.
  TIEMemStream Stream(Buffer, Size);
  if (FileType != ftUnknown)
    LoadFromStreamFormat(&Stream, FileType);
  else
    LoadFromStream(&Stream);
}

void TImagingIO::ReadParamsFromBuffer(const void* Buffer, int64_t Size, uint32_t FileType) {
  // Sets the same outcome the params-only reads report on failure, FileType 0, without any
  // notification.
  if (Buffer == nullptr || Size <= 0) {
    AbortFlag = 1;
    FIOParams->FileType = ftUnknown;
    return;
  }
  TIEMemStream Stream(Buffer, Size);
  if (FileType != ftUnknown)
    ReadParamsFromStream(&Stream, FileType);
  else
    ReadParamsFromStream(&Stream);
}

// ---- Vector-object and layer files ---------------------------------------------------------------------

// The finish notification is the link's: only an object file loaded without a vector view sends it.
void TImagingIO::LoadViewFile(const std::string& FileName, uint32_t FileType) {
  AbortFlag = 0;
  try {
    // A missing link counts as a failed load; a link that returns false does too.
    if (!ImagingIOViewLinks.LoadViewFile || !ImagingIOViewLinks.LoadViewFile(this, FileName, FileType)) AbortFlag = 1;
  } catch (...) {
    // The file type is recorded even when the link throws, so IOParams reflects the attempted
    // format.
    FIOParams->FileType = FileType;
    throw;
  }
  FIOParams->FileType = FileType;
}

void TImagingIO::LoadViewStream(TStream* Stream, uint32_t FileType) {
  AbortFlag = 0;
  if (!ImagingIOViewLinks.LoadViewStream || !ImagingIOViewLinks.LoadViewStream(this, Stream, FileType)) AbortFlag = 1;
  FIOParams->FileType = FileType;
}

// ---- Text export ---------------------------------------------------------------------------------------

void TImagingIO::SaveToText(const std::string& FileName, uint32_t FileType, uint8_t Kind) {
  // Opened in binary mode so lines end with a single '\n' on every platform; an existing file is
  // truncated.
  std::ofstream Text(FileName, std::ios::binary | std::ios::trunc);
  if (!Text) throw EFCreateError("Cannot create file \"" + FileName + "\".");
  auto WriteLine = [&](const std::string& Line) { Text << Line << '\n'; };
  // Kinds 0 to 2 and kinds above 3 record FileName; kind 3 records it only when a picture was
  // written.
  bool NameIt = true;
  if (Kind <= 2) {
    TMemoryStream Saved;
    // The image is first saved into memory in FileType's format; kinds 0 to 2 only differ in how
    // those bytes are written out.
    SaveToStreamFormat(&Saved, FileType);
    const int64_t N = Saved.Size();
    const auto* Bytes = static_cast<const uint8_t*>(Saved.Memory());
    std::string Ident = FileName;
    // Only the first dot becomes an underscore: "logo.png" gives "logo_png", while directories in
    // the name stay as they are.
    if (const size_t Dot = Ident.find('.'); Dot != std::string::npos) Ident[Dot] = '_';
    if (Kind == 0) {
      WriteLine("const");
      WriteLine("  " + Ident + "_Size = " + std::to_string(N) + ";");
      WriteLine("  " + Ident + " : array [0.." + Ident + "_Size-1] of byte = (");
      std::string Line;
      // All bytes but the last get a trailing comma; each "$XX," adds 4 characters, so a line is
      // written once it passes 70, every 18 bytes (72 characters).
      for (int64_t i = 0; i + 1 < N; ++i) {
        Line += '$' + IntToHex(Bytes[i], 2) + ',';
        if (Line.size() > 70) {
          WriteLine("    " + Line);
          Line.clear();
        }
      }
      if (N > 0) Line += '$' + IntToHex(Bytes[N - 1], 2);
      // The closing parenthesis is always written, so an empty save yields a line holding only
      // ");".
      WriteLine("    " + Line + ");");
    } else if (Kind == 1) {
      WriteLine("\\\\ Size=" + std::to_string(N));
      std::string Line;
      // Each "0xXX," adds 5 characters, so lines hold 15 bytes (75 characters) before being
      // written.
      for (int64_t i = 0; i + 1 < N; ++i) {
        Line += "0x" + IntToHex(Bytes[i], 2) + ",";
        if (Line.size() > 70) {
          WriteLine(Line);
          Line.clear();
        }
      }
      if (N > 0) Line += "0x" + IntToHex(Bytes[N - 1], 2);
      // Skips the final line when its bytes were all written already, as with an empty save.
      if (!Line.empty()) WriteLine(Line);
    } else {
      // The save left the position at the end; base64 encoding must start from the first byte, in
      // lines of 76 characters.
      Saved.SetPosition(0);
      StreamToBase64Text(&Saved, WriteLine, 76);
    }
  } else if (Kind == 3) {
    // Only a 24-bit RGB work bitmap is drawn; any other format, or none, writes an empty file.
    if (WorkBitmap() != nullptr && WorkBitmap()->GetPixelFormat() == ie24RGB) {
      // Nine characters from darkest to lightest; the terminating zero is never indexed because
      // Index is capped at 8.
      static const char Ramp[] = "W@#*+:., ";
      for (int32_t y = 0; y < WorkBitmap()->GetHeight(); ++y) {
        std::string Line;
        for (int32_t x = 0; x < WorkBitmap()->GetWidth(); ++x) {
          const TIERGB24 C = WorkBitmap()->GetRGB(x, y);
          // Integer grey level, about 0 to 255. A mid grey of 128 gives trunc(128 / 255 * 9) = 4,
          // which is '+'; black gives index 0, which is 'W'.
          const int32_t Grey = (C.r * GrayWeightRed + C.g * GrayWeightGreen + C.b * GrayWeightBlue) / 100;
          // Pure white scales to 9, past the ramp's end: it takes the lightest character.
          const int32_t Index = std::min(8, static_cast<int32_t>(std::trunc(Grey / 255.0 * 9)));
          Line.push_back(Ramp[std::max(0, Index)]);
        }
        WriteLine(Line);
      }
    } else {
      // Leaves FileName untouched, because nothing was exported.
      NameIt = false;
    }
  }
  Text.close();
  // Only FileName changes; FileType stays as the save of kinds 0 to 2 left it.
  if (NameIt) FIOParams->FileName = FileName;
}

}  // namespace zv
