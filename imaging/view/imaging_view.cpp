// TImagingView: construction and destruction, the layer list and current bitmap, the components and the
// events copied into them, the locks, Update, and the messages from I/O threads.
#include "imaging/view/imaging_view.h"

#include <algorithm>
#include <utility>

#include "imaging/core/bitmap.h"
#include "imaging/core/mask.h"
#include "imaging/io/acquisition.h"
#include "imaging/io/imaging_io.h"
#include "imaging/proc/imaging_proc.h"
#include "platform/forms.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/windows.h"

namespace zv {

// Implements an image view control that keeps a stack of layers, each holding a bitmap, and
// mirrors the current layer's bitmap in FIEBitmap and, when its pixels sit in a TBitmap, that
// TBitmap in FLegacyTBitmap. Every change to layers or the current bitmap writes FIEBitmap back
// into its layer, calls CallChangeCallbacks so the lazily created IO and Proc components follow,
// and then calls Update. A counter taken by LockUpdate and released by UnlockUpdate can hold
// Update off. Event handlers set on the view are copied into each component when it is created and
// again by every setter. Dispatch turns posted messages and window messages into refreshes and
// events.
TImagingViewGlobals ImagingViewGlobals;

// The resource names of cursors 1778 to 1814. "1795" to "1808" are names made of digits, not numbers.
const char* const IEViewCursorNames[IEViewCursorCount] = {
    "ZOOMMENO", "ZOOMPIU", "CROCE",   "GOMMA",   "MANO",    "PENNA",   "CROCE1",  "CROCE3", "MOVE2", "MOVEY",
    "MOVE1",    "MOVEX",   "MOVE",    "CROCE3+", "CROCE3-", "CROCE2",  "CROCE2+", "CROCE2-", "CROCE2-", "1795",
    "1796",     "1797",    "1798",    "1799",    "1800",    "1801",    "1802",    "1803",   "1803",  "1805",
    "1806",     "1807",    "1808",    "ROT1",    "ROT2",    "ROT3",    "ROT4"};

// Loads each named cursor resource into the screen's cursor table at IEFirstViewCursor + i, so a
// cursor's number and its position in IEViewCursorNames stay in step; without a Screen nothing is
// registered.
void RegisterViewCursors() {
  if (Screen == nullptr) return;
  for (int i = 0; i < IEViewCursorCount; ++i)
    Screen->SetCursors(TCursor(IEFirstViewCursor + i), LoadCursor(nullptr, IEViewCursorNames[i]));
}

namespace {

// Frees a bitmap and, when its pixels live in a TBitmap that it does not own, that TBitmap too.
void FreeBitmapAndPicture(TIEBitmap* Bitmap) {
  if (Bitmap == nullptr) return;
  // Wrapped is read while Bitmap is still alive. The bitmap's image is freed before the TBitmap it
  // wraps is deleted, and the bitmap itself goes last. Deleting a null Wrapped does nothing.
  TBitmap* Wrapped = Bitmap->ExternalTBitmap() ? Bitmap->VclBitmap() : nullptr;
  if (Wrapped != nullptr) Bitmap->FreeImage(true);
  delete Wrapped;
  delete Bitmap;
}

}  // namespace

// ---- Life -------------------------------------------------------------------------------------------

TImagingView::TImagingView(TComponent* AOwner) : TIEView(AOwner) {
  // Nothing below may refresh before the view is complete.
  LockUpdate();
  FHasOwner = AOwner != nullptr;

  FLegacyBitmap = true;
  // The 24-bit TBitmap starts at the control's size at this moment, before SetBounds below gives
  // the control its 105 by 105 default.
  auto Legacy = std::make_unique<TBitmap>();
  Legacy->SetPixelFormat(pf24bit);
  Legacy->SetSize(Width(), Height());

  // The first layer owns the initial bitmap, and through it the legacy TBitmap.
  auto Initial = std::make_unique<TIEBitmap>();
  Initial->WrapTBitmap(Legacy.get(), false);
  // The unique_ptr lets go only after the wrap succeeded; from here the TBitmap is reached through
  // FLegacyTBitmap and freed with the layer's bitmap.
  FLegacyTBitmap = Legacy.release();
  FIEBitmap = Initial.get();
  FImageWidth = FIEBitmap->GetWidth();
  FImageHeight = FIEBitmap->GetHeight();
  // Ownership of Initial passes to the layer, while FIEBitmap keeps a second, non-owning pointer
  // to the same bitmap.
  auto First = std::make_unique<TIELayer>(this, true, Initial.release(), true);
  First->ShowBox = false;
  First->Locked = true;
  FLayers.push_back(std::move(First));
  FLayersCurrent = 0;

  FSelectionOptions = {iesoAnimated, iesoSizeable, iesoMoveable, iesoCanScroll};
  FZoomFilter = rfNone;
  FRestoreZoomFilter = rfNone;
  FDelayZoomFilter = false;
  FBackBufferDirty = true;
  FMouseInteract = {};
  FLockPaint = 0;
  RegisterViewCursors();

  FShownCursor = IEDefaultViewCursor;
  FScrollBars = ssBoth;
  FZoomX = FZoomY = 100;
  // This goes through the overridden SetBounds. While reading, loading or designing, that resizes
  // the bitmap to the control and clears it, and the Update it triggers is held off by the lock.
  SetBounds(Left(), Top(), 105, 105);
  FCenter = true;
  FDoubleBuffer = true;
  SetDpi(ImagingViewGlobals.DefaultDpiX, ImagingViewGlobals.DefaultDpiY);

  // Creates the first entry of FPolygons. Outside the designer it draws on the control's canvas,
  // and it is hidden just below.
  CreateSelectionPolygon(clBlack, clWhite, true, true);
  if (!ComponentState().Contains(csDesigning)) {
    // The back buffer the painting renders into.
    FBackBuffer = std::make_unique<TIEBitmap>();
    FBackBuffer->Allocate(10, 10, ie24RGB);
    FBackBuffer->SetLocation(ieTBitmap);
    SelectionPolygon()->Visible = false;
  }

  FSelectionBase = iesbClientArea;
  FBackgroundStyle = iebsSolid;
  FMaskDepth = 1;
  FMaskValue = 1;
  FMask = std::make_unique<TIEMask>();
  // The mask starts at the bitmap's size, so UpdateBody only resizes it when the bitmap's size
  // later changes.
  FMask->Allocate(FIEBitmap->GetWidth(), FIEBitmap->GetHeight(), FMaskDepth);

  FEnableAlphaChannel = true;
  FAutoStretch = false;
  FAutoShrink = false;
  FDrawVersion = false;

  // Releases the lock taken at the top. Reaching zero runs Update once, before the wallpaper and
  // the dotted pen below exist.
  UnlockUpdate();

  FWallPaper = std::make_unique<TPicture>();
  FWallPaperStyle = iewoNormal;
  FEnableInteractionHints = true;
  FDottedPen = std::make_unique<TPen>();
  FDottedPen->SetStyle(psDot);
  // With pmNot, drawing the same dotted outline twice inverts the pixels back, so an outline can
  // be erased by drawing it again.
  FDottedPen->SetMode(pmNot);
  FDottedPen->SetWidth(1);
}

TImagingView::~TImagingView() {
  SetNavigator(nullptr, 0);
  // Writes FIEBitmap back into the current layer, so clearing FLayers below frees the bitmap
  // actually in use.
  SyncLayers();
  // The components work on the layers' bitmaps, so they go first. Each one unregisters its callback
  // on the way out, while the callback list still exists.
  if (TImagingIO* IOComponent = std::exchange(FIO, nullptr)) delete IOComponent;
  if (TImagingProc* ProcComponent = std::exchange(FProc, nullptr)) delete ProcComponent;
  FTransitions.reset();
  FBackBuffer.reset();
  FShadingBitmap.reset();
  FPolygons.clear();
  FMask.reset();
  // Each layer frees the bitmap it owns together with its TBitmap; the references go with them.
  FLayers.clear();
  FIEBitmap = nullptr;
  FLegacyTBitmap = nullptr;
  FSelectionStack.clear();
  FDottedPen.reset();
  FWallPaper.reset();
  delete std::exchange(FRenderMaps, nullptr);
}

void TImagingView::Notification(TComponent* AComponent, TOperation Operation) {
  TIEView::Notification(AComponent, Operation);
  // Only removals matter; the base class has already handled the notification.
  if (Operation != opRemove) return;
  // A component freed by someone else must not be freed again, nor get events.
  if (AComponent == FIO) FIO = nullptr;
  if (AComponent == FProc) FProc = nullptr;
  if (AComponent == FNavigator) FNavigator = nullptr;
}

// ---- Components -------------------------------------------------------------------------------------

TImagingIO* TImagingView::IO() {
  // The component is created on first use, owned by the view, and takes the view's current
  // handlers. Handlers set later reach it through the setters below.
  if (FIO == nullptr) {
    auto* Component = new TImagingIO(this);
    Component->SetAttachedImaging(this);
    Component->OnProgress = FOnProgress;
    Component->OnFinishWork = FOnFinishWork;
    FIO = Component;
  }
  return FIO;
}

TImagingProc* TImagingView::Proc() {
  // Same lazy creation as IO(). Only this component also receives OnSaveUndo.
  if (FProc == nullptr) {
    auto* Component = new TImagingProc(this);
    Component->SetAttachedImaging(this);
    Component->OnProgress = FOnProgress;
    Component->OnFinishWork = FOnFinishWork;
    Component->OnSaveUndo = FOnSaveUndo;
    FProc = Component;
  }
  return FProc;
}

void TImagingView::SetOnProgress(TIEProgressEvent Value) {
  // The view keeps its own copy, so a handler set before IO() or Proc() is first called still
  // reaches the component when it is created.
  FOnProgress = std::move(Value);
  if (FIO != nullptr) FIO->OnProgress = FOnProgress;
  if (FProc != nullptr) FProc->OnProgress = FOnProgress;
}

void TImagingView::SetOnFinishWork(TNotifyEvent Value) {
  FOnFinishWork = std::move(Value);
  if (FIO != nullptr) FIO->OnFinishWork = FOnFinishWork;
  if (FProc != nullptr) FProc->OnFinishWork = FOnFinishWork;
}

void TImagingView::SetOnSaveUndo(TIESaveUndoEvent Value) {
  FOnSaveUndo = std::move(Value);
  if (FProc != nullptr) FProc->OnSaveUndo = FOnSaveUndo;
}

// ---- Overrides of TIEView -------------------------------------------------------------------------------

void TImagingView::SetBackground(TColor Value) {
  // While designing, Update returns at once. The bitmap is therefore filled with the new color
  // first and painted directly at the end.
  TIEView::SetBackground(Value);
  const bool Designing = ComponentState().Contains(csDesigning);
  if (Designing) ClearToBackground();
  FUpdateReason = 4;
  Update();
  DoImageChange();
  if (Designing) Paint();
}

TBitmap* TImagingView::GetTBitmap() { return FLegacyTBitmap; }

TIEBitmap* TImagingView::GetIEBitmap() { return FIEBitmap; }

TIEBitmap* TImagingView::GetAlphaChannel() { return FIEBitmap->GetAlphaChannel(); }

bool TImagingView::HasAlphaChannel() { return FIEBitmap->HasAlphaChannel(); }

void TImagingView::RemoveAlphaChannel(bool Merge) { FIEBitmap->RemoveAlphaChannel(Merge, Background()); }

// Locks nest: after two calls, the first UnlockUpdate returns 1 without refreshing and the second
// returns 0 and runs Update.
void TImagingView::LockUpdate() { ++FUpdateLocked; }

// Calling this with no lock held still runs Update.
int32_t TImagingView::UnlockUpdate() {
  if (FUpdateLocked > 0) --FUpdateLocked;
  if (FUpdateLocked == 0) Update();
  return FUpdateLocked;
}

// Lowers the count without refreshing, even at zero; the caller must run Update itself when it
// needs one.
int32_t TImagingView::UnlockUpdateEx() {
  if (FUpdateLocked > 0) --FUpdateLocked;
  return FUpdateLocked;
}

// FLockPaint works the same way and also decides whether ClearPolygon repaints at once.
int32_t TImagingView::UnlockPaint() {
  if (FLockPaint > 0) --FLockPaint;
  if (FLockPaint == 0) Update();
  return FLockPaint;
}

int32_t TImagingView::UnlockPaintNoUpdate() {
  if (FLockPaint > 0) --FLockPaint;
  return FLockPaint;
}

void TImagingView::DoImageChange() {
  TIEView::DoImageChange();
  if (OnImageChange) OnImageChange(this);
}

// ---- Update ---------------------------------------------------------------------------------------------

void TImagingView::Update() {
  // A held lock, the designer, or any component state except an empty one or exactly
  // {csFreeNotification} skips the refresh. FUpdateReason then stays set for the next run.
  if (FUpdateLocked > 0) return;
  const TComponentState State = ComponentState();
  if (State.Contains(csDesigning)) return;
  // Loading, reading, writing, destroying and the like: the refresh waits for the state to end.
  if (!State.Empty() && State != TComponentState{csFreeNotification}) return;
  // While this is set, a WM_SIZE raised during the refresh (for instance by scroll bars appearing)
  // does not start a nested Update.
  FUpdateRunning = true;
  // Also when the body raises, so that the next Update is not blocked.
  struct TUpdateExit {
    TImagingView* View;
    ~TUpdateExit() {
      View->FUpdateReason = 0;
      View->FUpdateRunning = false;
    }
  } Exit{this};
  UpdateBody();
  UpdateNavigator();
}

void TImagingView::UpdateBody() {
  // With FLayerToRender at -1, every layer drops its cached mask alpha; otherwise only that one
  // layer does. The value is then reset to -1, so the next update covers all layers again.
  for (size_t i = 0; i < FLayers.size(); ++i)
    if (FLayerToRender == -1 || int32_t(i) == FLayerToRender) FLayers[i]->CachedMaskAlpha.reset();
  FLayerToRender = -1;

  // The bitmap must be written back and re-wrapped before its size is read below.
  SyncLayers();
  // Auto zoom is skipped for a zero-sized image, which would leave nothing to fit.
  if ((FAutoFit || FAutoStretch || FAutoShrink) && FImageWidth != 0 && FImageHeight != 0) AutoZoomStep();

  const int32_t W = FIEBitmap->GetWidth();
  const int32_t H = FIEBitmap->GetHeight();
  // The mask and alpha are checked only when the bitmap's size differs from the last Update.
  if (W != FLastBitmapWidth || H != FLastBitmapHeight) {
    FLastBitmapWidth = W;
    FLastBitmapHeight = H;
    if (FMask->Width() != W || FMask->Height() != H) {
      // With a live selection, the mask is resized keeping its content and its fullness and
      // bounding box are recomputed. Without one, it is allocated anew at the new size. For
      // example, a bitmap growing from 100x80 to 200x80 keeps a selected region but resets an
      // unused mask.
      if (FSelectionExists) {
        FMask->Resize(W, H);
        FMask->CheckFull();
        FMask->RecalcBoundingBox();
      } else {
        FMask->Allocate(W, H, FMaskDepth);
      }
    }
    if (FIEBitmap->HasAlphaChannel()) {
      TIEBitmap* Alpha = FIEBitmap->GetAlphaChannel();
      // An alpha channel of the wrong size is replaced by an 8-bit gray plane filled with 255, so
      // its previous content is lost.
      if (Alpha->GetWidth() != W || Alpha->GetHeight() != H) {
        Alpha->Allocate(W, H, ie8g);
        Alpha->Fill(255);
      }
    }
  }

  // A view without a window (the hidden work area) stops here: nothing to lay out or paint.
  if (!HandleAllocated()) return;
  if (!ComponentState().Contains(csDesigning) && HasParentWindow()) UpdateScrollBars();
  CalcViewExtents();
  // Both flags make the next paint rebuild the back buffer and cover the whole area rather than a
  // part.
  FBackBufferDirty = true;
  FFullRepaintDue = true;
  if (HasParentWindow() && !FSuppressInvalidate) Invalidate();
}

void TImagingView::RefreshAfterResize() {
  // A running transition is stopped because the view's size it drew for no longer holds.
  if (FTransitions) FTransitions->Stop();
  FUpdateReason = 4;
  Update();
}

// ---- Storage ----------------------------------------------------------------------------------------------

void TImagingView::FollowLegacyTBitmap() {
  // FLegacyTBitmap follows the current bitmap only while that bitmap stores its pixels in a
  // TBitmap; for any other location it is null.
  FLegacyTBitmap = FIEBitmap != nullptr && FIEBitmap->Location() == ieTBitmap ? FIEBitmap->VclBitmap() : nullptr;
}

void TImagingView::SyncLayers() {
  // A TBitmap changed directly (size, format) is taken over.
  if (FLegacyTBitmap != nullptr && FIEBitmap != nullptr) FIEBitmap->WrapTBitmap(FLegacyTBitmap, false);
  if (TIELayer* Layer = CurrentLayer()) Layer->Bitmap = FIEBitmap;
  // The image size comes from the first layer, not the current one, so switching layers does not
  // change FImageWidth or FImageHeight.
  if (!FLayers.empty() && FLayers.front()->Bitmap != nullptr) {
    FImageWidth = FLayers.front()->Bitmap->GetWidth();
    FImageHeight = FLayers.front()->Bitmap->GetHeight();
  }
}

// A null Bitmap gives the layer a fresh, empty bitmap that it owns; this branch does not run
// Update. A non-null Bitmap stays owned by the caller (OwnsBitmap is false), so it must outlive
// its time in the layer. A bitmap the layer owned is freed in both cases.
void TImagingView::AttachIEBitmap(TIEBitmap* Bitmap) {
  TIELayer* Layer = CurrentLayer();
  if (Layer == nullptr) return;
  // Attaching the current bitmap again is a no-op; otherwise it could be freed below while still
  // in use.
  if (Bitmap == FIEBitmap) return;
  TIEBitmap* Previous = FIEBitmap;
  const bool OwnedPrevious = Layer->OwnsBitmap && Layer->Bitmap == Previous;
  if (Bitmap == nullptr) {
    Layer->OwnsBitmap = true;
    FIEBitmap = new TIEBitmap();
    FLegacyTBitmap = nullptr;
    Layer->Bitmap = FIEBitmap;
    // A bitmap the layer owned would be lost here, and the components would go on working on it: it is
    // freed, and they are told to follow.
    if (OwnedPrevious) {
      FreeBitmapAndPicture(Previous);
      CallChangeCallbacks();
    }
    return;
  }
  if (OwnedPrevious) FreeBitmapAndPicture(Previous);
  Layer->Bitmap = Bitmap;
  Layer->OwnsBitmap = false;
  FIEBitmap = Bitmap;
  FollowLegacyTBitmap();
  CallChangeCallbacks();
  Update();
}

void TImagingView::ClearToBackground() {
  // The Background color is converted to double as the fill value. The alpha channel is then
  // dropped without merging.
  FIEBitmap->Fill(double(Background()));
  FIEBitmap->RemoveAlphaChannel(false, Background());
  Update();
}

void TImagingView::ClearImage() {
  if (FTransitions) FTransitions->Stop();
  // A 1 by 1 bitmap is what IsEmpty treats as empty.
  FIEBitmap->SetWidth(1);
  FIEBitmap->SetHeight(1);
  ClearToBackground();
}

void TImagingView::Assign(TPersistent* Source) {
  // Assigning null clears the image to the background and keeps its size.
  if (Source == nullptr) {
    ClearToBackground();
    return;
  }
  if (auto* View = dynamic_cast<TImagingView*>(Source)) {
    if (View == this) return;
    // From another view, the pixels, background and DPI are copied. FBackground is set directly,
    // so SetBackground's own refresh does not run. Assigning the view to itself is ignored.
    FIEBitmap->Assign(View->GetIEBitmap());
    FBackground = View->Background();
    SetDpi(View->DpiX(), View->DpiY());
    Update();
    DoImageChange();
    return;
  }
  if (auto* Picture = dynamic_cast<TBitmap*>(Source)) {
    FIEBitmap->CopyFromTBitmap(Picture);
    const TIEPixelFormat Format = FIEBitmap->GetPixelFormat();
    // Pixel formats other than ie1g and ie24RGB become 24-bit. Sources of any other type are
    // ignored.
    if (Format != ie1g && Format != ie24RGB) FIEBitmap->SetPixelFormat(ie24RGB);
    Update();
    DoImageChange();
  }
}

void TImagingView::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  TIEView::SetBounds(ALeft, ATop, AWidth, AHeight);
  const TComponentState State = ComponentState();
  if (State.Contains(csReading) || State.Contains(csLoading) || State.Contains(csDesigning)) {
    // The form designer shows the control's area as its image.
    FIEBitmap->SetWidth(Width());
    FIEBitmap->SetHeight(Height());
    ClearToBackground();
  }
}

