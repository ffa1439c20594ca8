// Pretends to be the web page (the browser) that a notice's address opens: records that the shell started it.
//
// page_opened.exe [anything]
// Appends the line "OPENED" plus its command tail to its own full path + ".log" and ends
// at once. Tests copy it under a name of their own, so that each copy has its own log.
#include <windows.h>

#include <string>

#include "system/files_win.h"
#include "system/utils_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kv::AppendToFile(kv::ExePath() + ".log", "OPENED " + kv::CommandTail() + "\r\n");
  return 0;
}
