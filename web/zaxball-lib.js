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
});
