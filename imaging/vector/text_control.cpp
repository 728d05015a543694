/*
 * Edits and paints text whose characters are single bytes of one Windows code page, each carrying
 * an index into a shared table of formats (font, height, style, colours, alignment) that keep use
 * counts. Keys, typed characters, the mouse and clipboard messages change the text, the index
 * list, the selection and the caret through InsertChar, DeleteChar and Reformat, which keep the
 * use counts in step. LayoutAndPaint measures characters into FCells, breaks and aligns lines,
 * draws glyph runs and records caret and line data; the caret moves read those cells, so they rely
 * on a layout made after the last edit. Paint keeps a back buffer and redraws only the rows whose
 * line data changed. The clipboard gets UTF-8 plain text plus a private block of raw text and
 * format records.
 */
#include "imaging/vector/text_control.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/bitmap.h"
#include "imaging/core/ie_canvas.h"
#include "imaging/core/system_routines.h"
#include "imaging/view/view_math.h"
#include "platform/gdi.h"
#include "platform/gdi_text.h"
#include "platform/checked_math.h"
#include "platform/forms.h"
#include "platform/win32.h"
#include "platform/windows.h"

namespace zv {

namespace {

// The byte size of one format record in a memo block; the reader and the writer both step by it,
// so their layouts agree.
constexpr size_t FormatSize = sizeof(TIETextFormat);

// Compared as unsigned, so every byte up to 32 (space, tab, newline and the other control bytes)
// separates words, while bytes of 128 and above never do.
bool Blank(char C) { return uint8_t(C) <= 32; }

// Only 1251 and 1253 get names of their own; any other page, unknown ones included, converts as
// CP1252.
const char* IconvName(int32_t CodePage) {
  switch (CodePage) {
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    default: return "CP1252";
  }
}

// Converts one character (or sequence) at a time so that what the target lacks becomes '?'.
std::string Convert(std::string_view Text, const char* To, const char* From, bool FromUtf8) {
  std::string Out;
  iconv_t Cd = iconv_open(To, From);
  // When the converter cannot be opened, the text comes back unchanged instead of empty.
  if (Cd == iconv_t(-1)) return std::string(Text);
  size_t I = 0;
  while (I < Text.size()) {
    size_t Len = 1;
    if (FromUtf8) {
      const uint8_t B = uint8_t(Text[I]);
      // The lead byte gives the sequence length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3, 0xF0
      // gives 4; a lone continuation byte (0x80 to 0xBF) counts as 1, fails to convert and becomes
      // '?'.
      Len = B < 0x80 ? 1 : B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
      // A sequence cut short by the end of the text is clamped so that memcpy stays inside the
      // input; the short piece then fails and yields one '?'.
      Len = std::min(Len, Text.size() - I);
    }
    char In[4];
    std::memcpy(In, Text.data() + I, Len);
    char Buf[8];
    char* InP = In;
    char* OutP = Buf;
    size_t InLeft = Len, OutLeft = sizeof(Buf);
    // Resets the converter's state before each unit, so a failed unit leaves nothing behind that
    // could change how the next one converts.
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    // A failure, or input left unconsumed, costs one '?' for the whole unit, so a 3-byte sequence
    // that the target page lacks becomes a single '?'.
    if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) == size_t(-1) || InLeft != 0)
      Out.push_back('?');
    else
      Out.append(Buf, size_t(OutP - Buf));
    I += Len;
  }
  iconv_close(Cd);
  return Out;
}

}  // namespace

// Charset 161 maps to page 1253 and 204 to 1251; every other charset, 0 included, maps to 1252.
int32_t CodePageOfCharset(uint8_t Charset) {
  if (Charset == 161) return 1253;
  if (Charset == 204) return 1251;
  return 1252;
}

std::string CodePageToUtf8(std::string_view Text, int32_t CodePage) {
  return Convert(Text, "UTF-8", IconvName(CodePage), false);
}

std::string Utf8ToCodePage(std::string_view Text, int32_t CodePage) {
  return Convert(Text, IconvName(CodePage), "UTF-8", true);
}

// Block layout: N text bytes, one zero, then N format records of FormatSize bytes, so N = 3 needs
// 3 + 1 + 3 × FormatSize bytes. The first zero ends the text, an empty text is refused, and when
// the size computation reports a failure or exceeds Size the block is refused too; bytes past the
// need are ignored.
bool ReadTextMemoBlock(const uint8_t* Block, size_t Size, std::string& Text, std::vector<TIETextFormat>& Formats) {
  if (Block == nullptr || Size == 0) return false;
  const void* Zero = std::memchr(Block, 0, Size);
  if (Zero == nullptr) return false;
  const size_t N = size_t(static_cast<const uint8_t*>(Zero) - Block);
  if (N == 0) return false;
  size_t Need = 0;
  if (!CheckedMul(N, FormatSize + 1, Need) || !CheckedAdd(Need, size_t(1), Need) || Need > Size) return false;
  Text.assign(reinterpret_cast<const char*>(Block), N);
  Formats.resize(N);
  for (size_t k = 0; k < N; ++k) {
    std::memcpy(Formats[k].Bytes, Block + N + 1 + k * FormatSize, FormatSize);
    // A foreign block may carry values no format has; they read as the plain ones.
    if (Formats[k].Alignment() > 3) Formats[k].SetAlignment(0);
    if (Formats[k].BrushStyle() > bsDiagCross) Formats[k].SetBrushStyle(bsSolid);
  }
  return true;
}

// Writes the layout ReadTextMemoBlock reads; formats beyond the text length are dropped, and
// characters lacking a format keep all-zero record bytes.
std::vector<uint8_t> MakeTextMemoBlock(std::string_view Text, const std::vector<TIETextFormat>& Formats) {
  std::vector<uint8_t> Block(Text.size() * (FormatSize + 1) + 1, 0);
  std::memcpy(Block.data(), Text.data(), Text.size());
  for (size_t k = 0; k < Text.size() && k < Formats.size(); ++k)
    std::memcpy(Block.data() + Text.size() + 1 + k * FormatSize, Formats[k].Bytes, FormatSize);
  return Block;
}

// ---- The control -----------------------------------------------------------------------------------

TIETextControl::TIETextControl(TComponent* AOwner)
    : TCustomControl(AOwner),
      FDefaultFont(std::make_unique<TFont>()),
      FCharBrush(std::make_unique<TBrush>()),
      FBackBrush(std::make_unique<TBrush>()),
      FBorderPen(std::make_unique<TPen>()) {
  // A clear character brush means that, by default, character backgrounds are not painted;
  // DefaultFormat copies this style into each new format.
  FCharBrush->SetStyle(bsClear);
  Font()->SetCharset(0);  // typed characters come in the western page until the owner sets another
  if (AOwner != nullptr) SetCursor(crIBeam);
  SetTabStop(true);
  // The default font dialog; style bits are 1 bold, 2 italic, 4 underline, 8 strike-out, the same
  // layout DefaultFormat and StylesOf use. Only name, height, style and colour go in and out, and
  // a cancelled dialog leaves F unchanged.
  FontDialog = [](TIETextFormat& F) {
    TFontDialog D(nullptr);
    D.Font()->SetName(F.FontName());
    D.Font()->SetHeight(F.Height());
    TFontStyles S;
    if (F.Style() & 1) S.Include(fsBold);
    if (F.Style() & 2) S.Include(fsItalic);
    if (F.Style() & 4) S.Include(fsUnderline);
    if (F.Style() & 8) S.Include(fsStrikeOut);
    D.Font()->SetStyle(S);
    D.Font()->SetColor(TColor(F.Color()));
    if (!D.Execute()) return false;
    const TFontStyles Out = D.Font()->Style();
    F.SetFontName(D.Font()->Name());
    F.SetHeight(D.Font()->Height());
    F.SetStyle(uint8_t((Out.Contains(fsBold) ? 1 : 0) | (Out.Contains(fsItalic) ? 2 : 0) |
                       (Out.Contains(fsUnderline) ? 4 : 0) | (Out.Contains(fsStrikeOut) ? 8 : 0)));
    F.SetColor(int32_t(D.Font()->Color()));
    return true;
  };
  // The default colour dialog; Color changes only when the user confirms.
  ColorDialog = [](int32_t& Color) {
    TColorDialog D(nullptr);
    D.SetColor(TColor(Color));
    if (!D.Execute()) return false;
    Color = int32_t(D.Color());
    return true;
  };
}

TIETextControl::~TIETextControl() = default;

