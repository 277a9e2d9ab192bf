// kestrune-cli [--home DIR] <command> ...
#include <cstdio>
#include <string>
#include <vector>

#include "app/run_directory.h"
#include "app/write_leftovers.h"
#include "cli/commands.h"
#include "http/curl_http_client.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

void Usage() {
  kestrune::PrintConsoleText(
      stderr,
      "usage: kestrune-cli [--home DIR] <command> ...\n"
      "  collect --list FILE [--out CSV]   write a data package for a list file\n"
      "  add ...                           find items behind an address\n"
      "  demo ...                          a session against the practice marketplace\n"
      "  check PACKAGE                     what is wrong with a data package before importing "
      "it\n");
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (kestrune-cli ... | head -1) makes writes fail instead of ending us.
  kestrune::IgnoreBrokenPipes();
  std::vector<bool> lost;
  const std::vector<std::string> args = kestrune::ProgramArguments(argc, argv, &lost);
  std::string home;
  std::size_t at = 0;
  if (at < args.size() && args[at] == "--home") {
    if (at + 1 >= args.size()) {
      Usage();
      return 2;
    }
    home = args[at + 1];
    at += 2;
  }
  if (at >= args.size()) {
    Usage();
    return 2;
  }
  const std::string& command = args[at];
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
  kestrune::InitHttpTransport();
  kestrune::CommandContext context;
  context.executablePath = argv[0];
  context.runDirectory = kestrune::ResolveRunDirectory(home, argv[0]);
  if (at + 1 < lost.size())
    context.argumentLost.assign(lost.begin() + static_cast<std::ptrdiff_t>(at) + 1, lost.end());
  kestrune::RemoveRunDirectoryLeftovers(context.runDirectory);
  if (command == "collect") return kestrune::RunCollectCommand(context, rest);
  if (command == "add") return kestrune::RunAddCommand(context, rest);
  if (command == "demo") return kestrune::RunDemoCommand(context, rest);
  if (command == "check") return kestrune::RunCheckCommand(context, rest);
  Usage();
  return 2;
}
