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
        await this.connect();
      } finally {
        this.opening = false;
      }
    }

    // The bridge refuses the socket when another program holds the device's
    // port: the system would not open it.
    async connect() {
      const socket = new WebSocket(`ws://${location.host}/serial`);
      socket.binaryType = 'arraybuffer';
      await new Promise((resolve, reject) => {
        socket.onopen = resolve;
        socket.onerror = () => reject(new DOMException('Failed to open serial port.',
                                                       'NetworkError'));
      });
      this.socket = socket;
      this.closing = false;
      socket.onmessage = (event) => this.incoming.enqueue(new Uint8Array(event.data));
      socket.onclose = () => {
        if (this.closing) return;
        this.incoming.error(new DOMException('The device has been lost.', 'NetworkError'));
        this.dispatchEvent(new Event('disconnect'));
      };
      this.readable = this.freshReadable();
      this.writable = new WritableStream({
        write: (chunk) => {
          if (socket.readyState !== WebSocket.OPEN)
            throw new DOMException('The device has been lost.', 'NetworkError');
          window.fakeSerialSent?.push(...chunk);
          socket.send(chunk);
        },
        // Resolves once the bridge has taken every byte, as a port's close
        // waits for its bytes to leave.
        close: async () => {
          while (socket.bufferedAmount > 0 && socket.readyState === WebSocket.OPEN)
            await new Promise((resolve) => setTimeout(resolve, 5));
        },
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

  const port = new FakePort();
  window.fakeSerialReadError = (name) => port.readError(name);
  const serial = {
    // A port chosen once stays granted to the page across its reloads.
    requestPort: async (options) => {
      calls.push(['requestPort', options]);
      if (window.fakeSerialChooser === 'cancel')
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
