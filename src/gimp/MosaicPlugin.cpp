// The plug-in's entry points: query registers plug-in-zelmara-mosaic (the four settings and the
// seed, as it always took them) and plug-in-zelmara-mosaic-looks (the same followed by the looks,
// in the menu); run reads the settings for the run mode (the dialog, the procedure's arguments or
// the last values used), turns the active drawable into the mosaic and hands the result back.
#include <libgimp/gimp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <string>

#include "DrawablePixels.h"
#include "EffectError.h"
#include "MosaicDialog.h"
#include "MosaicSettings.h"

namespace zel::gimp {

namespace {

// Appends the tool range and default to the help text: tool_min 2, tool_max 5 and def 3 give
// "<help> (2 to 5, default 3)".
std::string IntHelp(const IntParam& param) {
  return std::string(param.help) + " (" + std::to_string(param.tool_min) + " to " +
         std::to_string(param.tool_max) + ", default " + std::to_string(param.def) + ")";
}

std::string BoolHelp(const BoolParam& param) {
  return std::string(param.help) + " { FALSE (0), TRUE (1) }";
}

// The number after each choice is the value a script passes: choices "a", "b" give "<help> { a
// (0), b (1) }".
std::string ChoiceHelp(const ChoiceParam& param) {
  std::string text = std::string(param.help) + " {";
  for (std::size_t i = 0; i < param.choices.size(); ++i)
    text += (i ? ", " : " ") + std::string(param.choices[i]) + " (" + std::to_string(i) + ")";
  return text + " }";
}

// %g drops trailing zeros, so 0.5 prints as "0.5" and 2.0 as "2".
std::string Number(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

struct Arg {
  GimpPDBArgType type;
  std::string name;
  std::string help;
};

// GimpParamDef wants writable strings: `table` must live as long as the process.
template <std::size_t N>
void Install(const char* name, const char* menu_label, const std::string& help, Arg (&table)[N]) {
  // One static array per table length N; it holds pointers into the table's strings, so GIMP reads
  // them for as long as the table lives.
  static GimpParamDef args[N];
  for (std::size_t i = 0; i < N; ++i)
    args[i] = {table[i].type, table[i].name.data(), table[i].help.data()};
  // N arguments and no return values are declared; the names and help come from the table.
  gimp_install_procedure(name, "Turn the picture into a Voronoi cell mosaic", help.c_str(),
                         "Zelmara developers", "Zelmara developers", "Zelmara " ZEL_VERSION,
                         menu_label, "RGB*, GRAY*", GIMP_PLUGIN, N, 0, args, nullptr);
}

void Query() {
  // The order fixes the indices that Run reads: settings at param[3] to param[6], the seed at
  // param[7].
  static Arg classic[] = {
      {GIMP_PDB_INT32, "run-mode",
       "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }"},
      {GIMP_PDB_IMAGE, "image", "Input image"},
      {GIMP_PDB_DRAWABLE, "drawable", "Input drawable"},
      {GIMP_PDB_INT32, kCellSizeParam.name, IntHelp(kCellSizeParam)},
      {GIMP_PDB_INT32, kRandomnessParam.name, IntHelp(kRandomnessParam)},
      {GIMP_PDB_INT32, kEdgesParam.name, BoolHelp(kEdgesParam)},
      {GIMP_PDB_INT32, kEmbossParam.name, BoolHelp(kEmbossParam)},
      {GIMP_PDB_INT32, "seed",
       "seed of the random generator, 0 to 4294967295 (above 2147483647 as the negative number "
       "of the same 32 bits): the same seed and settings give the same mosaic as "
       "zelmara-cli --seed"},
  };
  // The classic eight arguments, then the three looks at indices 8, 9 and 10, which is why Run
  // expects 11 arguments for this procedure.
  static Arg looks[std::size(classic) + 3];
  std::copy(std::begin(classic), std::end(classic), std::begin(looks));
  looks[std::size(classic)] = {GIMP_PDB_INT32, kCellColourParam.name, ChoiceHelp(kCellColourParam)};
  looks[std::size(classic) + 1] = {
      GIMP_PDB_FLOAT, std::string(kOutlineParam.name) + "-width",
      "width in pixels of smooth outlines along the cell borders: 0 for none, else " +
          Number(kOutlineParam.min) + " to " + Number(kOutlineParam.max) +
          " (fractions allowed); drawn in place of the edges, so 0 when edges is TRUE"};
  looks[std::size(classic) + 2] = {GIMP_PDB_COLOR, std::string(kOutlineParam.name) + "-color",
                                   "colour of the outline; its alpha is ignored"};

  const std::string help =
      "Covers the drawable with a jittered grid of seeds coloured from the picture and paints "
      "every pixel with its nearest seed; optionally outlines the cells and embosses them, and "
      "always softens the result. The same settings and seed give the same pixels as "
      "zelmara-cli. Works inside the selection; alpha is kept.";
  // Without a menu label the classic procedure is reached only through the PDB; only the looks
  // procedure is put in the menu below.
  Install(kProcedure, nullptr, help, classic);
  Install(kLooksProcedure, "Zelmara _Mosaic...",
          help +
              " The cells take the picture's colour at their grid corner or the mean of "
              "their pixels, and may get smooth outlines of any width and colour, as "
              "zelmara-cli --color and --outline.",
          looks);
  gimp_plugin_menu_register(kLooksProcedure, "<Image>/Filters/Artistic");
}

// The stored settings of the last run, or the defaults for what was not stored. The looks
// procedure reads its own record, or else the classic one's settings with the default looks;
// stored data of another length (an older or newer plug-in) is ignored.
MosaicSettings LastSettings(bool looks) {
  MosaicSettings settings;
  // The size check guards against records of another layout; a mismatch keeps the defaults.
  if (looks && gimp_get_data_size(kLooksProcedure) == sizeof settings) {
    gimp_get_data(kLooksProcedure, &settings);
  } else if (gimp_get_data_size(kProcedure) == kClassicSettingsSize) {
    gimp_get_data(kProcedure, &settings);
  }
  return settings;
}

// The mosaic of the drawable, written back; "" or what went wrong.
std::string Render(gint32 drawable, const MosaicSettings& settings) {
  // Indexed layers are refused before any pixel is read.
  if (!gimp_drawable_is_rgb(drawable) && !gimp_drawable_is_gray(drawable)) {
    return "Zelmara Mosaic works on RGB and grayscale layers; convert an indexed image with "
           "Image > Mode > RGB first";
  }
  try {
    gimp_progress_init("Zelmara Mosaic");
    TIEBitmap picture = ReadColour(drawable);
    ApplyMosaic(picture, settings);
    WriteMosaic(drawable, picture);
    gimp_progress_update(1.0);
    return "";
  } catch (const std::bad_alloc&) {
    return "Not enough memory for the mosaic of this layer";
  } catch (const std::exception& e) {
    return std::string("Zelmara Mosaic failed: ") + e.what();
  }
}

void Run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturn_vals,
         GimpParam** return_vals) {
  // Static because GIMP reads the return values after Run returns; `message` owns the text that
  // values[1] points to.
  static GimpParam values[2];
  static std::string message;
  *nreturn_vals = 1;
  *return_vals = values;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_SUCCESS;
  // Turns the single status return into status plus message, with nreturn_vals raised to 2.
  auto fail = [&](GimpPDBStatusType status, std::string text) {
    message = std::move(text);
    values[0].data.d_status = status;
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = message.data();
    *nreturn_vals = 2;
  };

  // GEGL is initialised before any drawable buffer is requested by the dialog or Render.
  gegl_init(nullptr, nullptr);
  const auto run_mode = static_cast<GimpRunMode>(param[0].data.d_int32);
  const gint32 drawable = param[2].data.d_drawable;

  // Both procedures share Run; the name decides the expected argument count (11 with the looks, 8
  // without) and which stored record is read.
  const bool looks = std::strcmp(name, kLooksProcedure) == 0;
  const gint arguments = looks ? 11 : 8;
  MosaicSettings settings = LastSettings(looks);
  switch (run_mode) {
    case GIMP_RUN_INTERACTIVE:
      // The fresh seed is drawn before the dialog opens, so the dialog and its preview show it.
      if (settings.new_seed_each_time) settings.seed = g_random_int();
      if (!MosaicDialog(drawable, settings, looks)) {
        values[0].data.d_status = GIMP_PDB_CANCEL;
        return;
      }
      break;
    case GIMP_RUN_NONINTERACTIVE:
      if (nparams != arguments) {
        fail(GIMP_PDB_CALLING_ERROR,
             std::string(name) + " takes " + std::to_string(arguments) + " arguments");
        return;
      }
      settings.cell_size = param[3].data.d_int32;
      settings.randomness = param[4].data.d_int32;
      settings.edges = param[5].data.d_int32;
      settings.emboss = param[6].data.d_int32;
      // The 32 bits are kept: -1 becomes 4294967295, as the seed's help text describes.
      settings.seed = static_cast<std::uint32_t>(param[7].data.d_int32);
      if (looks) {
        settings.cell_colour = param[8].data.d_int32;
        settings.outline_width = param[9].data.d_float;
        guchar r = 0, g = 0, b = 0;
        gimp_rgb_get_uchar(&param[10].data.d_color, &r, &g, &b);
        settings.outline_colour = PackColour(r, g, b);
      }
      break;
    case GIMP_RUN_WITH_LAST_VALS:
      if (settings.new_seed_each_time) settings.seed = g_random_int();
      break;
    default:
      fail(GIMP_PDB_CALLING_ERROR, "unknown run mode");
      return;
  }

  // Every run mode is checked here, so stored values and dialog choices face the same test as
  // script arguments.
  if (const std::string problem = SettingsProblem(settings); !problem.empty()) {
    fail(GIMP_PDB_CALLING_ERROR, problem);
    return;
  }
  if (const std::string problem = Render(drawable, settings); !problem.empty()) {
    fail(GIMP_PDB_EXECUTION_ERROR, problem);
    return;
  }
  // Non-interactive calls leave flushing to the calling script.
  if (run_mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
  if (run_mode == GIMP_RUN_INTERACTIVE) {
    // The looks procedure keeps the classic record up to date too, so that a script's
    // RUN-WITH-LAST-VALS call of the classic procedure follows what the user chose last.
    if (looks) gimp_set_data(kLooksProcedure, &settings, sizeof settings);
    // Only the leading classic part is stored here, matching what LastSettings reads for the
    // classic procedure.
    gimp_set_data(kProcedure, &settings, kClassicSettingsSize);
  }
}

// Init and quit hooks are not used; only query and run are given.
const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};

}  // namespace

}  // namespace zel::gimp

// gimp_main hands control to GIMP, which calls Query at registration and Run for each call.
int main(int argc, char* argv[]) {
  return gimp_main(&zel::gimp::kPlugInInfo, argc, argv);
}