// The font charset follows only the two charsets that have pages of their own; others fall back to
// 0. Cached glyph metrics are dropped because they were measured for the old page's glyphs.
void TIETextControl::SetCharset(uint8_t Charset) {
  FCodePage = CodePageOfCharset(Charset);
  Font()->SetCharset(Charset == 161 || Charset == 204 ? Charset : 0);
  FMetrics.clear();
}

// Missing parts become empty, and the index list is padded with 0 or cut to the text length so
// each character has an index; indexes that name no format are corrected later, by Reset.
void TIETextControl::SetContent(std::optional<std::string> Text, std::optional<std::vector<int32_t>> CharFormat,
                                std::optional<std::vector<TIETextFormat>> Formats) {
  FText = Text ? std::move(*Text) : std::string();
  FCharFormat = CharFormat ? std::move(*CharFormat) : std::vector<int32_t>();
  FCharFormat.resize(FText.size(), 0);
  FFormats = Formats ? std::move(*Formats) : std::vector<TIETextFormat>();
  // A text without formats gets its first format at Reset, from the defaults the owner sets in between.
}

// Hands the content out and leaves an empty, reset control; the index list handed out has one more
// entry, a 0, than the text has characters.
void TIETextControl::TakeContent(std::optional<std::string>& Text, std::optional<std::vector<int32_t>>& CharFormat,
                                 std::optional<std::vector<TIETextFormat>>& Formats) {
  Text = std::move(FText);
  std::vector<int32_t> Idx = std::move(FCharFormat);
  Idx.push_back(0);
  CharFormat = std::move(Idx);
  Formats = std::move(FFormats);
  FText.clear();
  FCharFormat.clear();
  FFormats.clear();
  Reset();
}

void TIETextControl::Reset() {
  // A text handed in without formats is all in the default format; indexes from outside that name no
  // format take the first one.
  if (FFormats.empty() && !FText.empty()) {
    FFormats.push_back(DefaultFormat());
    // Every character uses this one format, so its use count is the text length.
    FFormats.back().SetUseCount(int32_t(FText.size()));
    std::fill(FCharFormat.begin(), FCharFormat.end(), 0);
  }
  // Covers indexes from outside that are negative or past the table, e.g. index 7 with 3 formats
  // becomes 0.
  for (int32_t& Idx : FCharFormat)
    if (Idx < 0 || size_t(Idx) >= FFormats.size()) Idx = 0;
  FSelStart = FSelEnd = 0;
  FCaret = 0;
  // One cell more than the text: the last one holds the caret position after the final character.
  FCells.assign(FText.size() + 1, TIETextCell{});
  FCurrent = DefaultFormat();
  Invalidate();
}

// Built from the default font, the character brush and DefaultAlignment; the use count is left as
// the record's default.
TIETextFormat TIETextControl::DefaultFormat() const {
  TIETextFormat F;
  F.SetFontName(FDefaultFont->Name());
  F.SetHeight(FDefaultFont->Height());
  uint8_t Style = 0;
  const TFontStyles S = FDefaultFont->Style();
  if (S.Contains(fsBold)) Style |= 1;
  if (S.Contains(fsItalic)) Style |= 2;
  if (S.Contains(fsUnderline)) Style |= 4;
  if (S.Contains(fsStrikeOut)) Style |= 8;
  F.SetStyle(Style);
  F.SetColor(int32_t(FDefaultFont->Color()));
  F.SetBackground(int32_t(FCharBrush->Color()));
  F.SetBrushStyle(uint8_t(FCharBrush->Style()));
  F.SetAlignment(DefaultAlignment);
  return F;
}

const TIETextFormat* TIETextControl::FormatOf(int32_t I) const {
  if (I < 0 || I >= Count()) return nullptr;
  const int32_t Idx = FCharFormat[size_t(I)];
  return Idx >= 0 && size_t(Idx) < FFormats.size() ? &FFormats[size_t(Idx)] : nullptr;
}

// Cells from From on lose their measures and positions, which makes MeasureChar measure them
// again; cells before From keep theirs, as their characters did not change.
void TIETextControl::ClearLayout(int32_t From) {
  FCells.resize(FText.size() + 1);
  for (size_t i = size_t(std::max(From, 0)); i < FCells.size(); ++i) FCells[i] = TIETextCell{};
}

// Linear search by SameFormat; a new entry starts at use count 0 and the caller adds the use.
// Entries are never removed here, only by CompactFormats.
int32_t TIETextControl::FindOrAddFormat(const TIETextFormat& F) {
  for (size_t i = 0; i < FFormats.size(); ++i)
    if (FFormats[i].SameFormat(F)) return int32_t(i);
  FFormats.push_back(F);
  FFormats.back().SetUseCount(0);
  return int32_t(FFormats.size() - 1);
}

// The character takes the current format at the caret, and the caret ends after it.
void TIETextControl::InsertChar(char C) {
  const int32_t Idx = FindOrAddFormat(FCurrent);
  FFormats[size_t(Idx)].SetUseCount(FFormats[size_t(Idx)].UseCount() + 1);
  FText.insert(FText.begin() + FCaret, C);
  FCharFormat.insert(FCharFormat.begin() + FCaret, Idx);
  ClearLayout(FCaret);
  ++FCaret;
}

// An index outside the text does nothing, so Delete at the end of the text and overwrite typing at
// the end leave the text as it is.
void TIETextControl::DeleteChar(int32_t I) {
  if (I < 0 || I >= Count()) return;
  TIETextFormat& F = FFormats[size_t(FCharFormat[size_t(I)])];
  F.SetUseCount(std::max(F.UseCount() - 1, 0));
  FText.erase(FText.begin() + I);
  FCharFormat.erase(FCharFormat.begin() + I);
  FCaret = I;
  ClearLayout(I);
}

void TIETextControl::DeleteSelection() {
  if (!HasSelection()) return;
  // Deletes from the end backwards so the indexes still to delete keep pointing at the same
  // characters.
  for (int32_t i = std::min(FSelEnd, Count()) - 1; i >= FSelStart; --i) DeleteChar(i);
  FCaret = std::min(FSelStart, Count());
  FSelStart = FSelEnd = 0;
}

// Removes unused formats from the last to the first, so erasing one never shifts an entry still to
// be checked; indexes above the erased one drop by one, e.g. formats [A unused, B, C] with indexes
// [1, 2] become [B, C] with [0, 1].
void TIETextControl::CompactFormats() {
  for (int32_t i = int32_t(FFormats.size()) - 1; i >= 0; --i) {
    if (FFormats[size_t(i)].UseCount() != 0) continue;
    FFormats.erase(FFormats.begin() + i);
    for (int32_t& Idx : FCharFormat)
      if (Idx > i) --Idx;
  }
}

// New typing takes the format of the character before the caret: caret 5 copies character 4, caret
// 0 copies character 0.
void TIETextControl::SetCurrentFormatFrom(int32_t I) {
  if (FText.empty()) return;
  const TIETextFormat* F = FormatOf(std::clamp(I - 1, 0, Count() - 1));
  if (F != nullptr) FCurrent = *F;
}

// Without Shift the selection is cleared. With none yet it spans the move; otherwise the end
// nearest the move follows it: with 2..6 selected, moving right from 6 to 7 gives 2..7, moving
// right from 2 to 3 gives 3..6.
void TIETextControl::ExtendSelection(int32_t OldCaret, int32_t NewCaret, bool Shift) {
  if (!Shift) {
    FSelStart = FSelEnd = 0;
    return;
  }
  if (!HasSelection()) {
    FSelStart = OldCaret;
    FSelEnd = NewCaret;
  } else if (NewCaret > OldCaret) {
    if (FSelEnd < NewCaret) FSelEnd = NewCaret;
    else FSelStart = NewCaret;
  } else {
    if (NewCaret < FSelStart) FSelStart = NewCaret;
    else FSelEnd = NewCaret;
  }
  if (FSelStart > FSelEnd) std::swap(FSelStart, FSelEnd);
}

// Clamped to 0..Count(), the end position being valid for the caret.
void TIETextControl::SetCaret(int32_t Value) { FCaret = std::clamp(Value, 0, Count()); }

void TIETextControl::SetSelection(int32_t Start, int32_t End) {
  FSelStart = std::clamp(std::min(Start, End), 0, Count());
  FSelEnd = std::clamp(std::max(Start, End), 0, Count());
}

// ---- Format commands ----------------------------------------------------------------------------------

