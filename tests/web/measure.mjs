// Figures of the page in headless Chromium: what it loads, how soon the
// first picture is drawn, how much processor time the browser takes during
// a two-player rally (all of its processes, in percent of one core) and how
// many pictures it draws a second, each against a plain page measured in the
// same run: a canvas of the same size showing a changing 320 x 200 picture
// 70 times a second, the least a page of this game could do.
//   node measure.mjs --site BUILD-WEB [--seconds 20]
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { launchBrowser, serve } from './harness.mjs';

const { values: opts } = parseArgs({
  options: { site: { type: 'string' }, seconds: { type: 'string' } }, strict: false,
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
window.zaxball = { frames: 0, shown: 0, firstPicture: null };
let fresh = false, n = 0;
setInterval(() => {
  const px = image.data;
  for (let i = 0; i < px.length; i += 4) {
    px[i] = (i + n) & 255; px[i + 1] = n & 255; px[i + 2] = 64; px[i + 3] = 255;
  }
  n++; fresh = true; window.zaxball.shown++;
}, 1000 / 70);
function draw() {
  if (fresh) {
    fresh = false;
    sctx.putImageData(image, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(source, 0, 0, canvas.width, canvas.height);
    window.zaxball.frames++;
    if (window.zaxball.firstPicture === null) window.zaxball.firstPicture = performance.now();
  }
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
</script></body></html>`;

const { server, url } = await serve(site, {
  'plain.html': plainPage, 'blank.html': '<!DOCTYPE html><html><body></body></html>',
});

const browser = await launchBrowser();
// Loads a page, readies it, and measures it over `seconds`.
async function measure(address, ready) {
  const page = await browser.newPage();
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
  await page.goto(`${url}/${address}`);
  await page.waitForFunction(() => window.zaxball && window.zaxball.firstPicture !== null,
                             null, { timeout: 60000 });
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
  const counts = () => page.evaluate(() => [window.zaxball.frames, window.zaxball.shown]);
  const [frames0, shown0] = await counts();
  const start = cpuTimes(pids), t0 = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const end = cpuTimes(pids), elapsed = (performance.now() - t0) / 1000;
  const [frames1, shown1] = await counts();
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
    drawnPerSecond: (frames1 - frames0) / elapsed, shownPerSecond: (shown1 - shown0) / elapsed,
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
console.log(`processor use over ${game.elapsed.toFixed(1)} s of a rally (percent of one core):`);
for (const [type, s] of Object.entries(game.byType))
  console.log(`  ${type}: ${((100 * s) / game.elapsed).toFixed(1)}%`);
console.log(`  all: ${cpu(game).toFixed(1)}% (plain page ${cpu(plain).toFixed(1)}%, ` +
            `${(cpu(game) / cpu(plain)).toFixed(2)}x)`);
console.log(`audio: ${JSON.stringify(game.audio)}`);
console.log(`pictures a second: ${game.drawnPerSecond.toFixed(1)} drawn of ` +
            `${game.shownPerSecond.toFixed(1)} the game showed (plain page ` +
            `${plain.drawnPerSecond.toFixed(1)} drawn of ${plain.shownPerSecond.toFixed(1)}, ` +
            `${((100 * game.drawnPerSecond) / plain.drawnPerSecond).toFixed(0)}%)`);
await browser.close();
server.close();
