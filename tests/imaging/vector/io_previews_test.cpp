// The save-parameters dialog run headless through TImagingIO::ShowParamsDialog: a script plays the
// user's part once the dialog shows, then closes it with OK or Cancel. Tables of the pages' rules, the
// result previews, parameters from callers that hold anything, and one picture of two pages.
#include "imaging/vector/io_previews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "imaging/core/bitmap.h"
#include "imaging/core/ie_streams.h"
#include "imaging/core/palette_dialog.h"
#include "imaging/core/shading.h"
#include "imaging/core/word_table.h"
#include "imaging/formats/png_reader.h"
#include "imaging/io/format_registry.h"
#include "imaging/io/imaging_io.h"
#include "imaging/view/imaging_view.h"
#include "platform/common_controls.h"
#include "platform/png_dump.h"
#include "platform/std_combo.h"
#include "platform/std_controls.h"
#include "platform/std_edit.h"
#include "platform/streams.h"
#include "tests/imaging/vector/vect_fixture.h"

namespace zv {
namespace {

using vect_test::MakePicture;

// The button the script presses at the end: OK is Button1, Cancel is Button2.
enum class TClose { Ok, Cancel };

// A user's choice of a list item: the list's own selection notification.
void Choose(TComboBox* Combo, const std::string& Item) {
  // The assertion stops the helper, naming the item, if the list lacks it.
  const int Index = Combo->Items()->IndexOf(Item);
  ASSERT_GE(Index, 0) << Item;
  Combo->SetItemIndex(Index);
  // Setting the index alone sends no notification. The CBN_SELCHANGE command, with its code in the
  // high word of WPARAM, is therefore performed as the parent would receive it, so the dialog's
  // change handler runs as for a user.
  Combo->Perform(CN_COMMAND, WPARAM(CBN_SELCHANGE) << 16, 0);
}

std::string Selected(TComboBox* Combo) {
  return Combo->ItemIndex() >= 0 ? Combo->Items()->Get(Combo->ItemIndex()) : std::string("<none>");
}

class IOPreviewsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test starts from a fresh 64 x 48 picture and an IO component bound to it. The full
    // dialogs are used unless a test asks for the simplified ones.
    Picture = MakePicture(64, 48, 3);
    IO.reset(TImagingIO::CreateForBitmap(Picture.get()));
    IO->SimplifiedParamsDialogs = false;
  }
  void TearDown() override {
    // The component is released first, then queued messages are pumped so nothing left from this
    // test runs in the next.
    IO.reset();
    headless::Pump();
  }
  // Opens the dialog; Script runs once it shows, then it closes as Close says. Answers what
  // ShowParamsDialog answered; Shown tells whether the dialog came up at all.
  bool Run(int16_t Pages, const std::function<void(TfIOPreviews&)>& Script, TClose Close = TClose::Ok) {
    // Shown is reset per call; only OnIOPreview sets it, when the dialog is built.
    Shown = false;
    // ShowParamsDialog gives its answer only after OK or Cancel, so the script runs from a 1 ms
    // timer inside the dialog's own message handling.
    IO->OnIOPreview = [&](TObject*, TObject* Dialog) {
      auto* D = static_cast<TfIOPreviews*>(Dialog);
      Shown = true;
      // The timer is owned by the dialog and goes with it.
      TTimer* Timer = new TTimer(D);
      Timer->SetInterval(1);
      // The wait counter lives behind a shared pointer, so the by-value copy in the timer handler
      // can change it from tick to tick.
      auto Waited = std::make_shared<int>(0);
      // Script is captured by reference, which stays valid because ShowParamsDialog returns before
      // Run does. D, Timer, Waited and Close are copied.
      Timer->OnTimer = [=, &Script](TObject*) {
        // The script starts once activation has filled the pages and computed the first preview.
        if (!D->Activated() && ++*Waited < 200) return;
        // At most 200 ticks are waited; after that the script runs anyway and the check below
        // reports the missing activation. The timer stops first so it cannot fire again while the
        // script runs.
        Timer->SetEnabled(false);
        EXPECT_TRUE(D->Activated());
        Script(*D);
        (Close == TClose::Ok ? D->Button1 : D->Button2)->Click();
      };
    };
    // The answer reflects whether the script closed with OK or with Cancel.
    return IO->ShowParamsDialog(Pages);
  }
  // Shorthand for the parameters of the component under test.
  TIOParamsVals& P() { return *IO->IOParams(); }

  std::unique_ptr<TIEBitmap> Picture;
  std::unique_ptr<TImagingIO> IO;
  bool Shown = false;
};

// ---------------------------------------------------------------------------------------------
// The pages' rules, one table
// ---------------------------------------------------------------------------------------------

struct TEdgeCase {
  // Name is both the trace and, through the word "short", the switch to the simplified layout.
  const char* Name;
  int16_t Pages;
  // Setup prepares the params before opening and Check reads them after closing; either may be
  // empty.
  std::function<void(TIOParamsVals&)> Setup;
  std::function<void(TfIOPreviews&)> Script;
  TClose Close;
  // Answer is ShowParamsDialog's expected return for the case.
  bool Answer;
  std::function<void(const TIOParamsVals&)> Check;
};

