// The formats table and everything built from it: the dialogs' filter lists, the extension lists,
// the choice of a format by extension and by content.
#include <algorithm>
#include <cstring>

#include "ImageIO.h"
#include "Internal.h"

namespace zel::io {

namespace {

using Bytes = detail::ByteView;

bool StartsWith(Bytes b, std::size_t offset, std::string_view magic) {
  return b.size >= offset + magic.size() &&
         std::memcmp(b.data + offset, magic.data(), magic.size()) == 0;
}

bool IsTiff(Bytes b) {
  return StartsWith(b, 0, std::string_view("II*\0", 4)) ||
         StartsWith(b, 0, std::string_view("MM\0*", 4));
}
bool IsJpeg(Bytes b) {
  return StartsWith(b, 0, "\xFF\xD8\xFF");
}
bool IsPng(Bytes b) {
  return StartsWith(b, 0, "\x89PNG\r\n\x1A\n");
}
bool IsGif(Bytes b) {
  return StartsWith(b, 0, "GIF87a") || StartsWith(b, 0, "GIF89a");
}
bool IsBmp(Bytes b) {
  // "BM", then a header size that one of the bitmap header versions uses.
  if (!StartsWith(b, 0, "BM") || b.size < 18) return false;
  const std::uint32_t header = b.data[14] | (b.data[15] << 8) | (b.data[16] << 16) |
                               (static_cast<std::uint32_t>(b.data[17]) << 24);
  return header == 12 || header == 16 || header == 40 || header == 52 || header == 56 ||
         header == 64 || header == 108 || header == 124;
}
bool IsPcx(Bytes b) {
  // Manufacturer 10, version 0 ... 5, encoding 0 or 1, 1, 2, 4 or 8 bits per plane.
  return b.size >= 128 && b.data[0] == 0x0A && b.data[1] <= 5 && b.data[2] <= 1 &&
         (b.data[3] == 1 || b.data[3] == 2 || b.data[3] == 4 || b.data[3] == 8);
}
bool IsDcx(Bytes b) {
  return StartsWith(b, 0, "\xB1\x68\xDE\x3A");
}
bool IsIco(Bytes b) {
  return StartsWith(b, 0, std::string_view("\0\0\1\0", 4)) && b.size >= 6 &&
         (b.data[4] | b.data[5]) != 0;
}
bool IsCur(Bytes b) {
  return StartsWith(b, 0, std::string_view("\0\0\2\0", 4)) && b.size >= 6 &&
         (b.data[4] | b.data[5]) != 0;
}
bool IsDicom(Bytes b) {
  return StartsWith(b, 128, "DICM");
}
bool IsWmf(Bytes b) {
  return StartsWith(b, 0, "\xD7\xCD\xC6\x9A") ||
         StartsWith(b, 0, std::string_view("\x01\0\x09\0\0\x03", 6)) ||
         StartsWith(b, 0, std::string_view("\x02\0\x09\0\0\x03", 6));
}
bool IsEmf(Bytes b) {
  return StartsWith(b, 0, std::string_view("\1\0\0\0", 4)) && StartsWith(b, 40, " EMF");
}
bool IsTarga(Bytes b) {
  // Only version 2 files carry a signature: the footer at the very end.
  static constexpr std::string_view kFooter("TRUEVISION-XFILE.\0", 18);
  return b.whole && b.size >= 44 &&
         std::memcmp(b.data + b.size - kFooter.size(), kFooter.data(), kFooter.size()) == 0;
}
bool IsPnm(Bytes b) {
  return b.size >= 3 && b.data[0] == 'P' && b.data[1] >= '1' && b.data[1] <= '6' &&
         (b.data[2] == ' ' || b.data[2] == '\n' || b.data[2] == '\r' || b.data[2] == '\t' ||
          b.data[2] == '#');
}
bool IsJp2(Bytes b) {
  return StartsWith(b, 0, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12));
}
bool IsJ2k(Bytes b) {
  return StartsWith(b, 0, "\xFF\x4F\xFF\x51");
}
bool IsCameraRaw(Bytes b) {
  // The camera formats that are not plain TIFF files; the TIFF-based ones are told apart by
  // LibRaw when their extension selects them.
  return StartsWith(b, 6, "HEAPCCDR") || StartsWith(b, 0, "FUJIFILMCCD-RAW") ||
         StartsWith(b, 0, std::string_view("\0MRM", 4)) || StartsWith(b, 0, "FOVb") ||
         StartsWith(b, 0, "IIRO") || StartsWith(b, 0, "IIRS") || StartsWith(b, 0, "MMOR");
}
bool IsPsd(Bytes b) {
  return StartsWith(b, 0, std::string_view("8BPS\0\1", 6)) ||
         StartsWith(b, 0, std::string_view("8BPS\0\2", 6));
}
bool IsJxr(Bytes b) {
  return StartsWith(b, 0, "II\xBC");
}
bool IsAvi(Bytes b) {
  return StartsWith(b, 0, "RIFF") && StartsWith(b, 8, "AVI ");
}
bool IsMpeg(Bytes b) {
  return StartsWith(b, 0, std::string_view("\0\0\1\xBA", 4)) ||
         StartsWith(b, 0, std::string_view("\0\0\1\xB3", 4));
}
bool IsAsf(Bytes b) {
  return StartsWith(b, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11");
}
bool IsWebp(Bytes b) {
  return StartsWith(b, 0, "RIFF") && StartsWith(b, 8, "WEBP");
}

struct Entry {
  FileFormat info;
  bool (*sniff)(Bytes);
};

std::vector<Entry> MakeTable() {
  using R = ReadVia;
  using W = WriteVia;
  std::vector<Entry> t = {
      {{"jpeg", "JPEG", {"jpg", "jpeg", "jpe", "jif"}, R::kVips, W::kVips, "FF D8 FF", ""}, IsJpeg},
      {{"tiff", "TIFF", {"tif", "tiff", "xif"}, R::kVips, W::kVips, "\"II*\\0\" or \"MM\\0*\"", ""},
       IsTiff},
      {{"fax",
        "Group 3 fax",
        {"fax", "g3n", "g3f"},
        R::kMagick,
        W::kNone,
        "",
        "raw Group 3 data; read as a fax page"},
       nullptr},
      {{"gif",
        "GIF",
        {"gif"},
        R::kVips,
        W::kVips,
        "\"GIF87a\" or \"GIF89a\"",
        "first frame of an animation; written with at most 256 colours"},
       IsGif},
      {{"pcx", "PCX", {"pcx"}, R::kMagick, W::kMagick, "0A, version 0-5, encoding 0-1", ""}, IsPcx},
      {{"bmp",
        "Windows bitmap",
        {"bmp", "dib", "rle"},
        R::kMagick,
        W::kMagick,
        "\"BM\" and a known header size",
        "written as a Windows bitmap, 32-bit when it has alpha"},
       IsBmp},
      {{"ico", "Windows icon", {"ico"}, R::kMagick, W::kNone, "00 00 01 00", "the first icon"},
       IsIco},
      {{"cur", "Windows cursor", {"cur"}, R::kMagick, W::kNone, "00 00 02 00", "the first cursor"},
       IsCur},
      {{"png", "PNG", {"png"}, R::kVips, W::kVips, "89 \"PNG\" 0D 0A 1A 0A", ""}, IsPng},
      {{"dicom",
        "DICOM",
        {"dcm", "dic", "dicom", "v2"},
        R::kMagick,
        W::kNone,
        "\"DICM\" at 128",
        "the first frame"},
       IsDicom},
      {{"wmf",
        "Windows metafile",
        {"wmf"},
        R::kMagick,
        W::kNone,
        "D7 CD C6 9A, or a plain header",
        "drawn at its own size"},
       IsWmf},
      {{"emf",
        "Enhanced Windows metafile",
        {"emf"},
        R::kNone,
        W::kNone,
        "\" EMF\" at 40",
        "no library on this system draws enhanced metafiles"},
       IsEmf},
      {{"targa",
        "Targa",
        {"tga", "targa", "vda", "icb", "vst", "pix"},
        R::kMagick,
        W::kMagick,
        "the version 2 footer \"TRUEVISION-XFILE\"",
        "written as 24-bit, or 32-bit with alpha"},
       IsTarga},
      {{"pnm",
        "Portable pixmap, greymap, bitmap",
        {"pxm", "ppm", "pgm", "pbm", "pnm"},
        R::kVips,
        W::kVips,
        "\"P1\" ... \"P6\"",
        ".pxm, .ppm and .pnm write a colour pixmap, .pgm a grey map, .pbm a bitmap (threshold "
        "128)"},
       IsPnm},
      {{"wbmp", "Wireless bitmap", {"wbmp"}, R::kMagick, W::kNone, "", ""}, nullptr},
      {{"jp2", "JPEG 2000", {"jp2"}, R::kVips, W::kVips, "the JP2 signature box", ""}, IsJp2},
      {{"j2k",
        "JPEG 2000 code stream",
        {"j2k", "jpc", "j2c"},
        R::kVips,
        W::kVips,
        "FF 4F FF 51",
        ""},
       IsJ2k},
      {{"dcx",
        "Multipage PCX",
        {"dcx"},
        R::kMagick,
        W::kMagick,
        "B1 68 DE 3A",
        "the first page; written as one page"},
       IsDcx},
      {{"raw",
        "Camera RAW",
        {"crw", "cr2", "nef", "raw", "pef", "raf", "x3f", "bay", "orf", "srf", "mrw", "dcr", "sr2"},
        R::kCameraRaw,
        W::kNone,
        "CRW, RAF, MRW, ORF and X3F signatures; the TIFF-based ones by extension",
        "developed with the camera's white balance"},
       IsCameraRaw},
      {{"psd", "Photoshop", {"psd", "psb"}, R::kMagick, W::kNone, "\"8BPS\"", "the merged picture"},
       IsPsd},
      {{"iev",
        "Vector objects",
        {"iev"},
        R::kNone,
        W::kNone,
        "",
        "a private format of another program"},
       nullptr},
      {{"lyr", "Layers", {"lyr"}, R::kNone, W::kNone, "", "a private format of another program"},
       nullptr},
      {{"all",
        "Layers and objects",
        {"all"},
        R::kNone,
        W::kNone,
        "",
        "a private format of another program"},
       nullptr},
      {{"jxr",
        "HD Photo / JPEG XR",
        {"wdp", "hdp", "jxr"},
        R::kJpegXr,
        W::kNone,
        "\"II\" BC",
        "colours only"},
       IsJxr},
      {{"avi",
        "Video for Windows",
        {"avi"},
        R::kVideo,
        W::kNone,
        "\"RIFF\" ... \"AVI \"",
        "the first frame"},
       IsAvi},
      {{"mpeg",
        "MPEG",
        {"mpeg", "mpg"},
        R::kVideo,
        W::kNone,
        "00 00 01 BA or 00 00 01 B3",
        "the first frame"},
       IsMpeg},
      {{"wmv",
        "Windows Media Video",
        {"wmv"},
        R::kVideo,
        W::kNone,
        "the ASF header object",
        "the first frame"},
       IsAsf},
      {{"webp", "WebP", {"webp"}, R::kVips, W::kNone, "\"RIFF\" ... \"WEBP\"", ""}, IsWebp},
  };
  return t;
}

const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = MakeTable();
  return table;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

FilterEntry Filter(std::string text, std::string_view patterns) {
  FilterEntry e{std::move(text), {}};
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(';', start);
    if (end == std::string_view::npos) end = patterns.size();
    e.patterns.emplace_back(patterns.substr(start, end - start));
    start = end + 1;
  }
  return e;
}

}  // namespace

