// The save-parameters dialog: its form, pages, working values, handlers and OK / Apply. The result
// preview is in io_previews_result.cpp.
#include "imaging/vector/io_previews.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/core/color_utils.h"
#include "imaging/core/ie_lists.h"
#include "imaging/core/palette_dialog.h"
#include "imaging/core/shading.h"
#include "imaging/core/word_table.h"
#include "imaging/io/format_registry.h"
#include "imaging/io/imaging_io.h"
#include "imaging/view/imaging_view.h"
#include "platform/common_controls.h"
#include "platform/std_combo.h"
#include "platform/std_controls.h"
#include "platform/std_edit.h"
#include "platform/sysutils.h"

namespace zv {

namespace {

// Takes a page's colour item and compression choice (item 0 is none) into its working values; true when
// either changed.
bool TakeColorsAndCompression(TComboBox* ColorsBox, TComboBox* CompressionBox, int32_t& ColorIndex,
                              bool& Compression) {
  // A list with no selection answers -1, so the colour index then keeps its old value, but the
  // compression choice is still taken. For example, with ColorIndex 2 and Compression false,
  // colours at item 2 and compression at item 1 give Compressed true: the test below fails,
  // Compression becomes true and the call answers true.
  const int32_t Colors = ColorsBox->ItemIndex();
  const bool Compressed = CompressionBox->ItemIndex() > 0;
  if ((Colors < 0 || Colors == ColorIndex) && Compressed == Compression) return false;
  if (Colors >= 0) ColorIndex = Colors;
  Compression = Compressed;
  return true;
}

// The ids follow the order in which BuildForm adds the tab sheets, so each id equals its sheet's
// PageIndex. FSizes is filled by PageIndex and read by these ids, so a new or reordered sheet
// needs the same change here.
enum TPreviewPageId : int { pgJPEG1, pgJPEG2, pgTIFF1, pgTIFF2, pgGIF1, pgGIF2, pgBMP1, pgPCX1, pgPNG1, pgTGA1, pgJ20001 };

// Room around captions: a check box's text starts after its box and ends before its focus frame's
// right edge; a button's text keeps off its edges; a frame's caption sits 8 pixels in from each side;
// a caption keeps this gap from the control it would otherwise touch.
constexpr int32_t kCheckBoxTextOffset = 19;
constexpr int32_t kButtonTextMargins = 8;
constexpr int32_t kFrameCaptionMargins = 16;
constexpr int32_t kCaptionGap = 4;

// Tops of the size labels: full pages put them under their larger controls, short pages higher up.
// On both, the value sits 16 pixels under its title.
constexpr int32_t kPreviewFullTitleTop = 140;
constexpr int32_t kPreviewFullValueTop = 156;
constexpr int32_t kPreviewShortTitleTop = 61;
constexpr int32_t kPreviewShortValueTop = 77;

// Clears the list first, so filling it again replaces the old items instead of adding to them.
void SetListItems(TComboBox* Combo, std::initializer_list<const char*> Items) {
  Combo->Items()->Clear();
  for (const char* Item : Items) Combo->Items()->Add(Item);
}

// The entry of a small table for a list index, or Fallback for an index outside it (a list
// without a selection answers -1).
template <typename T, size_t N>
T ListEntryOr(const T (&Table)[N], int32_t Index, T Fallback) {
  // For example, index 5 in a five-entry table, or -1, gives Fallback. Index 4 gives the last
  // entry.
  return Index >= 0 && size_t(Index) < N ? Table[Index] : Fallback;
}

// Samples and bits of the TIFF colours list "B/W", "16", "256", "65536", "16M".
constexpr int32_t kPreviewTiffSamples[] = {1, 1, 1, 1, 3};
// Entries line up with the list items: "65536" (index 3) is one 16-bit sample, and "16M" (index 4)
// is three 8-bit samples.
constexpr int32_t kPreviewTiffBits[] = {1, 4, 8, 16, 8};
// Of the BMP, PCX and PNG / TGA colour lists.
constexpr int32_t kPreviewBmpSamples[] = {1, 1, 1, 3, 3};
// The BMP list also has "16M (32bit)" at index 4, which maps to three 8-bit samples like "16M".
// PCX uses only the first four entries.
constexpr int32_t kPreviewBmpBits[] = {1, 4, 8, 8, 8};
// The PNG and TGA lists hold "B/W", "256" and "16M".
constexpr int32_t kPreviewPngSamples[] = {1, 1, 3};
constexpr int32_t kPreviewPngBits[] = {1, 8, 8};

// The colour index of the PNG and TGA lists for samples and bits.
int32_t PreviewPngColorIndex(int32_t Samples, int32_t Bits) {
  // One 1-bit sample gives "B/W" (0). One sample of any other depth gives "256" (1). Every other
  // sample count, 3 or 4 alike, gives "16M" (2).
  if (Samples == 1) return Bits == 1 ? 0 : 1;
  return 2;
}

std::string WordWithColon(int32_t Id, TMsgLanguage Language) { return LookupWord(Id, Language) + ":"; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------------------------

TfIOPreviews::TfIOPreviews(TComponent* AOwner) : TForm(AOwner) {
  // BuildForm creates every control and binds every handler before anything else touches them.
  // FormResize then paints the background for the first size.
  BuildForm();
  // The window's first size, which its creation reports on the desktop the dialog was made for.
  FormResize(this);
}

TfIOPreviews::~TfIOPreviews() {
  // The views' progress handlers reach this form's bar; they go before the controls do.
  if (Imaging1 != nullptr) Imaging1->SetOnProgress(nullptr);
  if (Imaging2 != nullptr) Imaging2->SetOnProgress(nullptr);
  // The view-change handler also calls into this form, so it is cleared with the progress
  // handlers.
  if (Imaging1 != nullptr) Imaging1->OnViewChange = nullptr;
  BeforeDestruction();
}

void TfIOPreviews::BuildForm() {
  // Every control is added through L, and the form's settings are applied through it. L.Finish
  // runs after all controls and handlers exist.
  TFormLoader L(this);
  L.Set(this, {{"Caption", "Parameters Preview"},
               {"BorderStyle", "bsDialog"},
               {"BorderIcons", "[biSystemMenu]"},
               {"Position", "poScreenCenter"},
               {"Font.Name", "MS Sans Serif"},
               {"Font.Height", "-11"}});
  // Image1 below is aligned to the whole client area, and FormResize paints the background texture
  // into it.
  SetClientWidth(527);
  SetClientHeight(425);

  Image1 = L.Add<TImage>("Image1", this, Bounds(0, 0, 527, 425), {{"Align", "alClient"}});
  Label1 = L.Add<TLabel>("Label1", this, Bounds(5, 1, 41, 13), {{"Caption", "Source:"}});
  Label2 = L.Add<TLabel>("Label2", this, Bounds(227, 1, 36, 13), {{"Caption", "Result:"}});
  // The source view lets the user zoom and scroll. The result view takes no mouse input.
  Imaging1 = L.Add<TImagingView>("Imaging1", this, Bounds(6, 17, 191, 135));
  Imaging1->SetBackground(clWhite);
  Imaging1->SetMouseInteract({miZoom, miScroll});
  Imaging2 = L.Add<TImagingView>("Imaging2", this, Bounds(227, 17, 191, 135));
  Imaging2->SetBackground(clWhite);
  Imaging2->SetMouseInteract({});
  ProgressBar1 = L.Add<TProgressBar>("ProgressBar1", this, Bounds(6, 157, 412, 10));
  PageControl1 = L.Add<TPageControl>("PageControl1", this, Bounds(8, 172, 417, 217), {{"HotTrack", "True"}});
  // ModalResult 1 closes the dialog as OK, which ShowIOPreviewsDialog checks as mrOk. Button1Click
  // writes the values before the modal loop closes the form.
  Button1 = L.Add<TButton>("Button1", this, Bounds(432, 15, 87, 23),
                           {{"Caption", "OK"}, {"Default", "True"}, {"ModalResult", "1"}});
  // ModalResult 2 closes the dialog without writing anything back, but values already applied with
  // Apply stay in the params.
  Button2 = L.Add<TButton>("Button2", this, Bounds(432, 43, 87, 23),
                           {{"Caption", "Cancel"}, {"Cancel", "True"}, {"ModalResult", "2"}});
  Button3 = L.Add<TButton>("Button3", this, Bounds(432, 76, 87, 23), {{"Caption", "&Preview"}});
  // Apply starts disabled. Every page handler enables it through EnableApply, and a page change or
  // an Apply click disables it again.
  Button4 = L.Add<TButton>("Button4", this, Bounds(432, 106, 87, 23), {{"Caption", "&Apply"}, {"Enabled", "False"}});
  chkLockPreview = L.Add<TCheckBox>("chkLockPreview", this, Bounds(12, 398, 365, 17),
                                    {{"Caption", "Lock Preview"},
                                     {"Hint", "Automatically updates your preview with the changes you have selected"},
                                     {"ShowHint", "False"}});
  ColorDialog1 = L.Add<TColorDialog>("ColorDialog1");

  // Pages get their index in the order of these calls, and TPreviewPageId depends on that order.
  auto Sheet = [&](const char* Name, const char* Caption) {
    return L.Add<TTabSheet>(Name, PageControl1, Bounds(4, 24, 409, 189), {{"Caption", Caption}});
  };
  TabSheetJPEG1 = Sheet("TabSheetJPEG1", "JPEG");
  TabSheetJPEG2 = Sheet("TabSheetJPEG2", "JPEG");
  TabSheetTIFF1 = Sheet("TabSheetTIFF1", "TIFF");
  TabSheetTIFF2 = Sheet("TabSheetTIFF2", "TIFF");
  TabSheetGIF1 = Sheet("TabSheetGIF1", "GIF");
  TabSheetGIF2 = Sheet("TabSheetGIF2", "GIF");
  TabSheetBMP1 = Sheet("TabSheetBMP1", "BMP");
  TabSheetPCX1 = Sheet("TabSheetPCX1", "PCX");
  TabSheetPNG1 = Sheet("TabSheetPNG1", "PNG");
  TabSheetTGA1 = Sheet("TabSheetTGA1", "TGA");
  TabSheetJ20001 = Sheet("TabSheetJ20001", "JPEG2000");

  // Labels size themselves to their caption. That lets MakeRoomForCaptions measure translated
  // captions after ApplyLanguage.
  auto LabelAt = [&](const char* Name, TWinControl* Parent, int32_t X, int32_t Y, const char* Caption) {
    TLabel* Label = L.Add<TLabel>(Name, Parent, Bounds(X, Y, 60, 13), {{"Caption", Caption}});
    Label->SetAutoSize(true);
    return Label;
  };
  auto EditAt = [&](const char* Name, TWinControl* Parent, const TRect& R) {
    return L.Add<TEdit>(Name, Parent, R, {{"Text", ""}});
  };
  // Drop-down lists take only their own items, so ItemIndex is always one of them or -1.
  auto ListAt = [&](const char* Name, TWinControl* Parent, const TRect& R, std::initializer_list<const char*> Items) {
    TComboBox* Combo = L.Add<TComboBox>(Name, Parent, R);
    Combo->SetStyle(csDropDownList);
    SetListItems(Combo, Items);
    return Combo;
  };
  auto Swatch = [&](const char* Name, TWinControl* Parent, const TRect& R) {
    TPanel* Panel = L.Add<TPanel>(Name, Parent, R, {{"Caption", ""}, {"BevelOuter", "bvLowered"}});
    return Panel;
  };

  // JPEG, full
  Label23 = LabelAt("Label23", TabSheetJPEG1, 8, 8, "&Quality:");
  Edit22 = EditAt("Edit22", TabSheetJPEG1, Bounds(8, 24, 41, 21));
  TrackBar13 = L.Add<TTrackBar>("TrackBar13", TabSheetJPEG1, Bounds(52, 20, 150, 33),
                                {{"Max", "100"}, {"Frequency", "5"}, {"PageSize", "10"}});
  Label57 = LabelAt("Label57", TabSheetJPEG1, 8, 58, "P&hotometric:");
  // Item order equals the JpegColorSpace value, 0 to 4. LoadWorkingValues falls back to 2
  // ("YCbCr").
  ComboBox13 = ListAt("ComboBox13", TabSheetJPEG1, Bounds(8, 74, 110, 21), {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"});
  GroupBox5 = L.Add<TGroupBox>("GroupBox5", TabSheetJPEG1, Bounds(210, 2, 190, 128), {{"Caption", " Advanced "}});
  Label26 = LabelAt("Label26", GroupBox5, 8, 20, "&DCT method:");
  ComboBox1 = ListAt("ComboBox1", GroupBox5, Bounds(100, 16, 80, 21), {"ISLOW", "IFAST", "FLOAT"});
  Label27 = LabelAt("Label27", GroupBox5, 8, 46, "&Smoothing factor:");
  Edit23 = EditAt("Edit23", GroupBox5, Bounds(110, 42, 49, 21));
  UpDown11 = L.Add<TUpDown>("UpDown11", GroupBox5, Bounds(159, 42, 15, 21), {{"Max", "100"}});
  CheckBox2 = L.Add<TCheckBox>("CheckBox2", GroupBox5, Bounds(8, 74, 170, 17), {{"Caption", "&Optimal Huffman"}});
  CheckBox3 = L.Add<TCheckBox>("CheckBox3", GroupBox5, Bounds(8, 98, 170, 17), {{"Caption", "P&rogressive"}});
  // JPEG, short
  Label72 = LabelAt("Label72", TabSheetJPEG2, 8, 8, "&Quality:");
  Edit16 = EditAt("Edit16", TabSheetJPEG2, Bounds(8, 24, 41, 21));
  TrackBar2 = L.Add<TTrackBar>("TrackBar2", TabSheetJPEG2, Bounds(52, 20, 250, 33),
                               {{"Max", "100"}, {"Frequency", "5"}, {"PageSize", "10"}});

  // TIFF, full
  Label5 = LabelAt("Label5", TabSheetTIFF1, 8, 8, "&Compression:");
  // Left empty here. FormActivate fills both compression lists, with the LZW item only when an
  // encoder exists.
  ComboBox2 = ListAt("ComboBox2", TabSheetTIFF1, Bounds(8, 24, 106, 21), {});
  Label6 = LabelAt("Label6", TabSheetTIFF1, 8, 54, "&Image index:");
  Edit1 = EditAt("Edit1", TabSheetTIFF1, Bounds(8, 70, 49, 21));
  UpDown1 = L.Add<TUpDown>("UpDown1", TabSheetTIFF1, Bounds(57, 70, 15, 21), {{"Max", "1000"}});
  Label7 = LabelAt("Label7", TabSheetTIFF1, 120, 8, "P&hotometric:");
  ComboBox3 = ListAt("ComboBox3", TabSheetTIFF1, Bounds(120, 24, 104, 21),
                     {"WHITEISZERO/Gray", "BLACKISZERO/Gray", "RGB", "RGBPALETTE", "TRANSPMASK", "CMYK", "YCBCR",
                      "CIELAB"});
  Label19 = LabelAt("Label19", TabSheetTIFF1, 120, 54, "C&olors:");
  ComboBox4 = ListAt("ComboBox4", TabSheetTIFF1, Bounds(120, 70, 80, 21), {"B/W", "16", "256", "65536", "16M"});
  GroupBox1 =
      L.Add<TGroupBox>("GroupBox1", TabSheetTIFF1, Bounds(230, 2, 174, 136), {{"Caption", " Scanned document info "}});
  Label12 = LabelAt("Label12", GroupBox1, 6, 18, "&Name:");
  Edit4 = EditAt("Edit4", GroupBox1, Bounds(84, 15, 84, 19));
  Label13 = LabelAt("Label13", GroupBox1, 6, 38, "&Description:");
  Edit5 = EditAt("Edit5", GroupBox1, Bounds(84, 35, 84, 19));
  Label14 = LabelAt("Label14", GroupBox1, 6, 58, "P&age name:");
  Edit6 = EditAt("Edit6", GroupBox1, Bounds(84, 55, 84, 19));
  Label15 = LabelAt("Label15", GroupBox1, 6, 78, "Page N&umber:");
  Edit7 = EditAt("Edit7", GroupBox1, Bounds(84, 75, 32, 19));
  Label16 = LabelAt("Label16", GroupBox1, 121, 78, "o&f");
  Edit8 = EditAt("Edit8", GroupBox1, Bounds(136, 75, 32, 19));
  Label8 = LabelAt("Label8", GroupBox1, 6, 98, "H&oriz. Position (inch):");
  Edit2 = EditAt("Edit2", GroupBox1, Bounds(136, 95, 32, 19));
  Label10 = LabelAt("Label10", GroupBox1, 6, 118, "&Vert. Position (inch):");
  Edit3 = EditAt("Edit3", GroupBox1, Bounds(136, 115, 32, 19));
  // TIFF, short
  Label81 = LabelAt("Label81", TabSheetTIFF2, 8, 8, "&Compression:");
  ComboBox16 = ListAt("ComboBox16", TabSheetTIFF2, Bounds(8, 24, 118, 21), {});
  Label82 = LabelAt("Label82", TabSheetTIFF2, 134, 8, "C&olors:");
  // The short TIFF colours list maps through ShortSamples and ShortBits in ComboBox16Change. Its
  // index 3 is three 8-bit samples.
  ComboBox17 = ListAt("ComboBox17", TabSheetTIFF2, Bounds(134, 24, 90, 21), {"2", "16", "256", "16777216"});

  // GIF, full
  Label21 = LabelAt("Label21", TabSheetGIF1, 8, 8, "&Colors:");
  // The item index plus one is the GIF bits per sample: "B/W" at 0 is 1 bit, "256" at 7 is 8 bits.
  ComboBox5 = ListAt("ComboBox5", TabSheetGIF1, Bounds(8, 24, 70, 21), {"B/W", "4", "8", "16", "32", "64", "128", "256"});
  Label20 = LabelAt("Label20", TabSheetGIF1, 8, 54, "&Image index:");
  Edit9 = EditAt("Edit9", TabSheetGIF1, Bounds(8, 70, 49, 21));
  UpDown2 = L.Add<TUpDown>("UpDown2", TabSheetGIF1, Bounds(57, 70, 15, 21), {{"Max", "1000"}});
  CheckBox4 = L.Add<TCheckBox>("CheckBox4", TabSheetGIF1, Bounds(96, 26, 120, 17), {{"Caption", "&Transparent:"}});
  Label34 = LabelAt("Label34", TabSheetGIF1, 96, 52, "T&ransparent color:");
  Panel3 = Swatch("Panel3", TabSheetGIF1, Bounds(212, 50, 30, 17));
  CheckBox5 = L.Add<TCheckBox>("CheckBox5", TabSheetGIF1, Bounds(96, 76, 120, 17), {{"Caption", "I&nterlaced:"}});
  Label35 = LabelAt("Label35", TabSheetGIF1, 96, 102, "&Background:");
  Panel4 = Swatch("Panel4", TabSheetGIF1, Bounds(212, 100, 30, 17));
  GroupBox2 = L.Add<TGroupBox>("GroupBox2", TabSheetGIF1, Bounds(244, 2, 158, 98), {{"Caption", " Advanced "}});
  Label31 = LabelAt("Label31", GroupBox2, 8, 20, "&Horiz. Position:");
  Edit10 = EditAt("Edit10", GroupBox2, Bounds(100, 16, 50, 21));
  Label32 = LabelAt("Label32", GroupBox2, 8, 46, "&Vert. Position:");
  Edit11 = EditAt("Edit11", GroupBox2, Bounds(100, 42, 50, 21));
  Label33 = LabelAt("Label33", GroupBox2, 8, 72, "&Delay time:");
  Edit12 = EditAt("Edit12", GroupBox2, Bounds(74, 68, 36, 21));
  Label36 = LabelAt("Label36", GroupBox2, 114, 72, "1/100 s");
  // GIF, short
  Label87 = LabelAt("Label87", TabSheetGIF2, 8, 8, "&Colors:");
  ComboBox18 =
      ListAt("ComboBox18", TabSheetGIF2, Bounds(8, 24, 70, 21), {"B/W", "4", "8", "16", "32", "64", "128", "256"});

  // BMP and PCX
  Label37 = LabelAt("Label37", TabSheetBMP1, 8, 8, "&Compression:");
  ComboBox6 = ListAt("ComboBox6", TabSheetBMP1, Bounds(8, 24, 118, 21), {"UNCOMPRESSED", "RLE"});
  Label38 = LabelAt("Label38", TabSheetBMP1, 134, 8, "C&olors:");
  ComboBox7 = ListAt("ComboBox7", TabSheetBMP1, Bounds(134, 24, 100, 21), {"B/W", "16", "256", "16M", "16M (32bit)"});
  Label43 = LabelAt("Label43", TabSheetPCX1, 8, 8, "&Compression:");
  ComboBox8 = ListAt("ComboBox8", TabSheetPCX1, Bounds(8, 24, 118, 21), {"UNCOMPRESSED", "RLE"});
  Label44 = LabelAt("Label44", TabSheetPCX1, 134, 8, "C&olors:");
  ComboBox9 = ListAt("ComboBox9", TabSheetPCX1, Bounds(134, 24, 100, 21), {"B/W", "16", "256", "16M"});

  // PNG
  Label49 = LabelAt("Label49", TabSheetPNG1, 8, 8, "C&olors:");
  ComboBox10 = ListAt("ComboBox10", TabSheetPNG1, Bounds(8, 24, 80, 21), {"B/W", "256", "16M"});
  Label54 = LabelAt("Label54", TabSheetPNG1, 8, 56, "&Background:");
  Panel1 = Swatch("Panel1", TabSheetPNG1, Bounds(8, 72, 30, 17));
  GroupBox3 = L.Add<TGroupBox>("GroupBox3", TabSheetPNG1, Bounds(130, 2, 200, 100), {{"Caption", " Advanced "}});
  Label55 = LabelAt("Label55", GroupBox3, 8, 20, "&Filter");
  ComboBox11 = ListAt("ComboBox11", GroupBox3, Bounds(96, 16, 90, 21), {"None", "Sub", "Paeth"});
  CheckBox6 = L.Add<TCheckBox>("CheckBox6", GroupBox3, Bounds(8, 46, 120, 17), {{"Caption", "I&nterlaced:"}});
  Label56 = LabelAt("Label56", GroupBox3, 8, 74, "Co&mpression");
  // The item index is the PNG compression level itself: "None" is 0 and "Max" is 9.
  ComboBox12 = ListAt("ComboBox12", GroupBox3, Bounds(96, 70, 60, 21),
                      {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"});

  // TGA
  Label62 = LabelAt("Label62", TabSheetTGA1, 8, 8, "C&olors:");
  ComboBox14 = ListAt("ComboBox14", TabSheetTGA1, Bounds(8, 24, 80, 21), {"B/W", "256", "16M"});
  Label63 = LabelAt("Label63", TabSheetTGA1, 8, 56, "&Background:");
  Panel5 = Swatch("Panel5", TabSheetTGA1, Bounds(8, 72, 30, 17));
  CheckBox1 = L.Add<TCheckBox>("CheckBox1", TabSheetTGA1, Bounds(130, 26, 120, 17), {{"Caption", "Compression:"}});
  Label64 = LabelAt("Label64", TabSheetTGA1, 130, 56, "&Name:");
  Edit13 = EditAt("Edit13", TabSheetTGA1, Bounds(210, 52, 150, 21));
  Label65 = LabelAt("Label65", TabSheetTGA1, 130, 82, "&Description:");
  Edit14 = EditAt("Edit14", TabSheetTGA1, Bounds(210, 78, 150, 21));

  // JPEG 2000
  Label66 = LabelAt("Label66", TabSheetJ20001, 8, 8, "&Rate:");
  // The rate shows in thousandths: 250 here stands for a rate of 0.25.
  Edit15 = EditAt("Edit15", TabSheetJ20001, Bounds(8, 24, 41, 21));
  // A rate of 0 cannot be written: the bar starts at 1 (rate 0.001).
  TrackBar1 = L.Add<TTrackBar>("TrackBar1", TabSheetJ20001, Bounds(52, 20, 300, 33),
                               {{"Min", "1"}, {"Max", "1000"}, {"Frequency", "20"}, {"PageSize", "50"}});
  Label71 = LabelAt("Label71", TabSheetJ20001, 8, 58, "P&hotometric:");
  ComboBox15 = ListAt("ComboBox15", TabSheetJ20001, Bounds(8, 74, 100, 21), {"GrayScale", "RGB", "YCbCr"});

  // Each up-down steps the number in its edit, which fires that edit's change handler.
  UpDown11->SetAssociate(Edit23);
  UpDown1->SetAssociate(Edit1);
  UpDown2->SetAssociate(Edit9);

  // Full pages get their size labels at tops 140/156, the short JPEG, TIFF and GIF pages at 61/77.
  // BMP, PCX, PNG, TGA and JPEG 2000 are moved up later when the dialog is simplified.
  for (TTabSheet* Page : {TabSheetJPEG1, TabSheetTIFF1, TabSheetGIF1, TabSheetBMP1, TabSheetPCX1, TabSheetPNG1,
                          TabSheetTGA1, TabSheetJ20001})
    AddSizeLabels(Page, kPreviewFullTitleTop, kPreviewFullValueTop);
  for (TTabSheet* Page : {TabSheetJPEG2, TabSheetTIFF2, TabSheetGIF2}) AddSizeLabels(Page, kPreviewShortTitleTop, kPreviewShortValueTop);
  // These named labels are aliases of the compressed-size value labels just made. They are not
  // separate controls.
  Label25 = FSizes[pgJPEG1].CompressedValue;
  Label76 = FSizes[pgJPEG2].CompressedValue;
  Label18 = FSizes[pgTIFF1].CompressedValue;
  Label80 = FSizes[pgTIFF2].CompressedValue;
  Label30 = FSizes[pgGIF1].CompressedValue;
  Label86 = FSizes[pgGIF2].CompressedValue;
  Label42 = FSizes[pgBMP1].CompressedValue;
  Label48 = FSizes[pgPCX1].CompressedValue;
  Label53 = FSizes[pgPNG1].CompressedValue;
  Label61 = FSizes[pgTGA1].CompressedValue;
  Label70 = FSizes[pgJ20001].CompressedValue;

  // Events, bound by name as the form description does.
  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnActivate = [this](TObject* S) { FormActivate(S); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
  OnResize = [this](TObject* S) { FormResize(S); };
  PageControl1->OnChanging = [this](TObject* S, bool& Allow) { PageControl1Changing(S, Allow); };
  PageControl1->OnChange = [this](TObject* S) { PageControl1Change(S); };
  Button1->OnClick = [this](TObject* S) { Button1Click(S); };
  Button3->OnClick = [this](TObject* S) { Button3Click(S); };
  Button4->OnClick = [this](TObject* S) { Button4Click(S); };
  // The lock check box is handled by SpeedButton1Click.
  chkLockPreview->OnClick = [this](TObject* S) { SpeedButton1Click(S); };
  Imaging1->OnViewChange = [this](TObject* S, int32_t Change) { Imaging1ViewChange(S, Change); };
  Imaging1->SetOnProgress([this](TObject* S, int per) { Imaging1Progress(S, per); });
  // Both views report progress to the same handler and so to the same bar.
  Imaging2->SetOnProgress([this](TObject* S, int per) { Imaging1Progress(S, per); });

  // Bind turns a handler into a one-argument callable. One callable can then be shared by several
  // controls of a page, and the handler reads all of that page's controls whichever one fired.
  auto Bind = [](auto Handler) { return [Handler](TObject* S) { Handler(S); }; };
  auto JpegChange = Bind([this](TObject* S) { TrackBar13Change(S); });
  TrackBar13->OnChange = JpegChange;
  ComboBox13->OnChange = JpegChange;
  ComboBox1->OnChange = JpegChange;
  CheckBox2->OnClick = JpegChange;
  CheckBox3->OnClick = JpegChange;
  Edit22->OnChange = Bind([this](TObject* S) { Edit22Change(S); });
  // Smoothing edits go through Edit22Change too, which compares both quality and smoothing with
  // the working values.
  Edit23->OnChange = Edit22->OnChange;
  TrackBar2->OnChange = Bind([this](TObject* S) { TrackBar2Change(S); });
  Edit16->OnChange = Bind([this](TObject* S) { Edit16Change(S); });

  auto TiffClick = Bind([this](TObject* S) { ComboBox2Click(S); });
  // The TIFF lists report clicks while the edits report changes. Both reach ComboBox2Click, which
  // uses Sender to tell which list was picked.
  for (TComboBox* C : {ComboBox2, ComboBox3, ComboBox4}) C->OnClick = TiffClick;
  for (TEdit* E : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8}) E->OnChange = TiffClick;
  auto TiffShort = Bind([this](TObject* S) { ComboBox16Change(S); });
  ComboBox16->OnChange = TiffShort;
  ComboBox17->OnChange = TiffShort;

  auto GifClick = Bind([this](TObject* S) { ComboBox5Click(S); });
  ComboBox5->OnClick = GifClick;
  for (TEdit* E : {Edit9, Edit10, Edit11, Edit12}) E->OnChange = GifClick;
  CheckBox4->OnClick = GifClick;
  CheckBox5->OnClick = GifClick;
  ComboBox18->OnChange = Bind([this](TObject* S) { ComboBox18Change(S); });
  Panel3->OnClick = Bind([this](TObject* S) { Panel3Click(S); });
  Panel4->OnClick = Bind([this](TObject* S) { Panel4Click(S); });

  auto Bmp = Bind([this](TObject* S) { ComboBox6Change(S); });
  ComboBox6->OnChange = Bmp;
  ComboBox7->OnChange = Bmp;
  auto Pcx = Bind([this](TObject* S) { ComboBox8Change(S); });
  ComboBox8->OnChange = Pcx;
  ComboBox9->OnChange = Pcx;
  auto Png = Bind([this](TObject* S) { ComboBox10Change(S); });
  for (TComboBox* C : {ComboBox10, ComboBox11, ComboBox12}) C->OnChange = Png;
  CheckBox6->OnClick = Png;
  Panel1->OnClick = Bind([this](TObject* S) { Panel1Click(S); });
  auto Tga = Bind([this](TObject* S) { ComboBox14Click(S); });
  ComboBox14->OnClick = Tga;
  CheckBox1->OnClick = Tga;
  Edit13->OnChange = Tga;
  Edit14->OnChange = Tga;
  Panel5->OnClick = Bind([this](TObject* S) { Panel5Click(S); });
  Edit15->OnChange = Bind([this](TObject* S) { Edit15Change(S); });
  auto J2k = Bind([this](TObject* S) { TrackBar1Change(S); });
  TrackBar1->OnChange = J2k;
  ComboBox15->OnChange = J2k;

  L.Finish();
}

void TfIOPreviews::AddSizeLabels(TTabSheet* Page, int32_t TitleTop, int32_t ValueTop) {
  // FSizes is indexed by page index, so a page must already belong to PageControl1. Each label is
  // owned by the form and named after its page, as in "TabSheetJPEG1OriginalTitle".
  const int Id = Page->PageIndex();
  const std::string Base = Page->Name();
  TIOPreviewSizeLabels& S = FSizes[Id];
  auto Make = [&](const std::string& Name, int32_t X, int32_t Y, const char* Caption) {
    TLabel* Label = new TLabel(this);
    Label->SetName(Name);
    Label->SetParent(Page);
    Label->SetBounds(X, Y, 150, 13);
    Label->SetCaption(Caption);
    return Label;
  };
  S.OriginalTitle = Make(Base + "OriginalTitle", 8, TitleTop, "Original size:");
  S.OriginalValue = Make(Base + "OriginalValue", 8, ValueTop, "---");
  S.CompressedTitle = Make(Base + "CompressedTitle", 170, TitleTop, "Compressed size:");
  S.CompressedValue = Make(Base + "CompressedValue", 170, ValueTop, "---");
}

// Moves both titles to TitleTop and both values to ValueTop, keeping the two columns at their left
// edges.
void TfIOPreviews::MoveSizeLabels(TTabSheet* Page, int32_t TitleTop, int32_t ValueTop) {
  TIOPreviewSizeLabels& S = FSizes[Page->PageIndex()];
  S.OriginalTitle->SetTop(TitleTop);
  S.CompressedTitle->SetTop(TitleTop);
  S.OriginalValue->SetTop(ValueTop);
  S.CompressedValue->SetTop(ValueTop);
}

const TIOPreviewSizeLabels& TfIOPreviews::SizeLabels(TTabSheet* Page) const { return FSizes[Page->PageIndex()]; }

// Only true shrinks the form. Sizes scale with the screen density: at 120 pixels per inch the page
// control becomes 122*120/96 = 152 and the form 360*120/96 = 450. False leaves the current sizes.
void TfIOPreviews::SetSimplified(bool Value) {
  FSimplified = Value;
  if (!Value) return;
  PageControl1->SetHeight(PixelsPerInch() * 122 / 96);
  SetHeight(PixelsPerInch() * 360 / 96);
}

// Simplified dialogs use the short JPEG, TIFF and GIF pages. Each other format has one page for
// both modes.
TTabSheet* TfIOPreviews::JpegPage() const { return FSimplified ? TabSheetJPEG2 : TabSheetJPEG1; }
TTabSheet* TfIOPreviews::TiffPage() const { return FSimplified ? TabSheetTIFF2 : TabSheetTIFF1; }
TTabSheet* TfIOPreviews::GifPage() const { return FSimplified ? TabSheetGIF2 : TabSheetGIF1; }

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

bool TfIOPreviews::SetPages(int32_t Mask) {
  // With ppFileType set, the page of the params' current file type is added to the mask. This
  // needs SetParams to have been called first. Both JPEG 2000 file types share one page. Other
  // types add nothing.
  FPageMask = Mask;
  if ((Mask & ppFileType) != 0 && FParams != nullptr) {
    switch (FParams->FileType) {
      case ftTiff: FPageMask |= ppTIFF; break;
      case ftGif: FPageMask |= ppGIF; break;
      case ftJpeg: FPageMask |= ppJPEG; break;
      case ftPcx: FPageMask |= ppPCX; break;
      case ftBmp: FPageMask |= ppBMP; break;
      case ftPng: FPageMask |= ppPNG; break;
      case ftTga: FPageMask |= ppTGA; break;
      case ftJp2:
      case ftJ2k: FPageMask |= ppJ2000; break;
      default: break;
    }
  }
  // A mask that shows no page (0, a lone 2 for a type without a page, or only unknown bits) opens
  // nothing: the dialog would show an empty page control.
  constexpr int32_t Shown = ppAll | ppJPEG | ppTIFF | ppGIF | ppBMP | ppPCX | ppPNG | ppTGA | ppJ2000;
  return (FPageMask & Shown) != 0;
}

bool TfIOPreviews::LzwAvailable() { return GlobalTiffLzwEncoder != nullptr; }

// Maps a compression selector to its item in the compression lists. The LZW item sits at index 5
// only when an encoder exists. With LZW, selector 7 shows item 6; without it, item 5, since the
// later items move up. A selector without a case, such as 6, shows item 0.
int32_t TfIOPreviews::TiffCompressionToIndex(int32_t Selector) {
  const bool L = LzwAvailable();
  switch (Selector) {
    case 0: case 1: case 2: case 3: case 4: return Selector;
    case 5: return L ? 5 : 6;
    case 7: return L ? 6 : 5;
    case 8: return L ? 7 : 6;
    case 9: return L ? 8 : 7;
    default: return 0;
  }
}

// The inverse of TiffCompressionToIndex for the items that exist. Item 6 is selector 7 with LZW
// and selector 8 without. Any unknown index, including -1, gives 0.
int32_t TfIOPreviews::IndexToTiffCompression(int32_t Index) {
  if (Index >= 0 && Index <= 4) return Index;
  if (LzwAvailable()) {
    switch (Index) {
      case 5: return 5;
      case 6: return 7;
      case 7: return 8;
      case 8: return 9;
      default: return 0;
    }
  }
  switch (Index) {
    case 5: return 7;
    case 6: return 8;
    case 7: return 9;
    default: return 0;
  }
}

// W looks up a word in the chosen language, and C adds a colon to it. One word id serves every
// label that shows the same text.
void TfIOPreviews::ApplyLanguage(TMsgLanguage Language) {
  auto W = [&](int32_t Id) { return LookupWord(Id, Language); };
  auto C = [&](int32_t Id) { return WordWithColon(Id, Language); };
  SetCaption(W(37));
  Label1->SetCaption(C(1));
  Label2->SetCaption(C(2));
  Button1->SetCaption(W(3));
  Button2->SetCaption(W(4));
  Button3->SetCaption(W(0));
  Button4->SetCaption(W(120));
  chkLockPreview->SetCaption(W(5));
  // The ampersand makes the palette dialog's Cancel caption carry an accelerator.
  FPaletteCancelCaption = "&" + W(4);
  for (TLabel* L : {Label23, Label72}) L->SetCaption(C(38));
  Label26->SetCaption(C(39));
  Label27->SetCaption(C(40));
  for (TLabel* L : {Label57, Label71, Label7}) L->SetCaption(C(49));
  CheckBox2->SetCaption(W(42));
  CheckBox3->SetCaption(W(46));
  // Entries of FSizes with no labels are skipped, so only pages that got size labels are renamed.
  for (const TIOPreviewSizeLabels& S : FSizes) {
    if (S.OriginalTitle != nullptr) S.OriginalTitle->SetCaption(C(43));
    if (S.CompressedTitle != nullptr) S.CompressedTitle->SetCaption(C(44));
  }
  // Frame captions keep a space on each side, as BuildForm's " Advanced " does.
  std::string Framed = " ";
  Framed += W(45);
  Framed += ' ';
  for (TGroupBox* G : {GroupBox5, GroupBox2, GroupBox3}) G->SetCaption(Framed);
  Label66->SetCaption(C(123));
  for (TLabel* L : {Label5, Label81, Label37, Label43, Label56}) L->SetCaption(C(47));
  CheckBox1->SetCaption(C(47));
  for (TLabel* L : {Label6, Label20}) L->SetCaption(C(48));
  GroupBox1->SetCaption(" " + W(50) + " ");
  for (TLabel* L : {Label12, Label64}) L->SetCaption(C(51));
  for (TLabel* L : {Label13, Label65}) L->SetCaption(C(52));
  Label14->SetCaption(C(53));
  Label15->SetCaption(C(54));
  Label16->SetCaption(W(55));
  Label8->SetCaption(C(56));
  Label10->SetCaption(C(57));
  for (TLabel* L : {Label19, Label82, Label21, Label87, Label38, Label44, Label49, Label62}) L->SetCaption(C(58));
  CheckBox4->SetCaption(C(59));
  Label34->SetCaption(C(60));
  CheckBox5->SetCaption(C(61));
  CheckBox6->SetCaption(W(61));
  for (TLabel* L : {Label35, Label54, Label63}) L->SetCaption(C(62));
  Label31->SetCaption(C(63));
  Label32->SetCaption(C(64));
  Label33->SetCaption(C(65));
  Label55->SetCaption(C(66));
}

namespace {

// The width a control's caption needs, in the control's font; 0 for controls that show no caption.
int32_t CaptionWidth(TControl* Control) {
  // Only labels, check boxes, buttons and frames are measured. Edits, lists and other controls
  // count as 0.
  const bool Captioned = dynamic_cast<TCustomLabel*>(Control) != nullptr || dynamic_cast<TCheckBox*>(Control) != nullptr ||
                         dynamic_cast<TButton*>(Control) != nullptr || dynamic_cast<TGroupBox*>(Control) != nullptr;
  if (!Captioned || Control->Caption().empty()) return 0;
  std::string Painted;  // "&&" shows an ampersand, a lone "&" marks the accelerator
  const std::string& Caption = Control->Caption();
  for (size_t i = 0; i < Caption.size(); ++i) {
    // A lone ampersand is dropped and its next character kept, so "&Quality:" measures as
    // "Quality:" and "a&&b" as "a&b". An ampersand at the very end stays.
    if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;
    Painted += Caption[i];
  }
  // The one-pixel bitmap only supplies a canvas carrying the control's font to measure with.
  TBitmap Measure;
  Measure.SetSize(1, 1);
  Measure.Canvas()->Font()->Assign(Control->Font());
  return Measure.Canvas()->TextWidth(Painted);
}

// The room a control takes in its row: an auto-sized label's text, a check box's box and text, a
// button's or frame's text with their margins, whichever is wider than its bounds.
int32_t NeededWidth(TControl* Control) {
  // An auto-sized label already has its text width, so its bounds stand, while a fixed label grows
  // to its text. For example, a 120-pixel check box with 110 pixels of text needs 110 + 19 = 129.
  const int32_t Text = CaptionWidth(Control);
  int32_t Width = Control->Width();
  if (dynamic_cast<TCustomLabel*>(Control) != nullptr) {
    if (!Control->AutoSize()) Width = std::max(Width, Text);
  } else if (dynamic_cast<TCheckBox*>(Control) != nullptr) {
    Width = std::max(Width, Text + kCheckBoxTextOffset);
  } else if (dynamic_cast<TButton*>(Control) != nullptr) {
    Width = std::max(Width, Text + kButtonTextMargins);
  } else if (dynamic_cast<TGroupBox*>(Control) != nullptr) {
    Width = std::max(Width, Text + kFrameCaptionMargins);
  }
  return Width;
}

// Two controls share a row when their vertical spans overlap. For example, tops 20 and 8 with
// heights 21 and 13 give spans 20..41 and 8..21, so they meet.
bool RowsMeet(TControl* A, TControl* B) { return A->Top() < B->Top() + B->Height() && B->Top() < A->Top() + A->Height(); }

// Moves the controls of Parent that something on their row runs into to the right of it, keeping
// the order of each row; answers how far the rightmost control now reaches.
int32_t SpreadRows(TWinControl* Parent) {
  // Only controls with no alignment take part. Aligned ones, such as the background image, keep
  // their place.
  std::vector<TControl*> Row;
  for (int i = 0; i < Parent->ControlCount(); ++i)
    if (Parent->Controls(i)->Align() == alNone) Row.push_back(Parent->Controls(i));
  for (TControl* C : Row)
    if (dynamic_cast<TCustomLabel*>(C) == nullptr) C->SetWidth(NeededWidth(C));
  // Left to right as laid out: whatever pushes a control lies left of it, so each control has its
  // last place before it pushes the ones after it. Controls laid out at one left edge form a column
  // and move together, so the column stays aligned.
  std::stable_sort(Row.begin(), Row.end(), [](TControl* A, TControl* B) { return A->Left() < B->Left(); });
  // LaidOut keeps the left edges from before any move, in the same sorted order. That keeps it
  // sorted for equal_range.
  std::vector<int32_t> LaidOut;
  for (TControl* C : Row) LaidOut.push_back(C->Left());
  for (size_t a = 0; a < Row.size(); ++a) {
    const int32_t Reach = Row[a]->Left() + NeededWidth(Row[a]);
    for (size_t b = a + 1; b < Row.size(); ++b) {
      // Only controls laid out to the right of a, still starting inside a's reach and on a row a
      // touches, are pushed. Controls in a's own column never push each other.
      if (LaidOut[b] <= LaidOut[a] || Row[b]->Left() >= Reach || !RowsMeet(Row[a], Row[b])) continue;
      // The whole column moves to at least Reach + 4. For example, if a label at 8 needs 70 pixels
      // and overlaps a bar at 52, the bar and anything laid out at 52 move to 82. A control
      // already beyond that stays put.
      const auto Column = std::equal_range(LaidOut.begin(), LaidOut.end(), LaidOut[b]);
      for (auto c = Column.first; c != Column.second; ++c) {
        TControl* C = Row[size_t(c - LaidOut.begin())];
        C->SetLeft(std::max(C->Left(), Reach + kCaptionGap));
      }
    }
  }
  // Measured after all moves, from each control's current left edge.
  int32_t Right = 0;
  for (TControl* C : Row) Right = std::max(Right, C->Left() + NeededWidth(C));
  return Right;
}

// Fits Parent's children, inner frames and pages first, and answers how much wider Parent must become
// (a page control grows itself and its pages).
int32_t MakeRoomIn(TWinControl* Parent) {
  // A page control fits every page and widens itself and all pages by the largest need. It answers
  // 0, since it has already grown.
  if (auto* Pages = dynamic_cast<TPageControl*>(Parent)) {
    int32_t Grow = 0;
    for (int32_t i = 0; i < Pages->PageCount(); ++i) Grow = std::max(Grow, MakeRoomIn(Pages->Pages(i)));
    if (Grow > 0) {
      // Widths are read before the control grows, because the page shown follows the control and
      // would otherwise be counted twice.
      std::vector<int32_t> Widths;
      for (int32_t i = 0; i < Pages->PageCount(); ++i) Widths.push_back(Pages->Pages(i)->Width());
      Pages->SetWidth(Pages->Width() + Grow);
      // Only the page shown is aligned to the control at once; the hidden ones take their width here.
      for (int32_t i = 0; i < Pages->PageCount(); ++i) Pages->Pages(i)->SetWidth(Widths[size_t(i)] + Grow);
    }
    return 0;
  }
  // Only frames and page controls are fitted inside first. Their growth then feeds the row
  // spreading of this parent.
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    auto* Inner = dynamic_cast<TWinControl*>(Parent->Controls(i));
    if (Inner == nullptr || (dynamic_cast<TGroupBox*>(Inner) == nullptr && dynamic_cast<TPageControl*>(Inner) == nullptr))
      continue;
    const int32_t Grow = MakeRoomIn(Inner);
    if (Grow > 0) Inner->SetWidth(Inner->Width() + Grow);
  }
  const int32_t Right = SpreadRows(Parent);
  // For example, a rightmost reach of 410 in a 409-pixel client needs 410 + 4 - 409 = 5 more
  // pixels. A parent with room to spare answers 0.
  return std::max(0, Right + kCaptionGap - Parent->ClientWidth());
}

}  // namespace

void TfIOPreviews::MakeRoomForCaptions() {
  // Any growth of the form's own content widens the client area by that much.
  const int32_t Grow = MakeRoomIn(this);
  if (Grow > 0) SetClientWidth(ClientWidth() + Grow);
}

// ---------------------------------------------------------------------------------------------
// Form events
// ---------------------------------------------------------------------------------------------

void TfIOPreviews::FormCreate(TObject*) {
  // FActivated false lets the first FormActivate set the pages up.
  FActivated = false;
  FBWConversion = 1;
  // Both views get the same preview font settings.
  for (TImagingView* View : {Imaging1, Imaging2}) {
    TFont* F = View->IO()->PreviewFont();
    F->SetCharset(DEFAULT_CHARSET);
    F->SetColor(clWindowText);
    F->SetHeight(-11);
    F->SetName("MS Sans Serif");
    F->SetStyle({});
  }
  FPaletteCancelCaption = "&Cancel";
  for (TTrackBar* T : {TrackBar13, TrackBar2, TrackBar1}) T->SetThumbLength(10);
  // Without csParentBackground the swatch panels paint their own colour instead of their parent's
  // background.
  for (TPanel* P : {Panel3, Panel4, Panel1, Panel5}) {
    TControlStyle Style = P->ControlStyle();
    Style.Exclude(csParentBackground);
    P->SetControlStyle(Style);
  }
  Button4->SetEnabled(false);
}

void TfIOPreviews::FormActivate(TObject*) {
  // The form is activated again whenever a dialog it opened (a colour picker) closes; setting the
  // pages up again then would reload the params and lose what the user chose but did not apply.
  if (FActivated) return;
  // The lock check box takes its start state from the caller's default. The Preview button is
  // offered only while the lock is off.
  FLive = true;
  chkLockPreview->SetChecked(FDefaultLockPreview);
  Button3->SetEnabled(!chkLockPreview->Checked());

  // The page control stays hidden while tabs are chosen and the layout changes, and shows again
  // only once fitted.
  PageControl1->SetVisible(false);
  for (int32_t i = 0; i < PageControl1->PageCount(); ++i) PageControl1->Pages(i)->SetTabVisible(false);
  const TIEFileFormatInfo* Info = FParams != nullptr ? FindFormatInfoByType(FParams->FileType) : nullptr;
  struct TFormatPage {
    int32_t Bit;
    TTabSheet* Full;
    TTabSheet* Short;
  };
  const TFormatPage Formats[] = {
      {ppJPEG, TabSheetJPEG1, TabSheetJPEG2}, {ppTIFF, TabSheetTIFF1, TabSheetTIFF2}, {ppGIF, TabSheetGIF1, TabSheetGIF2},
      {ppBMP, TabSheetBMP1, TabSheetBMP1},    {ppPCX, TabSheetPCX1, TabSheetPCX1},    {ppPNG, TabSheetPNG1, TabSheetPNG1},
      {ppTGA, TabSheetTGA1, TabSheetTGA1},    {ppJ2000, TabSheetJ20001, TabSheetJ20001}};
  for (const TFormatPage& F : Formats) {
    TTabSheet* Page = FSimplified ? F.Short : F.Full;
    // ppAll shows every format. The page becomes active when the current file type's info includes
    // its bit, and a later match replaces an earlier one.
    const bool Visible = (FPageMask & ppAll) != 0 || (FPageMask & F.Bit) != 0;
    Page->SetTabVisible(Visible);
    if (Visible && Info != nullptr && (Info->DialogPages & F.Bit) != 0) PageControl1->SetActivePage(Page);
  }
  // Without a page of the current type the first offered page shows.
  TTabSheet* Active = PageControl1->ActivePage();
  if (Active == nullptr || !Active->TabVisible()) {
    const auto Tabs = PageControl1->VisibleTabs();
    if (!Tabs.empty()) PageControl1->SetActivePage(Tabs.front());
  }
  // Simplified dialogs hide the background, advanced and name controls, and move the size labels
  // up into the space left.
  if (FSimplified) {
    for (TTabSheet* Page : {TabSheetBMP1, TabSheetPCX1}) MoveSizeLabels(Page, kPreviewShortTitleTop, kPreviewShortValueTop);
    chkLockPreview->SetTop(PixelsPerInch() * 302 / 96);
    for (TControl* C : std::initializer_list<TControl*>{Label54, Panel1, GroupBox3}) C->SetVisible(false);
    MoveSizeLabels(TabSheetPNG1, kPreviewShortTitleTop, kPreviewShortValueTop);
    for (TControl* C : std::initializer_list<TControl*>{Label63, Panel5, Label64, Edit13, Label65, Edit14})
      C->SetVisible(false);
    MoveSizeLabels(TabSheetTGA1, kPreviewShortTitleTop, kPreviewShortValueTop);
    Label71->SetVisible(false);
    ComboBox15->SetVisible(false);
    MoveSizeLabels(TabSheetJ20001, kPreviewShortTitleTop, kPreviewShortValueTop);
  }

  // Both compression lists are rebuilt with the LZW item only when an encoder exists.
  // TiffCompressionToIndex and IndexToTiffCompression follow the same item order.
  for (TComboBox* Combo : {ComboBox2, ComboBox16}) {
    Combo->Items()->Clear();
    for (const char* Item : {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX"}) Combo->Items()->Add(Item);
    if (LzwAvailable()) Combo->Items()->Add("LZW");
    for (const char* Item : {"JPEG", "PACKBITS", "ZIP"}) Combo->Items()->Add(Item);
  }
  // The TIFF page is laid out before captions are fitted, since MakeRoomForCaptions measures
  // controls from their current bounds.
  LayOutTiffPage();
  MakeRoomForCaptions();
  Imaging1->SetChessboardStyle(12, bsSolid);
  Imaging2->SetChessboardStyle(12, bsSolid);

  PageControl1->SetVisible(true);
  // Values are loaded and shown before the page-change handler runs. That handler loads and shows
  // them again and previews if the lock is on.
  LoadWorkingValues();
  ShowWorkingValues();
  Imaging1->Fit();
  Application->ProcessMessages();
  PageControl1Change(PageControl1);
  // Set before the preview, so a colour picker opened later finds the dialog already set up. The
  // first preview is made whether or not the lock is checked.
  FActivated = true;
  UpdatePreview();
}

namespace {

// The width at which a list shows its longest item whole: the text stands 5 pixels in from the left
// edge and is clipped 3 pixels before the drop-down button.
int32_t ListWidthForItems(TComboBox* Combo, int32_t AtLeast) {
  // For example, a longest item of 90 pixels with a 17-pixel scroll bar needs 90 + 17 + 8 = 115,
  // unless AtLeast is larger.
  TBitmap Measure;
  Measure.Canvas()->Font()->Assign(Combo->Font());
  int32_t Widest = 0;
  for (int32_t i = 0; i < Combo->Items()->Count(); ++i)
    Widest = std::max(Widest, Measure.Canvas()->TextWidth(Combo->Items()->Get(i)));
  return std::max(AtLeast, Widest + GetSystemMetrics(SM_CXVSCROLL) + 8);
}

}  // namespace

// Three rows of controls under their labels on the left of the document group: compression and colours,
// then photometric, then the image index. Each column is as wide as its list or its label, whichever is
// wider; the group moves right only when the rows need it.
void TfIOPreviews::LayOutTiffPage() {
  // Gap separates columns and separates the last column from the document frame.
  constexpr int32_t Gap = 6;
  const int32_t W2 = ListWidthForItems(ComboBox2, 106);
  const int32_t W3 = ListWidthForItems(ComboBox3, 104);
  const int32_t W4 = ListWidthForItems(ComboBox4, 80);
  // Row 1: compression, colours.
  Label5->SetLeft(8);
  ComboBox2->SetBounds(8, 24, W2, ComboBox2->Height());
  // For example, a 106-pixel list under an 80-pixel label puts the colours column at 8 + 106 + 6 =
  // 120.
  const int32_t X2 = 8 + std::max(W2, Label5->Width()) + Gap;
  Label19->SetBounds(X2, 8, Label19->Width(), Label19->Height());
  ComboBox4->SetBounds(X2, 24, W4, ComboBox4->Height());
  const int32_t Right1 = X2 + std::max(W4, Label19->Width());
  // Row 2: photometric.
  Label7->SetBounds(8, 54, Label7->Width(), Label7->Height());
  ComboBox3->SetBounds(8, 70, W3, ComboBox3->Height());
  const int32_t Right2 = 8 + std::max(W3, Label7->Width());
  // Row 3: image index.
  Label6->SetBounds(8, 100, Label6->Width(), Label6->Height());
  Edit1->SetBounds(8, 116, Edit1->Width(), Edit1->Height());
  UpDown1->SetBounds(8 + Edit1->Width(), 116, UpDown1->Width(), UpDown1->Height());
  const int32_t Right3 = 8 + std::max(Edit1->Width() + UpDown1->Width(), Label6->Width());
  // The document frame keeps its laid-out left of 230 unless a row reaches past 224.
  GroupBox1->SetLeft(std::max(230, std::max({Right1, Right2, Right3}) + Gap));
}

void TfIOPreviews::FormDestroy(TObject*) {}

void TfIOPreviews::FormResize(TObject*) {
  // Only background styles 1 and 2 paint a texture. Any other value leaves the image as it is.
  if (IEDialogsBackground != 1 && IEDialogsBackground != 2) return;
  TBitmap* Bitmap = Image1->Picture()->Bitmap();
  if (IEDialogsBackground == 1)
    PaintStripeTexture(Bitmap, Image1->Width(), Image1->Height());
  else
    PaintNoiseTexture(Bitmap, Image1->Width(), Image1->Height());
  Image1->Invalidate();
}

// Turning FLive off stops handlers fired during the switch from writing working values.
// PageControl1Change turns it on again.
void TfIOPreviews::PageControl1Changing(TObject*, bool&) { FLive = false; }

// A page change reloads the working values from the params, so changes not applied on the previous
// page are dropped and Apply is disabled.
void TfIOPreviews::PageControl1Change(TObject*) {
  FLive = true;
  LoadWorkingValues();
  ShowWorkingValues();
  if (chkLockPreview->Checked()) UpdatePreview();
  Button4->SetEnabled(false);
}

// Checking the lock makes a preview at once. While it is on, changes preview through Recompute and
// the Preview button is disabled.
void TfIOPreviews::SpeedButton1Click(TObject*) {
  if (chkLockPreview->Checked()) UpdatePreview();
  Button3->SetEnabled(!chkLockPreview->Checked());
}

void TfIOPreviews::Button3Click(TObject*) { UpdatePreview(); }

// Page handlers preview only while the lock is on. Otherwise the user previews with Button3.
void TfIOPreviews::Recompute() {
  if (!chkLockPreview->Checked()) return;
  UpdatePreview();
  Imaging2->Repaint();
}

void TfIOPreviews::EnableApply() { Button4->SetEnabled(true); }

// ---------------------------------------------------------------------------------------------
// Working values
// ---------------------------------------------------------------------------------------------

void TfIOPreviews::LoadWorkingValues() {
  // Without params nothing is loaded, and the working values keep what they held.
  if (FParams == nullptr) return;
  const TIOParamsVals& P = *FParams;
  // Values from callers may hold anything: each is brought into what its control can show.
  JpegQuality = std::clamp(P.JpegQuality, 0, 100);
  // For example, a quality of 150 shows as 100 and a colour space of 9 as 2. A DCT method above 2
  // leaves the previous working value.
  JpegColorSpace = P.JpegColorSpace <= 4 ? P.JpegColorSpace : 2;
  if (P.JpegDctMethod <= 2) JpegDctMethod = P.JpegDctMethod;
  JpegOptimize = P.JpegOptimize != 0;
  JpegSmoothing = int32_t(std::min<uint32_t>(P.JpegSmoothing, 100));
  JpegProgressive = P.JpegProgressive != 0;

  // A rate that is not finite becomes 1.0. A rate of 0 becomes 0.001, the lowest the bar can show.
  J2kRate = std::isfinite(P.J2kRate) ? std::clamp(P.J2kRate, 0.001, 1.0) : 1.0;
  J2kColorSpace = P.J2kColorSpace <= 2 ? P.J2kColorSpace : 1;

  TiffLzwDecoder = P.TiffLzwDecoder;
  TiffLzwEncoder = P.TiffLzwEncoder;
  // The compression is copied as it is. TiffCompressionToIndex shows an unknown selector as item
  // 0.
  TiffCompression = P.TiffCompression;
  TiffImageIndex = std::max(P.TiffImageIndex, 0);
  TiffPhotometric = P.TiffPhotometric <= 7 ? P.TiffPhotometric : 2;
  TiffXPosition = int32_t(std::min<uint32_t>(P.TiffXPosition, INT32_MAX));
  TiffYPosition = int32_t(std::min<uint32_t>(P.TiffYPosition, INT32_MAX));
  TiffDocumentName = P.TiffDocumentName;
  TiffImageDescription = P.TiffImageDescription;
  TiffPageName = P.TiffPageName;
  TiffPageNumber = P.TiffPageNumber;
  TiffPageTotal = P.TiffPageTotal;
  TiffSamplesPerPixel = P.SamplesPerPixel;
  TiffBitsPerSample = P.BitsPerSample;

  // An index above INT32_MAX becomes 0 instead of turning negative. Bits outside 1 to 8 show as 8
  // ("256").
  GifImageIndex = P.GifImageIndex > uint32_t(INT32_MAX) ? 0 : int32_t(P.GifImageIndex);
  GifLeft = P.GifLeft;
  GifTop = P.GifTop;
  GifDelay = P.GifDelay;
  GifTransparent = P.GifTransparent != 0;
  GifTransparentColor = P.GifTransparentColor;
  GifInterlaced = P.GifInterlaced != 0;
  GifBackground = P.GifBackgroundColor;
  GifBitsPerSample = P.BitsPerSample >= 1 && P.BitsPerSample <= 8 ? P.BitsPerSample : 8;

  BmpCompression = P.BmpCompression != 0;
  // Only these depths pick a BMP colour item. Any other combination keeps the previous index, and
  // three samples of 5 or 8 bits both show as "16M".
  if (P.SamplesPerPixel == 1) {
    if (P.BitsPerSample == 1) BmpColorIndex = 0;
    if (P.BitsPerSample == 4) BmpColorIndex = 1;
    if (P.BitsPerSample == 8) BmpColorIndex = 2;
  } else if (P.SamplesPerPixel == 3 && (P.BitsPerSample == 5 || P.BitsPerSample == 8)) {
    BmpColorIndex = 3;
  }
  PcxCompression = P.PcxCompression != 0;
  if (P.SamplesPerPixel == 1) {
    if (P.BitsPerSample == 1) PcxColorIndex = 0;
    if (P.BitsPerSample == 4) PcxColorIndex = 1;
    if (P.BitsPerSample == 8) PcxColorIndex = 2;
  } else if (P.SamplesPerPixel == 3) {
    PcxColorIndex = 3;
  }
  PngColorIndex = PreviewPngColorIndex(P.SamplesPerPixel, P.BitsPerSample);
  PngInterlaced = P.PngInterlaced != 0;
  PngBackground = P.PngBackgroundColor;
  PngFilter = P.PngFilter <= 2 ? P.PngFilter : 0;
  PngCompression = int32_t(std::min<uint32_t>(P.PngCompression, 9));
  TgaColorIndex = PreviewPngColorIndex(P.SamplesPerPixel, P.BitsPerSample);
  TgaKeyColor = P.TgaKeyColor;
  TgaCompressed = P.TgaCompressed != 0;
  TgaName = P.TgaJobName;
  TgaDescription = P.TgaImageId;
}

void TfIOPreviews::ShowWorkingValues() {
  // FLive is off while controls are set, so their change handlers do not write back. It is
  // restored on both ways out.
  const bool WasLive = FLive;
  FLive = false;
  TTabSheet* Page = PageControl1->ActivePage();
  if (Page == nullptr) {
    FLive = WasLive;
    return;
  }
  TIEBitmap* Source = Imaging1->IEBitmap();
  // The original size is row length times height. For example, rows of 1536 bytes and 256 rows
  // give 393216 bytes. Without a source image it shows 0.
  const int64_t Original = Source != nullptr ? int64_t(Source->GetRowLen()) * Source->GetHeight() : 0;
  ShowSize(FSizes[Page->PageIndex()].OriginalValue, Original);

  if (Page == TabSheetJPEG1) {
    Edit22->SetText(IntToStr(JpegQuality));
    TrackBar13->SetPosition(JpegQuality);
    ComboBox13->SetItemIndex(JpegColorSpace);
    ComboBox1->SetItemIndex(JpegDctMethod);
    CheckBox2->SetChecked(JpegOptimize);
    CheckBox3->SetChecked(JpegProgressive);
    Edit23->SetText(IntToStr(JpegSmoothing));
  } else if (Page == TabSheetJPEG2) {
    Edit16->SetText(IntToStr(JpegQuality));
    TrackBar2->SetPosition(JpegQuality);
  } else if (Page == TabSheetJ20001) {
    // A rate of 0.25 shows as 250 in the edit and on the bar.
    const int32_t Rate = int32_t(std::nearbyint(J2kRate * 1000));
    Edit15->SetText(IntToStr(Rate));
    TrackBar1->SetPosition(Rate);
    ComboBox15->SetItemIndex(J2kColorSpace);
  } else if (Page == TabSheetTIFF1) {
    const int32_t S = TiffSamplesPerPixel, B = TiffBitsPerSample;
    int32_t Colors = -1;
    if (S == 1 && B == 1) Colors = 0;
    else if (S == 1 && B >= 2 && B <= 4) Colors = 1;
    else if (S == 1 && B >= 5 && B <= 8) Colors = 2;
    else if (S == 1 && B == 16) Colors = 3;
    else if (S == 3 && B == 8) Colors = 4;
    ComboBox2->SetItemIndex(TiffCompressionToIndex(TiffCompression));
    Edit1->SetText(IntToStr(TiffImageIndex));
    ComboBox3->SetItemIndex(TiffPhotometric);
    // Photometric overrides the depth: CMYK and later always show "16M"; RGB, palette and mask
    // raise B/W to "16M"; the two gray kinds show B/W at 1 bit, else "256". For example, one
    // 16-bit sample with photometric 1 shows "256".
    if (TiffPhotometric >= 5) Colors = 4;
    else if (TiffPhotometric >= 2) {
      if (Colors == 0) Colors = 4;
    } else {
      Colors = B == 1 ? 0 : 2;
    }
    ComboBox4->SetItemIndex(Colors);
    Edit4->SetText(TiffDocumentName);
    Edit5->SetText(TiffImageDescription);
    Edit6->SetText(TiffPageName);
    Edit7->SetText(IntToStr(TiffPageNumber));
    Edit8->SetText(IntToStr(TiffPageTotal));
    Edit2->SetText(IntToStr(TiffXPosition));
    Edit3->SetText(IntToStr(TiffYPosition));
  } else if (Page == TabSheetTIFF2) {
    ComboBox16->SetItemIndex(TiffCompressionToIndex(TiffCompression));
    // On the short page, compressions 1 to 4 force one 1-bit sample and compression 7 forces three
    // 8-bit samples. These change the working values, not only the list.
    if (TiffCompression >= 1 && TiffCompression <= 4) {
      TiffSamplesPerPixel = 1;
      TiffBitsPerSample = 1;
    } else if (TiffCompression == 7) {
      TiffSamplesPerPixel = 3;
      TiffBitsPerSample = 8;
    }
    const int32_t S = TiffSamplesPerPixel, B = TiffBitsPerSample;
    int32_t Colors = -1;
    if (S == 1 && B == 1) Colors = 0;
    else if (S == 1 && B >= 2 && B <= 4) Colors = 1;
    else if (S == 1 && B >= 5 && B <= 8) Colors = 2;
    else if (S == 3 && B == 8) Colors = 3;
    ComboBox17->SetItemIndex(Colors);
  } else if (Page == TabSheetGIF1) {
    // For example, 8 bits selects index 7, "256".
    ComboBox5->SetItemIndex(GifBitsPerSample - 1);
    Edit9->SetText(IntToStr(GifImageIndex));
    CheckBox4->SetChecked(GifTransparent);
    Label34->SetEnabled(GifTransparent);
    Panel3->SetEnabled(GifTransparent);
    Panel3->SetColor(RGB24ToColor(GifTransparentColor));
    CheckBox5->SetChecked(GifInterlaced);
    Edit10->SetText(IntToStr(GifLeft));
    Edit11->SetText(IntToStr(GifTop));
    Edit12->SetText(IntToStr(GifDelay));
    Panel4->SetColor(RGB24ToColor(GifBackground));
  } else if (Page == TabSheetGIF2) {
    ComboBox18->SetItemIndex(GifBitsPerSample - 1);
  } else if (Page == TabSheetBMP1) {
    ComboBox6->SetItemIndex(BmpCompression ? 1 : 0);
    ComboBox7->SetItemIndex(BmpColorIndex);
  } else if (Page == TabSheetPCX1) {
    ComboBox8->SetItemIndex(PcxCompression ? 1 : 0);
    ComboBox9->SetItemIndex(PcxColorIndex);
  } else if (Page == TabSheetPNG1) {
    ComboBox10->SetItemIndex(PngColorIndex);
    CheckBox6->SetChecked(PngInterlaced);
    Panel1->SetColor(RGB24ToColor(PngBackground));
    ComboBox11->SetItemIndex(PngFilter);
    ComboBox12->SetItemIndex(PngCompression);
  } else if (Page == TabSheetTGA1) {
    ComboBox14->SetItemIndex(TgaColorIndex);
    Panel5->SetColor(RGB24ToColor(TgaKeyColor));
    CheckBox1->SetChecked(TgaCompressed);
    Edit13->SetText(TgaName);
    Edit14->SetText(TgaDescription);
  }
  FLive = WasLive;
}

void TfIOPreviews::ShowSize(TLabel* Label, int64_t Bytes) {
  if (Label != nullptr) Label->SetCaption(IntToStr(Bytes) + " bytes");
}

// ---------------------------------------------------------------------------------------------
// Page handlers
// ---------------------------------------------------------------------------------------------

void TfIOPreviews::Edit22Change(TObject*) {
  if (!FLive) return;
  // Text that is not a number counts as quality 50 and smoothing 0. The bar handler then takes
  // both, reading the smoothing from Edit23 itself.
  const int32_t Quality = StrToIntDef(Edit22->Text(), 50);
  const int32_t Smoothing = StrToIntDef(Edit23->Text(), 0);
  if (Quality != JpegQuality || Smoothing != JpegSmoothing) {
    TrackBar13->SetPosition(Quality);
    TrackBar13Change(TrackBar13);
  }
  EnableApply();
}

void TfIOPreviews::TrackBar13Change(TObject*) {
  if (!FLive) return;
  const int32_t Quality = TrackBar13->Position();
  const int32_t ColorSpace = ComboBox13->ItemIndex();
  const int32_t Dct = ComboBox1->ItemIndex();
  const bool Optimize = CheckBox2->Checked();
  const int32_t Smoothing = StrToIntDef(Edit23->Text(), 0);
  const bool Progressive = CheckBox3->Checked();
  // Nothing changed answers without enabling Apply. A list with no selection keeps its previous
  // working value below.
  if (Quality == JpegQuality && ColorSpace == JpegColorSpace && Dct == JpegDctMethod && Optimize == JpegOptimize &&
      Smoothing == JpegSmoothing && Progressive == JpegProgressive)
    return;
  JpegQuality = Quality;
  if (ColorSpace >= 0) JpegColorSpace = ColorSpace;
  if (Dct >= 0) JpegDctMethod = Dct;
  JpegOptimize = Optimize;
  JpegSmoothing = Smoothing;
  JpegProgressive = Progressive;
  // By now JpegQuality equals Quality, so Edit22Change, if the text change reaches it, finds no
  // new quality.
  Edit22->SetText(IntToStr(Quality));
  Recompute();
  EnableApply();
}

void TfIOPreviews::Edit16Change(TObject*) {
  if (!FLive) return;
  // Text that is not a number counts as 50.
  const int32_t Quality = StrToIntDef(Edit16->Text(), 50);
  if (Quality != JpegQuality) {
    TrackBar2->SetPosition(Quality);
    TrackBar2Change(TrackBar2);
  }
  EnableApply();
}

void TfIOPreviews::TrackBar2Change(TObject*) {
  if (!FLive) return;
  if (TrackBar2->Position() == JpegQuality) return;
  JpegQuality = TrackBar2->Position();
  Edit16->SetText(IntToStr(JpegQuality));
  Recompute();
  EnableApply();
}

void TfIOPreviews::ComboBox2Click(TObject* Sender) {
  if (!FLive) return;
  FLive = false;  // the lists set here would come back to this handler
  if (Sender == ComboBox3) {
    const int32_t Photometric = ComboBox3->ItemIndex();
    // Choosing a gray photometric keeps B/W, or else selects "256". RGB and the later kinds select
    // "16M", and palette selects "256".
    if ((Photometric == 0 || Photometric == 1) && ComboBox4->ItemIndex() != 0) ComboBox4->SetItemIndex(2);
    else if (Photometric == 2 || Photometric >= 5) ComboBox4->SetItemIndex(4);
    else if (Photometric == 3) ComboBox4->SetItemIndex(2);
  } else if (Sender == ComboBox4) {
    const int32_t Colors = ComboBox4->ItemIndex();
    // Choosing B/W with a non-gray photometric selects BLACKISZERO. "16" selects palette, and
    // "256" with RGB or a kind after palette selects palette.
    if (Colors == 0 && ComboBox3->ItemIndex() > 1) ComboBox3->SetItemIndex(1);
    else if (Colors == 1) ComboBox3->SetItemIndex(3);
    else if (Colors == 2 && ComboBox3->ItemIndex() == 2) ComboBox3->SetItemIndex(3);
    else if (Colors == 2 && ComboBox3->ItemIndex() > 3) ComboBox3->SetItemIndex(3);
  }
  FLive = true;
  const int32_t Compression = IndexToTiffCompression(ComboBox2->ItemIndex());
  const int32_t Photometric = ComboBox3->ItemIndex() >= 0 ? ComboBox3->ItemIndex() : TiffPhotometric;
  int32_t Samples, Bits;
  // CMYK always means four 8-bit samples, whatever the colours list shows.
  if (Photometric == 5) {
    Samples = 4;
    Bits = 8;
  } else {
    // For example, "65536" (index 3) gives one 16-bit sample. With no selection, the working
    // samples and bits stay.
    Samples = ListEntryOr(kPreviewTiffSamples, ComboBox4->ItemIndex(), TiffSamplesPerPixel);
    Bits = ListEntryOr(kPreviewTiffBits, ComboBox4->ItemIndex(), TiffBitsPerSample);
  }
  if (Compression != TiffCompression || Photometric != TiffPhotometric || Bits != TiffBitsPerSample ||
      Samples != TiffSamplesPerPixel) {
    TiffCompression = Compression;
    TiffPhotometric = Photometric;
    TiffBitsPerSample = Bits;
    TiffSamplesPerPixel = Samples;
    Recompute();
  }
  // The text fields are read on every call, whichever control fired. A number that does not parse
  // becomes 0.
  TiffImageIndex = StrToIntDef(Edit1->Text(), 0);
  TiffXPosition = StrToIntDef(Edit2->Text(), 0);
  TiffYPosition = StrToIntDef(Edit3->Text(), 0);
  TiffDocumentName = Edit4->Text();
  TiffImageDescription = Edit5->Text();
  TiffPageName = Edit6->Text();
  TiffPageNumber = StrToIntDef(Edit7->Text(), 0);
  TiffPageTotal = StrToIntDef(Edit8->Text(), 0);
  EnableApply();
}

void TfIOPreviews::ComboBox16Change(TObject* Sender) {
  if (!FLive) return;
  int32_t Compression = TiffCompression, Photometric = TiffPhotometric;
  int32_t Samples = TiffSamplesPerPixel, Bits = TiffBitsPerSample;
  FLive = false;
  if (Sender == ComboBox16) {
    Compression = IndexToTiffCompression(ComboBox16->ItemIndex());
    // A fax compression (1 to 4) forces B/W, one 1-bit sample and photometric 1. Compression 7
    // forces "16M", three 8-bit samples and photometric 6.
    if (Compression >= 1 && Compression <= 4) {
      ComboBox17->SetItemIndex(0);
      Samples = 1;
      Bits = 1;
      Photometric = 1;
    } else if (Compression == 7) {
      ComboBox17->SetItemIndex(3);
      Samples = 3;
      Bits = 8;
      Photometric = 6;
    }
  } else if (Sender == ComboBox17) {
    constexpr int32_t ShortSamples[] = {1, 1, 1, 3};
    constexpr int32_t ShortBits[] = {1, 4, 8, 8};
    Samples = ListEntryOr(ShortSamples, ComboBox17->ItemIndex(), Samples);
    Bits = ListEntryOr(ShortBits, ComboBox17->ItemIndex(), Bits);
    // For example, choosing "256" while G4FAX is selected resets compression to uncompressed,
    // since fax compressions hold only 1-bit samples.
    if (Bits > 1 && Compression <= 4) {
      Compression = 0;
      ComboBox16->SetItemIndex(0);
    }
    if (Bits != 8 && Samples != 3 && Compression == 7) {
      Compression = 0;
      ComboBox16->SetItemIndex(0);
    }
    if (Bits == 16 && Samples == 1) Photometric = 1;
  }
  FLive = true;
  if (Compression != TiffCompression || Photometric != TiffPhotometric || Bits != TiffBitsPerSample ||
      Samples != TiffSamplesPerPixel) {
    TiffCompression = Compression;
    TiffPhotometric = Photometric;
    TiffBitsPerSample = Bits;
    TiffSamplesPerPixel = Samples;
    Recompute();
  }
  EnableApply();
}

void TfIOPreviews::ComboBox5Click(TObject*) {
  if (!FLive) return;
  // The item index plus one is the bit depth. Only depth and interlace changes preview; the other
  // fields are just stored.
  const int32_t Bits = ComboBox5->ItemIndex() >= 0 ? ComboBox5->ItemIndex() + 1 : GifBitsPerSample;
  const bool Interlaced = CheckBox5->Checked();
  if (Bits != GifBitsPerSample || Interlaced != GifInterlaced) {
    GifBitsPerSample = Bits;
    GifInterlaced = Interlaced;
    Recompute();
  }
  // A negative or unparsed image index becomes 0.
  GifImageIndex = std::max(StrToIntDef(Edit9->Text(), 0), 0);
  GifLeft = StrToIntDef(Edit10->Text(), 0);
  GifTop = StrToIntDef(Edit11->Text(), 0);
  GifDelay = StrToIntDef(Edit12->Text(), 0);
  GifTransparent = CheckBox4->Checked();
  Label34->SetEnabled(GifTransparent);
  Panel3->SetEnabled(GifTransparent);
  GifInterlaced = CheckBox5->Checked();
  EnableApply();
}

void TfIOPreviews::ComboBox18Change(TObject*) {
  if (!FLive) return;
  const int32_t Bits = ComboBox18->ItemIndex() >= 0 ? ComboBox18->ItemIndex() + 1 : GifBitsPerSample;
  if (Bits != GifBitsPerSample) {
    GifBitsPerSample = Bits;
    Recompute();
  }
  EnableApply();
}

void TfIOPreviews::ComboBox6Change(TObject*) {
  if (!FLive) return;
  if (TakeColorsAndCompression(ComboBox7, ComboBox6, BmpColorIndex, BmpCompression)) Recompute();
  EnableApply();
}

void TfIOPreviews::ComboBox8Change(TObject*) {
  if (!FLive) return;
  if (TakeColorsAndCompression(ComboBox9, ComboBox8, PcxColorIndex, PcxCompression)) Recompute();
  EnableApply();
}

void TfIOPreviews::ComboBox10Change(TObject*) {
  if (!FLive) return;
  // Each list with no selection keeps its working value, so -1 never reaches the working values.
  const int32_t Colors = ComboBox10->ItemIndex() >= 0 ? ComboBox10->ItemIndex() : PngColorIndex;
  const bool Interlaced = CheckBox6->Checked();
  const int32_t Filter = ComboBox11->ItemIndex() >= 0 ? ComboBox11->ItemIndex() : PngFilter;
  const int32_t Compression = ComboBox12->ItemIndex() >= 0 ? ComboBox12->ItemIndex() : PngCompression;
  if (Colors != PngColorIndex || Interlaced != PngInterlaced || Filter != PngFilter ||
      Compression != PngCompression) {
    PngColorIndex = Colors;
    PngInterlaced = Interlaced;
    PngFilter = Filter;
    PngCompression = Compression;
    Recompute();
  }
  EnableApply();
}

void TfIOPreviews::ComboBox14Click(TObject*) {
  if (!FLive) return;
  const int32_t Colors = ComboBox14->ItemIndex() >= 0 ? ComboBox14->ItemIndex() : TgaColorIndex;
  const bool Compressed = CheckBox1->Checked();
  if (Colors != TgaColorIndex || Compressed != TgaCompressed) {
    TgaColorIndex = Colors;
    TgaCompressed = Compressed;
    Recompute();
  }
  // The names are stored on every call and never start a preview.
  TgaName = Edit13->Text();
  TgaDescription = Edit14->Text();
  EnableApply();
}

void TfIOPreviews::Edit15Change(TObject*) {
  if (!FLive) return;
  // Text "250" gives a rate of 0.25, and text that does not parse gives 1.0. Before reaching the
  // bar, the rate is held between -1 and 2, so "2500" sets position 2000.
  const double Rate = StrToIntDef(Edit15->Text(), 1000) / 1000.0;
  if (Rate != J2kRate) {
    TrackBar1->SetPosition(int32_t(std::trunc(std::clamp(Rate, -1.0, 2.0) * 1000)));
    TrackBar1Change(TrackBar1);
  }
  EnableApply();
}

void TfIOPreviews::TrackBar1Change(TObject*) {
  if (!FLive) return;
  const int32_t Position = TrackBar1->Position();
  const int32_t ColorSpace = ComboBox15->ItemIndex() >= 0 ? ComboBox15->ItemIndex() : J2kColorSpace;
  // Rates are compared in whole thousandths, so a rate that rounds to the bar's position counts as
  // unchanged.
  if (Position == int32_t(std::nearbyint(J2kRate * 1000)) && ColorSpace == J2kColorSpace) return;
  // The working rate always comes from the bar position, and the edit is then rewritten to match
  // it.
  J2kRate = Position / 1000.0;
  J2kColorSpace = ColorSpace;
  Edit15->SetText(IntToStr(int32_t(std::nearbyint(J2kRate * 1000))));
  Recompute();
  EnableApply();
}

// ---------------------------------------------------------------------------------------------
// Colour pickers
// ---------------------------------------------------------------------------------------------

bool TfIOPreviews::PickFromPalette(int64_t Count, TPanel* Swatch) {
  // The colours offered come from the palette of the last result preview.
  const std::vector<TIERGB24>& Palette = Imaging2->IO()->IOParams()->Palette;
  // The dialog shows only entries the result palette holds.
  Count = std::min<int64_t>(Count, int64_t(Palette.size()));
  // With no palette, or a dialog that is cancelled, the swatch keeps its colour and the call
  // answers false.
  if (Count <= 0) return false;
  std::unique_ptr<TImagingPaletteDialog> Dialog = std::make_unique<TImagingPaletteDialog>(nullptr);
  Dialog->SetPalette(Palette.data(), int32_t(Count));
  Dialog->CancelButton()->SetCaption(FPaletteCancelCaption);
  if (!Dialog->Execute()) return false;
  Swatch->SetColor(Dialog->SelectedColor());
  return true;
}

void TfIOPreviews::Panel3Click(TObject*) {
  // Without a result palette a preview is made first, so the picker has colours to offer.
  if (Imaging2->IO()->IOParams()->Palette.empty()) UpdatePreview();
  PickFromPalette(ColorCountOf(GifBitsPerSample, 1), Panel3);
  // The working colour is read back from the swatch even when nothing was picked, so it then keeps
  // the swatch's current colour.
  GifTransparentColor = ColorToRGB24(Panel3->Color());
}

void TfIOPreviews::Panel4Click(TObject*) {
  if (Imaging2->IO()->IOParams()->Palette.empty()) UpdatePreview();
  PickFromPalette(ColorCountOf(GifBitsPerSample, 1), Panel4);
  GifBackground = ColorToRGB24(Panel4->Color());
}

void TfIOPreviews::PickBackground(TPanel* Swatch, TIERGB24& Working) {
  const TIOParamsVals* Result = Imaging2->IO()->IOParams();
  // A paletted result offers its palette, with the count taken from the result's bits and samples.
  // Otherwise the system colour dialog opens at the swatch's colour.
  if (!Result->Palette.empty()) {
    PickFromPalette(ColorCountOf(Result->BitsPerSample, Result->SamplesPerPixel), Swatch);
  } else {
    ColorDialog1->SetColor(Swatch->Color());
    if (ColorDialog1->Execute()) Swatch->SetColor(ColorDialog1->Color());
  }
  Working = ColorToRGB24(Swatch->Color());
}

void TfIOPreviews::Panel1Click(TObject*) { PickBackground(Panel1, PngBackground); }

void TfIOPreviews::Panel5Click(TObject*) { PickBackground(Panel5, TgaKeyColor); }

// ---------------------------------------------------------------------------------------------
// OK and Apply
// ---------------------------------------------------------------------------------------------

void TfIOPreviews::Button1Click(TObject*) {
  // Only the active page's format is written, and the params' file type becomes that format.
  if (FParams == nullptr) return;
  TIOParamsVals& P = *FParams;
  TTabSheet* Page = PageControl1->ActivePage();
  if (Page == TabSheetJPEG1 || Page == TabSheetJPEG2) {
    P.JpegQuality = JpegQuality;
    P.JpegColorSpace = uint8_t(JpegColorSpace);
    if (JpegDctMethod >= 0 && JpegDctMethod <= 2) P.JpegDctMethod = uint8_t(JpegDctMethod);
    P.JpegOptimize = JpegOptimize;
    // Negative smoothing is written as 0, and a DCT method outside 0 to 2 leaves the params' value
    // as it was.
    P.JpegSmoothing = uint32_t(std::max(JpegSmoothing, 0));
    P.JpegProgressive = JpegProgressive;
    P.FileType = ftJpeg;
  } else if (Page == TabSheetTIFF1 || Page == TabSheetTIFF2) {
    P.TiffCompression = uint8_t(TiffCompression);
    P.SetImageIndex(TiffImageIndex);
    P.TiffPhotometric = uint8_t(TiffPhotometric);
    // Negative positions are written as 0.
    P.TiffXPosition = uint32_t(std::max(TiffXPosition, 0));
    P.TiffYPosition = uint32_t(std::max(TiffYPosition, 0));
    P.TiffDocumentName = TiffDocumentName;
    P.TiffImageDescription = TiffImageDescription;
    P.TiffPageName = TiffPageName;
    P.TiffPageNumber = TiffPageNumber;
    P.TiffPageTotal = TiffPageTotal;
    P.SamplesPerPixel = TiffSamplesPerPixel;
    P.BitsPerSample = TiffBitsPerSample;
    P.FileType = ftTiff;
  } else if (Page == TabSheetGIF1 || Page == TabSheetGIF2) {
    P.SetImageIndex(GifImageIndex);
    P.GifLeft = GifLeft;
    P.GifTop = GifTop;
    P.GifDelay = GifDelay;
    P.GifTransparent = GifTransparent;
    P.GifTransparentColor = GifTransparentColor;
    P.GifInterlaced = GifInterlaced;
    P.GifBackgroundColor = GifBackground;
    P.BitsPerSample = GifBitsPerSample;
    P.FileType = ftGif;
  } else if (Page == TabSheetBMP1) {
    P.BmpCompression = BmpCompression;
    // Both "16M" items write three samples of eight bits.
    P.BitsPerSample = ListEntryOr(kPreviewBmpBits, BmpColorIndex, 8);
    P.SamplesPerPixel = ListEntryOr(kPreviewBmpSamples, BmpColorIndex, 3);
    P.FileType = ftBmp;
  } else if (Page == TabSheetPCX1) {
    P.PcxCompression = PcxCompression;
    P.BitsPerSample = ListEntryOr(kPreviewBmpBits, PcxColorIndex, 8);
    P.SamplesPerPixel = ListEntryOr(kPreviewBmpSamples, PcxColorIndex, 3);
    P.FileType = ftPcx;
  } else if (Page == TabSheetPNG1) {
    P.BitsPerSample = ListEntryOr(kPreviewPngBits, PngColorIndex, 8);
    P.SamplesPerPixel = ListEntryOr(kPreviewPngSamples, PngColorIndex, 3);
    P.PngBackgroundColor = PngBackground;
    P.PngInterlaced = PngInterlaced;
    P.PngFilter = uint8_t(PngFilter);
    P.PngCompression = uint32_t(PngCompression);
    P.FileType = ftPng;
  } else if (Page == TabSheetTGA1) {
    P.BitsPerSample = ListEntryOr(kPreviewPngBits, TgaColorIndex, 8);
    P.SamplesPerPixel = ListEntryOr(kPreviewPngSamples, TgaColorIndex, 3);
    P.TgaKeyColor = TgaKeyColor;
    P.TgaCompressed = TgaCompressed;
    P.TgaJobName = TgaName;
    P.TgaImageId = TgaDescription;
    P.FileType = ftTga;
  } else if (Page == TabSheetJ20001) {
    P.BitsPerSample = 8;
    // GrayScale (colour space 0) writes one sample; RGB and YCbCr write three.
    P.SamplesPerPixel = J2kColorSpace == 0 ? 1 : 3;
    P.J2kColorSpace = uint8_t(J2kColorSpace);
    P.J2kRate = J2kRate;
    P.FileType = ftJ2k;
  }
}

void TfIOPreviews::Button4Click(TObject* Sender) {
  // Apply writes the same values as OK. Button4 has no modal result, so the dialog stays open.
  Button1Click(Sender);
  Button4->SetEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// The I/O component's entry
// ---------------------------------------------------------------------------------------------

bool ShowIOPreviewsDialog(TImagingIO* IO, int16_t Pages) {
  TIEBitmap* Bitmap = IO->WorkBitmap();
  // With no work bitmap, or an empty one, no dialog is made and the call answers false.
  if (Bitmap == nullptr || Bitmap->GetWidth() <= 0 || Bitmap->GetHeight() <= 0) return false;
  TfIOPreviews* Dialog = new TfIOPreviews(IO);
  // Detached and freed on every way out, exceptions of a preview or a handler too.
  struct TRelease {
    TfIOPreviews* D;
    ~TRelease() {
      // The source view lets go of the I/O component's work bitmap before the form is deleted.
      D->Imaging1->AttachIEBitmap(nullptr);
      delete D;
    }
  } Release{Dialog};
  Dialog->SetDefaultLockPreview(IO->PreviewsParams.Contains(ioppDefaultLockPreview));
  Dialog->Button4->SetVisible(IO->PreviewsParams.Contains(ioppApplyButton));
  // Params come before SetPages, which reads their file type for ppFileType.
  Dialog->SetParams(IO->IOParams());
  Dialog->SetSimplified(IO->SimplifiedParamsDialogs);
  Dialog->SetBWConversion(IO->BWConversion);
  Dialog->ApplyLanguage(IO->MsgLanguage);
  Dialog->Font()->Assign(IO->PreviewFont());
  Dialog->Imaging1->AttachIEBitmap(Bitmap);
  Dialog->Imaging2->ClearImage();
  // A mask with no page to show answers false, and Release still frees the dialog.
  if (!Dialog->SetPages(Pages)) return false;
  // The caller's hook sees the fully set-up dialog before it is shown.
  if (IO->OnIOPreview) IO->OnIOPreview(IO, Dialog);
  // Only OK answers true. Values written with Apply stay in the params even if the dialog is then
  // cancelled.
  return Dialog->ShowModal() == mrOk;
}

}  // namespace zv
