#include "arena/arena.h"

namespace bramble::arena {

void open_arena_at_start(shell::Shell&) {}

}  // namespace bramble::arena
