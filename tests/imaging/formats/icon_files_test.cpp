// Icons and cursors written by other programs (Pillow, ImageMagick, netpbm), at every depth they write,
// loaded through the I/O component as a program loads them, against Pillow's RGBA of the same entry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/io/format_registry.h"
#include "imaging/io/imaging_io.h"
#include "imaging/io/io_params.h"
#include "tests/imaging/formats/format_test_support.h"
#include "tests/imaging/formats/oracle_tools.h"

namespace zv {
namespace {

using formattest::Bytes;

class IconFilesTest : public formattest::FormatsLibraryTest {};

// Writes every fixture of the table into a folder (32 pixels wide: Pillow writes the transparency rows
// of its device-independent-bitmap entries without their padding to 4 bytes, and reads them so, which
// only agrees with the format at widths that need none), each icon with Pillow's RGBA bytes beside it
// ("<name>.rgba"), and for each icon of device-independent-bitmap entries the same file made a cursor
// (type 2, hot spot 3, 5), whose expected pixels are the icon's. manifest.txt lists name, width, height,
// bits per pixel of the entry.
const char* const MakeIcons = R"PY(
import os, struct, subprocess, sys
from PIL import Image
os.chdir(sys.argv[1])
convert = sys.argv[2]
W = H = 32
def pattern(alpha):
    im = Image.new('RGBA', (W, H))
    for y in range(H):
        for x in range(W):
            a = 255
            if alpha == 'binary': a = 0 if (x * 3 + y) % 7 == 0 else 255
            if alpha == 'graded': a = (x * 8 + y * 5) % 256
            im.putpixel((x, y), (x * 8, y * 8, (x * y) % 256, a))
    return im
def levels(im, n):
    q = im.convert('RGB').quantize(n).convert('RGB')
    q.putalpha(im.getchannel('A'))
    return q
made = []
def pil(name, im, **kw):
    im.save(name, sizes=[im.size], **kw)
    made.append(name)
pil('pil_png.ico', pattern('graded'))
pil('pil_1.ico', pattern('none').convert('1'), bitmap_format='bmp')
pil('pil_8l.ico', pattern('none').convert('L'), bitmap_format='bmp')
pil('pil_8p.ico', pattern('none').convert('P'), bitmap_format='bmp')
pil('pil_24.ico', pattern('none').convert('RGB'), bitmap_format='bmp')
pil('pil_32.ico', pattern('graded'), bitmap_format='bmp')
pattern('binary').save('src_binary.png')
pattern('graded').save('src_graded.png')
for name, args in [('im_1.ico', ['src_binary.png', '-colors', '2']), ('im_4.ico', ['src_binary.png', '-colors', '16']),
                   ('im_8.ico', ['src_binary.png', '-colors', '200']), ('im_32.ico', ['src_graded.png']),
                   ('im_png.ico', ['src_graded.png', '-scale', '256x256'])]:
    subprocess.run([convert] + args + [name], check=True)
    made.append(name)
for n, bits in [(2, 1), (16, 4), (200, 8)]:
    src = levels(pattern('binary'), n)
    src.convert('RGB').save('np_%d.ppm' % bits)
    src.getchannel('A').save('np_%d.pgm' % bits)
    with open('np_%d.ico' % bits, 'wb') as f:
        subprocess.run(['ppmtowinicon', '-andpgms', 'np_%d.ppm' % bits, 'np_%d.pgm' % bits], stdout=f, check=True)
    made.append('np_%d.ico' % bits)
with open('np_src.pam', 'wb') as f:
    subprocess.run(['pngtopam', '-alphapam', 'src_graded.png'], stdout=f, check=True)
for name, args in [('np_32.ico', []), ('np_png.ico', ['-pngthreshold=16'])]:
    with open(name, 'wb') as f:
        subprocess.run(['pamtowinicon', '-quiet'] + args + ['np_src.pam'], stdout=f, check=True)
    made.append(name)
rows = []
for name in made:
    im = Image.open(name).convert('RGBA')
    open(name + '.rgba', 'wb').write(im.tobytes())
    d = bytearray(open(name, 'rb').read())
    off = struct.unpack('<I', d[18:22])[0]
    dib = d[off:off + 4] != b'\x89PNG'
    bits = struct.unpack('<H', d[off + 14:off + 16])[0] if dib else 32
    rows.append('%s %d %d %d' % (name, im.size[0], im.size[1], bits))
    if dib:
        cur = name[:-4] + '.cur'
        d[2] = 2
        d[10:14] = struct.pack('<HH', 3, 5)
        open(cur, 'wb').write(bytes(d))
        open(cur + '.rgba', 'wb').write(im.tobytes())
        rows.append('%s %d %d %d' % (cur, im.size[0], im.size[1], bits))
open('manifest.txt', 'w').write('\n'.join(rows) + '\n')
)PY";

struct Fixture {
  std::string Name;
  int Width = 0, Height = 0, Bits = 0;
};

// Every row is Pillow's RGBA, but for one decision: where a palette entry (8 bits or fewer) is
// transparent, the icon shows IcoBackgroundColor and a 1-bit one its screen-inverting colour, while
// Pillow keeps the stored colour there; so a pixel of alpha 0 at those depths compares its alpha only.
TEST_F(IconFilesTest, IconsAndCursorsOfOtherProgramsLoadAsPillowSeesThem) {
  const std::string Python = oracle::PythonWithPillow();
  if (Python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const std::string Convert = "/usr/bin/convert";  // ImageMagick itself, whatever stands first on the path
  if (access(Convert.c_str(), X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
  if (oracle::FindProgram("pamtowinicon").empty()) GTEST_SKIP() << "netpbm is not installed";
  const std::string Dir = oracle::TempPath("icon_files");
  oracle::MakeDirectory(Dir);
  const std::string Script = Dir + "/make_icons.py";
  oracle::WriteFile(Script, Bytes(MakeIcons, MakeIcons + std::strlen(MakeIcons)));
  const oracle::RunResult Made =
      oracle::Run(Python + " " + oracle::Quoted(Script) + " " + oracle::Quoted(Dir) + " " + Convert);
  ASSERT_EQ(Made.Status, 0) << Made.Output;

  std::vector<Fixture> Table;
  std::ifstream Manifest(Dir + "/manifest.txt");
  for (Fixture F; Manifest >> F.Name >> F.Width >> F.Height >> F.Bits;) Table.push_back(F);
  // Every writer at every depth it writes, and the cursors made of them.
  ASSERT_EQ(Table.size(), 29u);

  int Cursors = 0;
  for (const Fixture& F : Table) {
    SCOPED_TRACE(F.Name);
    const bool Cursor = F.Name.size() > 4 && F.Name.compare(F.Name.size() - 4, 4, ".cur") == 0;
    Cursors += Cursor;
    const Bytes Want = oracle::ReadFile(Dir + "/" + F.Name + ".rgba");
    ASSERT_EQ(Want.size(), size_t(F.Width) * F.Height * 4);
    TImagingIO IO(nullptr);
    IO.LoadFromFile(Dir + "/" + F.Name);
    ASSERT_EQ(IO.AbortFlag, 0);
    EXPECT_EQ(IO.IOParams()->FileType, Cursor ? ftCur : ftIco);
    TIEBitmap* B = IO.WorkBitmap();
    ASSERT_EQ(B->GetWidth(), F.Width);
    ASSERT_EQ(B->GetHeight(), F.Height);
    // A cursor always carries its mask; an icon only when some pixel is not opaque.
    bool AnyClear = false;
    for (size_t i = 3; i < Want.size(); i += 4) AnyClear = AnyClear || Want[i] != 255;
    EXPECT_EQ(B->HasAlphaChannel(), Cursor || AnyClear);
    int Wrong = 0;
    std::ostringstream First;
    for (int y = 0; y < F.Height; ++y)
      for (int x = 0; x < F.Width; ++x) {
        const uint8_t* t = &Want[(size_t(y) * F.Width + x) * 4];
        const TIERGB24 c = B->GetPixelAsRGB(x, y);
        const int Alpha = B->HasAlphaChannel() ? B->GetAlpha(x, y) : 255;
        const bool ColourCounts = F.Bits > 8 || t[3] != 0;
        const bool Bad = Alpha != t[3] || (ColourCounts && (c.r != t[0] || c.g != t[1] || c.b != t[2]));
        if (Bad && Wrong++ == 0)
          First << "(" << x << "," << y << ") ours " << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << Alpha
                << ", Pillow's " << int(t[0]) << " " << int(t[1]) << " " << int(t[2]) << " " << int(t[3]);
      }
    EXPECT_EQ(Wrong, 0) << First.str();
    if (Cursor) {
      EXPECT_EQ(IO.IOParams()->CurHotSpotX, 3);
      EXPECT_EQ(IO.IOParams()->CurHotSpotY, 5);
    }
  }
  EXPECT_EQ(Cursors, 13);
}

// Our own icons, saved and loaded through the component at every depth the writer offers: the picture
// comes back with its transparency as the alpha channel.
TEST_F(IconFilesTest, OurIconsLoadBackWithTheirPictureAndAlpha) {
  for (int32_t Bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(Bits);
    TImagingIO IO(nullptr);
    TIEBitmap* B = IO.WorkBitmap();
    B->Allocate(16, 16, ie24RGB);
    // Black and white for 1 bit, four colours in quarters for the others; a transparent column.
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const int q = (y / 8) * 2 + x / 8;
        const TIERGB24 c = Bits == 1 ? (q % 3 == 0 ? TIERGB24{255, 255, 255} : TIERGB24{0, 0, 0})
                                     : TIERGB24{uint8_t(q * 60), uint8_t(200 - q * 40), uint8_t(q * 20 + 5)};
        B->SetRGB(x, y, c);
        B->SetAlpha(x, y, x == 5 ? 0 : 255);
      }
    TIEBitmap Original;
    Original.Assign(B);
    IO.IOParams()->IcoSizes[0] = {16, 16};
    IO.IOParams()->IcoBitCounts[0] = Bits;
    const std::string Path = oracle::TempPath("icon_files_ours.ico");
    IO.SaveIcoFile(Path);
    ASSERT_EQ(IO.AbortFlag, 0);
    TImagingIO Back(nullptr);
    Back.LoadFromFile(Path);
    ASSERT_EQ(Back.AbortFlag, 0);
    TIEBitmap* L = Back.WorkBitmap();
    ASSERT_EQ(L->GetWidth(), 16);
    ASSERT_TRUE(L->HasAlphaChannel());
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        ASSERT_EQ(L->GetAlpha(x, y), x == 5 ? 0 : 255) << x << "," << y;
        if (x != 5) {
          ASSERT_TRUE(L->GetPixelAsRGB(x, y) == Original.GetPixelAsRGB(x, y)) << x << "," << y;
        }
      }
  }
}

}  // namespace
}  // namespace zv