TEST_F(IOPreviewsTest, EdgeCasesOfThePages) {
  const std::vector<TEdgeCase> Cases = {
      {"mask 2 with PNG shows only the PNG page", ppFileType, [](TIOParamsVals& P) { P.FileType = ftPng; },
       [](TfIOPreviews& D) {
         // With the file-type mask and a PNG file type, only the PNG page shows.
         ASSERT_EQ(D.PageControl1->VisibleTabs().size(), 1u);
         EXPECT_EQ(D.PageControl1->ActivePage(), D.TabSheetPNG1);
         EXPECT_TRUE(D.TabSheetPNG1->TabVisible());
       },
       TClose::Cancel, false, nullptr},
      {"mask 1 shows all eight pages, that of the file type active", ppAll,
       [](TIOParamsVals& P) { P.FileType = ftGif; },
       [](TfIOPreviews& D) {
         const auto Tabs = D.PageControl1->VisibleTabs();
         ASSERT_EQ(Tabs.size(), 8u);
         // All eight pages show in this fixed order, and the GIF one is active because the file
         // type is GIF.
         const char* Captions[] = {"JPEG", "TIFF", "GIF", "BMP", "PCX", "PNG", "TGA", "JPEG2000"};
         for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Tabs[i]->Caption(), Captions[i]);
         EXPECT_EQ(D.PageControl1->ActivePage(), D.TabSheetGIF1);
       },
       TClose::Ok, true, [](const TIOParamsVals& P) { EXPECT_EQ(P.FileType, ftGif); }},
      {"B/W with RGB photometric gives BLACKISZERO", ppTIFF,
       [](TIOParamsVals& P) {
         P.FileType = ftTiff;
         P.TiffPhotometric = 2;
       },
       [](TfIOPreviews& D) {
         // Photometric 2 shows 16M colours. Choosing B/W switches the photometric to BLACKISZERO,
         // so OK writes photometric 1 with 1 sample of 1 bit.
         EXPECT_EQ(Selected(D.ComboBox4), "16M");
         Choose(D.ComboBox4, "B/W");
         EXPECT_EQ(Selected(D.ComboBox3), "BLACKISZERO/Gray");
       },
       TClose::Ok, true,
       [](const TIOParamsVals& P) {
         EXPECT_EQ(P.TiffPhotometric, 1);
         EXPECT_EQ(P.SamplesPerPixel, 1);
         EXPECT_EQ(P.BitsPerSample, 1);
       }},
      {"CMYK writes 4 samples of 8 bits", ppTIFF, [](TIOParamsVals& P) { P.FileType = ftTiff; },
       [](TfIOPreviews& D) {
         // Choosing CMYK keeps 16M colours, and OK writes photometric 5 with 4 samples of 8 bits.
         Choose(D.ComboBox3, "CMYK");
         EXPECT_EQ(Selected(D.ComboBox4), "16M");
       },
       TClose::Ok, true,
       [](const TIOParamsVals& P) {
         EXPECT_EQ(P.TiffPhotometric, 5);
         EXPECT_EQ(P.SamplesPerPixel, 4);
         EXPECT_EQ(P.BitsPerSample, 8);
         EXPECT_EQ(P.FileType, ftTiff);
       }},
      {"the short TIFF page: G4FAX selects 2 colours, 256 then drops the compression", ppTIFF, nullptr,
       [](TfIOPreviews& D) {
         ASSERT_EQ(D.PageControl1->ActivePage(), D.TabSheetTIFF2);
         // On the short page G4FAX forces 2 colours and compression 4. Choosing 256 afterwards
         // drops the compression to UNCOMPRESSED, so OK writes compression 0 with 1 sample of 8
         // bits and photometric 1.
         Choose(D.ComboBox16, "G4FAX");
         EXPECT_EQ(Selected(D.ComboBox17), "2");
         EXPECT_EQ(D.TiffCompression, 4);
         Choose(D.ComboBox17, "256");
         EXPECT_EQ(Selected(D.ComboBox16), "UNCOMPRESSED");
       },
       TClose::Ok, true,
       [](const TIOParamsVals& P) {
         EXPECT_EQ(P.TiffCompression, 0);
         EXPECT_EQ(P.SamplesPerPixel, 1);
         EXPECT_EQ(P.BitsPerSample, 8);
         EXPECT_EQ(P.TiffPhotometric, 1);
       }},
      {"the short JPEG page: edit and bar follow each other", ppJPEG, [](TIOParamsVals& P) { P.JpegQuality = 70; },
       [](TfIOPreviews& D) {
         ASSERT_EQ(D.PageControl1->ActivePage(), D.TabSheetJPEG2);
         EXPECT_EQ(D.Edit16->Text(), "70");
         // The bar writes its position into the edit. Text that is not a number resets both to 50,
         // and OK writes that.
         D.TrackBar2->SetPosition(64);
         EXPECT_EQ(D.Edit16->Text(), "64");
         D.Edit16->SetText("abc");
         EXPECT_EQ(D.TrackBar2->Position(), 50);
         EXPECT_EQ(D.Edit16->Text(), "50");
       },
       TClose::Ok, true,
       [](const TIOParamsVals& P) {
         EXPECT_EQ(P.JpegQuality, 50);
         EXPECT_EQ(P.FileType, ftJpeg);
       }},
      {"rate 1.0 shows 1000, 250 gives 0.25 and OK writes type 14", ppJ2000, nullptr,
       [](TfIOPreviews& D) {
         // The rate shows multiplied by 1000 in both edit and bar, so 250 means 0.25. GrayScale
         // makes OK write colour space 0 and 1 sample.
         EXPECT_EQ(D.Edit15->Text(), "1000");
         EXPECT_EQ(D.TrackBar1->Position(), 1000);
         D.Edit15->SetText("250");
         EXPECT_EQ(D.TrackBar1->Position(), 250);
         EXPECT_DOUBLE_EQ(D.J2kRate, 0.25);
         Choose(D.ComboBox15, "GrayScale");
       },
       TClose::Ok, true,
       [](const TIOParamsVals& P) {
         EXPECT_DOUBLE_EQ(P.J2kRate, 0.25);
         EXPECT_EQ(P.FileType, ftJ2k);
         EXPECT_EQ(P.J2kColorSpace, 0);
         EXPECT_EQ(P.SamplesPerPixel, 1);
       }},
      {"GIF image index 3 goes to every format", ppGIF, nullptr, [](TfIOPreviews& D) { D.Edit9->SetText("3"); },
       TClose::Ok, true,
       [](const TIOParamsVals& P) {
         // The GIF page's index goes into the GIF, TIFF, general and DCX index fields alike.
         EXPECT_EQ(P.GifImageIndex, 3u);
         EXPECT_EQ(P.TiffImageIndex, 3);
         EXPECT_EQ(P.ImageIndex, 3);
         EXPECT_EQ(P.DcxImageIndex, 3);
         EXPECT_EQ(P.FileType, ftGif);
       }},
      {"switching pages without Apply reloads the params' values", ppAll,
       [](TIOParamsVals& P) {
         P.FileType = ftJpeg;
         P.JpegQuality = 80;
       },
       [](TfIOPreviews& D) {
         // Editing without Apply enables Apply. Leaving the page disables it, and coming back
         // shows the params' 80 again, which OK keeps.
         D.Edit22->SetText("33");
         EXPECT_EQ(D.TrackBar13->Position(), 33);
         EXPECT_TRUE(D.Button4->Enabled());
         D.PageControl1->SelectPage(D.TabSheetTIFF1);
         EXPECT_FALSE(D.Button4->Enabled());
         D.PageControl1->SelectPage(D.TabSheetJPEG1);
         EXPECT_EQ(D.Edit22->Text(), "80");
         EXPECT_EQ(D.TrackBar13->Position(), 80);
       },
       TClose::Ok, true, [](const TIOParamsVals& P) { EXPECT_EQ(P.JpegQuality, 80); }},
      {"Apply writes the page and stays open", ppJPEG, [](TIOParamsVals& P) { P.JpegQuality = 80; },
       [](TfIOPreviews& D) {
         // Apply writes 41 into the params and disables itself. The later 42 is never applied, so
         // after Cancel the params keep 41 and the call answers false.
         D.Edit22->SetText("41");
         D.Button4->Click();
         EXPECT_EQ(D.Params()->JpegQuality, 41);
         EXPECT_EQ(D.Params()->FileType, ftJpeg);
         EXPECT_FALSE(D.Button4->Enabled());
         D.Edit22->SetText("42");
       },
       TClose::Cancel, false, [](const TIOParamsVals& P) { EXPECT_EQ(P.JpegQuality, 41); }},
      {"Cancel leaves the params unchanged after previews", ppAll,
       [](TIOParamsVals& P) {
         P.FileType = ftPng;
         P.BitsPerSample = 8;
         P.SamplesPerPixel = 3;
       },
       [](TfIOPreviews& D) {
         // Previews of changed settings on two pages, then Cancel: the params keep what they had,
         // including the empty palette.
         Choose(D.ComboBox10, "B/W");
         D.Button3->Click();
         D.PageControl1->SelectPage(D.TabSheetGIF1);
         Choose(D.ComboBox5, "4");
         D.CheckBox5->SetChecked(true);
         D.Button3->Click();
       },
       TClose::Cancel, false,
       [](const TIOParamsVals& P) {
         EXPECT_EQ(P.FileType, ftPng);
         EXPECT_EQ(P.BitsPerSample, 8);
         EXPECT_EQ(P.SamplesPerPixel, 3);
         EXPECT_EQ(P.GifInterlaced, 0);
         EXPECT_TRUE(P.Palette.empty());
       }},
      {"the up-down buttons step the image index", ppTIFF, [](TIOParamsVals& P) { P.TiffImageIndex = 6; },
       [](TfIOPreviews& D) {
         // The up-down control steps the TIFF index from 6 to 7.
         EXPECT_EQ(D.Edit1->Text(), "6");
         D.UpDown1->Step(btNext);
         EXPECT_EQ(D.Edit1->Text(), "7");
       },
       TClose::Ok, true, [](const TIOParamsVals& P) { EXPECT_EQ(P.TiffImageIndex, 7); }},
      {"BMP 16M and 16M (32bit) both write 3 samples of 8 bits", ppBMP, nullptr,
       [](TfIOPreviews& D) { Choose(D.ComboBox7, "16M (32bit)"); }, TClose::Ok, true,
       [](const TIOParamsVals& P) {
         // The 32-bit item still writes 3 samples of 8 bits.
         EXPECT_EQ(P.SamplesPerPixel, 3);
         EXPECT_EQ(P.BitsPerSample, 8);
         EXPECT_EQ(P.FileType, ftBmp);
       }},
  };
  for (const TEdgeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A default params object is assigned so no case inherits the previous case's values.
    IO->IOParams()->Assign(TIOParamsVals(nullptr));
    // The short TIFF page is the only simplified one in the table.
    IO->SimplifiedParamsDialogs = std::string(C.Name).find("short") != std::string::npos;
    if (C.Setup) C.Setup(P());
    EXPECT_EQ(Run(C.Pages, C.Script, C.Close), C.Answer);
    EXPECT_TRUE(Shown);
    if (C.Check) C.Check(P());
  }
}

