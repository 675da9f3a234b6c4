'use strict';
// The page: the main dialog built from the core's description of it (the
// same one both desktop windows are built from), the files the user gives,
// and the browser's port chooser. Everything the buttons do is the core's.

// The core's texts, by name (its description's `texts`), once it has started.
let kText = {};

// A template of the core's with each {} in turn replaced by the next value.
function fill(template, ...values) {
  let next = 0;
  return template.replace(/\{\}/g, () => String(values[next++]));
}

function hex4(value) {
  return (value ?? 0).toString(16).padStart(4, '0');
}

// Leaving mid-command leaves the device in update mode: the browser asks first.
function askBeforeLeaving(event) {
  event.preventDefault();
  event.returnValue = '';
}

function portLabel(port) {
  const info = port.getInfo();
  if (info.bluetoothServiceClassId) return kText.kindBluetooth;
  if (info.usbVendorId !== undefined) {
    return fill(kText.usbPort, hex4(info.usbVendorId), hex4(info.usbProductId));
  }
  return kText.otherPort;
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
  if (control.lang) element.lang = control.lang;
  element.classList.add('control', control.kind);
  element.disabled = !control.enabled;
  place(element, control);
  return element;
}

// Controls whose tops are this close (in dialog units, about a line of text)
// stand in one row.
const kRowSpan = 8;

// The controls as the eye reads them: row by row from the top, each row from
// the left. The keyboard and a screen reader go in this order, and the
// single-column layout of a narrow screen stacks them in it.
function inReadingOrder(controls) {
  const byTop = [...controls].sort((a, b) => a.y - b.y);
  const rowTop = new Map();
  let top = -Infinity;
  for (const control of byTop) {
    if (control.y - top > kRowSpan) top = control.y;
    rowTop.set(control, top);
  }
  return byTop.sort((a, b) => rowTop.get(a) - rowTop.get(b) || a.x - b.x);
}

// Builds a dialog's controls into `host`, in reading order.
function buildDialog(host, dialog, idPrefix) {
  host.style.setProperty('--width', dialog.width);
  host.style.setProperty('--height', dialog.height);
  const controls = new Map();
  for (const control of inReadingOrder(dialog.controls)) {
    const element = makeControl(control);
    if (control.id >= 0) {
      element.id = `${idPrefix}${control.id}`;
      controls.set(control.id, element);
    }
    host.append(element);
  }
  return controls;
}

// The kinds of control whose text the core sets. A list's entries and the
// bar's parts are the page's own.
const kTextKinds = new Set(['button', 'default', 'cancel', 'text', 'sunken']);

class Page {
  constructor(module, description) {
    this.module = module;
    this.description = description;
    this.ids = description.pageControls;
    this.busy = false;
    this.grantedPort = null;  // found granted when the page loaded, not yet opened
    this.dumpUrl = null;
    this.messages = [];  // boxes waiting for the one shown, oldest first
    this.focusAfterBox = null;
    document.title = description.main.caption;
    this.controls = buildDialog(document.getElementById('dialog'), description.main, 'c');
    this.textControls = new Set(description.main.controls.filter((c) => kTextKinds.has(c.kind))
                                    .map((c) => c.id));
    this.nameControls();
    this.buildAbout();
    this.wireButtons();
    this.wireMessages();
    this.wireFiles();
    this.wireLeaving();
    this.showFiles();
  }

  // Names for a screen reader where the dialog shows none; the status line
  // is read out as it changes.
  nameControls() {
    this.controls.get(this.ids.portList).setAttribute('aria-label', kText.portListName);
    this.controls.get(this.ids.progress).querySelector('progress')
        .setAttribute('aria-label', kText.progressName);
    this.controls.get(this.ids.status).setAttribute('role', 'status');
  }

  // The window as the core shows it (src/web/page_view.cpp).
  showText(id, text) {
    if (this.textControls.has(id)) this.controls.get(id).textContent = text;
  }

  showEnabled(id, enabled) {
    const element = this.controls.get(id);
    if (element) element.disabled = !enabled;
    // The other way to choose the port is open when choosing one is.
    if (id === this.ids.openPort) this.allPorts().disabled = !enabled;
  }

  showProgress(shown, percent, text) {
    const bar = this.controls.get(this.ids.progress);
    bar.hidden = !shown;
    bar.querySelector('progress').value = percent;
    bar.querySelector('span').textContent = text;
  }

