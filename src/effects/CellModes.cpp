/*
 * Converts the cell looks between text and values and checks them. CellColourName and
 * ParseCellColour map between the enum and the two choice names of kCellColourParam. ParseOutline
 * reads "WIDTH[:RRGGBB]" into a CellModes, and FormatOutline writes the same form back.
 * CheckCellModes judges a whole CellModes against the AddEdges setting. Each parser and checker
 * returns an empty string on success and a message otherwise, and the parsers write to their
 * output only on success.
 */
#include "CellModes.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// Gives the value of one hexadecimal digit in either case, and -1 for any other character, which
// makes ParseOutline reject the colour.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Quoted(std::string_view text) {
  std::string s(1, '"');
  s.append(text);
  s.push_back('"');
  return s;
}

std::string RangeText() {
  char buf[64];
  // %g prints the limits with as few digits as they need, giving "0.5 ... 50" for the declared
  // range.
  std::snprintf(buf, sizeof buf, "%g ... %g", kOutlineParam.min, kOutlineParam.max);
  return buf;
}

// A decimal number: digits, optionally a point followed by digits. Returns false for anything
// else (signs, exponents, "inf", "nan", a lone point, spaces).
bool ParseDecimal(std::string_view text, double& value) {
  if (text.empty()) return false;
  std::size_t digits = 0, point = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++point;
    } else {
      return false;
    }
  }
  // Rejects "1.2.3", ".5" and "5.", for example; "1.5" passes with two digits and one point.
  if (digits == 0 || point > 1 || text.front() == '.' || text.back() == '.') return false;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The whole text must be consumed, and a value from_chars cannot represent sets ec, so both
  // count as failures.
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

const char* CellColourName(CellColour colour) noexcept {
  // Any value other than Mean yields choice 0, including a value outside the enum.
  return kCellColourParam.choices[colour == CellColour::Mean ? 1 : 0];
}

std::string ParseCellColour(std::string_view text, CellColour& colour) {
  for (std::size_t i = 0; i < kCellColourParam.choices.size(); ++i) {
    if (text == kCellColourParam.choices[i]) {
      // The index order follows kCellColourParam.choices, which is indexed by the enum's value: 0
      // is Sample and 1 is Mean.
      colour = i == 1 ? CellColour::Mean : CellColour::Sample;
      return "";
    }
  }
  return "the cell colour must be " + std::string(kCellColourParam.choices[0]) + " or " +
         kCellColourParam.choices[1] + ", got " + Quoted(text);
}

std::string ParseOutline(std::string_view text, CellModes& modes) {
  // Without a colon, find returns npos and substr(0, npos) keeps the whole text, so "2" is a width
  // alone; for "2:ff8000" width_text is "2".
  const std::size_t colon = text.find(':');
  const std::string_view width_text = text.substr(0, colon);
  double width = 0;
  if (!ParseDecimal(width_text, width)) {
    return "the outline width must be a number such as 2 or 1.5, got " + Quoted(width_text);
  }
  // The range is inclusive, so 0.5 passes and 0.4 fails; 0 also fails, so a parsed outline never
  // means "none".
  if (!(width >= kOutlineParam.min && width <= kOutlineParam.max)) {
    return "the outline width must be " + RangeText() + " pixels, got " + Quoted(width_text);
  }
  TRGB24 colour = kOutlineParam.def_colour;
  if (colon != std::string_view::npos) {
    std::string_view hex = text.substr(colon + 1);
    // At most one leading '#' is dropped; "2:" leaves an empty hex part, which fails the six-digit
    // test.
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    int v[6] = {};
    bool ok = hex.size() == 6;
    for (std::size_t i = 0; ok && i < 6; ++i) {
      v[i] = HexDigit(hex[i]);
      ok = v[i] >= 0;
    }
    if (!ok) {
      return "the outline colour must be six hexadecimal digits RRGGBB such as 000000 or ff8000, "
             "got " +
             Quoted(text.substr(colon + 1));
    }
    // Each pair of digits gives one channel, high digit first: "ff8000" gives v = 15,15,8,0,0,0,
    // so R = 255, G = 128 and B = 0.
    colour.R = static_cast<std::uint8_t>(16 * v[0] + v[1]);
    colour.G = static_cast<std::uint8_t>(16 * v[2] + v[3]);
    colour.B = static_cast<std::uint8_t>(16 * v[4] + v[5]);
  }
  // Assigned only after every check has passed, so failing input leaves `modes` untouched.
  modes.outline_width = width;
  modes.outline_colour = colour;
  return "";
}

std::string FormatOutline(const CellModes& modes) {
  char buf[64];
  // Width 1.5 with colour 255,128,0 prints as "1.5:ff8000", the form ParseOutline reads.
  std::snprintf(buf, sizeof buf, "%g:%02x%02x%02x", modes.outline_width, modes.outline_colour.R,
                modes.outline_colour.G, modes.outline_colour.B);
  return buf;
}

std::string CheckCellModes(const CellModes& modes, bool AddEdges) {
  // Catches enum values outside the two named ones.
  if (modes.colour != CellColour::Sample && modes.colour != CellColour::Mean) {
    return "unknown cell colour mode";
  }
  // A width of exactly 0 means no outline, so neither the width nor the AddEdges conflict is
  // checked.
  if (!modes.HasOutline()) return "";
  // The negated comparison also fails NaN, which HasOutline counts as an outline because it only
  // tests != 0.
  if (!(modes.outline_width >= kOutlineParam.min && modes.outline_width <= kOutlineParam.max)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", modes.outline_width);
    return "the outline width must be " + RangeText() + " pixels, got " + buf;
  }
  if (AddEdges) return "the outline is drawn in place of the edges: use one or the other";
  return "";
}

}  // namespace zel
