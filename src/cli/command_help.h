// What the console program says about itself: one table of its commands and of the options each
// takes, from which the usage lines of the refusals, "kestrune-cli --help" and
// "kestrune-cli COMMAND --help" are all made, so none of them can leave an option out. A new
// option is one more line in its command's table (command_help.cc) besides its parsing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct CommandOption {
  const char* name;   // "--out"
  const char* value;  // what follows it ("CSV"); nullptr for a switch
  bool required;      // shown without brackets in the usage line
  const char* help;   // one line
};

struct CommandHelp {
  const char* name;      // "collect"
  bool takesHome;        // "[--home DIR]" goes before it
  const char* operands;  // what comes before the options ("(single|list|shop) ADDRESS"), or ""
  const char* summary;   // one line
  std::vector<CommandOption> options;
  std::vector<const char*> notes;  // lines after the options (exit codes)
};

// Every command, in the order the program's help lists them.
const std::vector<CommandHelp>& Commands();
// The command of that name; nullptr when there is none.
const CommandHelp* FindCommand(std::string_view name);

// "usage: kestrune-cli [--home DIR] collect --list FILE [--out CSV] ..." and a line end.
std::string UsageLine(const CommandHelp& command);
// The usage line, the summary, every option with its help and the notes.
std::string CommandHelpText(const CommandHelp& command);
// What "kestrune-cli --help" prints: the program's usage, --home, and every command.
std::string ProgramHelpText();
// What "kestrune-cli --version" prints: "kestrune-cli VERSION" and a line end.
std::string VersionText();

// True when args ask for help ("--help" or "-h" anywhere among them).
bool AsksForHelp(const std::vector<std::string>& args);

}  // namespace kestrune
