'use strict';
// The bar's running version, from the shell.
(async () => {
  const el = document.getElementById('version');
  try {
    el.textContent = await window.__SHELL__.getVersion();
  } catch (e) {
    el.textContent = '';
  }
})();
