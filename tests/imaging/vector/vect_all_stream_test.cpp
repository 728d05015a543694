// The combined stream of layers and objects: the extent of the objects, the layout (the position field
// names the object stream), round trips through streams, files and the view's I/O component, a combined
// stream written behind other data, and damaged streams: the corrupt-input table and a mutation loop.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imaging/io/imaging_io.h"
#include "imaging/proc/imaging_proc.h"
#include "imaging/proc/undo.h"
#include "imaging/view/layers.h"
#include "platform/streams.h"
#include "tests/imaging/mutation.h"
#include "tests/imaging/vector/vect_fixture.h"

namespace zv {
namespace {

using Bytes = std::vector<uint8_t>;
using vect_test::AddKind;
using vect_test::MakeView;

// A view of two layers (the second one 10 x 8, placed at (12, 5)) and three objects.
std::unique_ptr<TImagingVect> LayeredView() {
  // AddLayer makes the new layer current, so IEBitmap() here is the 10 x 8 bitmap of layer 1,
  // while layer 0 keeps the 40 x 30 image. The colour fields go blue, green, red, as the later
  // checks show, so pixel (3, 2) holds red 99, green 60 and blue 60.
  auto V = MakeView(40, 30);
  V->AddLayer();
  V->IEBitmap()->Allocate(10, 8, ie24RGB);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x) V->IEBitmap()->SetRGB(x, y, TIERGB24{uint8_t(x * 20), uint8_t(y * 30), 99});
  V->GetLayer(1)->PosX = 12;
  V->GetLayer(1)->PosY = 5;
  V->GetLayer(1)->Name = "top";
  AddKind(*V, vokBox, 1, 2, 30, 20);
  AddKind(*V, vokLine, 5, 6, 7, 8);
  AddKind(*V, vokEllipse, 0, 0, 9, 9);
  return V;
}

// The whole stream is copied into a byte vector, so that tests can read and damage single bytes.
// Compression is passed through unchanged.
Bytes SaveAll(TImagingVect& V, int32_t Compression = -1) {
  TMemoryStream S;
  V.SaveAllToStream(&S, Compression);
  const auto* P = static_cast<const uint8_t*>(S.Memory());
  return Bytes(P, P + S.Size());
}

// The stream is emptied, refilled and rewound to 0, because the loaders and the content test read
// from the current position.
void Fill(TMemoryStream& S, const Bytes& B) {
  S.SetSize(0);
  if (!B.empty()) S.WriteBuffer(B.data(), int64_t(B.size()));
  S.SetPosition(0);
}

// memcpy reads the four bytes at any offset without an aligned access, in the machine's own byte
// order, which is also the order the stream was written in.
int32_t I32At(const Bytes& B, size_t At) {
  int32_t V;
  std::memcpy(&V, B.data() + At, 4);
  return V;
}
void PutI32(Bytes& B, size_t At, int32_t V) { std::memcpy(B.data() + At, &V, 4); }

// Kind and box of every object in drawing order.
std::vector<std::array<int32_t, 5>> Objects(TImagingVect& V) {
  std::vector<std::array<int32_t, 5>> Out;
  for (int32_t i = 0; i < V.ObjectsCount(); ++i) {
    const TIEVObjectData* R = V.ObjectRecord(V.ObjectAt(i));
    Out.push_back({int32_t(R->Kind), R->X1, R->Y1, R->X2, R->Y2});
  }
  return Out;
}

// The extent takes the far edge of each axis from whichever corner holds it, and its right and
// bottom lie one past that edge. Here the far x is 99, from the line, and the far y is 40, from
// the box, giving 100 and 41.
TEST(VectAllStream, ObjectsExtentTakesTheFarEdgesWhicheverCornerHoldsThem) {
  auto V = MakeView(10, 10);
  EXPECT_EQ(V->GetObjectsExtent(), (TRect{0, 0, 0, 0}));
  AddKind(*V, vokBox, 10, 10, 5, 40);
  AddKind(*V, vokLine, 0, 0, 99, 20);
  EXPECT_EQ(V->GetObjectsExtent(), (TRect{0, 0, 100, 41}));
  // Objects wholly left of or above the image still start the extent at (0, 0).
  auto W = MakeView(10, 10);
  AddKind(*W, vokBox, -30, -20, -10, -5);
  // Its left and top stay at 0, and since nothing reaches into the image, right and bottom stay at
  // 0 too.
  EXPECT_EQ(W->GetObjectsExtent(), (TRect{0, 0, 0, 0}));
}

// A combined stream starts with a 32-bit position, followed by the "IMAGINGLAYERS" magic at offset
// 4. The position names the offset where the object stream begins, and it is written even when
// there are no objects.
TEST(VectAllStream, PositionFieldNamesTheObjectStreamEvenWithoutObjects) {
  for (const bool WithObjects : {false, true}) {
    SCOPED_TRACE(WithObjects);
    auto V = WithObjects ? LayeredView() : MakeView(20, 10);
    const Bytes B = SaveAll(*V);
    ASSERT_GT(B.size(), 30u);
    EXPECT_EQ(std::memcmp(B.data() + 4, "IMAGINGLAYERS", 13), 0);
    const int32_t P = I32At(B, 0);
    ASSERT_GT(P, 4);
    ASSERT_LT(size_t(P) + 4, B.size());
    EXPECT_EQ(std::memcmp(B.data() + P, "IEV", 3), 0);
    // What follows the position is the object stream alone, as the view writes it.
    TMemoryStream Objects;
    V->SaveObjectsToStream(&Objects);
    // The object stream runs from the position to the end of the combined stream, byte for byte
    // the same as SaveObjectsToStream writes alone.
    ASSERT_EQ(size_t(Objects.Size()), B.size() - size_t(P));
    EXPECT_EQ(std::memcmp(B.data() + P, Objects.Memory(), B.size() - size_t(P)), 0);
    TMemoryStream S;
    Fill(S, B);
    // The content test must leave the stream where it found it, so that a loader can start from
    // the same place.
    EXPECT_TRUE(IsAllStream(&S));
    EXPECT_EQ(S.Position(), 0);
  }
}

TEST(VectAllStream, LayersAndObjectsRoundTrip) {
  auto A = LayeredView();
  for (const int32_t Compression : {-1, -2}) {
    SCOPED_TRACE(Compression);
    TMemoryStream S;
    Fill(S, SaveAll(*A, Compression));
    // B starts with one layer and a text object, so a passing comparison also shows that loading
    // replaces the old objects rather than adding to them.
    auto B = MakeView(5, 5);
    AddKind(*B, vokText, 1, 1, 2, 2);
    ASSERT_TRUE(B->LoadAllFromStream(&S));
    ASSERT_EQ(B->LayersCount(), 2);
    EXPECT_EQ(B->GetLayer(1)->PosX, 12);
    EXPECT_EQ(B->GetLayer(1)->PosY, 5);
    EXPECT_EQ(B->GetLayer(1)->Name, "top");
    EXPECT_EQ(B->GetLayer(1)->Bitmap->GetWidth(), 10);
    EXPECT_EQ(B->GetLayer(1)->Bitmap->GetRGB(3, 2).r, 99);
    EXPECT_EQ(B->GetLayer(0)->Bitmap->GetWidth(), 40);
    EXPECT_EQ(Objects(*B), Objects(*A));
  }
}

TEST(VectAllStream, TheIOComponentDetectsAndLoadsCombinedFilesAndStreams) {
  auto A = LayeredView();
  // The stream is closed at the end of the braces, so the file is complete on disk before it is
  // read back.
  const std::string Path = std::string(ZV_TEST_TMP) + "/vect_all_io.all";
  {
    TFileStream F(Path, fmCreate);
    A->SaveAllToStream(&F, -1);
  }
  auto B = MakeView(5, 5);
  EXPECT_TRUE(B->LoadAllFromFile(Path));
  EXPECT_EQ(B->LayersCount(), 2);
  EXPECT_EQ(Objects(*B), Objects(*A));
  // An empty path is refused with false rather than an exception.
  EXPECT_FALSE(B->LoadAllFromFile(""));

  auto C = MakeView(5, 5);
  C->IO()->LoadFromFile(Path);
  EXPECT_EQ(C->IO()->AbortFlag, 0);
  EXPECT_EQ(C->LayersCount(), 2);
  EXPECT_EQ(Objects(*C), Objects(*A));

  auto D = MakeView(5, 5);
  TMemoryStream S;
  Fill(S, SaveAll(*A));
  D->IO()->LoadFromStream(&S);
  EXPECT_EQ(D->IO()->AbortFlag, 0);
  EXPECT_EQ(Objects(*D), Objects(*A));

  // A component without a vector view gets the picture: layers flattened, objects drawn in.
  TIEBitmap Picture;
  // A component made for a plain bitmap gets one picture of the base layer's size. Layer 1 is
  // drawn at its position and the objects are painted on top.
  std::unique_ptr<TImagingIO> Plain(TImagingIO::CreateForBitmap(&Picture));
  Plain->LoadFromFile(Path);
  EXPECT_EQ(Plain->AbortFlag, 0);
  ASSERT_EQ(Picture.GetWidth(), 40);
  ASSERT_EQ(Picture.GetHeight(), 30);
  // Layer 1 sits at (12, 5), so its pixel (3, 2) lands at (15, 7) of the flattened picture.
  const TIERGB24 Layer = Picture.GetRGB(12 + 3, 5 + 2);  // the second layer's pixel (3, 2)
  EXPECT_EQ(Layer.r, 99);
  EXPECT_EQ(Layer.g, 60);
  EXPECT_EQ(Layer.b, 60);
  const TIERGB24 Outline = Picture.GetRGB(20, 2);  // on the box's top edge
  // The box's outline is drawn dark, so the three channels together stay under 192 on its top
  // edge.
  EXPECT_LT(int(Outline.r) + Outline.g + Outline.b, 3 * 64);
  std::filesystem::remove(Path);
}

// The processing component keeps objects and layers together as combined streams for its undo.
TEST(VectAllStream, UndoOfObjectsAndLayersGivesBothBack) {
  auto A = LayeredView();
  const auto Before = Objects(*A);
  // One undo entry holds both the layers and the objects, so a single Undo below brings back both
  // changes.
  A->Proc()->SaveUndo(ieuObjectsAndLayers);
  ASSERT_EQ(A->Proc()->UndoCount(), 1);
  A->RemoveLayer(1);
  A->ClearObjects();
  AddKind(*A, vokText, 1, 1, 2, 2);
  A->Proc()->Undo();
  EXPECT_EQ(A->LayersCount(), 2);
  EXPECT_EQ(A->GetLayer(1)->PosX, 12);
  EXPECT_EQ(Objects(*A), Before);
}

// A combined stream written after other data: the bytes before it stay, the field counts from its own
// start, and it reads back from there.
TEST(VectAllStream, ACombinedStreamBehindOtherDataLeavesThatDataAlone) {
  auto A = LayeredView();
  const Bytes Whole = SaveAll(*A);
  TMemoryStream S;
  // 37 bytes of 0xA5 stand before the combined stream. Their odd length means the position field
  // is not aligned to four.
  const Bytes Prefix(37, 0xA5);
  S.WriteBuffer(Prefix.data(), int64_t(Prefix.size()));
  A->SaveAllToStream(&S, -1);
  const auto* P = static_cast<const uint8_t*>(S.Memory());
  EXPECT_EQ(Bytes(P, P + Prefix.size()), Prefix);
  // The position written after the prefix equals the one in the stand-alone stream, so it counts
  // from the combined stream's own start and not from the start of the whole stream.
  EXPECT_EQ(I32At(Bytes(P, P + S.Size()), Prefix.size()), I32At(Whole, 0));
  S.SetPosition(int64_t(Prefix.size()));
  EXPECT_TRUE(IsAllStream(&S));
  EXPECT_EQ(S.Position(), int64_t(Prefix.size()));
  auto B = MakeView(5, 5);
  ASSERT_TRUE(B->LoadAllFromStream(&S));
  EXPECT_EQ(Objects(*B), Objects(*A));
}

TEST(VectAllStream, ABareLayersFileIsNoCombinedStream) {
  auto A = LayeredView();
  TMemoryStream S;
  // The bare layers data has no leading position field, so reading its first four bytes as a
  // position does not lead to a valid object stream.
  S.WriteBuffer("xyz", 3);
  A->SaveLayersToStream(&S, -1);
  S.SetPosition(3);
  EXPECT_FALSE(IsAllStream(&S));
  EXPECT_EQ(S.Position(), 3);
  auto B = MakeView(5, 5);
  AddKind(*B, vokBox, 1, 1, 2, 2);
  // A refused load leaves the stream position, the layers and the objects of B untouched.
  EXPECT_FALSE(B->LoadAllFromStream(&S));
  EXPECT_EQ(S.Position(), 3);
  EXPECT_EQ(B->LayersCount(), 1);
  EXPECT_EQ(B->ObjectsCount(), 1);
}

// Each case damages one part of a good stream. The table records what the content test answers and
// how a load ends. Refused changes nothing. LayersOnly loads the two layers but returns false and
// keeps the old objects. ReaderFails may stop part-way.
TEST(VectAllStream, CorruptInputTable) {
  auto A = LayeredView();
  const Bytes Good = SaveAll(*A);
  const int32_t P = I32At(Good, 0);
  enum TOutcome { Refused, LayersOnly, ReaderFails };
  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    bool Combined;    // what the content test answers
    TOutcome Load;
  } Cases[] = {
      {"position -1", [](Bytes& B) { PutI32(B, 0, -1); }, false, Refused},
      {"position most negative", [](Bytes& B) { PutI32(B, 0, INT32_MIN); }, false, Refused},
      {"position inside its own field", [](Bytes& B) { PutI32(B, 0, 2); }, false, Refused},
      {"position past the end", [](Bytes& B) { PutI32(B, 0, int32_t(B.size()) + 1); }, false, Refused},
      {"position at the end", [](Bytes& B) { PutI32(B, 0, int32_t(B.size())); }, false, LayersOnly},
      {"position into the layers file", [](Bytes& B) { PutI32(B, 0, 40); }, false, LayersOnly},
      {"layers magic damaged", [](Bytes& B) { B[6] = 'X'; }, false, Refused},
      {"layers version 0", [](Bytes& B) { PutI32(B, 4 + 13, 0); }, false, Refused},
      {"layer count past the stream", [](Bytes& B) { PutI32(B, 4 + 21, 1000000); }, true, Refused},
      {"IEV magic damaged", [P](Bytes& B) { B[size_t(P) + 2] = 'X'; }, false, LayersOnly},
      {"IEV cut after its header", [P](Bytes& B) { B.resize(size_t(P) + 24); }, true, ReaderFails},
      {"IEV object block damaged", [P](Bytes& B) { for (size_t i = size_t(P) + 40; i < B.size(); ++i) B[i] ^= 0x5A; },
       true, ReaderFails},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes B = Good;
    C.Damage(B);
    TMemoryStream S;
    Fill(S, B);
    EXPECT_EQ(IsAllStream(&S), C.Combined);
    EXPECT_EQ(S.Position(), 0);

    auto V = MakeView(5, 5);
    AddKind(*V, vokBox, 1, 1, 2, 2);
    const auto Before = Objects(*V);
    // Loaded starts true, so a load that throws before returning counts only through Raised.
    bool Loaded = true;
    bool Raised = false;
    try {
      Loaded = V->LoadAllFromStream(&S);
    } catch (const Exception&) {
      Raised = true;
    }
    // A case whose object reader stops part-way may have changed the view already, so only its
    // result is checked.
    if (C.Load == ReaderFails) {
      // The object reader gives up part-way: false or its exception, never a full load.
      EXPECT_TRUE(Raised || !Loaded);
      continue;
    }
    EXPECT_FALSE(Raised);
    EXPECT_FALSE(Loaded);
    // A refused or layers-only load rewinds the stream to where it began.
    EXPECT_EQ(S.Position(), 0);
    EXPECT_EQ(Objects(*V), Before);
    EXPECT_EQ(V->LayersCount(), C.Load == LayersOnly ? 2 : 1);
  }
}

