// What the game's wasm calls in the page; the page script (zaxball-page.js)
// does the work.
mergeInto(LibraryManager.library, {
  zax_wait__deps: ['$Asyncify'],
  zax_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.zaxPage.wait(ms, wakeUp);
    });
  },
  zax_pads: function (out, maxPads) {
    return Module.zaxPage.pads(HEAP32, out >> 2, maxPads);
  },
  zax_show: function (rgba, width, height) {
    Module.zaxPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  zax_port: function (time, port, value) {
    Module.zaxPage.port(time, port, value);
  },
  zax_ended: function (status) {
    Module.zaxPage.ended(status);
  },
  zax_files_in: function () {
    return Module.zaxPage.filesIn() ? 1 : 0;
  },
  // The room server's WebSocket (zaxball-page.js keeps it).
  zax_ws_open: function (url) {
    return Module.zaxPage.socket.open(UTF8ToString(url)) ? 1 : 0;
  },
  zax_ws_send: function (bytes, size) {
    Module.zaxPage.socket.send(HEAPU8.slice(bytes, bytes + size));
  },
  zax_ws_state: function () {
    return Module.zaxPage.socket.state();
  },
  zax_ws_take: function (to, room) {
    const m = Module.zaxPage.socket.take();
    if (m === null) return -1;
    if (m.length <= room) HEAPU8.set(m, to);
    return m.length;
  },
  zax_ws_close: function () {
    Module.zaxPage.socket.close();
  },
  zax_ws_wait__deps: ['$Asyncify'],
  zax_ws_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.zaxPage.socket.wait(ms, wakeUp);
    });
  },
  zax_room_code: function (code) {
    Module.zaxPage.roomCode(UTF8ToString(code));
  },
  zax_net_note: function (text) {
    Module.zaxPage.netNote(UTF8ToString(text));
  },
});
