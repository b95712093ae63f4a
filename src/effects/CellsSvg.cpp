/*
 * Streams an SVG of the plan's cells to a sink. WriteCellsSvg first checks the picture size and
 * the outline, then emits a header and an opening group that carries the stroke settings. It then
 * walks the grid's cells in row-major batches of 4096: each band of a batch builds its polygon
 * text in parallel with its own CellBuilder, and the bands are written in order, so the output
 * does not depend on the threading. AppendCell rounds each polygon to integer thousandths, drops
 * repeated points and arealess shapes, and formats the rest. The stream overload wraps an ostream
 * as the sink.
 */
#include "CellsSvg.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "CellGeometry.h"
#include "EffectError.h"
#include "Parallel.h"

namespace zel {

namespace {

// Uses a 24-byte buffer, which holds any int64 in decimal, sign included (at most 20 characters).
void AppendInt(std::string& s, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

// A count of thousandths as a decimal number with as few digits as it needs.
void AppendThousandths(std::string& s, std::int64_t q) {
  if (q < 0) {
    s.push_back('-');
    q = -q;
  }
  // For q = 1250 this prints "1"; frac is 250, whose trailing zero is trimmed, giving "1.25". For
  // q = -500 it prints "-0.5".
  AppendInt(s, q / 1000);
  int frac = static_cast<int>(q % 1000);
  // Whole pixels print without a point.
  if (frac == 0) return;
  char digits[4] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                    static_cast<char>('0' + frac % 10), 0};
  int n = 3;
  // Always stops at a nonzero digit, because frac is not 0 here.
  while (digits[n - 1] == '0')
    --n;
  s.push_back('.');
  s.append(digits, static_cast<std::size_t>(n));
}

void AppendColour(std::string& s, TRGB24 c) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint8_t v[3] = {c.R, c.G, c.B};
  s.push_back('#');
  for (const std::uint8_t b : v) {
    // Writes the high nibble, then the low one; colour 255,128,0 becomes "#ff8000".
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
}

struct Point {
  std::int64_t x, y;
  friend bool operator==(const Point&, const Point&) = default;
};

// Appends the polygon of one cell; returns false (appending nothing) when the rounded polygon
// has no area.
bool AppendCell(std::string& s, const CellPolygon& poly, TRGB24 colour, bool own_stroke,
                std::vector<Point>& pts) {
  pts.clear();
  for (const auto& v : poly.vertices) {
    // Vertices that are distinct exactly but round to the same thousandths collapse into one
    // point.
    const Point p{Thousandths(poly.ox, v.x, v.d), Thousandths(poly.oy, v.y, v.d)};
    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
  }
  // A closing point equal to the first is removed, because an SVG polygon closes itself.
  while (pts.size() > 1 && pts.back() == pts.front())
    pts.pop_back();
  if (pts.size() < 3) return false;
  // Shoelace sum of twice the signed area, in 128 bits because products of int64 coordinates can
  // overflow 64 bits.
  __int128 area2 = 0;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const Point& a = pts[k];
    const Point& b = pts[k + 1 == pts.size() ? 0 : k + 1];
    area2 += static_cast<__int128>(a.x) * b.y - static_cast<__int128>(b.x) * a.y;
  }
  // Collinear points, for example, give zero area; nothing is appended, and the caller counts the
  // cell as skipped.
  if (area2 == 0) return false;
  s += "<polygon fill=\"";
  AppendColour(s, colour);
  // Without an outline each cell is stroked in its own fill colour; with one, the stroke comes
  // from the enclosing group.
  if (own_stroke) {
    s += "\" stroke=\"";
    AppendColour(s, colour);
  }
  s += "\" points=\"";
  for (std::size_t k = 0; k < pts.size(); ++k) {
    if (k != 0) s.push_back(' ');
    AppendThousandths(s, pts[k].x);
    s.push_back(',');
    AppendThousandths(s, pts[k].y);
  }
  s += "\"/>\n";
  return true;
}

// to_chars prints the shortest form that reads back exactly, so 1.5 gives "1.5" and 2 gives "2".
std::string Width(double w) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, w);
  return std::string(buf, r.ptr);
}

}  // namespace

