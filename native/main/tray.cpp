#include "main/tray.h"

namespace bramble {

Status build_tray(App&) { return ok_status(); }

}  // namespace bramble
