#include "MosaicSettings.h"

#include "Effects.h"
#include "Random.h"

namespace zel::gimp {

namespace {

std::string RangeProblem(const IntParam& param, std::int32_t value) {
  if (value >= param.tool_min && value <= param.tool_max) return "";
  return std::string(param.label) + " is " + std::to_string(value) + "; it must be " +
         std::to_string(param.tool_min) + " to " + std::to_string(param.tool_max);
}

std::string FlagProblem(const BoolParam& param, std::int32_t value) {
  if (value == 0 || value == 1) return "";
  return std::string(param.label) + " is " + std::to_string(value) + "; it must be 0 or 1";
}

}  // namespace

std::string SettingsProblem(const MosaicSettings& settings) {
  for (const std::string& problem :
       {RangeProblem(kCellSizeParam, settings.cell_size),
        RangeProblem(kRandomnessParam, settings.randomness),
        FlagProblem(kEdgesParam, settings.edges), FlagProblem(kEmbossParam, settings.emboss)}) {
    if (!problem.empty()) return problem;
  }
  return "";
}

void ApplyMosaic(TIEBitmap& picture, const MosaicSettings& settings) {
  SetRandomSeed(settings.seed);
  ApplyVoronoi(picture, settings.cell_size, settings.randomness, settings.edges != 0,
               settings.emboss != 0);
}

}  // namespace zel::gimp
