#include <cstdio>
#include <cstdlib>

#include "main/app.h"

int main() {
  const int code = bramble::app_main();
  // The stage and update threads never end; destroying the shell and the
  // process-wide records under them would race, so the process ends here.
  std::fflush(nullptr);
  std::_Exit(code);
}
