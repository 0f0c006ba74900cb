// The bar page in headless Chromium with a stand-in page bridge.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h.close();
});

const pages = (page) => page.evaluate(() => BrambleBar.state.stack.map((e) => e.page));
const current = (page) => page.evaluate(() => document.body.dataset.page);
const calls = (page, cmd) => page.evaluate((c) => __stub.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
// The status line covers the row; reading it also clicks it away.
const statusText = (page) => page.evaluate(() => {
  const s = document.getElementById('status');
  if (s.hidden) return null;
  const t = s.textContent;
  s.click();
  return t;
});
const focusedLabel = (page) => page.evaluate(() => document.activeElement && document.activeElement.getAttribute('aria-label'));
const label = (l) => `[aria-label="${l}"]`;
// Lets pending command replies and the redraws they cause run.
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 30)));

async function open(path = 'team.html', options) {
  const page = await h.open(path, options);
  await settle(page);
  return page;
}

test('entry pages from the address and from team-open-page', async () => {
  for (const [query, stack] of [
    ['', ['home']],
    ['?page=world', ['home']],
    ['?page=%E0%A4%A', ['home']],
    ['?page=brambles', ['home', 'brambles']],
    ['?page=settings', ['home', 'more', 'settings']],
    ['?page=pet:cat-toffee', ['home', 'brambles', 'pet']],
  ]) {
    const page = await open('team.html' + query);
    assert.deepEqual(await pages(page), stack, query);
    assert.equal(await current(page), stack.at(-1), query);
  }

  const page = await open('team.html?page=settings');
  await page.keyboard.press('Escape');
  assert.equal(await current(page), 'more');
  await page.keyboard.press('Escape');
  assert.equal(await current(page), 'home');
  assert.equal(await page.evaluate(() => __stub.closed), 0);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => __stub.closed), 1, 'Escape on Home closes the bar');

  const before = (await calls(page, 'stage_state')).length;
  await page.evaluate(() => __stub.deliver('team-open-page', 'pet:hero-jolter'));
  await settle(page);
  assert.deepEqual(await pages(page), ['home', 'brambles', 'pet']);
  assert.equal((await calls(page, 'stage_state')).length, before + 1, 'a new page asks for the stage state');
  await page.evaluate(() => __stub.deliver('team-open-page', { page: 'settings' }));
  assert.deepEqual(await pages(page), ['home'], 'a payload that is not text opens Home');
  await page.evaluate(() => __stub.deliver('team-open-page', 'pet:nobody'));
  assert.deepEqual(await pages(page), ['home'], 'a companion outside the cast shows Home');
  assert.deepEqual(page.consoleErrors, []);
});

test('keyboard: going on focuses the first control, Back returns focus to the opener', async () => {
  const page = await open();
  await page.focus(label('More'));
  await page.keyboard.press('Enter');
  assert.equal(await current(page), 'more');
  assert.equal(await focusedLabel(page), 'Settings');
  await page.keyboard.press('Enter');
  assert.equal(await current(page), 'settings');
  assert.equal(await focusedLabel(page), 'Size: Medium', 'the first control of the middle');
  await page.keyboard.press('End');
  assert.equal(await focusedLabel(page), 'Close');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focusedLabel(page), 'Close', 'never past the end');
  await page.keyboard.press('Home');
  assert.equal(await focusedLabel(page), 'Back');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focusedLabel(page), 'Back');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focusedLabel(page), 'Powers');
  await page.keyboard.press('Escape');
  assert.equal(await current(page), 'more');
  assert.equal(await focusedLabel(page), 'Settings');
  await page.keyboard.press('Escape');
  assert.equal(await focusedLabel(page), 'More');

  // Tab reaches every control in row order; a pointer press ends keyboard mode.
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedLabel(page), 'Brambles');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedLabel(page), 'Corvan');
  await page.click(label('Brambles'));
  assert.equal(await current(page), 'brambles');
  assert.equal(await page.evaluate(() => document.activeElement.closest('.group-middle') !== null), false,
    'a click does not move focus into the next page');
});

