/*
 * Checks how each PDF object writes itself as text, and how the document helpers number the
 * objects, link pages to their tree and lay out the cross-reference and trailer. Single values are
 * written into a memory stream and compared with exact strings. Whole documents go in the order
 * header, objects, then xref and trailer; they are saved to a file and handed to qpdf, whose check
 * and object dump must show no warnings. Each test deletes the objects in its list, while an
 * object marked Shared is expected to outlive the containers that hold it.
 */
#include "imaging/core/pdf_objects.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/sysutils.h"

using namespace zv;

namespace {

// Copies the stream's bytes into a string, using the stream's size rather than any terminator.
std::string Text(TMemoryStream& S) { return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// Writes one object into a fresh stream and returns the text.
std::string Written(TIEPDFObject& Object) {
  TMemoryStream S;
  Object.WriteToStream(&S);
  return Text(S);
}

TEST(PdfObjects, ValuesAreWrittenAsPdfText) {
  struct Case {
    const char* What;
    std::function<TIEPDFObject*()> Make;
    std::string Expected;
  };
  // Strings escape parentheses, backslashes and control characters. Names turn any byte that needs
  // it into # plus two hex digits, such as a blank into #20. Array items are each followed by a
  // blank, and dictionary entries by a newline. Numbers have at most 15 significant digits and
  // never use an exponent.
  const Case Cases[] = {
      {"string with parentheses", [] { return new TIEPDFStringObject("a(b)c\\"); }, "(a\\(b\\)c\\\\)"},
      {"string with controls", [] { return new TIEPDFStringObject("x\ry\tz\b\f\n"); }, "(x\\ry\\tz\\b\\f\\n)"},
      {"name with blank and #", [] { return new TIEPDFNameObject("A B#"); }, "/A#20B#23"},
      {"name with a high byte", [] { return new TIEPDFNameObject("caf\xE9"); }, "/caf#E9"},
      {"name with delimiters", [] { return new TIEPDFNameObject("a/b(c)<d>[e]{f}%"); },
       "/a#2Fb#28c#29#3Cd#3E#5Be#5D#7Bf#7D#25"},
      {"whole number", [] { return new TIEPDFNumericObject(595); }, "595"},
      {"half", [] { return new TIEPDFNumericObject(0.5); }, "0.5"},
      {"small, no exponent", [] { return new TIEPDFNumericObject(1E-5); }, "0.00001"},
      {"large, no exponent, a real beyond 64 bits", [] { return new TIEPDFNumericObject(1E20); },
       "100000000000000000000.0"},
      {"negative", [] { return new TIEPDFNumericObject(-3.25); }, "-3.25"},
      {"15 significant digits", [] { return new TIEPDFNumericObject(1.0 / 3); }, "0.333333333333333"},
      {"rounded to 15 digits", [] { return new TIEPDFNumericObject(123456789012345678.0); }, "123456789012346000"},
      {"zero", [] { return new TIEPDFNumericObject(-0.0); }, "0"},
      {"reference", [] { return new TIEPDFRefObject(5, 0); }, "5 0 R"},
      {"true", [] { return new TIEPDFBooleanObject(true); }, "true"},
      {"false", [] { return new TIEPDFBooleanObject(false); }, "false"},
      {"empty array", [] { return new TIEPDFArrayObject; }, "[]"},
      {"array of numbers",
       [] {
         auto* A = new TIEPDFArrayObject;
         A->Add(new TIEPDFNumericObject(1));
         A->Add(new TIEPDFNumericObject(2.5));
         return A;
       },
       "[1 2.5 ]"},
      {"empty dictionary", [] { return new TIEPDFDictionaryObject; }, "<< >>"},
      {"dictionary, key escaped, duplicates kept",
       [] {
         auto* D = new TIEPDFDictionaryObject;
         D->Add("A B#", new TIEPDFNumericObject(1));
         D->Add("Type", new TIEPDFNameObject("X"));
         D->Add("Type", new TIEPDFNameObject("Y"));
         return D;
       },
       "<< /A#20B#23 1\n/Type /X\n/Type /Y\n>>"},
  };
  for (const Case& C : Cases) {
    std::unique_ptr<TIEPDFObject> Object(C.Make());
    EXPECT_EQ(Written(*Object), C.Expected) << C.What;
  }
}

TEST(PdfObjects, NumbersIgnoreTheLocale) {
  const char DecimalSeparator = FormatSettings.DecimalSeparator;
  // The decimal separator setting and LC_NUMERIC are both switched to comma decimals, so a
  // formatter that used either of them would write "0,5".
  FormatSettings.DecimalSeparator = ',';
  std::string CLocale = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* Name : {"de_DE.UTF-8", "fr_FR.UTF-8", "pl_PL.UTF-8"})
    if (std::setlocale(LC_NUMERIC, Name) != nullptr) break;
  TIEPDFNumericObject Half(0.5);
  EXPECT_EQ(Written(Half), "0.5");
  EXPECT_EQ(PdfNumberText(-1234.5678), "-1234.5678");
  // Both settings are restored so later tests see them as they were.
  std::setlocale(LC_NUMERIC, CLocale.c_str());
  FormatSettings.DecimalSeparator = DecimalSeparator;
}

TEST(PdfObjects, StreamObjectWritesItsLength) {
  const char Data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  std::unique_ptr<TIEPDFStreamObject> Object(TIEPDFStreamObject::CreateFromData(Data, 10));
  // The dictionary gives the length of the data, which sits between stream and endstream, each on
  // its own line.
  EXPECT_EQ(Written(*Object), "<< /Length 10\n>>\nstream\n0123456789\nendstream");
  // A length beyond the data held writes only the data held.
  Object->DataLength = 1000;
  EXPECT_EQ(Written(*Object), "<< /Length 10\n>>\nstream\n0123456789\nendstream");
  TIEPDFStreamObject Empty;
  EXPECT_EQ(Written(Empty), "<< /Length 0\n>>\nstream\n\nendstream");
}

TEST(PdfObjects, SharedObjectOutlivesItsArrayAndDictionary) {
  auto Kept = std::make_unique<TIEPDFNumericObject>(7);
  // Shared tells the array and dictionary not to delete this object when they go, and unique_ptr
  // deletes it at the end.
  Kept->Shared = true;
  {
    TIEPDFArrayObject Array;
    Array.Add(Kept.get());
    Array.Add(new TIEPDFNumericObject(8));
    TIEPDFDictionaryObject Dictionary;
    Dictionary.Add("K", Kept.get());
  }
  EXPECT_EQ(Written(*Kept), "7");  // the sanitizer run reports a use after free here
}

TEST(PdfObjects, DictionaryKeysLookedUpWithoutCase) {
  TIEPDFDictionaryObject D;
  D.Add("Type", new TIEPDFNameObject("Page"));
  D.Add("MediaBox", new TIEPDFArrayObject);
  // Lookup ignores case and gives the position in insertion order, or -1 when the key is absent.
  EXPECT_EQ(D.IndexOf("mediabox"), 1);
  EXPECT_EQ(D.IndexOf("TYPE"), 0);
  EXPECT_EQ(D.IndexOf("Contents"), -1);
  EXPECT_EQ(PdfPadLeft("42", 5, '0'), "00042");
  // Padding never cuts a longer text short.
  EXPECT_EQ(PdfPadLeft("123456", 5, '0'), "123456");
}

// A one-page document: catalog 1, info 2, resources 3, contents 4, page 5, page tree 6.
struct TDocument {
  // Objects owns every object and the destructor deletes them all; Pages only lists the page
  // dictionaries.
  TIEPDFObjectList Objects, Pages;
  TIEPDFDictionaryObject* Info = nullptr;
  TDocument() {
    PdfCreateCatalog(Objects);
    Info = new TIEPDFDictionaryObject;
    Info->Add("Producer", new TIEPDFStringObject("Zonvark (test)"));
    // The key, name and string here all need escaping, which the qpdf dump later has to show read
    // back.
    Info->Add("Odd Key(1)", new TIEPDFNameObject("A B#/%\xE9"));
    Info->Add("Note", new TIEPDFStringObject("a(b)c\\\r\t"));
    Info->Add("Tiny", new TIEPDFNumericObject(1E-5));
    PdfAddObject(Objects, Info);
    auto* Resources = new TIEPDFDictionaryObject;
    auto* ProcSet = new TIEPDFArrayObject;
    ProcSet->Add(new TIEPDFNameObject("PDF"));
    Resources->Add("ProcSet", ProcSet);
    PdfAddObject(Objects, Resources);
    const std::string Content = "0 0 1 rg 10 10 100 50 re f\n";
    PdfAddObject(Objects, TIEPDFStreamObject::CreateFromData(Content.data(), int32_t(Content.size())));
    auto* MediaBox = new TIEPDFArrayObject;
    for (double V : {0.0, 0.0, 595.0, 842.0}) MediaBox->Add(new TIEPDFNumericObject(V));
    // 4 is the object number of the content stream added just above.
    PdfCreatePage(Objects, Pages, Resources, MediaBox, 4);
  }
  ~TDocument() {
    for (TIEPDFObject* O : Objects) delete O;
  }
};

TEST(PdfObjects, PageDictionaryLayout) {
  TIEPDFObjectList Objects, Pages;
  PdfCreateCatalog(Objects);
  PdfAddObject(Objects, new TIEPDFDictionaryObject);
  auto* MediaBox = new TIEPDFArrayObject;
  for (double V : {0.0, 0.0, 595.0, 842.0}) MediaBox->Add(new TIEPDFNumericObject(V));
  // The page is numbered 3 after the catalog (1) and the empty dictionary (2); with null
  // resources, no Resources key is written.
  TIEPDFDictionaryObject* Page = PdfCreatePage(Objects, Pages, nullptr, MediaBox, 4);
  EXPECT_EQ(Page->ObjectNumber, 3);
  TMemoryStream S;
  TIEPDFObjectList Only{Page};
  PdfWriteObjects(&S, Only);
  EXPECT_EQ(Text(S), "3 0 obj\n<< /Type /Page\n/MediaBox [0 0 595 842 ]\n/Contents 4 0 R\n>>\nendobj\n");
  for (TIEPDFObject* O : Objects) delete O;
}

TEST(PdfObjects, CrossReferenceAndTrailer) {
  TIEPDFObjectList Objects;
  PdfCreateCatalog(Objects);
  PdfAddObject(Objects, new TIEPDFNumericObject(1));
  auto* Info = new TIEPDFDictionaryObject;
  PdfAddObject(Objects, Info);
  TMemoryStream S;
  PdfWriteHeader(&S);
  PdfWriteObjects(&S, Objects);
  // X is where the xref starts, which startxref has to repeat.
  const int64_t X = S.Position();
  PdfWriteXrefAndTrailer(&S, Objects, Info);
  const std::string All = Text(S);
  EXPECT_EQ(All.substr(0, 15), "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
  const std::string Xref = All.substr(size_t(X));
  // "0 4" covers object 0 and the three objects.
  ASSERT_EQ(Xref.substr(0, 9), "xref\n0 4\n");
  const std::string Entries = Xref.substr(9, 80);
  // Each entry is exactly 20 bytes, and object 0 is the free head with generation 65535.
  EXPECT_EQ(Entries.substr(0, 20), "0000000000 65535 f \n");
  for (int i = 0; i < 3; ++i) {
    const std::string Entry = Entries.substr(size_t(20 * (i + 1)), 20);
    const int64_t P = Objects[size_t(i)]->Position;
    // Each in-use entry is the object's byte offset padded to ten digits, and that offset has to
    // point at its "N 0 obj" line.
    EXPECT_EQ(Entry, PdfPadLeft(std::to_string(P), 10, '0') + " 00000 n \n");
    EXPECT_EQ(All.substr(size_t(P), 8), std::to_string(i + 1) + " 0 obj\n");
  }
  // Offset 89 is the 9 bytes of "xref\n0 4\n" plus the four 20-byte entries.
  EXPECT_EQ(Xref.substr(89), "trailer\n<< /Size 4\n/Root 1 0 R\n/Info 3 0 R\n>>\nstartxref\n" + std::to_string(X) +
                                 "\n%%EOF\n");
  for (TIEPDFObject* O : Objects) delete O;
}

TEST(PdfObjects, DocumentPassesQpdfCheck) {
  TDocument Doc;
  // The page tree takes number 6 and adds a Parent entry as the last key of each page.
  TIEPDFDictionaryObject* Tree = PdfCreatePages(Doc.Objects, Doc.Pages);
  EXPECT_EQ(Tree->ObjectNumber, 6);
  auto* Page = static_cast<TIEPDFDictionaryObject*>(Doc.Pages[0]);
  EXPECT_EQ(Page->Items.back().first, "Parent");
  TMemoryStream S;
  PdfWriteHeader(&S);
  PdfWriteObjects(&S, Doc.Objects);
  PdfWriteXrefAndTrailer(&S, Doc.Objects, Doc.Info);
  std::filesystem::create_directories(ZV_TEST_TMP);
  const std::string Path = std::string(ZV_TEST_TMP) + "/pdf_objects_check.pdf";
  S.SaveToFile(Path);
  std::string Out;
  FILE* P = popen(("qpdf --check '" + Path + "' 2>&1").c_str(), "r");
  ASSERT_NE(P, nullptr);
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0) Out.append(Buffer, N);
  const int Status = pclose(P);
  EXPECT_EQ(Status, 0) << Out;
  EXPECT_NE(Out.find("No syntax or stream encoding errors found"), std::string::npos) << Out;
  EXPECT_EQ(Out.find("WARNING"), std::string::npos) << Out;
  // qpdf reads the escaped key, name and string back as they were given.
  Out.clear();
  // Object 2 is the Info dictionary.
  P = popen(("qpdf --show-object=2 '" + Path + "' 2>&1").c_str(), "r");
  ASSERT_NE(P, nullptr);
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0) Out.append(Buffer, N);
  pclose(P);
  // (qpdf shows the "#" it read as a bare "#".)
  EXPECT_NE(Out.find("/Odd#20Key#281#29 /A#20B##2f#25#e9"), std::string::npos) << Out;
  EXPECT_NE(Out.find("/Note (a\\(b\\)c\\\\\\r\\t)"), std::string::npos) << Out;
  EXPECT_NE(Out.find("/Tiny 0.00001"), std::string::npos) << Out;
}

