#include "stage/stage.h"

namespace bramble::stage {

void spawn_stage_thread(shell::Shell&) {}

}  // namespace bramble::stage
