// The page's quick menu: opened by F1 or the Menu button, drawn over the
// picture (never into the game's screen) in the game's colours, while the
// game's clock stands still. Its settings are kept in localStorage.
'use strict';
(() => {
  const zaxball = window.zaxball;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const storeKey = 'zaxball-quick';
  const steps = 8;

  // The keys a player may choose: what each stands for in the game.
  const actions = [
    ['Player 1 left', 'a'], ['Player 1 right', 'd'], ['Player 1 stop', 's'],
    ['Player 2 left', 'ArrowLeft'], ['Player 2 right', 'ArrowRight'], ['Player 2 stop', 'ArrowDown'],
    ['Pause', 'p'],
  ];
  const hostKeys = [
    ['F1', 'this menu'], ['F12', 'screenshot'], ['Alt+Enter', 'fullscreen'], ['P', 'pause'],
    ['Esc', 'end the game'], ['Pad Start', 'Enter'], ['Pad Back', 'Esc'], ['Pad A', 'pause'],
    ['Pad d-pad', 'left, right, stop'],
  ];

  const settings = { sound: true, volume: steps, square: false, keys: {} };
  try { Object.assign(settings, JSON.parse(localStorage.getItem(storeKey) || '{}')); } catch (e) { /* kept defaults */ }
  if (!Number.isInteger(settings.volume) || settings.volume < 1 || settings.volume > steps) settings.volume = steps;
  if (typeof settings.keys !== 'object' || settings.keys === null) settings.keys = {};

  function apply() {
    // Three dB a step below full.
    zaxball.gain = settings.sound ? 10 ** ((settings.volume - steps) * 3 / 20) : 0;
    if (zaxball.gainNode) zaxball.gainNode.gain.value = zaxball.gain;
    if (zaxball.square !== !!settings.square) { zaxball.square = !!settings.square; zaxball.layout(); }
    const map = {};
    for (const [physical, game] of Object.entries(settings.keys))
      if (typeof physical === 'string' && actions.some((a) => a[1] === game)) map[physical.toLowerCase()] = game;
    zaxball.keyMap = map;
    zaxball.settings = JSON.parse(JSON.stringify(settings));
  }
  function save() {
    try { localStorage.setItem(storeKey, JSON.stringify(settings)); } catch (e) { /* private mode */ }
    apply();
  }
  apply();

  const style = document.createElement('style');
  style.textContent = `
    #quick { position: absolute; inset: 0; display: none; align-items: center; justify-content: center;
             z-index: 5; pointer-events: none; }
    #quick.open { display: flex; }
    #quick .box { pointer-events: auto; background: #0000aa; color: #ffffff; border: 3px double #55ffff;
                  font: bold 14px/1.35 "Courier New", monospace; padding: 6px 10px; min-width: 240px;
                  max-height: 100%; overflow: auto; box-sizing: border-box; }
    #quick h2 { font: inherit; color: #ffff55; margin: 0 0 4px; text-align: center; }
    #quick .item { padding: 1px 4px; cursor: pointer; white-space: pre; }
    #quick .item.on { background: #55ffff; color: #0000aa; }
    #quick .note { color: #aaaaaa; white-space: pre; }`;
  document.head.appendChild(style);
  const root = document.createElement('div');
  root.id = 'quick';
  root.setAttribute('role', 'dialog');
  root.setAttribute('aria-label', 'Quick menu');
  const box = document.createElement('div');
  box.className = 'box';
  root.appendChild(box);
  stage.appendChild(root);
  // Clicks on the menu leave the keyboard with the canvas, where the menu reads it.
  root.addEventListener('mousedown', (e) => e.preventDefault());

  let page = 'main';
  let chosen = 0;
  let waitingFor = null; // an action whose key is being chosen
  let items = [];

  const onOff = (b) => (b ? 'on' : 'off');
  const keyName = (k) => (k === ' ' ? 'Space' : k.length === 1 ? k.toUpperCase() : k);
  function keyFor(game) {
    const found = Object.entries(settings.keys).find(([, g]) => g === game);
    return found ? found[0] : game;
  }

  function pages() {
    if (page === 'keys') {
      return {
        title: 'Keys',
        items: [
          ...actions.map(([name, game]) => ({
            label: `${name.padEnd(15)} ${waitingFor === game ? '...' : keyName(keyFor(game))}`,
            act: () => { waitingFor = game; draw(); },
          })),
          { label: 'Default keys', act: () => { settings.keys = {}; save(); draw(); } },
          { label: 'Back', act: () => show('main') },
        ],
        note: 'Names are typed as they are.',
      };
    }
    if (page === 'host') {
      return {
        title: 'Host keys',
        items: [{ label: 'Back', act: () => show('main') }],
        note: hostKeys.map(([k, what]) => `${k.padEnd(10)} ${what}`).join('\n'),
      };
    }
    return {
      title: 'Zaxball',
      items: [
        { label: 'Resume', act: close },
        { label: `Sound      ${onOff(settings.sound)}`, act: () => { settings.sound = !settings.sound; save(); draw(); } },
        {
          label: `Volume     ${'#'.repeat(settings.volume)}${'.'.repeat(steps - settings.volume)}`,
          act: () => volume(settings.volume === steps ? 1 - steps : 1), left: () => volume(-1), right: () => volume(1),
        },
        { label: 'Fullscreen', act: () => zaxball.toggleFullscreen() },
        { label: `Pixels     ${settings.square ? 'square' : '4:3'}`, act: () => { settings.square = !settings.square; save(); draw(); } },
        { label: 'Keys', act: () => show('keys') },
        { label: 'Host keys', act: () => show('host') },
        { label: 'Save the last game as a demo', act: () => document.getElementById('demo').click() },
        { label: 'Screenshot', act: () => zaxball.screenshot() },
      ],
    };
  }

  function volume(by) {
    settings.volume = Math.max(1, Math.min(steps, settings.volume + by));
    save();
    draw();
  }

  function draw() {
    const p = pages();
    items = p.items;
    chosen = Math.min(chosen, items.length - 1);
    box.replaceChildren();
    const h = document.createElement('h2');
    h.textContent = p.title;
    box.appendChild(h);
    items.forEach((item, i) => {
      const div = document.createElement('div');
      div.className = i === chosen ? 'item on' : 'item';
      div.textContent = item.label;
      div.dataset.index = String(i);
      div.addEventListener('click', (e) => {
        e.stopPropagation();
        chosen = i;
        item.act();
        if (menu.isOpen) canvas.focus();
      });
      box.appendChild(div);
    });
    if (p.note) {
      const n = document.createElement('div');
      n.className = 'note';
      n.textContent = p.note;
      box.appendChild(n);
    }
  }

  function show(name) { page = name; chosen = 0; waitingFor = null; draw(); }

  function open() {
    if (menu.isOpen) return;
    menu.isOpen = true;
    zaxball.hold(true);
    show('main');
    root.classList.add('open');
    canvas.focus();
  }
  function close() {
    if (!menu.isOpen) return;
    menu.isOpen = false;
    waitingFor = null;
    root.classList.remove('open');
    zaxball.hold(false);
    canvas.focus();
  }

  // A key-down on the canvas: true when the menu took it.
  function key(e) {
    if (e.key === 'F1') { if (menu.isOpen) close(); else open(); return true; }
    if (!menu.isOpen) return false;
    if (waitingFor) {
      if (e.key !== 'Escape' && !e.altKey && !e.ctrlKey && !e.metaKey) {
        const physical = e.key.length === 1 ? e.key.toLowerCase() : e.key;
        for (const [k, g] of Object.entries(settings.keys)) if (g === waitingFor || k === physical) delete settings.keys[k];
        if (physical !== waitingFor) settings.keys[physical] = waitingFor;
        save();
      }
      waitingFor = null;
      draw();
      return true;
    }
    const item = items[chosen];
    if (e.key === 'ArrowDown' || e.key === 'Tab') chosen = (chosen + 1) % items.length;
    else if (e.key === 'ArrowUp') chosen = (chosen + items.length - 1) % items.length;
    else if (e.key === 'ArrowLeft' && item.left) item.left();
    else if (e.key === 'ArrowRight' && item.right) item.right();
    else if (e.key === 'Enter' || e.key === ' ') item.act();
    else if (e.key === 'Escape') { if (page === 'main') close(); else show('main'); }
    else return true;
    draw();
    return true;
  }

  const menu = (zaxball.menu = { isOpen: false, open, close, key });
  document.getElementById('menu').addEventListener('click', () => { zaxball.startAudio(); open(); });
})();