test('the row asks for a window length between 280 and 682', async () => {
  const page = await open();
  const place = async () => (await calls(page, 'team_place')).at(-1);
  await page.click(label('More'));
  assert.deepEqual(await place(), { dock: 'bottom', length: 280 }, 'a short row asks for the least');
  await page.click(label('Settings'));
  assert.deepEqual(await place(), { dock: 'bottom', length: 682 }, 'a long row asks for the most');
  for (const p of ['home', 'brambles', 'settings-more', 'theme', 'dock', 'stay-off']) {
    await page.evaluate((n) => { BrambleBar.state.stack = [{ page: 'home' }, { page: n }]; BrambleBar.render(); }, p);
    const { length } = await place();
    assert.ok(Number.isInteger(length) && length >= 280 && length <= 682, `${p}: ${length}`);
    const vars = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bar-width'));
    assert.equal(vars.trim(), `${length}px`);
  }
});

test('a middle that overflows scrolls sideways with soft edges', async () => {
  const page = await open('team.html?page=settings', { size: { width: 420, height: 82 } });
  const edges = () => page.evaluate(() => {
    const m = document.querySelector('.group-middle');
    return [m.classList.contains('fade-start'), m.classList.contains('fade-end')];
  });
  assert.deepEqual(await edges(), [false, true]);
  await page.mouse.move(200, 40);
  await page.mouse.wheel(0, 120);
  await settle(page);
  assert.ok(await page.evaluate(() => document.querySelector('.group-middle').scrollLeft) > 0, 'the wheel scrolls along the bar');
  assert.deepEqual(await edges(), [true, true]);
  await page.evaluate(() => { const m = document.querySelector('.group-middle'); m.scrollLeft = m.scrollWidth; });
  await settle(page);
  assert.deepEqual(await edges(), [true, false]);
});

test('a press that travels 4 px starts one hand drag and its click does nothing', async () => {
  const page = await open();
  const box = await page.locator(label('More')).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;

  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 3, y);
  await page.mouse.up();
  assert.equal(await current(page), 'more', 'a 3 px press is a click');
  assert.deepEqual(await calls(page, 'team_drag'), []);

  await page.click(label('Back'));
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 2, y + 2);
  await page.mouse.move(x + 4, y);
  await page.mouse.move(x + 20, y + 5);
  await page.mouse.up();
  await settle(page);
  assert.equal(await current(page), 'home', 'the click that ends a drag is swallowed');
  assert.deepEqual(await calls(page, 'team_drag'), [{ grabX: x, grabY: y }]);
  await page.focus(label('More'));
  await page.keyboard.press('Enter');
  assert.equal(await current(page), 'more', 'a keyboard click right after a drag is never swallowed');
  await page.keyboard.press('Escape');

  await page.evaluate(() => __stub.reply('team_drag', { reject: 'no' }));
  await page.mouse.move(x, y);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(x + 30, y);
  await page.mouse.up({ button: 'right' });
  assert.equal((await calls(page, 'team_drag')).length, 1, 'only the primary button drags');
  await page.click(label('More'));
  assert.equal(await current(page), 'more', 'the next press clicks again');
});

test('turning the bar: a failed team_place rolls back, a stored dock only after success', async () => {
  const page = await open('team.html?page=settings', { replies: { team_place: { reject: 'not now' } } });
  await page.click('[aria-label^="More settings"]');
  await page.click(label('Bar: Flat'));
  assert.equal(await current(page), 'dock');
  await page.click(label('Upright'));
  await settle(page);
  assert.equal(await statusText(page), 'Couldn’t turn the bar.');
  assert.equal(await page.evaluate(() => document.body.dataset.dock), 'bottom');
  assert.equal(await page.evaluate(() => document.getElementById('row').getAttribute('aria-orientation')), 'horizontal');
  assert.equal(await page.evaluate(() => localStorage.getItem('quillmote.teamDock')), null);
  assert.equal(await current(page), 'dock');
  assert.equal(await page.evaluate(() => document.querySelector('[aria-label="Flat"]').getAttribute('aria-checked')), 'true');
  assert.deepEqual((await calls(page, 'team_place')).slice(-2).map((c) => c.dock), ['left', 'bottom'],
    'the turn asked for the new way, the redraw for the old');

  await page.evaluate(() => __stub.reply('team_place', null));
  await page.click(label('Upright'));
  await settle(page);
  assert.equal(await page.evaluate(() => localStorage.getItem('quillmote.teamDock')), '"left"');
  assert.equal(await page.evaluate(() => document.getElementById('row').getAttribute('aria-orientation')), 'vertical');
  assert.equal(await current(page), 'settings-more', 'the Bar page goes back once turned');
  const place = (await calls(page, 'team_place')).at(-1);
  assert.equal(place.dock, 'left');
  assert.equal(place.length, await page.evaluate(() => BrambleBar.state.barLength));

  // The native side would now make the window upright.
  await page.setViewportSize({ width: 82, height: 700 });
  // Choosing the way the bar already has just goes back.
  const n = (await calls(page, 'team_place')).length;
  await page.click(label('Bar: Upright'));
  await page.click(label('Upright'));
  assert.equal(await current(page), 'settings-more');
  assert.equal((await calls(page, 'team_place')).length, n + 2, 'two redraws, no turn');

  // A store that refuses the dock: turned, with a word about it.
  await page.evaluate(() => {
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) {
      if (k === 'quillmote.teamDock') throw new Error('full');
      return set.call(this, k, v);
    };
  });
  await page.click(label('Bar: Upright'));
  await page.click(label('Flat'));
  await settle(page);
  assert.equal(await page.evaluate(() => document.body.dataset.dock), 'bottom');
  assert.equal(await statusText(page), 'Turned, but couldn’t remember that.');
  assert.equal(await page.evaluate(() => localStorage.getItem('quillmote.teamDock')), '"left"');
});