void TIETextControl::Reformat(int32_t I, const TIETextFormat& F) {
  int32_t& Idx = FCharFormat[size_t(I)];
  TIETextFormat& Old = FFormats[size_t(Idx)];
  Old.SetUseCount(std::max(Old.UseCount() - 1, 0));
  Idx = FindOrAddFormat(F);
  FFormats[size_t(Idx)].SetUseCount(FFormats[size_t(Idx)].UseCount() + 1);
}

namespace {
// Heights may be negative; growing moves away from zero: 12 becomes 13 and -12 becomes -13.
int32_t Grown(int32_t H) {
  H = H < 0 ? H - 1 : H + 1;
  return H == 0 ? 1 : H;
}
// Shrinking moves towards zero: 12 becomes 11 and -12 becomes -11; 0 is never returned, so 1 and
// -1 both give 1.
int32_t Shrunk(int32_t H) {
  H = H < 0 ? H + 1 : H - 1;
  return H == 0 ? 1 : H;
}
}  // namespace

// Each selected character is reformatted, and the current format grows too so that the next typed
// character matches.
void TIETextControl::GrowFont() {
  for (int32_t i = FSelStart; i < std::min(FSelEnd, Count()); ++i) {
    TIETextFormat F = *FormatOf(i);
    F.SetHeight(Grown(F.Height()));
    Reformat(i, F);
  }
  FCurrent.SetHeight(Grown(FCurrent.Height()));
}

void TIETextControl::ShrinkFont() {
  for (int32_t i = FSelStart; i < std::min(FSelEnd, Count()); ++i) {
    TIETextFormat F = *FormatOf(i);
    F.SetHeight(Shrunk(F.Height()));
    Reformat(i, F);
  }
  FCurrent.SetHeight(Shrunk(FCurrent.Height()));
}

// Without a selection only the current format flips. With one, every selected character takes the
// first selected character's style with the bit flipped, e.g. a bold first character makes the
// whole selection not bold, its other bits overwritten as well.
void TIETextControl::ToggleStyle(uint8_t Bit) {
  if (!HasSelection() || FSelStart >= Count()) {
    FCurrent.SetStyle(FCurrent.Style() ^ Bit);
    return;
  }
  const uint8_t Style = FormatOf(FSelStart)->Style() ^ Bit;
  for (int32_t i = FSelStart; i < std::min(FSelEnd, Count()); ++i) {
    TIETextFormat F = *FormatOf(i);
    F.SetStyle(Style);
    Reformat(i, F);
  }
}

// The paragraph runs from the character after the newline before the caret up to the next newline,
// which keeps its own format. Values: 0 left, 1 right, 2 centred, 3 justified, as LayoutAndPaint
// reads them.
void TIETextControl::AlignParagraph(uint8_t Alignment) {
  int32_t Start = std::min(FCaret, Count());
  while (Start > 0 && FText[size_t(Start - 1)] != '\n') --Start;
  for (int32_t i = Start; i < Count() && FText[size_t(i)] != '\n'; ++i) {
    TIETextFormat F = *FormatOf(i);
    F.SetAlignment(Alignment);
    Reformat(i, F);
  }
  FCurrent.SetAlignment(Alignment);
}

// Only name, height, style and colour are taken from the dialog, so each character keeps its
// background and alignment; SingleFormat or an empty dialog function turns the command off.
void TIETextControl::ChooseFont() {
  if (SingleFormat || !FontDialog) return;
  TIETextFormat Chosen = FCurrent;
  if (!FontDialog(Chosen)) return;
  auto Apply = [&](TIETextFormat& F) {
    F.SetFontName(Chosen.FontName());
    F.SetHeight(Chosen.Height());
    F.SetStyle(Chosen.Style());
    F.SetColor(Chosen.Color());
  };
  for (int32_t i = FSelStart; i < std::min(FSelEnd, Count()); ++i) {
    TIETextFormat F = *FormatOf(i);
    Apply(F);
    Reformat(i, F);
  }
  Apply(FCurrent);
}

// Gives every selected character and the current format the chosen background colour.
void TIETextControl::ChooseBackground() {
  if (SingleFormat || !ColorDialog) return;
  int32_t Color = FCurrent.Background();
  if (!ColorDialog(Color)) return;
  for (int32_t i = FSelStart; i < std::min(FSelEnd, Count()); ++i) {
    TIETextFormat F = *FormatOf(i);
    F.SetBackground(Color);
    Reformat(i, F);
  }
  FCurrent.SetBackground(Color);
}

// ---- Caret moves --------------------------------------------------------------------------------------

int32_t TIETextControl::WordLeft(int32_t I) const {
  // With "ab cd" (N = 5), I = 4 steps to 3, stops at the blank at 2 and returns 3, the start of
  // "cd"; from 3 it returns 0.
  const int32_t N = Count();
  if (N == 0) return 0;
  --I;
  while (I >= 1 && I < N && Blank(FText[size_t(I)])) --I;
  while (I > 0 && I < N && !Blank(FText[size_t(I)])) --I;
  if (I >= 0 && I < N && Blank(FText[size_t(I)])) ++I;
  return std::clamp(I, 0, N - 1);
}

// With "ab cd", I = 0 returns 2, the blank after "ab"; from 2 it runs to N and is clamped to 4, so
// the result never reaches N.
int32_t TIETextControl::WordRight(int32_t I) const {
  const int32_t N = Count();
  if (N == 0) return 0;
  ++I;
  while (I < N && Blank(FText[size_t(I)])) ++I;
  while (I < N && !Blank(FText[size_t(I)])) ++I;
  return std::clamp(I, 0, N - 1);
}

// Reads line tops from the last layout. Cells Y [0, 0, 0, 20, 20] and I = 4: the walk stops at 2,
// the last cell of the line above, and steps forward to 3.
int32_t TIETextControl::LineStart(int32_t I) const {
  const int32_t CaretY = FCells[size_t(std::clamp(I, 0, Count()))].Y;
  while (I > 0 && FCells[size_t(I)].Y >= CaretY) --I;
  if (I > 0) ++I;
  return I;
}

// Cells Y [0, 0, 0, 20, 20] and I = 1: the walk stops at 3 and steps back to 2, the line's last
// character; on the last line it returns Count().
int32_t TIETextControl::LineEnd(int32_t I) const {
  const int32_t CaretY = FCells[size_t(std::clamp(I, 0, Count()))].Y;
  while (I < Count() && FCells[size_t(I)].Y == CaretY) ++I;
  if (I < Count()) --I;
  return I;
}

int32_t TIETextControl::LineUp(int32_t I) const {
  const TIETextCell& C = FCells[size_t(I)];
  int32_t J = I;
  while (J >= 0 && FCells[size_t(J)].Y >= C.Y) --J;
  if (J < 0) return I;
  const int32_t LineY = FCells[size_t(J)].Y;
  const int32_t Last = J;
  while (J > 0 && FCells[size_t(J - 1)].Y == LineY && FCells[size_t(J)].X > C.X) --J;
  if (J + 1 <= Last && FCells[size_t(J + 1)].Y == LineY &&
      std::abs(FCells[size_t(J + 1)].X - C.X) < std::abs(FCells[size_t(J)].X - C.X))
    ++J;
  if (FCells[size_t(J)].Y != LineY) J = Last;
  return J;
}

int32_t TIETextControl::LineDown(int32_t I) const {
  const TIETextCell& C = FCells[size_t(I)];
  const int32_t N = Count();
  int32_t J = I;
  while (J < N && FCells[size_t(J)].Y <= C.Y) ++J;
  if (J >= N || FCells[size_t(J)].Y < 0) return I;
  const int32_t LineY = FCells[size_t(J)].Y;
  const int32_t First = J;
  while (J + 1 < N && FCells[size_t(J + 1)].Y == LineY && FCells[size_t(J)].X < C.X) ++J;
  if (J - 1 >= First && std::abs(FCells[size_t(J - 1)].X - C.X) < std::abs(FCells[size_t(J)].X - C.X)) --J;
  if (FCells[size_t(J)].Y != LineY) J = First;
  return J;
}

// Takes the last laid-out cell whose top is at or above Y, then walks back while X lies left of
// the cell's start; points above the text give 0.
int32_t TIETextControl::IndexAtPoint(int32_t X, int32_t Y) const {
  int32_t I = 0;
  for (int32_t i = 0; i <= Count() && size_t(i) < FCells.size(); ++i)
    if (FCells[size_t(i)].Y >= 0 && FCells[size_t(i)].Y <= Y) I = i;
  while (I > 0 && X < FCells[size_t(I)].X - 1) --I;
  return I;
}

