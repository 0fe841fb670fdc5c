// The program's entry on Windows. It is a GUI program that opens no window of
// its own: everything it says is a message box. The C runtime enters it at
// wmain (the build links it with -municode); the command line is not used.

#include "main/run.h"
#include "platform/native.h"

int wmain() {
  // Before any file is touched.
  crustora::platform::SuppressSystemErrorBoxes();
  return crustora::main::RunOnThisSystem();
}