test('a stored dock and theme are read at load; unknown ones read as bottom and dark', async () => {
  for (const [dock, theme, wantDock, wantTheme] of [
    ['"right"', 'light', 'right', 'light'],
    ['"top"', 'Light', 'top', 'dark'],
    ['right', 'dark', 'bottom', 'dark'],
    ['"middle"', '', 'bottom', 'dark'],
  ]) {
    const page = await open('team.html', { store: { 'quillmote.teamDock': dock, 'bramble.settings.theme': theme } });
    assert.equal(await page.evaluate(() => document.body.dataset.dock), wantDock, dock);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), wantTheme, theme);
    assert.equal((await calls(page, 'team_place'))[0].dock, wantDock);
  }
  const page = await open('team.html?page=settings');
  await page.click('[aria-label^="More settings"]');
  await page.click(label('Theme: Dark'));
  await page.click(label('Light'));
  assert.equal(await current(page), 'settings-more');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  assert.equal(await page.evaluate(() => localStorage.getItem('bramble.settings.theme')), 'light');
  assert.ok(await page.locator(label('Theme: Light')).count());
});

test('start at sign-in: the switch changes only after success, the error text is shown', async () => {
  const page = await open('team.html?page=settings', {
    replies: { get_autostart: true, set_autostart: { reject: 'login item not updated: reg.exe failed' } },
  });
  await page.click('[aria-label^="More settings"]');
  const sw = () => page.evaluate(() => document.querySelector('[aria-label="Open at login"]').getAttribute('aria-checked'));
  assert.equal(await sw(), 'true', 'the start-up answer redraws');
  await page.click(label('Open at login'));
  await settle(page);
  assert.equal(await statusText(page), 'Couldn’t change startup: login item not updated: reg.exe failed');
  assert.equal(await sw(), 'true');
  assert.deepEqual((await calls(page, 'set_autostart')).at(-1), { on: false });

  await page.evaluate(() => __stub.reply('set_autostart', null));
  await page.click(label('Open at login'));
  await settle(page);
  assert.equal(await sw(), 'false');
  assert.equal(await statusText(page), 'Automatic start is off.');
  await page.click(label('Open at login'));
  await settle(page);
  assert.equal(await statusText(page), 'Starts when you sign in.');
  await page.evaluate(() => BrambleBar.showStatus('Hello', 60000));
  assert.equal(await page.locator('#status').isVisible(), true);
  await page.click('#status');
  assert.equal(await page.locator('#status').isVisible(), false, 'a click hides the status line');
  await page.evaluate(() => BrambleBar.showStatus('Soon gone', 40));
  await page.waitForTimeout(120);
  assert.equal(await page.locator('#status').isVisible(), false, 'and its time hides it');

  const odd = await open('team.html?page=settings', { replies: { get_autostart: 'yes' } });
  await odd.click('[aria-label^="More settings"]');
  assert.equal(await odd.evaluate(() => document.querySelector('[aria-label="Open at login"]').getAttribute('aria-checked')), 'false',
    'only an answer of exactly true is on');
});

