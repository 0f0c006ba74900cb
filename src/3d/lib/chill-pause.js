// The one rule by which a menu word pauses TimeOut's re-seat for a companion.
// Times are the calling page's own clock, in seconds.
export const CHILL_PAUSE_S = 90;
export const NO_PAUSE = -Infinity;

export const pauseUntil = (now) => now + CHILL_PAUSE_S;
export const chillPaused = (now, until) => Number.isFinite(until) && now < until;
export const endPause = () => NO_PAUSE;
export const pauseStartLine = (pet, word) => `chill: paused for ${pet} by menu word ${word} (${CHILL_PAUSE_S} s)`;
export const pauseEndLine = (pet, why) => `chill: pause ended for ${pet} (${why})`;
