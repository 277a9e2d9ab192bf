#include "cli/command_help.h"

#include <algorithm>

namespace kestrune {
namespace {

constexpr char kProgram[] = "kestrune-cli";
constexpr char kHelpOption[] = "--help";

// "--out CSV", "--restart"
std::string OptionText(const CommandOption& option) {
  std::string text = option.name;
  if (option.value) text += std::string(" ") + option.value;
  return text;
}

constexpr std::size_t kLineWidth = 80;

// text broken at blanks into lines of at most kLineWidth characters (a longer word stands
// alone), each line after indent blanks; with indentFirst false the caller has already filled
// the first line up to indent.
std::string Wrapped(std::string_view text, std::size_t indent, bool indentFirst = true) {
  std::string out = indentFirst ? std::string(indent, ' ') : "";
  std::size_t column = indent;
  bool lineEmpty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!lineEmpty && column + 1 + word.size() > kLineWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out + "\n";
}

// Lines of "  NAME  help", the help texts in one column.
std::string Columns(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& [name, help] : rows) width = std::max(width, name.size());
  std::string text;
  for (const auto& [name, help] : rows)
    text +=
        "  " + name + std::string(width - name.size() + 3, ' ') + Wrapped(help, width + 5, false);
  return text;
}

}  // namespace

const std::vector<CommandHelp>& Commands() {
  static const std::vector<CommandHelp> commands = {
      {"add",
       true,
       "(single|list|shop) ADDRESS",
       "find the items behind an address and add them to a list file",
       {
           {"--list", "FILE", true,
            "the list file the items go into (title||id||price||address, GBK); made when "
            "missing, and an item it holds already is not added again"},
       },
       {"ADDRESS: an item page (single), a shop's category or search page (list), or a shop's "
        "home page (shop).",
        "exit codes: 0 items found, every result page read; 3 items found, but not every result "
        "page could be read; 1 no item found, or FILE could not be read or written; 2 usage "
        "error, FILE or kestrune.ini refused; 130 stopped (the items found until then are "
        "added)."}},
      {"collect",
       true,
       "",
       "write the data package for a list file",
       {
           {"--list", "FILE", true, "the list file to collect (title||id||price||address)"},
           {"--out", "CSV", false,
            "the package to write (default: csvSECONDS.csv in the run directory, or in the "
            "documents folder's Kestrune when the run directory is the hidden data folder); its "
            "pictures "
            "go into the folder of the same name beside it"},
           {"--restart", nullptr, false,
            "discard the journal of an unfinished run at this path and collect the list anew"},
           {"--batches", nullptr, false,
            "collect a list of more than 1000 items as NAME-1.csv, NAME-2.csv, ... of at most "
            "1000 items each"},
           {"--replace", nullptr, false,
            "with --batches: remove the higher-numbered packages an older run in more batches "
            "left beside this run's (they are refused otherwise)"},
           {"--retry-failed", nullptr, false,
            "instead of --list: collect the failed items of the last run of the package --out "
            "names again and write it whole again; its other items come from the run's journal "
            "without a request"},
           {"--since", "OLD.csv", false,
            "compare with an earlier package (by its NAME.manifest): write only the items that "
            "are new or changed since, list the changes in NAME.changes.txt and the items OLD "
            "holds and the list does not in NAME.gone.txt; nothing new or changed writes no "
            "package. OLD is only read; a missing or damaged manifest, or one made with other "
            "price, stock or layout settings, is refused (exit 2); not with --batches"},
       },
       {"A stopped or killed run goes on where it was when the same command is run again; a "
        "comparison (and --retry-failed after one) goes on comparing with the same OLD, also "
        "without --since.",
        "exit codes: 0 package written, every item in it; 3 package written, some items failed "
        "(listed in NAME.failed.txt); 1 no package written; 2 refused before any request; 130 "
        "stopped. With --since, nothing new or changed ends with 0 (3 when items failed) and "
        "writes no package."}},
      {"demo",
       false,
       "",
       "the whole job on the built-in practice marketplace",
       {
           {"--out", "DIR", false, "the folder the package goes into (default: ./kestrune-demo)"},
       },
       {}},
      {"check",
       false,
       "PACKAGE.csv",
       "what is wrong with a data package and its picture folder before importing it",
       {},
       {"exit codes: 0 nothing wrong; 3 problems found (one a line on stdout); 1 the file cannot "
        "be read as a package; 2 usage error."}},
  };
  return commands;
}

const CommandHelp* FindCommand(std::string_view name) {
  for (const CommandHelp& command : Commands())
    if (name == command.name) return &command;
  return nullptr;
}

std::string UsageLine(const CommandHelp& command) {
  std::string line = std::string("usage: ") + kProgram +
                     (command.takesHome ? " [--home DIR] " : " ") + command.name;
  if (*command.operands) line += std::string(" ") + command.operands;
  for (const CommandOption& option : command.options)
    line += option.required ? " " + OptionText(option) : " [" + OptionText(option) + "]";
  return line + "\n";
}

std::string CommandHelpText(const CommandHelp& command) {
  std::string text = UsageLine(command) + "\n" + command.summary + "\n\noptions:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const CommandOption& option : command.options)
    rows.emplace_back(OptionText(option), option.help);
  rows.emplace_back(kHelpOption, "show this text");
  text += Columns(rows);
  if (!command.notes.empty()) text += "\n";
  for (const char* note : command.notes) text += Wrapped(note, 0);
  return text;
}

std::string ProgramHelpText() {
  std::string text = std::string("usage: ") + kProgram + " [--home DIR] COMMAND [OPTIONS]\n" +
                     "       " + kProgram + " COMMAND --help\n" + "       " + kProgram +
                     " --help | --version\n\n" +
                     Wrapped(
                         "Finds the items behind a Taobao address and writes data packages "
                         "for Taobao Assistant.",
                         0) +
                     "\n";
  text += Columns({{"--home DIR",
                    "the run directory: kestrune.ini, options/options.ini and logs (default: the "
                    "program's folder when it can be written, else the user's data folder)"},
                   {"--help", "show this text"},
                   {"--version", "show the program's version"}});
  text += "\ncommands:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const CommandHelp& command : Commands()) rows.emplace_back(command.name, command.summary);
  text += Columns(rows);
  text += std::string("\n") + kProgram + " COMMAND --help shows every option of a command.\n";
  return text;
}

std::string VersionText() { return std::string(kProgram) + " " + KESTRUNE_VERSION + "\n"; }

bool AsksForHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& arg) { return arg == kHelpOption || arg == "-h"; });
}

}  // namespace kestrune
