// The program's entry: the Windows GUI entry. It opens no window of its own;
// everything it says is a message box. The instance, the command line and the
// show state are not used.

#include "main/run.h"
#include "platform/win32/win32_api.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  // Before any file is touched: a missing disk or drive gives a status,
  // never one of the system's critical-error or open-file error boxes.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return crustora::main::RunOnThisSystem();
}
