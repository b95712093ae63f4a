// The settings of one run of the plug-in, kept by GIMP between runs, and the mosaic they make.
#pragma once

#include <cstdint>
#include <string>

#include "TIEBitmap.h"
#include "VoronoiParams.h"

namespace zel::gimp {

inline constexpr char kProcedure[] = "plug-in-zelmara-mosaic";

// Stored as GIMP's data for the procedure (gimp_set_data): fixed-size fields only, so that a
// script can store values with gimp-procedural-db-set-data too. Booleans are 0 or 1.
struct MosaicSettings {
  std::int32_t cell_size = kCellSizeParam.def;
  std::int32_t randomness = kRandomnessParam.def;
  std::int32_t edges = kEdgesParam.def;
  std::int32_t emboss = kEmbossParam.def;
  std::uint32_t seed = 0;
  // Draw a new seed before each interactive or repeated run, as the window's Preview does.
  std::int32_t new_seed_each_time = 1;

  friend bool operator==(const MosaicSettings&, const MosaicSettings&) = default;
};
static_assert(sizeof(MosaicSettings) == 24, "the stored settings are six 32-bit fields");

// What is wrong with the settings for a person ("" when nothing): the command-line tool's ranges.
std::string SettingsProblem(const MosaicSettings& settings);

// Turns `picture` into the mosaic: the generator is set to the seed, then the effect runs, as
// zelmara-cli --seed does, so both give the same pixels.
void ApplyMosaic(TIEBitmap& picture, const MosaicSettings& settings);

}  // namespace zel::gimp