  // Stop shows while a command runs, and leaving the page asks first. The
  // status line is not read out meanwhile: a page count many times a second
  // would drown everything else. Its last word is read once the command has
  // ended; the bar tells how far it has got.
  showBusy(busy) {
    this.busy = busy;
    document.getElementById('stop').hidden = !busy;
    document.body.classList.toggle('busy', busy);
    this.controls.get(this.ids.status).setAttribute('aria-busy', String(busy));
    if (busy) window.addEventListener('beforeunload', askBeforeLeaving);
    else window.removeEventListener('beforeunload', askBeforeLeaving);
  }

  // One box at a time: a box that comes while another is up waits for it.
  showMessage(text, caption) {
    this.messages.push({text, caption});
    if (!this.messageBox().open) this.nextMessage();
  }

  // A box that leaves the page running: the command reads and writes on
  // while the user makes up their mind. The core names the answer that has
  // the keyboard (No); Esc answers No.
  askToStop(question, caption, stopIsDefault) {
    document.getElementById('stop-question-caption').textContent = caption;
    document.getElementById('stop-question-text').textContent = question;
    this.stopQuestion().showModal();
    document.getElementById(stopIsDefault ? 'stop-yes' : 'stop-no').focus();
  }

  // The command ended first: closed as No, so its outcome's box comes after.
  dismissStopQuestion() {
    this.answerStop(false);
  }

  // The answer reaches the core as the box closes, not a turn later: the
  // next Esc or EXIT may already ask again.
  answerStop(stop) {
    const box = this.stopQuestion();
    if (!box.open) return;
    box.close();
    this.module._kvweb_stop_answered(stop ? 1 : 0);
  }

  // Behind an open box the controls take no focus: it waits for the box.
  focus(id) {
    if (this.messageBox().open) this.focusAfterBox = id;
    else this.controls.get(id)?.focus();
  }

  selectPortRow(row) {
    this.controls.get(this.ids.portList).selectedIndex = row;
  }

  // Scripts may close only a window a script opened (an installed app's is
  // one); a tab the user opened stays, and `refused` says so.
  closeWindow(refused) {
    window.close();
    if (!window.closed) this.showMessage(refused, null);
  }

  // The dump stays offered until the next one replaces it: it is nowhere
  // else until the user saves it.
  offerDump(verdict) {
    const {folder, dump} = this.description;
    const bytes = this.module.FS.readFile(`${folder}/${dump}`);
    if (this.dumpUrl) URL.revokeObjectURL(this.dumpUrl);
    this.dumpUrl = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
    const link = document.getElementById('dump-link');
    link.href = this.dumpUrl;
    link.download = dump;
    link.textContent = fill(kText.saveDump, dump);
    document.getElementById('dump-verdict').textContent = verdict;
    document.getElementById('dump-state').hidden = false;
  }

  // A page left mid-command cannot wait for the command to end: the device
  // gets its exit token now, so that it is not left in update mode.
  wireLeaving() {
    const exitToken = new Uint8Array(this.description.exitToken);
    window.addEventListener('pagehide', () => {
      if (this.busy) this.module.portChannel.writeNow(exitToken);
    });
  }

  // A port the browser granted the page before (a reload, a visit earlier)
  // is the list's row at once, so the user need not pick it again.
  async offerGrantedPort() {
    const [port] = await navigator.serial.getPorts();
    if (!port || this.module.portChannel.port) return;
    this.grantedPort = port;
    this.usePort(port);
  }

  usePort(port) {
    this.module.portChannel.use(port);
    const label = portLabel(port);
    this.controls.get(this.ids.portList).replaceChildren(new Option(label, label, true, true));
    this.module.ccall('kvweb_choose_port', null, ['string'], [label]);
  }