// Both sides must be under 2: after ClearImage (1x1) this is true, but a 1x500 bitmap is not
// empty.
bool TImagingView::IsEmpty() { return FIEBitmap->GetWidth() < 2 && FIEBitmap->GetHeight() < 2; }

void TImagingView::SetLegacyBitmap(bool Value) {
  if (Value == FLegacyBitmap) return;
  // Switching moves where the bitmap stores its pixels. FLegacyTBitmap is null outside the TBitmap
  // mode and points to the bitmap's TBitmap inside it.
  if (!Value) {
    // The bitmap takes its TBitmap back as its own and moves the pixels out of it.
    FIEBitmap->SetExternalTBitmap(false);
    FIEBitmap->SetLocation(ieTempFile);
    FLegacyTBitmap = nullptr;
  } else {
    FIEBitmap->SetLocation(ieTBitmap);
    // The view, through the layer, now answers for that TBitmap.
    FIEBitmap->SetExternalTBitmap(true);
    FLegacyTBitmap = FIEBitmap->VclBitmap();
  }
  FLegacyBitmap = Value;
  CallChangeCallbacks();
  Update();
}

// ---- Layers ---------------------------------------------------------------------------------------------------

TIELayer* TImagingView::GetLayer(int32_t Index) const {
  // The index is checked against LayersCount, and the message carries the offending index.
  if (Index < 0 || Index >= LayersCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FLayers[size_t(Index)].get();
}

TIELayer* TImagingView::CurrentLayer() const {
  // Returns null for an index out of range, such as the -1 that RemoveLayer sets to force a
  // switch.
  if (FLayersCurrent < 0 || FLayersCurrent >= LayersCount()) return nullptr;
  return FLayers[size_t(FLayersCurrent)].get();
}

void TImagingView::SetLayersCurrent(int32_t Index) {
  // Invalid indices and the current index are ignored, so re-selecting the current layer does not
  // reload FIEBitmap.
  if (Index < 0 || Index >= LayersCount() || Index == FLayersCurrent) return;
  // A selection follows the switch, placed again by the two layers' positions.
  bool Pushed = false;
  if (TIELayer* Layer = CurrentLayer()) {
    Layer->Bitmap = FIEBitmap;
    if (FSelectionExists) {
      PushSelection();
      Pushed = true;
    }
  }
  FLayersCurrent = Index;
  if (FSkipUnselectable)
    while (FLayersCurrent > 0 && !FLayers[size_t(FLayersCurrent)]->Selectable) --FLayersCurrent;
  FIEBitmap = FLayers[size_t(FLayersCurrent)]->Bitmap;
  FollowLegacyTBitmap();
  if (Pushed) PopSelection(true, 2);
  CallChangeCallbacks();
  Update();
}

int32_t TImagingView::AddLayer() {
  // The new layer goes on top and becomes current; ClearToBackground then clears whatever bitmap
  // SetLayersCurrent loaded from it.
  FLayers.push_back(std::make_unique<TIELayer>(this, false, FIEBitmap));
  const int32_t Index = LayersCount() - 1;
  SetLayersCurrent(Index);
  ClearToBackground();
  return Index;
}

void TImagingView::RemoveLayer(int32_t Index) {
  // The last remaining layer can never be removed.
  if (LayersCount() < 2 || Index < 0 || Index >= LayersCount()) return;
  TIELayer* Current = CurrentLayer();
  if (Current != nullptr) Current->Bitmap = FIEBitmap;
  // A mask layer belongs to the layer right below it and goes with it.
  if (Index + 1 < LayersCount() && FLayers[size_t(Index) + 1]->IsMask) FLayers.erase(FLayers.begin() + Index + 1);
  FLayers.erase(FLayers.begin() + Index);
  // The same layer stays current at its new index; when it went, the layer now at Index (or the top one).
  int32_t Next = -1;
  // Finds the previously current layer by pointer, because erasing shifts every later index down
  // by one or two.
  for (size_t i = 0; i < FLayers.size(); ++i)
    if (FLayers[i].get() == Current) Next = int32_t(i);
  if (Next < 0) {
    Next = std::min(Index, LayersCount() - 1);
    // The current bitmap went with its layer.
    FIEBitmap = nullptr;
    FLegacyTBitmap = nullptr;
  }
  // Returns only when the same layer kept the same index. Example: with layers 0 to 3, current 3,
  // removing 1 finds the current layer at 2, so the switch below runs.
  if (Next == FLayersCurrent && FIEBitmap != nullptr) return;
  // Setting -1 defeats SetLayersCurrent's same-index check and makes CurrentLayer null there, so
  // nothing is written into a removed layer and no selection is pushed. Example: removing current
  // layer 2 of 0 to 3 gives Next = 2, the layer that was 3.
  FLayersCurrent = -1;
  SetLayersCurrent(Next);
}

void TImagingView::ResetLayers() {
  if (TIELayer* Layer = CurrentLayer()) Layer->Bitmap = FIEBitmap;
  TIEBitmap* Previous = FIEBitmap;
  // Only layer 0 survives. Previous is kept to tell whether the components must be told about a
  // new bitmap.
  FLayers.erase(FLayers.begin() + 1, FLayers.end());
  FLayersCurrent = 0;
  TIELayer* First = FLayers.front().get();
  FIEBitmap = First->Bitmap;
  FollowLegacyTBitmap();
  First->Reset();
  First->ShowBox = false;
  First->Locked = true;
  // The components must not keep the bitmap of a layer that went.
  if (FIEBitmap != Previous) CallChangeCallbacks();
  ClearToBackground();
}

void TImagingView::DoLayerNotify(int32_t Layer, TIELayerEvent Event) {
  // The selection base is swapped for the handler's duration; the guard swaps it back even if the
  // handler raises, since two swaps restore it.
  SwapSelectionBase();
  struct TSwapBack {
    TImagingView* View;
    ~TSwapBack() { View->SwapSelectionBase(); }
  } SwapBack{this};
  if (OnLayerNotify) OnLayerNotify(this, Layer, Event);
}

// ---- Selection ------------------------------------------------------------------------------------------------

void TImagingView::CreateSelectionPolygon(TColor Color1, TColor Color2, bool Sizeable, bool Animated) {
  auto Polygon = std::make_unique<TIEViewPolygon>();
  Polygon->Color1 = Color1;
  Polygon->Color2 = Color2;
  Polygon->Sizeable = Sizeable;
  Polygon->Animated = Animated;
  // In the designer the polygon gets no canvas to draw on.
  Polygon->Canvas = ComponentState().Contains(csDesigning) ? nullptr : Canvas();
  Polygon->Visible = true;
  FPolygons.push_back(std::move(Polygon));
}

const TPoint* TImagingView::GetSelectionPoints() const {
  const TIEViewPolygon* Polygon = SelectionPolygon();
  // An empty polygon gives null rather than a pointer to no points.
  return Polygon != nullptr && Polygon->Count > 0 ? Polygon->Points.data() : nullptr;
}

int32_t TImagingView::GetSelectionPointCount() const {
  const TIEViewPolygon* Polygon = SelectionPolygon();
  return Polygon != nullptr ? Polygon->Count : 0;
}

void TImagingView::AddPolygonPoint(TPoint P) {
  TIEViewPolygon* Polygon = SelectionPolygon();
  if (Polygon == nullptr) return;
  // Storage grows by doubling, starting at one slot: sizes go 0, 1, 2, 4, 8.
  if (Polygon->Count >= int32_t(Polygon->Points.size()))
    Polygon->Points.resize(size_t(std::max<int64_t>(2 * int64_t(Polygon->Points.size()), Polygon->Count + 1)));
  Polygon->Points[size_t(Polygon->Count++)] = P;
  // The first point alone sets no box. The second sets it from both points, and each later point
  // only widens it.
  if (Polygon->Count == 2) {
    const TPoint A = Polygon->Points[0];
    Polygon->BoxX1 = std::min(A.X, P.X);
    Polygon->BoxY1 = std::min(A.Y, P.Y);
    Polygon->BoxX2 = std::max(A.X, P.X);
    Polygon->BoxY2 = std::max(A.Y, P.Y);
  } else if (Polygon->Count > 2) {
    Polygon->BoxX1 = std::min(Polygon->BoxX1, P.X);
    Polygon->BoxY1 = std::min(Polygon->BoxY1, P.Y);
    Polygon->BoxX2 = std::max(Polygon->BoxX2, P.X);
    Polygon->BoxY2 = std::max(Polygon->BoxY2, P.Y);
  }
  FSelectionExists = true;
}

void TImagingView::AddPolygonSeparator() {
  TIEViewPolygon* Polygon = SelectionPolygon();
  if (Polygon == nullptr) return;
  // Only X is compared, and a separator is never added twice in a row; one is still allowed as the
  // very first entry.
  if (Polygon->Count > 0 && Polygon->Points[size_t(Polygon->Count) - 1].X == IEPolygonSeparator) return;
  if (Polygon->Count >= int32_t(Polygon->Points.size()))
    Polygon->Points.resize(size_t(std::max<int64_t>(2 * int64_t(Polygon->Points.size()), Polygon->Count + 1)));
  Polygon->Points[size_t(Polygon->Count++)] = TPoint(IEPolygonSeparator, IEPolygonSeparator);
}

void TImagingView::ClearPolygon() {
  TIEViewPolygon* Polygon = SelectionPolygon();
  if (Polygon == nullptr) return;
  // The storage is released, but the bounding box and FSelectionExists are left as they were.
  Polygon->Points.clear();
  Polygon->Points.shrink_to_fit();
  Polygon->Count = 0;
  if (FLockPaint == 0) Paint();
}

void TImagingView::PolygonToMask() {
  const TIEViewPolygon* Polygon = SelectionPolygon();
  if (Polygon == nullptr) return;
  FMask->FillPolygons(FMaskValue, Polygon->Points.data(), Polygon->Count);
  // A polygon that encloses no mask pixel ends the selection and clears the polygon.
  if (FMask->IsEmpty()) {
    FSelectionExists = false;
    ClearPolygon();
  }
}

void TImagingView::SwapSelectionBase() { std::swap(FSelectionBase, FSavedSelectionBase); }

void TImagingView::SetSelectionOptions(TIESelectionOptions Value) {
  FSelectionOptions = Value;
  if (TIEViewPolygon* Polygon = SelectionPolygon()) {
    Polygon->Animated = Value.Contains(iesoAnimated);
    Polygon->Sizeable = Value.Contains(iesoSizeable);
  }
  FUpdateReason = 3;
  Update();
}

// ---- Drawing area --------------------------------------------------------------------------------------------

bool TImagingView::HasParentWindow() { return GetParentForm(this) != nullptr || ParentWindow() != nullptr; }

// Without a window, the drawing area is taken as 50 by 50.
int32_t TImagingView::ViewWidth() { return HasParentWindow() && HandleAllocated() ? ClientWidth() : 50; }

int32_t TImagingView::ViewHeight() { return HasParentWindow() && HandleAllocated() ? ClientHeight() : 50; }

// ---- Properties ---------------------------------------------------------------------------------------------

void TImagingView::SetZoomFilter(TResampleFilter Value) {
  // The value to restore is always recorded, even when the active filter already matches and no
  // Update runs.
  FRestoreZoomFilter = Value;
  if (Value == FZoomFilter) return;
  FZoomFilter = Value;
  Update();
}

void TImagingView::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  if (HandleAllocated()) {
    // Hides every bar the new style leaves out; ssHorizontal, for example, hides the vertical bar.
    if (Value != ssVertical && Value != ssBoth) ShowScrollBarEx(Handle(), SB_VERT, false, FFlatScrollBars);
    if (Value != ssHorizontal && Value != ssBoth) ShowScrollBarEx(Handle(), SB_HORZ, false, FFlatScrollBars);
  }
  FUpdateReason = 4;
  Update();
}