// ---- Keys, characters, mouse --------------------------------------------------------------------------

void TIETextControl::TextChanged() {
  // The whole layout is dropped, so the next paint measures each character again.
  ClearLayout(0);
  Invalidate();
}

// Editing keys return right after TextChanged; moving keys set New; Ctrl letters, as virtual key
// codes, are handled last.
void TIETextControl::HandleKey(uint16_t& Key, TShiftState Shift) {
  const bool Ctrl = Shift.Contains(ssCtrl);
  const bool ShiftDown = Shift.Contains(ssShift);
  const int32_t Old = FCaret;
  int32_t New = -1;
  switch (Key) {
    case VK_BACK:
      if (HasSelection()) DeleteSelection();
      else if (FCaret > 0) DeleteChar(FCaret - 1);
      TextChanged();
      return;
    case VK_RETURN:
      DeleteSelection();
      InsertChar('\n');
      TextChanged();
      return;
    case VK_END: New = Ctrl ? Count() : LineEnd(FCaret); break;
    case VK_HOME: New = Ctrl ? 0 : LineStart(FCaret); break;
    case VK_LEFT: New = Ctrl ? WordLeft(FCaret) : (FCaret > 0 ? FCaret - 1 : FCaret); break;
    case VK_RIGHT: New = Ctrl ? WordRight(FCaret) : (FCaret < Count() ? FCaret + 1 : FCaret); break;
    case VK_UP: New = LineUp(FCaret); break;
    case VK_DOWN: New = LineDown(FCaret); break;
    // Toggles overwrite mode, which HandleChar reads.
    case VK_INSERT: FInsertMode = !FInsertMode; return;
    case VK_DELETE:
      if (HasSelection()) DeleteSelection();
      else DeleteChar(FCaret);
      TextChanged();
      return;
    case VK_F1:
    case VK_F2:
      // F1 and F2 resize fonts only together with Shift.
      if (!ShiftDown) return;
      if (Key == VK_F1) ShrinkFont();
      else GrowFont();
      TextChanged();
      return;
    default: break;
  }
  if (New >= 0) {
    FCaret = std::clamp(New, 0, Count());
    // The format and selection change only when the caret really moved, so Shift+Left at 0 keeps
    // the selection.
    if (FCaret != Old) {
      SetCurrentFormatFrom(FCaret);
      ExtendSelection(Old, FCaret, ShiftDown);
    }
    Invalidate();
    return;
  }
  if (!Ctrl) return;
  switch (Key) {
    case 'L': AlignParagraph(0); break;
    case 'E': AlignParagraph(2); break;
    case 'R': AlignParagraph(1); break;
    case 'J': AlignParagraph(3); break;
    // Copying changes no text, so no new layout is needed.
    case 'C': CopyToClipboard(); return;
    case 'X':
      CopyToClipboard();
      DeleteSelection();
      break;
    case 'V':
      DeleteSelection();
      PasteFromClipboard();
      break;
    case 'F': ChooseFont(); break;
    case 'B': ToggleStyle(1); break;
    case 'I': ToggleStyle(2); break;
    case 'U': ToggleStyle(4); break;
    case 'G': ChooseBackground(); break;
    default: return;
  }
  TextChanged();
}

void TIETextControl::HandleChar(char C) {
  // Bytes below 32 and DEL are ignored here; Enter reaches the text through HandleKey.
  if (uint8_t(C) < 32 || uint8_t(C) == 127) return;
  DeleteSelection();
  // Overwrite mode removes the character at the caret first; at the end of the text nothing is
  // removed, so typing appends.
  if (!FInsertMode) DeleteChar(FCaret);
  InsertChar(C);
  TextChanged();
  Repaint();
}

void TIETextControl::HandleMouseDown(TShiftState Shift, int32_t X, int32_t Y) {
  if (HandleAllocated() && !Focused() && CanFocus()) SetFocus();
  // Shift-click selects from the last press point to the new one; the anchor is stored in client
  // pixels and mapped to characters through the current layout.
  if (Shift.Contains(ssShift)) {
    const int32_t A = IndexAtPoint(FAnchor.X, FAnchor.Y);
    const int32_t B = IndexAtPoint(X, Y);
    FCaret = B;
    SetCurrentFormatFrom(FCaret);
    if (A != B) ExtendSelection(A, B, true);
  } else {
    FSelStart = FSelEnd = 0;
    FCaret = IndexAtPoint(X, Y);
    SetCurrentFormatFrom(FCaret);
  }
  FAnchor = TPoint(X, Y);
  Invalidate();
  if (OnCursorMoved) OnCursorMoved(this);
}

void TIETextControl::HandleMouseDrag(int32_t X, int32_t Y) {
  // The selection is rebuilt from the anchor at each move, so dragging back shrinks it.
  FSelStart = FSelEnd = 0;
  const int32_t A = IndexAtPoint(FAnchor.X, FAnchor.Y);
  const int32_t B = IndexAtPoint(X, Y);
  FCaret = B;
  SetCurrentFormatFrom(FCaret);
  if (A != B) ExtendSelection(A, B, true);
  Invalidate();
  if (OnCursorMoved) OnCursorMoved(this);
}

// With "ab cd" and caret 1: the word starts at 0, WordRight gives the blank at 2, the walk back
// stops at 1, so the caret goes to 2 and "ab" is selected.
void TIETextControl::SelectWordAtCaret() {
  if (FText.empty()) return;
  FSelStart = FSelEnd = 0;
  const int32_t Start = WordLeft(FCaret);
  int32_t I = WordRight(Start);
  while (I > Start && Blank(FText[size_t(I)])) --I;
  FCaret = std::min(I + 1, Count());
  SetCurrentFormatFrom(FCaret);
  SetSelection(Start, FCaret);
  Invalidate();
}

void TIETextControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  HandleKey(Key, Shift);
  TCustomControl::KeyDown(Key, Shift);
}

void TIETextControl::KeyPress(char& Key) {
  HandleChar(Key);
  TCustomControl::KeyPress(Key);
}

void TIETextControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Double clicks are left to DblClick, which selects a word.
  if (Button == mbLeft && !Shift.Contains(ssDouble)) HandleMouseDown(Shift, X, Y);
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TIETextControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (Shift.Contains(ssLeft)) HandleMouseDrag(X, Y);
  TCustomControl::MouseMove(Shift, X, Y);
}

void TIETextControl::DblClick() {
  SelectWordAtCaret();
  TCustomControl::DblClick();
}

// Cut, copy and paste messages become Ctrl+X, C and V through KeyDown, sharing the key path. The
// dialog code asks for arrows and Tab; the background erase is skipped because Paint copies the
// whole client area from the back buffer.
void TIETextControl::WndProc(TMessage& Message) {
  uint16_t Key = 0;
  switch (Message.Msg) {
    case WM_CUT: Key = 'X'; break;
    case WM_COPY: Key = 'C'; break;
    case WM_PASTE: Key = 'V'; break;
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTTAB; return;
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_KILLFOCUS:
      DropCaret();
      TCustomControl::WndProc(Message);
      return;
    default: TCustomControl::WndProc(Message); return;
  }
  TShiftState Ctrl;
  Ctrl.Include(ssCtrl);
  KeyDown(Key, Ctrl);
}

// ---- Layout and painting ------------------------------------------------------------------------------

namespace {

// The UTF-8 form of one single-byte character; control characters and DEL show as a blank.
const std::string& Glyph(char C, int32_t CodePage) {
  // One table of 256 UTF-8 strings per page, built on first use and shared by every control;
  // unknown pages use the 1252 table. Byte 10 ('\n') maps to a blank, so a newline cell is
  // measured as a blank.
  static std::string Pages[3][256];
  static bool Made[3] = {};
  const int P = CodePage == 1251 ? 1 : CodePage == 1253 ? 2 : 0;
  if (!Made[P]) {
    for (int c = 0; c < 256; ++c)
      Pages[P][c] = (c <= 30 || c == 127) ? std::string(" ") : CodePageToUtf8(std::string(1, char(c)), CodePage);
    Made[P] = true;
  }
  return Pages[P][uint8_t(C)];
}

TFontStyles StylesOf(uint8_t Bits) {
  TFontStyles S;
  if (Bits & 1) S.Include(fsBold);
  if (Bits & 2) S.Include(fsItalic);
  if (Bits & 4) S.Include(fsUnderline);
  if (Bits & 8) S.Include(fsStrikeOut);
  return S;
}

// The colour is resolved with ColorToRGB first, then each channel inverted: 0xFFFFFF gives 0 and
// 0x0000FF gives 0xFFFF00.
TColor Inverted(TColor C) { return TColor(~uint32_t(ColorToRGB(C)) & 0xFFFFFFu); }

// NaN gives 0, values past the int32 range saturate, others truncate towards zero: -3.7 gives -3,
// 2.5e9 gives INT32_MAX.
int32_t Trunc(double V) {
  if (!(V == V)) return 0;
  if (V >= 2147483647.0) return INT32_MAX;
  if (V <= -2147483648.0) return INT32_MIN;
  return int32_t(V);
}

}  // namespace

