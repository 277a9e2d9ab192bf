// kestrune-cli check PACKAGE
// Reads a data package of either layout with its picture folder and names what is wrong with it
// before it is imported, with the texts the desktop program's package viewer shows. Exit 0 when
// nothing is wrong, 3 when problems were found (one a line on stdout), 1 when the file cannot be
// read as a package (or stdout cannot be written), 2 for a usage error.
#include <cstdio>

#include "app/package_check.h"
#include "cli/command_help.h"
#include "cli/commands.h"
#include "platform/console.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

int Usage() {
  PrintConsoleText(stderr, "%s", UsageLine(*FindCommand("check")).c_str());
  return 2;
}

}  // namespace

int RunCheckCommand(const CommandContext& context, const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return Usage();
  const std::string& path = args[0];
  if (!context.argumentLost.empty() && context.argumentLost[0]) {
    PrintConsoleText(stderr, "%s%s\n",
                     GbkToUtf8(GBK("数据包文件名含有GBK无法表示的字符：")).c_str(),
                     GbkToUtf8(path).c_str());
    return 1;
  }
  DataPackage package;
  const PackageReadResult read = ReadDataPackage(path, package);
  if (read.status != PackageReadStatus::kRead) {
    PrintConsoleText(stderr, "%s%s%s%s\n", GbkToUtf8(GBK("无法读取数据包：")).c_str(),
                     GbkToUtf8(path).c_str(), GbkToUtf8(GBK("：")).c_str(),
                     GbkToUtf8(read.why).c_str());
    return 1;
  }
  std::vector<RowPictures> pictures;
  pictures.reserve(package.rows.size());
  int total = 0;
  int missing = 0;
  for (std::size_t i = 0; i < package.rows.size(); ++i) {
    pictures.push_back(CheckRowPictures(package, i));
    total += pictures.back().total;
    missing += pictures.back().missing;
  }
  const std::vector<PackageProblem> problems = CheckDataPackage(package, pictures);
  std::string out = GBK("数据包： ") + package.path + GBK("（淘宝助理") +
                    std::string(LayoutName(package.layout)) + GBK("格式）\n");
  out += GBK("宝贝数： ") + std::to_string(package.rows.size()) + "\n";
  out += GBK("图片： ") + std::to_string(total) + GBK("张，缺少") + std::to_string(missing) +
         GBK("张\n");
  if (problems.empty()) {
    out += GBK("没有发现问题\n");
  } else {
    out += GBK("发现问题： ") + std::to_string(problems.size()) + "\n";
    for (const PackageProblem& problem : problems)
      out += PackageProblemLine(package, pictures, problem) + "\n";
  }
  const bool said = WriteConsoleText(stdout, GbkToUtf8(out)) && std::fflush(stdout) == 0;
  if (!said) return 1;
  return problems.empty() ? 0 : 3;
}

}  // namespace kestrune
