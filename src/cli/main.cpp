// zelmara-cli: the mosaic effect for scripts and batches.
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "Batch.h"
#include "ImageIO.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);

  // Ctrl-C or a kill during a save leaves no temporary file in the output folder.
  zel::io::RemoveTemporaryFilesOnSignals();

  zel::cli::Terminal terminal;
  terminal.stderr_is_terminal = isatty(STDERR_FILENO) == 1;
  winsize size{};
  if (terminal.stderr_is_terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0) {
    terminal.columns = size.ws_col;
  }
  return zel::cli::RunTool(args, std::cout, std::cerr, terminal);
}
