// The looks of the mosaic beyond the four settings, declared once like them: the colour of each
// cell (its sampled grid corner, as always, or the mean of its pixels) and smooth outlines of any
// width and colour. The command-line tool and the plug-in build their options, ranges, checks and
// help texts from these declarations; the parsers below turn the tool's texts into values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Pixels.h"

namespace zel {

// How a cell gets its colour.
enum class CellColour {
  Sample,  // the picture's pixel at the seed's grid corner (the classic mosaic)
  Mean,    // the rounded mean of the pixels that the nearest-seed pass gives to the cell
};

// The chosen looks. The defaults give the classic mosaic.
struct CellModes {
  CellColour colour = CellColour::Sample;
  // Outline width in pixels: 0 for none, else kOutlineParam.min ... kOutlineParam.max.
  double outline_width = 0;
  TRGB24 outline_colour{0, 0, 0};

  bool HasOutline() const noexcept { return outline_width != 0; }
  bool IsDefault() const noexcept { return colour == CellColour::Sample && !HasOutline(); }
  friend bool operator==(const CellModes&, const CellModes&) = default;
};

// An option with a few named values.
struct ChoiceParam {
  const char* name;                    // option name, e.g. "color" for --color
  const char* label;                   // caption of a control
  const char* help;                    // one line for a person
  std::array<const char*, 2> choices;  // indexed by the enum's value
  int def;                             // index of the default choice
};

// The outline: a width with a fractional part and an optional colour.
struct OutlineParam {
  const char* name;
  const char* label;
  const char* value_name;  // how the value is written, for the help
  const char* help;
  double min;         // narrowest width
  double max;         // widest width
  double step;        // step of a slider
  double def_width;   // width a control starts with
  TRGB24 def_colour;  // colour when none is given
};

// An output file written next to the picture.
struct FileParam {
  const char* name;
  const char* value_name;
  const char* help;
};

inline constexpr ChoiceParam kCellColourParam{
    "color",
    "Cell colour",
    "colour of each cell: sample (the picture at the seed's grid corner) or mean (the average of "
    "the cell's pixels)",
    {"sample", "mean"},
    0};

inline constexpr OutlineParam kOutlineParam{
    "outline",
    "Outline",
    "WIDTH[:RRGGBB]",
    "smooth outlines along the cell borders, WIDTH pixels wide (0.5 ... 50, fractions allowed) in "
    "the colour RRGGBB (hexadecimal, default 000000, black); drawn in place of the edges, so not "
    "together with --edges",
    0.5,
    50.0,
    0.1,
    2.0,
    TRGB24{0, 0, 0}};

inline constexpr FileParam kSvgParam{
    "svg", "FILE.svg",
    "also write the cells as SVG vector shapes, one polygon per seed filled with the cell's colour "
    "and stroked with the outline; emboss, noise and softening are raster effects and do not apply "
    "to it"};

// The name of a colour choice ("sample", "mean").
const char* CellColourName(CellColour colour) noexcept;

// Parses "sample" or "mean". Returns "" and sets `colour`, or returns an error message and leaves
// `colour` as it was.
std::string ParseCellColour(std::string_view text, CellColour& colour);

// Parses "WIDTH[:RRGGBB]": WIDTH a decimal number (digits, optionally a point and more digits) in
// kOutlineParam.min ... max, RRGGBB six hexadecimal digits (either case, optionally after '#').
// Returns "" and sets `modes`' outline width and colour (default colour when none is given), or
// returns an error message and leaves `modes` as it was.
std::string ParseOutline(std::string_view text, CellModes& modes);

// The outline as "WIDTH:RRGGBB" (the width with as few decimals as it needs).
std::string FormatOutline(const CellModes& modes);

// "" when the looks can be used with these settings, else the reason: an outline width outside
// its range or not a number, or an outline together with AddEdges (the outline replaces them).
std::string CheckCellModes(const CellModes& modes, bool AddEdges);

}  // namespace zel
