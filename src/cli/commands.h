// The console program's commands. main.cc parses "[--home DIR] <command> ..." and calls one of
// these with the resolved run directory and the arguments after the command name; each returns
// the process exit code.
#pragma once

#include <string>
#include <vector>

#include "app/run_directory.h"

namespace kestrune {

struct CommandContext {
  std::string runDirectory;  // GBK path without a trailing separator
  // Where the run directory came from: a package without --out goes to the documents folder's
  // Kestrune when the run directory is the hidden data folder (DefaultPackageFolder).
  RunDirectoryKind runDirectoryKind = RunDirectoryKind::kChosen;
  std::string executablePath;  // argv[0]
  // One flag for each of the command's arguments: true when it held a character GBK has no form
  // for (the argument has a "?" in its place). May be shorter than the arguments: false.
  std::vector<bool> argumentLost;
};

// collect --list FILE [--out CSV]
int RunCollectCommand(const CommandContext& context, const std::vector<std::string>& args);
// add ADDRESS ...: item discovery into a list file.
int RunAddCommand(const CommandContext& context, const std::vector<std::string>& args);
// demo: a whole session against the practice marketplace.
int RunDemoCommand(const CommandContext& context, const std::vector<std::string>& args);
// check PACKAGE: what is wrong with a data package before it is imported.
int RunCheckCommand(const CommandContext& context, const std::vector<std::string>& args);

}  // namespace kestrune