// Each case sets photometric, compression, samples and bits, opens the TIFF page full or short,
// and reads the colours list. For example, photometric 2 shows 16M even with 1 x 1 bits, and on
// the short page 4 samples of 8 bits select nothing.
TEST_F(IOPreviewsTest, TiffColoursShownFollowThePhotometric) {
  struct TCase {
    bool Short;
    uint8_t Photometric, Compression;
    int32_t Samples, Bits;
    const char* Colors;
  } Cases[] = {
      {false, 2, 0, 3, 8, "16M"},  {false, 2, 0, 1, 1, "16M"},   {false, 3, 0, 1, 8, "256"},
      {false, 3, 0, 1, 4, "16"},   {false, 1, 0, 1, 1, "B/W"},   {false, 0, 0, 1, 4, "256"},
      {false, 5, 0, 4, 8, "16M"},  {false, 4, 0, 1, 16, "65536"}, {false, 7, 0, 1, 1, "16M"},
      {true, 2, 4, 3, 8, "2"},     {true, 2, 7, 1, 1, "16777216"}, {true, 1, 0, 1, 4, "16"},
      {true, 2, 0, 4, 8, "<none>"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Short ? "short " : "full ") + std::to_string(C.Photometric) + " " +
                 std::to_string(C.Samples) + "x" + std::to_string(C.Bits));
    IO->IOParams()->Assign(TIOParamsVals(nullptr));
    IO->SimplifiedParamsDialogs = C.Short;
    P().TiffPhotometric = C.Photometric;
    P().TiffCompression = C.Compression;
    P().SamplesPerPixel = C.Samples;
    P().BitsPerSample = C.Bits;
    Run(ppTIFF, [&](TfIOPreviews& D) {
      EXPECT_EQ(Selected(C.Short ? D.ComboBox17 : D.ComboBox4), C.Colors);
      // A preview is also computed from these params before the dialog is cancelled.
      D.UpdatePreview();
    }, TClose::Cancel);
  }
}

TEST_F(IOPreviewsTest, WithoutTheLzwEncoderThereIsNoLzwItem) {
  // The global encoder is saved, and TRestore puts it back whenever the test body is left, whether
  // by a failed assertion or by the end.
  const TTiffLzwEncoderProc Saved = GlobalTiffLzwEncoder;
  struct TRestore {
    TTiffLzwEncoderProc E;
    ~TRestore() { GlobalTiffLzwEncoder = E; }
  } Restore{Saved};
  struct TCase {
    bool Lzw;
    uint8_t Selector;
    const char* Shown;
  } Cases[] = {{true, 5, "LZW"},       {false, 5, "PACKBITS"}, {true, 7, "JPEG"},   {false, 7, "JPEG"},
               {false, 8, "PACKBITS"}, {true, 9, "ZIP"},       {false, 9, "ZIP"},   {false, 6, "UNCOMPRESSED"},
               {true, 11, "UNCOMPRESSED"}, {true, 200, "UNCOMPRESSED"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Selector) + (C.Lzw ? " with LZW" : " without LZW"));
    // A null encoder stands for a build without LZW.
    GlobalTiffLzwEncoder = C.Lzw ? Saved : nullptr;
    // Selector 5 shows LZW with the encoder and PACKBITS without it. 8 shows PACKBITS; 6, 11 and
    // 200 show UNCOMPRESSED.
    P().TiffCompression = C.Selector;
    Run(ppTIFF, [&](TfIOPreviews& D) {
      EXPECT_EQ(D.ComboBox2->Items()->IndexOf("LZW") >= 0, C.Lzw);
      // The list has 9 items with LZW and 8 without it.
      EXPECT_EQ(D.ComboBox2->Items()->Count(), C.Lzw ? 9 : 8);
      EXPECT_EQ(Selected(D.ComboBox2), C.Shown);
      // The list index maps back to the selector it shows.
      EXPECT_EQ(TfIOPreviews::TiffCompressionToIndex(TfIOPreviews::IndexToTiffCompression(D.ComboBox2->ItemIndex())),
                D.ComboBox2->ItemIndex());
    }, TClose::Cancel);
  }
}

// ---------------------------------------------------------------------------------------------
// The result preview
// ---------------------------------------------------------------------------------------------

// The result's pixels equal the source's.
bool SamePixels(TIEBitmap* A, TIEBitmap* B) {
  // Sizes are compared first, then every pixel as RGB, so bitmaps of different pixel formats
  // compare by colour.
  if (A->GetWidth() != B->GetWidth() || A->GetHeight() != B->GetHeight()) return false;
  for (int32_t y = 0; y < A->GetHeight(); ++y)
    for (int32_t x = 0; x < A->GetWidth(); ++x) {
      const TIERGB24 a = A->GetPixelAsRGB(x, y), b = B->GetPixelAsRGB(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) return false;
    }
  return true;
}

// Grey means red, green and blue are equal at each pixel.
bool AllGrey(TIEBitmap* B) {
  for (int32_t y = 0; y < B->GetHeight(); ++y)
    for (int32_t x = 0; x < B->GetWidth(); ++x) {
      const TIERGB24 c = B->GetPixelAsRGB(x, y);
      if (c.r != c.g || c.g != c.b) return false;
    }
  return true;
}

