// kestrune-cli [--home DIR] add (single|list|shop) ADDRESS --list FILE
// Finds the items behind an address as "添加到列表" does, waits for the crawl, and adds the rows
// found after the rows FILE already holds, leaving out the items FILE holds already. Exit 0 when
// items were found and the crawl was whole; 3 when items were found but result pages were lost
// or fewer items came than the shop claims (the log names each lost page); 1 when none was found.
// Ctrl-C, SIGTERM and SIGHUP end the crawl early; the rows found until then are still added, and
// the exit code is 130.
#include <cstdio>

#include "app/certificates.h"
#include "app/deploy_settings.h"
#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/console_ports.h"
#include "cli/stop_signals.h"
#include "discovery/add_to_list.h"
#include "engine/list_file.h"
#include "http/fetch_page.h"
#include "platform/console.h"
#include "text/clock.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

int Usage() {
  PrintConsoleText(stderr, "%s", UsageLine(*FindCommand("add")).c_str());
  return 2;
}

// The collection mode word for a command-line mode name; "" when unknown.
std::string ModeWordOf(const std::string& name) {
  if (name == "single") return SingleItemModeWord();
  if (name == "list") return ListModeWord();
  if (name == "shop") return ShopModeWord();
  return "";
}

}  // namespace

int RunAddCommand(const CommandContext& context, const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string listFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--list") {
      if (i + 1 >= args.size()) return Usage();
      listFile = args[++i];
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2 || listFile.empty()) return Usage();
  const std::string mode = ModeWordOf(positional[0]);
  if (mode.empty()) return Usage();
  const std::string& address = positional[1];
  const std::string& listPath = listFile;

  std::vector<ItemRow> held;
  ReadFileResult problem = ReadFileResult::kRead;
  ListFileEncoding encoding = ListFileEncoding::kGbk;
  if (FileExists(listPath) && !ReadListFile(listPath, held, &problem, &encoding)) {
    PrintConsoleText(stderr, "the list file %s %s\n", GbkToUtf8(listFile).c_str(),
                     ListFileRefusal(problem));
    return problem == ReadFileResult::kUnreadable ? 1 : 2;
  }
  const std::size_t heldCount = held.size();

  std::string deployError;
  const DeploySettings deploy = LoadDeploySettings(context.runDirectory, &deployError);
  if (!deployError.empty()) {
    PrintConsoleText(stderr, "%s\n", GbkToUtf8(deployError).c_str());
    return 2;
  }
  StopSignalScope stopSignals;
  auto items = std::make_shared<ConsoleItemList>(std::move(held));
  auto log = std::make_shared<ConsoleLog>(stderr);
  if (encoding == ListFileEncoding::kUtf8) log->Append(LogLine(Utf8ListFileMessage()));
  ApplyCertificateSettings(deploy, log);
  auto state = std::make_shared<DiscoveryState>();

  AddToListParams params;
  params.address = address;
  params.modeWord = mode;
  params.hosts = {deploy.itemHost, deploy.tmallHost};
  params.fetchTimeoutSeconds = deploy.fetchTimeoutSeconds;
  params.stopRequested = [] { return StopSignalled(); };
  AddToListResult result = AddToList(params, {items, log}, state);
  if (result.crawl) result.crawl->Wait();
  log->Finish();
  const bool stopped = StopSignalled() && !OutputFailed();
  if (stopped) PrintConsoleText(stderr, "已停止\n");

  std::vector<ItemRow> rows = items->Rows();
  std::vector<ItemRow> found(rows.begin() + static_cast<std::ptrdiff_t>(heldCount), rows.end());
  // Items FILE already holds are found but not added again; finding only those is no failure.
  const int listed =
      result.outcome == AddToListOutcome::kAlreadyListed ? 1 : state->rowsListed.load();
  if (found.empty() && listed == 0) {
    PrintConsoleText(stderr, "no item was added\n");
    return stopped ? 130 : 1;
  }
  if (!found.empty() && !AppendToListFile(listPath, found)) {
    PrintConsoleText(stderr, "cannot write the list file %s\n", GbkToUtf8(listFile).c_str());
    return 1;
  }
  const std::string already =
      listed > 0 ? " (" + std::to_string(listed) + " already listed, not added again)" : "";
  const bool said = PrintConsoleText(stdout, "%zu items added to %s%s\n", found.size(),
                                     GbkToUtf8(listFile).c_str(), already.c_str());
  // Output that could not be written stopped the crawl like a signal; the rows are kept.
  if (std::fflush(stdout) != 0 || !said || OutputFailed()) return 1;
  if (stopped) return 130;
  return result.crawl && !CrawlWasWhole(*state) ? 3 : 0;
}

}  // namespace kestrune
