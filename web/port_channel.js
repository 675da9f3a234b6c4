'use strict';
// The glue between the core's serial link (src/web/serial_link_web.cpp) and
// the browser's Web Serial port the user chose. Every wait here is bounded,
// as the core's own waits are: a read by its window, a write and a close by
// the stall limit the core passes.

// Bluetooth's Serial Port Profile (service class 0x1101), in full.
const kSerialPortServiceClass = '00001101-0000-1000-8000-00805f9b34fb';
// USB serial adaptors by maker: FTDI, Prolific, Silicon Labs, WCH, and the
// USB communications class's common makers (Microchip, ST).
const kUsbSerialVendors = [0x0403, 0x067b, 0x10c4, 0x1a86, 0x04d8, 0x0483];

// What the browser's chooser offers first: the device's own Bluetooth link,
// and USB serial adaptors for a cable. The Serial Port Profile needs no
// allowing: only other Bluetooth services do. Any other port is a choice the
// user makes from the chooser that shows them all.
const kPortRequest = {
  filters: [{bluetoothServiceClassId: kSerialPortServiceClass},
            ...kUsbSerialVendors.map((usbVendorId) => ({usbVendorId}))],
};


// Time for the line's pace and for every bound of a wait. A hidden tab's
// own timers wake about once a second, which would stretch an upload several
// times over when the user turns to another tab: the time comes from a
// worker, whose timers keep running. Where no worker starts, the page's own
// timers stand in, so that every wait still ends.
class WaitClock {
  constructor(script) {
    this.waiting = new Map();  // request id -> its resolve
    this.lastId = 0;
    try {
      this.worker = new Worker(script);
      this.worker.addEventListener('message', (event) => this.wake(event.data));
      this.worker.addEventListener('error', () => this.withoutWorker());
    } catch (error) {
      this.worker = null;
    }
  }

  // Resolves after `ms`.
  pause(ms) {
    return new Promise((resolve) => {
      if (!this.worker) {
        setTimeout(resolve, ms);
        return;
      }
      const id = ++this.lastId;
      this.waiting.set(id, resolve);
      this.worker.postMessage({id, ms});
    });
  }

  wake(id) {
    const resolve = this.waiting.get(id);
    this.waiting.delete(id);
    if (resolve) resolve();
  }

  // A worker that failed to load answers nothing: what waits on it is
  // woken, a little early, rather than never.
  withoutWorker() {
    this.worker = null;
    for (const resolve of this.waiting.values()) resolve();
    this.waiting.clear();
  }
}

const waitClock = new WaitClock('timer_worker.js');

// How an open stands, as src/web/serial_link_web.cpp reads it.
const kOpenState = {pending: 0, opened: 1, heldElsewhere: 2, failed: 3};

// Resolves with `fallback` when `promise` has not settled within `ms`.
function within(promise, ms, fallback) {
  return Promise.race([promise, waitClock.pause(ms).then(() => fallback)]);
}

class PortChannel {
  constructor() {
    this.port = null;
    this.lost = false;
    this.reader = null;
    this.writer = null;
    this.received = [];  // chunks not yet read, oldest first
    this.receivedBytes = 0;
    this.wake = null;  // resolves a waiting read when bytes arrive or the port goes
    this.opening = null;  // the open under way: resolves with its kOpenState
    // Per port, an open given up on: settled once the port is closed again.
    this.abandoned = new WeakMap();
  }

  // The port the next open uses; the page names it in the port list.
  use(port) {
    if (this.port === port) return;
    this.port = port;
    // A port chosen before and gone since is no concern of the one in use.
    port.addEventListener('disconnect', () => {
      if (this.port === port) this.markLost();
    });
  }

  isBluetooth() {
    return Boolean(this.port && this.port.getInfo().bluetoothServiceClassId);
  }

  markLost() {
    this.lost = true;
    this.notify();
  }

  notify() {
    if (this.wake) this.wake();
    this.wake = null;
  }