void TImagingView::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  FUpdateReason = 1;
  Update();
}

void TImagingView::SetAutoFit(bool Value) {
  // These setters refresh on every call, even when the value did not change.
  FAutoFit = Value;
  Update();
}

void TImagingView::SetAutoStretch(bool Value) {
  FAutoStretch = Value;
  Update();
}

void TImagingView::SetAutoShrink(bool Value) {
  FAutoShrink = Value;
  Update();
}



void TImagingView::SetBackgroundStyle(TIEBackgroundStyle Value) {
  FBackgroundStyle = Value;
  Invalidate();
  FUpdateReason = 4;
  Update();
}

void TImagingView::SetWallPaper(TPicture* Value) {
  // The picture is created on demand if it does not exist yet.
  if (!FWallPaper) FWallPaper = std::make_unique<TPicture>();
  FWallPaper->Assign(Value);
  FUpdateReason = 4;
  Update();
}

void TImagingView::SetWallPaperStyle(TIEWallPaperStyle Value) {
  if (Value == FWallPaperStyle) return;
  FWallPaperStyle = Value;
  FUpdateReason = 4;
  Update();
}

void TImagingView::SetEnableAlphaChannel(bool Value) {
  FEnableAlphaChannel = Value;
  Update();
}

void TImagingView::SetCursor(TCursor Value) {
  // The handler runs before anything changes. The cursor is then recorded, set on the control, and
  // applied at once from the screen's table.
  if (OnSetCursor) OnSetCursor(this, Value);
  FRememberedCursor = Value;
  TControl::SetCursor(Value);
  FShownCursor = Value;
  if (Screen != nullptr) zv::SetCursor(Screen->Cursors(Value));
}

