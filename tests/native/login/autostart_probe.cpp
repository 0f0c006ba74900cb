// For autostart_launch.sh. "set": turns start at sign-in on for this very
// executable, printing the error when it cannot. Started with no argument (as
// the session starts the entry): writes its own path to $AUTOSTART_RAN.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "login/login_item.h"

int main(int argc, char** argv) {
  using namespace bramble::login;
  if (argc > 1 && std::strcmp(argv[1], "set") == 0) {
    const auto st = set_autostart(true);
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      return 1;
    }
    return 0;
  }
  const char* ran = std::getenv("AUTOSTART_RAN");
  auto exe = current_exe_path();
  if (ran == nullptr || !exe) return 2;
  std::ofstream(ran) << *exe;
  return 0;
}