  // Starts opening the port 115200 8N1 without flow control; the core waits
  // for it in bounded steps (awaitOpen), and gives up on it (abandonOpen).
  startOpen(baud) {
    this.lost = false;
    this.received = [];
    this.receivedBytes = 0;
    const port = this.port;
    if (!port) {
      this.opening = Promise.resolve(kOpenState.failed);
      return;
    }
    // An open given up on earlier holds the port until it has settled.
    const before = this.abandoned.get(port) ?? Promise.resolve();
    this.opening = before.then(() => port.open(
        {baudRate: baud, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none'}))
        .then(() => kOpenState.opened, (error) => {
          console.error(error);
          // The port is open already (another tab's, or this page's own) or
          // the system would not open it: held by someone else.
          return ['InvalidStateError', 'NetworkError'].includes(error?.name)
              ? kOpenState.heldElsewhere : kOpenState.failed;
        });
  }

  // How the open stands after waiting at most `waitMs` for it.
  async awaitOpen(waitMs) {
    const state = await within(this.opening, waitMs, kOpenState.pending);
    if (state !== kOpenState.opened) return state;
    this.opening = null;
    // DTR and RTS held low on a serial line. Over Bluetooth they travel to
    // the device as its "not ready" modem status, so there they are left.
    if (!this.isBluetooth()) {
      await this.port.setSignals({dataTerminalReady: false, requestToSend: false})
          .catch(() => {});
    }
    this.writer = this.port.writable.getWriter();
    this.reader = this.port.readable.getReader();
    this.pump(this.reader);
    return state;
  }

  // The open is no longer waited for: once it settles, an opened port is
  // closed again, and the next open waits for that.
  abandonOpen() {
    const {opening, port} = this;
    this.opening = null;
    if (!opening || !port) return;
    const abandoned = opening.then((state) => {
      if (state === kOpenState.opened) return port.close().catch(() => {});
    });
    this.abandoned.set(port, abandoned);
    abandoned.then(() => {
      if (this.abandoned.get(port) === abandoned) this.abandoned.delete(port);
    });
  }

  // Takes in what the port delivers until it is closed. A break, a framing
  // or parity error or an overrun ends only the stream it came on: the port
  // then gives a new one, and its lost bytes are the core's concern as any
  // lost bytes are. The device has gone when the stream ends while open, on
  // a NetworkError, or when the port has no stream left to give.
  async pump(reader) {
    for (;;) {
      try {
        for (;;) {
          const {value, done} = await reader.read();
          if (done) break;
          this.received.push(value);
          this.receivedBytes += value.length;
          this.notify();
        }
      } catch (error) {
        if (this.reader !== reader) return;  // closed meanwhile
        if (error?.name !== 'NetworkError' && this.port.readable) {
          reader.releaseLock();
          reader = this.reader = this.port.readable.getReader();
          continue;
        }
      }
      if (this.reader === reader) this.markLost();
      return;
    }
  }

  // Up to `size` bytes: as soon as that many have arrived, else what came
  // within `windowMs`, possibly nothing.
  async read(size, windowMs) {
    const deadline = performance.now() + windowMs;
    while (this.receivedBytes < size && !this.lost) {
      const left = deadline - performance.now();
      if (left <= 0) break;
      await within(new Promise((resolve) => { this.wake = resolve; }), left);
    }
    const out = new Uint8Array(Math.min(size, this.receivedBytes));
    let filled = 0;
    while (filled < out.length) {
      const chunk = this.received[0];
      const take = Math.min(chunk.length, out.length - filled);
      out.set(chunk.subarray(0, take), filled);
      filled += take;
      if (take === chunk.length) this.received.shift();
      else this.received[0] = chunk.subarray(take);
    }
    this.receivedBytes -= filled;
    return out;
  }

  // The bytes the port took: all of them, or 0 when it took none within
  // `stallMs` or failed.
  async write(bytes, stallMs) {
    if (!this.writer || this.lost) return 0;
    try {
      return await within(this.writer.write(bytes).then(() => bytes.length), stallMs, 0);
    } catch (error) {
      this.markLost();
      return 0;
    }
  }

  // For a page that is going away and cannot wait: `bytes` handed to the
  // port where it still takes them, behind what it already holds.
  writeNow(bytes) {
    if (this.writer && !this.lost) this.writer.write(bytes).catch(() => {});
  }

  // The pace's waits: the core's writer waits for the line here.
  pause(ms) {
    return waitClock.pause(ms);
  }

  // Lets what was written leave (at most `drainMs`), then closes the port.
  async close(drainMs) {
    const {reader, writer} = this;
    this.reader = null;
    this.writer = null;
    if (writer) {
      if (!this.lost) await within(writer.close().catch(() => {}), drainMs);
      writer.releaseLock();
    }
    if (reader) {
      await within(reader.cancel().catch(() => {}), drainMs);
      reader.releaseLock();
    }
    await within(this.port.close().catch(() => {}), drainMs);
    this.notify();
  }
}
