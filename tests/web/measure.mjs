// Figures of the page in headless Chromium: what it loads, how soon the
// first picture is drawn, how much processor time the browser takes during
// a two-player game (all of its processes, in percent of one core) and what
// became of the pictures the game changed (drawn, superseded within one
// display refresh, lost), at the display's measured refresh, each against
// a plain page measured in the same run: a canvas of the same size showing
// a changing 320 x 200 picture 70 times a second, the least a page of this
// game could do.
//   node measure.mjs --site BUILD-WEB [--seconds 20] [--cpus 12]
// --cpus pins the browser's processes (not this script) to those cores, as
// taskset takes them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { launchBrowser, serve } from './harness.mjs';

const { values: opts } = parseArgs({
  options: { site: { type: 'string' }, seconds: { type: 'string' }, cpus: { type: 'string' } },
  strict: false,
});
const site = path.resolve(opts.site ?? 'build-web');
const seconds = Number(opts.seconds ?? 20);

function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone */ }
  }
  const all = [pid];
  for (let i = 0; i < all.length; ++i) all.push(...(children.get(all[i]) ?? []));
  return all;
}

// Processor seconds of each process so far, by pid.
function cpuTimes(pids) {
  const ticks = 100; // USER_HZ
  const times = new Map();
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const type = (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/) ?? [])[1];
      times.set(pid, { seconds: (Number(fields[11]) + Number(fields[12])) / ticks, type: type ?? 'browser' });
    } catch { /* gone */ }
  }
  return times;
}

// The plain page: the game page's canvas size and drawing (a 320 x 200
// picture scaled by drawImage at the display's refresh), a new picture from
// a 70 Hz timer.
const plainPage = `<!DOCTYPE html><html><body style="margin:0;background:#000">
<canvas id="c" width="640" height="480" style="width:640px;height:480px"></canvas>
<script>
const canvas = document.getElementById('c'), ctx = canvas.getContext('2d');
const source = document.createElement('canvas');
source.width = 320; source.height = 200;
const sctx = source.getContext('2d');
const image = new ImageData(320, 200);
const z = window.zaxball = { frames: 0, shown: 0, superseded: 0, trace: null, firstPicture: null };
let fresh = false, freshAt = 0, n = 0;
setInterval(() => {
  const px = image.data;
  for (let i = 0; i < px.length; i += 4) {
    px[i] = (i + n) & 255; px[i + 1] = n & 255; px[i + 2] = 64; px[i + 3] = 255;
  }
  const now = performance.now();
  if (fresh) { z.superseded++; if (z.trace) z.trace.push(['superseded', freshAt, now]); }
  n++; fresh = true; freshAt = now; z.shown++;
  if (z.trace) z.trace.push(['shown', now]);
}, 1000 / 70);
function draw(refresh) {
  if (fresh) {
    fresh = false;
    sctx.putImageData(image, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(source, 0, 0, canvas.width, canvas.height);
    z.frames++;
    if (z.trace) z.trace.push(['drawn', performance.now(), refresh]);
    if (z.firstPicture === null) z.firstPicture = performance.now();
  }
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
</script></body></html>`;

const { server, url } = await serve(site, {
  'plain.html': plainPage, 'blank.html': '<!DOCTYPE html><html><body></body></html>',
});

const browser = await launchBrowser();
// Processes started later inherit the cores from the browser or its zygote.
if (opts.cpus) {
  const root = Number(fs.readFileSync('/proc/self/stat', 'utf8').split(' ')[0]);
  for (const pid of descendants(root).filter((p) => p !== root))
    execFileSync('taskset', ['-a', '-p', '-c', opts.cpus, String(pid)], { stdio: 'ignore' });
}
// Waits until the browser takes less than 2 % of a core over 200 ms, for
// at most 10 s.
async function quiet() {
  const root = Number(fs.readFileSync('/proc/self/stat', 'utf8').split(' ')[0]);
  const total = () => [...cpuTimes(descendants(root).filter((p) => p !== root)).values()]
    .reduce((sum, e) => sum + e.seconds, 0);
  const end = performance.now() + 10000;
  for (let before = total(); performance.now() < end;) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    const now = total();
    if (now - before < 0.004) return;
    before = now;
  }
  console.log('(the browser never went quiet before a page)');
}

