// How long a page that comes late to a long match takes to catch up. Two
// native headless players play through the room server on loopback, on
// the virtual clock, game after game; once MINUTES of match have been
// played both are stopped (SIGSTOP), a page opens the watch link, plays the
// match so far and goes live; the players go on and end the match a minute
// later, and the page ends with them in the same state.
//   node watcher_catchup.mjs --site BUILD-WEB --native NATIVE-BUILD [--minutes 10]
// Prints the sync point it caught up at and the seconds that took (the
// game's own figure, from the start of the watch to live), and the same
// for a native headless spectator.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { copyGameDir, launchBrowser, serve } from './harness.mjs';

const { values: opts } = parseArgs({
  options: { site: { type: 'string' }, native: { type: 'string' }, minutes: { type: 'string' } },
  strict: false,
});
const site = path.resolve(opts.site ?? 'build-web');
const native = path.resolve(opts.native ?? 'build');
const pauseAt = Number(opts.minutes ?? 10) * 60;
const endAt = pauseAt + 60;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zaxball-catchup-'));
const at = (name) => path.join(work, name);
const children = [];

function start(exe, args) {
  const child = spawn(exe, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  child.text = '';
  for (const s of [child.stdout, child.stderr]) s.on('data', (d) => { child.text += d; });
  child.exited = new Promise((resolve) => child.on('exit', resolve));
  return child;
}

async function until(what, test, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 5));
  }
}

// Game after game: player 1 leaves the last one's score, picks the
// two-player game and serves; both move now and then.
function scripts() {
  const host = [], guest = [];
  for (let t = 4; t + 40 <= endAt; t += 40) {
    host.push(`at ${t} key space`, `at ${t + 1} key 2`, `at ${t + 4} key a`);
    for (let m = t + 6; m < t + 38; m += 3) {
      host.push(`at ${m} key ${(m - t) % 2 ? 'a' : 'd'}`);
      guest.push(`at ${m + 1} key ${(m - t) % 2 ? 'left' : 'right'}`);
    }
  }
  host.push(`at ${pauseAt} state ${at('pause.txt')}`, `at ${endAt} key esc`);
  guest.push(`at ${endAt + 600} quit`);
  // A script's times never go back.
  const inOrder = (lines) => lines.map((l) => [Number(l.split(' ')[1]), l])
    .sort((a, b) => a[0] - b[0]).map(([, l]) => `${l}\n`).join('');
  return { host: inOrder(host), guest: inOrder(guest) };
}

let browser, web;
try {
  const server = start(path.join(native, 'zaxball-server'),
    ['--bind', '127.0.0.1', '--udp-port', '0', '--ws-port', '0']);
  const ports = await until('the server\'s ports', () => {
    const m = server.text.match(/listening udp [^:]+:(\d+) ws [^:]+:(\d+)/);
    return m && { udp: m[1], ws: m[2] };
  }, 20);
  const { host: hostScript, guest: guestScript } = scripts();
  fs.writeFileSync(at('host.txt'), hostScript);
  fs.writeFileSync(at('guest.txt'), guestScript);
  const player = (name, extra) => start(path.join(native, 'zaxball'), ['--dir',
    copyGameDir(native, at(`${name}-game`)), '--headless', '--script', at(`${name}.txt`),
    '--online', `127.0.0.1:${ports.udp}`, '--end-state', at(`${name}-end.txt`), ...extra]);
  const host = player('host', ['--create', '--seed', '42', '--net-delay', '4']);
  const code = (await until('a room code', () => {
    if (host.exitCode !== null) throw new Error(`the first player ended:\n${host.text}`);
    return host.text.match(/room code (\S+);/);
  }, 20))[1];
  const guest = player('guest', ['--room', code]);
  const t0 = Date.now();
  await until('the match at the pause', () => {
    if (host.exitCode !== null) throw new Error(`the first player ended:\n${host.text}`);
    return fs.existsSync(at('pause.txt'));
  }, 600);
  host.kill('SIGSTOP');
  guest.kill('SIGSTOP');
  const played = (Date.now() - t0) / 1000;

  // A native spectator too, for comparison; it comes first and follows
  // the match to its end.
  fs.writeFileSync(at('watch.txt'), `at ${endAt + 600} quit\n`);
  const watcher = player('watch', ['--watch', code]);
  await until('the native spectator going live', () => {
    if (watcher.exitCode !== null) throw new Error(`the native spectator ended:\n${watcher.text}`);
    return /caught up with the match/.test(watcher.text);
  }, 60).catch((e) => { throw new Error(`${e.message}\n${watcher.text}\n${server.text}`); });
  web = await serve(site);
  browser = await launchBrowser();
  const page = await browser.newPage();
  const said = [];
  page.on('console', (m) => said.push(m.text()));
  await page.goto(`${web.url}/index.html?watch=${code}&server=ws://127.0.0.1:${ports.ws}`);
  try {
    await until('the page going live', () => said.some((l) => /caught up with the match/.test(l)),
      120);
  } catch (e) {
    const status = await page.textContent('#status');
    const frame = (await page.evaluate(() => window.zaxball.state())).match(/^frame .*/m);
    throw new Error(`${e.message}\npage: ${status}, ${frame}\n${said.join('\n')}\n${server.text}`);
  }
  host.kill('SIGCONT');
  guest.kill('SIGCONT');
  await until('the page ending', () => page.evaluate(() => window.zaxball.ended), 600);
  const pageEnd = await page.evaluate(() => window.zaxball.endState);
  await Promise.race([host.exited, new Promise((r) => setTimeout(r, 60000))]);
  const same = (a, b) => {
    const strip = (r) => r.split('\n').filter((l) => !/^(time|frame) /.test(l)).join('\n');
    return strip(a) === strip(b);
  };
  const hostEnd = fs.readFileSync(at('host-end.txt'), 'utf8');
  const line = said.join('\n').match(/watched (\d+) sync points, caught up at (-?\d+) in ([\d.e-]+) s/);
  const nativeLine = watcher.text.match(/caught up with the match at sync point (\d+) in ([\d.e-]+) s/);
  console.log(`players: ${pauseAt} s of match in ${played.toFixed(1)} s, then stopped`);
  console.log(`server: ${(server.text.match(/spectator-joined .*/) ?? ['?'])[0]}`);
  console.log(`page: ${line ? `caught up at sync point ${line[2]} of ${line[1]} in ${Number(line[3]).toFixed(3)} s` : said.join('\n')}`);
  console.log(`native headless spectator: ${nativeLine ? `caught up at sync point ${nativeLine[1]} in ${Number(nativeLine[2]).toFixed(3)} s` : watcher.text}`);
  console.log(`end state the same as the players': ${same(pageEnd ?? '', hostEnd)}`);
} finally {
  if (browser) await browser.close();
  if (web) web.server.close();
  for (const c of children) if (c.exitCode === null) { c.kill('SIGCONT'); c.kill('SIGKILL'); }
  fs.rmSync(work, { recursive: true, force: true });
}
