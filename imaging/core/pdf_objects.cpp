/*
 * Serialises a tree of PDF value objects to a stream and lays out a minimal PDF file around them.
 * Each value's WriteToStream records its stream offset in Position, then writes its text. Arrays,
 * dictionaries and streams write their children in turn and, when destroyed, delete every child
 * not marked Shared. A document is built by adding objects to one list with PdfAddObject, which
 * numbers them from 1 in the order they are added, so the catalog must go first: PdfCreatePages
 * looks for it at the front and the trailer names object 1 as Root. Writing then goes
 * PdfWriteHeader, PdfWriteObjects, PdfWriteXrefAndTrailer.
 */
#include "imaging/core/pdf_objects.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zv {

namespace {

// Decimal text of a 64-bit integer. The 24-byte buffer holds the longest value, the 20 characters
// of the most negative one, so to_chars cannot run out of room.
std::string IntText(int64_t Value) {
  char Buffer[24];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

// Only the low four bits count, so a caller can pass a whole byte for its low digit and the byte
// shifted right by 4 for its high digit.
char HexDigit(unsigned V) { return "0123456789ABCDEF"[V & 15]; }

// A name's bytes: anything outside "!".."~", the "#" escape character itself and PDF's delimiters go as
// #xx, so the name reads back as it was given.
std::string EscapeName(const std::string& Name) {
  std::string Out;
  for (const char C : Name) {
    const auto B = static_cast<unsigned char>(C);
    // For example, a space (32) becomes #20 and "/" becomes #2F, while a letter is copied as it
    // is.
    if (B < 33 || B > 126 || std::strchr("#()<>[]{}/%", B) != nullptr) {
      Out += '#';
      Out += HexDigit(B >> 4);
      Out += HexDigit(B);
    } else {
      Out += C;
    }
  }
  return Out;
}

// Children marked Shared are never deleted here, so one object can sit in several containers.
void FreeOwned(TIEPDFObject* Object) {
  if (Object != nullptr && !Object->Shared) delete Object;
}

}  // namespace

// ---- Text ----------------------------------------------------------------------------------------------

void PdfWriteString(TStream* Stream, const std::string& Text) {
  // Empty text writes nothing, so WriteBuffer is never called with a zero length.
  if (!Text.empty()) Stream->WriteBuffer(Text.data(), int64_t(Text.size()));
}

void PdfWriteLine(TStream* Stream, const std::string& Text) { PdfWriteString(Stream, Text + "\n"); }

std::string PdfPadLeft(const std::string& Text, int32_t Width, char Fill) {
  // Text already as wide as Width or wider comes back unchanged and is never cut. For example,
  // "42" padded to 5 with '0' gives "00042".
  if (int64_t(Text.size()) >= Width) return Text;
  return std::string(size_t(Width) - Text.size(), Fill) + Text;
}

std::string PdfNumberText(double Value) {
  // NaN and the infinities have no PDF form, so they are written as 0, as are both signed zeros.
  if (!std::isfinite(Value) || Value == 0) return "0";
  // Round to 15 significant digits, then lay the digits out around the point without an exponent.
  char Buffer[40];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::scientific, 14);
  const std::string Sci(Buffer, Result.ptr);  // [-]d.ddddddddddddddde[+-]xx
  const size_t E = Sci.find('e');
  const bool Negative = Sci[0] == '-';
  std::string Digits;
  for (size_t i = Negative ? 1 : 0; i < E; ++i)
    if (Sci[i] != '.') Digits += Sci[i];
  // The exponent is the signed number after the 'e'. For 1234.5 the scientific text is
  // "1.23450000000000e+03", which gives the digits "123450000000000" and an exponent of 3.
  const int Exponent = std::atoi(Sci.c_str() + E + 1);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  std::string Out = Negative ? "-" : "";
  // Tracing the digits once trailing zeros are trimmed: 1234.5 has digits "12345" and Point 4,
  // giving "1234.5". 0.00125 has digits "125" and Point -2, giving "0.00125". 5e3 has digits "5"
  // and Point 4, giving "5000".
  const int Point = Exponent + 1;  // digits before the decimal point
  if (Point <= 0) {
    Out += "0." + std::string(size_t(-Point), '0') + Digits;
  } else if (size_t(Point) >= Digits.size()) {
    Out += Digits + std::string(size_t(Point) - Digits.size(), '0');
    // A whole number a 64-bit integer cannot hold is written as a real: readers refuse such an integer.
    int64_t Whole;
    // from_chars fails with out-of-range once the value passes the int64 limit. For example, 1e20
    // lays out as a 1 followed by 20 zeros, which fails here and is written with ".0" added.
    const auto Parsed = std::from_chars(Out.data(), Out.data() + Out.size(), Whole);
    if (Parsed.ec != std::errc() || Parsed.ptr != Out.data() + Out.size()) Out += ".0";
  } else {
    Out += Digits.substr(0, size_t(Point)) + "." + Digits.substr(size_t(Point));
  }
  return Out;
}

