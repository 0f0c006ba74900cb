// The live pet menu capsule in headless Chromium, under the stage's style
// policy (a nonce, so no inline styles from markup).
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, FIXTURES, SRC, DIST } from './harness.mjs';

const STAGE_CSP = "default-src 'self'; style-src 'self' 'nonce-1'; img-src 'self' data:; script-src 'self'";
const SCREEN = { w: 1000, h: 600, floor: 40, menu: 0, left: 0, right: 1000, seamL: 0, seamR: 0 };
const BODY = [400, 460, 40, 140];

let h;
before(async () => {
  h = await startHarness({ roots: [FIXTURES, SRC, DIST], viewport: { width: 1000, height: 600 }, csp: STAGE_CSP });
});
after(async () => {
  await h.close();
});

const posts = (page) => page.evaluate(() => __stub.calls.filter((c) => c.cmd === 'stage_post').map((c) => [c.args.name, c.args.v]));
// What the menu gave the stage's log.
const logged = (page) => page.evaluate(() => window.__menuLog || []);
const items = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.bm-capsule .bm-item')).map((b) => b.getAttribute('aria-label')));
const openMenu = (page, id, rect = BODY, screen = SCREEN) =>
  page.evaluate(([i, r, s]) => BrambleMenu.live.open(i, r, s), [id, rect, screen]);

async function open(options) {
  const page = await h.open('menu.html', options);
  return page;
}

test('open, a view change and a pick: menubox, the new box, then choose', async () => {
  const page = await open();
  await page.evaluate(() => { window.__menuLog = []; BrambleMenu.live.logTo((l) => window.__menuLog.push(l)); });
  await openMenu(page, 'hero-jolter');
  assert.deepEqual(await items(page), ['Climb this window', 'Jump up', 'Jump down', 'Wave', 'Sit', 'More']);
  const cap = page.locator('.bm-capsule');
  assert.equal(await cap.getAttribute('role'), 'menu');
  assert.equal(await cap.getAttribute('aria-label'), 'Jolter');
  const rect = await cap.boundingBox();
  const [first] = await posts(page);
  assert.equal(first[0], 'menubox');
  assert.deepEqual(first[1], [rect.x, rect.x + rect.width, 600 - (rect.y + rect.height), 600 - rect.y], 'the box in page points, y up');
  assert.ok(rect.y + rect.height <= 600 - 140 - 8 + 0.01, 'above the head');
  await page.waitForFunction(() => document.querySelector('.bm-capsule').classList.contains('in'));
  assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BODY', 'items never take tab focus');

  // Each drawing logs where its items are, in page points.
  const line = (await logged(page)).at(-1);
  const spots = Object.fromEntries(line.replace(/^stage: menu hero-jolter main: /, '').split('; ').map((s) => {
    const m = s.match(/^(.*) (\d+),(\d+)$/);
    return [m[1], [Number(m[2]), Number(m[3])]];
  }));
  assert.deepEqual(Object.keys(spots), await items(page), line);
  for (const [label, [x, y]] of Object.entries(spots)) {
    const b = await page.locator(`[aria-label="${label}"]`).boundingBox();
    assert.ok(Math.abs(b.x + b.width / 2 - x) <= 1 && Math.abs(600 - (b.y + b.height / 2) - y) <= 1, `${label} at ${x},${y}: ${JSON.stringify(b)}`);
  }

  await page.click('[aria-label="More"]');
  assert.match((await logged(page)).at(-1), /^stage: menu hero-jolter more: Back \d+,\d+; Dance /);
  assert.deepEqual(await items(page), ['Back', 'Dance', 'Play', 'Tennis practice', 'Stretch', 'Run up the screen edge',
    'Run along the top and drop', 'Go home', 'TimeOut', 'Open Bramble bar', 'Put Jolter away']);
  assert.equal((await posts(page)).length, 2, 'a view change posts a new box');
  assert.equal((await page.evaluate(() => BrambleMenu.live.boxes)).length, 2);

  await page.hover('[aria-label="Dance"]');
  assert.equal(await page.locator('.bm-label').textContent(), 'Dance');
  assert.equal(await page.locator('.bm-label.shown').count(), 1);

  await page.click('[aria-label="Put Jolter away"]');
  assert.deepEqual((await posts(page)).slice(2), [['menubox', null], ['choose', 'stage:hero-jolter:hide']]);
  assert.equal(await page.evaluate(() => BrambleMenu.live.id), null);
  await page.waitForFunction(() => !document.querySelector('.bm-capsule'));
  assert.deepEqual(page.consoleErrors, []);
});

