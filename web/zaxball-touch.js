// Touch play: on a touch screen, each player's left, stop and right zones
// beside the picture, the menu's digits, P, Esc and the quick menu, and a
// tap on the picture for "any key". Every touch point is followed on its
// own, so two players can share a tablet; a finger slid onto another zone
// presses that zone's key. The keys go into the game as the keyboard's do.
'use strict';
(() => {
  const zaxball = window.zaxball;
  const touchScreen = new URLSearchParams(location.search).get('touch') === '1' ||
    navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  if (!touchScreen) return;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const style = document.createElement('style');
  style.textContent = `
    body.touch #playfield { flex: 1; display: flex; flex-direction: column; min-height: 0; }
    body.touch #playfield:fullscreen { background: #000; width: 100%; height: 100%; }
    body.touch .side { display: flex; flex-direction: column; gap: 4px; padding: 4px; }
    body.touch .row { display: flex; gap: 4px; flex: 1; }
    body.touch .zone { flex: 1; min-height: 44px; display: flex; align-items: center; justify-content: center;
      background: #0000aa; color: #fff; border: 1px solid #55ffff; font: bold 18px "Courier New", monospace;
      touch-action: none; user-select: none; -webkit-user-select: none; border-radius: 6px; }
    body.touch .zone.down { background: #55ffff; color: #0000aa; }
    body.touch .zone.move { min-height: 64px; }
    body.touch .label { color: #aaa; font: 12px sans-serif; text-align: center; }
    body.touch #stage, body.touch #screen { touch-action: none; }
    body.touch #typing { position: absolute; left: 0; bottom: 0; width: 1px; height: 1px; opacity: 0;
      border: 0; padding: 0; font-size: 16px; }
    @media (orientation: landscape) {
      body.touch #playfield { flex-direction: row; }
      body.touch .side { width: 20%; max-width: 200px; justify-content: space-between; }
      body.touch #bar { display: none; }
    }`;
  document.head.appendChild(style);
  document.body.classList.add('touch');

  // Player 2's paddle is at the top: its zones come first (above the picture,
  // or left of it); player 1's come after it.
  const play = document.createElement('div');
  play.id = 'playfield';
  stage.replaceWith(play);
  const zones = new Map();
  function zone(label, key, extra = '') {
    const z = document.createElement('div');
    z.className = `zone ${extra}`;
    z.textContent = label;
    z.dataset.key = key;
    zones.set(z, key);
    return z;
  }
  function row(...children) {
    const r = document.createElement('div');
    r.className = 'row';
    r.append(...children);
    return r;
  }
  function text(t) {
    const d = document.createElement('div');
    d.className = 'label';
    d.textContent = t;
    return d;
  }
  const menuZone = zone('Menu', 'menu');
  const first = document.createElement('div');
  first.className = 'side';
  first.id = 'touch-2';
  first.append(row(zone('1', '1'), zone('2', '2'), zone('3', '3')),
    text('Player 2 (top)'),
    row(zone('◀', 'ArrowLeft', 'move'), zone('■', 'ArrowDown', 'move'), zone('▶', 'ArrowRight', 'move')));
  const second = document.createElement('div');
  second.className = 'side';
  second.id = 'touch-1';
  second.append(row(zone('4', '4'), zone('5', '5'), zone('6', '6')),
    text('Player 1 (bottom)'),
    row(zone('◀', 'a', 'move'), zone('■', 's', 'move'), zone('▶', 'd', 'move')),
    row(zone('P', 'p'), zone('Esc', 'Escape'), menuZone));
  play.append(first, stage, second);

  // Names are typed on the system keyboard, through an input kept out of
  // sight and focused while the game reads a name.
  const typing = document.createElement('input');
  typing.id = 'typing';
  typing.setAttribute('autocapitalize', 'characters');
  typing.setAttribute('autocomplete', 'off');
  typing.setAttribute('aria-label', 'Type the name');
  stage.appendChild(typing);
  typing.addEventListener('input', () => {
    for (const ch of typing.value) zaxball.press(ch);
    typing.value = '';
  });
  typing.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === 'Backspace' || e.key === 'Escape') {
      e.preventDefault();
      zaxball.press(e.key);
    }
  });
  let reading = false;
  function watchReading() {
    const now = zaxball.started && !zaxball.ended && zaxball.readingText();
    if (now !== reading) {
      reading = now;
      if (now) typing.focus();
      else if (document.activeElement === typing) { typing.blur(); canvas.focus(); }
    }
    requestAnimationFrame(watchReading);
  }
  requestAnimationFrame(watchReading);

  function pressZone(z) {
    const key = zones.get(z);
    if (key === 'menu') {
      if (zaxball.menu.isOpen) zaxball.menu.close();
      else zaxball.menu.open();
      return;
    }
    if (zaxball.menu.isOpen) return;
    zaxball.press(key);
  }

  // Each touch point: the zone it is on.
  const points = new Map();
  const zoneAt = (x, y) => {
    const el = document.elementFromPoint(x, y);
    const z = el && el.closest ? el.closest('.zone') : null;
    return z && zones.has(z) ? z : null;
  };
  function mark() {
    const held = new Set(points.values());
    for (const z of zones.keys()) z.classList.toggle('down', held.has(z));
  }
  play.addEventListener('pointerdown', (e) => {
    // The AudioContext may start only inside a user's gesture.
    zaxball.startAudio();
    const z = zoneAt(e.clientX, e.clientY);
    if (z) {
      e.preventDefault();
      points.set(e.pointerId, z);
      pressZone(z);
      mark();
      return;
    }
    if (e.target === canvas && e.pointerType !== 'mouse' && !zaxball.menu.isOpen) {
      e.preventDefault();
      if (reading) typing.focus();
      else zaxball.press(' ');
    }
  });
  play.addEventListener('pointermove', (e) => {
    if (!points.has(e.pointerId)) return;
    const z = zoneAt(e.clientX, e.clientY);
    if (z && z !== points.get(e.pointerId) && z.classList.contains('move')) {
      points.set(e.pointerId, z);
      pressZone(z);
      mark();
    }
  });
  const lift = (e) => { if (points.delete(e.pointerId)) mark(); };
  play.addEventListener('pointerup', lift);
  play.addEventListener('pointercancel', lift);
  // No page scrolling, zooming or long-press menus under the players' thumbs.
  play.addEventListener('touchstart', (e) => {
    if (e.target !== typing && !e.target.closest('#quick')) e.preventDefault();
  }, { passive: false });
  play.addEventListener('contextmenu', (e) => e.preventDefault());
  zaxball.touch = { points };
  window.dispatchEvent(new Event('resize'));
})();
