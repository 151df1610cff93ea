// A match through the room server between the page in headless Chromium
// and the native game headless: the page creates a room with its "Play
// online" control, the native player joins by the code the page shows, a
// rally runs, the page's Esc ends it; a second page comes late with the
// page's watch link, catches up and ends with them. All three end states
// are the same. Everything stays on loopback, on ports the system picks.
//   node online_test.mjs --site BUILD-WEB --native NATIVE-BUILD [--shots DIR]
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { parseArgs } from 'node:util';

import { copyGameDir, launchBrowser, serve } from './harness.mjs';

const { values: opts } = parseArgs({
  options: { site: { type: 'string' }, native: { type: 'string' }, shots: { type: 'string' } },
  strict: false,
});
const site = path.resolve(opts.site ?? 'build-web');
const native = path.resolve(opts.native ?? 'build');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zaxball-online-'));
const at = (name) => path.join(work, name);

let browser, web, roomServer, ports;
// What the programs said, for a failure's message.
let said = () => '';
const children = [];

// A program whose stderr and stdout are kept, with a wait for a line of them.
function start(exe, args) {
  const child = spawn(exe, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  child.text = '';
  child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  for (const s of [child.stdout, child.stderr]) s.on('data', (d) => { child.text += d; });
  child.waitFor = async (re, seconds = 20) => {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      const m = child.text.match(re);
      if (m) return m;
      if (child.exitCode !== null) break;
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.fail(`no line matching ${re}:\n${child.text}`);
  };
  return child;
}

async function ended(child, seconds, what) {
  const code = await Promise.race([child.exited,
    new Promise((r) => setTimeout(() => r('timeout'), seconds * 1000).unref())]);
  assert.notEqual(code, 'timeout', `${what} did not end:\n${child.text}`);
  return code;
}

// Polls `probe` in the page until `test` holds of its value, at most `seconds`.
async function waitIn(page, probe, test, what, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  let value;
  while (Date.now() < end) {
    value = await page.evaluate(probe);
    if (test(value)) return value;
    await page.waitForTimeout(30);
  }
  assert.fail(`${what}; last: ${JSON.stringify(value)}`);
}

const state = () => (window.zaxball.started && window.Module._zax_state
  ? window.Module.UTF8ToString(window.Module._zax_state()) : '');
const rowHas = (text) => (report) => report.includes(text);
const comparable = (report) =>
  report.split('\n').filter((l) => !/^(time|frame) /.test(l)).join('\n');

// Presses `key` until the page's state shows `text`, a bounded number of times.
async function pressUntil(page, key, text, what) {
  for (let i = 0; i < 20; ++i) {
    if ((await page.evaluate(state)).includes(text)) return;
    await page.keyboard.press(key);
    try {
      await page.waitForFunction((t) => window.zaxball.state && window.zaxball.state().includes(t),
        text, { timeout: 1500, polling: 30 });
      return;
    } catch { /* pressed too soon: again */ }
  }
  const rows = (await page.evaluate(state)).split('\n').filter((l) => /^(row|frame|time)/.test(l));
  assert.fail(`${what}: the page never showed "${text}"; it showed\n${rows.join('\n')}\n${said()}`);
}

before(async () => {
  roomServer = start(path.join(native, 'zaxball-server'),
    ['--bind', '127.0.0.1', '--udp-port', '0', '--ws-port', '0']);
  const m = await roomServer.waitFor(/listening udp [^:]+:(\d+) ws [^:]+:(\d+)/);
  ports = { udp: Number(m[1]), ws: Number(m[2]) };
  web = await serve(site);
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (web) web.server.close();
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
  fs.rmSync(work, { recursive: true, force: true });
});

it('a page and a native player meet by the code, and a late spectator page ends alike', async () => {
  const host = await (await browser.newContext()).newPage();
  host.on('pageerror', (e) => console.error('page error:', e.message));
  const hostSaid = [];
  host.on('console', (m) => hostSaid.push(m.text()));
  await host.goto(`${web.url}/index.html`);
  await host.waitForFunction(() => window.zaxball && window.zaxball.started, null, { timeout: 30000 });
  // The control, as a player uses it: this server, a new room.
  await host.click('#online');
  await host.fill('#online-server', `ws://127.0.0.1:${ports.ws}`);
  await Promise.all([host.waitForURL(/room=new/), host.click('#online-create')]);
  // As the native room test does: a fixed delay, so that the match does not
  // depend on how the round trip is measured on a loaded machine.
  await host.goto(`${host.url()}&delay=4`);
  const code = await waitIn(host, () => window.zaxball && window.zaxball.roomCode, Boolean,
    'the page showed no room code');
  assert.match(code, /^[0-9A-Z]{4}-[0-9A-Z]{4}$/);
  const link = await host.getAttribute('#room a', 'href');
  assert.ok(link.includes(`watch=${code}`), link);

  // The native player 2 moves its paddle now and then; it stays until the
  // match ends (its quit is only a bound).
  const gameDir = copyGameDir(native, at('native-game'));
  fs.writeFileSync(at('guest.txt'), 'at 9 key right\nafter 1 key down\nafter 2 key left\nat 300 quit\n');
  const guest = start(path.join(native, 'zaxball'), ['--dir', gameDir, '--headless', '--script',
    at('guest.txt'), '--online', `127.0.0.1:${ports.udp}`, '--room', code.toLowerCase(),
    '--end-state', at('native-end.txt')]);
  await guest.waitFor(/you are player 2/);

  // Player 1 (the page) picks the two-player game and serves.
  await host.focus('#screen');
  said = () => `the page said:\n${hostSaid.join('\n')}\nthe native player said:\n${guest.text}`;
  await pressUntil(host, 'Space', 'CHOOSE AN OPTION', 'the menu');
  await pressUntil(host, '2', 'P1:', 'the two-player game');
  await host.keyboard.press('a');

  // A spectator comes once the rally has run a while.
  const frameOf = (r) => Number((r.match(/^frame (\d+)/m) || [0, 0])[1]);
  const startFrame = frameOf(await host.evaluate(state));
  await waitIn(host, state, (r) => frameOf(r) > startFrame + 140, 'the rally did not run', 30);
  const watcher = await (await browser.newContext()).newPage();
  watcher.on('pageerror', (e) => console.error('page error:', e.message));
  const watcherSaid = [];
  watcher.on('console', (m) => watcherSaid.push(m.text()));
  await watcher.goto(link);
  await waitIn(watcher, () => window.zaxball && window.zaxball.started, Boolean,
    'the spectator page did not start');
  // It shows nothing while it plays the match so far, then follows live.
  await waitIn(watcher, () => window.zaxball.shown, (n) => n > 0,
    `the spectator page never went live\n${said()}\nthe spectator said:\n${watcherSaid.join('\n')}`,
    30);
  // A spectator's keys go nowhere: the server would turn it away for them.
  await watcher.focus('#screen');
  for (const key of ['d', 'ArrowLeft', 'Space', 'a']) await watcher.keyboard.press(key);
  if (opts.shots) {
    fs.mkdirSync(opts.shots, { recursive: true });
    await host.screenshot({ path: path.join(opts.shots, 'online-player.png') });
    await watcher.screenshot({ path: path.join(opts.shots, 'online-spectator.png') });
  }
  await host.keyboard.press('d');
  await waitIn(host, state, (r) => frameOf(r) > startFrame + 280, 'the rally went no further', 30);
  await host.keyboard.press('Escape');

  const hostEnd = await waitIn(host, () => window.zaxball.ended && window.zaxball.endState,
    Boolean, 'the page did not end', 30);
  assert.equal(await ended(guest, 30, 'the native player'), 0, guest.text);
  assert.match(guest.text, /player 1 \(the host\) pressed Esc/);
  const nativeEnd = fs.readFileSync(at('native-end.txt'), 'utf8');
  assert.match(nativeEnd, /^fbHash /m);
  assert.equal(comparable(hostEnd), comparable(nativeEnd));
  const watchEnd = await waitIn(watcher, () => window.zaxball.ended && window.zaxball.endState,
    Boolean, 'the spectator page did not end', 30);
  assert.equal(await watcher.evaluate(() => window.zaxball.status), 0);
  assert.equal(comparable(watchEnd), comparable(nativeEnd));
  assert.match(await watcher.textContent('#status'), /The match is over/);
  // It came late and caught up: the game's own line says at which sync point.
  const caught = watcherSaid.join('\n').match(/caught up at (\d+)/);
  assert.ok(caught && Number(caught[1]) > 0, watcherSaid.join('\n'));
  assert.doesNotMatch(roomServer.text, /refused/, roomServer.text);
});
