// The four settings of the mosaic, declared once: the window's controls, the command-line tool's
// options and their checks are all built from these declarations.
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
  std::int32_t def;   // default value
  std::int32_t tick;  // distance between ticks on the track bar
  std::int32_t page;  // page-key step of the track bar
};

struct BoolParam {
  const char* name;
  const char* label;
  const char* help;
  bool def;
};

inline constexpr IntParam kCellSizeParam{"size", "Size", "cell size in pixels", 8, 50, 1, 1000, 10,
                                         5,      2};
inline constexpr IntParam kRandomnessParam{"randomness",
                                           "Randomness",
                                           "jitter of the seeds, percent of the cell size",
                                           0,
                                           100,
                                           0,
                                           100,
                                           50,
                                           10,
                                           2};
inline constexpr BoolParam kEdgesParam{"edges", "Add Edges",
                                       "draw dark outlines along the cell borders", false};
inline constexpr BoolParam kEmbossParam{"emboss", "Add Emboss", "add relief to the mosaic", false};

}  // namespace zel
