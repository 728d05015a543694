// The object storage of the vector layer: records and handles, the selection, the shared picture list,
// the template record and the measurement units.
#include "imaging/vector/imaging_vect.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <map>

#include "imaging/core/bitmap.h"
#include "imaging/core/color_utils.h"
#include "imaging/core/sys_text.h"
#include "imaging/io/imaging_io.h"
#include "imaging/proc/bitmap_copy.h"
#include "imaging/vector/text_control.h"
#include "platform/gdi_draw.h"
#include "platform/icons.h"

namespace zv {

namespace {

// The registry of extension factories, keyed by class name. The map is a function-local static, so
// it is built on the first call, whatever code calls first.
std::map<std::string, TIEVExtensionFactory>& ExtensionClasses() {
  static std::map<std::string, TIEVExtensionFactory> Classes;
  return Classes;
}

// Storage grows in steps of this many records.
constexpr size_t StorageStep = 512;
// These extra records are reserved on top of each step of StorageStep.
constexpr size_t StorageSlack = 10;

// Reserves only when the size is an exact multiple of StorageStep. For example, at size 512 it
// reserves room for 512 + 512 + 10 = 1034 records, so the next 512 appends do not reallocate.
void ReserveStep(auto& Vector) {
  if (Vector.size() % StorageStep == 0) Vector.reserve(Vector.size() + StorageStep + StorageSlack);
}

}  // namespace

const char* IEUnitName(TIEUnits Unit) {
  static const char* const Names[] = {"pixels", "inches", "km", "mt", "cm", "mm", "microns",
                                      "nanometers", "feet", "yards", "miles"};
  // The table is indexed by the enum value, so its order must follow TIEUnits. A unit past
  // IEUnitsLast gets an empty name instead of reading past the table.
  return Unit <= IEUnitsLast ? Names[Unit] : "";
}

void RegisterVectExtension(const std::string& Name, TIEVExtensionFactory Factory) {
  // Assignment replaces any factory already registered under the same name.
  ExtensionClasses()[Name] = std::move(Factory);
}

void UnregisterVectExtension(const std::string& Name) { ExtensionClasses().erase(Name); }

std::unique_ptr<TIEVExtension> CreateVectExtension(const std::string& Name) {
  const auto It = ExtensionClasses().find(Name);
  // Each call runs the factory and returns a new instance. An unregistered name gives nullptr.
  return It == ExtensionClasses().end() ? nullptr : It->second();
}

// Builds a new instance, exactly as CreateVectExtension does.
std::unique_ptr<TIEVExtension> FindExtensionClass(const std::string& Name) { return CreateVectExtension(Name); }

std::string ExtensionClassName(const TIEVExtension& Instance) {
  std::string Name = Instance.ClassName();
  // The instance's class name is returned only while that name is registered.
  return ExtensionClasses().count(Name) != 0 ? Name : std::string();
}

void ClearVectExtensions() { ExtensionClasses().clear(); }

// ---- Construction -------------------------------------------------------------------------------------

TImagingVect::TImagingVect(TComponent* AOwner)
    : TImagingView(AOwner),
      FObjGripImage(std::make_unique<TPicture>()),
      FGripPen(std::make_unique<TPen>()),
      FGripBrush(std::make_unique<TBrush>()) {
  // The grip outline pen is 1 pixel, solid, black and drawn in copy mode. The fill comes from the
  // brush below.
  FGripPen->SetColor(clBlack);
  FGripPen->SetStyle(psSolid);
  FGripPen->SetMode(pmCopy);
  FGripPen->SetWidth(1);
  FGripBrush->SetColor(TColor(0xBAFFFF));
  FGripBrush->SetStyle(bsSolid);
  // The unit sizes must match FMUnit before anything measures. With the default pixel unit, both
  // sizes are 1 × FScale.
  RecomputeUnitSizes();
  FTemplate.RulerUnit = FMUnit;
  TFont Font;
  Font.SetName("Arial");
  // The template's font also sets the template's PenColor, because SetObjFont stores the font
  // colour there.
  SetObjFont(IEV_TEMPLATE, &Font);
  // The template is not in the drawing order, so SetObjBitmapFromIcon does not repaint here.
  SetObjBitmapFromIcon(IEV_TEMPLATE, 32513, 64, 64);
  // Both editors start hidden. They are shown only while an object's text is being edited.
  FTextEdit = new TIEEdit(this);
  FTextEdit->SetVisible(false);
  FMemoEditor = new TIETextControl(this);
  FMemoEditor->SetVisible(false);
}

TImagingVect::~TImagingVect() {
  // Set before anything else, so the code run by CancelInteraction can tell that the view is being
  // destroyed.
  FDestroyingView = true;
  CancelInteraction();
  // Parts are freed while FBitmaps still exists, because freeing a record releases its entry in
  // the picture list by index.
  ClearDrawingOrder();
  FreeObjectParts(FTemplate);
  FSelection.clear();
  FObjects.clear();
  FBitmaps.clear();
}

// ---- Records and handles ------------------------------------------------------------------------------

int32_t TImagingVect::ResolveHandle(int32_t Hobj) const {
  // IEV_LAST becomes the index of the last record, or -1 when there are no records. Every other
  // value passes through unchanged.
  if (Hobj == IEV_LAST) return int32_t(FObjects.size()) - 1;
  return Hobj;
}

TIEVObjectData* TImagingVect::ObjectRecord(int32_t Hobj) {
  // The template is tested before resolving, so it is never taken for an index.
  if (Hobj == IEV_TEMPLATE) return &FTemplate;
  Hobj = ResolveHandle(Hobj);
  assert(Hobj >= -4 && Hobj < int32_t(FObjects.size()) && "handle names no object");
  // Outside debug builds, any handle outside 0..count-1 gives nullptr.
  if (Hobj < 0 || Hobj >= int32_t(FObjects.size())) return nullptr;
  return &FObjects[size_t(Hobj)];
}

void TImagingVect::UpdateUnlessTemplate(int32_t Hobj) {
  // The template is not in the drawing order, so changing it needs no repaint.
  if (Hobj != IEV_TEMPLATE) Update();
}

int32_t TImagingVect::AddObject(const TIEVObjectData& From) {
  // The drawing order grows in the same steps as the records.
  ReserveStep(FOrder);
  // The source may be a stored object: it moves with the storage when that grows.
  const TIEVObjectData* Src = &From;
  // Source may be one of the stored records. Its index is kept because growing the storage moves
  // it.
  const bool Stored = !FObjects.empty() && Src >= FObjects.data() && Src < FObjects.data() + FObjects.size();
  const size_t SourceIndex = Stored ? size_t(Src - FObjects.data()) : 0;
  // Growth happens only at multiples of StorageStep. Each extension holds a pointer to its record,
  // so every extension is re-pointed after the move, and then so is Src. Until the next step,
  // emplace_back stays within the reserved capacity and does not move records.
  if (FObjects.size() % StorageStep == 0) {
    FObjects.reserve(FObjects.size() + StorageStep + StorageSlack);
    for (auto& Rec : FObjects)
      if (Rec.Extension) Rec.Extension->Rebind(&Rec);
    if (Stored) Src = &FObjects[SourceIndex];
  }
  const TIEVObjectData& Source = *Src;
  const int32_t Hobj = int32_t(FObjects.size());
  FObjects.emplace_back();
  FOrder.push_back(Hobj);
  TIEVObjectData& Rec = FObjects.back();
  // Only the plain fields are copied. The owned parts (picture reference, user data and vertices)
  // are reset below so that the new record does not share them with the source.
  static_cast<TIEVObjectFields&>(Rec) = Source;
  Rec.BitmapIdx = -1;
  Rec.UserData = nullptr;
  Rec.UserDataSize = 0;
  Rec.ScreenPointCount = 0;
  Rec.PointCount = 0;
  Rec.PointsBase = TRect();

  if (Rec.Kind == vokExtension && Source.Extension) {
    // The extension is cloned, owned by this view and attached under the new handle.
    Rec.Extension = Source.Extension->Clone();
    Rec.Extension->Owner = this;
    Rec.Extension->Attach(&Rec, Hobj);
  }
  // BitmapIdx is -1 here, so SetObjBitmapIndex releases nothing. It then either adds a reference
  // to the source's entry or copies its picture into a new slot, depending on ShareBitmaps.
  if (Rec.Kind == vokBitmap || (Rec.Kind == vokMemo && Rec.MemoHasBitmap)) SetObjBitmapIndex(Hobj, Source.BitmapIdx);
  switch (Rec.Kind) {
    case vokText:
    case vokLabelLine:
    case vokExtension:
      // For these kinds, missing text becomes an empty string. A memo (below) keeps its text
      // missing.
      Rec.Text = Source.Text.value_or(std::string());
      Rec.LogFont = Source.LogFont;
      Rec.TextPath = Source.TextPath;
      break;
    case vokMemo:
      Rec.Text = Source.Text;
      Rec.LogFont = Source.LogFont;
      if (Source.MemoCharFormat) {
        const size_t Length = Rec.Text ? Rec.Text->size() : 0;
        // The new format array has one entry per character plus one, all zero. At most the
        // source's entries are copied. For example, with a 10-character text and 4 source entries,
        // 11 entries are made and the first 4 are filled.
        Rec.MemoCharFormat.emplace(Length + 1, 0);
        std::memcpy(Rec.MemoCharFormat->data(), Source.MemoCharFormat->data(),
                    std::min(Length, Source.MemoCharFormat->size()) * sizeof(int32_t));
        Rec.MemoFormats = Source.MemoFormats.value_or(std::vector<TIETextFormat>());
      }
      break;
    case vokRuler:
    case vokAngle: Rec.LogFont = Source.LogFont; break;
    default: break;
  }
  Rec.ObjectName = Source.ObjectName;
  // Corners are put in order only for box-like kinds. Lines, rulers, polylines and label lines
  // keep their direction, because their end points mean something.
  if (Rec.Kind != vokLine && Rec.Kind != vokRuler && Rec.Kind != vokPolyline && Rec.Kind != vokLabelLine)
    OrderCorners(Rec.X1, Rec.Y1, Rec.X2, Rec.Y2);
  if (Rec.Kind == vokPolyline) {
    // The copied vertices are the used part: min(PointCount, Points.size()), with a negative count
    // clamped to 0.
    const size_t Count = size_t(std::max(0, std::min<int32_t>(Source.PointCount, int32_t(Source.Points.size()))));
    Rec.Points.assign(Source.Points.begin(), Source.Points.begin() + int64_t(Count));
    Rec.PointCount = int32_t(Count);
    Rec.PointsBase = Source.PointsBase;
  }
  return Hobj;
}

void TImagingVect::FreeObjectText(TIEVObjectData& Rec) {
  Rec.Text.reset();
  Rec.MemoCharFormat.reset();
  Rec.MemoFormats.reset();
}

void TImagingVect::FreeObjectParts(TIEVObjectData& Rec) {
  // The reference is released before the index is reset, so a second call on the same record
  // releases nothing.
  ReleaseBitmapRef(Rec.BitmapIdx);
  Rec.BitmapIdx = -1;
  Rec.ObjectName.clear();
  Rec.LogFont.reset();
  FreeObjectText(Rec);
  Rec.TextPath.clear();
  ClearObjVertices(Rec);
  Rec.ScreenPoints.clear();
  Rec.ScreenPointCount = 0;
  Rec.SoftShadow = TIEVSoftShadow();
  Rec.Extension.reset();
  // The user data is freed with std::free only when a positive size was set. A pointer stored with
  // size 0 is left to its owner.
  if (Rec.UserDataSize > 0) {
    std::free(Rec.UserData);
    Rec.UserData = nullptr;
    Rec.UserDataSize = 0;
  }
}

void TImagingVect::ClearDrawingOrder() {
  // Only the parts of the records in the drawing order are freed. The records stay in FObjects
  // until the caller clears it.
  for (const int32_t Hobj : FOrder) FreeObjectParts(FObjects[size_t(Hobj)]);
  FOrder.clear();
}

void TImagingVect::ClearObjects() {
  CancelInteraction();
  // The automatic snapshot of what is cleared; a mouse operation's own snapshot flag stays as it was.
  const bool Taken = AutoUndoTaken();
  AutoObjUndo();
  SetAutoUndoTaken(Taken);
  ClearDrawingOrder();
  FSelection.clear();
  FObjects.clear();
  // The template's picture is moved out before the list is cleared. It then comes back through
  // SetObjBitmap as the only entry, at slot 0. Its index is reset first, so SetObjBitmap releases
  // nothing.
  std::unique_ptr<TIEBitmap> Kept;
  if (FTemplate.BitmapIdx >= 0 && FTemplate.BitmapIdx < int32_t(FBitmaps.size())) {
    Kept = std::move(FBitmaps[size_t(FTemplate.BitmapIdx)].Bitmap);
    FTemplate.BitmapIdx = -1;
  }
  FBitmaps.clear();
  if (Kept) SetObjBitmap(IEV_TEMPLATE, Kept.get());
  DoVectorialChanged();
  Update();
}

void TImagingVect::CancelInteraction() {
  FObjectUnderPointer = -1;
  FCurrentOperation = 0;
  FActiveGrip = 0;
  // The editor is closed only when one is open; the text is handed back to its object and the
  // editor is hidden.
  if (FTextEditObject != -1) {
    CloseTextEditor();
    FTextEditObject = -1;
    Update();
  }
}

void TImagingVect::SetObjUserData(int32_t Hobj, void* Data) {
  if (TIEVObjectData* Rec = ObjectRecord(Hobj)) Rec->UserData = Data;
  UpdateUnlessTemplate(Hobj);
}

void TImagingVect::SetObjUserDataSize(int32_t Hobj, int32_t Size) {
  if (TIEVObjectData* Rec = ObjectRecord(Hobj)) Rec->UserDataSize = Size;
  UpdateUnlessTemplate(Hobj);
}

void TImagingVect::SetObjFont(int32_t Hobj, TFont* Font) {
  TIEVObjectData* Rec = ObjectRecord(Hobj);
  if (Rec == nullptr) return;
  // Font must not be null. Its colour is stored as the object's PenColor.
  Rec->LogFont = Font->LogFont();
  Rec->PenColor = Font->Color();
  UpdateUnlessTemplate(Hobj);
}

TFontStyles TImagingVect::ObjFontStyles(int32_t Hobj) {
  TIEVObjectData* Rec = ObjectRecord(Hobj);
  // There are no styles when the handle names no record or the record has no font.
  if (Rec == nullptr || !Rec->LogFont) return {};
  return LogFontStyles(&*Rec->LogFont);
}

void TImagingVect::ClearObjVertices(TIEVObjectData& Rec) {
  Rec.Points.clear();
  // shrink_to_fit returns the vertex memory, not just the count.
  Rec.Points.shrink_to_fit();
  Rec.PointCount = 0;
  Rec.PointsBase = TRect();
}

void TImagingVect::AddVertex(int32_t Hobj, int32_t X, int32_t Y) {
  TIEVObjectData* Rec = ObjectRecord(Hobj);
  if (Rec == nullptr) return;
  if (Rec->PointCount > 0) {
    const TPoint& Last = Rec->Points[size_t(Rec->PointCount - 1)];
    // A vertex equal to the last one is dropped.
    if (Last.X == X && Last.Y == Y) return;
  }
  ++Rec->PointCount;
  // Points.size() is the allocated room and PointCount is the used part. Room doubles against the
  // count, so adding a 3rd vertex with room for 2 resizes to 6.
  if (Rec->PointCount > int32_t(Rec->Points.size())) Rec->Points.resize(size_t(Rec->PointCount) * 2);
  Rec->Points[size_t(Rec->PointCount - 1)] = TPoint(X, Y);
  Rec->X1 = std::min(Rec->X1, X);
  Rec->X2 = std::max(Rec->X2, X);
  Rec->Y1 = std::min(Rec->Y1, Y);
  Rec->Y2 = std::max(Rec->Y2, Y);
  // The box widens to take in the vertex, and PointsBase is set to that box, so the stored
  // vertices and the box coincide.
  Rec->PointsBase = TRect(Rec->X1, Rec->Y1, Rec->X2, Rec->Y2);
}

// ---- Selection -----------------------------------------------------------------------------------------

void TImagingVect::AddToSelection(int32_t Hobj) {
  Hobj = ResolveHandle(Hobj);
  TIEVObjectData* Rec = ObjectRecord(Hobj);
  // A handle is added only if it resolves to a record at index 0 or above whose style has
  // vofSelectable.
  if (Rec != nullptr && Hobj >= 0 && (Rec->Style & vofSelectable) != 0) FSelection.push_back(Hobj);
}

void TImagingVect::SelectObject(int32_t Hobj) {
  AddToSelection(Hobj);
  // The event fires even when nothing was added.
  if (OnSelectObject) OnSelectObject(this);
}

bool TImagingVect::IsSelected(int32_t Hobj) const {
  Hobj = ResolveHandle(Hobj);
  return std::find(FSelection.begin(), FSelection.end(), Hobj) != FSelection.end();
}

void TImagingVect::Deselect(int32_t Hobj) {
  Hobj = ResolveHandle(Hobj);
  const auto It = std::find(FSelection.begin(), FSelection.end(), Hobj);
  // The event fires only when a handle was really removed, and only its first occurrence goes.
  if (It == FSelection.end()) return;
  FSelection.erase(It);
  if (OnSelectObject) OnSelectObject(this);
}

void TImagingVect::UnselectAll() {
  FSelection.clear();
  if (OnSelectObject) OnSelectObject(this);
}

void TImagingVect::UnselectAllAndUpdate() {
  UnselectAll();
  Update();
}

TRect TImagingVect::SelectionBounds() {
  // The starting rectangle is inverted (image width and height on the left and top, 0 on the right
  // and bottom), so any object pulls it. An empty selection returns it as it is.
  TRect R(IEBitmap() != nullptr ? IEBitmap()->GetWidth() : 0, IEBitmap() != nullptr ? IEBitmap()->GetHeight() : 0, 0, 0);
  for (const int32_t Hobj : FSelection) {
    const TIEVObjectData& Rec = FObjects[size_t(Hobj)];
    // Both corners count, so unordered corners (lines) work. For example, on an 800 × 600 image,
    // one object spanning X 50..10 and Y 20..40 gives (10, 20, 50, 40).
    R.Left = std::min({R.Left, Rec.X1, Rec.X2});
    R.Right = std::max({R.Right, Rec.X1, Rec.X2});
    R.Top = std::min({R.Top, Rec.Y1, Rec.Y2});
    R.Bottom = std::max({R.Bottom, Rec.Y1, Rec.Y2});
  }
  return R;
}

// ---- Shared pictures ----------------------------------------------------------------------------------

TIEBitmap* TImagingVect::BitmapAt(int32_t Index) {
  assert(Index < int32_t(FBitmaps.size()) && "bitmap index past the list");
  if (Index < 0 || Index >= int32_t(FBitmaps.size())) return nullptr;
  // A free entry gives nullptr as well.
  return FBitmaps[size_t(Index)].Bitmap.get();
}

int32_t TImagingVect::FindSharedBitmap(TIEBitmap* Bitmap) {
  // The search runs from the end and skips free entries, so the most recently added equal picture
  // is the one shared.
  for (int32_t i = int32_t(FBitmaps.size()) - 1; i >= 0; --i)
    if (FBitmaps[size_t(i)].Bitmap && SameBitmap(FBitmaps[size_t(i)].Bitmap.get(), Bitmap)) return i;
  return -1;
}

int32_t TImagingVect::AllocBitmapSlot() {
  // The first free entry is reused. Existing indices never shift, so with [A, free, B] the result
  // is 1.
  for (size_t i = 0; i < FBitmaps.size(); ++i)
    if (!FBitmaps[i].Bitmap) return int32_t(i);
  FBitmaps.emplace_back();
  return int32_t(FBitmaps.size()) - 1;
}

void TImagingVect::ReleaseBitmapRef(int32_t Index) {
  assert(Index < int32_t(FBitmaps.size()) && "bitmap index past the list");
  if (Index < 0 || Index >= int32_t(FBitmaps.size())) return;
  TIEVBitmapEntry& Entry = FBitmaps[size_t(Index)];
  // The last reference frees the picture and leaves a free entry. The list does not shrink, so
  // other objects' indices stay valid until CompactBitmaps.
  if (Entry.RefCount <= 1) {
    Entry.Bitmap.reset();
    Entry.RefCount = 0;
  } else {
    --Entry.RefCount;
  }
}

void TImagingVect::SetObjBitmap(int32_t Hobj, TIEBitmap* Bitmap) {
  TIEVObjectData* Rec = ObjectRecord(Hobj);
  if (Rec == nullptr) return;
  // A picture of the list itself may go with the reference released below: work on a copy of it.
  std::unique_ptr<TIEBitmap> Own;
  // If Bitmap is already one of the list's pictures, releasing the object's own reference could
  // free it. It is therefore copied first.
  for (const TIEVBitmapEntry& Entry : FBitmaps)
    if (Bitmap != nullptr && Entry.Bitmap.get() == Bitmap) {
      Own = std::make_unique<TIEBitmap>();
      Own->Assign(Bitmap);
      Bitmap = Own.get();
      break;
    }
  ReleaseBitmapRef(Rec->BitmapIdx);
  Rec->BitmapIdx = -1;
  // nullptr only removes the object's picture.
  if (Bitmap == nullptr) return;
  const int32_t Found = ShareBitmaps ? FindSharedBitmap(Bitmap) : -1;
  if (Found >= 0) {
    ++FBitmaps[size_t(Found)].RefCount;
    Rec->BitmapIdx = Found;
    return;
  }
  const int32_t Slot = AllocBitmapSlot();
  // The list keeps its own copy, and the caller still owns Bitmap.
  auto Copy = std::make_unique<TIEBitmap>();
  Copy->Assign(Bitmap);
  FBitmaps[size_t(Slot)].Bitmap = std::move(Copy);
  FBitmaps[size_t(Slot)].RefCount = 1;
  Rec->BitmapIdx = Slot;
}

void TImagingVect::SetObjBitmapIndex(int32_t Hobj, int32_t Index) {
  TIEVObjectData* Rec = ObjectRecord(Hobj);
  if (Rec == nullptr) return;
  assert(Index < int32_t(FBitmaps.size()) && "bitmap index past the list");
  // Its own entry again: releasing first could free the very picture it asks for.
  if (Index >= 0 && Index == Rec->BitmapIdx) return;
  ReleaseBitmapRef(Rec->BitmapIdx);
  Rec->BitmapIdx = -1;
  if (Index < 0 || Index >= int32_t(FBitmaps.size()) || !FBitmaps[size_t(Index)].Bitmap) {
    // A negative Index is stored unchanged. An index past the list, or at a free entry, leaves -1.
    Rec->BitmapIdx = Index < 0 ? Index : -1;
    return;
  }
  if (ShareBitmaps) {
    ++FBitmaps[size_t(Index)].RefCount;
    Rec->BitmapIdx = Index;
    return;
  }
  const int32_t Slot = AllocBitmapSlot();
  auto Copy = std::make_unique<TIEBitmap>();
  // AllocBitmapSlot may grow the list, but each picture lives behind its own pointer, so the
  // source entry read here is still the right one.
  Copy->Assign(FBitmaps[size_t(Index)].Bitmap.get());
  FBitmaps[size_t(Slot)].Bitmap = std::move(Copy);
  FBitmaps[size_t(Slot)].RefCount = 1;
  Rec->BitmapIdx = Slot;
}

void TImagingVect::SetObjBitmapFromIcon(int32_t Hobj, int32_t IconId, int32_t Width, int32_t Height) {
  TBitmap Picture;
  Picture.SetPixelFormat(pf24bit);
  Picture.SetSize(Width, Height);
  // LoadImage with no module and LR_SHARED gives a shared icon, which is not destroyed here. If
  // loading fails, the picture is copied without the icon drawn on it.
  if (HICON Icon = LoadImage(nullptr, MAKEINTRESOURCE(IconId), IMAGE_ICON, Width, Height, LR_SHARED))
    DrawIconEx(Picture.Canvas()->Handle(), 0, 0, Icon, Width, Height, 0, nullptr, DI_NORMAL);
  TIEBitmap Copy;
  Copy.CopyFromTBitmap(&Picture);
  // SetObjBitmap copies Copy, so both local pictures can go when the function returns.
  SetObjBitmap(Hobj, &Copy);
  UpdateUnlessTemplate(Hobj);
}

void TImagingVect::CompactBitmaps() {
  // NewIndex maps each old index to its new one. For example, [A, free, B] becomes [A, B], and old
  // index 2 becomes 1.
  std::vector<int32_t> NewIndex(FBitmaps.size(), -1);
  std::vector<TIEVBitmapEntry> Kept;
  for (size_t i = 0; i < FBitmaps.size(); ++i) {
    if (!FBitmaps[i].Bitmap) continue;
    NewIndex[i] = int32_t(Kept.size());
    Kept.push_back(std::move(FBitmaps[i]));
  }
  FBitmaps = std::move(Kept);
  auto Map = [&](TIEVObjectData& Rec) {
    if (Rec.BitmapIdx >= 0 && Rec.BitmapIdx < int32_t(NewIndex.size())) Rec.BitmapIdx = NewIndex[size_t(Rec.BitmapIdx)];
  };
  Map(FTemplate);
  // Only the template and the records in the drawing order are renumbered.
  for (const int32_t Hobj : FOrder) Map(FObjects[size_t(Hobj)]);
}

// ---- Measurement ---------------------------------------------------------------------------------------

void TImagingVect::ComputeUnitSizes(double& SizeX, double& SizeY, TIEUnits Unit) {
  // This is the size of one pixel in Unit: the unit's length per inch divided by the DPI. At 300
  // DPI in centimetres, that is 2.54 / 300 ≈ 0.00847 cm per pixel, before FScale multiplies it.
  auto Size = [&](int32_t Dpi) {
    const double D = Dpi;
    switch (Unit) {
      case ieuPIXELS: return 1.0;
      case ieuINCHES: return 1 / D;
      case ieuKM: return 2.54 / 100000 / D;
      case ieuMETERS: return 2.54 / 100 / D;
      case ieuCENTIMETERS: return 2.54 / D;
      case ieuMILLIMETERS: return 2.54 * 10 / D;
      case ieuMICRONS: return 2.54 * 10000 / D;
      case ieuNANOMETERS: return 2.54 * 10000000 / D;
      case ieuFEET: return 1.0 / 12 / D;
      case ieuYARDS: return 1.0 / 36 / D;
      case ieuMILES: return 1.0 / 63360 / D;
    }
    return 1.0;
  };
  SizeX = Size(DpiX()) * FScale;
  SizeY = Size(DpiY()) * FScale;
}

void TImagingVect::RecomputeUnitSizes() { ComputeUnitSizes(FUnitSizeX, FUnitSizeY, FMUnit); }

void TImagingVect::SetMUnit(TIEUnits Value) {
  FMUnit = Value;
  // The template follows the unit, so objects made from the template measure in it.
  FTemplate.RulerUnit = Value;
  RecomputeUnitSizes();
  RefreshMeasureHint();
}

void TImagingVect::SetScale(double Value) {
  FScale = Value;
  RecomputeUnitSizes();
  RefreshMeasureHint();
  Update();
}

void TImagingVect::SetFloatDigits(int32_t Value) {
  FFloatDigits = Value;
  RefreshMeasureHint();
}

void TImagingVect::SetFloatPrecision(int32_t Value) {
  FFloatPrecision = Value;
  RefreshMeasureHint();
}

void TImagingVect::SetDpiX(int32_t Value) {
  // The base class stores the DPI first, so RecomputeUnitSizes reads the new value.
  TImagingView::SetDpiX(Value);
  RecomputeUnitSizes();
  RefreshMeasureHint();
  Update();
}

void TImagingVect::SetDpiY(int32_t Value) {
  TImagingView::SetDpiY(Value);
  RecomputeUnitSizes();
  RefreshMeasureHint();
  Update();
}

void TImagingVect::SetDpi(int32_t X, int32_t Y) {
  TImagingView::SetDpi(X, Y);
  RecomputeUnitSizes();
  RefreshMeasureHint();
  Update();
}

void TImagingVect::SetMouseInteract(TIEMouseInteract Value) {
  CancelInteraction();
  TImagingView::SetMouseInteract(Value);
  // Any non-empty view interaction clears every vector interaction except the two measuring ones
  // and drag-to-create. An empty one leaves them as they are.
  if (!Value.Empty()) {
    uint64_t Bits = FVectInteract.Bits();
    const uint64_t Kept = (1u << vmiMeasureArea) | (1u << vmiMeasureLength) | (1u << vmiDragToCreate);
    Bits &= Kept;
    FVectInteract = TIEVectInteract::FromBits(Bits);
  }
}

// ---- Events ---------------------------------------------------------------------------------------------

void TImagingVect::DoVectorialChanged() {
  FObjectsChanged = true;
  FChanged = true;
  // Clearing this lets the next change raise the changing event again.
  FChangingRaised = false;
  if (OnVectorialChanged) OnVectorialChanged(this);
}

void TImagingVect::DoVectorialChanging() {
  // The event is raised only once until DoVectorialChanged clears the flag. It calls the
  // OnVectorialChanged handler.
  if (FChangingRaised) return;
  FChangingRaised = true;
  if (OnVectorialChanged) OnVectorialChanged(this);
}

void TImagingVect::DoObjectMoveResize(int32_t Hobj, int32_t Grip, int32_t& OffsetX, int32_t& OffsetY) {
  // The handler gets the offsets by reference and may change them.
  if (OnObjectMoveResize) OnObjectMoveResize(this, Hobj, Grip, OffsetX, OffsetY);
}
void TImagingVect::DoObjectClick(int32_t Hobj) {
  if (OnObjectClick) OnObjectClick(this, Hobj);
}
void TImagingVect::DoObjectDblClick(int32_t Hobj) {
  if (OnObjectDblClick) OnObjectDblClick(this, Hobj);
}
void TImagingVect::DoObjectOver(int32_t Hobj) {
  if (OnObjectOver) OnObjectOver(this, Hobj);
}
void TImagingVect::DoNewObject(int32_t Hobj) {
  if (OnNewObject) OnNewObject(this, Hobj);
}
void TImagingVect::DoUserSelectObject(int32_t Hobj) {
  if (OnUserSelectObject) OnUserSelectObject(this, Hobj);
}
void TImagingVect::DoUserDeselectObject(int32_t Hobj) {
  if (OnUserDeselectObject) OnUserDeselectObject(this, Hobj);
}

}  // namespace zv