TEST_F(IOPreviewsTest, JpegSizeLabelIsTheEncodedLengthAndTheResultIsTheDecodedJpeg) {
  P().FileType = ftJpeg;
  Run(ppFileType, [&](TfIOPreviews& D) {
    D.Edit22->SetText("35");
    // The bar fills to 50 while encoding and from 50 while decoding.
    int EncodeMax = -1, DecodeMin = 101, DecodeMax = -1;
    // The dialog's own progress handler still runs, and the bar's position is recorded after it.
    // Imaging1 reports the encoding and Imaging2 the decoding.
    D.Imaging1->SetOnProgress([&](TObject* S, int per) {
      D.Imaging1Progress(S, per);
      EncodeMax = std::max(EncodeMax, D.ProgressBar1->Position());
    });
    D.Imaging2->SetOnProgress([&](TObject* S, int per) {
      D.Imaging1Progress(S, per);
      DecodeMin = std::min(DecodeMin, D.ProgressBar1->Position());
      DecodeMax = std::max(DecodeMax, D.ProgressBar1->Position());
    });
    // The preview button encodes and decodes before Click returns.
    D.Button3->Click();
    EXPECT_GE(EncodeMax, 0);
    EXPECT_LE(EncodeMax, 50);
    EXPECT_GE(DecodeMin, 50);
    EXPECT_EQ(DecodeMax, 100);
    // The same encode by a component of our own.
    TIEBitmap Copy;
    // The label must equal the byte count of the same picture encoded at quality 35 by a separate
    // component.
    Copy.Assign(Picture.get());
    std::unique_ptr<TImagingIO> Own(TImagingIO::CreateForBitmap(&Copy));
    Own->IOParams()->JpegQuality = 35;
    TMemoryStream Encoded;
    Own->SaveJpegStream(&Encoded);
    EXPECT_EQ(D.Label25->Caption(), std::to_string(Encoded.Size()) + " bytes");
    // The original size is the row length in bytes times the height.
    const int64_t Raw = int64_t(Picture->GetRowLen()) * Picture->GetHeight();
    EXPECT_EQ(D.SizeLabels(D.TabSheetJPEG1).OriginalValue->Caption(), std::to_string(Raw) + " bytes");
    Encoded.SetPosition(0);
    std::unique_ptr<TImagingIO> Decoder(TImagingIO::CreateForBitmap(&Copy));
    // Decoding replaces Copy. The result must be this decoded JPEG, which differs from the source
    // because encoding loses detail.
    Decoder->LoadJpegStream(&Encoded);
    EXPECT_TRUE(SamePixels(D.Imaging2->IEBitmap(), &Copy));
    EXPECT_FALSE(SamePixels(D.Imaging2->IEBitmap(), Picture.get()));
    // The decode's base 50 and divisor 2 remain after the preview, while the bar itself is back at
    // 0.
    EXPECT_EQ(D.ProgressBase(), 50);
    EXPECT_EQ(D.ProgressDivisor(), 2);
    EXPECT_EQ(D.ProgressBar1->Position(), 0);
  }, TClose::Cancel);
}

struct TResultCase {
  const char* Name;
  int16_t Pages;
  std::function<void(TfIOPreviews&)> Choose;
  int64_t PaletteEntries;  // of the result params; 0 none
  // Check may be empty; it receives the result bitmap and the source picture.
  std::function<void(TIEBitmap* Result, TIEBitmap* Source)> Check;
};

TEST_F(IOPreviewsTest, ReducedResultsOfTheSizeOnlyFormats) {
  const std::vector<TResultCase> Cases = {
      {"GIF B/W is 1-bit with 2 palette entries", ppGIF, [](TfIOPreviews& D) { Choose(D.ComboBox5, "B/W"); }, 2,
       [](TIEBitmap* R, TIEBitmap*) { EXPECT_EQ(R->GetPixelFormat(), ie1g); }},
      {"GIF 256 has 256 entries", ppGIF, [](TfIOPreviews& D) { Choose(D.ComboBox5, "256"); }, 256, nullptr},
      {"PNG 16M equals the source without palette", ppPNG, [](TfIOPreviews& D) { Choose(D.ComboBox10, "16M"); }, 0,
       [](TIEBitmap* R, TIEBitmap* S) { EXPECT_TRUE(SamePixels(R, S)); }},
      {"PNG B/W is 1-bit", ppPNG, [](TfIOPreviews& D) { Choose(D.ComboBox10, "B/W"); }, 2,
       [](TIEBitmap* R, TIEBitmap*) { EXPECT_EQ(R->GetPixelFormat(), ie1g); }},
      {"TIFF grey 256 is grey without palette", ppTIFF,
       [](TfIOPreviews& D) {
         // Choosing grey switches the colours to 256, so the result is grey and differs from the
         // colour source.
         Choose(D.ComboBox3, "BLACKISZERO/Gray");
         EXPECT_EQ(Selected(D.ComboBox4), "256");
       },
       0, [](TIEBitmap* R, TIEBitmap* S) {
         EXPECT_TRUE(AllGrey(R));
         EXPECT_FALSE(SamePixels(R, S));
       }},
      {"TIFF CMYK equals the source", ppTIFF, [](TfIOPreviews& D) { Choose(D.ComboBox3, "CMYK"); }, 0,
       [](TIEBitmap* R, TIEBitmap* S) { EXPECT_TRUE(SamePixels(R, S)); }},
      {"BMP 16 colours keeps no palette", ppBMP, [](TfIOPreviews& D) { Choose(D.ComboBox7, "16"); }, 0,
       [](TIEBitmap* R, TIEBitmap* S) { EXPECT_FALSE(SamePixels(R, S)); }},
      {"TGA B/W is black and white", ppTGA, [](TfIOPreviews& D) { Choose(D.ComboBox14, "B/W"); }, 2,
       [](TIEBitmap* R, TIEBitmap*) {
         for (int32_t y = 0; y < R->GetHeight(); ++y)
           for (int32_t x = 0; x < R->GetWidth(); ++x) {
             const TIERGB24 c = R->GetPixelAsRGB(x, y);
             // ASSERT ends this check at the first pixel that is not pure black or pure white.
             ASSERT_TRUE((c.r == 0 || c.r == 255) && c.g == c.r && c.b == c.r) << x << "," << y;
           }
       }},
      {"PCX 16M", ppPCX, [](TfIOPreviews& D) { Choose(D.ComboBox9, "16M"); }, 0,
       [](TIEBitmap* R, TIEBitmap* S) { EXPECT_TRUE(SamePixels(R, S)); }},
  };
  for (const TResultCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    IO->IOParams()->Assign(TIOParamsVals(nullptr));
    Run(C.Pages, [&](TfIOPreviews& D) {
      C.Choose(D);
      // The preview must fill the compressed-size value with a positive byte count in place of
      // "---".
      D.Button3->Click();
      const TIOParamsVals* R = D.Imaging2->IO()->IOParams();
      EXPECT_EQ(R->PaletteCount(), C.PaletteEntries);
      const TIOPreviewSizeLabels& S = D.SizeLabels(D.PageControl1->ActivePage());
      EXPECT_NE(S.CompressedValue->Caption(), "---");
      EXPECT_GT(std::stoll(S.CompressedValue->Caption()), 0);
      EXPECT_EQ(D.ProgressBar1->Position(), 0);
      // These formats use divisor 1, and the bar ends at 0.
      EXPECT_EQ(D.ProgressDivisor(), 1);
      if (C.Check) C.Check(D.Imaging2->IEBitmap(), Picture.get());
    }, TClose::Cancel);
  }
}