void TIETextControl::Update() {
  ClearLayout(0);
  Invalidate();
}

void TIETextControl::Resize() {
  ClearLayout(0);
  // A resize changes the back buffer's size, so the next paint redraws everything.
  FPaintedValid = false;
  Invalidate();
  TCustomControl::Resize();
}

void TIETextControl::SetCanvasFormat(TCanvas* Canvas, int32_t I, double HeightScale) {
  TFont* Font = Canvas->Font();
  std::string Name;
  int32_t Height;
  uint8_t Style;
  TColor Color, Back;
  TBrushStyle BrushStyle;
  const TIETextFormat* F = SingleFormat ? nullptr : FormatOf(I);
  // Format pointers come from FFormats, so characters sharing an index share the pointer and skip
  // the canvas work; LayoutAndPaint clears FAppliedValid whenever the canvas may have changed.
  if (FAppliedValid && F == FApplied && HeightScale == FAppliedScale) return;
  if (F == nullptr) {
    Name = FDefaultFont->Name();
    Height = FDefaultFont->Height();
    Style = DefaultFormat().Style();
    Color = FDefaultFont->Color();
    Back = FCharBrush->Color();
    BrushStyle = FCharBrush->Style();
  } else {
    Name = F->FontName();
    Height = F->Height();
    Style = F->Style();
    Color = TColor(F->Color());
    Back = TColor(F->Background());
    BrushStyle = F->BrushStyle() <= bsDiagCross ? TBrushStyle(F->BrushStyle()) : bsSolid;
  }
  if (HeightScale != 1.0) Height = Trunc(Height * HeightScale);
  const TFontStyles Styles = StylesOf(Style);
  // Dropping FGlyphs makes MeasureChar look up the metrics cache of the new font.
  if (Font->Name() != Name || Font->Height() != Height || Font->Style() != Styles) FGlyphs = nullptr;
  if (Font->Name() != Name) Font->SetName(Name);
  if (Font->Height() != Height) Font->SetHeight(Height);
  if (Font->Style() != Styles) Font->SetStyle(Styles);
  // With KeepColors the canvas keeps the colours it was given.
  if (!KeepColors) {
    if (Font->Color() != Color) Font->SetColor(Color);
    if (Canvas->Brush()->Color() != Back) Canvas->Brush()->SetColor(Back);
  }
  if (Canvas->Brush()->Style() != BrushStyle) Canvas->Brush()->SetStyle(BrushStyle);
  FApplied = F;
  FAppliedScale = HeightScale;
  FAppliedValid = true;
}

void TIETextControl::MeasureChar(TCanvas* Canvas, int32_t I) {
  TIETextCell& Cell = FCells[size_t(I)];
  // A cell is measured once until ClearLayout resets it; the caller sets the character's format on
  // the canvas first, so the font is its own.
  if (Cell.Width != 0 || Cell.Height != 0) return;
  if (FGlyphs == nullptr) {
    TFont* Font = Canvas->Font();
    // The cache key is the font name, a zero, the raw height bytes and the style bits; each key
    // holds a table indexed by the character byte.
    std::string Key = Font->Name();
    const int32_t H = Font->Height();
    const uint8_t Style = uint8_t(Font->Style().Contains(fsBold) | Font->Style().Contains(fsItalic) << 1 |
                                  Font->Style().Contains(fsUnderline) << 2 | Font->Style().Contains(fsStrikeOut) << 3);
    Key.push_back('\0');
    Key.append(reinterpret_cast<const char*>(&H), sizeof(H));
    Key.push_back(char(Style));
    FGlyphs = &FMetrics[Key];
  }
  TGlyphMetrics& G = (*FGlyphs)[uint8_t(FText[size_t(I)])];
  if (!G.Measured) {
    // Width comes from the glyph; height, internal leading and descent come from the font's
    // metrics and are the same for each glyph of one font.
    G.Cell.Width = Canvas->TextWidth(Glyph(FText[size_t(I)], FCodePage));
    TEXTMETRIC Tm;
    if (GetTextMetrics(Canvas->Handle(), &Tm)) {
      G.Cell.Height = std::abs(Tm.tmHeight);
      G.Cell.Leading = std::abs(Tm.tmInternalLeading);
      G.Cell.Descent = std::abs(Tm.tmDescent);
    }
    G.Measured = true;
  }
  Cell.Width = G.Cell.Width;
  Cell.Height = G.Cell.Height;
  Cell.Leading = G.Cell.Leading;
  Cell.Descent = G.Cell.Descent;
  // A fixed line height overrides the font's height and drops leading and descent.
  if (FixedHeight != 0) {
    Cell.Height = FixedHeight;
    Cell.Leading = Cell.Descent = 0;
  }
}

