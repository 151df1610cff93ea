// The game's web page in headless Chromium, against the native game run
// headless on the same keys: the same pictures, keys and pads reaching the
// game, sound, a native demo replayed to the same state, saved high scores.
//   node page_test.mjs --site BUILD-WEB --native NATIVE-BUILD
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { parseArgs } from 'node:util';

import { copyGameDir, launchBrowser, readPng, runNative, serve, stateValue } from './harness.mjs';

const { values: opts } = parseArgs({
  options: { site: { type: 'string' }, native: { type: 'string' } },
  strict: false,
});
const site = path.resolve(opts.site ?? 'build-web');
const native = path.resolve(opts.native ?? 'build');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zaxball-web-'));
const at = (name) => path.join(work, name);

// A table that any run makes, so that a lost campaign gets a place.
const emptyTable = Array.from({ length: 10 }, () => '-1,"NOBODY"\r\n').join('');

// The campaign lost without a move, the name ZED entered for the table.
const campaignScript = [
  'at 5 key space', 'at 7.5 key 1', 'at 41 key space', 'at 43 type ZED', 'at 43.5 key enter',
  'at 46 quit',
].join('\n');

let browser, server, url, native_;

async function frameHash(page) {
  return page.evaluate(() => {
    const f = window.zaxball && window.zaxball.frame;
    if (!f) return null;
    let h = 0x811c9dc5;
    for (let i = 0; i < f.rgb.length; ++i) h = Math.imul(h ^ f.rgb[i], 16777619) >>> 0;
    return `${f.width}x${f.height}:${h}`;
  });
}

// The picture on the page's canvas, one sample at the middle of each of the
// screen's pixels (the canvas repeats them a whole number of times).
async function canvasHash(page) {
  return page.evaluate(() => {
    const f = window.zaxball && window.zaxball.frame;
    const canvas = document.getElementById('screen');
    if (!f) return null;
    const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let h = 0x811c9dc5;
    for (let y = 0; y < f.height; ++y) {
      const cy = Math.floor(((y + 0.5) * canvas.height) / f.height);
      for (let x = 0; x < f.width; ++x) {
        const at = 4 * (cy * canvas.width + Math.floor(((x + 0.5) * canvas.width) / f.width));
        for (let c = 0; c < 3; ++c) h = Math.imul(h ^ px[at + c], 16777619) >>> 0;
      }
    }
    return `${f.width}x${f.height}:${h}`;
  });
}

function hashOf(image) {
  let h = 0x811c9dc5;
  for (let i = 0; i < image.rgb.length; ++i) h = Math.imul(h ^ image.rgb[i], 16777619) >>> 0;
  return `${image.width}x${image.height}:${h}`;
}

// Waits until the page shows exactly this picture; on a timeout, says how
// many pixels of the last frame differ.
async function waitForPicture(page, image, what, seconds = 20) {
  const want = hashOf(image);
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if ((await frameHash(page)) === want) return;
    await page.waitForTimeout(50);
  }
  const frame = await page.evaluate(() => window.zaxball.frame &&
    { width: zaxball.frame.width, height: zaxball.frame.height, rgb: Array.from(zaxball.frame.rgb) });
  let differ = 0;
  if (frame && frame.width === image.width && frame.height === image.height)
    for (let i = 0; i < image.width * image.height; ++i)
      if (frame.rgb[3 * i] !== image.rgb[3 * i] || frame.rgb[3 * i + 1] !== image.rgb[3 * i + 1] ||
          frame.rgb[3 * i + 2] !== image.rgb[3 * i + 2]) differ++;
  assert.fail(`${what}: the page never showed the native picture ` +
    `(last frame ${frame ? `${frame.width}x${frame.height}, ${differ} pixels differ` : 'none'})`);
}

const state = (page) =>
  page.evaluate(() => window.zaxball.state());

