'use strict';
// The test harness's stand-in for navigator.serial, put into the page before
// its own scripts run; never shipped. Its one port speaks through a WebSocket
// to the test server's bridge, which holds the simulated device's
// pseudo-terminal open while the port is: an open here is an open of the
// device's port, a close a close, and the device going away ends the socket.
(() => {
  const kSerialPortServiceClass = '00001101-0000-1000-8000-00805f9b34fb';
  // What the page asked of the port, for the tests to look at.
  const calls = [];
  window.fakeSerialCalls = calls;
  // The bytes the page writes, from when a test makes this an array.
  window.fakeSerialSent = null;
  // While true, an open waits, as a Bluetooth port's does while its device
  // is out of reach, until fakeSerialReleaseOpen() lets it go on.
  window.fakeSerialHangOpen = false;
  let releaseOpen = null;
  const released = () => new Promise((resolve) => { releaseOpen = resolve; });
  window.fakeSerialReleaseOpen = () => {
    window.fakeSerialHangOpen = false;
    releaseOpen?.();
  };
  // 'cancel' closes the chooser without a choice, as a user may or as it is
  // closed when it has no port to offer.
  window.fakeSerialChooser = 'choose';

  class FakePort extends EventTarget {
    constructor() {
      super();
      this.socket = null;
      this.readable = null;
      this.writable = null;
    }

    // The device's own Bluetooth link, unless a test makes it a USB adaptor.
    getInfo() {
      return window.fakeSerialInfo ?? {bluetoothServiceClassId: kSerialPortServiceClass};
    }

    async open(options) {
      calls.push(['open', options]);
      if (this.socket) throw new DOMException('The port is already open.', 'InvalidStateError');
      if (this.opening)
        throw new DOMException('A call to open() is already in progress.', 'InvalidStateError');
      this.opening = true;
      try {
        if (window.fakeSerialHangOpen) await released();
        await this.connect(options);
      } finally {
        this.opening = false;
      }
    }

    // The bridge refuses the socket when another program holds the device's
    // port: the system would not open it.
    async connect(options) {
      const socket = new WebSocket(`ws://${location.host}/serial`);
      socket.binaryType = 'arraybuffer';
      await new Promise((resolve, reject) => {
        socket.onopen = resolve;
        socket.onerror = () => reject(new DOMException('Failed to open serial port.',
                                                       'NetworkError'));
      });
      this.socket = socket;
      this.closing = false;
      // The port's buffer: bytes written that the bridge has not yet put
      // into the device's port. The bridge tells, in a text message, each
      // time it has put a chunk there; the device's bytes come as binary.
      let held = 0;
      let waiting = [];  // checks of writes and a close waiting for room
      const untilHeld = (limit) => new Promise((resolve) => {
        const check = () => {
          const done = held <= limit || socket.readyState !== WebSocket.OPEN;
          if (done) resolve();
          return done;
        };
        if (!check()) waiting.push(check);
      });
      const recheck = () => { waiting = waiting.filter((check) => !check()); };
      socket.onmessage = (event) => {
        if (typeof event.data === 'string') {
          held -= Number(event.data);
          recheck();
        } else {
          this.incoming.enqueue(new Uint8Array(event.data));
        }
      };
      socket.onclose = () => {
        recheck();
        if (this.closing) return;
        this.incoming.error(new DOMException('The device has been lost.', 'NetworkError'));
        this.dispatchEvent(new Event('disconnect'));
      };
      this.readable = this.freshReadable();
      // A chunk is taken once it fits in the buffer beside what waits there,
      // as Chromium's port takes it: a device that takes nothing holds the
      // writer up, and no timer of the page's is involved.
      const bufferSize = options.bufferSize ?? 255;
      this.writable = new WritableStream({
        write: async (chunk) => {
          await untilHeld(Math.max(bufferSize - chunk.length, 0));
          if (socket.readyState !== WebSocket.OPEN)
            throw new DOMException('The device has been lost.', 'NetworkError');
          window.fakeSerialSent?.push(...chunk);
          held += chunk.length;
          socket.send(chunk);
        },
        // Resolves once the bridge has put every byte into the device's
        // port, as a port's close waits for its bytes to leave.
        close: () => untilHeld(0),
      });
    }

    // A stream whose chunks are what the socket brings from now on.
    freshReadable() {
      return new ReadableStream({start: (controller) => { this.incoming = controller; }});
    }

    // A line error that is not fatal, as a port reports one: the stream it
    // came on ends with it, what that stream held unread is lost, and the
    // port gives a new stream for what comes next.
    readError(name) {
      this.incoming.error(new DOMException('A line error was detected.', name));
      this.readable = this.freshReadable();
    }

    async setSignals(signals) {
      calls.push(['setSignals', signals]);
    }

    // Resolves once the bridge has let go of the device's port.
    async close() {
      calls.push(['close']);
      const socket = this.socket;
      this.socket = null;
      this.readable = null;
      this.writable = null;
      if (!socket || socket.readyState === WebSocket.CLOSED) return;
      this.closing = true;
      const closed = new Promise((resolve) => socket.addEventListener('close', resolve));
      socket.close();
      await closed;
    }
  }

  // Whether the browser's chooser lists the port, as Chromium decides: a
  // Bluetooth port of a service other than the Serial Port Profile only when
  // the page allows that service, and with filters only a port one of them
  // matches, by every ID the filter names.
  function offered(info, {filters, allowedBluetoothServiceClassIds = []} = {}) {
    const service = info.bluetoothServiceClassId;
    if (service && service !== kSerialPortServiceClass &&
        !allowedBluetoothServiceClassIds.includes(service))
      return false;
    return !filters || filters.some((filter) => Object.keys(filter).every(
        (key) => info[key] !== undefined && info[key] === filter[key]));
  }

  const port = new FakePort();
  window.fakeSerialReadError = (name) => port.readError(name);
  const serial = {
    // A chooser that lists nothing is closed by the user without a choice.
    // A port chosen once stays granted to the page across its reloads.
    requestPort: async (options) => {
      calls.push(['requestPort', options]);
      if (window.fakeSerialChooser === 'cancel' || !offered(port.getInfo(), options))
        throw new DOMException('No port selected by the user.', 'NotFoundError');
      localStorage.setItem('fakeSerialGranted', 'yes');
      return port;
    },
    getPorts: async () => (localStorage.getItem('fakeSerialGranted') ? [port] : []),
    addEventListener() {},
    removeEventListener() {},
  };
  Object.defineProperty(Navigator.prototype, 'serial', {get: () => serial, configurable: true});
})();
