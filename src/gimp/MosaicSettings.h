// The settings of one run of the plug-in, kept by GIMP between runs, and the mosaic they make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "CellModes.h"
#include "TIEBitmap.h"
#include "VoronoiParams.h"

namespace zel::gimp {

// The classic procedure: the four settings and the seed. Its arguments never change, so that the
// scripts written for it keep working (Script-Fu refuses a call with fewer arguments than the
// procedure declares).
inline constexpr char kProcedure[] = "plug-in-zelmara-mosaic";
// The same with the looks of CellModes.h as further arguments; the one in the menu.
inline constexpr char kLooksProcedure[] = "plug-in-zelmara-mosaic-looks";

// A colour as 0xRRGGBB, how the settings hold it.
constexpr std::uint32_t PackColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

// Stored as GIMP's data for the procedures (gimp_set_data): fixed-size fields only, so that a
// script can store values with gimp-procedural-db-set-data too. Booleans are 0 or 1. The classic
// procedure stores and reads the first kClassicSettingsSize bytes, the looks procedure all.
struct MosaicSettings {
  std::int32_t cell_size = kCellSizeParam.def;
  std::int32_t randomness = kRandomnessParam.def;
  std::int32_t edges = kEdgesParam.def;
  std::int32_t emboss = kEmbossParam.def;
  std::uint32_t seed = 0;
  // Draw a new seed before each interactive or repeated run, as the window's Preview does.
  std::int32_t new_seed_each_time = 1;
  // The looks: the index of the cell colour in kCellColourParam.choices, the outline colour as
  // 0xRRGGBB and the outline width in pixels (0 for none).
  std::int32_t cell_colour = kCellColourParam.def;
  std::uint32_t outline_colour = PackColour(kOutlineParam.def_colour.R, kOutlineParam.def_colour.G,
                                            kOutlineParam.def_colour.B);
  double outline_width = 0;

  friend bool operator==(const MosaicSettings&, const MosaicSettings&) = default;
};
inline constexpr std::size_t kClassicSettingsSize = offsetof(MosaicSettings, cell_colour);
static_assert(kClassicSettingsSize == 24, "the classic settings are six 32-bit fields");
static_assert(sizeof(MosaicSettings) == 40, "the looks add two 32-bit fields and a double");

// The looks of `settings` for the effects library.
CellModes ModesOf(const MosaicSettings& settings);

// What is wrong with the settings for a person ("" when nothing): the command-line tool's ranges
// and its rule that an outline does not go with "Add Edges".
std::string SettingsProblem(const MosaicSettings& settings);

// Turns `picture` into the mosaic: the generator is set to the seed, then the effect runs, as
// zelmara-cli --seed does, so both give the same pixels.
void ApplyMosaic(TIEBitmap& picture, const MosaicSettings& settings);

}  // namespace zel::gimp
