/*
 * Checks the plug-in's settings against the tool's ranges, turns them into the effect library's
 * cell modes, and runs the mosaic. SettingsProblem tests the fields in a fixed order and returns
 * the first message, then asks the cell-mode check about the looks. ApplyMosaic seeds the random
 * generator before the effect, so one seed always gives the same pixels.
 */
#include "MosaicSettings.h"

#include "Random.h"
#include "VoronoiModes.h"

namespace zel::gimp {

namespace {

// Both ends are allowed: with tool_min 2 and tool_max 100, 100 passes and 101 gives "<label> is
// 101; it must be 2 to 100".
std::string RangeProblem(const IntParam& param, std::int32_t value) {
  if (value >= param.tool_min && value <= param.tool_max) return "";
  return std::string(param.label) + " is " + std::to_string(value) + "; it must be " +
         std::to_string(param.tool_min) + " to " + std::to_string(param.tool_max);
}

std::string FlagProblem(const BoolParam& param, std::int32_t value) {
  if (value == 0 || value == 1) return "";
  return std::string(param.label) + " is " + std::to_string(value) + "; it must be 0 or 1";
}

std::string ChoiceProblem(const ChoiceParam& param, std::int32_t value) {
  if (value >= 0 && static_cast<std::size_t>(value) < param.choices.size()) return "";
  std::string text = std::string(param.label) + " is " + std::to_string(value) + "; it must be";
  // Lists every index with its name: three choices give " 0 (a), 1 (b) or 2 (c)", and a single
  // choice gives " 0 (a)".
  for (std::size_t i = 0; i < param.choices.size(); ++i) {
    text += (i == 0                          ? " "
             : i + 1 == param.choices.size() ? " or "
                                             : ", ") +
            std::to_string(i) + " (" + param.choices[i] + ")";
  }
  return text;
}

std::string ModesProblem(const MosaicSettings& settings) {
  const CellModes modes = ModesOf(settings);
  const std::string why = CheckCellModes(modes, settings.edges != 0);
  if (why.empty()) return "";
  // When the looks fail only because edges are on, the message names both settings instead of the
  // outline alone.
  if (settings.edges != 0 && CheckCellModes(modes, false).empty()) {
    return std::string(kOutlineParam.label) + " and " + kEdgesParam.label +
           " cannot be used together: " + why;
  }
  return std::string(kOutlineParam.label) + ": " + why;
}

}  // namespace

CellModes ModesOf(const MosaicSettings& settings) {
  CellModes modes;
  modes.colour = static_cast<CellColour>(settings.cell_colour);
  modes.outline_width = settings.outline_width;
  // The packed colour is 0xRRGGBB, so its bytes are taken lowest first: blue, then green, then
  // red.
  modes.outline_colour = TRGB24{static_cast<std::uint8_t>(settings.outline_colour),
                                static_cast<std::uint8_t>(settings.outline_colour >> 8),
                                static_cast<std::uint8_t>(settings.outline_colour >> 16)};
  return modes;
}

std::string SettingsProblem(const MosaicSettings& settings) {
  // All five messages are built before the loop, and the first non-empty one wins. The cell-mode
  // check runs only when every field is in range.
  for (const std::string& problem :
       {RangeProblem(kCellSizeParam, settings.cell_size),
        RangeProblem(kRandomnessParam, settings.randomness),
        FlagProblem(kEdgesParam, settings.edges), FlagProblem(kEmbossParam, settings.emboss),
        ChoiceProblem(kCellColourParam, settings.cell_colour)}) {
    if (!problem.empty()) return problem;
  }
  return ModesProblem(settings);
}

void ApplyMosaic(TIEBitmap& picture, const MosaicSettings& settings) {
  // The seed must be set first; otherwise a run with a stored seed would not repeat its pixels.
  SetRandomSeed(settings.seed);
  // With the default looks this is ApplyVoronoi itself.
  ApplyVoronoiModes(picture, settings.cell_size, settings.randomness, settings.edges != 0,
                    settings.emboss != 0, ModesOf(settings));
}

}  // namespace zel::gimp
