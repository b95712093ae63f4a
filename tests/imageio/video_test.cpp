// Videos give their first frame. The fixtures are three-frame videos encoded in the test with
// FFmpeg's libraries: MPEG-4 in AVI, MPEG-1 in an MPEG program stream, Windows Media Video 8 in
// ASF.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"
#include "TestPictures.h"

namespace zel::io {
namespace {

using test::ScratchDir;

// Turns a negative FFmpeg return code into a std::runtime_error that names the failed step; zero
// and positive codes pass, since some of these calls return a count on success.
void Check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string("FFmpeg failed to ") + what);
}

// Writes `frames` as a video file at `path` with the given muxer and encoder.
void WriteVideo(const std::string& path, const char* muxer, AVCodecID codec_id,
                const std::vector<TIEBitmap>& frames) {
  // frames.at(0) throws std::out_of_range on an empty list before any FFmpeg object is made; every
  // frame must share the first frame's size, because the scaler and codec are set up once from it.
  const int width = frames.at(0).Width(), height = frames[0].Height();
  AVFormatContext* format = nullptr;
  // The container comes from the muxer name, not from the file's extension.
  Check(avformat_alloc_output_context2(&format, nullptr, muxer, path.c_str()), "make the output");
  const AVCodec* encoder = avcodec_find_encoder(codec_id);
  if (encoder == nullptr) throw std::runtime_error("no encoder");
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  codec->width = width;
  codec->height = height;
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  // With a time base of 1/25 and pts set to the frame index below, frame i is shown at i/25 s,
  // matching the 25 frames per second rate.
  codec->time_base = AVRational{1, 25};
  codec->framerate = AVRational{25, 1};
  codec->gop_size = 10;
  // QSCALE makes the encoder use the fixed quantiser in global_quality; FF_QP2LAMBDA * 2 is
  // quantiser 2.
  codec->flags |= AV_CODEC_FLAG_QSCALE;
  codec->global_quality = FF_QP2LAMBDA * 2;  // fine quantiser: the frames stay close to the source
  // Containers that keep codec headers in their own header need the encoder to put them in
  // extradata, and that flag must be set before avcodec_open2.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(codec, encoder, nullptr), "open the encoder");
  // Copied after the encoder is opened, so that extradata it has made reaches the stream.
  Check(avcodec_parameters_from_context(stream->codecpar, codec), "copy the parameters");
  // avformat_write_header may still change the stream's time base, which is why drain rescales
  // every packet's timestamps.
  stream->time_base = codec->time_base;
  Check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "open the file");
  Check(avformat_write_header(format, nullptr), "write the header");

  // Converts the three-byte B, G, R rows of the bitmaps to YUV 4:2:0 at the same size; the frames
  // are 24-bit BGR, as the reference effects also read them.
  SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height,
                                      AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  Check(av_frame_get_buffer(frame, 0), "make a frame");
  AVPacket* packet = av_packet_alloc();
  // Pulls every packet the encoder has ready; a nonzero code (needs more input, or end of stream
  // after the flush) ends the loop without an error.
  auto drain = [&] {
    while (avcodec_receive_packet(codec, packet) == 0) {
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      Check(av_interleaved_write_frame(format, packet), "write a packet");
    }
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The encoder may still hold the previous frame's buffers; this gives the frame its own
    // buffers if so, so overwriting them does not change a frame already sent.
    Check(av_frame_make_writable(frame), "reuse the frame");
    // The scaler reads row y at Scanline(0) + y * Stride(), so the bitmap's rows must be evenly
    // spaced from row 0.
    const std::uint8_t* rows[1] = {frames[i].Scanline(0)};
    const int strides[1] = {static_cast<int>(frames[i].Stride())};
    sws_scale(scaler, rows, strides, 0, height, frame->data, frame->linesize);
    frame->pts = static_cast<std::int64_t>(i);
    Check(avcodec_send_frame(codec, frame), "encode a frame");
    drain();
  }
  // A null frame starts the flush; the drain after it collects the packets the encoder held back,
  // and it must come before the trailer.
  Check(avcodec_send_frame(codec, nullptr), "flush the encoder");
  drain();
  Check(av_write_trailer(format), "write the trailer");
  av_packet_free(&packet);
  av_frame_free(&frame);
  sws_freeContext(scaler);
  avcodec_free_context(&codec);
  // avformat_free_context does not close the output file, so it is closed first.
  avio_closep(&format->pb);
  avformat_free_context(format);
}