void TIETextControl::LayoutAndPaint(TIECanvas* IC, int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  // A box this small is not laid out, so cells keep their older values.
  if (Width <= 1 || Height <= 1) return;
  // Whatever the canvas holds now was put there by someone else.
  FAppliedValid = false;
  FGlyphs = nullptr;
  Collected.clear();
  FCells.resize(FText.size() + 1);
  TCanvas* Cv = IC->Canvas();
  // With a scale other than 1 the layout is made in unscaled units and glyphs are queued, then
  // drawn afterwards with scaled positions and heights.
  const bool Queue = Scale != 1.0;
  struct Queued {
    int32_t X, Y, Index;
  };
  std::vector<Queued> Later;

  // The box.
  IC->Pen()->SetWidth(1);
  Cv->Font()->SetColor(FDefaultFont->Color());
  IC->Pen()->SetColor(FDefaultFont->Color());
  IC->Pen()->SetStyle(FBorderPen->Style());
  if (!KeepColors) IC->Pen()->SetColor(FBorderPen->Color());
  IC->Pen()->SetMode(pmCopy);
  IC->Brush()->SetColor(FBackBrush->Color());
  IC->Brush()->SetStyle(FBackBrush->Style());
  // FDrawing is false during Paint's layout-only pass, so nothing reaches the canvas then.
  if (FDrawing) IC->Rectangle(X, Y, X + Trunc(Width * Scale), Y + Trunc(Height * Scale));
  IC->Pen()->SetStyle(psSolid);

  // The text area, unscaled.
  // Sizes and margins may come from a file: the area's edges saturate rather than wrap.
  using view_math::Sat;
  // Margins are percentages: Width 200, left 5 and right 10 give 200 - 20 - 10 = 170, minus 2 is
  // 168, and LeftOff is 10 + 1 = 11.
  const int32_t AvailW = Sat(int64_t(Trunc(Width - Width * MarginRight / 100 - Width * MarginLeft / 100)) - 2);
  const int32_t AvailH = Sat(int64_t(Trunc(Height - Height * MarginBottom / 100 - Height * MarginTop / 100)) - 2);
  const int32_t LeftOff = Sat(int64_t(Trunc(Width * MarginLeft / 100)) + 1);
  const int32_t TopOff = Sat(int64_t(Trunc(Height * MarginTop / 100)) + 1);
  const TRect Clip(Sat(int64_t(X) + LeftOff), Sat(int64_t(Y) + TopOff), Trunc(double(X) + LeftOff + AvailW * Scale),
                   Trunc(double(Y) + TopOff + AvailH * Scale));
  const int32_t AreaBottom = Sat(int64_t(TopOff) + AvailH);  // box-relative
  Cv->TextOut(0, 0, "");  // puts the font into the device context
  // Text is placed by its baseline from here on; the old alignment is restored before every
  // return.
  const UINT OldAlign = SetTextAlign(Cv->Handle(), TA_BASELINE);
  const bool Grows = AutoHeight && Visible() && Parent() != nullptr;
  // Where ink can land: the clipping rectangle within the canvas's own clip.
  TRect Inked = Clip;
  RECT ClipBox;
  // When the clip and the canvas's clip box do not meet, Inked stays empty and no line is drawn.
  if (GetClipBox(Cv->Handle(), &ClipBox) != ERROR && !IntersectRect(Inked, Clip, TRect(ClipBox))) Inked = TRect();
  // Line records are rebuilt by each layout; ChangedRows compares them with those of the last
  // painting.
  FLines.clear();
  FLineData.clear();

  const int32_t N = Count();
  // An empty text: the caret at the area's start, as high as the canvas font.
  FCaretX = LeftOff;
  FCaretY = TopOff;
  // With no text the caret stays at the area's start.
  if (N == 0) {
    SetCanvasFormat(Cv, -1, 1.0);
    TEXTMETRIC Tm;
    FCaretH = GetTextMetrics(Cv->Handle(), &Tm) ? std::abs(Tm.tmHeight) : 0;
  }

  // Draws one glyph at a time for the scaled path and for gap fillers; a selected glyph inverts
  // brush and font colours, and SetCanvasFormat restores them afterwards.
  auto DrawAt = [&](int32_t Index, int32_t DX, int32_t Base, const std::string& G) {
    if (!FDrawing) return;
    const bool Selected = FSelStart <= Index && Index < FSelEnd;
    if (Selected) {
      Cv->Brush()->SetColor(Inverted(Cv->Brush()->Color()));
      Cv->Font()->SetColor(Inverted(Cv->Font()->Color()));
      Cv->Brush()->SetStyle(bsSolid);
      FAppliedValid = false;
    }
    IC->TextRectClipped(Clip, DX, Base, G);
    if (Selected) SetCanvasFormat(Cv, Index, Queue ? Scale : 1.0);
  };
  // A blank leaves no mark unless its background is painted (a solid brush, or the selection) or the
  // font underlines or strikes it out; the gap fillers of justified lines are skipped otherwise.
  auto BlankInks = [&](int32_t Index) {
    const TFontStyles St = Cv->Font()->Style();
    return (FSelStart <= Index && Index < FSelEnd) || Cv->Brush()->Style() == bsSolid || St.Contains(fsUnderline) ||
           St.Contains(fsStrikeOut);
  };
  // Whether a line whose cells run from Top to Top + LineH (client pixels) can put ink inside the
  // clipping rectangle; a line's glyphs stay within a line height of its cells.
  auto LineShows = [&](int32_t Top, int32_t LineH) {
    // A line from Top 100 with height 20 counts as reaching rows 80 to 140, and shows when Inked
    // overlaps that band.
    return !Inked.IsEmpty() && int64_t(Top) - LineH < Inked.Bottom && int64_t(Top) + 2 * int64_t(LineH) > Inked.Top;
  };

  struct TextRun {
    int32_t Index = 0, Format = 0, X = 0, End = 0, Base = 0;
    bool Selected = false;
    std::string Text;
    std::vector<int> Dx;
  } Run;
  auto FlushRun = [&] {
    if (Run.Text.empty()) return;
    SetCanvasFormat(Cv, Run.Index, 1.0);
    if (Run.Selected) {
      Cv->Brush()->SetColor(Inverted(Cv->Brush()->Color()));
      Cv->Font()->SetColor(Inverted(Cv->Font()->Color()));
      Cv->Brush()->SetStyle(bsSolid);
      FAppliedValid = false;
    }
    const TPoint Pos = Cv->PenPos();
    // Puts the run's font into the device context, as the empty TextOut above does, then moves the
    // pen back to where it was.
    Cv->TextOut(Run.X, Run.Base, "");
    Cv->MoveTo(Pos.X, Pos.Y);
    // Advances are given only when the run's own width differs from its characters' widths added up
    // (kerning): placing every glyph on its own costs far more.
    const bool Natural = Cv->TextWidth(Run.Text) == Run.End - Run.X;
    ExtTextOut(Cv->Handle(), Run.X, Run.Base, UINT(Cv->TextFlags()) | ETO_CLIPPED, &Clip, Run.Text.data(),
               UINT(Run.Text.size()), Natural ? nullptr : Run.Dx.data());
    Run.Text.clear();
    Run.Dx.clear();
  };

  std::vector<int32_t> Natural;
  int32_t LineTop = 0;
  int32_t CarryH = 0, CarryL = 0, CarryD = 0;
  int32_t LastLH = 0, LastLD = 0;
  bool Stopped = false;
  int32_t I = 0;
  // Each pass lays out one line: a measuring pass finds its end, its alignment is computed, then a
  // drawing pass places and draws its characters.
  while (I < N && !Stopped) {
    // Measuring pass: where the line ends.
    const int32_t Start = I;
    // A line starts from the height of the previous line's last character, so an empty line after
    // a newline is as high as that newline.
    int32_t LH = CarryH, LL = CarryL, LD = CarryD;
    int32_t X0 = 0, End = -1, LastBlank = -1;
    Natural.clear();
    for (int32_t J = Start;; ++J) {
      if (J >= N) {
        End = N;
        break;
      }
      SetCanvasFormat(Cv, J, 1.0);
      MeasureChar(Cv, J);
      const TIETextCell& C = FCells[size_t(J)];
      // A character fits only while X0 + width + 2 < AvailW: with AvailW 100, X0 90 and width 9
      // the line breaks, after the last space when one was seen, else before this character; when
      // even the first character does not fit, layout stops there.
      if (int64_t(X0) + C.Width + 2 >= AvailW) {
        if (LastBlank >= 0) End = LastBlank + 1;
        else if (J == Start) Stopped = true;
        else End = J;
        break;
      }
      LH = std::max(LH, C.Height);
      LL = std::max(LL, C.Leading);
      LD = std::max(LD, C.Descent);
      Natural.push_back(X0);
      X0 += C.Width;
      // The newline belongs to the line it ends.
      if (FText[size_t(J)] == '\n') {
        End = J + 1;
        break;
      }
      if (FText[size_t(J)] == ' ') LastBlank = J;
    }
    if (Stopped) break;

    // Alignment from the last counted character.
    int32_t Last = End - 1;
    // The closing newline and one trailing space do not count towards the line's width.
    if (Last >= Start && FText[size_t(Last)] == '\n') --Last;
    if (Last >= Start && FText[size_t(Last)] == ' ') --Last;
    int32_t Offset = 0;
    double Ratio = 1.0;
    if (Last >= Start) {
      const TIETextFormat* LF = FormatOf(Last);
      const uint8_t Align = SingleFormat || LF == nullptr ? DefaultAlignment : LF->Alignment();
      // E is the right edge of the last counted character. With AvailW 168 and E 119, right
      // alignment shifts by 48 and centring by 24; justification only stretches wrapped lines, by
      // AvailW / (E + 1), about 1.4 here.
      const int32_t E = LeftOff + Natural[size_t(Last - Start)] + FCells[size_t(Last)].Width;
      if (Align == 1) Offset = AvailW - E - 1;
      else if (Align == 2) Offset = (AvailW - E) / 2;
      else if (Align == 3 && Last + 1 < N && FText[size_t(Last + 1)] != '\n' && E + 1 > 0)
        Ratio = double(AvailW) / double(E + 1);
    }

    // Drawing pass. Neighbouring characters of one format and selection state go out in one call; a line
    // that cannot show inside the clipping rectangle is laid out but not drawn.
    const int32_t Base = Y + TopOff + LineTop + LH - LL;
    const bool Shows = FDrawing && (Queue || LineShows(Y + TopOff + LineTop, LH));
    // A line record holds its top, height and a range of FLineData: first its baseline, height,
    // leading and descent, then four values per character.
    FLines.push_back({TopOff + LineTop, LH, FLineData.size(), 0});
    FLineData.insert(FLineData.end(), {Base - Y, LH, LL, LD});
    FLines.back().End = FLineData.size();
    int32_t Nat = Offset;
    int32_t PrevEnd = INT32_MIN;
    for (int32_t K = Start; K < End; ++K) {
      TIETextCell& C = FCells[size_t(K)];
      // With a Ratio of 1, DX equals Nat + LeftOff + X; stretching makes it larger and opens gaps
      // after characters.
      const int32_t DX = Trunc(Nat * Ratio) + LeftOff + X;
      if (CollectText && Base - Y > AreaBottom) {
        Stopped = true;
        break;
      }
      // A control that grows to fit sets a height holding this line plus one more line height and
      // stops; the resize then paints the whole again.
      if (Grows && Base - Y + LD > AreaBottom) {
        SetTextAlign(Cv->Handle(), OldAlign);
        SetHeight(Trunc((Base - Y + LD + LH) * Scale));
        return;
      }
      // A gap opened by justification is filled pixel by pixel with blanks whose background or
      // lines show; queued fillers carry -1 - K, so K = 0 is stored as -1.
      if (Shows && DX != Nat + LeftOff + X && PrevEnd != INT32_MIN && PrevEnd < DX) {
        FlushRun();
        if (!Queue) SetCanvasFormat(Cv, K, 1.0);
        if (Queue || BlankInks(K))
          for (int32_t P = PrevEnd; P < DX; ++P) {
            if (Queue) Later.push_back({P, Base, -1 - K});
            else DrawAt(K, P, Base, Glyph(' ', FCodePage));
          }
      }
      if (Queue) {
        Later.push_back({DX, Base, K});
      } else if (Shows) {
        const bool Selected = FSelStart <= K && K < FSelEnd;
        const int32_t Fmt = SingleFormat ? -1 : FCharFormat[size_t(K)];
        // A run breaks on a new format, a change of selection, or a position not following the
        // run's end.
        if (!Run.Text.empty() && (Fmt != Run.Format || Selected != Run.Selected || DX != Run.End)) FlushRun();
        if (Run.Text.empty()) {
          Run.Index = K;
          Run.Format = Fmt;
          Run.Selected = Selected;
          Run.X = Run.End = DX;
          Run.Base = Base;
        }
        const std::string& G = Glyph(FText[size_t(K)], FCodePage);
        Run.Text += G;
        Run.Dx.push_back(C.Width);
        // One advance per character, then zeros for the further bytes of its UTF-8 form, so Dx has
        // an entry for each byte of the run's text.
        Run.Dx.resize(Run.Text.size(), 0);
        Run.End += C.Width;
      }
      // Cell positions are kept relative to the box, without X.
      C.X = DX - X;
      C.Y = TopOff + LineTop;
      // The caret sits at its own character, or after the last character before it; after a
      // newline it goes to the start of the next line.
      if (K == FCaret) {
        FCaretX = C.X;
        FCaretY = C.Y;
        FCaretH = LH;
      } else if (K < FCaret) {
        FCaretX = FText[size_t(K)] == '\n' ? LeftOff : C.X + C.Width;
        FCaretY = FText[size_t(K)] == '\n' ? C.Y + LH : C.Y;
        FCaretH = LH;
      }
      if (CollectText && uint8_t(FText[size_t(K)]) >= 32) Collected.push_back(FText[size_t(K)]);
      // The values ChangedRows compares for each character: byte, format index, selected flag and
      // X.
      FLineData.insert(FLineData.end(), {uint8_t(FText[size_t(K)]), SingleFormat ? -1 : FCharFormat[size_t(K)],
                                         FSelStart <= K && K < FSelEnd, C.X});
      FLines.back().End = FLineData.size();
      PrevEnd = DX + C.Width;
      Nat += C.Width;
    }
    FlushRun();
    if (Stopped) break;
    LastLH = LH;
    LastLD = LD;
    LineTop += LH + LineSpacing;
    if (CollectText) Collected.push_back('\n');
    // The line's last character sets the starting height of the next line.
    const TIETextCell& Ender = FCells[size_t(End - 1)];
    CarryH = Ender.Height;
    CarryL = Ender.Leading;
    CarryD = Ender.Descent;
    I = End;
  }
  (void)LastLH;

  if (Queue) {
    // Fillers are drawn in steps of one blank's width in the scaled font, at least 1 pixel.
    const int32_t Blank = std::max(Cv->TextWidth(" "), 1);
    for (size_t Q = 0; FDrawing && Q < Later.size(); ++Q) {
      const Queued& E = Later[Q];
      const int32_t Index = E.Index >= 0 ? E.Index : -1 - E.Index;
      SetCanvasFormat(Cv, Index, Scale);
      const int32_t SX = X + Trunc((E.X - X) * Scale), SY = Y + Trunc((E.Y - Y) * Scale);
      const bool Inks = BlankInks(Index);
      // A blank that shows is repeated up to the next queued glyph on the same baseline.
      if (Inks && Q + 1 < Later.size() && Later[Q + 1].Y == E.Y) {
        const int32_t NX = X + Trunc((Later[Q + 1].X - X) * Scale);
        for (int32_t P = SX; P < NX; P += Blank) DrawAt(Index, P, SY, Glyph(' ', FCodePage));
      }
      if (E.Index >= 0 || Inks)
        DrawAt(Index, SX, SY, E.Index >= 0 ? Glyph(FText[size_t(Index)], FCodePage) : Glyph(' ', FCodePage));
    }
    for (TIETextCell& C : FCells) {
      // Only placed cells are scaled; negative positions are left as they are.
      if (C.X >= 0) C.X = Trunc(C.X * Scale);
      if (C.Y >= 0) C.Y = Trunc(C.Y * Scale);
    }
    FCaretX = Trunc(FCaretX * Scale);
    FCaretY = Trunc(FCaretY * Scale);
    FCaretH = Trunc(FCaretH * Scale);
  }
  SetTextAlign(Cv->Handle(), OldAlign);

  // After a full layout a growing control is made tall enough for the caret's line plus the last
  // line's descent.
  if (Grows && Trunc(AvailH * Scale) < int64_t(FCaretY) + FCaretH)
    SetHeight(Trunc(double(FCaretY) + FCaretH + LastLD));
  // With the caret at the end, the extra cell takes its position so line and point moves work from
  // there.
  if (FCaret == N) {
    FCells[size_t(N)].X = FCaretX;
    FCells[size_t(N)].Y = FCaretY;
  }
}