test('Out on desk: a failing stage_away leaves the page as it was', async () => {
  const page = await open('team.html?page=pet:bluebird', { replies: { stage_away: { reject: 'not now' } } });
  const sw = () => page.evaluate(() => document.querySelector('[aria-label="Out on desk"]').getAttribute('aria-checked'));
  const sub = () => page.evaluate(() => document.querySelector('.heading .value').textContent);
  assert.equal(await sw(), 'true');
  assert.equal(await sub(), 'Out');
  await page.click(label('Out on desk'));
  await settle(page);
  assert.equal(await statusText(page), 'Couldn’t put that Bramble away.');
  assert.equal(await sw(), 'true');
  assert.deepEqual(await calls(page, 'stage_away'), [{ id: 'bluebird', away: true }]);

  await page.evaluate(() => __stub.reply('stage_away', { wanted: true, away: ['bluebird', 'someone-else'] }));
  await page.click(label('Out on desk'));
  await settle(page);
  assert.equal(await sw(), 'false');
  assert.equal(await sub(), 'In');
  assert.deepEqual(await page.evaluate(() => BrambleBar.state.stage.away), ['bluebird'], 'only cast ids are kept');

  await page.evaluate(() => __stub.reply('stage_away', { reject: 'not one of ours' }));
  await page.click(label('Out on desk'));
  await settle(page);
  assert.equal(await statusText(page), 'Couldn’t bring that Bramble out.');
  assert.equal(await sw(), 'false');
  assert.deepEqual((await calls(page, 'stage_away')).at(-1), { id: 'bluebird', away: false });

  await page.click(label('Back'));
  const tiles = await page.evaluate(() => Array.from(document.querySelectorAll('.group-middle .btn')).map((b) => b.getAttribute('aria-label')));
  assert.deepEqual(tiles, ['Pipa: In', 'Jolter: Out', 'Toffee: Out', 'Corvan: Out'], 'the cast in its order');
  assert.equal(await sub(), '3 out');
});

test('the stage state: hidden companions, and answers that change nothing', async () => {
  const page = await open('team.html?page=pet:hero-corvan', { replies: { stage_state: { wanted: false, away: [] } } });
  assert.equal(await page.evaluate(() => document.querySelector('.heading .value').textContent), 'Hidden (tray: Show Brambles)');
  await page.click(label('Back'));
  await page.click(label('Back'));
  assert.equal(await page.evaluate(() => document.querySelectorAll('.pet .gold').length), 0);
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.pet')).map((b) => b.title)),
    ['Pipa', 'Jolter', 'Toffee', 'Corvan']);

  for (const reply of [{ away: ['bluebird'] }, { wanted: 'true', away: [] }, { wanted: true, away: 'bluebird' }, null, [true, []]]) {
    await page.evaluate((r) => { __stub.reply('stage_state', r); BrambleBar.refreshStage(); }, reply);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => BrambleBar.state.stage), { wanted: false, away: [] }, JSON.stringify(reply));
  }
  await page.evaluate(() => { __stub.reply('stage_state', { wanted: true, away: ['cat-toffee'] }); BrambleBar.refreshStage(); });
  await settle(page);
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.pet')).map((b) => b.title)),
    ['Pipa — out', 'Jolter — out', 'Toffee', 'Corvan — out']);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.pet .gold').length), 3);
});

// [dock, window size, upright]
const WAYS = [
  ['bottom', { width: 700, height: 82 }, false],
  ['left', { width: 82, height: 700 }, true],
];
const openWay = (path, dock, size) => open(path, { store: { 'quillmote.teamDock': JSON.stringify(dock) }, size });

test('the out dots lie whole inside a Home that fits the length it asked for', async () => {
  for (const [dock, size] of WAYS) {
    const page = await openWay('team.html', dock, size);
    const look = await page.evaluate(() => {
      const m = document.querySelector('.group-middle');
      const box = m.getBoundingClientRect();
      return {
        dots: Array.from(document.querySelectorAll('.pet .gold')).map((g) => {
          const b = g.getBoundingClientRect();
          return b.left >= box.left && b.right <= box.right && b.top >= box.top && b.bottom <= box.bottom;
        }),
        fades: [m.classList.contains('fade-start'), m.classList.contains('fade-end')],
      };
    });
    assert.deepEqual(look.dots, [true, true, true, true], `${dock}: no out dot is clipped`);
    assert.deepEqual(look.fades, [false, false], `${dock}: nothing to scroll`);
  }
});