const std::vector<FileFormat>& Formats() {
  static const std::vector<FileFormat> formats = [] {
    std::vector<FileFormat> f;
    for (const Entry& e : Table())
      f.push_back(e.info);
    return f;
  }();
  return formats;
}

std::string ExtensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return Lower(name.substr(dot + 1));
}

const FileFormat* FormatForExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty()) return nullptr;
  const std::string ext = Lower(extension);
  for (const FileFormat& f : Formats()) {
    if (std::find(f.extensions.begin(), f.extensions.end(), ext) != f.extensions.end()) return &f;
  }
  return nullptr;
}

const FileFormat* detail::FormatForBytes(ByteView bytes) {
  const auto& table = Table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].sniff != nullptr && table[i].sniff(bytes)) return &Formats()[i];
  }
  return nullptr;
}

const FileFormat* FormatForContent(const void* data, std::size_t size) {
  if (data == nullptr) return nullptr;
  return detail::FormatForBytes({static_cast<const std::uint8_t*>(data), size, true});
}

const FileFormat* detail::FormatById(std::string_view id) {
  for (const FileFormat& f : Formats()) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

const std::vector<FilterEntry>& OpenDialogFilters() {
  static const std::vector<FilterEntry> filters = {
      Filter("Vanlige Bildefiler",
             "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif;*.gif;*.jpg;*.jpeg;*.jpe;*.jif;*.pcx;*.bmp;"
             "*.dib;*.rle;*.ico;*.cur;*.png;*.dcm;*.dic;*.dicom;*.v2;*.wmf;*.emf;*.tga;*.targa;"
             "*.vda;*.icb;*.vst;*.pix;*.pxm;*.ppm;*.pgm;*.pbm;*.wbmp;*.jp2;*.j2k;*.jpc;*.j2c;"
             "*.dcx;*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2;"
             "*.psd;*.psb;*.iev;*.lyr;*.all;*.wdp;*.hdp;*.jxr;*.avi;*.mpeg;*.mpg;*.wmv"),
      Filter("Alle Filer (*.*)", "*.*"),
      Filter("JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)", "*.jpg;*.jpeg;*.jpe;*.jif"),
      Filter("TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)",
             "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif"),
      Filter("CompuServe Bitmap (*.gif)", "*.gif"),
      Filter("PaintBrush (*.pcx)", "*.pcx"),
      Filter("Windows Bitmap (*.bmp;*.dib;*.rle)", "*.bmp;*.dib;*.rle"),
      Filter("Windows Icon (*.ico)", "*.ico"),
      Filter("Windows Cursor (*.cur)", "*.cur"),
      Filter("Portable Network Graphics (*.png)", "*.png"),
      Filter("DICOM Bitmap (*.dcm;*.dic;*.dicom;*.v2)", "*.dcm;*.dic;*.dicom;*.v2"),
      Filter("Windows Metafile (*.wmf)", "*.wmf"),
      Filter("Enhanced Windows Metafile (*.emf)", "*.emf"),
      Filter("Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)",
             "*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"),
      Filter("Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)",
             "*.pxm;*.ppm;*.pgm;*.pbm"),
      Filter("Wireless Bitmap (*.wbmp)", "*.wbmp"),
      Filter("JPEG2000 (*.jp2)", "*.jp2"),
      Filter("JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c)", "*.j2k;*.jpc;*.j2c"),
      Filter("Multipage PCX (*.dcx)", "*.dcx"),
      Filter("Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;"
             "*.sr2)",
             "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2"),
      Filter("Photoshop PSD (*.psd;*.psb)", "*.psd;*.psb"),
      Filter("Vectorial objects (*.iev)", "*.iev"),
      Filter("Layers (*.lyr)", "*.lyr"),
      Filter("Layers and objects (*.all)", "*.all"),
      Filter("Microsoft HD Photo (*.wdp;*.hdp;*.jxr)", "*.wdp;*.hdp;*.jxr"),
      Filter("Video for Windows (*.avi)", "*.avi"),
      Filter("MPEG (*.mpeg;*.mpg)", "*.mpeg;*.mpg"),
      Filter("Windows Media Video (*.wmv)", "*.wmv"),
  };
  return filters;
}

const std::vector<FilterEntry>& SaveDialogFilters() {
  static const std::vector<FilterEntry> filters = {
      Filter("JPEG Bitmap (JPG)", "*.jpg"),
      Filter("CompuServe Bitmap (GIF)", "*.gif"),
      Filter("TIFF Bitmap (TIF)", "*.tif"),
      Filter("PaintBrush (PCX)", "*.pcx"),
      Filter("Portable Network Graphics (PNG)", "*.png"),
      Filter("Windows Bitmap (BMP)", "*.bmp"),
      Filter("OS/2 Bitmap (BMP)", "*.bmp"),
      Filter("Targa Bitmap (TGA)", "*.tga"),
      Filter("Portable PixMap (PXM)", "*.pxm"),
      Filter("Portable PixMap (PPM)", "*.ppm"),
      Filter("Portable GreyMap (PGM)", "*.pgm"),
      Filter("Portable Bitmap (PBM)", "*.pbm"),
      Filter("JPEG2000 (JP2)", "*.jp2"),
      Filter("JPEG2000 Code Stream (J2K)", "*.j2k"),
      Filter("Multipage PCX (DCX)", "*.dcx"),
  };
  return filters;
}

std::vector<std::string> ReadableExtensions() {
  std::vector<std::string> out;
  for (const FileFormat& f : Formats()) {
    if (f.read != ReadVia::kNone) out.insert(out.end(), f.extensions.begin(), f.extensions.end());
  }
  return out;
}

std::vector<std::string> WritableExtensions() {
  std::vector<std::string> out;
  for (const FileFormat& f : Formats()) {
    if (f.write != WriteVia::kNone) out.insert(out.end(), f.extensions.begin(), f.extensions.end());
  }
  return out;
}

}  // namespace zel::io
