// Pretends to be an X_ agent at its end: asks for its own removal and exits.
//   self_remover.exe [/FOLDER]   /FOLDER also removes the folder it lies in.
// Exit code 0 when the removal batch was started, 1 otherwise.
#include <windows.h>

#include <cstring>

#include "system/files_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const bool removeFolder = std::strstr(commandLine, "/FOLDER") != nullptr;
  return kv::DeleteMySelf(removeFolder) ? 0 : 1;
}