// The fixed seed makes the 300 rounds the same on every run. The edge values include the stream
// size and the true position field, so mutations often produce positions that just fit or just
// miss.
TEST(VectAllStream, MutationLoopNeverCrashes) {
  auto A = LayeredView();
  const Bytes Good = SaveAll(*A);
  std::mt19937 Random(43);
  const uint8_t ByteEdges[] = {0, 1, 0x7F, 0x80, 0xFF};
  const uint32_t WordEdges[] = {0, 1, 4, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, uint32_t(Good.size()),
                                uint32_t(I32At(Good, 0))};
  int Loaded = 0;
  for (int Round = 0; Round < 300; ++Round) {
    const Bytes B = mutation::Mutate(Good, Random, ByteEdges, WordEdges);
    TMemoryStream S;
    Fill(S, B);
    const bool Combined = IsAllStream(&S);
    ASSERT_EQ(S.Position(), 0);
    auto V = MakeView(5, 5);
    try {
      // Any load that succeeds must be on a stream the content test accepted. Exceptions of type
      // Exception are allowed; a crash is not.
      if (V->LoadAllFromStream(&S)) {
        ++Loaded;
        EXPECT_TRUE(Combined);
      }
    } catch (const Exception&) {
    }
  }
  // At least one mutated stream must still load, which shows that the mutations do not break every
  // stream.
  EXPECT_GT(Loaded, 0);
}

// Writes the seeds of the fuzz target when ZV_WRITE_ALL_SEEDS names a folder.
TEST(VectAllStream, WriteFuzzSeeds) {
  // The seeds are written only when the variable is set; otherwise the test is skipped and writes
  // nothing.
  const char* Folder = std::getenv("ZV_WRITE_ALL_SEEDS");
  if (Folder == nullptr) GTEST_SKIP() << "ZV_WRITE_ALL_SEEDS not set";
  auto Write = [&](const std::string& Name, const Bytes& B) {
    std::ofstream Out(std::string(Folder) + "/" + Name, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
  };
  auto Small = MakeView(6, 4);
  AddKind(*Small, vokLine, 0, 0, 5, 3);
  Write("one_layer_raw.all", SaveAll(*Small, -2));
  Write("empty_zlib.all", SaveAll(*MakeView(3, 3), -1));
  auto Two = MakeView(8, 6);
  Two->AddLayer();
  Two->IEBitmap()->Allocate(3, 2, ie24RGB);
  AddKind(*Two, vokBox, 1, 1, 6, 4);
  AddKind(*Two, vokEllipse, 2, 0, 7, 5);
  Write("two_layers.all", SaveAll(*Two, -1));
}

}  // namespace
}  // namespace zv
