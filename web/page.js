'use strict';
// The page: the main dialog built from the core's description of it (the
// same one both desktop windows are built from), the files the user gives,
// and the browser's port chooser. Everything the buttons do is the core's.

// Texts of the page's own, beyond the dialog's.
const kText = {
  noSerial: 'This browser cannot reach serial ports: use Chrome or Edge 89 or later on a ' +
      'computer, Chrome 138 or later on Android, or Firefox 151 or later.',
  stop: 'Stop',
  databaseChosen: (name, size) => `${name}: ${size} bytes.`,
  databaseMissing: (name) => `${name} not chosen.`,
  wavesComplete: (count) => `All ${count} wave files chosen.`,
  wavesMissing: (names) => `Wave files still missing: ${names.join(', ')}.`,
  dumpLink: (name) => `Save ${name}`,
  bluetoothPort: 'Bluetooth serial port',
  usbPort: (vendor, product) => `USB serial ${hex4(vendor)}:${hex4(product)}`,
  serialPort: 'Serial port',
};

// The dialog's controls that the page handles itself rather than the core.
const kPortListId = 1022;
const kOpenPortId = 1014;
const kExitId = 2;
const kDumpId = 1007;
const kProgressId = 1100;

function hex4(value) {
  return (value ?? 0).toString(16).padStart(4, '0');
}

function portLabel(port) {
  const info = port.getInfo();
  if (info.bluetoothServiceClassId) return kText.bluetoothPort;
  if (info.usbVendorId !== undefined) return kText.usbPort(info.usbVendorId, info.usbProductId);
  return kText.serialPort;
}

// A control's box in dialog units, as CSS lengths of the page's unit.
function place(element, control) {
  element.style.left = `calc(var(--du) * ${control.x})`;
  element.style.top = `calc(var(--du) * ${control.y})`;
  if (control.w) element.style.width = `calc(var(--du) * ${control.w})`;
  if (control.h) element.style.height = `calc(var(--du) * ${control.h})`;
}

function makeControl(control) {
  let element;
  switch (control.kind) {
    case 'list':
      element = document.createElement('select');
      element.append(new Option('', ''));
      break;
    case 'button':
    case 'default':
    case 'cancel':
      element = document.createElement('button');
      element.type = 'button';
      element.textContent = control.text;
      break;
    case 'icon':
      element = document.createElement('img');
      element.src = 'kvupdate-32.png';
      element.alt = '';
      break;
    case 'progress':
      element = document.createElement('div');
      element.append(document.createElement('progress'), document.createElement('span'));
      element.querySelector('progress').max = 100;
      element.hidden = true;
      break;
    default:
      element = document.createElement('div');
      element.textContent = control.text;
  }
  element.classList.add('control', control.kind);
  element.disabled = !control.enabled;
  place(element, control);
  return element;
}

// Builds a dialog's controls into `host`; the single-column layout of a
// narrow screen takes them from top to bottom, left to right.
function buildDialog(host, dialog, idPrefix) {
  host.style.setProperty('--width', dialog.width);
  host.style.setProperty('--height', dialog.height);
  const byPosition = [...dialog.controls].sort((a, b) => a.y - b.y || a.x - b.x);
  const controls = new Map();
  for (const control of dialog.controls) {
    const element = makeControl(control);
    element.style.order = byPosition.indexOf(control);
    if (control.id >= 0) {
      element.id = `${idPrefix}${control.id}`;
      controls.set(control.id, element);
    }
    host.append(element);
  }
  return controls;
}

class Page {
  constructor(module, description) {
    this.module = module;
    this.description = description;
    this.busy = false;
    this.dumpUrl = null;
    document.title = description.main.caption;
    this.controls = buildDialog(document.getElementById('dialog'), description.main, 'c');
    this.buildAbout();
    this.wireButtons();
    this.wireFiles();
    this.showFiles();
  }

  // Called by the core (src/web/web_app.cpp).
  fieldText(id, text) {
    const element = this.controls.get(id);
    if (element) element.textContent = text;
  }

  enabled(id, enabled) {
    const element = this.controls.get(id);
    if (element) element.disabled = !enabled;
  }

  // Resolves once the user has closed the box.
  message(text, caption) {
    const box = document.getElementById('message');
    document.getElementById('message-text').textContent = text;
    const captionLine = document.getElementById('message-caption');
    captionLine.textContent = caption ?? '';
    captionLine.hidden = caption === null;
    return new Promise((resolve) => {
      box.addEventListener('close', () => resolve(), {once: true});
      box.showModal();
    });
  }

  progress(shown, percent, text) {
    const bar = this.controls.get(kProgressId);
    bar.hidden = !shown;
    bar.querySelector('progress').value = percent;
    bar.querySelector('span').textContent = text;
  }

