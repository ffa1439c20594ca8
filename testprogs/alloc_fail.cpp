// Plays a program that runs out of memory, linked with the stub's own allocation
// functions (src/startup/allocation_win.cpp).
//
// alloc_fail.exe new|string|vector
//   new     operator new[] of a quarter of the address space
//   string  a std::string of that length (the library asks operator new)
//   vector  a std::vector longer than the library allows (its length check)
// Each must end the process with the "Out of memory" box and exit code 207; the program
// ends with 0 when the memory was granted after all.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const std::string mode = commandLine;
  // Taken from the command line's length so that no allocation is folded away.
  const std::size_t quarter = (SIZE_MAX / 4) + mode.size() % 2;
  if (mode == "new") {
    volatile char* block = new char[quarter];
    block[0] = 1;
  } else if (mode == "string") {
    std::string text(quarter, 'x');
    OutputDebugStringA(text.c_str());
  } else if (mode == "vector") {
    std::vector<char> bytes(SIZE_MAX - mode.size());
    OutputDebugStringA(bytes.data());
  }
  return 0;
}
