// What a batch prints on stderr: one line per file when stderr is not a terminal, a bar redrawn in
// place when it is. The clock is replaced so the times are fixed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>

#include "Progress.h"

namespace zel::cli {
namespace {

// Display columns, counting every UTF-8 character as one.
std::size_t Columns(const std::string& s) {
  std::size_t n = 0;
  for (char c : s)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(CliProgress, Durations) {
  struct Case {
    double seconds;
    const char* text;
  };
  const Case cases[] = {{0, "0:00"},       {7.9, "0:07"},  {59.99, "0:59"},
                        {60, "1:00"},      {754, "12:34"}, {3599, "59:59"},
                        {3723, "1:02:03"}, {-5, "0:00"},   {360000, "100:00:00"}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(CliProgress, BarShowsCountTimesAndCurrentFile) {
  EXPECT_EQ(RenderBar(0, 4, "a.jpg", 0, 81), "[--------------------] 0/4  0:00  a.jpg");
  EXPECT_EQ(RenderBar(1, 4, "b.jpg", 10, 81),
            "[#####---------------] 1/4  0:10, ~0:30 left  b.jpg");
  EXPECT_EQ(RenderBar(4, 4, "d.jpg", 62, 81), "[####################] 4/4  1:02");
}

TEST(CliProgress, BarNeverReachesTheLastColumn) {
  const std::string name = "photos/2024/holiday/\xc3\xa9t\xc3\xa9_" + std::string(80, 'x') + ".jpg";
  for (std::size_t columns = 1; columns <= 160; ++columns) {
    for (std::size_t done : {0u, 3u, 10u}) {
      const std::string bar = RenderBar(done, 10, name, 123.0, columns);
      EXPECT_LE(Columns(bar), columns > 0 ? columns - 1 : 0) << columns << ": " << bar;
      // A cut never splits a character: the text stays valid UTF-8 at its start.
      ASSERT_FALSE(!bar.empty() && (static_cast<unsigned char>(bar[0]) & 0xC0) == 0x80);
    }
  }
  // A long name is shortened from the front, so its end (the file name) stays visible.
  const std::string bar = RenderBar(3, 10, name, 123.0, 80);
  EXPECT_NE(bar.find("..."), std::string::npos) << bar;
  EXPECT_EQ(bar.substr(bar.size() - 8), "xxxx.jpg");
  EXPECT_NE(bar.find("3/10"), std::string::npos);
}

TEST(CliProgress, LineReporterPrintsOneLinePerFileAndASummary) {
  double now = 0;
  std::ostringstream out;
  auto reporter = MakeLineReporter(out, [&] { return now; });
  reporter->BatchStarted(3);
  reporter->FileStarted(0, "a.png");
  now = 0.5;
  reporter->FileWritten(0, "a.png", "out/a.png");
  reporter->FileStarted(1, "b.png");
  now = 0.75;
  reporter->FileFailed(1, "b.png", "not a picture");
  reporter->FileStarted(2, "c.png");
  now = 2.0;
  reporter->FileWritten(2, "c.png", "out/c.png");
  reporter->BatchFinished(2, 1);
  EXPECT_EQ(out.str(),
            "[1/3] a.png -> out/a.png (0.5 s)\n"
            "zelmara-cli: b.png: not a picture\n"
            "[3/3] c.png -> out/c.png (1.2 s)\n"
            "zelmara-cli: 3 files: 2 written, 1 failed (2.0 s)\n");
}

TEST(CliProgress, QuietLineReporterPrintsErrorsOnly) {
  std::ostringstream out;
  auto reporter = MakeLineReporter(
      out, [] { return 1.0; }, true);
  reporter->BatchStarted(2);
  reporter->FileStarted(0, "a.png");
  reporter->FileWritten(0, "a.png", "a.out.png");
  reporter->FileStarted(1, "b.png");
  reporter->FileFailed(1, "b.png", "no such file");
  reporter->BatchFinished(1, 1);
  EXPECT_EQ(out.str(), "zelmara-cli: b.png: no such file\n");
}

TEST(CliProgress, BarReporterRedrawsInPlaceAndPrintsErrorsAboveTheBar) {
  double now = 0;
  std::ostringstream out;
  auto reporter = MakeBarReporter(
      out, [&] { return now; }, 60);
  reporter->BatchStarted(2);
  reporter->FileStarted(0, "a.png");
  now = 4;
  reporter->FileFailed(0, "a.png", "not a picture");
  reporter->FileStarted(1, "b.png");
  now = 8;
  reporter->FileWritten(1, "b.png", "b.out.png");
  reporter->BatchFinished(1, 1);
  const std::string clear = "\r\x1b[K";
  EXPECT_EQ(out.str(), clear + RenderBar(0, 2, "a.png", 0, 60) +            //
                           clear + "zelmara-cli: a.png: not a picture\n" +  //
                           clear + RenderBar(1, 2, "a.png", 4, 60) +        //
                           clear + RenderBar(1, 2, "b.png", 4, 60) +        //
                           clear + RenderBar(2, 2, "b.png", 8, 60) +        //
                           clear + "zelmara-cli: 2 files: 1 written, 1 failed (8.0 s)\n");
}

// While one picture is at work, the bar is redrawn so that its elapsed time moves.
TEST(CliProgress, BarMovesDuringALongFile) {
  std::atomic<int> reads{0};
  std::ostringstream out;
  auto reporter = MakeBarReporter(
      out, [&] { return static_cast<double>(reads++); }, 60, std::chrono::milliseconds(1));
  reporter->BatchStarted(1);
  reporter->FileStarted(0, "big.tif");
  // The redraws come from another thread; wait until it has drawn a few times.
  for (int i = 0; i < 10000 && reads.load() < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reporter->FileWritten(0, "big.tif", "big.png");
  reporter->BatchFinished(1, 0);
  const std::string text = out.str();
  // The clock moves one second per read: the bar drawn when the file started shows 0:01, and
  // only the redraws from the other thread can show 0:02 before the file is done.
  EXPECT_GE(reads.load(), 6);
  EXPECT_NE(text.find("0/1  0:01  big.tif"), std::string::npos) << text;
  EXPECT_NE(text.find("0/1  0:02  big.tif"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 1), "\n");
}

TEST(CliProgress, SummaryOfOneFile) {
  EXPECT_EQ(SummaryLine(1, 0, 0.04), "zelmara-cli: 1 file: 1 written, 0 failed (0.0 s)");
  EXPECT_EQ(SummaryLine(0, 1, 1.26), "zelmara-cli: 1 file: 0 written, 1 failed (1.3 s)");
}

// Within a file, the bar follows the rows written: the part done fills it and its percentage
// follows the count; a part that makes no sense counts as none.
TEST(CliProgress, BarFollowsThePartOfTheFileAtWork) {
  EXPECT_EQ(RenderBar(0, 1, "a.ppm", 10, 81, 0.5),
            "[##########----------] 0/1 50%  0:10, ~0:10 left  a.ppm");
  EXPECT_EQ(RenderBar(1, 4, "b.ppm", 10, 81, 0.25),
            "[######--------------] 1/4 25%  0:10, ~0:22 left  b.ppm");
  for (const double none : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(RenderBar(1, 4, "b.ppm", 10, 81, none), RenderBar(1, 4, "b.ppm", 10, 81)) << none;
  }
  EXPECT_EQ(RenderBar(0, 1, "a.ppm", 10, 81, 7.0),
            "[####################] 0/1 100%  0:10, ~0:00 left  a.ppm");
  EXPECT_EQ(RenderBar(4, 4, "d.jpg", 62, 81, 0.5), RenderBar(4, 4, "d.jpg", 62, 81));
}

TEST(CliProgress, BarReporterDrawsTheRowsWritten) {
  std::ostringstream out;
  double now = 0;
  auto bar = MakeBarReporter(
      out, [&] { return now; }, 81);
  bar->BatchStarted(1);
  bar->FileStarted(0, "big.ppm");
  now = 4;
  bar->RowsWritten(0, 300, 1200);
  EXPECT_NE(out.str().find("0/1 25%  0:04, ~0:12 left  big.ppm"), std::string::npos) << out.str();
  // The same percentage is not drawn again.
  const std::size_t size = out.str().size();
  bar->RowsWritten(0, 301, 1200);
  EXPECT_EQ(out.str().size(), size);
  bar->FileWritten(0, "big.ppm", "out.ppm");
  bar->BatchFinished(1, 0);
}

TEST(CliProgress, RouteLinesOnlyWhenVerbose) {
  for (const bool verbose : {false, true}) {
    std::ostringstream lines, bar;
    auto line_reporter = MakeLineReporter(
        lines, [] { return 0.0; }, false, verbose);
    auto bar_reporter = MakeBarReporter(
        bar, [] { return 0.0; }, 81, {}, verbose);
    for (Reporter* r : {line_reporter.get(), bar_reporter.get()}) {
      r->BatchStarted(2);
      r->FileStarted(0, "a.ppm");
      r->FileRoute(0, "a.ppm", true, "");
      r->FileStarted(1, "b.gif");
      r->FileRoute(1, "b.gif", false, "GIF files of this kind are read whole");
    }
    for (const std::string& text : {lines.str(), bar.str()}) {
      EXPECT_EQ(text.find("zelmara-cli: a.ppm: streamed, row by row") != std::string::npos, verbose)
          << text;
      EXPECT_EQ(text.find("zelmara-cli: b.gif: made whole (GIF files of this kind are read "
                          "whole)") != std::string::npos,
                verbose)
          << text;
    }
  }
}

}  // namespace
}  // namespace zel::cli