test('a second press closes; bad opens close; another companion replaces the first', async () => {
  const page = await open();
  await openMenu(page, 'bluebird');
  await openMenu(page, 'bluebird');
  assert.equal(await page.evaluate(() => BrambleMenu.live.id), null);
  assert.deepEqual((await posts(page)).map((p) => p[0]), ['menubox', 'menubox']);
  assert.equal((await posts(page))[1][1], null);

  await openMenu(page, 'cat-toffee');
  await openMenu(page, 'hero-corvan');
  assert.equal(await page.evaluate(() => BrambleMenu.live.id), 'hero-corvan');
  assert.equal(await page.locator('.bm-capsule[aria-label="Toffee"]').count(), 0, 'the first is removed at once');
  await page.waitForFunction(() => document.querySelectorAll('.bm-capsule').length === 1);

  for (const args of [['nobody', BODY, SCREEN], ['cat-toffee', 'rect', SCREEN], ['cat-toffee', BODY, null]]) {
    await openMenu(page, 'hero-corvan', BODY, SCREEN);
    await page.evaluate(([i, r, s]) => BrambleMenu.live.open(i, r, s), args);
    assert.equal(await page.evaluate(() => BrambleMenu.live.id), null, JSON.stringify(args[0]));
  }

  await openMenu(page, 'hero-corvan');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => BrambleMenu.live.id), null, 'Escape closes');
});

test('stageMenuClose closes only for a box of this open', async () => {
  const page = await open();
  await openMenu(page, 'hero-jolter');
  const old = await page.evaluate(() => BrambleMenu.live.box);
  await page.evaluate(() => BrambleMenu.live.close());
  await openMenu(page, 'hero-jolter', [600, 660, 40, 140]);
  await page.evaluate((b) => stageMenuClose(b), old);
  assert.equal(await page.evaluate(() => BrambleMenu.live.id), 'hero-jolter', 'an earlier open\'s box closes nothing');
  const box = await page.evaluate(() => BrambleMenu.live.box);
  await page.evaluate((b) => stageMenuClose([b[0], b[1] + 0.0000005, b[2], b[3]]), box);
  assert.equal(await page.evaluate(() => BrambleMenu.live.id), null, 'a box a last bit off still closes');
});

