// The page around the game: the canvas, keys and pads, sound, the saved
// files and the buttons. The game's wasm calls the functions of `page`
// (through zaxball-lib.js) from inside its waits.
'use strict';
(() => {
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const statusLine = document.getElementById('status');
  const params = new URLSearchParams(location.search);
  const page = {};
  // What a test or a curious player can look at from the console. Of the
  // pictures the game changed (shown), `frames` were drawn and `superseded`
  // replaced before a refresh came; a measuring tool that sets `trace` to
  // an array gets the time of each.
  const zaxball = (window.zaxball = {
    started: false, ended: false, status: null, endState: null, frames: 0, shown: 0, superseded: 0,
    trace: null, firstPicture: null, audioPeak: 0, audio: null,
    gain: 1, gainNode: null, square: false, keyMap: {},
  });
  // What the touch controls and the quick menu use.
  Object.assign(zaxball, {
    press: (key) => press(key), startAudio: () => startAudio(), layout: () => layout(),
    screenshot: () => screenshot(), toggleFullscreen: () => toggleFullscreen(),
    download: (blob, name) => download(blob, name), say: (text) => say(text),
    readingText: () => zaxball.started && !zaxball.ended && Module._zax_reading_text() === 1,
    hold: (on) => { if (zaxball.started && !zaxball.ended) Module._zax_hold(on ? 1 : 0); },
  });
  const say = (text) => { statusLine.textContent = text; };
  // Marks of the start-up, for measuring tools (performance.getEntriesByType).
  const mark = (name) => { if (performance.mark) performance.mark(`zaxball-${name}`); };
  mark('page');

  // ---- Waits: a timer for a quarter of a millisecond or more, below that
  // a message, which the browser delivers at once. Timers count whole
  // milliseconds and cut the fraction off, so they are rounded up: rounded
  // down, the rest of each wait would be spent yielding in a loop. Timers set
  // by a timer's callback, five deep, wait at least 4 ms: each timer is set
  // from a message's callback instead.
  const channel = new MessageChannel();
  const woken = [];
  channel.port1.onmessage = () => {
    const [ms, wake] = woken.shift() ?? [0, null];
    if (ms >= 0.25) setTimeout(wake, Math.ceil(ms));
    else if (wake) wake();
  };
  page.wait = (ms, wake) => {
    // The game starts before its files are in; a wait until then ends
    // when they are (see putFiles).
    if (!filesIn) { whenFilesIn.push(wake); return; }
    woken.push([ms, wake]);
    channel.port2.postMessage(0);
  };
  page.filesIn = () => filesIn;

  // ---- The picture: the latest screen the game showed, drawn at the
  // display's refresh. Columns are whole multiples of 320 device pixels;
  // rows are repeated to the next whole number of pixels and the browser
  // scales them down to 1.2 times the column width (smoothly, so that every
  // row looks equally tall), as the window does; at 5, 10... times there is
  // nothing to smooth.
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d');
  const screenContext = canvas.getContext('2d');
  let image = null;
  // A picture shown and not drawn yet. Each refresh draws the latest: one
  // shown before it and not drawn was superseded within that refresh (the
  // game runs at 70 Hz, faster than a 60 Hz display). Holding it back for
  // the next refresh instead would put every later picture a refresh late.
  let fresh = false;
  let freshAt = 0;
  // The canvas changed size: the picture is drawn again.
  let redraw = false;
  let factor = 1;
  // Refreshes are asked for while pictures come, and a few after the last:
  // a page that skips asking for one refresh gets the next only a refresh
  // later, so asking anew for each picture drew a third of a rally's
  // pictures a refresh late, superseded by then. Menus and pauses, which
  // change nothing for many refreshes, stop asking.
  let drawing = false;
  let idleRefreshes = 0;
  const keepAsking = 8;

  page.show = (rgba, width, height) => {
    const now = performance.now();
    if (fresh) {
      zaxball.superseded++;
      if (zaxball.trace) zaxball.trace.push(['superseded', freshAt, now]);
    }
    if (!image || image.width !== width || image.height !== height) {
      image = new ImageData(width, height);
      source.width = width;
      source.height = height;
      layout();
    }
    image.data.set(rgba);
    fresh = true;
    freshAt = now;
    if (zaxball.trace) zaxball.trace.push(['shown', now]);
    if (zaxball.shown++ === 0) mark('shown');
    // The first picture goes to the canvas at once: the next refresh shows
    // it either way, and under load the page's first refresh callback can
    // come well after that refresh.
    if (zaxball.firstPicture === null) paint(now);
    if (!drawing) { drawing = true; requestAnimationFrame(draw); }
  };

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const w = stage.clientWidth * dpr, h = stage.clientHeight * dpr;
    const tall = zaxball.square ? 200 : 240; // 4:3, or the screen's own square pixels
    factor = Math.max(1, Math.floor(Math.min(w / 320, h / tall)));
    // The screen's pixels repeated to whole numbers of device pixels (320 x
    // 200, or 640 x 400 for the text screen), then fitted to the picture.
    const sw = image ? image.width : 320, sh = image ? image.height : 200;
    canvas.width = sw * Math.ceil((320 * factor) / sw - 1e-9);
    canvas.height = sh * Math.ceil((tall * factor) / sh - 1e-9);
    canvas.style.width = `${(320 * factor) / dpr}px`;
    canvas.style.height = `${(tall * factor) / dpr}px`;
    const exact = canvas.width === 320 * factor && canvas.height === tall * factor;
    canvas.style.imageRendering = exact ? 'pixelated' : 'auto';
    redraw = image !== null;
    if (redraw && !drawing) { drawing = true; requestAnimationFrame(draw); }
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  function draw(refresh) {
    if (!fresh && !redraw) {
      if (++idleRefreshes < keepAsking) requestAnimationFrame(draw);
      else drawing = false;
      return;
    }
    idleRefreshes = 0;
    requestAnimationFrame(draw);
    paint(refresh);
  }

  function paint(refresh) {
    redraw = false;
    sourceContext.putImageData(image, 0, 0);
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(source, 0, 0, canvas.width, canvas.height);
    if (!fresh) return;
    fresh = false;
    zaxball.frames++;
    if (zaxball.trace) zaxball.trace.push(['drawn', performance.now(), refresh]);
    if (zaxball.firstPicture === null) {
      zaxball.firstPicture = performance.now();
      setTimeout(fetchChip, 0);
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    // On a touch screen the controls go fullscreen with the picture.
    else (document.getElementById('playfield') || stage).requestFullscreen()
      .catch(() => say('Fullscreen is not allowed here.'));
    canvas.focus();
  }

  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  function screenshot() {
    if (!image) return;
    const n = Number(localStorage.getItem('zaxball-shots') || 0) + 1;
    localStorage.setItem('zaxball-shots', String(n));
    const shot = document.createElement('canvas');
    shot.width = image.width;
    shot.height = image.height;
    shot.getContext('2d').putImageData(image, 0, 0);
    shot.toBlob((blob) => download(blob, `zaxball-${String(n).padStart(4, '0')}.png`), 'image/png');
  }

  let keyBuffer = 0;
  // The screen last shown, as RGB.
  Object.defineProperty(zaxball, 'frame', {
    get() {
      if (!image) return null;
      const rgb = new Uint8Array(image.width * image.height * 3);
      for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
        rgb[i] = image.data[j]; rgb[i + 1] = image.data[j + 1]; rgb[i + 2] = image.data[j + 2];
      }
      return { width: image.width, height: image.height, rgb };
    },
  });

  // ---- Keys: only while the canvas has the focus, and only the keys the
  // game takes; everything else stays the browser's.
  // A key as the browser names it, into the game's key queue: the keyboard,
  // the touch controls and the quick menu's keys all come this way.
  function press(key, modifiers = 0) {
    if (!zaxball.started || zaxball.ended) return 0;
    // Called directly: ccall would take the game's sleep for this call's.
    if (!keyBuffer) keyBuffer = Module._malloc(64);
    Module.stringToUTF8(key, keyBuffer, 64);
    return Module._zax_key(keyBuffer, modifiers);
  }
  canvas.addEventListener('keydown', (e) => {
    startAudio();
    if (zaxball.menu && zaxball.menu.key(e)) { e.preventDefault(); return; }
    if (!zaxball.started || zaxball.ended) return;
    const modifiers = (e.altKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.metaKey ? 4 : 0);
    // Chosen keys stand for the game's own, except while it reads a name.
    const mapped = !modifiers && !zaxball.readingText() && zaxball.keyMap[e.key.toLowerCase()];
    const used = press(mapped || e.key, modifiers);
    if (used === 0) return;
    e.preventDefault();
    if (used === 2) toggleFullscreen();
    if (used === 3) screenshot();
  });
  stage.addEventListener('pointerdown', () => { startAudio(); canvas.focus(); });

  // ---- Gamepads, polled by the game's host: index, d-pad left, right,
  // down, start, back, A, stick x and y. Browsers show a pad only once it
  // has been used, and say so with an event; polling from then on spares
  // the start-up the first call to getGamepads, which starts the browser's
  // own polling of the devices.
  let padsShown = false;
  window.addEventListener('gamepadconnected', () => { padsShown = true; });
  page.pads = (heap, at, maxPads) => {
    const pads = padsShown && navigator.getGamepads ? navigator.getGamepads() : [];
    let n = 0;
    for (const p of pads) {
      if (!p || !p.connected || n >= maxPads) continue;
      const button = (i) => (p.buttons[i] && p.buttons[i].pressed ? 1 : 0);
      const axis = (i) => Math.round(Math.max(-1, Math.min(1, p.axes[i] || 0)) * 32767);
      heap.set([p.index, button(14), button(15), button(13), button(9), button(8), button(0),
                axis(0), axis(1)], at + 9 * n);
      n++;
    }
    return n;
  };

  // ---- Sound: the chip runs in an audio worklet, started by the first key
  // or click (browsers allow sound only after one). Each port write is
  // stamped with the context time at which it is to be played: the current
  // render position plus the context's own processing latency and one
  // quantum, the least that keeps it ahead of the audio thread.
  // The chip's module is fetched once the first picture is out (or at the
  // first key, if that comes sooner): nothing before it needs the sound.
  let chipModule = null;
  const fetchChip = () => {
    if (!chipModule) {
      chipModule = fetch('zaxball-chip.wasm').then((r) => r.arrayBuffer());
      chipModule.catch(() => {}); // a failure is told when the sound starts
    }
    return chipModule;
  };
  let audio = null;
  let audioStarting = false;
  let writes = [];
  let flushing = false;
  let seenTime = -1, seenAt = 0;

  async function startAudio() {
    if (audioStarting || !window.AudioContext) return;
    audioStarting = true;
    const ctx = new AudioContext({ latencyHint: 'interactive' });
    try {
      await ctx.audioWorklet.addModule('zaxball-audio.js');
      const node = new AudioWorkletNode(ctx, 'zaxball-chip', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
        processorOptions: { wasm: await fetchChip() },
      });
      node.port.onmessage = (e) => { zaxball.audioPeak = Math.max(zaxball.audioPeak, e.data.peak); };
      const gain = ctx.createGain();
      gain.gain.value = zaxball.gain;
      node.connect(gain).connect(ctx.destination);
      zaxball.gainNode = gain;
      await ctx.resume();
      const quantum = 128 / ctx.sampleRate;
      audio = { ctx, node, quantum, lead: (ctx.baseLatency || 0.01) + quantum };
      zaxball.audio = {
        rate: ctx.sampleRate, baseLatency: ctx.baseLatency, outputLatency: ctx.outputLatency,
        lead: audio.lead,
      };
    } catch (err) {
      console.error('zaxball: no sound:', err);
      say('No sound in this browser.');
    }
  }

  function renderPosition() {
    // currentTime moves a quantum (or a device block) at a time; between
    // its steps the page's clock fills in.
    const t = audio.ctx.currentTime, now = performance.now();
    if (t !== seenTime) { seenTime = t; seenAt = now; }
    return t + Math.min((now - seenAt) / 1000, audio.quantum);
  }

  page.port = (time, port, value) => {
    if (!audio) return;
    writes.push([renderPosition() + audio.lead, port, value]);
    if (!flushing) {
      flushing = true;
      queueMicrotask(() => { audio.node.port.postMessage(writes); writes = []; flushing = false; });
    }
  };

  // ---- Files: the game's directory is /game, packed into the build. The
  // high score table, the settings and added levels are kept in IndexedDB:
  // put back before the game starts, saved whenever they change.
  const kept = (name) => /^(highs\.dat|settings\.cfg)$/i.test(name) || /\.zxb$/i.test(name);
  const known = new Map();
  let db = null;
  let filesIn = false;
  const whenFilesIn = [];

  function storedFiles() {
    return new Promise((resolve) => {
      if (!db) { resolve([]); return; }
      const files = [];
      const req = db.transaction('files').objectStore('files').openCursor();
      req.onsuccess = () => {
        const cursor = req.result;
        if (!cursor) { resolve(files); return; }
        files.push([cursor.key, cursor.value]);
        cursor.continue();
      };
      req.onerror = () => resolve(files);
    });
  }

  function store(name, data) {
    if (db) db.transaction('files', 'readwrite').objectStore('files').put(data, name);
  }

  function gameFiles() {
    return FS.readdir('/game').filter((n) => n !== '.' && n !== '..' && kept(n));
  }

  function saveChanged() {
    if (!zaxball.started || !filesIn) return;
    for (const name of gameFiles()) {
      const mtime = FS.stat(`/game/${name}`).mtime.getTime();
      if (known.get(name) === mtime) continue;
      known.set(name, mtime);
      store(name, FS.readFile(`/game/${name}`));
    }
  }
  setInterval(saveChanged, 500);
  window.addEventListener('pagehide', saveChanged);

  function addLevel(file) {
    const name = file.name.replace(/[^A-Za-z0-9_.-]/g, '');
    if (!/\.zxb$/i.test(name) || name.length < 5) { say(`${file.name} is not a .zxb level file.`); return; }
    if (file.size > 65536) { say(`${file.name} is too big for a level.`); return; }
    file.arrayBuffer().then((buffer) => {
      FS.writeFile(`/game/${name}`, new Uint8Array(buffer));
      saveChanged();
      const level = name.slice(0, -4);
      say(`Level ${level} added: choose 3 in the menu and type ${level}.`);
      canvas.focus();
    });
  }

  function playDemo(file) {
    file.text().then((text) => {
      sessionStorage.setItem('zaxball-demo', text);
      location.search = '?play=session';
    });
  }

  document.getElementById('level').addEventListener('change', (e) => {
    for (const f of e.target.files) addLevel(f);
    e.target.value = '';
  });
  document.getElementById('play').addEventListener('change', (e) => {
    if (e.target.files[0]) playDemo(e.target.files[0]);
  });
  document.getElementById('forget').addEventListener('click', () => {
    if (!confirm('Forget the high scores, settings and levels saved in this browser?')) return;
    zaxball.started = false; // nothing more is saved
    if (db) db.close();
    const req = indexedDB.deleteDatabase('zaxball');
    req.onsuccess = req.onerror = req.onblocked = () => location.reload();
  });
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('shot').addEventListener('click', () => { screenshot(); canvas.focus(); });
  document.getElementById('demo').addEventListener('click', () => {
    canvas.focus();
    try {
      download(new Blob([FS.readFile('/tmp/session.demo')]), 'zaxball.demo');
    } catch (err) {
      say('No demo is being recorded.');
    }
  });
  stage.addEventListener('dragover', (e) => { e.preventDefault(); stage.classList.add('drop'); });
  stage.addEventListener('dragleave', () => stage.classList.remove('drop'));
  stage.addEventListener('drop', (e) => {
    e.preventDefault();
    stage.classList.remove('drop');
    for (const f of e.dataTransfer.files) {
      if (/\.zxb$/i.test(f.name)) addLevel(f);
      else playDemo(f);
    }
  });

  // ---- Online: a room server over a WebSocket. The game creates, joins
  // or watches the room the address says (?room=new, ?room=CODE,
  // ?watch=CODE, and ?server=ws://HOST:PORT when it is not this site's
  // host at the server's default port); the page keeps the socket, queues
  // what arrives and wakes the game's wait for it.
  const defaultServer = () =>
    `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.hostname || 'localhost'}:7391`;
  const server = params.get('server') || defaultServer();
  const online = params.get('watch') ? 'watch' : params.get('room') ? 'room' : null;
  page.socket = (() => {
    let ws = null, state = 0, timer = 0, wake = null;
    const queue = [];
    const poke = () => {
      if (!wake) return;
      const w = wake;
      wake = null;
      clearTimeout(timer);
      w();
    };
    return {
      open(address) {
        if (!/^wss?:\/\/[^/]/i.test(address)) return false;
        try { ws = new WebSocket(address, 'zaxball-room'); } catch (err) { return false; }
        ws.binaryType = 'arraybuffer';
        ws.onopen = () => { state = 1; poke(); };
        ws.onmessage = (e) => {
          if (e.data instanceof ArrayBuffer) queue.push(new Uint8Array(e.data));
          poke();
        };
        ws.onclose = ws.onerror = () => { state = 2; poke(); };
        return true;
      },
      send(bytes) { if (ws && state === 1) ws.send(bytes); },
      state: () => state,
      take: () => (queue.length > 0 ? queue.shift() : null),
      close() { if (ws && state !== 2) ws.close(1000); },
      wait(ms, w) { wake = w; timer = setTimeout(poke, Math.max(0, ms)); },
    };
  })();
  const roomLine = document.getElementById('room');
  const watchLink = (code) => {
    const q = new URLSearchParams({ watch: code });
    if (params.get('server')) q.set('server', params.get('server'));
    return `${location.origin}${location.pathname}?${q}`;
  };
  page.roomCode = (code) => {
    zaxball.roomCode = code;
    roomLine.textContent = `Room ${code}: give the other player this code. Spectators: `;
    const a = document.createElement('a');
    a.href = watchLink(code);
    a.textContent = 'watch link';
    roomLine.appendChild(a);
  };
  // The end of a match, or a wait for the other player, which the page
  // stops saying once nothing has been waited for a second.
  let matchEnd = '', noteTimer = 0, beforeNote = null;
  page.netNote = (text) => {
    if (/^The match is over/.test(text)) { matchEnd = text; say(text); return; }
    if (beforeNote === null) beforeNote = statusLine.textContent;
    say(text);
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => {
      if (statusLine.textContent === text) say(beforeNote);
      beforeNote = null;
    }, 1000);
  };
  const onlineForm = document.getElementById('online-form');
  document.getElementById('online').addEventListener('click', () => {
    onlineForm.hidden = !onlineForm.hidden;
    if (!onlineForm.hidden) document.getElementById('online-code').focus();
  });
  const goOnline = (key, value) => {
    const q = new URLSearchParams({ [key]: value });
    const typed = document.getElementById('online-server').value.trim();
    if (typed && typed !== defaultServer()) q.set('server', typed);
    location.search = `?${q}`;
  };
  document.getElementById('online-server').value = server;
  document.getElementById('online-create').addEventListener('click', () => goOnline('room', 'new'));
  document.getElementById('online-join').addEventListener('click', () => {
    const code = document.getElementById('online-code').value.trim();
    if (code) goOnline('room', code); else say('Type the room code the other player was given.');
  });
  document.getElementById('online-watch').addEventListener('click', () => {
    const code = document.getElementById('online-code').value.trim();
    if (code) goOnline('watch', code); else say('Type the code of the room to watch.');
  });

  // ---- Start and end.
  let lastError = '';
  const demoName = params.get('play') === 'session' ? 'the demo' : params.get('play');
  page.ended = (status) => {
    zaxball.ended = true;
    zaxball.status = status;
    try { zaxball.endState = new TextDecoder().decode(FS.readFile('/tmp/end-state.txt')); } catch (e) { /* not asked for */ }
    saveChanged();
    const why = status && lastError
      ? `: ${lastError.replace(/^zaxball: /, '').replace('/tmp/play.demo', demoName)}` : '';
    const mend = status === 1 ? ' A saved file may be damaged: "Forget saved files" brings back the packed ones.' : '';
    if (matchEnd) say(`${matchEnd}. Reload the page to play again.`);
    else say(`The game has ended${why}. Reload the page to play again.${mend}`);
  };

  async function demoToPlay() {
    const play = params.get('play');
    if (!play) return null;
    if (play === 'session') return sessionStorage.getItem('zaxball-demo');
    const response = await fetch(play);
    if (!response.ok) throw new Error(`cannot load the demo ${play}`);
    return response.text();
  }

  // The packed game directory (a line listing each file's name and size,
  // then their bytes), then the saved files over it. Asked for once the game
  // can start: before, it would only take the processor from the module
  // and the scripts.
  async function putFiles() {
    const response = await fetch('zaxball.data');
    if (!response.ok) throw new Error(`zaxball.data: ${response.status} ${response.statusText}`);
    const [data, saved] = await Promise.all([response.arrayBuffer(), stored]);
    const bytes = new Uint8Array(data);
    const end = bytes.indexOf(10);
    const list = end > 0 ? JSON.parse(new TextDecoder().decode(bytes.subarray(0, end))) : null;
    if (!Array.isArray(list)) throw new Error('the game\'s data is damaged');
    let at = end + 1;
    for (const [name, size] of list) {
      if (!/^[A-Za-z0-9_.-]+$/.test(name) || !(size >= 0) || at + size > bytes.length)
        throw new Error('the game\'s data is damaged');
      FS.writeFile(`/game/${name}`, bytes.subarray(at, at + size));
      at += size;
    }
    for (const [name, file] of saved) FS.writeFile(`/game/${name}`, file);
    for (const name of gameFiles()) known.set(name, FS.stat(`/game/${name}`).mtime.getTime());
    filesIn = true;
    mark('files');
    for (const wake of whenFilesIn.splice(0)) wake();
  }

  async function boot() {
    mark('runtime');
    try {
      FS.mkdir('/game');
      const files = putFiles();
      files.catch((err) => {
        say(`The game cannot start: ${err.message}`);
        console.error(err);
      });
      // A match compares the game's files with the other side's before its
      // first wait. Otherwise the game reads none before its first wait
      // (the delay calibration), which the files' arrival then ends.
      if (online) await files;
      const args = ['--dir', '/game'];
      if (params.get('seed') !== null) args.push('--seed', params.get('seed'));
      const demo = online ? null : await demoToPlay();
      if (online) {
        args.push('--online', server, '--end-state', '/tmp/end-state.txt');
        if (online === 'watch') args.push('--watch', params.get('watch'));
        else if (params.get('room') === 'new') args.push('--create');
        else args.push('--room', params.get('room'));
        if (online !== 'watch') args.push('--record', '/tmp/session.demo');
        // A fixed delay in key reads instead of the measured one (?delay=N).
        if (/^([1-9]|[1-5][0-9]|60)$/.test(params.get('delay') || '')) args.push('--net-delay', params.get('delay'));
        say(online === 'watch' ? 'Joining the room as a spectator...' : 'Reaching the room server...');
      } else if (demo !== null) {
        FS.writeFile('/tmp/play.demo', demo);
        args.push('--play', '/tmp/play.demo', '--end-state', '/tmp/end-state.txt');
        say('Playing a demo.');
      } else {
        args.push('--record', '/tmp/session.demo');
        say('Click the game or press a key; the keys are the PC\'s.');
      }
      layout();
      canvas.focus();
      zaxball.started = true;
      zaxball.state = () => Module.UTF8ToString(Module._zax_state());
      mark('main');
      Module.callMain(args);
    } catch (err) {
      say(`The game cannot start: ${err.message}`);
      console.error(err);
    }
  }

  // The saved files and the module, from the page's head on (the game's
  // script would start the module only once it runs itself).
  const stored = (window.zaxballStore ?? Promise.resolve(null))
    .then((opened) => { db = opened; return storedFiles(); });
  // The page's head starts compiling the module.
  const compiled = window.zaxballModule ?? Promise.reject(new Error('no module'));
  compiled.catch(() => {}); // a failure is handled where the module is needed
  async function instantiate(imports) {
    try {
      const module = await compiled;
      mark('compiled');
      const instance = await WebAssembly.instantiate(module, imports);
      mark('instantiated');
      return [instance, module];
    } catch (err) { // served as something other than application/wasm
      const bytes = await (await fetch('zaxball.wasm')).arrayBuffer();
      const { instance, module } = await WebAssembly.instantiate(bytes, imports);
      return [instance, module];
    }
  }

  window.Module = {
    zaxPage: page,
    instantiateWasm: (imports, receive) => {
      instantiate(imports).then(([instance, module]) => receive(instance, module), (err) => {
        say(`The game cannot start: ${err.message}`);
        console.error(err);
      });
      return {};
    },
    onRuntimeInitialized: boot,
    print: (text) => console.log(text),
    printErr: (text) => {
      lastError = text;
      console.error(text);
      // In a match the game's own lines say what goes on.
      if (online && zaxball.started && !zaxball.ended) say(text.replace(/^zaxball: /, ''));
    },
  };
  const script = document.createElement('script');
  script.src = 'zaxball.js';
  document.body.appendChild(script);
})();