SvgSummary WriteCellsSvg(const CellPlan& plan, const CellModes& modes,
                         const std::function<void(std::string_view)>& sink) {
  const int w = plan.width, h = plan.height;
  // Checked before any output, so a refused picture sends nothing to the sink.
  if (w < 0 || h < 0 || w > CellBuilder::kMaxSide || h > CellBuilder::kMaxSide) {
    throw EffectError("WriteCellsSvg: the picture must be at most " +
                      std::to_string(CellBuilder::kMaxSide) + " pixels wide and high, got " +
                      std::to_string(w) + " x " + std::to_string(h));
  }
  // The SVG has no edges, so AddEdges is passed as false and only the width range can fail.
  if (modes.HasOutline()) {
    if (const std::string why = CheckCellModes(modes, false); !why.empty())
      throw EffectError("WriteCellsSvg: " + why);
  }
  SvgSummary summary;
  // Every piece is counted before it reaches the sink; if the sink throws, the exception ends the
  // writing and the summary is not returned.
  auto put = [&](std::string_view piece) {
    summary.bytes += static_cast<std::int64_t>(piece.size());
    sink(piece);
  };

  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  head += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  AppendInt(head, w);
  head += "\" height=\"";
  AppendInt(head, h);
  head += "\" viewBox=\"0 0 ";
  AppendInt(head, w);
  head += ' ';
  AppendInt(head, h);
  head += "\">\n";
  if (modes.HasOutline()) {
    head += "<g stroke=\"";
    AppendColour(head, modes.outline_colour);
    head += "\" stroke-width=\"" + Width(modes.outline_width) + "\" stroke-linejoin=\"round\">\n";
  } else {
    // Each cell stroked with its own colour, a pixel wide: renderers that smooth the edges
    // of shapes would otherwise let the background show through where two cells meet.
    head += "<g stroke-width=\"1\" stroke-linejoin=\"round\">\n";
  }
  put(head);

  const GridSeeds grid(plan.seeds, w, h);
  // A few thousand cells at a time, in the grid's row-major order: they are made in bands on the
  // effects' threads, then written in order.
  const std::int64_t cells = grid.Count();
  constexpr std::int64_t kBatch = 4096;
  for (std::int64_t first = 0; first < cells; first += kBatch) {
    const int count = static_cast<int>(std::min(kBatch, cells - first));
    // The bands are chosen from an estimated work of 256 per cell.
    const int bands = BandCount(static_cast<std::int64_t>(count) * 256, count);
    std::vector<std::string> text(static_cast<std::size_t>(bands));
    std::vector<std::int64_t> written(static_cast<std::size_t>(bands)), skipped(written);
    std::vector<int> band_first(static_cast<std::size_t>(bands) + 1);
    // The band boundaries are count * b / bands; for count 4096 and 3 bands they are 0, 1365, 2730
    // and 4096. The band lambda finds its own slot by looking up c0 among them, which relies on
    // RunBands starting each band at one of these boundaries.
    for (int b = 0; b <= bands; ++b)
      band_first[static_cast<std::size_t>(b)] =
          static_cast<int>(static_cast<std::int64_t>(count) * b / bands);
    RunBands(count, bands, [&](int c0, int c1) {
      const auto b = static_cast<std::size_t>(std::find(band_first.begin(), band_first.end(), c0) -
                                              band_first.begin());
      // Each band has its own builder and point buffer, and writes only its own slots of text,
      // written and skipped, so the bands share no mutable state.
      CellBuilder builder(grid);
      std::vector<Point> pts;
      std::string& s = text[b];
      // Reserves about 160 bytes per cell to limit regrowth.
      s.reserve(static_cast<std::size_t>(c1 - c0) * 160);
      for (int c = c0; c < c1; ++c) {
        // first + c is the cell's row-major index in the grid; i is its row and j its column.
        const auto i = static_cast<std::int32_t>((first + c) / grid.cols);
        const auto j = static_cast<std::int32_t>((first + c) % grid.cols);
        const CellPolygon& poly = builder.Cell(i, j);
        const TRGB24 colour = plan.seeds.colors[plan.seeds.At(i, j)];
        // own_stroke is true only when there is no outline.
        if (AppendCell(s, poly, colour, !modes.HasOutline(), pts)) {
          ++written[b];
        } else {
          ++skipped[b];
        }
      }
    });
    // Runs after every band of the batch has finished, in band order, so the document keeps
    // row-major order.
    for (std::size_t b = 0; b < text.size(); ++b) {
      put(text[b]);
      summary.polygons += written[b];
      summary.skipped += skipped[b];
    }
  }
  // Closes the group opened in the header, and the document.
  put("</g>\n</svg>\n");
  return summary;
}

SvgSummary WriteCellsSvg(const CellPlan& plan, const CellModes& modes, std::ostream& out) {
  // The lambda holds `out` by reference, and every piece is written through it in order.
  return WriteCellsSvg(plan, modes, [&out](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
}

}  // namespace zel