// Whole numbers beyond what a 64-bit integer holds are written as reals (no exponent), which every reader
// takes; below that they stay integers.
TEST(PdfObjects, WholeNumbersBeyondSixtyFourBitsAreWrittenAsReals) {
  struct Case {
    double Value;
    std::string Text;
  } Cases[] = {
      {9223372036854775808.0, "9223372036854780000.0"},  // 2^63 (15 significant digits)
      {-9223372036854775808.0, "-9223372036854780000.0"},
      {9.22337203685477e18, "9223372036854770000"},
      {-9.22337203685477e18, "-9223372036854770000"},
      {1e18, "1000000000000000000"},
      {1e20, "100000000000000000000.0"},
      {-1e20, "-100000000000000000000.0"},
      {1.5e300, "15" + std::string(299, '0') + ".0"},
      {595, "595"},
      {2.5, "2.5"},
  };
  TDocument Doc;
  auto* Numbers = new TIEPDFArrayObject;
  std::string Expected = "[";
  for (const Case& C : Cases) {
    // 2^63 is one more than the largest 64-bit integer, so it is written as a real, while
    // 9.22337203685477e18 is below the limit and stays an integer. 1.5e300 is written as 15
    // followed by 299 zeros and ".0".
    EXPECT_EQ(PdfNumberText(C.Value), C.Text) << C.Value;
    Numbers->Add(new TIEPDFNumericObject(C.Value));
    Expected += C.Text + " ";
  }
  Expected += "]";
  // The numbers are added to Info, object 2, so the qpdf dump of that object below shows them.
  Doc.Info->Add("Numbers", Numbers);
  PdfCreatePages(Doc.Objects, Doc.Pages);
  TMemoryStream S;
  PdfWriteHeader(&S);
  PdfWriteObjects(&S, Doc.Objects);
  PdfWriteXrefAndTrailer(&S, Doc.Objects, Doc.Info);
  std::filesystem::create_directories(ZV_TEST_TMP);
  const std::string Path = std::string(ZV_TEST_TMP) + "/pdf_objects_numbers.pdf";
  S.SaveToFile(Path);
  // Like RunCommand, but standard error is merged in and the exit status goes to Status, which
  // stays unchanged if popen fails.
  auto Run = [](const std::string& Command, int& Status) {
    std::string Out;
    FILE* P = popen((Command + " 2>&1").c_str(), "r");
    if (P == nullptr) return Out;
    char Buffer[4096];
    size_t N;
    while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0) Out.append(Buffer, N);
    Status = pclose(P);
    return Out;
  };
  int Status = -1;
  std::string Out = Run("qpdf --check '" + Path + "'", Status);
  EXPECT_EQ(Status, 0) << Out;
  EXPECT_EQ(Out.find("WARNING"), std::string::npos) << Out;
  // qpdf reads every number of the array back (an integer it cannot hold would make the object null).
  Out = Run("qpdf --show-object=2 '" + Path + "'", Status);
  EXPECT_EQ(Out.find("WARNING"), std::string::npos) << Out;
  std::string Shown = Expected;  // qpdf shows an array as "[ a b ]"
  Shown.replace(0, 1, "[ ");
  EXPECT_NE(Out.find("/Numbers " + Shown), std::string::npos) << Out;
  // The array also writes itself, outside the document, as the same text.
  EXPECT_EQ(Written(*Numbers), Expected);
}

}  // namespace