void TIETextControl::PrepareBackground() {
  TCanvas* Cv = FBackBuffer->Canvas();
  const TRect R(0, 0, FBackBuffer->Width(), FBackBuffer->Height());
  // With a non-solid brush, pixels of the background bitmap under the control's position are
  // copied one by one, packed red low as TColor stores them.
  if (FBackBrush->Style() != bsSolid && BackgroundBitmap != nullptr) {
    for (int32_t y = 0; y < R.Bottom; ++y)
      for (int32_t x = 0; x < R.Right; ++x) {
        const int32_t BX = Left() + x, BY = Top() + y;
        if (BX >= 0 && BY >= 0 && BX < BackgroundBitmap->GetWidth() && BY < BackgroundBitmap->GetHeight()) {
          const TIERGB24 P = BackgroundBitmap->GetPixelAsRGB(BX, BY);
          Cv->SetPixels(x, y, TColor(P.r | (P.g << 8) | (P.b << 16)));
        }
      }
  }
  // Any brush but a clear one is then filled over the whole, the copied pixels showing only
  // through hatch gaps.
  if (FBackBrush->Style() != bsClear) {
    Cv->Brush()->Assign(FBackBrush.get());
    Cv->FillRect(R);
  }
}

// The raw bytes of every painting setting besides text, cells and selection; equal strings mean
// only the laid-out lines can differ.
std::string TIETextControl::PaintInputs() {
  std::string In;
  auto Put = [&](const auto& V) { In.append(reinterpret_cast<const char*>(&V), sizeof V); };
  Put(ClientWidth()), Put(ClientHeight()), Put(Scale), Put(MarginLeft), Put(MarginTop), Put(MarginRight);
  Put(MarginBottom), Put(LineSpacing), Put(FixedHeight), Put(SingleFormat), Put(AutoHeight), Put(KeepColors);
  Put(CollectText), Put(DefaultAlignment), Put(FCodePage), Put(FDefaultFont->Height()), Put(FDefaultFont->Color());
  Put(DefaultFormat().Style()), Put(FCharBrush->Color()), Put(FCharBrush->Style()), Put(FBackBrush->Color());
  Put(FBackBrush->Style()), Put(FBorderPen->Color()), Put(FBorderPen->Style()), Put(FBorderPen->Width());
  In += FDefaultFont->Name();
  In.push_back('\0');
  // The formats as drawn: everything but their use counts.
  for (const TIETextFormat& F : FFormats) In.append(reinterpret_cast<const char*>(F.Bytes) + 4, sizeof F.Bytes - 4);
  return In;
}

