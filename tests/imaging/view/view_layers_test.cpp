// Layers of a view: the rotation angle, reset, copying with caller data and of every pixel format,
// baking the shown size and the rotation into the bitmap, and hit-testing the grips of the current layer.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "imaging/io/format_registry.h"
#include "tests/imaging/view/view_fixture.h"

namespace zv {
namespace {

using view_test::ViewTest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new view_test::LibraryEnvironment);

TEST_F(ViewTest, RotateAngleKeepsWholeTurnsAsZero) {
  const struct {
    double In, Stored;
  } Cases[] = {{720, 0}, {-360, 0}, {360, 0}, {450, 450}, {360.5, 360.5}, {-90, -90}, {0, 0}};
  TIELayer* L = View->GetLayer(0);
  for (const auto& C : Cases) {
    L->SetRotateAngle(C.In);
    EXPECT_EQ(L->RotateAngle, C.Stored) << C.In;
  }
}

TEST_F(ViewTest, ResetKeepsIdentityAndFreesOwnedUserData) {
  TIELayer* L = View->GetLayer(0);
  TIEBitmap* Bitmap = L->Bitmap;
  const TIELayerGUID Guid = L->Guid;
  L->Name = "sky";
  L->UseOwnFilter = true;
  L->ResampleFilter = rfBicubic;
  L->PosX = 12;
  L->MagnifierEnabled = true;
  L->SetRotateAngle(30);
  L->UserData = std::malloc(16);  // owned: freed by Reset (the leak checker watches)
  L->UserDataSize = 16;
  L->Reset();
  EXPECT_EQ(L->Name, "sky");
  EXPECT_EQ(L->Guid, Guid);
  EXPECT_TRUE(L->UseOwnFilter);
  EXPECT_EQ(L->ResampleFilter, rfBicubic);
  EXPECT_EQ(L->Bitmap, Bitmap);
  EXPECT_EQ(L->PosX, 0);
  EXPECT_FALSE(L->MagnifierEnabled);
  EXPECT_EQ(L->RotateAngle, 0);
  EXPECT_EQ(L->UserData, nullptr);
  EXPECT_EQ(L->UserDataSize, 0);
}

TEST_F(ViewTest, AssignPropsCopiesSizedUserDataAndSharesUnsized) {
  SetImage(8, 6);
  View->AddLayer();
  View->AddLayer();
  TIELayer* Source = View->GetLayer(1);
  TIELayer* Dest = View->GetLayer(2);
  Source->Bitmap->Allocate(4, 3, ie24RGB);
  view_test::FillPattern(Source->Bitmap);
  Source->PosX = -7;
  Source->Transparency = 99;
  Source->Name = "copy me";
  Source->SetRotateAngle(45);
  auto* Block = static_cast<char*>(std::malloc(6));
  std::memcpy(Block, "hello", 6);
  Source->UserData = Block;
  Source->UserDataSize = 6;
  Dest->AssignProps(Source);
  EXPECT_EQ(Dest->PosX, -7);
  EXPECT_EQ(Dest->Transparency, 99);
  EXPECT_EQ(Dest->Name, "copy me");
  EXPECT_EQ(Dest->RotateAngle, 0);  // the angle is not copied
  EXPECT_NE(Dest->Bitmap, Source->Bitmap);
  EXPECT_EQ(Dest->Bitmap->GetWidth(), 4);
  EXPECT_EQ(Dest->Bitmap->GetRGB(3, 2).r, view_test::PatternPixel(3, 2).r);
  ASSERT_NE(Dest->UserData, Block);
  EXPECT_EQ(Dest->UserDataSize, 6);
  EXPECT_STREQ(static_cast<char*>(Dest->UserData), "hello");

  static char Shared[4] = "abc";
  Source->Reset();
  Source->UserData = Shared;
  Dest->AssignProps(Source);  // frees the copy it owned
  EXPECT_EQ(Dest->UserData, Shared);
  EXPECT_EQ(Dest->UserDataSize, 0);
}

// A layer's picture copied into the view's layers: a view whose layers live in class-library bitmaps
// (LegacyBitmap, the default) has no rows for words, floats, CMYK or Lab, and takes them converted to 8-bit
// grey or 24-bit RGB; a view without them keeps every format, sample for sample. The alpha comes along.
TEST_F(ViewTest, AssignPropsBringsEveryPixelFormatIntoTheViewsLayers) {
  const struct {
    TIEPixelFormat Format, Legacy;  // the source's format, and what a layer kept in a TBitmap holds
  } Cases[] = {{ieRGB48, ie24RGB}, {ieGray16, ie8g},    {ie32f, ie8g}, {ieCMYK, ie24RGB},
               {ieCIELab, ie24RGB}, {ie24RGB, ie24RGB}, {ie8g, ie8g}};
  for (const bool Legacy : {true, false}) {
    SCOPED_TRACE(Legacy ? "LegacyBitmap" : "no LegacyBitmap");
    View->ResetLayers();
    View->SetLegacyBitmap(Legacy);  // moves the current (first) layer's storage only
    SetImage(8, 6);
    for (const auto& C : Cases) {
      SCOPED_TRACE(int(C.Format));
      TIELayer Source(nullptr, false, nullptr);
      Source.Bitmap->Allocate(5, 4, ie24RGB);
      view_test::FillPattern(Source.Bitmap);
      ASSERT_TRUE(Source.Bitmap->ConvertToFormat(C.Format));
      for (int32_t x = 0; x < 5; ++x) Source.Bitmap->SetAlpha(x, 1, uint8_t(40 * x + 1));
      Source.PosX = 2;
      for (const int32_t Index : {0, View->AddLayer()}) {
        SCOPED_TRACE(Index);
        TIELayer* Dest = View->GetLayer(Index);
        ASSERT_EQ(Dest->Bitmap->Location() == ieTBitmap, Legacy);
        Dest->AssignProps(&Source);
        TIEBitmap* B = Dest->Bitmap;
        EXPECT_EQ(Dest->PosX, 2);
        ASSERT_EQ((std::vector<int32_t>{B->GetWidth(), B->GetHeight()}), (std::vector<int32_t>{5, 4}));
        ASSERT_EQ(B->GetPixelFormat(), Legacy ? C.Legacy : C.Format);
        int Wrong = 0;
        const size_t Used = (size_t(B->GetWidth()) * size_t(B->GetBitCount()) + 7) / 8;
        for (int32_t y = 0; y < 4; ++y) {
          if (B->GetPixelFormat() == C.Format)
            Wrong += std::memcmp(B->GetScanline(y), Source.Bitmap->GetScanline(y), Used) != 0;
          for (int32_t x = 0; x < 5; ++x)
            Wrong += !(B->GetPixelAsRGB(x, y) == Source.Bitmap->GetPixelAsRGB(x, y)) ||
                     B->GetAlpha(x, y) != Source.Bitmap->GetAlpha(x, y);
        }
        EXPECT_EQ(Wrong, 0);
      }
    }
  }
}

TEST_F(ViewTest, ApplyLayerSizesResamplesAndKeepsTheCurrentLayer) {
  SetImage(100, 50);
  View->AddLayer();  // layer 1, 100 x 50
  View->SetLayersCurrent(0);
  View->ApplyLayerSizes(-1);  // nothing has an explicit size
  EXPECT_EQ(View->LayersCurrent(), 0);
  EXPECT_EQ(View->GetLayer(1)->Bitmap->GetWidth(), 100);

  View->GetLayer(1)->Width = 200;
  View->ApplyLayerSizes(-1);
  TIELayer* L = View->GetLayer(1);
  EXPECT_EQ(L->Bitmap->GetWidth(), 200);
  EXPECT_EQ(L->Bitmap->GetHeight(), 50);
  EXPECT_EQ(L->Width, 0);
  EXPECT_EQ(L->Height, 0);
  EXPECT_EQ(View->LayersCurrent(), 0);
  EXPECT_EQ(View->GetIEBitmap(), View->GetLayer(0)->Bitmap);
}

TEST_F(ViewTest, ApplyLayerRotationsBakesAQuarterTurn) {
  SetImage(200, 200);
  View->AddLayer();
  TIELayer* L = View->GetLayer(1);
  L->Bitmap->Allocate(100, 50, ie24RGB);
  L->Bitmap->Fill(double(clRed));
  L->SetRotateAngle(90);
  View->SetLayersCurrent(0);
  View->ApplyLayerRotations(-1);
  EXPECT_EQ(L->Bitmap->GetWidth(), 50);
  EXPECT_EQ(L->Bitmap->GetHeight(), 100);
  EXPECT_NEAR(L->PosX, 25, 1);
  EXPECT_NEAR(L->PosY, -25, 1);
  EXPECT_EQ(L->RotateAngle, 0);
  EXPECT_EQ(L->Width, 0);
  EXPECT_EQ(View->LayersCurrent(), 0);
}

TEST_F(ViewTest, CropLayersToOpaqueKeepsThePosition) {
  SetImage(50, 50);
  View->AddLayer();
  TIELayer* L = View->GetLayer(1);
  L->PosX = 3;
  TIEBitmap* A = L->Bitmap->GetAlphaChannel();
  A->Fill(0);
  A->FillRect(10, 20, 19, 24, 255);
  A->SetFull(false);
  View->CropLayersToOpaque(1);
  EXPECT_EQ(L->Bitmap->GetWidth(), 10);
  EXPECT_EQ(L->Bitmap->GetHeight(), 5);
  EXPECT_EQ(L->PosX, 3);
  EXPECT_EQ(View->GetLayer(0)->Bitmap->GetWidth(), 50);  // an opaque layer keeps its size
}

TEST_F(ViewTest, FindLayerGripTakesTheFirstHitAndTheCentreOnlyWhenRotating) {
  SetImage(50, 50);
  View->AddLayer();
  TIELayer* L = View->CurrentLayer();
  L->DrawnRect = TRect(20, 20, 26, 26);  // grip boxes of half-size 5 overlap everywhere
  EXPECT_EQ(View->FindLayerGrip(23, 23), TIEGrip::ieTopLeft);
  EXPECT_EQ(View->FindLayerGrip(31, 20), TIEGrip::ieTopRight);
  EXPECT_EQ(View->FindLayerGrip(31, 31), TIEGrip::ieBottomRight);
  EXPECT_EQ(View->FindLayerGrip(60, 60), TIEGrip::ieNone);

  L->DrawnRect = TRect(0, 0, 80, 60);
  TRect Rects[9];
  View->GetLayerGripRects(View->LayersCurrent(), Rects);
  EXPECT_EQ(Rects[5], TRect(75, 25, 85, 35));  // right side: middle of the right edge
  EXPECT_EQ(Rects[7], TRect(35, 55, 45, 65));  // bottom side
  const TRect& C = Rects[8];
  const int32_t X = (C.Left + C.Right) / 2, Y = (C.Top + C.Bottom) / 2;
  EXPECT_EQ(View->FindLayerGrip(X, Y), TIEGrip::ieNone);
  View->SetMouseInteract({miRotateLayers});
  EXPECT_EQ(View->FindLayerGrip(X, Y), TIEGrip::ieRotationCenter);
}

TEST_F(ViewTest, LayerCoordinatesFollowPositionAndShownSize) {
  SetImage(100, 100);
  View->SetCenter(false);
  View->AddLayer();
  TIELayer* L = View->CurrentLayer();
  L->Bitmap->Allocate(10, 10, ie24RGB);
  L->PosX = 20;
  L->Width = 40;  // shown four times as wide
  View->SetZoom(200);
  View->SetViewXY(0, 0);
  // Client 40 is image x 20, the layer's left edge; client 48 is image x 24, bitmap column 1.
  EXPECT_EQ(L->ClientToBitmapX(40), 0);
  EXPECT_EQ(L->ClientToBitmapX(48), 1);
  EXPECT_EQ(L->BitmapToClientX(1), 48);
  // A layer shown 0 pixels wide has no column anywhere.
  TIELayer Empty(View, false, nullptr);
  EXPECT_EQ(Empty.ClientToBitmapX(48), 0);
  EXPECT_EQ(Empty.ClientToBitmapY(48), 0);
}

TEST_F(ViewTest, LayerNotifySeesTheOtherSelectionBase) {
  View->SetSelectionBase(iesbBitmap);
  std::vector<TIESelectionBase> Seen;
  View->OnLayerNotify = [&](TObject*, int32_t Layer, TIELayerEvent Event) {
    EXPECT_EQ(Layer, 0);
    EXPECT_EQ(Event, ielMoved);
    Seen.push_back(View->SelectionBase());
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(View->DoLayerNotify(0, ielMoved), std::runtime_error);
  EXPECT_EQ(Seen, (std::vector<TIESelectionBase>{iesbClientArea}));
  EXPECT_EQ(View->SelectionBase(), iesbBitmap);  // swapped back, also past the exception
}

// This program registers no image formats: a layers file whose blocks would be PNG images cannot be
// written, and the save says so and leaves the stream as it found it, while the raw encodings and the
// I/O component's own BMP writer still work.
TEST_F(ViewTest, LayersSaveWithoutACodecForItsBlocksFails) {
  SetImage(20, 10);
  View->AddLayer();
  View->IEBitmap()->Allocate(6, 4, ie24RGB);
  view_test::FillPattern(View->IEBitmap());
  View->SetLayersCurrent(1);
  for (int32_t Encoding : {1, int32_t(ftPng), int32_t(ftJpeg), int32_t(ftTiff)}) {
    SCOPED_TRACE(Encoding);
    TMemoryStream Empty;
    EXPECT_FALSE(View->SaveLayersToStream(&Empty, Encoding));
    EXPECT_EQ(Empty.Size(), 0);
    EXPECT_EQ(Empty.Position(), 0);
    // After data of the caller's, that data stays and nothing follows it.
    TMemoryStream After;
    After.WriteBuffer("head", 4);
    EXPECT_FALSE(View->SaveLayersToStream(&After, Encoding));
    EXPECT_EQ(After.Size(), 4);
    EXPECT_EQ(After.Position(), 4);
    EXPECT_EQ(View->LayersCurrent(), 1);
  }
  for (int32_t Encoding : {-1, -2, int32_t(ftBmp)}) {
    SCOPED_TRACE(Encoding);
    TMemoryStream S;
    ASSERT_TRUE(View->SaveLayersToStream(&S, Encoding));
    S.SetPosition(0);
    TImagingView Other(nullptr);
    ASSERT_TRUE(Other.LoadLayersFromStream(&S));
    ASSERT_EQ(Other.LayersCount(), 2);
    EXPECT_EQ(Other.GetLayer(1)->Bitmap->GetWidth(), 6);
    EXPECT_EQ(Other.GetLayer(1)->Bitmap->GetRGB(5, 3), view_test::PatternPixel(5, 3));
  }
}

}  // namespace
}  // namespace zv