  // What the user does goes to the core, which decides what it means.
  wireButtons() {
    for (const [id, element] of this.controls) {
      if (element.tagName !== 'BUTTON') continue;
      element.addEventListener('click', () => {
        if (id === this.ids.openPort) this.openPort();
        else this.press(id);
      });
    }
    const allPorts = this.allPorts();
    allPorts.textContent = kText.allPortsButton;
    allPorts.disabled = this.controls.get(this.ids.openPort).disabled;
    allPorts.addEventListener('click', () => this.openPort({all: true}));
    const stop = document.getElementById('stop');
    stop.textContent = kText.stopButton;
    stop.addEventListener('click', () => this.module._kvweb_close_requested());
    // Only while a command runs: on an idle window Esc closes it, and on a
    // page Esc is how a visitor leaves a box or full screen. The Esc that
    // asks is spent on asking: left to the browser, it would go on to close
    // the question it has just opened, as an answer of No.
    document.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !this.busy || document.querySelector('dialog[open]')) return;
      event.preventDefault();
      this.module._kvweb_close_requested();
    });
  }

  // A command suspends the core until it has ended. A press meanwhile starts
  // none (EXIT asks to stop it), and is called straight: ccall made while a
  // command is suspended would take the command's own completion for its own.
  press(id) {
    if (this.busy) this.module._kvweb_press(id);
    else this.module.ccall('kvweb_press', null, ['number'], [id], {async: true});
  }

  // The browser's chooser needs the click itself, so it comes before the core
  // opens the port: the port list then names the chosen port. The port the
  // page found granted is opened the first time without asking. The chooser
  // lists the device's kinds of port first; once that one is closed without
  // a choice (the port is not among them: an adaptor of another maker, a
  // port without USB or Bluetooth IDs), the page offers one with them all.
  async openPort({all = false} = {}) {
    let port = all ? null : this.grantedPort;
    this.grantedPort = null;
    if (!port) {
      try {
        port = await navigator.serial.requestPort(all ? {} : kPortRequest);
      } catch (error) {
        // Closed without a choice, or with none to offer.
        if (!all && error?.name === 'NotFoundError') this.offerAllPorts();
        this.module.ccall('kvweb_port_not_chosen');
        return;
      }
    }
    this.usePort(port);
    this.press(this.ids.openPort);
  }

  messageBox() {
    return document.getElementById('message');
  }

  allPorts() {
    return document.getElementById('all-ports');
  }

  // Right under the dialog, and in view, where the user looks after the chooser.
  offerAllPorts() {
    const offer = document.getElementById('port-offer');
    offer.hidden = false;
    offer.scrollIntoView({block: 'nearest'});
  }

  stopQuestion() {
    return document.getElementById('stop-question');
  }

  wireMessages() {
    this.messageBox().addEventListener('close', () => this.nextMessage());
    document.getElementById('stop-yes').addEventListener('click', () => this.answerStop(true));
    document.getElementById('stop-no').addEventListener('click', () => this.answerStop(false));
    // Esc answers No.
    this.stopQuestion().addEventListener('cancel', (event) => {
      event.preventDefault();
      this.answerStop(false);
    });
  }

  // The next box waiting; once none is, the focus the core asked for meanwhile.
  nextMessage() {
    const next = this.messages.shift();
    if (!next) {
      if (this.focusAfterBox !== null) this.controls.get(this.focusAfterBox)?.focus();
      this.focusAfterBox = null;
      return;
    }
    document.getElementById('message-text').textContent = next.text;
    const captionLine = document.getElementById('message-caption');
    captionLine.textContent = next.caption ?? '';
    captionLine.hidden = next.caption === null;
    this.messageBox().showModal();
  }

  buildAbout() {
    const about = this.description.about;
    const box = document.getElementById('about');
    const caption = document.getElementById('about-caption');
    caption.textContent = about.caption;
    if (about.lang) caption.lang = about.lang;
    buildDialog(document.getElementById('about-body'), about, 'about-c');
    box.querySelector('button').addEventListener('click', () => box.close());
    const open = document.getElementById('about-open');
    // The menu entry's text, less its keyboard mark, which a page has no use for.
    const menu = this.description.aboutMenu;
    open.textContent = menu.text.replace('&', '');
    if (menu.lang) open.lang = menu.lang;
    open.addEventListener('click', () => box.showModal());
  }

  // Files go into the core's folder under the names the device takes, as
  // the core matches them; a folder's files too.
  wireFiles() {
    const take = async (files) => {
      const {FS} = this.module;
      for (const file of files) {
        const name = this.module.ccall('kvweb_input_name', 'string', ['string'], [file.name]);
        if (!name) continue;
        FS.writeFile(`${this.description.folder}/${name}`,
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
    const lines = [databaseFile ? fill(kText.fileChosen, database, databaseFile.size)
                                : fill(kText.fileNotChosen, database),
                   missing.length ? fill(kText.wavesMissing, missing.join(', '))
                                  : fill(kText.allWavesChosen, waves.length)];
    document.getElementById('file-state').textContent = lines.join('\n');
  }
}

async function start() {
  const module = await createKvUpdate();
  module.portChannel = new PortChannel();
  const description = JSON.parse(module.UTF8ToString(module.ccall('kvweb_description', 'number')));
  kText = description.texts;
  if (!('serial' in navigator)) {
    const line = document.getElementById('no-serial');
    line.textContent = kText.noSerialInBrowser;
    line.hidden = false;
  }
  module.page = new Page(module, description);
  module.ccall('kvweb_attach', null, ['number'], ['serial' in navigator ? 1 : 0]);
  if ('serial' in navigator) await module.page.offerGrantedPort();
  document.body.classList.add('ready');
  performance.mark('kvupdate-ready');
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('offline.js').catch(() => {});
}

start();