  wireButtons() {
    for (const [id, element] of this.controls) {
      if (element.tagName !== 'BUTTON') continue;
      element.addEventListener('click', () => {
        if (id === kExitId) this.exit();
        else if (id === kOpenPortId) this.openPort();
        else this.press(id);
      });
    }
    const stop = document.getElementById('stop');
    stop.textContent = kText.stop;
    stop.addEventListener('click', () => this.askStop());
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && this.busy) this.askStop();
    });
  }

  // The browser's chooser needs the click itself, so it comes before the core
  // runs: the port list then shows the chosen port, and "Open COM Port" opens it.
  async openPort() {
    if (this.busy) return;
    let port;
    try {
      port = await navigator.serial.requestPort(kPortRequest);
    } catch (error) {
      return;  // the chooser was closed without a choice
    }
    this.module.portChannel.use(port);
    const label = portLabel(port);
    const list = this.controls.get(kPortListId);
    list.replaceChildren(new Option(label, label, true, true));
    this.module.ccall('kvweb_choose_port', null, ['string'], [label]);
    await this.press(kOpenPortId);
  }

  async press(id) {
    if (this.busy) return;
    this.setBusy(true);
    this.hideDump();
    const succeeded = await this.module.ccall('kvweb_press', 'number', ['number'], [id],
                                              {async: true});
    this.setBusy(false);
    if (succeeded && id === kDumpId) this.offerDump();
    this.showFiles();
  }

  setBusy(busy) {
    this.busy = busy;
    document.getElementById('stop').hidden = !busy;
  }

  // As the windows do: a command that runs is asked to stop, not cut off.
  askStop() {
    // Called straight, not through ccall: ccall made while a command is
    // suspended would take the command's own completion for its own.
    if (!this.busy) return;
    const question = this.module.UTF8ToString(this.module._kvweb_stop_question());
    if (question && window.confirm(question)) this.module._kvweb_stop();
  }

  exit() {
    if (this.busy) {
      this.askStop();
      return;
    }
    window.close();
  }

  buildAbout() {
    const about = this.description.about;
    const box = document.getElementById('about');
    document.getElementById('about-caption').textContent = about.caption;
    buildDialog(document.getElementById('about-body'), about, 'about-c');
    box.querySelector('button').addEventListener('click', () => box.close());
    const open = document.getElementById('about-open');
    // The menu entry's text, less its keyboard mark, which a page has no use for.
    open.textContent = this.description.aboutMenu.replace('&', '');
    open.addEventListener('click', () => box.showModal());
  }

  // Files go into the core's folder under their own names; a folder's files too.
  wireFiles() {
    const take = async (files) => {
      const {FS} = this.module;
      const wanted = new Set([this.description.database, ...this.description.waves]);
      for (const file of files) {
        if (!wanted.has(file.name)) continue;
        FS.writeFile(`${this.description.folder}/${file.name}`,
                     new Uint8Array(await file.arrayBuffer()));
      }
      this.showFiles();
    };
    for (const id of ['file-input', 'folder-input']) {
      const input = document.getElementById(id);
      input.addEventListener('change', () => take([...input.files]));
    }
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      take([...event.dataTransfer.files]);
    });
  }

  chosen(name) {
    try {
      return this.module.FS.stat(`${this.description.folder}/${name}`);
    } catch (error) {
      return null;
    }
  }

  showFiles() {
    const {database, waves} = this.description;
    const databaseFile = this.chosen(database);
    const missing = waves.filter((name) => !this.chosen(name));
    const lines = [databaseFile ? kText.databaseChosen(database, databaseFile.size)
                                : kText.databaseMissing(database),
                   missing.length ? kText.wavesMissing(missing)
                                  : kText.wavesComplete(waves.length)];
    document.getElementById('file-state').textContent = lines.join('\n');
  }

  hideDump() {
    document.getElementById('dump-state').hidden = true;
    if (this.dumpUrl) URL.revokeObjectURL(this.dumpUrl);
    this.dumpUrl = null;
  }

  offerDump() {
    const {folder, dump} = this.description;
    const bytes = this.module.FS.readFile(`${folder}/${dump}`);
    this.dumpUrl = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
    const link = document.getElementById('dump-link');
    link.href = this.dumpUrl;
    link.download = dump;
    link.textContent = kText.dumpLink(dump);
    document.getElementById('dump-verdict').textContent =
        this.module.UTF8ToString(this.module.ccall('kvweb_dump_verdict', 'number'));
    document.getElementById('dump-state').hidden = false;
  }
}

async function start() {
  if (!('serial' in navigator)) {
    const line = document.getElementById('no-serial');
    line.textContent = kText.noSerial;
    line.hidden = false;
  }
  const module = await createKvUpdate();
  module.portChannel = new PortChannel();
  const description = JSON.parse(module.UTF8ToString(module.ccall('kvweb_description', 'number')));
  module.page = new Page(module, description);
  document.body.classList.add('ready');
  performance.mark('kvupdate-ready');
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('offline.js').catch(() => {});
}

start();
