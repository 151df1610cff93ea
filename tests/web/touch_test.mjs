// Touch play on a phone in both orientations, in headless Chromium with
// touch emulation: a tap starts the game, the on-screen digit chooses two
// players, two fingers at once move both paddles, P pauses and a tap goes
// on, the quick menu stops the clock, and its settings survive a reload.
//   node touch_test.mjs --site BUILD-WEB [--shots DIR]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { parseArgs } from 'node:util';

import { launchBrowser, serve, stateValue } from './harness.mjs';

const { values: opts } = parseArgs({
  options: { site: { type: 'string' }, shots: { type: 'string' } },
  strict: false,
});
const site = path.resolve(opts.site ?? 'build-web');

let browser, server, url;

before(async () => {
  ({ server, url } = await serve(site));
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

const state = (page) => page.evaluate(() => window.zaxball.state());
const rows = (report) => report.split('\n').filter((l) => l.startsWith('row ')).join('\n');

// Bounded polling of the game's state: fails with the last state seen.
async function waitForState(page, test, what, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  let report = '';
  while (Date.now() < end) {
    report = await state(page);
    if (test(report)) return report;
    await page.waitForTimeout(50);
  }
  assert.fail(`${what}; the state was:\n${report}`);
}

// Waits until the game's own frame count has gone on by n refreshes.
async function refreshesLater(page, n) {
  const from = Number(stateValue(await state(page), 'frame'));
  return waitForState(page, (r) => Number(stateValue(r, 'frame')) >= from + n, `${n} refreshes`);
}

async function centre(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  assert.ok(box, `${selector} is on the page`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function tap(page, selector) {
  const { x, y } = await centre(page, selector);
  await page.touchscreen.tap(x, y);
}

async function openPage(context) {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(`${url}/index.html?seed=1`);
  await page.waitForFunction(() => window.zaxball && window.zaxball.started &&
    document.body.classList.contains('touch'), null, { timeout: 20000 });
  return page;
}

// The whole picture is in the viewport, and what is at its corners and its
// centre is the picture itself.
async function pictureUncovered(page) {
  const seen = await page.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect();
    const inside = c.left >= 0 && c.top >= 0 && c.right <= innerWidth && c.bottom <= innerHeight;
    const probes = [[c.left + 1, c.top + 1], [c.right - 1, c.top + 1], [c.left + 1, c.bottom - 1],
      [c.right - 1, c.bottom - 1], [(c.left + c.right) / 2, (c.top + c.bottom) / 2]];
    const hits = probes.map(([x, y]) => document.elementFromPoint(x, y)?.id ?? null);
    return { inside, hits, width: c.width, height: c.height };
  });
  assert.ok(seen.inside, `the picture is inside the viewport: ${JSON.stringify(seen)}`);
  assert.deepEqual(seen.hits, Array(5).fill('screen'), 'nothing covers the picture');
  assert.ok(seen.width >= 320 && seen.height >= 200, `the picture is full size: ${JSON.stringify(seen)}`);
}

const menuShown = (r) => rows(r).includes('PLAYER vs.');
const playing = (r) => rows(r).includes('P1:') && Number(stateValue(r, 'paddle1X')) > 0;

// Each part in a browser context (its own storage) of its own, side by side.
describe('the page on touch screens and its quick menu', { concurrency: true }, () => {
  for (const [name, width, height] of [['portrait', 390, 844], ['landscape', 844, 390]]) {
    describe(`touch play in ${name}`, { concurrency: 1 }, () => {
      let context, page;
      before(async () => {
        context = await browser.newContext({ viewport: { width, height }, hasTouch: true, isMobile: true });
        page = await openPage(context);
      });
      after(async () => context && context.close());

      it('starts from the title by a tap and chooses two players by the digit', async () => {
        // The title waits for a key once its picture is up; a tap that came
        // during the fade-in is tapped again.
        await waitForState(page, (r) => rows(r).includes('???  ????'), 'the title');
        for (let i = 0; i < 5 && !menuShown(await state(page)); ++i) {
          await tap(page, '#screen');
          await page.waitForFunction(() => /PLAYER vs\./.test(window.zaxball.state()), null,
            { timeout: 4000 }).catch(() => {});
        }
        await waitForState(page, menuShown, 'the menu after a tap on the title');
        const audioStarted = await page.evaluate(() => window.zaxball.gainNode !== null);
        assert.ok(audioStarted, 'the sound started on the first touch');
        await tap(page, '#touch-1 .zone[data-key="2"], #touch-2 .zone[data-key="2"]');
        await waitForState(page, playing, 'a two-player game after the digit 2');
        await pictureUncovered(page);
        if (opts.shots) {
          fs.mkdirSync(opts.shots, { recursive: true });
          await page.screenshot({ path: path.join(opts.shots, `touch-${name}.png`) });
        }
      });

      it('moves both paddles with two fingers at once', async () => {
        const start = await state(page);
        const x1 = Number(stateValue(start, 'paddle1X')), x2 = Number(stateValue(start, 'paddle2X'));
        const p1Left = await centre(page, '#touch-1 .zone[data-key="a"]');
        const p2Right = await centre(page, '#touch-2 .zone[data-key="ArrowRight"]');
        const cdp = await context.newCDPSession(page);
        await cdp.send('Input.dispatchTouchEvent', {
          type: 'touchStart',
          touchPoints: [{ ...p1Left, id: 1 }, { ...p2Right, id: 2 }],
        });
        await page.waitForFunction(() => window.zaxball.touch.points.size === 2, null, { timeout: 5000 });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await waitForState(page, (r) => Number(stateValue(r, 'paddle1X')) < x1 - 8 &&
          Number(stateValue(r, 'paddle2X')) > x2 + 8, 'player 1 moving left and player 2 right');
        const stop1 = await centre(page, '#touch-1 .zone[data-key="s"]');
        const stop2 = await centre(page, '#touch-2 .zone[data-key="ArrowDown"]');
        await cdp.send('Input.dispatchTouchEvent', {
          type: 'touchStart', touchPoints: [{ ...stop1, id: 3 }, { ...stop2, id: 4 }],
        });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await cdp.detach();
      });

      it('pauses with P and goes on with a tap on the picture', async () => {
        await tap(page, '#touch-1 .zone[data-key="p"]');
        // Paused: the ball stands where it is for a second of the game's refreshes.
        let still = false;
        for (let i = 0; i < 10 && !still; ++i) {
          const a = await state(page);
          const b = await refreshesLater(page, 70);
          still = stateValue(a, 'ballX') === stateValue(b, 'ballX') &&
            stateValue(a, 'ballY') === stateValue(b, 'ballY');
        }
        assert.ok(still, 'the ball stands still after P');
        const paused = await state(page);
        await tap(page, '#screen');
        await waitForState(page, (r) => stateValue(r, 'ballX') !== stateValue(paused, 'ballX') ||
          stateValue(r, 'ballY') !== stateValue(paused, 'ballY'), 'the ball moving after a tap');
      });

      it('holds the clock while the quick menu is open, and keeps its settings', async () => {
        await tap(page, '#touch-1 .zone[data-key="menu"]');
        await page.waitForSelector('#quick.open', { timeout: 5000 });
        const held = await state(page);
        // Some display refreshes go by; the game's time does not.
        await page.evaluate(() => new Promise((resolve) => {
          let n = 0;
          const step = () => (++n >= 30 ? resolve() : requestAnimationFrame(step));
          requestAnimationFrame(step);
        }));
        const later = await state(page);
        assert.equal(stateValue(later, 'time'), stateValue(held, 'time'), 'the clock stood still');
        assert.equal(stateValue(later, 'fbHash'), stateValue(held, 'fbHash'));
        await tap(page, '#quick .item:has-text("Pixels")');
        await tap(page, '#quick .item:has-text("Volume")');
        await page.waitForFunction(() => window.zaxball.square === true, null, { timeout: 5000 });
        await tap(page, '#quick .item:has-text("Resume")');
        await page.waitForSelector('#quick.open', { state: 'detached', timeout: 5000 }).catch(() => {});
        assert.equal(await page.locator('#quick.open').count(), 0, 'the menu closed');
        await refreshesLater(page, 5);
        await page.reload();
        await page.waitForFunction(() => window.zaxball && window.zaxball.started, null, { timeout: 20000 });
        const kept = await page.evaluate(() => window.zaxball.settings);
        assert.equal(kept.square, true, 'square pixels after the reload');
        assert.equal(kept.volume, 1, 'the volume after the reload');
        const box = await page.locator('#screen').boundingBox();
        assert.equal(Math.round(box.width / box.height * 100), 160, 'square pixels: 320 x 200 shown');
      });

      it('types a level name on the system keyboard', async () => {
        await waitForState(page, (r) => rows(r).includes('???  ????'), 'the title after the reload');
        for (let i = 0; i < 5 && !menuShown(await state(page)); ++i) {
          await tap(page, '#screen');
          await page.waitForFunction(() => /PLAYER vs\./.test(window.zaxball.state()), null,
            { timeout: 4000 }).catch(() => {});
        }
        await waitForState(page, menuShown, 'the menu');
        await tap(page, '.zone[data-key="3"]');
        // The game reads a name: the hidden input has the focus, and what the
        // system keyboard types reaches the game as typed.
        await page.waitForFunction(() => window.zaxball.readingText() &&
          document.activeElement && document.activeElement.id === 'typing', null, { timeout: 20000 });
        await page.keyboard.insertText('QZX');
        await waitForState(page, (r) => rows(r).includes('QZX'), 'the typed name on the screen');
      });

      it('keeps the file choosers hidden, and the bar\'s Fullscreen takes the controls along', async () => {
        const shown = await page.evaluate(() => ['level', 'play'].filter((id) =>
          getComputedStyle(document.getElementById(id)).display !== 'none'));
        assert.deepEqual(shown, [], 'file choosers shown in the bar');
        // In landscape the bar gives its room to the picture.
        if (await page.evaluate(() => getComputedStyle(document.getElementById('bar')).display === 'none')) return;
        await tap(page, '#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement, null, { timeout: 10000 });
        assert.equal(await page.evaluate(() => document.fullscreenElement.id), 'playfield');
        await page.evaluate(() => document.exitFullscreen());
      });
    });
  }

  describe('keys chosen in the quick menu', { concurrency: 1 }, () => {
    let context, page;
    before(async () => {
      context = await browser.newContext({ viewport: { width: 900, height: 700 } });
      page = await context.newPage();
      page.on('pageerror', (e) => console.error('page error:', e.message));
      await page.goto(`${url}/index.html?seed=1`);
      await page.waitForFunction(() => window.zaxball && window.zaxball.started, null, { timeout: 20000 });
      await page.focus('#screen');
    });
    after(async () => context && context.close());

    // From the title, or the end of a game, to the menu.
    async function toMenu() {
      for (let i = 0; i < 8 && !menuShown(await state(page)); ++i) {
        await page.keyboard.press('Space');
        await page.waitForFunction(() => /PLAYER vs\./.test(window.zaxball.state()), null,
          { timeout: 4000 }).catch(() => {});
      }
      await waitForState(page, menuShown, 'the menu');
    }

    it('moves player 1 by the chosen key, and types it in a name', async () => {
      await page.keyboard.press('F1');
      await page.waitForSelector('#quick.open', { timeout: 5000 });
      await page.click('#quick .item:has-text("Keys")');
      await page.click('#quick .item:has-text("Player 1 left")');
      await page.keyboard.press('j');
      await page.waitForFunction(() => window.zaxball.keyMap.j === 'a', null, { timeout: 5000 });
      await page.keyboard.press('F1');
      await toMenu();
      await page.keyboard.press('2');
      const start = await waitForState(page, playing, 'a two-player game');
      await page.keyboard.press('j');
      await waitForState(page, (r) => Number(stateValue(r, 'paddle1X')) <
        Number(stateValue(start, 'paddle1X')) - 8, 'player 1 moving left on J');
      await page.keyboard.press('Escape');
      await toMenu();
      await page.keyboard.press('3');
      await page.waitForFunction(() => window.zaxball.readingText(), null, { timeout: 20000 });
      await page.keyboard.type('jaj');
      await waitForState(page, (r) => /JAJ/i.test(rows(r)), 'J kept in the typed name');
    });
  });
});
