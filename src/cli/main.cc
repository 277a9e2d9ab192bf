// kestrune-cli [--home DIR] <command> ...
#include <cstdio>
#include <string>
#include <vector>

#include "app/run_directory.h"
#include "app/write_leftovers.h"
#include "cli/command_help.h"
#include "cli/commands.h"
#include "http/curl_http_client.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

int Usage() {
  std::string text;
  for (const kestrune::CommandHelp& command : kestrune::Commands())
    text += kestrune::UsageLine(command);
  text += "kestrune-cli --help and kestrune-cli COMMAND --help show every option\n";
  kestrune::PrintConsoleText(stderr, "%s", text.c_str());
  return 2;
}

// Help and the version are printed before anything else happens: no run directory is looked
// at and nothing in it is touched.
bool Say(const std::string& text) {
  return kestrune::PrintConsoleText(stdout, "%s", text.c_str()) && std::fflush(stdout) == 0;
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
    if (at + 1 >= args.size()) return Usage();
    home = args[at + 1];
    at += 2;
  }
  if (at >= args.size()) return Usage();
  const std::string& command = args[at];
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
  if (command == "--help" || command == "-h") return Say(kestrune::ProgramHelpText()) ? 0 : 1;
  if (command == "--version") return Say(kestrune::VersionText()) ? 0 : 1;
  const kestrune::CommandHelp* help = kestrune::FindCommand(command);
  if (!help) return Usage();
  if (kestrune::AsksForHelp(rest)) return Say(kestrune::CommandHelpText(*help)) ? 0 : 1;
  kestrune::InitHttpTransport();
  kestrune::CommandContext context;
  context.executablePath = argv[0];
  context.runDirectory = kestrune::ResolveRunDirectory(home, argv[0], &context.runDirectoryKind);
  if (at + 1 < lost.size())
    context.argumentLost.assign(lost.begin() + static_cast<std::ptrdiff_t>(at) + 1, lost.end());
  kestrune::RemoveRunDirectoryLeftovers(context.runDirectory);
  if (command == "collect") return kestrune::RunCollectCommand(context, rest);
  if (command == "add") return kestrune::RunAddCommand(context, rest);
  if (command == "demo") return kestrune::RunDemoCommand(context, rest);
  if (command == "check") return kestrune::RunCheckCommand(context, rest);
  return Usage();
}