test('following a moving companion: held steps, one timer, and a pointer nearby holds it still', async () => {
  const page = await open();
  // The held step counts from the draw: page time stands still unless the test moves it, so a
  // loaded machine cannot make 300 ms pass between two calls.
  await page.clock.install();
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await openMenu(page, 'hero-corvan');
  const moved = async () => (await posts(page)).filter((p) => p[0] === 'menumove');
  await page.evaluate(() => {
    BrambleMenu.live.follow('hero-corvan', [410, 470, 40, 140]);
    BrambleMenu.live.follow('hero-jolter', [800, 860, 40, 140]);
  });
  assert.deepEqual(await moved(page), [], 'under 16 px, and another companion, move nothing');
  await page.evaluate(() => {
    BrambleMenu.live.follow('hero-corvan', [500, 560, 40, 140]);
    BrambleMenu.live.follow('hero-corvan', [520, 580, 40, 140]);
  });
  assert.deepEqual(await moved(page), [], 'within 300 ms of the draw the step is held');
  await page.clock.runFor(400);
  const m = await moved(page);
  assert.equal(m.length, 1, 'one held step runs once');
  const cw = m[0][1][1] - m[0][1][0];
  assert.equal(m[0][1][0], 550 - cw / 2, 'to the latest body box');
  assert.equal((await page.evaluate(() => BrambleMenu.live.boxes)).length, 2);

  // The pointer within 24 px of the capsule: no step.
  const box = await page.evaluate(() => BrambleMenu.live.box);
  await page.evaluate(([x, y]) => BrambleMenu.live.pointer(x, y), [box[1] + 20, box[3]]);
  await page.evaluate(() => BrambleMenu.live.follow('hero-corvan', [700, 760, 40, 140]));
  await page.clock.runFor(400);
  assert.equal((await moved(page)).length, 1);

  // Over a button, the native pointer rings it and shows its label.
  await page.evaluate(([x, y]) => BrambleMenu.live.pointer(x, y), [box[0] + 14, (box[2] + box[3]) / 2]);
  assert.equal(await page.locator('.bm-item.hot').getAttribute('aria-label'), 'Shadow Step up');
  assert.equal(await page.locator('.bm-label').textContent(), 'Shadow Step up');
});

test('faces: the worn colour shows and repaints in place when the store changes', async () => {
  const page = await open({ store: { pipaColour: 'crow' } });
  await openMenu(page, 'bluebird');
  const colour = page.locator('[aria-label="Colour"] img');
  assert.equal(await colour.getAttribute('src'), 'stage-colour-crow.webp');
  await page.click('[aria-label="Colour"]');
  assert.deepEqual(await items(page), ['Back', 'Bluebird', 'Canary', 'Crow']);
  const current = () => page.evaluate(() => Array.from(document.querySelectorAll('.bm-item[aria-current]')).map((b) => [b.getAttribute('aria-label'), b.getAttribute('aria-current')]));
  assert.deepEqual(await current(), [['Bluebird', 'false'], ['Canary', 'false'], ['Crow', 'true']]);
  const n = (await posts(page)).length;
  await page.evaluate(() => { localStorage.setItem('pipaColour', 'canary'); dispatchEvent(new StorageEvent('storage', { key: 'pipaColour' })); });
  assert.deepEqual(await current(), [['Bluebird', 'false'], ['Canary', 'true'], ['Crow', 'false']]);
  assert.equal((await posts(page)).length, n, 'no move, no new box');
  await page.click('[aria-label="Crow"]');
  assert.deepEqual((await posts(page)).slice(-1), [['choose', 'stage:bluebird:colour-crow']]);

  const plain = await open({ store: { pipaColour: 'blue' } });
  await openMenu(plain, 'bluebird');
  assert.equal(await plain.locator('[aria-label="Colour"] svg').count(), 1, 'an unknown colour shows the palette');
  await plain.click('[aria-label="Colour"]');
  assert.equal(await plain.locator('.bm-item.on').count(), 0);
});

