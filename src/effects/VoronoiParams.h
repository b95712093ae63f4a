// The four settings of the mosaic, declared once: the window's controls, the command-line tool's
// options, their checks and the limits ApplyVoronoi enforces are all built from these
// declarations.
#pragma once

#include <cstdint>

namespace zel {

struct IntParam {
  const char* name;   // option name, e.g. "size" for --size
  const char* label;  // caption shown next to the control
  const char* help;   // one line for a person
  std::int32_t min;   // the window's range
  std::int32_t max;
  std::int32_t tool_min;  // the command-line tool's wider range
  std::int32_t tool_max;
  std::int32_t def;        // default value
  std::int32_t tick;       // distance between ticks on the track bar
  std::int32_t page;       // page-key step of the track bar
  std::int32_t limit_min;  // what ApplyVoronoi accepts; it refuses anything outside
  std::int32_t limit_max;

  constexpr bool Accepts(std::int32_t value) const {
    return value >= limit_min && value <= limit_max;
  }
};

struct BoolParam {
  const char* name;
  const char* label;
  const char* help;
  bool def;
};

inline constexpr IntParam kCellSizeParam{.name = "size",
                                         .label = "Size",
                                         .help = "cell size in pixels",
                                         .min = 8,
                                         .max = 50,
                                         .tool_min = 1,
                                         .tool_max = 1000,
                                         .def = 10,
                                         .tick = 5,
                                         .page = 2,
                                         .limit_min = 1,
                                         .limit_max = 1 << 20};
inline constexpr IntParam kRandomnessParam{.name = "randomness",
                                           .label = "Randomness",
                                           .help = "jitter of the seeds, percent of the cell size",
                                           .min = 0,
                                           .max = 100,
                                           .tool_min = 0,
                                           .tool_max = 100,
                                           .def = 50,
                                           .tick = 10,
                                           .page = 2,
                                           .limit_min = 0,
                                           .limit_max = 100};
inline constexpr BoolParam kEdgesParam{"edges", "Add Edges",
                                       "draw dark outlines along the cell borders", false};
inline constexpr BoolParam kEmbossParam{"emboss", "Add Emboss", "add relief to the mosaic", false};

// Every range lies within the one the library accepts.
static_assert(kCellSizeParam.Accepts(kCellSizeParam.min) &&
              kCellSizeParam.Accepts(kCellSizeParam.max));
static_assert(kCellSizeParam.Accepts(kCellSizeParam.tool_min) &&
              kCellSizeParam.Accepts(kCellSizeParam.tool_max));
static_assert(kRandomnessParam.Accepts(kRandomnessParam.min) &&
              kRandomnessParam.Accepts(kRandomnessParam.max));
static_assert(kRandomnessParam.Accepts(kRandomnessParam.tool_min) &&
              kRandomnessParam.Accepts(kRandomnessParam.tool_max));

}  // namespace zel