TEST_F(IOPreviewsTest, LockedPreviewFollowsEveryChangeAndZoomFollowsTheSource) {
  // The preview starts locked, and the Apply button is shown.
  IO->PreviewsParams = {ioppDefaultLockPreview, ioppApplyButton};
  Run(ppGIF, [&](TfIOPreviews& D) {
    // While locked, the preview button is disabled and each choice recomputes the result at once:
    // 8 colours give 8 entries and B/W gives 2.
    EXPECT_TRUE(D.chkLockPreview->Checked());
    EXPECT_FALSE(D.Button3->Enabled());
    EXPECT_TRUE(D.Button4->Visible());
    Choose(D.ComboBox5, "8");
    EXPECT_EQ(D.Imaging2->IO()->IOParams()->PaletteCount(), 8);
    Choose(D.ComboBox5, "B/W");
    EXPECT_EQ(D.Imaging2->IO()->IOParams()->PaletteCount(), 2);
    // Once unlocked, a choice no longer recomputes, so 16 colours still leave 2 entries.
    D.chkLockPreview->SetChecked(false);
    EXPECT_TRUE(D.Button3->Enabled());
    Choose(D.ComboBox5, "16");
    EXPECT_EQ(D.Imaging2->IO()->IOParams()->PaletteCount(), 2);

    D.Imaging1->SetZoom(250);
    D.Imaging1->SetViewXY(10, 7);
    // The source view's zoom and position reach the result view after queued messages are handled.
    headless::Pump();
    EXPECT_DOUBLE_EQ(D.Imaging2->Zoom(), 250);
    EXPECT_EQ(D.Imaging2->ViewX(), D.Imaging1->ViewX());
    EXPECT_EQ(D.Imaging2->ViewY(), D.Imaging1->ViewY());
  }, TClose::Cancel);
}

TEST_F(IOPreviewsTest, AFailingEncoderLeavesCursorAndProgressAsTheyWere) {
  P().FileType = ftJpeg;
  Run(ppFileType, [&](TfIOPreviews& D) {
    const TCursor Before = Screen->Cursor();
    // The dialog's handler runs first, then the throw leaves the encoder at its first progress
    // report.
    D.Imaging1->SetOnProgress([&](TObject* S, int per) {
      D.Imaging1Progress(S, per);
      throw std::runtime_error("encoder failed");
    });
    D.Edit22->SetText("20");
    // The exception reaches the caller, yet the cursor and the bar are back where they were.
    EXPECT_THROW(D.UpdatePreview(), std::runtime_error);
    EXPECT_EQ(Screen->Cursor(), Before);
    EXPECT_EQ(D.ProgressBar1->Position(), 0);
    // With a handler that does not throw, a second preview runs and again leaves the cursor
    // unchanged.
    D.Imaging1->SetOnProgress([&](TObject* S, int per) { D.Imaging1Progress(S, per); });
    D.UpdatePreview();
    EXPECT_EQ(Screen->Cursor(), Before);
  }, TClose::Cancel);
}

TEST_F(IOPreviewsTest, ColourPickersTakeThePaletteOrTheColourDialog) {
  // GIF: the palette of the result, 2 entries for B/W; a click on the second cell picks it.
  Run(ppGIF, [&](TfIOPreviews& D) {
    // B/W gives a result palette of 2 entries, and checking transparency enables the colour panel.
    Choose(D.ComboBox5, "B/W");
    D.CheckBox4->SetChecked(true);
    EXPECT_TRUE(D.GifTransparent);
    EXPECT_TRUE(D.Panel3->Enabled());
    // The palette dialog is modal, so a timer owned by the preview dialog acts on it once it is
    // the active form. It moves the mouse and then clicks at 20, 5, which picks the second cell.
    TTimer* Pick = new TTimer(&D);
    Pick->SetInterval(1);
    Pick->OnTimer = [Pick](TObject*) {
      Pick->SetEnabled(false);
      auto* Palette = dynamic_cast<TImagingPaletteDialog*>(Screen->ActiveForm());
      ASSERT_NE(Palette, nullptr);
      EXPECT_EQ(Palette->CancelButton()->Caption(), "&Cancel");
      headless::MouseMove(Palette->Handle(), 20, 5);
      headless::Pump();
      headless::Click(Palette->Handle(), 20, 5);
    };
    // Panel3Click returns after the timer's click closes the palette dialog. The picked colour
    // must be palette entry 1.
    D.Panel3Click(D.Panel3);
    const TIERGB24 Second = D.Imaging2->IO()->IOParams()->Palette.at(1);
    EXPECT_EQ(D.GifTransparentColor.r, Second.r);
    EXPECT_EQ(D.GifTransparentColor.g, Second.g);
    EXPECT_EQ(D.GifTransparentColor.b, Second.b);
    EXPECT_TRUE(D.GifTransparent);
    EXPECT_EQ(D.PageControl1->ActivePage(), D.TabSheetGIF1);
  });
  // The script closed with OK, so the transparency reaches the params.
  EXPECT_EQ(P().GifTransparent, 1);

  // PNG 16M: no palette, so the colour dialog answers.
  headless::ClearRecords();
  // Only the two colour dialogs below are recorded, since the records were cleared just before.
  Run(ppPNG, [&](TfIOPreviews& D) {
    Choose(D.ComboBox10, "16M");
    D.Button3->Click();
    // The first colour dialog answers 10, 20, 30. The second is cancelled, so its 99s never reach
    // the params.
    headless::AnswerNextColorDialog(true, RGB(10, 20, 30));
    D.Panel1Click(D.Panel1);
    headless::AnswerNextColorDialog(false, RGB(99, 99, 99));
    D.Panel1Click(D.Panel1);
  });
  EXPECT_EQ(headless::ColorDialogs().size(), 2u);
  EXPECT_EQ(P().PngBackgroundColor.r, 10);
  EXPECT_EQ(P().PngBackgroundColor.g, 20);
  EXPECT_EQ(P().PngBackgroundColor.b, 30);
}

// ---------------------------------------------------------------------------------------------
// Parameters from callers
// ---------------------------------------------------------------------------------------------

struct TBadInput {
  const char* Name;
  int16_t Pages;
  std::function<void(TIOParamsVals&)> Setup;
  // Opens is both whether the dialog should appear and the expected answer.
  bool Opens;
  std::function<void(TfIOPreviews&)> Script;
  std::function<void(const TIOParamsVals&)> Check;
};

