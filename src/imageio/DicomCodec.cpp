// DICOM, read by DCMTK: every transfer syntax it has a codec for (uncompressed in either byte
// order and either VR encoding, deflated, JPEG baseline and lossless, JPEG-LS, RLE), grey pictures
// with the modality rescale and the first VOI window of the file (the frame's full range where
// there is none), colour pictures (RGB, YBR, palette), the first frame of a multi-frame file.
// Debian's DCMTK has no JPEG 2000 codec: such files are refused with its reason.
#include <dcmtk/config/osconfig.h>  // first: DCMTK's headers need it
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "Codecs.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

namespace {

// DCMTK explains its failures in its log, which would go to the terminal; here the log keeps the
// first of its most serious messages of the read in progress on this thread instead, for the
// error's text.
thread_local std::string t_reason;
thread_local int t_reason_level = 0;

class KeepReason : public dcmtk::log4cplus::Appender {
 public:
  ~KeepReason() override { destructorImpl(); }
  void close() override {}

 protected:
  void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override {
    if (event.getLogLevel() > t_reason_level) {
      t_reason = event.getMessage().c_str();
      t_reason_level = event.getLogLevel();
    }
  }
};

// The decoders are registered once for the process, from whichever thread reads first; the log
// goes to KeepReason only.
void EnsureDcmtk() {
  static std::once_flag once;
  std::call_once(once, [] {
    OFLog::configure(OFLogger::WARN_LOG_LEVEL);
    dcmtk::log4cplus::Logger root = dcmtk::log4cplus::Logger::getRoot();
    root.removeAllAppenders();
    root.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new KeepReason));
    root.setLogLevel(dcmtk::log4cplus::WARN_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
  });
}

// DCMTK's short verdict, and the first thing it logged about it.
std::string Reason(const std::string& verdict) {
  std::string reason = verdict;
  if (!t_reason.empty() && t_reason != verdict) reason += " (" + t_reason + ")";
  return reason;
}

}  // namespace

void ReadDicom(const Source& src, const FormatDecl& format, const ReadLimits& limits,
               TIEBitmap& out) {
  EnsureDcmtk();
  t_reason.clear();
  t_reason_level = 0;
  const std::string failure = CannotReadAs(src, format);
  // DCMTK reads a file stream: it checks every length against what is left of the file before it
  // takes memory for a value, and it loads large values only when they are used. The file is the
  // one that was opened, reached through its descriptor; the caller's memory goes into a memory
  // file first.
  struct MemoryFile {
    int fd;
    ~MemoryFile() {
      if (fd >= 0) ::close(fd);
    }
  } memory{src.InMemory() ? ::memfd_create("zelmara-dicom", MFD_CLOEXEC) : -1};
  if (src.InMemory()) {
    if (memory.fd < 0) throw ImageIOError(failure + SystemReason(errno));
    if (const int e = WriteAll(memory.fd, src.data, static_cast<std::size_t>(src.size)); e != 0) {
      throw ImageIOError(failure + SystemReason(e));
    }
  }
  const std::string path = "/proc/self/fd/" + std::to_string(src.InMemory() ? memory.fd : src.fd);
  DcmFileFormat file;
  const OFCondition read =
      file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_autoDetect);
  if (read.bad()) throw ImageIOError(failure + Reason(read.text()));
  DcmDataset* dataset = file.getDataset();
  if (dataset == nullptr || !dataset->tagExists(DCM_PixelData)) {
    throw ImageIOError(failure + "the file holds no pixel data");
  }
  Uint16 rows = 0, columns = 0;
  dataset->findAndGetUint16(DCM_Rows, rows);
  dataset->findAndGetUint16(DCM_Columns, columns);
  CheckPixelLimit(src, columns, rows, limits);

  // Compressed pixel data needs a decoder for its syntax (none for JPEG 2000 in Debian's DCMTK).
  const E_TransferSyntax syntax = dataset->getOriginalXfer();
  const DcmXfer xfer(syntax);
  if (xfer.isEncapsulated() && !DcmCodecList::canChangeCoding(syntax, EXS_LittleEndianExplicit)) {
    throw ImageIOError(failure + "DCMTK has no decoder for its pixel data (" + xfer.getXferName() +
                       ")");
  }
  // The first frame only; compressed pixel data is decoded frame by frame.
  DicomImage image(&file, syntax, CIF_UsePartialAccessToPixelData, 0, 1);
  if (image.getStatus() != EIS_Normal) {
    throw ImageIOError(failure + Reason(DicomImage::getString(image.getStatus())));
  }
  const unsigned long width = image.getWidth();
  const unsigned long height = image.getHeight();
  CheckPixelLimit(src, width, height, limits);
  const bool grey = image.isMonochrome();
  if (grey) {
    const bool windowed =
        image.getWindowCount() > 0 ? image.setWindow(0) != 0 : image.setMinMaxWindow(0) != 0;
    if (!windowed) throw ImageIOError(failure + Reason("its grey levels cannot be mapped"));
  }
  const int bands = grey ? 1 : 3;
  // 8 bits a sample; colours interleaved.
  const auto* pixels = static_cast<const std::uint8_t*>(image.getOutputData(8, 0, 0));
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(bands);
  if (pixels == nullptr || image.getOutputDataSize(8) < row * height) {
    throw ImageIOError(failure + Reason(image.getStatus() != EIS_Normal
                                            ? DicomImage::getString(image.getStatus())
                                            : "its pixels cannot be decoded"));
  }
  RowPlacer placer(out, static_cast<int>(width), static_cast<int>(height), 1, false);
  for (unsigned long y = 0; y < height; ++y) {
    placer.PutRow(static_cast<int>(y), pixels + y * row, bands);
  }
  placer.Finish();
}

}  // namespace zel::io::detail