// ---- Values --------------------------------------------------------------------------------------------

void TIEPDFRefObject::WriteToStream(TStream* Stream) {
  // Top-level objects have this offset overwritten by PdfWriteObjects with the offset of their
  // "obj" line.
  Position = Stream->Position();
  PdfWriteString(Stream, IntText(Target) + " " + IntText(Generation) + " R");
}

void TIEPDFBooleanObject::WriteToStream(TStream* Stream) {
  Position = Stream->Position();
  PdfWriteString(Stream, Value ? "true" : "false");
}

void TIEPDFNumericObject::WriteToStream(TStream* Stream) {
  Position = Stream->Position();
  PdfWriteString(Stream, PdfNumberText(Value));
}

void TIEPDFStringObject::WriteToStream(TStream* Stream) {
  Position = Stream->Position();
  // Only these control bytes, the parentheses and the backslash are escaped. Every other byte,
  // including other control bytes and bytes above 127, goes into the literal string unchanged.
  std::string Out = "(";
  for (const char C : Value) {
    switch (C) {
      case 8: Out += "\\b"; break;
      case 9: Out += "\\t"; break;
      case 10: Out += "\\n"; break;
      case 12: Out += "\\f"; break;
      case 13: Out += "\\r"; break;
      case '(': Out += "\\("; break;
      case ')': Out += "\\)"; break;
      case '\\': Out += "\\\\"; break;
      default: Out += C;
    }
  }
  PdfWriteString(Stream, Out + ")");
}

void TIEPDFNameObject::WriteToStream(TStream* Stream) {
  Position = Stream->Position();
  std::string Name = "/";
  Name += EscapeName(Value);
  PdfWriteString(Stream, Name);
}

TIEPDFArrayObject::~TIEPDFArrayObject() {
  // Frees the items from the last to the first. Items marked Shared are skipped.
  for (size_t i = Items.size(); i-- > 0;) FreeOwned(Items[i]);
}

void TIEPDFArrayObject::WriteToStream(TStream* Stream) {
  Position = Stream->Position();
  PdfWriteString(Stream, "[");
  for (TIEPDFObject* Item : Items) {
    Item->WriteToStream(Stream);
    // Each item is followed by a space, so two numbers are written as "[1 2 ]".
    PdfWriteString(Stream, " ");
  }
  PdfWriteString(Stream, "]");
}

TIEPDFDictionaryObject::~TIEPDFDictionaryObject() {
  for (size_t i = Items.size(); i-- > 0;) FreeOwned(Items[i].second);
}

// Returns the position of the first key that equals Key when case is ignored, for ASCII letters
// only, or -1 when none does. For example, "length" finds "Length".
int32_t TIEPDFDictionaryObject::IndexOf(const std::string& Key) const {
  for (size_t i = 0; i < Items.size(); ++i) {
    const std::string& K = Items[i].first;
    if (K.size() == Key.size() &&
        std::equal(K.begin(), K.end(), Key.begin(), [](char A, char B) {
          return (A >= 'A' && A <= 'Z' ? A + 32 : A) == (B >= 'A' && B <= 'Z' ? B + 32 : B);
        }))
      return int32_t(i);
  }
  return -1;
}