TEST(Video, FirstFrameOfEachContainer) {
  ScratchDir dir;
  // second is built from 255 minus each of first's channels (a channel at 40 becomes 215), so the
  // two frames are far apart.
  const TIEBitmap first = zel::test::PhotoLikePicture(96, 64, RowOrder::BottomUp, 3);
  TIEBitmap second = first;
  for (int y = 0; y < second.Height(); ++y) {
    for (int x = 0; x < second.Width(); ++x) {
      TRGB24& p = second.Pixel(x, y);
      p = {static_cast<std::uint8_t>(255 - p.B), static_cast<std::uint8_t>(255 - p.G),
           static_cast<std::uint8_t>(255 - p.R)};
    }
  }
  const struct {
    const char* name;
    const char* muxer;
    AVCodecID codec;
  } cases[] = {{"clip.avi", "avi", AV_CODEC_ID_MPEG4},
               {"clip.mpg", "mpeg", AV_CODEC_ID_MPEG1VIDEO},
               {"clip.wmv", "asf", AV_CODEC_ID_WMV2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first of the three frames matches first, so a loader that returned a later frame
    // fails the 60.0 check below.
    WriteVideo(dir.File(c.name), c.muxer, c.codec, {first, second, second});
    ImageFile file;
    TIEBitmap picture;
    file.LoadFromFile(dir.File(c.name), picture);
    // ASSERT rather than EXPECT, so Compare is never run on pictures of different sizes.
    ASSERT_EQ(picture.Width(), 96);
    ASSERT_EQ(picture.Height(), 64);
    // Close to the first frame (a lossy codec), far from the others.
    EXPECT_LE(test::Compare(first, picture).mean, 6.0);
    EXPECT_GE(test::Compare(second, picture).mean, 60.0);

    // The same from memory, and by content under a wrong name.
    const std::vector<std::uint8_t> bytes = test::ReadBytes(dir.File(c.name));
    TIEBitmap from_memory;
    // The name passed with the bytes gives the extension to the in-memory load.
    file.LoadFromMemory(bytes.data(), bytes.size(), c.name, from_memory);
    EXPECT_TRUE(zel::test::SamePixels(picture, from_memory));
    test::WriteBytes(dir.File("clip.txt"), bytes);
    TIEBitmap by_content;
    // The .txt extension selects no video format, so this load has to find the format from the
    // content.
    file.LoadFromFile(dir.File("clip.txt"), by_content);
    EXPECT_TRUE(zel::test::SamePixels(picture, by_content));
  }
}

// swscale writes whole blocks of pixels: a frame whose row is not a multiple of its block once
// ran past the end of the picture's memory.
TEST(Video, FramesOfAnyWidthFitTheirPicture) {
  ScratchDir dir;
  // None of these widths is a multiple of 16, and 58 gives an odd chroma width of 29 under 4:2:0.
  for (const int width : {24, 40, 58}) {
    SCOPED_TRACE(width);
    const TIEBitmap frame = zel::test::PhotoLikePicture(width, 16, RowOrder::BottomUp, 5);
    // The same file name is written again for each width.
    WriteVideo(dir.File("narrow.mpg"), "mpeg", AV_CODEC_ID_MPEG1VIDEO, {frame, frame});
    TIEBitmap picture;
    ImageFile().LoadFromFile(dir.File("narrow.mpg"), picture);
    ASSERT_EQ(picture.Width(), width);
    ASSERT_EQ(picture.Height(), 16);
    EXPECT_LE(test::Compare(frame, picture).mean, 8.0);
  }
}

TEST(Video, CutOffAndOversizedVideosAreErrors) {
  ScratchDir dir;
  const TIEBitmap frame = zel::test::PhotoLikePicture(64, 48, RowOrder::BottomUp, 5);
  WriteVideo(dir.File("whole.avi"), "avi", AV_CODEC_ID_MPEG4, {frame, frame});
  std::vector<std::uint8_t> bytes = test::ReadBytes(dir.File("whole.avi"));
  // Keeps the first 400 bytes, which the test takes to be the headers with no picture data.
  bytes.resize(400);  // the headers, and no picture
  test::WriteBytes(dir.File("cut.avi"), bytes);
  // picture starts as frame, so the check below shows a failed load leaves its target unchanged.
  TIEBitmap picture = frame;
  const std::string cut =
      test::ErrorOf([&] { ImageFile().LoadFromFile(dir.File("cut.avi"), picture); });
  EXPECT_NE(cut.find("Cannot read \"" + dir.File("cut.avi") + "\""), std::string::npos) << cut;
  EXPECT_TRUE(zel::test::SamePixels(frame, picture));

  ImageFile file;
  // 64 x 48 = 3072 pixels, above the limit of 1000, so this load must be refused with both numbers
  // in the message.
  file.SetMaxPixels(1000);
  const std::string big = test::ErrorOf([&] { file.LoadFromFile(dir.File("whole.avi"), picture); });
  EXPECT_NE(big.find("64 x 48 pixels, more than the limit of 1000 pixels"), std::string::npos)
      << big;
}

// A playlist or a concatenation script under a video's name would have FFmpeg show another file:
// it is refused, and the file it names is never opened.
TEST(Video, PlaylistsAndScriptsAreRefusedAndTheFileTheyNameIsNeverOpened) {
  ScratchDir dir;
  const TIEBitmap frame = zel::test::PhotoLikePicture(64, 48, RowOrder::BottomUp, 7);
  const std::string neighbour = dir.File("seg.mpg");
  WriteVideo(neighbour, "mpeg", AV_CODEC_ID_MPEG1VIDEO, {frame, frame});
  // Last read long ago: opening and reading it would move that time.
  const timespec long_ago[2] = {{1000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, neighbour.c_str(), long_ago, 0), 0);

  const std::string concat = "ffconcat version 1.0\nfile seg.mpg\n";  // 34 bytes
  const std::string m3u = "#EXTM3U\n#EXTINF:1,\nseg.mpg\n";
  const std::string hls = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg.mpg\n#EXT-X-ENDLIST\n";
  const std::string url = "#EXTM3U\nfile:seg.mpg\n";
  // Each case puts a playlist or concat text under a name; the video extensions must be refused as
  // not that kind of video, and .m3u and .ffconcat as no readable format at all.
  const struct {
    const char* name;
    const std::string* text;
    const char* message;
  } cases[] = {
      {"clip.avi", &concat, "as Video for Windows: it is not a video of this kind"},
      {"clip.mpg", &concat, "as MPEG: it is not a video of this kind"},
      {"clip.wmv", &concat, "as Windows Media Video: it is not a video of this kind"},
      {"clip.mpeg", &m3u, "as MPEG: it is not a video of this kind"},
      {"clip.avi", &hls, "as Video for Windows: it is not a video of this kind"},
      {"clip.wmv", &url, "it is not a video of this kind"},
      {"clip.m3u", &m3u, "not in any image format that can be read here"},
      {"clip.ffconcat", &concat, "not in any image format that can be read here"},
  };
  ASSERT_EQ(concat.size(), 34u);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + *c.text);
    test::WriteBytes(dir.File(c.name), {c.text->begin(), c.text->end()});
    // A 3 x 2 picture beforehand lets the check below see that a refused load left it untouched.
    TIEBitmap picture(3, 2);
    const std::string message =
        test::ErrorOf([&] { ImageFile().LoadFromFile(dir.File(c.name), picture); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(picture.Width(), 3);
    TIEBitmap from_memory(3, 2);
    EXPECT_NE(test::ErrorOf([&] {
                ImageFile().LoadFromMemory(c.text->data(), c.text->size(), c.name, from_memory);
              }),
              "");
  }
  struct stat st {};
  ASSERT_EQ(::stat(neighbour.c_str(), &st), 0);
  // An unchanged access time shows that no case read the file the text names.
  EXPECT_EQ(st.st_atim.tv_sec, 1000000) << "the file named in a playlist was read";
  // The neighbour itself is a good video.
  TIEBitmap direct;
  // The named file loads directly, so the refusals above come from the text, not from a bad
  // neighbour.
  ImageFile().LoadFromFile(neighbour, direct);
  EXPECT_EQ(direct.Width(), 64);
}

}  // namespace
}  // namespace zel::io
