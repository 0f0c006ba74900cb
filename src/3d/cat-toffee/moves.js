// Toffee's moves between surfaces, flown from the planner's plans.
export function flyMoves(S, M) {
  M.up = function* up() { return false; };
  M.down = function* down() { return false; };
  M.cleanup = () => {};
  M.applyBody = () => {};
  M.yawFor = (yaw) => yaw;
  M.afterFrame = () => {};
}
