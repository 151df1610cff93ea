// Figures of the page in headless Chromium: what it loads, how soon the
// first picture is drawn, and how much processor time the browser takes
// during a two-player rally (all of its processes, in percent of one core).
//   node measure.mjs --site BUILD-WEB [--seconds 20]
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';

import { serve } from './harness.mjs';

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

const { server, url } = await serve(site);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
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
await page.goto(`${url}/index.html?seed=1`);
await page.waitForFunction(() => window.zaxball && window.zaxball.firstPicture !== null);
const firstPicture = await page.evaluate(() => window.zaxball.firstPicture);
await page.waitForTimeout(4500);
await page.keyboard.press('Space');
await page.waitForTimeout(1000);
await page.keyboard.press('2');
await page.waitForTimeout(2000);

const root = Number(fs.readFileSync('/proc/self/stat', 'utf8').split(' ')[0]);
const pids = descendants(root).filter((p) => p !== root);
const start = cpuTimes(pids), t0 = performance.now();
await page.waitForTimeout(seconds * 1000);
const end = cpuTimes(pids), elapsed = (performance.now() - t0) / 1000;
const byType = {};
for (const [pid, e] of end) {
  const s = start.get(pid);
  if (!s) continue;
  byType[e.type] = (byType[e.type] ?? 0) + (e.seconds - s.seconds);
}
const frames = await page.evaluate(() => window.zaxball.frames);
console.log('loaded:');
for (const f of files.values()) if (Array.isArray(f)) console.log(`  ${f[0]} ${f[1]} bytes`);
console.log(`  total ${bytes} bytes`);
console.log(`first picture: ${firstPicture.toFixed(0)} ms after the navigation started`);
console.log(`processor use over ${elapsed.toFixed(1)} s of a rally (percent of one core):`);
let total = 0;
for (const [type, s] of Object.entries(byType)) {
  total += s;
  console.log(`  ${type}: ${((100 * s) / elapsed).toFixed(1)}%`);
}
console.log(`  all: ${((100 * total) / elapsed).toFixed(1)}%`);
console.log(`audio: ${JSON.stringify(await page.evaluate(() => window.zaxball.audio))}`);
console.log(`frames drawn: ${frames}`);
await browser.close();
server.close();