test('a tile switch shows its dot only upright; a plain switch both ways', async () => {
  for (const [dock, size, upright] of WAYS) {
    const page = await openWay('team.html?page=settings', dock, size);
    const dotShown = (l) => page.evaluate((s) => getComputedStyle(document.querySelector(s + ' .dot')).display !== 'none', label(l));
    assert.equal(await dotShown('Powers'), upright, `${dock}: Powers`);
    await page.click('[aria-label^="More settings"]');
    assert.equal(await dotShown('Open at login'), upright, `${dock}: Open at login`);
    await page.evaluate(() => BrambleBar.go('stay-off'));
    assert.equal(await dotShown('Over full-screen apps'), true, `${dock}: a plain switch`);
  }
});

test('the arrow keys follow the way the bar runs', async () => {
  // [dock, size, key back, key on, a key across the bar]
  for (const [dock, size, prev, next, across] of [
    ['bottom', { width: 700, height: 82 }, 'ArrowLeft', 'ArrowRight', 'ArrowDown'],
    ['right', { width: 82, height: 700 }, 'ArrowUp', 'ArrowDown', 'ArrowRight'],
  ]) {
    const page = await openWay('team.html', dock, size);
    const seen = [];
    for (const key of [next, next, across, prev, 'End', next, prev]) {
      await page.keyboard.press(key);
      seen.push(await focusedLabel(page));
    }
    assert.deepEqual(seen, ['Pipa', 'Jolter', 'Jolter', 'Pipa', 'Close', 'Close', 'More'], dock);
  }
});

test('keyboard focus is drawn on every kind of control, chips included', async () => {
  for (const [dock, size] of WAYS) {
    const page = await openWay('team.html', dock, size);
    const ring = () => page.evaluate(() => {
      const s = getComputedStyle(document.activeElement);
      return [document.activeElement.getAttribute('aria-label'), s.outlineStyle, s.outlineWidth, s.outlineOffset];
    });
    await page.keyboard.press('Home');
    assert.deepEqual(await ring(), ['Pipa', 'solid', '2px', '-2px'], `${dock}: a chip`);
    await page.keyboard.press('End');
    assert.deepEqual(await ring(), ['Close', 'solid', '2px', '-2px'], `${dock}: a button`);
  }
});

test('chip faces follow the stored colourways', async () => {
  for (const [store, want] of [
    [{}, ['bar-bluebird.webp', 'bar-hero-jolter.webp', 'bar-cat-toffee.webp', 'bar-hero-corvan.webp']],
    [{ pipaColour: 'crow', coat: 'live' }, ['bar-bluebird-crow.webp', 'bar-hero-jolter.webp', 'bar-cat-toffee-orange.webp', 'bar-hero-corvan.webp']],
    [{ pipaColour: 'canary', coat: 'bw_photo' }, ['bar-bluebird-canary.webp', 'bar-hero-jolter.webp', 'bar-cat-toffee-bw.webp', 'bar-hero-corvan.webp']],
    [{ pipaColour: 'blue', coat: 'tuxedo' }, ['bar-bluebird.webp', 'bar-hero-jolter.webp', 'bar-cat-toffee.webp', 'bar-hero-corvan.webp']],
  ]) {
    const page = await open('team.html', { store });
    const faces = await page.evaluate(() => Array.from(document.querySelectorAll('.pet img')).map((i) => i.getAttribute('src')));
    assert.deepEqual(faces, want, JSON.stringify(store));
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.pet img')).map((i) => [i.alt, i.draggable])),
      want.map(() => ['', false]));
  }
  // Another page writing the store redraws at once.
  const page = await open('team.html');
  await page.evaluate(() => { localStorage.setItem('pipaColour', 'crow'); dispatchEvent(new StorageEvent('storage', { key: 'pipaColour' })); });
  assert.equal(await page.evaluate(() => document.querySelector('.pet img').getAttribute('src')), 'bar-bluebird-crow.webp');
});

