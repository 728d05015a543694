// Editing a text or memo object in place: the view's single-line edit or its formatted text editor is
// laid over the object, holds its text while it is edited and gives it back when editing ends.
#include <cmath>

#include "imaging/vector/imaging_vect.h"
#include "imaging/vector/text_control.h"
#include "platform/forms.h"
#include "platform/windows.h"

namespace zv {

namespace {

// Truncates toward zero into int32 range. NaN, the only value not equal to itself, gives 0, and
// values past either end saturate: 3e9 gives INT32_MAX and -2.7 gives -2.
int32_t TruncI(double V) {
  if (!(V == V)) return 0;
  if (V >= 2147483647.0) return INT32_MAX;
  if (V <= -2147483648.0) return INT32_MIN;
  return int32_t(V);
}

// The character set of the user's language: Greek and Russian get theirs, everything else none.
uint8_t LocaleCharset() {
  // Only the primary language id is compared, so every sublanguage of Greek or Russian maps the
  // same way.
  const uint16_t Lang = PRIMARYLANGID(GetUserDefaultLangID());
  if (Lang == LANG_GREEK) return 161;
  if (Lang == 0x19) return 204;  // Russian
  return 0;
}

}  // namespace

// For WM_GETDLGCODE the base edit answers first and the arrow and Tab flags are then ORed in, so
// the codes the base returned are kept. Every other message goes straight to the base.
void TIEEdit::WndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    TEdit::WndProc(Message);
    Message.Result |= DLGC_WANTARROWS | DLGC_WANTTAB;
    return;
  }
  TEdit::WndProc(Message);
}

void TIEEdit::KeyPress(char& Key) {
  // Zeroing the key before the base handler runs is what discards the character: the base then
  // sees no character.
  if (Key == '\t') Key = 0;
  TEdit::KeyPress(Key);
}

// Returns a reference to the memo editor's own event, so assigning through it sets the editor's
// handler directly.
TNotifyEvent& TImagingVect::OnTextEditCursorMoved() { return FMemoEditor->OnCursorMoved; }

// The code page follows the user's language, not the object's font. A locale charset of 0 gets the
// western page.
int32_t TImagingVect::EditCodePage() const { return CodePageOfCharset(LocaleCharset()); }

// Nothing opens, and FTextEditObject is reset to -1, unless the record exists, the index is
// non-negative, the object is marked editable and it is a text or a memo.
void TImagingVect::OpenTextEditor() {
  TIEVObjectData* Rec = ObjectRecord(FTextEditObject);
  if (Rec == nullptr || FTextEditObject < 0 || Rec->TextEditable == 0 ||
      (Rec->Kind != vokText && Rec->Kind != vokMemo)) {
    FTextEditObject = -1;
    return;
  }
  const uint8_t Charset = LocaleCharset();
  // A charset of 0 leaves the view font as it is.
  if (Charset != 0) Font()->SetCharset(Charset);
  if (Rec->Kind == vokText) {
    FTextEdit->SetParent(this);
    FTextEdit->SetAutoSize(false);
    FTextEdit->SetBorderStyle(bsNone);
    FTextEdit->SetCtl3D(false);
    PlaceTextEditor();
    // Keys are routed to TextKeyDown, where Enter and Escape end editing. Each change runs
    // TextAutoWidth, which refits the width only for auto-sized objects.
    FTextEdit->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { TextKeyDown(Key, Shift); };
    FTextEdit->OnChange = [this](TObject*) { TextAutoWidth(); };
    // The record holds single-byte text in the edit code page while the edit holds UTF-8. The text
    // is converted here, and converted back in CloseTextEditor.
    FTextEdit->SetText(CodePageToUtf8(Rec->Text ? *Rec->Text : std::string(), EditCodePage()));
    FTextEdit->SetVisible(true);
    if (FTextEdit->CanFocus()) FTextEdit->SetFocus();
  } else {
    // The memo editor gets the view's back buffer as its BackgroundBitmap.
    FMemoEditor->BackgroundBitmap = BackBuffer();
    FMemoEditor->SetParent(this);
    PlaceTextEditor();
    FMemoEditor->SetCharset(Charset);
    FMemoEditor->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { MemoKeyDown(Key, Shift); };
    // The memo's text, per-character format indexes and format list are moved out of the record.
    // The editor owns them until CloseTextEditor hands them back through TakeContent.
    std::optional<std::string> Text = std::move(Rec->Text);
    std::optional<std::vector<int32_t>> Idx = std::move(Rec->MemoCharFormat);
    std::optional<std::vector<TIETextFormat>> Formats = std::move(Rec->MemoFormats);
    // A moved-from std::optional still holds a value, so each one is reset explicitly to leave the
    // record empty while editing.
    Rec->Text.reset();
    Rec->MemoCharFormat.reset();
    Rec->MemoFormats.reset();
    FMemoEditor->SetContent(std::move(Text), std::move(Idx), std::move(Formats));
    // Reset must follow SetContent, so the editor starts from the content just handed in.
    FMemoEditor->Reset();
    FMemoEditor->SetVisible(true);
    if (FMemoEditor->CanFocus()) FMemoEditor->SetFocus();
  }
  // Listeners are told only after the editor is placed, visible and focused.
  if (OnActivateTextEdit) OnActivateTextEdit(this);
}