// ---- Messages --------------------------------------------------------------------------------------------------

TIEDirectShow* TImagingView::PostedVideoWrapper(LPARAM Wrapper) const {
  // Only an existing DirectShow wrapper is looked at, none is created. The posted LParam must
  // equal its address, or null is returned.
  TIEDirectShow* Video = FIO != nullptr ? FIO->DirectShowIfCreated() : nullptr;
  return Video != nullptr && reinterpret_cast<LPARAM>(Video) == Wrapper ? Video : nullptr;
}

void TImagingView::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case IEMsgImageChanged:
      Update();
      DoImageChange();
      return;
    case IEMsgNewFrame:
      // Only the wrapper of the view's own component: the message may outlive another one.
      if (TIEDirectShow* Video = PostedVideoWrapper(Message.LParam); Video != nullptr) {
        // NewFrameReady is 0 while the handler runs and set back to 1 after it.
        Video->NewFrameReady = 0;
        if (Video->HasGraph() && OnDShowNewFrame) OnDShowNewFrame(this);
        Video->NewFrameReady = 1;
      }
      return;
    case IEMsgGraphEvent:
      if (TIEDirectShow* Video = PostedVideoWrapper(Message.LParam);
          Video != nullptr && Video->HasGraph() && OnDShowEvent)
        OnDShowEvent(this);
      return;
    case IEMsgProgress:
      // WParam carries the progress value as an int.
      if (FOnProgress) FOnProgress(this, int(Message.WParam));
      return;
    case IEMsgFinishWork:
      if (FOnFinishWork) FOnFinishWork(this);
      return;
    case WM_ERASEBKGND:
      // Painting covers the whole client area.
      Message.Result = 0;
      return;
    case WM_SIZE:
      TIEView::Dispatch(Message);
      if (!FUpdateRunning) RefreshAfterResize();
      return;
    case WM_HSCROLL:
      TIEView::Dispatch(Message);
      DoHScrollAction(LOWORD(Message.WParam), HIWORD(Message.WParam));
      return;
    case WM_VSCROLL:
      TIEView::Dispatch(Message);
      DoVScrollAction(LOWORD(Message.WParam), HIWORD(Message.WParam));
      return;
    case WM_MOUSEWHEEL: {
      TIEView::Dispatch(Message);
      // The wheel message carries screen coordinates; they are turned into client ones when a
      // window exists. A negative GetKeyState means Ctrl is down.
      POINT P{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      if (HandleAllocated()) zv::ScreenToClient(Handle(), &P);
      DoMouseWheelAction(GET_WHEEL_DELTA_WPARAM(Message.WParam), P.X, P.Y, GetKeyState(VK_CONTROL) < 0);
      Message.Result = 1;
      return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TIEView::Dispatch(Message);
      Invalidate();
      return;
    case CM_WANTSPECIALKEY: {
      TIEView::Dispatch(Message);
      bool Handled = false;
      // The low 16 bits of WParam are the character code; a handler that sets Handled claims the
      // key by setting Result to 1.
      const uint16_t CharCode = uint16_t(Message.WParam & 0xFFFF);
      if (OnSpecialKey) OnSpecialKey(this, CharCode, KeyDataToShiftState(int32_t(Message.LParam)), Handled);
      if (Handled) Message.Result = 1;
      return;
    }
    case CN_KEYDOWN:
    case WM_SYSKEYDOWN:
    case CN_KEYUP:
    case WM_SYSKEYUP: {
      TIEView::Dispatch(Message);
      // Only CN_KEYDOWN and WM_SYSKEYDOWN count as presses; the two key-up messages pass false.
      const bool Down = Message.Msg == CN_KEYDOWN || Message.Msg == WM_SYSKEYDOWN;
      if (OnVirtualKey) OnVirtualKey(this, uint16_t(Message.WParam & 0xFFFF), int32_t(Message.LParam), Down);
      return;
    }
    case WM_LBUTTONDBLCLK:
      // The press of the double click adds its point first; closing the polygon drops it again.
      TIEView::Dispatch(Message);
      // The Shift bit of the click's key state is passed on to the closing.
      CloseSelectionOnDoubleClick((Message.WParam & MK_SHIFT) != 0);
      return;
    default:
      TIEView::Dispatch(Message);
      return;
  }
}

