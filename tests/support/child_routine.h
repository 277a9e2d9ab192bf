// KESTRUNE_CHILD_ROUTINE(Name) { ... } defines a routine a child process runs for a test
// (RunInChild, StartInChild in file_faults.h): bool Name(const std::vector<std::string>& args).
// Registering it also makes sure that a test program started to run a routine runs it before
// any test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_faults.h"

namespace kestrune {

class ChildRoutineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RunChildRoutineIfAsked(); }
};

inline bool RegisterTestChildRoutine(const char* name, ChildRoutine routine) {
  static const bool environment =
      (::testing::AddGlobalTestEnvironment(new ChildRoutineEnvironment), true);
  return environment && RegisterChildRoutine(name, routine);
}

}  // namespace kestrune

#define KESTRUNE_CHILD_ROUTINE(name)                     \
  bool name(const std::vector<std::string>& args);       \
  [[maybe_unused]] const bool name##Registered =         \
      ::kestrune::RegisterTestChildRoutine(#name, name); \
  bool name(const std::vector<std::string>& args)
