// Run inside Corvan's page by bench/corvan-load.sh (the shell harness runs
// it once the page has loaded): gives him a screen, waits out the first
// shader compiles, the studio and his arrival, then says "perf load
// __SECS__" and hands his page's perf and error lines back as reports.
(() => {
  const report = (line) => window.__SHELL__.invoke('report', { line });
  const log = console.log.bind(console);
  console.log = (...a) => {
    const s = a.join(' ');
    if (/^\[hero-corvan\] [\d.]+ (perf|error|look:|model:|missing)/.test(s)) report(s);
    log(...a);
  };
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  (async () => {
    for (let i = 0; i < 200 && typeof window.corvanCommand !== 'function'; i++) await wait(100);
    if (typeof window.corvanCommand !== 'function') { report('bench: his page never took words'); return; }
    const w = window.innerWidth;
    window.corvanScreen({ w, h: window.innerHeight, floor: 0, menu: 0, left: 0, right: w, seamL: 0, seamR: 0 });
    window.corvanIdle(0);
    await wait(12000);
    window.corvanCommand(window.__benchWord || 'perf load __SECS__');
  })();
})();