TEST_F(IOPreviewsTest, ParamsThatHoldAnythingShowAFallbackOrDoNotOpen) {
  // File types 0 and 99 match no page of the file-type mask, and masks 0 and 4096 select no known
  // page, so these calls answer false without a dialog. With all pages, file type 99 opens on the
  // first page, JPEG.
  const std::vector<TBadInput> Cases = {
      {"file type 0 with mask 2", ppFileType, [](TIOParamsVals& P) { P.FileType = 0; }, false, nullptr, nullptr},
      {"file type 99 with mask 2", ppFileType, [](TIOParamsVals& P) { P.FileType = 99; }, false, nullptr, nullptr},
      {"mask 0", 0, [](TIOParamsVals& P) { P.FileType = ftPng; }, false, nullptr, nullptr},
      {"unknown bits only", 4096, [](TIOParamsVals& P) { P.FileType = ftPng; }, false, nullptr, nullptr},
      {"file type 99 with mask 1 opens on the first page", ppAll, [](TIOParamsVals& P) { P.FileType = 99; }, true,
       [](TfIOPreviews& D) { EXPECT_EQ(D.PageControl1->ActivePage(), D.TabSheetJPEG1); }, nullptr},
      {"quality -5", ppJPEG, [](TIOParamsVals& P) { P.JpegQuality = -5; }, true,
       [](TfIOPreviews& D) {
         // Quality is held to 0..100 in both edit and bar.
         EXPECT_EQ(D.Edit22->Text(), "0");
         EXPECT_EQ(D.TrackBar13->Position(), 0);
       },
       nullptr},
      {"quality 500", ppJPEG, [](TIOParamsVals& P) { P.JpegQuality = 500; }, true,
       [](TfIOPreviews& D) { EXPECT_EQ(D.Edit22->Text(), "100"); }, nullptr},
      {"quality text abc", ppJPEG, nullptr, true,
       [](TfIOPreviews& D) {
         // Text that is not a number gives quality 50.
         D.Edit22->SetText("abc");
         EXPECT_EQ(D.JpegQuality, 50);
         EXPECT_EQ(D.TrackBar13->Position(), 50);
       },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.JpegQuality, 50); }},
      {"rate text abc", ppJ2000, [](TIOParamsVals& P) { P.J2kRate = 0.5; }, true,
       [](TfIOPreviews& D) {
         // Rate 0.5 shows 500. Text that is not a number puts the bar at 1000, and OK writes 1.0.
         EXPECT_EQ(D.Edit15->Text(), "500");
         D.Edit15->SetText("abc");
         EXPECT_EQ(D.TrackBar1->Position(), 1000);
       },
       [](const TIOParamsVals& P) { EXPECT_DOUBLE_EQ(P.J2kRate, 1.0); }},
      {"rate text 0", ppJ2000, nullptr, true,
       [](TfIOPreviews& D) {
         // 0 is raised to 1 in edit and bar, so OK writes 0.001.
         D.Edit15->SetText("0");
         EXPECT_EQ(D.TrackBar1->Position(), 1);
         EXPECT_EQ(D.Edit15->Text(), "1");
       },
       [](const TIOParamsVals& P) { EXPECT_DOUBLE_EQ(P.J2kRate, 0.001); }},
      {"rate 0 and NaN from the params", ppJ2000, [](TIOParamsVals& P) { P.J2kRate = std::nan(""); }, true,
       [](TfIOPreviews& D) { EXPECT_EQ(D.Edit15->Text(), "1000"); }, nullptr},
      {"TIFF selector 9 is ZIP", ppTIFF, [](TIOParamsVals& P) { P.TiffCompression = 9; }, true,
       [](TfIOPreviews& D) { EXPECT_EQ(Selected(D.ComboBox2), "ZIP"); }, nullptr},
      {"TIFF photometric 77", ppTIFF, [](TIOParamsVals& P) { P.TiffPhotometric = 77; }, true,
       [](TfIOPreviews& D) {
         // Unknown photometric 77 shows RGB, and OK writes 2.
         EXPECT_EQ(Selected(D.ComboBox3), "RGB");
         D.Edit1->SetText("2");
       },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.TiffPhotometric, 2); }},
      {"TIFF 16 bits x 3 samples", ppTIFF,
       [](TIOParamsVals& P) {
         P.BitsPerSample = 16;
         P.SamplesPerPixel = 3;
       },
       true, [](TfIOPreviews& D) { EXPECT_EQ(D.Imaging2->IO()->IOParams()->PaletteCount(), 0); }, nullptr},
      {"GIF image index -1", ppGIF, [](TIOParamsVals& P) { P.GifImageIndex = uint32_t(-1); }, true,
       [](TfIOPreviews& D) { EXPECT_EQ(D.Edit9->Text(), "0"); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.GifImageIndex, 0u); }},
      {"GIF bits 0", ppGIF, [](TIOParamsVals& P) { P.BitsPerSample = 0; }, true,
       [](TfIOPreviews& D) { EXPECT_EQ(Selected(D.ComboBox5), "256"); }, nullptr},
      {"palette of 0 entries: a GIF pick computes one first", ppGIF, nullptr, true,
       [](TfIOPreviews& D) {
         // With the result palette freed, Panel4Click computes a 256-entry palette before opening
         // its picker. The timer cancels whatever form is active at that point.
         D.Imaging2->IO()->IOParams()->FreePalette();
         TTimer* Cancel = new TTimer(&D);
         Cancel->SetInterval(1);
         Cancel->OnTimer = [Cancel](TObject*) {
           Cancel->SetEnabled(false);
           if (TCustomForm* F = Screen->ActiveForm()) F->SetModalResult(mrCancel);
         };
         D.Panel4Click(D.Panel4);
         EXPECT_EQ(D.Imaging2->IO()->IOParams()->PaletteCount(), 256);
       },
       nullptr},
  };
  for (const TBadInput& C : Cases) {
    SCOPED_TRACE(C.Name);
    IO->IOParams()->Assign(TIOParamsVals(nullptr));
    if (C.Setup) C.Setup(P());
    // Cases without a script get an empty one, and every case closes with OK.
    const bool Answer = Run(C.Pages, C.Script ? C.Script : [](TfIOPreviews&) {});
    EXPECT_EQ(Shown, C.Opens);
    EXPECT_EQ(Answer, C.Opens);
    if (C.Check) C.Check(P());
  }
}

TEST_F(IOPreviewsTest, BackgroundTextureOfTheLibrarySetting) {
  struct TCase {
    int32_t Setting;
    bool Painted;
  } Cases[] = {{0, false}, {1, true}, {2, true}, {7, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Setting);
    // IEDialogsBackground is a library-wide setting. Settings 0 and 7 leave Image1 without a
    // texture; 1 and 2 paint one the size of Image1.
    IEDialogsBackground = C.Setting;
    Run(ppBMP, [&](TfIOPreviews& D) {
      TBitmap* Texture = D.Image1->Picture()->Bitmap();
      if (!C.Painted) {
        EXPECT_TRUE(Texture == nullptr || Texture->Empty());
        return;
      }
      ASSERT_EQ(Texture->Width(), D.Image1->Width());
      ASSERT_EQ(Texture->Height(), D.Image1->Height());
      if (C.Setting == 1) {
        const uint8_t Stripes[4] = {240, 251, 255, 251};
        // Setting 1 repeats four byte values down the rows, checked on the first byte of rows 0 to
        // 7.
        for (int y = 0; y < 8; ++y) EXPECT_EQ(static_cast<const uint8_t*>(Texture->ScanLine(y))[0], Stripes[y % 4]);
      }
    }, TClose::Cancel);
  }
  // The global is set back to 0 for later tests.
  IEDialogsBackground = 0;
}