async function waitForState(page, test, what, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  let report = '';
  while (Date.now() < end) {
    report = await state(page);
    if (test(report)) return report;
    await page.waitForTimeout(50);
  }
  assert.fail(`${what}; the state was:\n${report}`);
}

// Waits until the game has played N more frames: the time a key or a pad
// needs to show, counted in the game's own frames so that a loaded machine
// only makes the wait longer.
async function waitFrames(page, n, what) {
  const from = Number(stateValue(await state(page), 'frame'));
  return waitForState(page, (r) => Number(stateValue(r, 'frame')) >= from + n,
    `${what}: the game did not play ${n} frames`, 30);
}

// Waits until the page's IndexedDB keeps the file NAME, as TEST (given its
// text) wants it: the page saves files on its own time.
async function waitForStored(page, name, what, test = () => true, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  let text = null;
  while (Date.now() < end) {
    text = await page.evaluate((key) => new Promise((resolve) => {
      const req = indexedDB.open('zaxball', 1);
      req.onerror = () => resolve(null);
      req.onsuccess = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains('files')) { db.close(); resolve(null); return; }
        const get = db.transaction('files').objectStore('files').get(key);
        get.onsuccess = () => {
          db.close();
          resolve(get.result === undefined ? null : new TextDecoder().decode(get.result));
        };
        get.onerror = () => { db.close(); resolve(null); };
      };
    }), name);
    if (text !== null && test(text)) return text;
    await page.waitForTimeout(50);
  }
  assert.fail(`${what}: ${name} was ${text === null ? 'never saved' : `saved as:\n${text}`}`);
}

async function openPage(context, query = '') {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(`${url}/index.html${query}`);
  await page.waitForFunction(() => window.zaxball && window.zaxball.started, null, { timeout: 20000 });
  return page;
}

// The state of a run, without what depends on the clock.
const comparable = (report) =>
  report.split('\n').filter((l) => !/^(time|frame) /.test(l)).join('\n');