test('the Settings tiles read the stored records', async () => {
  const page = await open('team.html?page=settings', {
    store: {
      'quillmote.settings': JSON.stringify({ size: 'l' }),
      'bramble.settings.3d': JSON.stringify({ powers: false, together: 'often', battery: 'on', screens: 'all', stayOff: { apps: ['Paint'] } }),
    },
  });
  const tiles = await page.evaluate(() => Array.from(document.querySelectorAll('.group-middle .btn')).map((b) => b.getAttribute('aria-label')));
  assert.deepEqual(tiles, ['Size: Large', 'Powers', 'TimeOut: Off', 'Play together: Often', 'Battery saver: On', 'Screens: All',
    'Stay off: 1 app', 'More settings: Theme, At login, Bar']);
  assert.equal(await page.evaluate(() => document.querySelector('[aria-label="Powers"] .value').textContent), 'Off');

  // A running TimeOut: 61 s or a little less left still shows 2 min until the last minute.
  for (const [left, want] of [[100e3, 'TimeOut: 2 min'], [30e3, 'TimeOut: 1 min'], [0, 'TimeOut: On']]) {
    await page.evaluate((l) => {
      const rec = l ? { chill: true, chillUntil: Date.now() + l, chillMin: 15 } : { chill: true };
      localStorage.setItem('bramble.settings.3d', JSON.stringify(rec));
      BrambleBar.render();
    }, left);
    assert.equal(await page.locator('[aria-label^="TimeOut"]').getAttribute('aria-label'), want);
  }
});

test('choices write through the store rules and tell other windows', async () => {
  const page = await open('team.html?page=settings', {
    store: { 'quillmote.settings': JSON.stringify({ size: 'm', sounds: 'loud', future: 1 }) },
  });
  await page.click(label('Size: Medium'));
  assert.equal(await current(page), 'choice');
  assert.equal(await page.evaluate(() => document.querySelector('[aria-checked="true"]').getAttribute('aria-label')), 'Medium');
  await page.click(label('Medium'));
  await settle(page);
  assert.equal(await current(page), 'settings');
  const main = JSON.parse(await page.evaluate(() => localStorage.getItem('quillmote.settings')));
  assert.equal(main.size, 'm');
  assert.equal(main.sounds, 'loud', 'a value this build shows differently stays');
  assert.equal(main.future, 1);
  assert.equal(main.character, 'bluebird', 'missing fields are filled in');
  assert.deepEqual(await page.evaluate(() => __stub.emits.map((e) => e.event)), ['settings-changed']);

  await page.click(label('Play together: Now and then'));
  await page.click(label('Off'));
  await page.click(label('Powers'));
  await page.click(label('TimeOut: Off'));
  await page.click(label('30 min'));
  await settle(page);
  const rec = JSON.parse(await page.evaluate(() => localStorage.getItem('bramble.settings.3d')));
  assert.equal(rec.together, 'off');
  assert.equal(rec.powers, false);
  assert.equal(rec.chill, true);
  assert.equal(rec.chillMin, 30);
  assert.equal(await page.locator('[aria-label^="TimeOut"]').getAttribute('aria-label'), 'TimeOut: 30 min');
  await page.click(label('TimeOut: 30 min'));
  assert.equal(await page.evaluate(() => document.querySelector('[aria-checked="true"]').getAttribute('aria-label')), '30 min');
  await page.click(label('Off'));
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('bramble.settings.3d'))).chill, false);
  assert.equal(await page.evaluate(() => __stub.emits.length), 5);

  await page.click(label('Stay off: No apps'));
  await page.click(label('Over full-screen apps'));
  await page.click(label('While sharing your screen'));
  const stay = JSON.parse(await page.evaluate(() => localStorage.getItem('bramble.settings.3d'))).stayOff;
  assert.deepEqual(stay, { overFullscreen: true, hideWhileSharing: false, apps: [] });

  // A store that refuses writes.
  await page.evaluate(() => {
    Storage.prototype.setItem = function () { throw new Error('full'); };
  });
  await page.click(label('Over full-screen apps'));
  assert.equal(await statusText(page), 'Couldn’t save that change.');
  assert.equal(await page.evaluate(() => document.querySelector('[aria-label="Over full-screen apps"]').getAttribute('aria-checked')), 'true');
  await page.click(label('Back'));
  await page.click(label('Size: Medium'));
  await page.click(label('Large'));
  assert.equal(await statusText(page), 'Couldn’t save that change.');
  assert.equal(await current(page), 'choice', 'a refused choice stays on its page');
  assert.equal(await page.evaluate(() => __stub.emits.length), 7);
  assert.deepEqual(page.consoleErrors, []);
});

test('without a page bridge the bar still draws and Close does nothing', async () => {
  const page = await open('team.html?page=settings', { bridge: false });
  assert.equal(await current(page), 'settings');
  await page.click(label('Close'));
  await page.click(label('Back'));
  await page.click(label('Back'));
  await page.keyboard.press('Escape');
  assert.equal(await current(page), 'home');
  assert.deepEqual(page.consoleErrors, []);
});