TEST_F(IOPreviewsTest, OpeningWithoutAnImageOrWhenTheProgramHandlesIt) {
  TIEBitmap Empty;
  std::unique_ptr<TImagingIO> None(TImagingIO::CreateForBitmap(&Empty));
  bool Previewed = false;
  None->OnIOPreview = [&](TObject*, TObject*) { Previewed = true; };
  // With an empty image the dialog never opens and the call answers false.
  EXPECT_FALSE(None->ShowParamsDialog(ppAll));
  EXPECT_FALSE(Previewed);
  // When OnDoPreviews sets Handled, the call answers true at once, still without a dialog.
  None->OnDoPreviews = [](TObject*, bool& Handled) { Handled = true; };
  EXPECT_TRUE(None->ShowParamsDialog(ppAll));
  EXPECT_FALSE(Previewed);

  // A grey image is shown (and left) as 24-bit RGB; the dialog's view lets go of it.
  TIEBitmap Grey(16, 8, ie8g);
  std::unique_ptr<TImagingIO> GreyIO(TImagingIO::CreateForBitmap(&Grey));
  TIEBitmap* Shown = nullptr;
  // The view shows the caller's own bitmap object. The grey image is converted to 24-bit RGB and
  // stays so after the dialog closes.
  GreyIO->OnIOPreview = [&](TObject*, TObject* Dialog) {
    auto* D = static_cast<TfIOPreviews*>(Dialog);
    Shown = D->Imaging1->IEBitmap();
    TTimer* Close = new TTimer(D);
    Close->SetInterval(1);
    Close->OnTimer = [D](TObject*) {
      // The dialog is closed only once activation is done.
      if (D->Activated()) D->Button2->Click();
    };
  };
  EXPECT_FALSE(GreyIO->ShowParamsDialog(ppBMP));
  EXPECT_EQ(Shown, &Grey);
  EXPECT_EQ(Grey.GetPixelFormat(), ie24RGB);
}

TEST_F(IOPreviewsTest, WordsOfTheLanguageAndTheSimplifiedLayout) {
  // German words with the simplified layout: captions, fixed heights and positions, and the short
  // JPEG, TIFF and GIF pages first.
  IO->MsgLanguage = msGerman;
  IO->SimplifiedParamsDialogs = true;
  Run(ppAll, [&](TfIOPreviews& D) {
    EXPECT_EQ(D.Button3->Caption(), "Vorschau");
    EXPECT_EQ(D.Button2->Caption(), "Abbrechen");
    EXPECT_EQ(D.PaletteCancelCaption(), "&Abbrechen");
    EXPECT_EQ(D.PageControl1->Height(), 122);
    EXPECT_EQ(D.Height(), 360);
    EXPECT_EQ(D.chkLockPreview->Top(), 302);
    const auto Tabs = D.PageControl1->VisibleTabs();
    ASSERT_EQ(Tabs.size(), 8u);
    EXPECT_EQ(Tabs[0], D.TabSheetJPEG2);
    EXPECT_EQ(Tabs[1], D.TabSheetTIFF2);
    EXPECT_EQ(Tabs[2], D.TabSheetGIF2);
    EXPECT_FALSE(D.GroupBox3->Visible());
    EXPECT_FALSE(D.Edit13->Visible());
    EXPECT_EQ(D.SizeLabels(D.TabSheetBMP1).OriginalTitle->Top(), 61);
    EXPECT_EQ(D.SizeLabels(D.TabSheetBMP1).OriginalValue->Top(), 77);
  }, TClose::Cancel);
  // English words with the full layout: captions and a client size of 527 x 425.
  IO->MsgLanguage = msEnglish;
  IO->SimplifiedParamsDialogs = false;
  Run(ppJPEG, [&](TfIOPreviews& D) {
    EXPECT_EQ(D.Caption(), "Parameters Preview");
    EXPECT_EQ(D.Label23->Caption(), "Quality:");
    EXPECT_EQ(D.GroupBox5->Caption(), " Advanced ");
    EXPECT_EQ(D.CheckBox6->Caption(), "Interlaced");
    EXPECT_EQ(D.CheckBox5->Caption(), "Interlaced:");
    EXPECT_EQ(D.ClientWidth(), 527);
    EXPECT_EQ(D.ClientHeight(), 425);
  }, TClose::Cancel);
}

// The caption as painted: "&&" is an ampersand, a lone "&" marks the accelerator and is not drawn.
std::string PaintedCaption(const std::string& Caption) {
  // A final "&" is kept because nothing follows it. For example, "Sa&ve && Go" gives "Save & Go".
  std::string Out;
  for (size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;
    Out += Caption[i];
  }
  return Out;
}

int32_t TextWidthIn(TControl* Control, const std::string& Text) {
  // A 1 x 1 bitmap supplies a canvas to measure on, in the control's font.
  TBitmap Measure;
  Measure.SetSize(1, 1);
  Measure.Canvas()->Font()->Assign(Control->Font());
  return Measure.Canvas()->TextWidth(PaintedCaption(Text));
}

// Where the captions of the dialog's pages do not fit: a label running out of its parent or into
// another control, a check box, button or frame whose text is wider than the room it has.
std::vector<std::string> CaptionsThatDoNotFit(TfIOPreviews& D) {
  std::vector<std::string> Faults;
  // Walk recurses into every windowed control and checks each child against its own parent's
  // client area.
  std::function<void(TWinControl*)> Walk = [&](TWinControl* Parent) {
    for (int i = 0; i < Parent->ControlCount(); ++i) {
      TControl* C = Parent->Controls(i);
      const TRect R = C->BoundsRect();
      auto Fault = [&](const std::string& What) { Faults.push_back(C->Name() + " \"" + C->Caption() + "\" " + What); };
      // Only unaligned controls are held to the parent's right edge.
      if (C->Align() == alNone && R.Right > Parent->ClientWidth()) Fault("lies partly outside " + Parent->Name());
      if (auto* Label = dynamic_cast<TLabel*>(C)) {
        // An auto-sized label's bounds already fit its text; any other label's caption is
        // measured.
        const int32_t Width = Label->AutoSize() ? R.Width() : TextWidthIn(C, C->Caption());
        if (R.Left + Width > Parent->ClientWidth()) Fault("runs out of " + Parent->Name());
        if (!Label->AutoSize() && Width > R.Width()) Fault("is wider than the label");
        // Text is the box the caption actually covers, which may reach past a fixed-size label.
        const TRect Text{R.Left, R.Top, R.Left + Width, R.Bottom};
        for (int j = 0; j < Parent->ControlCount(); ++j) {
          TControl* Other = Parent->Controls(j);
          // The form's picture lies under everything.
          if (Other == C || Other->Align() == alClient) continue;
          const TRect O = Other->BoundsRect();
          TRect Overlap;
          if (IntersectRect(Overlap, Text, O)) Fault("runs into " + Other->Name());
        }
      } else if (dynamic_cast<TCheckBox*>(C) != nullptr) {
        // A check box, button or group box fails when its caption width plus a fixed margin (19, 8
        // or 16 pixels) exceeds its width.
        if (TextWidthIn(C, C->Caption()) + 19 > R.Width()) Fault("is wider than the check box");
      } else if (dynamic_cast<TButton*>(C) != nullptr) {
        if (TextWidthIn(C, C->Caption()) + 8 > R.Width()) Fault("is wider than the button");
      } else if (dynamic_cast<TGroupBox*>(C) != nullptr) {
        if (TextWidthIn(C, C->Caption()) + 16 > R.Width()) Fault("is wider than the frame");
      }
      if (auto* W = dynamic_cast<TWinControl*>(C)) Walk(W);
    }
  };
  Walk(&D);
  return Faults;
}

