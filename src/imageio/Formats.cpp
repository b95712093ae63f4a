// The format declarations, one for each format, and everything made from them: the dialogs'
// lists, the extension lists, the choice of a format by extension and by content.
//
// To add a format: write its reader (and writer) in a codec file, name them in Codecs.h, and add
// one declaration below. Nothing else names a format.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Codecs.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io {

namespace detail {

namespace {

// ---------------------------------------------------------------------------------------------
// Content checks

bool At(const ContentProbe& p, std::size_t offset, std::string_view magic) {
  // True only when the head holds every byte from `offset` to the end of `magic` and they match,
  // so a short head gives false without reading past `head_size`; e.g. At(p, 128, "DICM") needs at
  // least 132 head bytes.
  return p.head_size >= offset + magic.size() &&
         std::memcmp(p.head + offset, magic.data(), magic.size()) == 0;
}

bool IsTiff(const ContentProbe& p) {
  // Signatures with zero bytes are built with an explicit length, because a string_view made from
  // a bare literal stops at the first zero: "MM\0*" would shrink to "MM" and match any file
  // starting with those two letters.
  return At(p, 0, std::string_view("II*\0", 4)) || At(p, 0, std::string_view("MM\0*", 4));
}
bool IsJpeg(const ContentProbe& p) {
  return At(p, 0, "\xFF\xD8\xFF");
}
bool IsPng(const ContentProbe& p) {
  return At(p, 0, "\x89PNG\r\n\x1A\n");
}
bool IsGif(const ContentProbe& p) {
  return At(p, 0, "GIF87a") || At(p, 0, "GIF89a");
}
bool IsBmp(const ContentProbe& p) {
  // "BM", then a header size that one of the bitmap header versions uses.
  if (!At(p, 0, "BM") || p.head_size < 18) return false;
  // The 32-bit header size is read little-endian from bytes 14 to 17; e.g. bytes 28 00 00 00 give
  // 40.
  const std::uint8_t* b = p.head;
  // The top byte is widened to unsigned before its shift by 24, since a promoted int shifted into
  // its sign bit could overflow.
  const std::uint32_t header =
      b[14] | (b[15] << 8) | (b[16] << 16) | (static_cast<std::uint32_t>(b[17]) << 24);
  return header == 12 || header == 16 || header == 40 || header == 52 || header == 56 ||
         header == 64 || header == 108 || header == 124;
}
bool IsPcx(const ContentProbe& p) {
  // Manufacturer 10, version 0 ... 5, encoding 0 or 1, 1, 2, 4 or 8 bits per plane.
  const std::uint8_t* b = p.head;
  // The whole 128-byte header must be in the head, though only the first four bytes are checked.
  return p.head_size >= 128 && b[0] == 0x0A && b[1] <= 5 && b[2] <= 1 &&
         (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8);
}
bool IsDcx(const ContentProbe& p) {
  return At(p, 0, "\xB1\x68\xDE\x3A");
}
bool IsIco(const ContentProbe& p) {
  // The `head_size >= 6` test comes before bytes 4 and 5 are read; `&&` keeps that order. The OR
  // only asks whether either count byte is non-zero.
  return At(p, 0, std::string_view("\0\0\1\0", 4)) && p.head_size >= 6 &&
         (p.head[4] | p.head[5]) != 0;
}
bool IsCur(const ContentProbe& p) {
  return At(p, 0, std::string_view("\0\0\2\0", 4)) && p.head_size >= 6 &&
         (p.head[4] | p.head[5]) != 0;
}
bool IsDicom(const ContentProbe& p) {
  // Needs a head of at least 132 bytes; a shorter head always fails.
  return At(p, 128, "DICM");
}
bool IsWmf(const ContentProbe& p) {
  // Three alternatives; the last two differ only in their first byte.
  return At(p, 0, "\xD7\xCD\xC6\x9A") || At(p, 0, std::string_view("\x01\0\x09\0\0\x03", 6)) ||
         At(p, 0, std::string_view("\x02\0\x09\0\0\x03", 6));
}
bool IsEmf(const ContentProbe& p) {
  // Both tests must pass, so the head needs at least 44 bytes.
  return At(p, 0, std::string_view("\1\0\0\0", 4)) && At(p, 40, " EMF");
}
bool IsTarga(const ContentProbe& p) {
  // Only version 2 files carry a signature: the footer at the very end.
  static constexpr std::string_view kFooter("TRUEVISION-XFILE.\0", 18);
  // Unlike the other checks this one reads the tail: the last 18 bytes of `tail` must equal the
  // footer, including its closing zero byte, which the explicit length keeps.
  return p.total_size >= 44 && p.tail_size >= kFooter.size() &&
         std::memcmp(p.tail + p.tail_size - kFooter.size(), kFooter.data(), kFooter.size()) == 0;
}
bool IsPnm(const ContentProbe& p) {
  const std::uint8_t* b = p.head;
  // 'P', a digit 1 to 6, then whitespace or a '#' comment; e.g. "P6\n" matches, while "P7\n" and
  // "P6x" do not.
  return p.head_size >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' &&
         (b[2] == ' ' || b[2] == '\n' || b[2] == '\r' || b[2] == '\t' || b[2] == '#');
}
bool IsBinaryPnm(const ContentProbe& p) {
  // Only P4 to P6 pass. The pnm declaration uses this as `read_if`, so text files are read whole.
  return IsPnm(p) && p.head[1] >= '4';
}
bool IsJp2(const ContentProbe& p) {
  // The 12-byte signature box begins with zero bytes, hence the explicit length.
  return At(p, 0, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12));
}
bool IsJ2k(const ContentProbe& p) {
  return At(p, 0, "\xFF\x4F\xFF\x51");
}
bool IsCameraRaw(const ContentProbe& p) {
  // The camera formats that are not plain TIFF files; the TIFF-based ones are told apart by
  // LibRaw when their extension selects them.
  return At(p, 6, "HEAPCCDR") || At(p, 0, "FUJIFILMCCD-RAW") ||
         At(p, 0, std::string_view("\0MRM", 4)) || At(p, 0, "FOVb") || At(p, 0, "IIRO") ||
         At(p, 0, "IIRS") || At(p, 0, "MMOR");
}
bool IsPsd(const ContentProbe& p) {
  // "8BPS" followed by either of two two-byte values; any other value after "8BPS" is refused.
  return At(p, 0, std::string_view("8BPS\0\1", 6)) || At(p, 0, std::string_view("8BPS\0\2", 6));
}
bool IsJxr(const ContentProbe& p) {
  // Tiff's "II*" differs in its third byte, so a file never matches both.
  return At(p, 0, "II\xBC");
}
bool IsAvi(const ContentProbe& p) {
  // AVI and WebP share "RIFF" at 0 and are told apart by the four bytes at 8.
  return At(p, 0, "RIFF") && At(p, 8, "AVI ");
}
bool IsMpeg(const ContentProbe& p) {
  return At(p, 0, std::string_view("\0\0\1\xBA", 4)) || At(p, 0, std::string_view("\0\0\1\xB3", 4));
}
bool IsAsf(const ContentProbe& p) {
  return At(p, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11");
}
bool IsWebp(const ContentProbe& p) {
  return At(p, 0, "RIFF") && At(p, 8, "WEBP");
}

// The note for the declarations that carry a dialog entry but no reader.
const char* const kCannotRead = "Zelmara cannot read files of this kind";

// ---------------------------------------------------------------------------------------------
// The declarations, in the order of the open dialog's first entry ("Vanlige Bildefiler"), which
// lists the patterns of every format's open entries in this order.

std::vector<FormatDecl> Declare() {
  // Shared reader and writer values, copied into the declarations that use them.
  const Reader vips{"libvips", ReadWithVips};
  const Reader magick{"ImageMagick", ReadWithMagick};
  const Writer magick_writer{"ImageMagick", WriteWithMagick};
  const Reader video{"FFmpeg", ReadVideoFrame};
  // Order matters. DeclarationForContent returns the first declaration whose check passes.
  // FormatForExtension returns the first format that lists the extension. Formats() is built
  // one-for-one in this order, which DeclarationOf's indexing relies on. Dialog order comes from
  // each entry's `position`, not from this order.
  std::vector<FormatDecl> d;
  // The open patterns include *.fax, *.g3n and *.g3f, although those extensions belong to the fax
  // declaration. The dialog lists them under TIFF, but extension lookup picks fax.
  d.push_back({
      .id = "tiff",
      .name = "TIFF",
      .extensions = {"tif", "tiff", "xif"},
      .open = {{4, "TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)",
                "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif"}},
      .save = {{3, "TIFF Bitmap (TIF)", "*.tif"}},
      .content = {"\"II*\\0\" or \"MM\\0*\"", IsTiff},
      .reader = vips,
      .writer = {"libvips", WriteTiff, true},
      .keeps_alpha = true,
      .coder = "tiffload_source",
      .streaming = {.read = true,
                    .write = WriteTiffRows,
                    .note = "read whole: pictures turned by their orientation tag or with alpha"},
  });
  // No content check and no dialog entries, so this format is chosen only by extension.
  d.push_back({
      .id = "fax",
      .name = "Group 3 fax",
      .extensions = {"fax", "g3n", "g3f"},
      .reader = magick,
      .coder = "FAX",
      .note = "raw Group 3 data; read as a fax page",
  });
  d.push_back({
      .id = "gif",
      .name = "GIF",
      .extensions = {"gif"},
      .open = {{5, "CompuServe Bitmap (*.gif)", "*.gif"}},
      .save = {{2, "CompuServe Bitmap (GIF)", "*.gif"}},
      .content = {"\"GIF87a\" or \"GIF89a\"", IsGif},
      .reader = {"libvips", ReadGif},
      .writer = {"libvips", WriteGif},
      .keeps_alpha = true,
      .coder = "gifload_source",
      .note = "first frame of an animation; written with at most 256 colours",
  });
  d.push_back({
      .id = "jpeg",
      .name = "JPEG",
      .extensions = {"jpg", "jpeg", "jpe", "jif"},
      .open = {{3, "JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)", "*.jpg;*.jpeg;*.jpe;*.jif"}},
      .save = {{1, "JPEG Bitmap (JPG)", "*.jpg"}},
      .content = {"FF D8 FF", IsJpeg},
      .reader = vips,
      .writer = {"libvips", WriteJpeg},
      .coder = "jpegload_source",
      .streaming = {.read = true,
                    .write = WriteJpegRows,
                    .note = "read whole: progressive files, pictures turned by their Exif "
                            "orientation"},
  });
  d.push_back({
      .id = "pcx",
      .name = "PCX",
      .extensions = {"pcx"},
      .open = {{6, "PaintBrush (*.pcx)", "*.pcx"}},
      .save = {{4, "PaintBrush (PCX)", "*.pcx"}},
      .content = {"0A, version 0-5, encoding 0-1", IsPcx},
      .reader = magick,
      .writer = magick_writer,
      .coder = "PCX",
  });
  // Two save entries, positions 6 and 7, share "*.bmp" and the same writer.
  d.push_back({
      .id = "bmp",
      .name = "Windows bitmap",
      .extensions = {"bmp", "dib", "rle"},
      .open = {{7, "Windows Bitmap (*.bmp;*.dib;*.rle)", "*.bmp;*.dib;*.rle"}},
      .save = {{6, "Windows Bitmap (BMP)", "*.bmp"}, {7, "OS/2 Bitmap (BMP)", "*.bmp"}},
      .content = {"\"BM\" and a known header size", IsBmp},
      .reader = magick,
      .writer = {"ImageMagick", WriteBmp},
      .keeps_alpha = true,
      .coder = "BMP",
      .note = "written as a Windows bitmap, 32-bit when it has alpha",
  });
  d.push_back({
      .id = "ico",
      .name = "Windows icon",
      .extensions = {"ico"},
      .open = {{8, "Windows Icon (*.ico)", "*.ico"}},
      .content = {"00 00 01 00", IsIco},
      .reader = {"ImageMagick", ReadIcon},
      .coder = "ICO",
      .note = "the largest icon (of those alike in size, the one with the most colours)",
  });
  // Shares ReadIcon with ico; the two differ in their content check and coder.
  d.push_back({
      .id = "cur",
      .name = "Windows cursor",
      .extensions = {"cur"},
      .open = {{9, "Windows Cursor (*.cur)", "*.cur"}},
      .content = {"00 00 02 00", IsCur},
      .reader = {"ImageMagick", ReadIcon},
      .coder = "CUR",
      .note = "the largest cursor (of those alike in size, the one with the most colours)",
  });
  d.push_back({
      .id = "png",
      .name = "PNG",
      .extensions = {"png"},
      .open = {{10, "Portable Network Graphics (*.png)", "*.png"}},
      .save = {{5, "Portable Network Graphics (PNG)", "*.png"}},
      .content = {"89 \"PNG\" 0D 0A 1A 0A", IsPng},
      .reader = vips,
      .writer = {"libvips", WritePng},
      .keeps_alpha = true,
      .coder = "pngload_source",
      .streaming = {.read = true,
                    .write = WritePngRows,
                    .note = "read whole: interlaced files, pictures with alpha"},
  });
  d.push_back({
      .id = "dicom",
      .name = "DICOM",
      .extensions = {"dcm", "dic", "dicom", "v2"},
      .open = {{11, "DICOM Bitmap (*.dcm;*.dic;*.dicom;*.v2)", "*.dcm;*.dic;*.dicom;*.v2"}},
      .content = {"\"DICM\" at 128", IsDicom},
      .reader = {"DCMTK", ReadDicom},
      .note = "the first frame, with its first window (or its full range); JPEG 2000 pixel data "
              "is refused",
  });
  d.push_back({
      .id = "wmf",
      .name = "Windows metafile",
      .extensions = {"wmf"},
      .open = {{12, "Windows Metafile (*.wmf)", "*.wmf"}},
      .content = {"D7 CD C6 9A, or a plain header", IsWmf},
      .reader = magick,
      .coder = "WMF",
      .note = "drawn at its own size",
  });
  d.push_back({
      .id = "emf",
      .name = "Enhanced Windows metafile",
      .extensions = {"emf"},
      .open = {{13, "Enhanced Windows Metafile (*.emf)", "*.emf"}},
      .content = {"\" EMF\" at 40", IsEmf},
      .reader = {"libemf2svg and librsvg", ReadEnhancedMetafile},
      .note = "drawn at the size of its frame",
  });
  d.push_back({
      .id = "targa",
      .name = "Targa",
      .extensions = {"tga", "targa", "vda", "icb", "vst", "pix"},
      .open = {{14, "Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)",
                "*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"}},
      .save = {{8, "Targa Bitmap (TGA)", "*.tga"}},
      .content = {"the version 2 footer \"TRUEVISION-XFILE\"", IsTarga, false},
      .reader = magick,
      .writer = {"ImageMagick", WriteTarga},
      .keeps_alpha = true,
      .coder = "TGA",
      .note = "every origin read; written bottom row first, 24-bit, or 32-bit with alpha",
  });
  // "pnm" is an extension but not an open pattern: lookup by extension finds it, while the dialog
  // does not list *.pnm. The variant function picks which map is written, and the "pbm" variant is
  // written whole.
  d.push_back({
      .id = "pnm",
      .name = "Portable pixmap, greymap, bitmap",
      .extensions = {"pxm", "ppm", "pgm", "pbm", "pnm"},
      .open = {{15, "Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)",
                "*.pxm;*.ppm;*.pgm;*.pbm"}},
      .save = {{9, "Portable PixMap (PXM)", "*.pxm"},
               {10, "Portable PixMap (PPM)", "*.ppm"},
               {11, "Portable GreyMap (PGM)", "*.pgm"},
               {12, "Portable Bitmap (PBM)", "*.pbm"}},
      .content = {"\"P1\" ... \"P6\"", IsPnm},
      .reader = {"libvips", ReadPortableMap},
      .writer = {"libvips", WritePortableMap},
      .coder = "ppmload_source",
      .pre_checks = {CheckPortableMap},
      .variant = PortableMapVariant,
      .note = "the text forms through ImageMagick; .pxm, .ppm and .pnm write a colour pixmap, .pgm "
              "a grey map, .pbm a bitmap (threshold 128)",
      .streaming = {.read = true,
                    .read_if = IsBinaryPnm,
                    .write = WritePortableMapRows,
                    .whole_variants = {"pbm"},
                    .note = "read whole: the text forms (P1 ... P3); written whole: .pbm"},
  });
  // Like fax, reachable only by extension.
  d.push_back({
      .id = "wbmp",
      .name = "Wireless bitmap",
      .extensions = {"wbmp"},
      .open = {{16, "Wireless Bitmap (*.wbmp)", "*.wbmp"}},
      .reader = magick,
      .coder = "WBMP",
  });
  d.push_back({
      .id = "jp2",
      .name = "JPEG 2000",
      .extensions = {"jp2"},
      .open = {{17, "JPEG2000 (*.jp2)", "*.jp2"}},
      .save = {{13, "JPEG2000 (JP2)", "*.jp2"}},
      .content = {"the JP2 signature box", IsJp2},
      .reader = vips,
      .writer = {"libvips", WriteJp2, true},
      .keeps_alpha = true,
      .coder = "jp2kload_source",
  });
  // Shares its coder with jp2.
  d.push_back({
      .id = "j2k",
      .name = "JPEG 2000 code stream",
      .extensions = {"j2k", "jpc", "j2c"},
      .open = {{18, "JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c)", "*.j2k;*.jpc;*.j2c"}},
      .save = {{14, "JPEG2000 Code Stream (J2K)", "*.j2k"}},
      .content = {"FF 4F FF 51", IsJ2k},
      .reader = vips,
      .writer = {"libvips", WriteJ2k},
      .keeps_alpha = true,
      .coder = "jp2kload_source",
  });
  d.push_back({
      .id = "dcx",
      .name = "Multipage PCX",
      .extensions = {"dcx"},
      .open = {{19, "Multipage PCX (*.dcx)", "*.dcx"}},
      .save = {{15, "Multipage PCX (DCX)", "*.dcx"}},
      .content = {"B1 68 DE 3A", IsDcx},
      .reader = magick,
      .writer = magick_writer,
      .coder = "DCX",
      .note = "the first page; written as one page",
  });
  // The content check catches only the non-TIFF camera files. A TIFF-based one, judged by content
  // alone, matches the tiff declaration first, since tiff comes earlier.
  d.push_back({
      .id = "raw",
      .name = "Camera RAW",
      .extensions = {"crw", "cr2", "nef", "raw", "pef", "raf", "x3f", "bay", "orf", "srf", "mrw",
                     "dcr", "sr2"},
      .open = {{20,
                "Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;"
                "*.dcr;*.sr2)",
                "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2"}},
      .content = {"CRW, RAF, MRW, ORF and X3F signatures; the TIFF-based ones by extension",
                  IsCameraRaw},
      .reader = {"LibRaw", ReadCameraRaw},
      .own_error_first = true,
      .note = "developed with the camera's white balance",
  });
  d.push_back({
      .id = "psd",
      .name = "Photoshop",
      .extensions = {"psd", "psb"},
      .open = {{21, "Photoshop PSD (*.psd;*.psb)", "*.psd;*.psb"}},
      .content = {"\"8BPS\"", IsPsd},
      .reader = magick,
      .coder = "PSD",
      .note = "the merged picture",
  });
  // This and the next two have no content check, reader or writer; they carry a dialog entry and
  // the note only.
  d.push_back({
      .id = "iev",
      .name = "Vector objects",
      .extensions = {"iev"},
      .open = {{22, "Vectorial objects (*.iev)", "*.iev"}},
      .note = kCannotRead,
  });
  d.push_back({
      .id = "lyr",
      .name = "Layers",
      .extensions = {"lyr"},
      .open = {{23, "Layers (*.lyr)", "*.lyr"}},
      .note = kCannotRead,
  });
  d.push_back({
      .id = "all",
      .name = "Layers and objects",
      .extensions = {"all"},
      .open = {{24, "Layers and objects (*.all)", "*.all"}},
      .note = kCannotRead,
  });
  d.push_back({
      .id = "jxr",
      .name = "HD Photo / JPEG XR",
      .extensions = {"wdp", "hdp", "jxr"},
      .open = {{25, "Microsoft HD Photo (*.wdp;*.hdp;*.jxr)", "*.wdp;*.hdp;*.jxr"}},
      .content = {"\"II\" BC", IsJxr},
      .reader = {"jxrlib", ReadJpegXr},
      .note = "colours only; decoded in a helper process",
  });
  // The three video declarations share one reader and differ in coder.
  d.push_back({
      .id = "avi",
      .name = "Video for Windows",
      .extensions = {"avi"},
      .open = {{26, "Video for Windows (*.avi)", "*.avi"}},
      .content = {"\"RIFF\" ... \"AVI \"", IsAvi},
      .reader = video,
      .coder = "avi",
      .note = "the first frame",
  });
  d.push_back({
      .id = "mpeg",
      .name = "MPEG",
      .extensions = {"mpeg", "mpg"},
      .open = {{27, "MPEG (*.mpeg;*.mpg)", "*.mpeg;*.mpg"}},
      .content = {"00 00 01 BA or 00 00 01 B3", IsMpeg},
      .reader = video,
      .coder = "mpeg,mpegvideo",
      .note = "the first frame of a program or elementary stream",
  });
  d.push_back({
      .id = "wmv",
      .name = "Windows Media Video",
      .extensions = {"wmv"},
      .open = {{28, "Windows Media Video (*.wmv)", "*.wmv"}},
      .content = {"the ASF header object", IsAsf},
      .reader = video,
      .coder = "asf",
      .note = "the first frame",
  });
  // No open or save entries, so WebP is absent from both dialogs but still found by extension and
  // content.
  d.push_back({
      .id = "webp",
      .name = "WebP",
      .extensions = {"webp"},
      .content = {"\"RIFF\" ... \"WEBP\"", IsWebp},
      .reader = vips,
      .coder = "webpload_source",
  });
  return d;
}

// Splits at each ';'. The loop runs while `start <= size`, so a trailing ';' or an empty string
// yields an empty pattern. E.g. "*.tif;*.tiff": end 5 gives "*.tif" and start 6; then npos becomes
// 12, giving "*.tiff" and start 13, and the loop stops.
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

const std::vector<FormatDecl>& Declarations() {
  // Built once, on first use; the vector never changes afterwards, so pointers into it stay valid.
  static const std::vector<FormatDecl> declarations = Declare();
  return declarations;
}

const FormatDecl& DeclarationOf(const FileFormat& format) {
  const std::vector<FileFormat>& all = Formats();
  // The index is found by pointer difference, so `format` must be an element of Formats() itself,
  // not a copy. Declarations() is indexed the same way because Formats() is built from it
  // one-for-one.
  const auto index = static_cast<std::size_t>(&format - all.data());
  if (index >= all.size()) throw std::logic_error("not a format of the formats table");
  return Declarations()[index];
}

const FormatDecl* DeclarationForExtension(std::string_view extension) {
  // Goes through the public lookup so the same dot and case rules apply.
  const FileFormat* format = FormatForExtension(extension);
  return format == nullptr ? nullptr : &DeclarationOf(*format);
}

const FormatDecl* DeclarationForContent(const ContentProbe& probe) {
  // Declarations without a check are skipped; the first passing check wins.
  for (const FormatDecl& d : Declarations()) {
    if (d.content.check != nullptr && d.content.check(probe)) return &d;
  }
  return nullptr;
}

std::string VariantOf(const FormatDecl& format, const Source* src, std::string_view extension) {
  // Without a variant function, the first listed extension is used, e.g. "tif" for tiff or "jpg"
  // for jpeg.
  return format.variant != nullptr ? format.variant(src, extension) : format.extensions.front();
}

}  // namespace detail

const std::vector<FileFormat>& Formats() {
  // One entry per declaration, in the same order. The streaming write flag only says whether a row
  // writer exists.
  static const std::vector<FileFormat> formats = [] {
    std::vector<FileFormat> out;
    for (const detail::FormatDecl& d : detail::Declarations()) {
      out.push_back({d.id, d.name, d.extensions, d.content.description, d.reader.library,
                     d.writer.library, d.keeps_alpha, d.note, d.streaming.read,
                     d.streaming.write != nullptr, d.streaming.note});
    }
    return out;
  }();
  return formats;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change; other bytes, such as those of UTF-8 text, stay as they are,
    // whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const FileFormat* FormatForExtension(std::string_view extension) {
  // Only one leading dot is dropped: ".JPG" becomes "jpg", "..jpg" stays ".jpg" and finds nothing,
  // and "." becomes empty and gives nullptr.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty()) return nullptr;
  const std::string ext = AsciiLower(extension);
  for (const FileFormat& f : Formats()) {
    if (std::find(f.extensions.begin(), f.extensions.end(), ext) != f.extensions.end()) return &f;
  }
  return nullptr;
}

const FileFormat* FormatForContent(const void* data, std::size_t size) {
  // A null pointer gives nullptr. A size of 0 also ends with nullptr, since every check needs some
  // bytes.
  if (data == nullptr) return nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The buffer serves as both head and tail, and its size as the total. A Targa footer is
  // therefore found only when the buffer ends where the file ends.
  const detail::FormatDecl* d =
      detail::DeclarationForContent({bytes, size, bytes, size, static_cast<std::uint64_t>(size)});
  // Maps the declaration back to its FileFormat by the same index.
  return d == nullptr ? nullptr
                      : &Formats()[static_cast<std::size_t>(d - detail::Declarations().data())];
}

const std::vector<FilterEntry>& OpenDialogFilters() {
  static const std::vector<FilterEntry> filters = [] {
    // All pictures first, then all files, then each format's entries by their places.
    std::string all_patterns;
    std::vector<const detail::OpenEntry*> entries;
    for (const detail::FormatDecl& d : detail::Declarations()) {
      for (const detail::OpenEntry& e : d.open) {
        // ';' is added only between groups, so the joined list has no leading separator. The order
        // is declaration order, not dialog position.
        all_patterns += (all_patterns.empty() ? std::string() : ";") + e.patterns;
        entries.push_back(&e);
      }
    }
    // std::sort is not stable: entries sharing a position would come out in no fixed order.
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->position < b->position; });
    // The two fixed entries always come before every format's own entries.
    std::vector<FilterEntry> out = {detail::Filter("Vanlige Bildefiler", all_patterns),
                                    detail::Filter("Alle Filer (*.*)", "*.*")};
    for (const detail::OpenEntry* e : entries)
      out.push_back(detail::Filter(e->text, e->patterns));
    return out;
  }();
  return filters;
}