void TIEPDFDictionaryObject::WriteToStream(TStream* Stream) {
  Position = Stream->Position();
  PdfWriteString(Stream, "<< ");
  // Entries are written in the order they are stored, one per line, each as an escaped name, a
  // space and the value.
  for (auto& [Key, Value] : Items) {
    std::string Entry = "/";
    Entry += EscapeName(Key);
    Entry += ' ';
    PdfWriteString(Stream, Entry);
    Value->WriteToStream(Stream);
    PdfWriteString(Stream, "\n");
  }
  PdfWriteString(Stream, ">>");
}

// Every stream starts with a Length entry. WriteToStream rewrites that entry each time, so the 0
// here never reaches the output.
TIEPDFStreamObject::TIEPDFStreamObject() : Dictionary(new TIEPDFDictionaryObject) {
  Dictionary->Add("Length", new TIEPDFNumericObject(0));
}

TIEPDFStreamObject* TIEPDFStreamObject::CreateFromData(const void* Data, int32_t Length) {
  auto* Result = new TIEPDFStreamObject;
  // With a Length of zero or less the stream stays empty and Data is not read.
  if (Length > 0) {
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    Result->Data.assign(Bytes, Bytes + Length);
    Result->DataLength = Length;
  }
  return Result;
}

TIEPDFStreamObject::~TIEPDFStreamObject() { delete Dictionary; }

void TIEPDFStreamObject::WriteToStream(TStream* Stream) {
  Position = Stream->Position();
  // The data written is what the stream holds, whatever DataLength says.
  const int64_t Length = std::min<int64_t>(std::max(DataLength, 0), int64_t(Data.size()));
  const int32_t At = Dictionary->IndexOf("Length");
  if (At >= 0) {
    // The old value is replaced in place, and freed unless it is shared, so the key keeps its
    // position in the dictionary.
    FreeOwned(Dictionary->Items[size_t(At)].second);
    Dictionary->Items[size_t(At)].second = new TIEPDFNumericObject(double(Length));
  } else {
    Dictionary->Add("Length", new TIEPDFNumericObject(double(Length)));
  }
  Dictionary->WriteToStream(Stream);
  // The newline after "stream" and the one before "endstream" surround the raw bytes, so the
  // Length entry counts exactly the data.
  PdfWriteString(Stream, "\nstream\n");
  if (Length > 0) Stream->WriteBuffer(Data.data(), Length);
  PdfWriteString(Stream, "\nendstream");
}

// ---- The document --------------------------------------------------------------------------------------

void PdfAddObject(TIEPDFObjectList& Objects, TIEPDFObject* Object) {
  Objects.push_back(Object);
  // An object's number is its 1-based place in the list, with generation 0. References and the
  // xref table rely on this, so objects must not be removed or reordered once added.
  Object->ObjectNumber = int32_t(Objects.size());
}

TIEPDFDictionaryObject* PdfCreateCatalog(TIEPDFObjectList& Objects) {
  // The catalog must be the first object added: the trailer's Root is fixed at object 1, and
  // PdfCreatePages finds the catalog at the front of the list.
  auto* Catalog = new TIEPDFDictionaryObject;
  Catalog->Add("Type", new TIEPDFNameObject("Catalog"));
  PdfAddObject(Objects, Catalog);
  return Catalog;
}

TIEPDFDictionaryObject* PdfCreatePage(TIEPDFObjectList& Objects, TIEPDFObjectList& Pages, TIEPDFObject* Resources,
                                      TIEPDFArrayObject* MediaBox, int32_t ContentsNumber) {
  auto* Page = new TIEPDFDictionaryObject;
  Page->Add("Type", new TIEPDFNameObject("Page"));
  // Resources must already have been added to the list, because only its ObjectNumber is
  // referenced here.
  if (Resources != nullptr) Page->Add("Resources", new TIEPDFRefObject(Resources->ObjectNumber, 0));
  // MediaBox becomes a child of the page and is freed with it unless it is marked Shared.
  Page->Add("MediaBox", MediaBox);
  Page->Add("Contents", new TIEPDFRefObject(ContentsNumber, 0));
  PdfAddObject(Objects, Page);
  // The page is kept in Pages as well as Objects. PdfCreatePages later adds its Parent entry and
  // lists it in Kids.
  Pages.push_back(Page);
  return Page;
}

