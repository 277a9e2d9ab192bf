// Placeholder until item discovery is wired to the console.
#include <cstdio>

#include "cli/commands.h"

namespace kestrune {

int RunAddCommand(const CommandContext&, const std::vector<std::string>&) {
  std::fprintf(stderr, "add: not available yet\n");
  return 2;
}

}  // namespace kestrune
