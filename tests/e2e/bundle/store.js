// ?write=<token> stores the token; ?read reports what is stored.
const q = new URLSearchParams(location.search);
if (q.has('write')) {
  localStorage.setItem('harness.token', q.get('write'));
  window.__SHELL__.invoke('report', { name: 'stored', value: q.get('write') });
} else {
  window.__SHELL__.invoke('report', { name: 'read', value: localStorage.getItem('harness.token') });
}
