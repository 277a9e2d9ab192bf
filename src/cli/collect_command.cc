#include <cstdio>

#include "app/package_folder.h"
#include "cli/collect.h"
#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/console_ports.h"
#include "cli/stop_signals.h"
#include "engine/list_file.h"
#include "platform/console.h"
#include "platform/process.h"
#include "text/clock.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

int Usage() {
  PrintConsoleText(stderr, "%s", UsageLine(*FindCommand("collect")).c_str());
  return 2;
}

}  // namespace

int RunCollectCommand(const CommandContext& context, const std::vector<std::string>& args) {
  std::string listFile, out, since;
  bool haveOut = false, outLost = false, restart = false, batches = false, replace = false,
       retryFailed = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--list" && i + 1 < args.size()) {
      listFile = args[++i];
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
      haveOut = true;
      outLost = i < context.argumentLost.size() && context.argumentLost[i];
    } else if (args[i] == "--since" && i + 1 < args.size()) {
      since = args[++i];
    } else if (args[i] == "--restart") {
      restart = true;
    } else if (args[i] == "--batches") {
      batches = true;
    } else if (args[i] == "--replace") {
      replace = true;
    } else if (args[i] == "--retry-failed") {
      retryFailed = true;
    } else {
      return Usage();
    }
  }
  // A retry takes its list from the journal beside --out: no list file, no fresh start. A
  // comparison is made by one run over the whole list (in batches every batch would count the
  // others' items as gone).
  if ((retryFailed ? (!listFile.empty() || !haveOut || restart || batches || replace)
                   : listFile.empty()) ||
      (batches && !since.empty())) {
    return Usage();
  }
  // The package would be written under another name than the one asked for ("?" in its place).
  if (outLost) {
    PrintConsoleText(stderr, "%s%s\n", kOutWithoutGbkForm, GbkToUtf8(out).c_str());
    return kCollectBadSavePath;
  }
  CollectRequest request;
  request.runDirectory = context.runDirectory;
  request.since = since;
  if (retryFailed) {
    request.retryFailed = true;
    request.savePath = out;
    request.useDefaultSavePath = false;
    StopSignalScope::KeepHandlersUntilExit();
    return CollectItems(request).exitCode;
  }
  ReadFileResult problem = ReadFileResult::kRead;
  ListFileEncoding encoding = ListFileEncoding::kGbk;
  if (!ReadListFile(listFile, request.rows, &problem, &encoding)) {
    PrintConsoleText(stderr, "the list file %s %s\n", GbkToUtf8(listFile).c_str(),
                     ListFileRefusal(problem));
    // A FIFO, a device or a huge file is refused as a wrong argument; one that cannot be read
    // (missing, no permission) as before.
    return problem == ReadFileResult::kUnreadable ? kCollectNoPackage : kCollectBadSavePath;
  }
  if (encoding == ListFileEncoding::kUtf8)
    ConsoleLog(request.logOut).Append(LogLine(Utf8ListFileMessage()));
  request.listPath = listFile;
  request.savePath = out;
  request.useDefaultSavePath = !haveOut;
  if (!haveOut)
    request.packageFolder =
        DefaultPackageFolder(context.runDirectory, context.runDirectoryKind, UserDocumentsFolder());
  request.restart = restart;
  request.batches = batches;
  request.replace = replace;
  StopSignalScope::KeepHandlersUntilExit();
  return CollectItems(request).exitCode;
}

}  // namespace kestrune
