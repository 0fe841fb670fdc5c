// A Windows program that holds a file open as the suite's other programs may:
// for reading and writing, shared with nobody (share mode 0). It writes
// "held" on a line of its own once the file is open, keeps it open until its
// standard input ends, then closes it and ends. Exit code 0 when the file
// was held, 1 when it could not be opened, 2 on wrong use.
//
// Usage: hold_open.exe FILE   (a Windows path, e.g. Z:\tmp\...\CrusCust.DAT)
//
// Used by scripts/test-peers and by the Wine end-to-end runs (tests/wine/e2e.sh).

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_open FILE\n", stderr);
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open: error %lu\n", GetLastError());
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  CloseHandle(file);
  return 0;
}