// While an object is edited, every repaint of the view also re-places the editor, so it follows
// the object's box. This is skipped while the view is being destroyed.
void TImagingVect::Update() {
  TImagingView::Update();
  if (IsTextEditing() && !FDestroyingView) PlaceTextEditor();
}

// The same re-placing happens on each view change.
void TImagingVect::DoViewChange(int32_t Kind) {
  TImagingView::DoViewChange(Kind);
  if (IsTextEditing() && !FDestroyingView) PlaceTextEditor();
}

// Converts the object's bitmap box to client pixels and copies the object's drawing settings into
// the open editor. Nothing happens when no object is being edited.
void TImagingVect::PlaceTextEditor() {
  TIEVObjectData* Rec = ObjectRecord(FTextEditObject);
  if (FTextEditObject < 0 || Rec == nullptr) return;
  const int32_t X1 = BitmapToClientX(Rec->X1), Y1 = BitmapToClientY(Rec->Y1);
  const int32_t X2 = BitmapToClientX(Rec->X2), Y2 = BitmapToClientY(Rec->Y2);
  // Without a log font the height is 0 and the face name is empty.
  const int32_t LfHeight = Rec->LogFont ? Rec->LogFont->lfHeight : 0;
  // strnlen stops at the first zero or after 32 bytes, whichever comes first.
  const std::string Face = Rec->LogFont ? std::string(Rec->LogFont->lfFaceName, strnlen(Rec->LogFont->lfFaceName, 32)) : "";
  if (Rec->Kind == vokText) {
    FTextEdit->SetBounds(X1, Y1, X2 - X1, Y2 - Y1);
    FTextEdit->Font()->SetColor(Rec->PenColor);
    // A brush that is not solid shows the view's background colour behind the text.
    FTextEdit->SetColor(Rec->BrushStyle != bsSolid ? Background() : Rec->BrushColor);
    // The font height is lfHeight scaled by the vertical zoom percent: 20 at 150% gives 30. With
    // no height, the box's client height is used instead.
    FTextEdit->Font()->SetHeight(LfHeight != 0 ? TruncI(LfHeight * ZoomY() / 100) : Y2 - Y1);
    FTextEdit->Font()->SetName(Face);
    FTextEdit->Font()->SetStyle(ObjFontStyles(FTextEditObject));
    return;
  }
  TIETextControl* M = FMemoEditor;
  // The memo box is one pixel larger each way than the single-line edit's, so it covers both
  // corner pixels.
  M->SetBounds(X1, Y1, X2 - X1 + 1, Y2 - Y1 + 1);
  M->MarginLeft = Rec->MemoMarginLeft;
  M->MarginTop = Rec->MemoMarginTop;
  M->MarginRight = Rec->MemoMarginRight;
  M->MarginBottom = Rec->MemoMarginBottom;
  M->DefaultFont()->SetName(Face);
  M->DefaultFont()->SetStyle(ObjFontStyles(FTextEditObject));
  M->DefaultFont()->SetColor(Rec->PenColor);
  M->DefaultFont()->SetHeight(LfHeight);
  M->DefaultCharBrush()->SetColor(Rec->BrushColor);
  // Brush and pen styles from the record are used only within the enum's range. Any larger value
  // falls back to style 0.
  M->DefaultCharBrush()->SetStyle(TBrushStyle(Rec->MemoTextBrushStyle <= bsDiagCross ? Rec->MemoTextBrushStyle : 0));
  M->DefaultAlignment = Rec->TextAlign;
  M->Background()->SetColor(Rec->BrushColor);
  M->Background()->SetStyle(TBrushStyle(Rec->BrushStyle <= bsDiagCross ? Rec->BrushStyle : 0));
  M->SingleFormat = Rec->MemoSingleFormat != 0;
  M->AutoHeight = Rec->AutoSize != 0;
  M->LineSpacing = Rec->MemoLineSpacing;
  M->BorderPen()->SetColor(Rec->MemoBorderColor);
  M->BorderPen()->SetStyle(TPenStyle(Rec->MemoBorderStyle <= psInsideFrame ? Rec->MemoBorderStyle : 0));
  M->FixedHeight = Rec->MemoFixedHeight;
  // The memo lays out in unscaled object pixels and multiplies by Scale: ZoomY 200 gives Scale 2.
  M->Scale = ZoomY() / 100;
  M->Update();
}

