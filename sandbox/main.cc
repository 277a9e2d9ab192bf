// kestrune-sandbox: runs the practice marketplace until interrupted.
//   kestrune-sandbox [--port P] [--items N] [--seed S] [--rotation K] [--home DIR]
// With --home, DIR/kestrune.ini is written to point the program at this server.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"
#include "text/gbk.h"

namespace {

// Accepts a decimal number only if it fills the whole text and lies within low..high, both
// included. "12x" and "" are refused, and out is then left untouched.
bool ReadNumber(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || n < low || n > high) return false;
  out = n;
  return true;
}

// Returns the exit status, so main can print the help and leave in one statement.
int Usage() {
  kestrune::PrintConsoleText(
      stderr,
      "usage: kestrune-sandbox [--port P] [--items N] [--seed S] [--rotation K] "
      "[--home DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kestrune::sandbox::MarketplaceOptions options;
  // Makes Start open a second, TLS port with a fresh certificate, and the catalogue mix http,
  // https and scheme-less picture addresses.
  options.https = true;
  // 0 lets the system pick a free port.
  long port = 0;
  std::string home;  // GBK, as every path inside
  const std::vector<std::string> args = kestrune::ProgramArguments(argc, argv);
  // Every option takes a value: the arguments come in pairs.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& arg = args[i];
    // A last option without its value fails every branch below and ends in Usage, as does an
    // unknown name or a number out of range. A repeated option overrides the earlier one.
    const bool value = i + 1 < args.size();
    const std::string next = value ? args[i + 1] : "";
    long n = 0;
    if (arg == "--port" && value && ReadNumber(next, 0, 65535, n)) {
      port = n;
    } else if (arg == "--items" && value && ReadNumber(next, 0, 100000, n)) {
      options.itemCount = static_cast<int>(n);
    } else if (arg == "--seed" && value && ReadNumber(next, 0, 2147483647, n)) {
      options.seed = static_cast<std::uint32_t>(n);
    } else if (arg == "--rotation" && value && ReadNumber(next, 0, 32, n)) {
      options.rotation = static_cast<int>(n);
    } else if (arg == "--home" && value) {
      home = next;
    } else {
      return Usage();
    }
  }

  // Block the stop signals before any server thread starts, then wait for one here.
  kestrune::BlockStopRequests();

  // Construction only builds the catalogue and credentials; nothing listens before Start.
  kestrune::sandbox::Marketplace market(options);
  // Also fails when the https side cannot be set up, even if the requested port was free.
  if (!market.Start(static_cast<int>(port))) {
    kestrune::PrintConsoleText(stderr, "kestrune-sandbox: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  // Must follow Start: the file holds addresses with the port numbers actually bound, and Start
  // creates the certificate written beside it.
  if (!home.empty() && !market.WriteDeployFile(home)) {
    kestrune::PrintConsoleText(stderr, "kestrune-sandbox: cannot write %s%ckestrune.ini\n",
                               kestrune::GbkToUtf8(home).c_str(), kestrune::kPathSeparator);
    return 1;
  }
  kestrune::PrintConsoleText(stdout, "practice marketplace on %s (%d items, seed %u)\n",
                             market.BaseUrl().c_str(), options.itemCount, options.seed);
  kestrune::PrintConsoleText(stdout,
                             "  vendor list  %s/logo.xml\n  gateway      %s\n  item host    %s\n"
                             "  tmall host   %s\n  shop host    %s\n",
                             market.VendorBaseUrl().c_str(), market.GatewayUrl().c_str(),
                             market.ItemHost().c_str(), market.TmallHost().c_str(),
                             market.ShopHost().c_str());
  // This port is chosen by the system on each run, whatever --port says, so printing it is how a
  // user learns it.
  kestrune::PrintConsoleText(stdout, "  https        %s (shop %s)\n",
                             market.SecureBaseUrl().c_str(),
                             kestrune::sandbox::SecureShopHomeAddress(market, 1).c_str());
  if (!home.empty())
    kestrune::PrintConsoleText(stdout, "  wrote        %s/kestrune.ini\n",
                               kestrune::GbkToUtf8(home).c_str());
  // Output to a pipe or file is buffered, and the wait below may last for hours; without the flush
  // a reader would not see the addresses until exit.
  std::fflush(stdout);

  kestrune::WaitForStopRequest();
  // Releases requests still held by a delay or hang, then joins the server threads. The destructor
  // calls Stop again, which then finds no server and returns.
  market.Stop();
  return 0;
}
