// The first draws of Math.random in this page and, once it has loaded, in a
// frame of it.
const draws = (random) => [random(), random(), random(), random()];
const own = draws(Math.random);
window.addEventListener('load', () => {
  const frame = draws(document.getElementById('frame').contentWindow.Math.random);
  window.__SHELL__.invoke('report', { name: 'random', top: own, frame });
});