before(async () => {
  // The native pictures: title, menu, and the high score table after the
  // campaign run; the demo of that run and its replay's end state.
  const plain = copyGameDir(native, at('plain'));
  runNative(native, plain, `at 4.5 shot ${at('title.png')}\nat 5 key space\nat 7 shot ${at('menu.png')}\nat 7.5 quit\n`, ['--seed', '1']);
  const played = copyGameDir(native, at('played'));
  fs.writeFileSync(path.join(played, 'HIGHS.DAT'), emptyTable);
  runNative(native, played, campaignScript, ['--seed', '3', '--record', at('campaign.demo')]);
  runNative(native, played, `at 5 key space\nat 6 key 4\nat 8 shot ${at('highs.png')}\nat 8.5 quit\n`, ['--seed', '1']);
  const replayed = copyGameDir(native, at('replayed'));
  fs.writeFileSync(path.join(replayed, 'HIGHS.DAT'), emptyTable);
  runNative(native, replayed, '', ['--play', at('campaign.demo'), '--end-state', at('native-end.txt')]);
  native_ = {
    title: readPng(at('title.png')), menu: readPng(at('menu.png')), highs: readPng(at('highs.png')),
    end: fs.readFileSync(at('native-end.txt'), 'utf8'),
  };
  ({ server, url } = await serve(site, {
    'campaign.demo': fs.readFileSync(at('campaign.demo')),
    'bad.demo': Buffer.from('zaxball-demo 1\nseed 1\nkey 5 97\n'),
  }));
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Each part has a browser context (its own storage) of its own, so they run side by side.
describe('the page', { concurrency: true }, () => {
  describe('the page plays the game', { concurrency: 1 }, () => {
    let context, page;
    before(async () => {
      context = await browser.newContext();
      page = await openPage(context, '?seed=1');
    });
    after(async () => context && context.close());

    it('shows the title and then the menu exactly as the native game does', async () => {
      await waitForPicture(page, native_.title, 'title');
      await page.keyboard.press('Space');
      await waitForPicture(page, native_.menu, 'menu');
      // On the canvas too, drawn at the next refresh; and every picture the
      // game changed on the way was drawn or superseded by a later one.
      const want = hashOf(native_.menu);
      for (const end = Date.now() + 20000; (await canvasHash(page)) !== want;) {
        assert.ok(Date.now() < end, 'the canvas never showed the menu the game showed');
        await page.waitForTimeout(50);
      }
      const { shown, frames, superseded } = await page.evaluate(
        () => ({ shown: zaxball.shown, frames: zaxball.frames, superseded: zaxball.superseded }));
      assert.equal(frames + superseded, shown, `${shown} pictures shown, ${frames} drawn, ${superseded} superseded`);
    });

    it('downloads the screen on F12 as the native shot, and the demo recorded so far', async () => {
      const [shot] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('F12')]);
      await shot.saveAs(at('page-shot.png'));
      assert.equal(hashOf(readPng(at('page-shot.png'))), hashOf(native_.menu));
      const [demo] = await Promise.all([page.waitForEvent('download'), page.click('#demo')]);
      await demo.saveAs(at('page.demo'));
      const lines = fs.readFileSync(at('page.demo'), 'utf8').split('\n');
      assert.deepEqual(lines.slice(0, 2), ['zaxball-demo 1', 'seed 1']);
      assert.match(lines[2], /^key \d+ 32 57 /); // the space that left the title
      await page.focus('#screen');
    });

    it('leaves the keys to the browser while the game does not have the focus', async () => {
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      await page.keyboard.press('2');
      await page.waitForTimeout(500);
      assert.equal(await frameHash(page), hashOf(native_.menu), 'a key reached the game without focus');
      await page.focus('#screen');
    });

    it('goes fullscreen with the picture on the Fullscreen button', async () => {
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement, null, { timeout: 10000 });
      assert.equal(await page.evaluate(() => document.fullscreenElement.id), 'stage');
      await page.evaluate(() => document.exitFullscreen());
      await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 10000 });
      await page.focus('#screen');
    });

    it('starts a two-player game on the keys; the rally runs, the paddles follow the keys and it sounds', async () => {
      await page.keyboard.press('2');
      const first = await waitForState(page, (r) => stateValue(r, 'gameMode') === '2' &&
        Number(stateValue(r, 'ballY')) > 0, 'no rally began');
      await waitForState(page, (r) => stateValue(r, 'ballY') !== stateValue(first, 'ballY'),
        'the ball did not move');
      const before1 = Number(stateValue(await state(page), 'paddle1X'));
      await page.keyboard.press('a');
      await waitForState(page, (r) => Number(stateValue(r, 'paddle1X')) < before1,
        'player 1 did not go left on A');
      const before2 = Number(stateValue(await state(page), 'paddle2X'));
      await page.keyboard.press('ArrowRight');
      await waitForState(page, (r) => Number(stateValue(r, 'paddle2X')) > before2,
        'player 2 did not go right on the right arrow');
      await page.waitForFunction(() => window.zaxball.audioPeak > 1000, null, { timeout: 15000 });
    });
  });

  describe('gamepads', { concurrency: 1 }, () => {
    let context, page;
    before(async () => {
      context = await browser.newContext();
      // Pads as the Gamepad API's standard mapping shows them, set by the test.
      await context.addInitScript(() => {
        window.testPads = [];
        navigator.getGamepads = () => window.testPads;
      });
      page = await openPage(context, '?seed=1');
    });
    after(async () => context && context.close());

    // A pad new to the page comes with the event a browser sends for it.
    const setPad = (index, { buttons = [], x = 0 } = {}) =>
      page.evaluate(([index, buttons, x]) => {
        const fresh = !window.testPads[index];
        window.testPads[index] = {
          index, connected: true, mapping: 'standard', axes: [x, 0, 0, 0],
          buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: buttons.includes(i), value: 0 })),
        };
        if (fresh) window.dispatchEvent(new Event('gamepadconnected'));
      }, [index, buttons, x]);

    it('plays with the first pad as player 1 and a pad plugged in later as player 2', async () => {
      await setPad(0);
      await waitForPicture(page, native_.title, 'title');
      await setPad(0, { buttons: [9] }); // Start is Enter
      await waitForPicture(page, native_.menu, 'menu after Start');
      await setPad(0);
      await page.keyboard.press('2');
      await waitForState(page, (r) => stateValue(r, 'gameMode') === '2' &&
        Number(stateValue(r, 'ballY')) > 0, 'no rally began');
      const x1 = Number(stateValue(await state(page), 'paddle1X'));
      await setPad(0, { buttons: [14] }); // d-pad left
      await waitForState(page, (r) => Number(stateValue(r, 'paddle1X')) < x1,
        'player 1 did not go left on the first pad');
      // Plugged in with the stick held right: that types nothing yet...
      const cmd2 = stateValue(await state(page), 'paddle2Cmd');
      await setPad(1, { x: 0.9 });
      await waitFrames(page, 20, 'the stick held');
      assert.equal(stateValue(await state(page), 'paddle2Cmd'), cmd2);
      // ...the stick back in the centre stops player 2, and right moves it.
      await setPad(1, { x: 0 });
      await waitFrames(page, 15, 'the stick centred');
      const x2 = Number(stateValue(await state(page), 'paddle2X'));
      await waitFrames(page, 15, 'the stick centred');
      assert.equal(Number(stateValue(await state(page), 'paddle2X')), x2, 'player 2 did not stop');
      await setPad(1, { x: 0.9 });
      await waitForState(page, (r) => Number(stateValue(r, 'paddle2X')) > x2,
        'player 2 did not go right on the second pad');
    });
  });

  describe('game data coming late', { concurrency: 1 }, () => {
    let context;
    before(async () => { context = await browser.newContext(); });
    after(async () => context && context.close());

    it('starts the game before its data is in, and the game waits for it', async () => {
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      await context.route('**/zaxball.data', async (route) => {
        await held;
        await route.continue();
      });
      const page = await openPage(context, '?seed=1');
      // The game runs and is in its first wait, which ends when the files are in.
      assert.equal(await page.evaluate(() => window.zaxball.shown), 0,
        'a picture came before the game\'s files');
      release();
      await waitForPicture(page, native_.title, 'title after the data came');
    });
  });

  describe('saved files', { concurrency: 1 }, () => {
    let context;
    before(async () => { context = await browser.newContext(); });
    after(async () => context && context.close());

    it('takes a level from the player\'s disk, keeps it across a reload and plays it', async () => {
      const rows = Array.from({ length: 7 }, (_, r) =>
        (r === 0 ? '11 11 11 11 11 11 11 11 11 11 11 11 11 11' : '0 0 0 0 0 0 0 0 0 0 0 0 0 0'));
      const first = await openPage(context);
      await first.setInputFiles('#level',
        { name: 'mine.zxb', mimeType: 'text/plain', buffer: Buffer.from(`3\r\n${rows.join('\r\n')}\r\n`) });
      await first.waitForFunction(() => /Level mine added/.test(document.getElementById('status').textContent));
      await waitForStored(first, 'mine.zxb', 'the added level');
      await first.close();

      const page = await openPage(context, '?seed=1');
      await waitForPicture(page, native_.title, 'title');
      await page.keyboard.press('Space');
      await waitForPicture(page, native_.menu, 'menu');
      await page.keyboard.press('3');
      await page.waitForFunction(() => window.zaxball.readingText(), null, { timeout: 20000 });
      await page.keyboard.type('mine');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !window.zaxball.readingText(), null, { timeout: 20000 });
      await page.keyboard.press('1');
      await waitForState(page, (r) => stateValue(r, 'wallStyle') === '3' &&
        stateValue(r, 'gameMode') === '1', 'the added level was not played');
      await page.close();
    });

    it('offers to forget a damaged saved file, and then plays again', async () => {
      const page = await openPage(context);
      await page.evaluate(() => new Promise((resolve) => {
        const req = indexedDB.open('zaxball', 1);
        req.onsuccess = () => {
          const tx = req.result.transaction('files', 'readwrite');
          tx.objectStore('files').put(new TextEncoder().encode('x'), 'SETTINGS.CFG');
          tx.oncomplete = () => { req.result.close(); resolve(); };
        };
      }));
      await page.reload();
      await page.waitForFunction(() => window.zaxball && window.zaxball.started);
      // Past the error screen, however long it takes to come up.
      for (let i = 0; i < 60 && !(await page.evaluate(() => window.zaxball.ended)); ++i) {
        await page.keyboard.press('Space');
        await page.waitForFunction(() => window.zaxball.ended, null, { timeout: 500 }).catch(() => {});
      }
      await page.waitForFunction(() => window.zaxball.ended);
      assert.equal(await page.evaluate(() => window.zaxball.status), 1);
      assert.match(await page.textContent('#status'), /Forget saved files/);
      page.once('dialog', (d) => d.accept());
      await Promise.all([page.waitForEvent('load'), page.click('#forget')]);
      await page.waitForFunction(() => window.zaxball && window.zaxball.started);
      await waitForPicture(page, native_.title, 'title after forgetting');
      await page.close();
    });

  });

  describe('demos', { concurrency: 1 }, () => {
    let context;
    before(async () => { context = await browser.newContext(); });
    after(async () => context && context.close());

    it('says why a demo cannot be played, and that a missing one cannot be loaded', async () => {
      const bad = await openPage(context, '?play=bad.demo');
      await bad.waitForFunction(() => window.zaxball.ended);
      assert.equal(await bad.evaluate(() => window.zaxball.status), 2);
      assert.match(await bad.textContent('#status'), /ended: bad\.demo: line 3/);
      await bad.close();
      const missing = await context.newPage();
      await missing.goto(`${url}/index.html?play=nowhere.demo`);
      await missing.waitForFunction(() => /cannot load the demo nowhere\.demo/.test(document.getElementById('status').textContent));
      await missing.close();
    });

    it('replays a natively recorded demo to the same state, and keeps the high score it made across a reload', async () => {
      // The page starts from the same high score table as the native run.
      const setup = await openPage(context);
      await setup.evaluate((text) => new Promise((resolve, reject) => {
        const req = indexedDB.open('zaxball', 1);
        req.onupgradeneeded = () => req.result.createObjectStore('files');
        req.onsuccess = () => {
          const tx = req.result.transaction('files', 'readwrite');
          tx.objectStore('files').put(new TextEncoder().encode(text), 'HIGHS.DAT');
          tx.oncomplete = resolve;
          tx.onerror = reject;
        };
      }), emptyTable);
      await setup.close();

      const replay = await openPage(context, '?play=campaign.demo');
      await replay.waitForFunction(() => window.zaxball.ended, null, { timeout: 120000, polling: 250 });
      const end = await replay.evaluate(() => window.zaxball.endState);
      assert.equal(stateValue(end, 'fbHash'), stateValue(native_.end, 'fbHash'));
      assert.equal(comparable(end), comparable(native_.end));
      await waitForStored(replay, 'HIGHS.DAT', 'the high score the demo made', (t) => t !== emptyTable);
      await replay.close();

      const again = await openPage(context, '?seed=1');
      await waitForPicture(again, native_.title, 'title after the reload');
      await again.keyboard.press('Space');
      await waitForPicture(again, native_.menu, 'menu after the reload');
      await again.keyboard.press('4');
      await waitForPicture(again, native_.highs, 'the high score table after the reload');
    });
  });
});
