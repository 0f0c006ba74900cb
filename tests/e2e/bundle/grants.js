// From the window labelled "stage": stage_post resolves, stage_state is refused.
const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
Promise.all([
  settle(window.__SHELL__.invoke('stage_post', { name: 'grab', v: false })),
  settle(window.__SHELL__.invoke('stage_state', {})),
  settle(window.__SHELL__.invoke('stage_post', { name: 'grab', v: 'yes' })),
]).then(([post, state, bad]) => window.__SHELL__.invoke('report', { name: 'grants', post, state, bad }));