// Each branch runs only while the editor for the object's kind is visible, so a second call
// returns early without notifying anyone.
void TImagingVect::CloseTextEditor() {
  if (FTextEditObject < 0) return;
  TIEVObjectData* Rec = ObjectRecord(FTextEditObject);
  if (Rec == nullptr) return;
  if (Rec->Kind == vokText && FTextEdit->Visible()) {
    Rec->Text = Utf8ToCodePage(FTextEdit->Text(), EditCodePage());
    if (!FDestroyingView && Rec->AutoSize != 0) {
      // The auto-sized width is measured with the edit's font on the view canvas and divided back
      // to object pixels: 300 client pixels at 150% gives 200.
      Canvas()->Font()->Assign(FTextEdit->Font());
      Rec->X2 = Rec->X1 + TruncI(Canvas()->TextWidth(FTextEdit->Text()) / (ZoomX() / 100));
    }
    // The change handler is cleared first, so later changes to the hidden edit no longer run
    // TextAutoWidth.
    FTextEdit->OnChange = nullptr;
    FTextEdit->SetVisible(false);
  } else if (Rec->Kind == vokMemo && FMemoEditor->Visible()) {
    // Formats are compacted before TakeContent, so the record receives the compacted list.
    FMemoEditor->CompactFormats();
    if (!FDestroyingView && Rec->AutoSize != 0)
      Rec->Y2 = Rec->Y1 + TruncI(FMemoEditor->ClientHeight() / (ZoomY() / 100));
    FMemoEditor->TakeContent(Rec->Text, Rec->MemoCharFormat, Rec->MemoFormats);
    FMemoEditor->SetVisible(false);
  } else {
    return;
  }
  if (OnDeactivateTextEdit) OnDeactivateTextEdit(this);
  // While the view is destroyed, the focus move and the change notice are skipped.
  if (!FDestroyingView) {
    if (CanFocus()) SetFocus();
    DoVectorialChanged();
  }
}

// While an object is edited the focus goes on to its editor; the view repaints on getting and losing it.
void TImagingVect::DoEnter() {
  TImagingView::DoEnter();
  // When an object is being edited, the focus passes on to the editor its kind uses, provided that
  // editor is visible and can take it.
  if (TIEVObjectData* Rec = ObjectRecord(FTextEditObject); Rec != nullptr && FTextEditObject >= 0) {
    TWinControl* Editor = Rec->Kind == vokMemo ? static_cast<TWinControl*>(FMemoEditor) : FTextEdit;
    if (Editor->Visible() && Editor->CanFocus()) Editor->SetFocus();
  }
  Invalidate();
}

void TImagingVect::DoExit() {
  TImagingView::DoExit();
  Invalidate();
}

void TImagingVect::TextKeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnTextKeyDown) OnTextKeyDown(FTextEdit, Key, Shift);
  // The owner's handler sees the key first and may change it. Enter and Escape are zeroed, so the
  // edit does not process them itself.
  if (Key == VK_RETURN) {
    Key = 0;
    CancelInteraction();
    DoVectorialChanged();
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    // Escape first asks the edit to undo its last change, then cancels the interaction.
    FTextEdit->Perform(EM_UNDO, 0, 0);
    CancelInteraction();
  }
}

void TImagingVect::MemoKeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnTextKeyDown) OnTextKeyDown(FMemoEditor, Key, Shift);
  // Only Escape is handled here. Enter and every other key go on to the memo editor's own key
  // handling.
  if (Key == VK_ESCAPE) {
    Key = 0;
    CancelInteraction();
  }
}

// The edit is sized exactly to the text, while the object gets one extra "M" width of room,
// divided back to object pixels. W 100 and M 12 at 200% give X2 = X1 + 56.
void TImagingVect::TextAutoWidth() {
  TIEVObjectData* Rec = ObjectRecord(FTextEditObject);
  if (Rec == nullptr || Rec->AutoSize == 0) return;
  Canvas()->Font()->Assign(FTextEdit->Font());
  const int32_t W = Canvas()->TextWidth(FTextEdit->Text());
  const int32_t M = Canvas()->TextWidth("M");
  FTextEdit->SetWidth(W);
  Rec->X2 = Rec->X1 + TruncI((W + M) / (ZoomX() / 100));
  Invalidate();
}

}  // namespace zv