const std::vector<FilterEntry>& SaveDialogFilters() {
  static const std::vector<FilterEntry> filters = [] {
    std::vector<const detail::SaveEntry*> entries;
    for (const detail::FormatDecl& d : detail::Declarations()) {
      for (const detail::SaveEntry& e : d.save)
        entries.push_back(&e);
    }
    // Save entries carry their own positions, 1 to 15, and are sorted like the open ones.
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->position < b->position; });
    std::vector<FilterEntry> out;
    for (const detail::SaveEntry* e : entries)
      out.push_back(detail::Filter(e->text, e->pattern));
    return out;
  }();
  return filters;
}

// Every extension of each readable format is added, in Formats() order, e.g. all thirteen camera
// RAW extensions.
std::vector<std::string> ReadableExtensions() {
  std::vector<std::string> out;
  for (const FileFormat& f : Formats()) {
    if (f.CanRead()) out.insert(out.end(), f.extensions.begin(), f.extensions.end());
  }
  return out;
}

// As above, for formats that can be written.
std::vector<std::string> WritableExtensions() {
  std::vector<std::string> out;
  for (const FileFormat& f : Formats()) {
    if (f.CanWrite()) out.insert(out.end(), f.extensions.begin(), f.extensions.end());
  }
  return out;
}

}  // namespace zel::io
