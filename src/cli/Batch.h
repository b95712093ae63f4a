// The work of zelmara-cli: every input is read, turned into a mosaic exactly as the window's
// Preview does it, and written; a file that fails is reported and the batch goes on.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Options.h"
#include "Progress.h"

namespace zel::cli {

// Checks on the file system that belong to the command line, made before anything is read:
// -d names an existing directory; -o and --svg are not one of the input files, nor one file.
// Returns the usage error.
std::optional<std::string> CheckPaths(const Options& options);

// Where a batch (-d) writes `input`: OUTDIR/NAME.EXT, NAME being the input's file name without its
// extension and EXT the --format, else `own_format` (the input's format) when it can be written,
// else png.
std::string BatchOutputPath(const Options& options, const std::string& input,
                            const std::string& own_format);

// Processes every input in order and reports to `reporter`. Without the looks and --svg each
// picture gets ApplyVoronoi, as in the window; with them ApplyVoronoiModes, and the SVG of its
// cells is written atomically after the picture (with --svg alone only the cells' plan is made).
// Returns kExitSuccess when every picture was written, kExitFileFailed when any failed.
int RunBatch(const Options& options, Reporter& reporter);

// What the tool's main() needs to know about where its messages go.
struct Terminal {
  bool stderr_is_terminal = false;
  std::size_t columns = 80;
};

// The whole tool: parses `args` (the arguments after the program name), checks, runs, and returns
// the exit code. Help and version go to `out`, everything else to `err`.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const Terminal& terminal);

}  // namespace zel::cli