TEST_F(IOPreviewsTest, EveryLanguageShowsItsOwnWordsAndEveryCaptionFits) {
  // Languages are walked as consecutive enum values from English to Hungarian.
  for (int32_t L = msEnglish; L <= msHungarian; ++L) {
    const auto Language = TMsgLanguage(L);
    SCOPED_TRACE(L);
    IO->MsgLanguage = Language;
    Run(ppAll, [&](TfIOPreviews& D) {
      // The dialog caption, the Cancel button and two labels must match the word table's entries
      // for that language.
      EXPECT_EQ(D.Caption(), LookupWord(37, Language));
      EXPECT_EQ(D.Button2->Caption(), LookupWord(4, Language));
      EXPECT_EQ(D.Label26->Caption(), LookupWord(39, Language) + ":");
      EXPECT_EQ(D.GroupBox1->Caption(), " " + LookupWord(50, Language) + " ");
      for (const std::string& Fault : CaptionsThatDoNotFit(D)) ADD_FAILURE() << Fault;
      // Room is made where a caption needs it, and only there: the English layout is the form's own.
      EXPECT_LE(D.ClientWidth(), 600);
      if (Language == msEnglish) {
        // English keeps the form's designed width and positions.
        EXPECT_EQ(D.ClientWidth(), 527);
        EXPECT_EQ(D.Edit4->Left(), 84);
        EXPECT_EQ(D.GroupBox1->Width(), 174);
      }
    }, TClose::Cancel);
  }
  IO->MsgLanguage = msEnglish;
}

// Every list of every page shows its longest item whole, in every language of the word table.
TEST_F(IOPreviewsTest, NoListItemIsClipped) {
  for (const TMsgLanguage Language : {msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek,
                                      msRussian, msJapanese}) {
    SCOPED_TRACE(int(Language));
    IO->MsgLanguage = Language;
    Run(ppAll, [&](TfIOPreviews& D) {
      for (TComboBox* Combo : {D.ComboBox1, D.ComboBox2, D.ComboBox3, D.ComboBox4, D.ComboBox5, D.ComboBox6,
                               D.ComboBox7, D.ComboBox8, D.ComboBox9, D.ComboBox10, D.ComboBox11, D.ComboBox12,
                               D.ComboBox13, D.ComboBox14, D.ComboBox15, D.ComboBox16, D.ComboBox17, D.ComboBox18}) {
        SCOPED_TRACE(Combo->Name());
        TBitmap Measure;
        Measure.Canvas()->Font()->Assign(Combo->Font());
        // The text stands 5 pixels in from the left edge and is clipped 3 pixels before the button.
        const int32_t Room = Combo->ClientWidth() - GetSystemMetrics(SM_CXVSCROLL) - 8;
        for (int32_t i = 0; i < Combo->Items()->Count(); ++i)
          EXPECT_LE(Measure.Canvas()->TextWidth(Combo->Items()->Get(i)), Room) << Combo->Items()->Get(i);
        // Each list must also end inside its parent.
        EXPECT_LE(Combo->BoundsRect().Right, Combo->Parent()->ClientWidth());
      }
      // The full TIFF page, laid out round its wider lists, keeps every control clear of the others and
      // inside the page.
      TWinControl* Page = D.TabSheetTIFF1;
      // Each visible control on the full TIFF page is checked against the page's right edge and
      // against every later visible control for overlap.
      for (int32_t i = 0; i < Page->ControlCount(); ++i) {
        TControl* A = Page->Controls(i);
        if (!A->Visible()) continue;
        EXPECT_LE(A->BoundsRect().Right, Page->ClientWidth()) << A->Name();
        for (int32_t k = i + 1; k < Page->ControlCount(); ++k) {
          TControl* B = Page->Controls(k);
          if (!B->Visible()) continue;
          const TRect Ra = A->BoundsRect(), Rb = B->BoundsRect();
          const bool Overlap = Ra.Left < Rb.Right && Rb.Left < Ra.Right && Ra.Top < Rb.Bottom && Rb.Top < Ra.Bottom;
          EXPECT_FALSE(Overlap) << A->Name() << " overlaps " << B->Name();
        }
      }
    }, TClose::Cancel);
  }
  IO->MsgLanguage = msEnglish;
}

// ---------------------------------------------------------------------------------------------
// One picture
// ---------------------------------------------------------------------------------------------

TEST_F(IOPreviewsTest, JpegAndTiffPagesMatchTheReviewedPictures) {
  P().FileType = ftJpeg;
  for (const char* Page : {"jpeg", "tiff"}) {
    SCOPED_TRACE(Page);
    Run(ppAll, [&](TfIOPreviews& D) {
      // The first pass shows the JPEG page, active because the file type is JPEG; the second
      // selects the TIFF page.
      if (std::string(Page) == "tiff") D.PageControl1->SelectPage(D.TabSheetTIFF1);
      D.Button3->Click();
      // The preview is computed, the dialog repainted and messages pumped before the window is
      // captured.
      D.Repaint();
      headless::Pump();
      const headless::TPixels Shot = headless::WindowPixels(D.Handle());
      ASSERT_GT(Shot.Width, 0);
      TBitmap Bmp;
      Bmp.SetPixelFormat(pf24bit);
      Bmp.SetSize(Shot.Width, Shot.Height);
      for (int y = 0; y < Shot.Height; ++y) {
        auto* Row = static_cast<uint8_t*>(Bmp.ScanLine(y));
        for (int x = 0; x < Shot.Width; ++x) {
          // Each captured pixel's low byte goes first, then the next two, as the three bytes of a
          // 24-bit row.
          const uint32_t c = Shot.At(x, y);
          Row[x * 3] = uint8_t(c);
          Row[x * 3 + 1] = uint8_t(c >> 8);
          Row[x * 3 + 2] = uint8_t(c >> 16);
        }
      }
      const std::string Name = std::string("io_previews_") + Page + ".png";
      // The capture is saved under the temporary directory; the reference comes from the test
      // data.
      std::filesystem::create_directories(ZV_TEST_TMP);
      EXPECT_TRUE(SaveBitmapToPng(Bmp.Canvas()->Handle(), std::string(ZV_TEST_TMP) + "/" + Name));
      const std::string RefPath = std::string(ZV_VECTOR_TEST_DATA) + "/" + Name;
      ASSERT_TRUE(std::filesystem::exists(RefPath)) << RefPath;
      TFileStream In(RefPath, fmOpenRead);
      TIEBitmap Ref;
      TIOParamsVals Params(nullptr);
      TIEProgressRecord Progress;
      // The reference PNG is decoded and must have the capture's size.
      PngReadImage(&In, &Ref, Params, false, Progress);
      ASSERT_EQ(Ref.GetWidth(), Bmp.Width());
      ASSERT_EQ(Ref.GetHeight(), Bmp.Height());
      int64_t Off = 0;
      for (int32_t y = 0; y < Bmp.Height(); ++y) {
        const auto* A = static_cast<const uint8_t*>(Bmp.ScanLine(y));
        const uint8_t* B = Ref.GetScanline(y);
        // A byte off by more than 24 counts, and at most 1 in 200 bytes may be off.
        for (int32_t x = 0; x < Bmp.Width() * 3; ++x)
          if (std::abs(int(A[x]) - int(B[x])) > 24) ++Off;
      }
      // Glyph edges may differ a little between font library versions; the layout may not.
      EXPECT_LE(Off, int64_t(Bmp.Width()) * Bmp.Height() * 3 / 200);
    }, TClose::Cancel);
  }
}

}  // namespace
}  // namespace zv