const TPropList& TImagingView::PublishedProps() const {
  // The list is built once, on the first call, extending the base class's list with this view's
  // name, getter and setter pairs.
  static const TPropList List =
      TPublisher<TImagingView>(TIEView::PublishedProps())
          .Property("LegacyBitmap", &TImagingView::LegacyBitmap, &TImagingView::SetLegacyBitmap)
          .Property("DoubleBuffer", &TImagingView::DoubleBuffer, &TImagingView::SetDoubleBuffer)
          .Property("DelayZoomFilter", &TImagingView::DelayZoomFilter, &TImagingView::SetDelayZoomFilter)
          .Property("Center", &TImagingView::Center, &TImagingView::SetCenter)
          .Property("AutoFit", &TImagingView::AutoFit, &TImagingView::SetAutoFit)
          .Property("AutoStretch", &TImagingView::AutoStretch, &TImagingView::SetAutoStretch)
          .Property("AutoShrink", &TImagingView::AutoShrink, &TImagingView::SetAutoShrink)
          .Property("EnableAlphaChannel", &TImagingView::EnableAlphaChannel, &TImagingView::SetEnableAlphaChannel)
          .Property("EnableInteractionHints", &TImagingView::EnableInteractionHints,
                    &TImagingView::SetEnableInteractionHints)
          .Property("DrawVersion", &TImagingView::DrawVersion, &TImagingView::SetDrawVersion)
          .Property("ImagingVersion", &TImagingView::ImagingVersion, &TImagingView::SetImagingVersion);
  return List;
}

}  // namespace zv
