// What the program asks of the system about its own process: where it was started from, where
// a user's data may live, which processor it runs on, and its memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// The folder of the running program as a GBK path, when the user may keep files there;
// "" for a folder that cannot be written or that belongs to an installed program.
// executablePath (argv[0]) is the answer's source only when the system cannot say.
std::string WritableProgramFolder(std::string_view executablePath);
// The program's arguments after its name as GBK texts, the form of every text inside. On
// Windows they come from the wide command line, so no character is lost to a system code page
// that has no form for it; on Linux argv is UTF-8. lost, when given, gets one flag per argument:
// true when it held a character that GBK has no form for (it became "?" there).
std::vector<std::string> ProgramArguments(int argc, char** argv, std::vector<bool>* lost = nullptr);

// The GBK path of the user's own folder for Kestrune's data, which may not exist yet.
std::string UserDataFolder();

// The GBK path of the user's documents folder ("Documents", the one the desktop's file dialogs
// show), which may not exist yet; "" when the system names none. On Linux: XDG_DOCUMENTS_DIR,
// else the XDG user-dirs file's entry, else $HOME/Documents.
std::string UserDocumentsFolder();

// Pins every thread of the process, and so every later one, to the first processor.
bool PinProcessToFirstProcessor();

// One trim: returns the heap's free memory to the system.
void TrimMemory();

}  // namespace kestrune
