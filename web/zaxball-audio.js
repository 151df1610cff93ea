// The sound card on the audio thread: the chip's own wasm module renders
// every quantum; port writes arrive from the page stamped with the context
// time at which they are to be heard. Every tenth of a second the loudest
// sample so far is sent back, so that the page can tell sound from silence.
class ZaxballChip extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.wasm);
    const stubs = {};
    for (const imp of WebAssembly.Module.imports(module)) {
      stubs[imp.module] = stubs[imp.module] || {};
      stubs[imp.module][imp.name] = () => 0;
    }
    this.chip = new WebAssembly.Instance(module, stubs).exports;
    if (this.chip._initialize) this.chip._initialize();
    this.handle = this.chip.zchip_new(sampleRate);
    this.peak = 0;
    this.reportedAt = 0;
    this.port.onmessage = (e) => {
      for (const [time, port, value] of e.data) this.chip.zchip_write(this.handle, time, port, value);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const frames = out[0].length;
    const at = this.chip.zchip_render(this.handle, frames, currentTime);
    // The chip rests: the browser's outputs are silence already.
    if (at === 0) return this.report();
    const samples = new Int16Array(this.chip.memory.buffer, at, frames * 2);
    const left = out[0];
    const right = out[1] || out[0];
    for (let i = 0; i < frames; ++i) {
      const l = samples[2 * i], r = samples[2 * i + 1];
      left[i] = l / 32768;
      right[i] = r / 32768;
      const m = Math.max(Math.abs(l), Math.abs(r));
      if (m > this.peak) this.peak = m;
    }
    return this.report();
  }

  report() {
    if (currentTime - this.reportedAt >= 0.1) {
      this.port.postMessage({ peak: this.peak, time: currentTime });
      this.reportedAt = currentTime;
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor('zaxball-chip', ZaxballChip);
