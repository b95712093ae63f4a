// Reading back the SVG of the cells in tests: the document's size and its polygons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Pixels.h"
#include "Random.h"
#include "TIEBitmap.h"
#include "VoronoiModes.h"

namespace zel::test {

struct SvgPolygon {
  TRGB24 fill{0, 0, 0};
  std::string stroke;              // its own stroke attribute, "" when it has none
  std::vector<std::int64_t> x, y;  // vertices in thousandths of a pixel, as written
};

struct SvgDocument {
  int width = -1, height = -1;
  std::string group;  // the attributes of the one group
  std::vector<SvgPolygon> polygons;
};

// A picture's size and the mosaic's settings.
struct CellSetting {
  int w, h, cell, randomness;
};

inline std::string Describe(const CellSetting& s) {
  return std::to_string(s.w) + "x" + std::to_string(s.h) + " cell " + std::to_string(s.cell) +
         " randomness " + std::to_string(s.randomness);
}

// The plan of a picture's cells, its seeds drawn from generator state `state`, with every grid
// seed coloured by its own number (row-major) plus one, so that a drawn colour names its seed.
inline CellPlan NumberedPlan(const CellSetting& s, std::uint32_t state) {
  const TIEBitmap picture(s.w, s.h);
  SetRandomSeed(state);
  CellPlan plan = MakeCellPlan(picture, s.cell, s.randomness, false, CellColour::Sample);
  for (std::int32_t i = 0; i < plan.seeds.grid_rows; ++i) {
    for (std::int32_t j = 0; j < plan.seeds.grid_cols; ++j) {
      const auto n = static_cast<std::uint32_t>(i * plan.seeds.grid_cols + j) + 1;
      plan.seeds.colors[plan.seeds.At(i, j)] =
          TRGB24{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                 static_cast<std::uint8_t>(n >> 16)};
    }
  }
  return plan;
}

// The seed a numbered colour names (-1 for none).
inline std::int32_t SeedOfColour(TRGB24 c) {
  return static_cast<std::int32_t>(c.B | c.G << 8 | c.R << 16) - 1;
}

// A decimal number with at most three decimals, in thousandths; -1 when it is not one.
inline std::int64_t Thousandths(std::string_view s) {
  std::int64_t whole = 0, frac = 0;
  std::size_t i = 0, digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
    whole = whole * 10 + (s[i] - '0');
  if (digits == 0) return -1;
  if (i < s.size()) {
    if (s[i] != '.') return -1;
    int n = 0;
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 3; ++i, ++n)
      frac = frac * 10 + (s[i] - '0');
    if (n == 0 || i != s.size() || s.back() == '0') return -1;  // no trailing zeros are written
    for (; n < 3; ++n)
      frac *= 10;
  }
  return whole * 1000 + frac;
}

inline std::string Attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return "";
  const std::size_t from = at + key.size();
  return std::string(tag.substr(from, tag.find('"', from) - from));
}

// Parses what WriteCellsSvg writes; fails the calling test on anything else.
inline SvgDocument ParseSvgCells(const std::string& text) {
  SvgDocument doc;
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  const std::size_t svg = text.find("<svg ");
  const std::string_view svg_tag(text.data() + svg, text.find('>', svg) - svg);
  EXPECT_EQ(Attribute(svg_tag, "xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(Attribute(svg_tag, "version"), "1.1");
  doc.width = std::stoi(Attribute(svg_tag, "width"));
  doc.height = std::stoi(Attribute(svg_tag, "height"));
  EXPECT_EQ(Attribute(svg_tag, "viewBox"),
            "0 0 " + std::to_string(doc.width) + " " + std::to_string(doc.height));
  const std::size_t g = text.find("<g", svg);
  const std::size_t g_end = text.find(">\n", g);
  doc.group = text.substr(g + 2, g_end - g - 2);
  std::size_t at = g_end + 2;
  const std::string_view kStart = "<polygon fill=\"#";
  while (text.compare(at, kStart.size(), kStart) == 0) {
    const std::size_t end = text.find("\"/>\n", at);
    const std::string_view tag(text.data() + at, end + 1 - at);
    SvgPolygon p;
    const std::string hex = Attribute(tag, "fill").substr(1);
    EXPECT_EQ(hex.size(), 6u);
    const unsigned long v = std::stoul(hex, nullptr, 16);
    p.fill = TRGB24{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v >> 16)};
    p.stroke = Attribute(tag, "stroke");
    const std::string points = Attribute(tag, "points");
    std::size_t k = 0;
    while (k < points.size()) {
      const std::size_t space = std::min(points.find(' ', k), points.size());
      const std::string_view pair(points.data() + k, space - k);
      const std::size_t comma = pair.find(',');
      EXPECT_NE(comma, std::string_view::npos) << pair;
      const std::int64_t x = Thousandths(pair.substr(0, comma));
      const std::int64_t y = Thousandths(pair.substr(comma + 1));
      EXPECT_GE(x, 0) << pair;
      EXPECT_GE(y, 0) << pair;
      p.x.push_back(x);
      p.y.push_back(y);
      k = space + 1;
    }
    doc.polygons.push_back(std::move(p));
    at = end + 4;
  }
  EXPECT_EQ(text.substr(at), "</g>\n</svg>\n");
  return doc;
}

// Twice the signed area of a polygon, in square thousandths.
inline __int128 TwiceArea(const SvgPolygon& p) {
  __int128 a = 0;
  for (std::size_t k = 0; k < p.x.size(); ++k) {
    const std::size_t n = k + 1 == p.x.size() ? 0 : k + 1;
    a += static_cast<__int128>(p.x[k]) * p.y[n] - static_cast<__int128>(p.x[n]) * p.y[k];
  }
  return a;
}

}  // namespace zel::test