TIEPDFDictionaryObject* PdfCreatePages(TIEPDFObjectList& Objects, TIEPDFObjectList& Pages) {
  auto* Tree = new TIEPDFDictionaryObject;
  // The tree is numbered before its entries are built, so the Parent and catalog references below
  // can use its number. Call this after the last page has been created.
  PdfAddObject(Objects, Tree);
  Tree->Add("Type", new TIEPDFNameObject("Pages"));
  auto* Kids = new TIEPDFArrayObject;
  for (TIEPDFObject* Page : Pages) {
    Kids->Add(new TIEPDFRefObject(Page->ObjectNumber, 0));
    if (auto* Dictionary = dynamic_cast<TIEPDFDictionaryObject*>(Page))
      Dictionary->Add("Parent", new TIEPDFRefObject(Tree->ObjectNumber, 0));
  }
  Tree->Add("Kids", Kids);
  // Count is the number of pages created so far.
  Tree->Add("Count", new TIEPDFNumericObject(double(Pages.size())));
  // Expects the catalog at the front of the list. When that object is not a dictionary, no Pages
  // entry is added.
  if (auto* Catalog = dynamic_cast<TIEPDFDictionaryObject*>(Objects.front()))
    Catalog->Add("Pages", new TIEPDFRefObject(Tree->ObjectNumber, 0));
  return Tree;
}

void PdfWriteHeader(TStream* Stream) {
  PdfWriteLine(Stream, "%PDF-1.4");
  PdfWriteLine(Stream, "%\xC8\xD2\xF0\xFE");
}

void PdfWriteObjects(TStream* Stream, TIEPDFObjectList& Objects) {
  for (TIEPDFObject* Object : Objects) {
    const int64_t P = Stream->Position();
    PdfWriteLine(Stream, IntText(Object->ObjectNumber) + " 0 obj");
    Object->WriteToStream(Stream);
    PdfWriteLine(Stream, "");
    PdfWriteLine(Stream, "endobj");
    // Position is reset to the start of the "N 0 obj" line, because the xref table must point at
    // the object header and not at the value that WriteToStream marked.
    Object->Position = P;
  }
}

void PdfWriteXrefAndTrailer(TStream* Stream, const TIEPDFObjectList& Objects, const TIEPDFObject* Info) {
  const int64_t X = Stream->Position();
  // One more than the object count, for the free entry of object 0.
  const std::string Size = IntText(int64_t(Objects.size()) + 1);
  PdfWriteLine(Stream, "xref");
  PdfWriteLine(Stream, "0 " + Size);
  // Each xref entry is exactly 20 bytes: a 10-digit offset, a 5-digit generation, a type letter,
  // and a space and newline at the end. Object 0 heads the free list with generation 65535.
  PdfWriteLine(Stream, "0000000000 65535 f ");
  // Entries follow the list order, which matches the object numbers 1..N given by PdfAddObject.
  for (const TIEPDFObject* Object : Objects)
    PdfWriteLine(Stream, PdfPadLeft(IntText(Object->Position), 10, '0') + " 00000 n ");
  PdfWriteLine(Stream, "trailer");
  PdfWriteLine(Stream, "<< /Size " + Size);
  PdfWriteLine(Stream, "/Root 1 0 R");
  if (Info != nullptr) PdfWriteLine(Stream, "/Info " + IntText(Info->ObjectNumber) + " 0 R");
  PdfWriteLine(Stream, ">>");
  PdfWriteLine(Stream, "startxref");
  // The offset of the "xref" keyword, taken before the table was written.
  PdfWriteLine(Stream, IntText(X));
  PdfWriteLine(Stream, "%%EOF");
}

}  // namespace zv