// Old and new lines are paired by position; a pair differing in top, height or data adds both
// lines' reach, e.g. top 40 and height 20 give rows 20 to 80, which are then scaled, widened by
// one row each side and clamped to the client area.
TRect TIETextControl::ChangedRows(const std::vector<TPaintedLine>& OldLines, const std::vector<int32_t>& OldData) {
  // A line's glyphs may reach a line height beyond its cells either way.
  int64_t Top = INT64_MAX, Bottom = INT64_MIN;
  auto Take = [&](const TPaintedLine& L) {
    Top = std::min<int64_t>(Top, int64_t(L.Top) - L.Height);
    Bottom = std::max<int64_t>(Bottom, int64_t(L.Top) + 2 * int64_t(L.Height));
  };
  for (size_t i = 0; i < std::max(OldLines.size(), FLines.size()); ++i) {
    const TPaintedLine* Was = i < OldLines.size() ? &OldLines[i] : nullptr;
    const TPaintedLine* Is = i < FLines.size() ? &FLines[i] : nullptr;
    const bool Same = Was != nullptr && Is != nullptr && Was->Top == Is->Top && Was->Height == Is->Height &&
                      std::equal(OldData.begin() + ptrdiff_t(Was->Begin), OldData.begin() + ptrdiff_t(Was->End),
                                 FLineData.begin() + ptrdiff_t(Is->Begin), FLineData.begin() + ptrdiff_t(Is->End));
    if (Same) continue;
    if (Was != nullptr) Take(*Was);
    if (Is != nullptr) Take(*Is);
  }
  if (Top > Bottom) return TRect();
  const int64_t Y0 = std::max<int64_t>(int64_t(std::floor(double(Top) * Scale)) - 1, 0);
  const int64_t Y1 = std::min<int64_t>(int64_t(std::ceil(double(Bottom) * Scale)) + 1, ClientHeight());
  return Y0 < Y1 ? TRect(0, int32_t(Y0), ClientWidth(), int32_t(Y1)) : TRect();
}

// The caret goes when its window is this control's (the focus may already have given it to another).
void TIETextControl::DropCaret() {
  // HideCaret succeeds only for a caret this window owns, so another window's caret is never
  // destroyed.
  if (HandleAllocated() && HideCaret(Handle())) DestroyCaret();
}

void TIETextControl::Paint() {
  if (!Visible() || Parent() == nullptr) return;
  DropCaret();
  if (!FBackBuffer) {
    FBackBuffer = std::make_unique<TBitmap>();
    FBackBuffer->SetPixelFormat(pf24bit);
  }
  // The layout works in unscaled units, so the client size is divided by the scale.
  const int32_t W = Trunc(ClientWidth() / Scale), H = Trunc(ClientHeight() / Scale);
  // The back buffer keeps the last picture: when its inputs are the same, a layout alone tells which
  // lines changed and only their rows are drawn again, with the very calls of a whole painting. Only a
  // solid background covers the old picture; any other is drawn over it, or shows a bitmap that may
  // have changed under the control, so the whole is drawn again.
  std::string Inputs = PaintInputs();
  TRect Rows(0, 0, ClientWidth(), ClientHeight());
  // The fast path makes a layout-only pass with FDrawing false, which refreshes FLines and
  // FLineData for the comparison.
  if (FPaintedValid && FBackBrush->Style() == bsSolid && Inputs == FPaintedInputs && FBackBuffer->Width() == ClientWidth() &&
      FBackBuffer->Height() == ClientHeight()) {
    const int32_t Tall = Height();
    FDrawing = false;
    {
      TIECanvas IC(FBackBuffer->Canvas(), false);
      LayoutAndPaint(&IC, 0, 0, W, H);
    }
    FDrawing = true;
    if (Height() != Tall) return;  // the control grew: the resize paints it whole
    Rows = ChangedRows(FPaintedLines, FPaintedData);
  }
  FBackBuffer->SetSize(ClientWidth(), ClientHeight());
  if (!Rows.IsEmpty()) {
    HDC Buffer = FBackBuffer->Canvas()->Handle();
    const bool Part = Rows != TRect(0, 0, ClientWidth(), ClientHeight());
    // Clipping to the changed rows keeps the background fill and the drawing out of the rest of
    // the buffer.
    if (Part) IntersectClipRect(Buffer, Rows.Left, Rows.Top, Rows.Right, Rows.Bottom);
    PrepareBackground();
    {
      TIECanvas IC(FBackBuffer->Canvas(), false);
      LayoutAndPaint(&IC, 0, 0, W, H);
    }
    if (Part) SelectClipRgn(Buffer, nullptr);
  }
  FPaintedInputs = std::move(Inputs);
  // Saved for the next paint's comparison.
  FPaintedLines = FLines;
  FPaintedData = FLineData;
  FPaintedValid = true;
  BitBlt(Canvas()->Handle(), 0, 0, ClientWidth(), ClientHeight(), FBackBuffer->Canvas()->Handle(), 0, 0, SRCCOPY);
  // The caret shows only while the control has the focus.
  if (!Focused()) return;
  // Recreated at each paint with the layout's caret height; a width of 0 takes the system's
  // default caret width.
  CreateCaret(Handle(), nullptr, 0, FCaretH);
  SetCaretPos(FCaretX, FCaretY);
  ShowCaret(Handle());
}

// ---- Clipboard ----------------------------------------------------------------------------------------

namespace {

HGLOBAL BlockOf(const void* Data, size_t Size) {
  // Moveable shared memory as the clipboard takes it; after SetClipboardData succeeds the
  // clipboard owns it.
  HGLOBAL H = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, Size);
  if (H == nullptr) return nullptr;
  void* P = GlobalLock(H);
  std::memcpy(P, Data, Size);
  GlobalUnlock(H);
  return H;
}

}  // namespace

// Places two formats: CF_TEXT holding the selection converted to UTF-8, zero-terminated, with
// "\r\n" line ends, and the registered private format holding the raw code-page bytes, "\n" line
// ends and one format record per character.
void TIETextControl::CopyToClipboard() {
  if (!HasSelection()) return;
  const int32_t End = std::min(FSelEnd, Count());
  if (FSelStart >= End) return;
  if (!OpenClipboardRetry()) return;
  EmptyClipboard();
  std::string Plain;
  const std::string_view Sel(FText.data() + FSelStart, size_t(End - FSelStart));
  for (char C : Sel) {
    if (C == '\n') Plain.push_back('\r');
    Plain.push_back(C);
  }
  const std::string Utf8 = CodePageToUtf8(Plain, FCodePage);
  if (HGLOBAL H = BlockOf(Utf8.c_str(), Utf8.size() + 1)) SetClipboardData(CF_TEXT, H);
  std::vector<TIETextFormat> Fmt;
  for (int32_t i = FSelStart; i < End; ++i) Fmt.push_back(*FormatOf(i));
  const std::vector<uint8_t> Block = MakeTextMemoBlock(Sel, Fmt);
  if (HGLOBAL H = BlockOf(Block.data(), Block.size()))
    SetClipboardData(RegisterClipboardFormat(TextMemoClipboardName), H);
  CloseClipboard();
}

void TIETextControl::PasteFromClipboard() {
  if (!OpenClipboardRetry()) return;
  const UINT MemoFormat = RegisterClipboardFormat(TextMemoClipboardName);
  // The private format is preferred, so pasted characters keep their own formats; each becomes the
  // current format in turn, the last one staying current.
  if (IsClipboardFormatAvailable(MemoFormat)) {
    HANDLE H = GetClipboardData(MemoFormat);
    std::string Text;
    std::vector<TIETextFormat> Formats;
    if (H != nullptr) {
      const auto* P = static_cast<const uint8_t*>(GlobalLock(H));
      if (P != nullptr && ReadTextMemoBlock(P, GlobalSize(H), Text, Formats)) {
        for (size_t k = 0; k < Text.size(); ++k) {
          FCurrent = Formats[k];
          InsertChar(Text[k]);
        }
      }
      GlobalUnlock(H);
    }
  } else if (IsClipboardFormatAvailable(CF_TEXT)) {
    HANDLE H = GetClipboardData(CF_TEXT);
    if (H != nullptr) {
      const auto* P = static_cast<const char*>(GlobalLock(H));
      if (P != nullptr) {
        const size_t Size = GlobalSize(H);
        // strnlen keeps the read inside the block when it lacks a terminating zero; each '\r' is
        // dropped, so "\r\n" becomes '\n'.
        const std::string Text = Utf8ToCodePage(std::string_view(P, strnlen(P, Size)), FCodePage);
        for (char C : Text)
          if (C != '\r') InsertChar(C);
      }
      GlobalUnlock(H);
    }
  }
  CloseClipboard();
}

}  // namespace zv