// Loads a page, readies it, and measures it over `seconds`.
async function measure(address, ready) {
  const page = await browser.newPage();
  // A new page's window starts some of the browser's own pages (the address
  // bar's): what they take is not the page's start-up.
  await quiet();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  let bytes = 0;
  const files = new Map();
  cdp.on('Network.responseReceived', (e) => files.set(e.requestId, e.response.url));
  cdp.on('Network.loadingFinished', (e) => {
    bytes += e.encodedDataLength;
    const name = files.get(e.requestId);
    if (name) files.set(e.requestId, [name.replace(url, ''), e.encodedDataLength]);
  });
  await page.goto(`${url}/${address}`, { waitUntil: 'commit' });
  // The page keeps the time itself. Asked through the bare protocol: the
  // first evaluate or wait of the driver would start its own scripts in the
  // page, some 40 ms of the page's thread, in the middle of the start-up.
  for (const end = performance.now() + 60000; ;) {
    const value = await cdp.send('Runtime.evaluate', {
      expression: 'window.zaxball ? window.zaxball.firstPicture : null', returnByValue: true,
    }).then(({ result }) => result.value, () => null); // between documents
    if (value !== null && value !== undefined) break;
    if (performance.now() > end) throw new Error(`${address}: no picture within 60 s`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const firstPicture = await page.evaluate(() => window.zaxball.firstPicture);
  // Where the time to the first picture went: each file's fetch and the
  // page's own marks, in milliseconds after the navigation started.
  const startUp = await page.evaluate(() => [
    ...performance.getEntriesByType('resource').map((e) =>
      [e.name.replace(/^.*\//, ''), e.startTime, e.responseEnd]),
    ...performance.getEntriesByType('mark').map((e) => [e.name, e.startTime, e.startTime]),
  ]);
  await ready(page);
  const root = Number(fs.readFileSync('/proc/self/stat', 'utf8').split(' ')[0]);
  const pids = descendants(root).filter((p) => p !== root);
  await page.evaluate(() => { window.zaxball.trace = []; });
  const start = cpuTimes(pids), t0 = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const end = cpuTimes(pids), elapsed = (performance.now() - t0) / 1000;
  const trace = await page.evaluate(() => {
    const t = window.zaxball.trace;
    window.zaxball.trace = null;
    return t;
  });
  // The display's refresh, from the page's own requestAnimationFrame over
  // two seconds after the processor time was taken.
  const intervals = await page.evaluate(() => new Promise((resolve) => {
    const times = [];
    const tick = (t) => {
      times.push(t);
      if (t - times[0] < 2000) requestAnimationFrame(tick);
      else resolve(times.slice(1).map((x, i) => x - times[i]));
    };
    requestAnimationFrame(tick);
  }));
  const byType = {};
  for (const [pid, e] of end) {
    const s = start.get(pid);
    if (!s) continue;
    byType[e.type] = (byType[e.type] ?? 0) + (e.seconds - s.seconds);
  }
  const audio = await page.evaluate(() => window.zaxball.audio ?? null);
  await page.close();
  return {
    files: [...files.values()].filter(Array.isArray), bytes, firstPicture, startUp, elapsed, byType, audio,
    pictures: pictures(trace, intervals),
  };
}

// What became of the pictures a page changed: drawn, or superseded by the
// next one before a display refresh came. A picture replaced sooner than
// one refresh after it was shown had no refresh of its own; one replaced
// later waited through a refresh that did not draw it, and was lost.
// "In motion" takes only the stretches in which the picture changed at
// least every third game frame for half a second or more (in this game
// the ball's flight; the plain page throughout).
function pictures(trace, intervals) {
  const sorted = [...intervals].sort((a, b) => a - b);
  const refresh = sorted[Math.floor(sorted.length / 2)];
  const shown = trace.filter((e) => e[0] === 'shown').map((e) => e[1]);
  const drawn = trace.filter((e) => e[0] === 'drawn').map((e) => e[1]);
  const superseded = trace.filter((e) => e[0] === 'superseded');
  const span = shown.length > 1 ? (shown[shown.length - 1] - shown[0]) / 1000 : 0;
  const stretches = [];
  const gameFrame = 1000 / 70.086;
  for (let i = 0; i < shown.length;) {
    let j = i;
    while (j + 1 < shown.length && shown[j + 1] - shown[j] <= 3 * gameFrame) ++j;
    if (shown[j] - shown[i] >= 500) stretches.push([shown[i], shown[j]]);
    i = j + 1;
  }
  const inside = (t) => stretches.some(([a, b]) => t >= a && t <= b);
  const motion = stretches.reduce((sum, [a, b]) => sum + (b - a), 0) / 1000;
  const count = (times) => times.filter(inside).length;
  return {
    refreshHz: 1000 / refresh, refreshMs: refresh,
    slowestRefreshMs: sorted[sorted.length - 1],
    span, shown: shown.length, drawn: drawn.length,
    withinRefresh: superseded.filter((e) => e[2] - e[1] < refresh).length,
    lost: superseded.filter((e) => e[2] - e[1] >= refresh).length,
    motion, stretches: stretches.length,
    motionShown: count(shown), motionDrawn: count(drawn),
    motionSuperseded: superseded.filter((e) => inside(e[1])).length,
  };
}

// The browser's first page also waits for its processes to start: a blank
// page takes that, so that both pages measured start alike.
{
  const warm = await browser.newPage();
  await warm.goto(`${url}/blank.html`);
  await warm.close();
}
const game = await measure('index.html?seed=1', async (page) => {
  await page.waitForTimeout(4500);
  await page.keyboard.press('Space');
  await page.waitForTimeout(1000);
  await page.keyboard.press('2');
  await page.waitForTimeout(2000);
});
const plain = await measure('plain.html', (page) => page.waitForTimeout(2000));

const cpu = (r) => Object.values(r.byType).reduce((a, b) => a + b, 0) * 100 / r.elapsed;
console.log('loaded:');
for (const [name, size] of game.files) console.log(`  ${name} ${size} bytes`);
console.log(`  total ${game.bytes} bytes`);
console.log(`first picture: ${game.firstPicture.toFixed(0)} ms after the navigation started ` +
            `(plain page ${plain.firstPicture.toFixed(0)} ms)`);
console.log('start-up (ms after the navigation started):');
for (const [name, from, to] of game.startUp.sort((a, b) => a[2] - b[2]))
  console.log(`  ${name} ${from === to ? '' : `${from.toFixed(0)}-`}${to.toFixed(0)}`);
console.log(`processor use over ${game.elapsed.toFixed(1)} s of a two-player game (percent of one core):`);
for (const [type, s] of Object.entries(game.byType))
  console.log(`  ${type}: ${((100 * s) / game.elapsed).toFixed(1)}%`);
console.log(`  all: ${cpu(game).toFixed(1)}% (plain page ${cpu(plain).toFixed(1)}%, ` +
            `${(cpu(game) / cpu(plain)).toFixed(2)}x)`);
console.log(`audio: ${JSON.stringify(game.audio)}`);
const perSecond = (n, s) => (s > 0 ? n / s : 0).toFixed(1);
for (const [name, r] of [['this page', game], ['the plain page', plain]]) {
  const p = r.pictures;
  console.log(`pictures, ${name}, display refresh ${p.refreshHz.toFixed(1)} Hz ` +
              `(${p.refreshMs.toFixed(1)} ms, slowest ${p.slowestRefreshMs.toFixed(1)} ms):`);
  console.log(`  over ${p.span.toFixed(1)} s: ${p.shown} changed (${perSecond(p.shown, p.span)}/s), ` +
              `${p.drawn} drawn (${perSecond(p.drawn, p.span)}/s), ${p.withinRefresh} superseded ` +
              `within one refresh, ${p.lost} lost (superseded after a refresh that did not draw them)`);
  console.log(`  in motion, ${p.stretches} stretches, ${p.motion.toFixed(1)} s: ` +
              `${perSecond(p.motionShown, p.motion)} changed/s, ${perSecond(p.motionDrawn, p.motion)} ` +
              `drawn/s, ${perSecond(p.motionSuperseded, p.motion)} superseded/s`);
}
const rate = (r) => r.pictures.motionDrawn / r.pictures.motion;
console.log(`pictures drawn a second in motion: ${rate(game).toFixed(1)} (plain page ` +
            `${rate(plain).toFixed(1)}, ${((100 * rate(game)) / rate(plain)).toFixed(1)}%)`);
await browser.close();
server.close();
