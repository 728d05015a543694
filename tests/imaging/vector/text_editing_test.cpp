// Editing text and memo objects in place, driven by scripted keys on a shown view: opening, Enter and
// Escape, automatic width and height, and the memo's text and formats going to the editor and back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "imaging/vector/text_control.h"
#include "platform/backend.h"
#include "platform/std_controls.h"
#include "platform/windows.h"
#include "tests/imaging/vector/vect_fixture.h"

namespace zv {
namespace {

using vect_test::AddKind;
using vect_test::MakeShownView;

// LOGFONTA is value-initialised, so copying at most size-1 bytes always leaves a terminating zero.
// A negative lfHeight asks for a character height rather than a cell height, which is the usual
// LOGFONT convention.
void SetFace(TIEVObjectData& R, const char* Face, int32_t Height) {
  LOGFONTA F{};
  std::strncpy(F.lfFaceName, Face, sizeof(F.lfFaceName) - 1);
  F.lfHeight = Height;
  R.LogFont = F;
}

// Every test gets a new fixture, so the three counters start at zero. Each counter counts calls of
// one of the view's events.
struct Editing : ::testing::Test {
  vect_test::ShownView V = MakeShownView(400, 300, 400, 300);
  int Changed = 0, Activated = 0, Deactivated = 0;
  void SetUp() override {
    // The handlers capture this, so they write into the counters of the fixture that is running.
    V->OnVectorialChanged = [this](TObject*) { ++Changed; };
    V->OnActivateTextEdit = [this](TObject*) { ++Activated; };
    V->OnDeactivateTextEdit = [this](TObject*) { ++Deactivated; };
  }
  // The box runs from 20,20 to 220,60, so at 100 % the single-line editor is expected at Left 20
  // with width 220 - 20 = 200. The face and height are fixed so that typed widths come out the
  // same on every run.
  int32_t AddText(TIEVObjKind Kind, const char* Text) {
    const int32_t h = AddKind(*V, Kind, 20, 20, 220, 60);
    TIEVObjectData& R = *V->ObjectRecord(h);
    R.Text = Text;
    SetFace(R, "DejaVu Sans Mono", -13);
    return h;
  }
  // Pump lets the messages queued by opening (showing, focusing) run before the test looks at the
  // editor or sends keys.
  void Open(int32_t h) {
    V->SetTextEditObject(h);
    V->OpenTextEditor();
    headless::Pump();
  }
};

// An object whose TextEditable is 0 is refused: no edit object is recorded, it stays -1, no editor
// is shown and no activate event fires.
TEST_F(Editing, NotEditableOpensNothing) {
  const int32_t h = AddText(vokText, "abc");
  V->ObjectRecord(h)->TextEditable = 0;
  Open(h);
  EXPECT_EQ(V->TextEditObject(), -1);
  EXPECT_FALSE(V->IsTextEditing());
  EXPECT_FALSE(V->TextEdit()->Visible());
  EXPECT_EQ(Activated, 0);
  // Closing with nothing open does nothing.
  V->CloseTextEditor();
  // No deactivate event fires here, because nothing was opened.
  EXPECT_EQ(Deactivated, 0);
}

// In a single-line text, Enter ends the edit and the typed characters reach the object's Text. The
// change and deactivate events fire once the editor is gone.
TEST_F(Editing, EnterInATextClosesAndCommits) {
  const int32_t h = AddText(vokText, "abc");
  Open(h);
  ASSERT_TRUE(V->IsTextEditing());
  EXPECT_TRUE(V->TextEdit()->Visible());
  EXPECT_EQ(V->TextEdit()->Text(), "abc");
  EXPECT_EQ(V->TextEdit()->Left(), 20);
  EXPECT_EQ(V->TextEdit()->Width(), 200);
  EXPECT_EQ(Activated, 1);
  // END puts the caret after "abc", so the typed letters are appended.
  headless::PressKey(VK_END);
  headless::TypeText("de");
  headless::PressKey(VK_RETURN);
  headless::Pump();
  EXPECT_FALSE(V->IsTextEditing());
  EXPECT_FALSE(V->TextEdit()->Visible());
  EXPECT_EQ(*V->ObjectRecord(h)->Text, "abcde");
  EXPECT_GE(Changed, 1);
  EXPECT_EQ(Deactivated, 1);
}

// Escape throws away what was typed since opening and still closes the editor the normal way, with
// one deactivate event. The object ends with its text as it was at opening.
TEST_F(Editing, EscapeRestoresTheLastChangeThenCommits) {
  const int32_t h = AddText(vokText, "abc");
  Open(h);
  headless::PressKey(VK_END);
  headless::TypeText("x");
  headless::Pump();
  EXPECT_EQ(V->TextEdit()->Text(), "abcx");
  headless::PressKey(VK_ESCAPE);
  headless::Pump();
  EXPECT_FALSE(V->IsTextEditing());
  EXPECT_EQ(*V->ObjectRecord(h)->Text, "abc");
  EXPECT_EQ(Deactivated, 1);
}

// With AutoSize at 200 % zoom, the editor works in client pixels and the object in bitmap pixels.
// The expected X2 values divide the measured widths by 2.0. While typing there is one extra "M" of
// room, and on commit only the text width is kept. For example, W = 60 and M = 16 give X2 = 20 +
// 38 = 58 while editing and 20 + 30 = 50 after Enter.
TEST_F(Editing, AutoSizeTextWidthFollowsTheTyping) {
  const int32_t h = AddText(vokText, "");
  V->ObjectRecord(h)->AutoSize = 1;
  V->SetZoom(200);
  V->SetViewXY(0, 0);
  Open(h);
  headless::TypeText("abcd");
  headless::Pump();
  // The canvas takes the editor's zoomed font, so TextWidth measures exactly what the editor
  // shows.
  V->Canvas()->Font()->Assign(V->TextEdit()->Font());
  const int32_t W = V->Canvas()->TextWidth("abcd"), M = V->Canvas()->TextWidth("M");
  EXPECT_EQ(V->ObjectRecord(h)->X2, 20 + int32_t((W + M) / 2.0));
  headless::PressKey(VK_RETURN);
  headless::Pump();
  EXPECT_EQ(V->ObjectRecord(h)->X2, 20 + int32_t(W / 2.0));
}

// A memo hands its text to the memo editor while it is open, so the object's Text is empty until
// the editor closes. On closing, both the text and the character formats come back. The memo
// editor is one pixel wider than the 200-pixel box.
TEST_F(Editing, MemoTextAndFormatsGoToTheEditorAndBack) {
  const int32_t h = AddText(vokMemo, "ab");
  Open(h);
  TIETextControl* M = V->MemoEditor();
  ASSERT_TRUE(M->Visible());
  EXPECT_EQ(M->Text(), "ab");
  EXPECT_FALSE(V->ObjectRecord(h)->Text.has_value());  // the editor holds it while editing
  EXPECT_EQ(M->Width(), 201);
  // The caret goes after "ab", so the line break and the "c" are appended at the end.
  M->SetCaret(2);
  // Unlike in a single-line text, Enter here does not close the editor.
  headless::PressKey(VK_RETURN);  // stays in the memo as a line break
  headless::TypeText("c");
  headless::Pump();
  EXPECT_TRUE(V->IsTextEditing());
  EXPECT_EQ(M->Text(), "ab\nc");
  // For a memo, Escape closes the editor and keeps the typed text, as the next checks show.
  headless::PressKey(VK_ESCAPE);
  headless::Pump();
  EXPECT_FALSE(V->IsTextEditing());
  const TIEVObjectData& R = *V->ObjectRecord(h);
  EXPECT_EQ(*R.Text, "ab\nc");
  ASSERT_TRUE(R.MemoFormats.has_value());
  ASSERT_TRUE(R.MemoCharFormat.has_value());
  // One format entry per stored position is written back together with the text.
  EXPECT_EQ(R.MemoCharFormat->size(), 5u);
  for (const TIETextFormat& F : *R.MemoFormats) EXPECT_GT(F.UseCount(), 0);  // compacted
  EXPECT_EQ(Deactivated, 1);
  EXPECT_GE(Changed, 1);
}

// Characters beyond ASCII typed into a memo or a text reach the object in the code page of the user's
// language (Greek and Russian have theirs, others the western page); what the page lacks becomes "?".
TEST_F(Editing, TypedAccentsGreekAndCyrillicReachTheObject) {
  // The Typed and Stored strings are compared through the code page. The bytes the object holds
  // are expected to equal Stored converted into CodePage.
  struct Case {
    const char* Locale;
    const char* Typed;  // UTF-8
    int32_t CodePage;
    const char* Stored;  // UTF-8 of what the object holds
  } Cases[] = {
      {"en_GB.UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC", 1252, "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"el_GR.UTF-8", "\xCE\xB1\xCE\xB2\xCE\xB3 \xCE\xA9", 1253, "\xCE\xB1\xCE\xB2\xCE\xB3 \xCE\xA9"},
      {"ru_RU.UTF-8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 1251,
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"en_GB.UTF-8", "\xCE\xB1\xD0\x96x", 1252, "??x"},
  };
  // The getenv result is copied at once, because later setenv calls may overwrite the memory it
  // points to. LC_ALL is then restored, or unset if it was absent before.
  const char* Saved = std::getenv("LC_ALL");
  const std::string Kept = Saved ? Saved : "";
  for (const Case& C : Cases) {
    // Every locale is tried with both a memo and a single-line text, because the two editors hand
    // text back by different paths.
    for (TIEVObjKind Kind : {vokMemo, vokText}) {
      SCOPED_TRACE(testing::Message() << C.Locale << (Kind == vokMemo ? " memo" : " text"));
      // The locale is set before the object is made and opened, so the editor runs under the
      // language of this case.
      setenv("LC_ALL", C.Locale, 1);
      const int32_t h = AddText(Kind, "");
      Open(h);
      headless::TypeText(C.Typed);
      headless::Pump();
      // CancelInteraction closes the open editor, and the text is written back to the object,
      // which the next assertion requires.
      V->CancelInteraction();
      const TIEVObjectData& R = *V->ObjectRecord(h);
      ASSERT_TRUE(R.Text.has_value());
      // The check runs in both directions: the stored bytes must be the expected conversion, and
      // converting them back must give Stored again. For the last case this holds because "?" and
      // "x" are ASCII.
      EXPECT_EQ(*R.Text, Utf8ToCodePage(C.Stored, C.CodePage));
      EXPECT_EQ(CodePageToUtf8(*R.Text, C.CodePage), C.Stored);
    }
  }
  if (Saved) setenv("LC_ALL", Kept.c_str(), 1);
  else unsetenv("LC_ALL");
}

// An open editor stays over its object when the view zooms or scrolls.
TEST_F(Editing, TheOpenEditorFollowsZoomAndScroll) {
  // Zoom and scroll are reset at the start of each kind, because the previous kind leaves the view
  // at 50 %.
  for (TIEVObjKind Kind : {vokText, vokMemo}) {
    SCOPED_TRACE(Kind == vokMemo ? "memo" : "text");
    V->SetZoom(100);
    V->SetViewXY(0, 0);
    const int32_t h = AddText(Kind, "ab");
    Open(h);
    // Both editors are read through TWinControl so that one set of bounds checks serves both
    // kinds.
    TWinControl* Editor = Kind == vokMemo ? static_cast<TWinControl*>(V->MemoEditor()) : V->TextEdit();
    // The memo editor sits one pixel wider and taller than the object's client box, just as its
    // width of 201 showed earlier.
    const int32_t Extra = Kind == vokMemo ? 1 : 0;
    struct Step {
      const char* Name;
      std::function<void()> Do;
      double Zoom;
    } Steps[] = {
        {"zoom 200 %", [&] { V->SetZoom(200); }, 200},
        {"scrolled", [&] { V->SetViewXY(60, 40); }, 200},
        {"zoom 50 %", [&] { V->SetZoom(50); }, 50},
    };
    // The steps build on each other: the scroll happens at 200 %, and the last zoom starts from
    // the scrolled view.
    for (const Step& S : Steps) {
      SCOPED_TRACE(S.Name);
      S.Do();
      headless::Pump();
      const TIEVObjectData& R = *V->ObjectRecord(h);
      // The expected bounds come from the view's own bitmap-to-client mapping, so the test does
      // not repeat the arithmetic of zoom and offset.
      const int32_t X1 = V->BitmapToClientX(R.X1), Y1 = V->BitmapToClientY(R.Y1);
      const int32_t X2 = V->BitmapToClientX(R.X2), Y2 = V->BitmapToClientY(R.Y2);
      EXPECT_EQ(Editor->Left(), X1);
      EXPECT_EQ(Editor->Top(), Y1);
      EXPECT_EQ(Editor->Width(), X2 - X1 + Extra);
      EXPECT_EQ(Editor->Height(), Y2 - Y1 + Extra);
      // The memo editor follows the zoom through its Scale factor. The single-line editor follows
      // it through its font height, which the int cast truncates toward zero: -13 at 200 % is -26,
      // and at 50 % -6.5 becomes -6.
      if (Kind == vokMemo) EXPECT_DOUBLE_EQ(V->MemoEditor()->Scale, S.Zoom / 100);
      else EXPECT_EQ(V->TextEdit()->Font()->Height(), int32_t(-13 * S.Zoom / 100));
    }
    // Only the editor moves; the object's bitmap coordinates stay as AddText set them.
    EXPECT_EQ(V->ObjectRecord(h)->X1, 20);  // the object itself did not move
    V->CancelInteraction();
  }
}

// The memo editor shows the I-beam over itself and its caret only while it has the focus; the painter's
// controls without an owner keep the default pointer.
TEST_F(Editing, TheMemoEditorsCaretGoesWithTheFocus) {
  // The memo editor of the view shows the I-beam, while a text control made with no owner keeps
  // the default pointer.
  EXPECT_EQ(V->MemoEditor()->Cursor(), crIBeam);
  EXPECT_EQ(TIETextControl(nullptr).Cursor(), crDefault);
  // A second focusable control on the same form lets the test take the focus away from the memo.
  auto* Other = new TButton(V.Form.get());
  Other->SetParent(V.Form.get());
  Other->SetBounds(0, 310, 60, 20);
  const int32_t h = AddText(vokMemo, "ab");
  Open(h);
  TIETextControl* M = V->MemoEditor();
  // The repaint and the pump let the focused memo create its caret before the caret position is
  // asked for.
  M->Repaint();
  headless::Pump();
  ASSERT_TRUE(M->Focused());
  POINT P{};
  // GetCaretPos succeeds only while the thread owns a caret, so its result tells whether the memo
  // currently shows one.
  EXPECT_TRUE(GetCaretPos(&P));
  Other->SetFocus();
  headless::Pump();
  EXPECT_FALSE(M->Focused());
  EXPECT_FALSE(GetCaretPos(&P));
  M->Repaint();  // a repaint without the focus brings no caret back
  headless::Pump();
  EXPECT_FALSE(GetCaretPos(&P));
  M->SetFocus();
  M->Repaint();
  headless::Pump();
  EXPECT_TRUE(GetCaretPos(&P));
  V->CancelInteraction();
}

// The memo starts 20 bitmap pixels high with AutoSize on and grows as lines are added. On close,
// its height is the editor's client height divided by the zoom factor and truncated. For example,
// a client height of 91 at 200 % gives 45 bitmap pixels.
TEST_F(Editing, AMemoThatGrewKeepsItsHeightInBitmapPixels) {
  for (double Zoom : {100.0, 200.0}) {
    SCOPED_TRACE(Zoom);
    const int32_t h = AddText(vokMemo, "");
    TIEVObjectData& R = *V->ObjectRecord(h);
    R.AutoSize = 1;
    R.MemoFixedHeight = 12;
    R.Y2 = R.Y1 + 20;
    V->SetZoom(Zoom);
    V->SetViewXY(0, 0);
    Open(h);
    // Each round adds a letter and a line break, so the memo ends with four lines, enough to grow
    // past its first height.
    for (int i = 0; i < 3; ++i) {
      headless::TypeText("w");
      headless::PressKey(VK_RETURN);
      headless::Pump();
    }
    const int32_t Client = V->MemoEditor()->ClientHeight();
    // The 21 scaled by the zoom is one pixel more than the starting height of 20, so the check
    // proves that the memo grew.
    EXPECT_GT(Client, int32_t(21 * Zoom / 100));
    V->CancelInteraction();
    EXPECT_EQ(V->ObjectRecord(h)->Y2 - V->ObjectRecord(h)->Y1, int32_t(Client / (Zoom / 100)));
  }
}

// For both kinds, the face name array is filled completely, leaving no terminating zero. The
// editor's font must take the name only from those bytes.
TEST_F(Editing, AFaceNameFillingAllItsBytesIsReadWithinThem) {
  for (TIEVObjKind Kind : {vokText, vokMemo}) {
    const int32_t h = AddText(Kind, "ab");
    TIEVObjectData& R = *V->ObjectRecord(h);
    // memset covers all of lfFaceName, so no byte of the array is zero.
    std::memset(R.LogFont->lfFaceName, 'Q', sizeof(R.LogFont->lfFaceName));
    Open(h);
    const std::string Face = Kind == vokText ? V->TextEdit()->Font()->Name() : V->MemoEditor()->DefaultFont()->Name();
    // Read within the 32 bytes; a font keeps 31 characters of a face name.
    EXPECT_EQ(Face, std::string(sizeof(R.LogFont->lfFaceName) - 1, 'Q'));
    V->CancelInteraction();
  }
}

// Focus given to the view passes on to the open memo editor. After the interaction is cancelled,
// the view keeps the focus itself.
TEST_F(Editing, FocusOnTheViewGoesOnToTheOpenEditor) {
  const int32_t h = AddText(vokMemo, "ab");
  Open(h);
  // Focusing the form first makes the following SetFocus on the view a real change of focus.
  V.Form->SetFocus();
  V->SetFocus();
  headless::Pump();
  EXPECT_TRUE(V->MemoEditor()->Focused());
  V->CancelInteraction();
  headless::Pump();
  EXPECT_TRUE(V->Focused());
}

}  // namespace
}  // namespace zv
