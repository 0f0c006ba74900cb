// Her test and menu words that act on her life: spook, toy, toy off, sit,
// stalk and watch. Each returns [task, label] for the engine to run, or
// [null] when a line in the log is all it does.
export function installWords(E) {
  const b = E.hero;
  const { log } = E;
  const atHome = () => !b.visible && b.mode === 'ground' && b.support.kind === 'branch';
  const ruffle = () => [(function* ruffle() { yield* E.once('PipaM_f-ruffle', 0.15); })(), 'ruffle'];
  let toyOffSaid = -Infinity;
  E.words = {
    spook() {
      if (b.visible) return [E.flee('asked from the menu'), 'flee'];
      log('bird: spook ignored, she is at home on the branch');
      return atHome() ? ruffle() : [null];
    },
    toy(arg) {
      if (arg === 'off') {
        if (b.visible && b.mode === 'ground') return [E.goHome('the toy is over'), 'home'];
        if (atHome() && b.clock - toyOffSaid >= 5) { toyOffSaid = b.clock; log('bird: toy off, nothing to stop, she is at home'); }
        return [null];
      }
      // her pointer outing, when there is one she can play now
      if (b.visible || !E.pointerPlayable || !E.pointerPlayable()) { log('bird: toy refused'); return [null]; }
      return E.pointerOuting();
    },
    sit() {
      if (E.chillPaused && E.chillPaused()) { E.chillResume('seat asked'); return [null]; }
      log('bird: sit: she is already on her seat');
      return atHome() ? ruffle() : [null];
    },
    // test words: out to where the cat will find her, or only a note on a visit
    stalk: (kind) => {
      if (b.visible) { log('bird: the cat will notice it now'); return [null]; }
      return [E.visitAsked(kind), 'visit'];
    },
  };
}