test('TimeOut choices and greyed items stay on the page', async () => {
  const page = await open();
  await openMenu(page, 'cat-toffee');
  await page.click('[aria-label="More"]');
  await page.click('[aria-label="TimeOut"]');
  assert.deepEqual(await items(page), ['Back', '15 min', '30 min', '1 hour', 'Until I stop']);
  await page.click('[aria-label="15 min"]');
  const rec = JSON.parse(await page.evaluate(() => localStorage.getItem('bramble.settings.3d')));
  assert.deepEqual([rec.chill, rec.chillMin], [true, 15]);
  assert.equal((await posts(page)).some((p) => p[0] === 'choose'), false, 'nothing goes to the native side');

  await openMenu(page, 'cat-toffee');
  await page.click('[aria-label="More"]');
  assert.equal(await page.locator('[aria-label^="TimeOut: "]').getAttribute('aria-label'), 'TimeOut: 15 min');
  await page.click('[aria-label^="TimeOut: "]');
  assert.equal(await page.locator('.bm-item.on').getAttribute('aria-label'), '15 min');
  await page.click('[aria-label="Off"]');
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('bramble.settings.3d'))).chill, false);

  // Play Tag with nobody to chase: greyed, and a pick does nothing.
  await page.evaluate(() => {
    window.tagCalls = 0;
    window.stageTagItem = () => ({ on: false, can: false, ending: false });
    window.stageTagToggle = () => { window.tagCalls += 1; };
  });
  await openMenu(page, 'hero-corvan');
  await page.click('[aria-label="More"]');
  await page.click('[aria-label="Play Tag: no one to chase you"]', { force: true });
  assert.equal(await page.evaluate(() => BrambleMenu.live.id), 'hero-corvan');
  assert.equal(await page.evaluate(() => window.tagCalls), 0);
  await page.evaluate(() => { window.stageTagItem = () => ({ on: false, can: true }); });
  await page.click('[aria-label="Back"]');
  await page.click('[aria-label="More"]');
  await page.click('[aria-label="Play Tag"]');
  assert.equal(await page.evaluate(() => window.tagCalls), 1);
  assert.equal(await page.evaluate(() => BrambleMenu.live.id), null);
  assert.deepEqual(page.consoleErrors, []);
});

test('drawn in another page: the capsule is built there, its place is told, and the pointer reads it at that page\'s place', async () => {
  const page = await open();
  // The stage's overlay page as a frame at 0,0 over the whole page, its
  // body moved by its view's place (100, 50) as the stage does.
  await page.evaluate(() => new Promise((done) => {
    const f = document.createElement('iframe');
    f.src = 'stage-overlay.html';
    f.style.cssText = 'position:fixed;left:0;top:0;width:1000px;height:600px;border:0';
    f.addEventListener('load', () => done());
    document.body.appendChild(f);
  }));
  const hooked = await page.evaluate(() => {
    const d = document.querySelector('iframe').contentDocument;
    d.body.style.margin = '0';
    d.body.style.transform = 'translate(-100px, -50px)';
    window.__moved = [];
    return BrambleMenu.live.drawIn(d, { moved: (at) => window.__moved.push(at), origin: () => ({ x: 100, y: 50 }) });
  });
  assert.equal(hooked, true);
  assert.equal(await page.evaluate(() => BrambleMenu.live.drawIn(null, {})), false, 'no document, no change');
  await page.evaluate(() => { window.__menuLog = []; BrambleMenu.live.logTo((l) => window.__menuLog.push(l)); });
  await openMenu(page, 'hero-jolter');
  const frame = page.frames()[1];
  assert.equal(await page.locator('.bm-capsule').count(), 0, 'nothing in the page itself');
  assert.equal(await frame.locator('.bm-capsule .bm-item').count(), 6);

  // Its place in page points, as the box the native side got says.
  const [at] = await page.evaluate(() => window.__moved);
  const [[, box]] = await posts(page);
  assert.deepEqual([at.left, at.left + at.w, 600 - (at.top + at.h), 600 - at.top], box);
  const r = await frame.locator('.bm-capsule').boundingBox();
  assert.deepEqual([r.x, r.y], [at.left - 100, at.top - 50], 'drawn at its page point less the page\'s place');

  // The native pointer over an item, in page points, rings that item.
  const spot = (await logged(page)).at(-1).match(/Wave (\d+),(\d+)/);
  await page.evaluate(([x, y]) => BrambleMenu.live.pointer(x, y), [Number(spot[1]), Number(spot[2])]);
  assert.equal(await frame.locator('.bm-item.hot').getAttribute('aria-label'), 'Wave');

  await page.evaluate(() => BrambleMenu.live.close());
  await page.waitForFunction(() => window.__moved.at(-1) === null);
  assert.equal(await frame.locator('.bm-capsule').count(), 0);
  // The overlay page's own style carries the shell's nonce, which this
  // harness does not fill in.
  assert.deepEqual(page.consoleErrors.filter((e) => !/^Applying inline style/.test(e)), []);
});
