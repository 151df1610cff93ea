// What the page tests need around the browser: the native game's screens
// and demos, a static server for the built page, headless Chromium, PNG
// pictures as RGB.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

// An 8-bit RGB or RGBA PNG, not interlaced (what the game writes), as RGB.
export function readPng(file) {
  const data = fs.readFileSync(file);
  let width = 0, height = 0, channels = 0;
  const idat = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6))
        throw new Error(`${file}: not an 8-bit RGB PNG`);
      channels = body[9] === 2 ? 3 : 4;
    } else if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) rows.copy(rgb, i * 3, i * channels, i * channels + 3);
  return { width, height, rgb };
}

// The native game headless on a script in a game directory of its own.
export function runNative(nativeBuild, gameDir, script, extraArgs = []) {
  const scriptFile = path.join(gameDir, '..', `script-${Date.now()}-${Math.random()}.txt`);
  fs.writeFileSync(scriptFile, script);
  execFileSync(path.join(nativeBuild, 'zaxball'),
    ['--dir', gameDir, '--headless', '--script', scriptFile, ...extraArgs], { stdio: 'inherit' });
}

export function copyGameDir(nativeBuild, to) {
  fs.cpSync(path.join(nativeBuild, 'game'), to, { recursive: true });
  return to;
}

// A static server for the page's directory, plus extra files by name.
export async function serve(siteDir, extra = {}) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const root = path.resolve(siteDir);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://page').pathname).replace(/^\/+/, '');
    const file = path.join(root, path.normalize(name || 'index.html'));
    const body = extra[name] ??
      (file.startsWith(root) && fs.existsSync(file) && fs.statSync(file).isFile()
        ? fs.readFileSync(file) : null);
    if (body === null) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': types[path.extname(name)] || 'application/octet-stream' });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}` };
}

// Debian's Chromium headless (CHROMIUM names another).
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // Chromium's sandbox refuses to run as root.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
}

export function stateValue(report, name) {
  const line = report.split('\n').find((l) => l.startsWith(`${name} `));
  return line === undefined ? undefined : line.slice(name.length + 1);
}
