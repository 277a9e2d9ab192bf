// The steps by which a file is made durable or given up (a sync, a rename, the sync of its
// folder, a removal), told to an observer as they happen, so a test can check their order. No
// observer is set outside tests; the cost is one atomic load per step.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrune {

enum class FileStep {
  kFileSynced,    // a file's bytes were pushed to the disk (the path is the file's)
  kRenamed,       // a finished temporary file took its name (the path is the new name)
  kFolderSynced,  // the folder holding a new name was pushed to the disk; on Windows the
                  // rename's write-through, told right after kRenamed
  kRemoved,       // a file was removed (the path is its name)
};

using FileStepObserver = std::function<void(FileStep step, const std::string& nativePath)>;
// Sets the observer (empty: none). Not while a file is written.
void ObserveFileSteps(FileStepObserver observer);
// Called by the platform layer after each step that succeeded.
void TellFileStep(FileStep step, std::string_view nativePath);

}  // namespace kestrune
