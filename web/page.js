// The page: opens a GIF into the virtual PC's drive C:, runs Snipora on it,
// shows the adapter's frame on the canvas and the text screen beside it, sends
// the canvas's pointer and the keys to the PC, and offers each fragment saved.
'use strict';

(() => {
  const $ = id => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const textScreen = new TextScreen();
  const DRIVE_C = '/c';
  const EMS_KB = 8192;

  // What each exit status means to the person at the page.
  const ENDINGS = {
    0: 'Finished.',
    1: 'Out of memory, or the picture data could not be read.',
    2: 'The file names could not be used.',
    3: 'No mouse driver.',
    4: 'The file is not a GIF picture Snipora can read.',
    5: 'A fragment was asked for but not saved, or the adapter has no graphics mode.',
    6: 'Stopped with Ctrl-Break.',
    8: 'The virtual PC could not be set up.',
  };
  // Keys of the page as the input script names them.
  const KEY_NAMES = {
    Escape: 'Esc', End: 'End', Enter: 'Enter', Home: 'Home', PageUp: 'PgUp', PageDown: 'PgDn',
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  };

  let pc = null;         // the WebAssembly module
  let running = false;   // a run is in progress
  let next = null;       // the file to run once the current run has ended
  let current = null;    // the file in the PC: {name, bytes}
  let destName = '';     // the fragment's name, without .GIF
  let textPending = false;

  function setState(text) {
    $('state').textContent = text;
  }

  function drawText() {
    textPending = false;
    $('text').textContent = textScreen.text();
  }

  // Drawn once a frame at most while the program writes.
  function showText(text) {
    textScreen.write(text);
    if (textPending) return;
    textPending = true;
    requestAnimationFrame(() => {
      if (textPending) drawText();
    });
  }

  // A DOS name for the file: letters, digits, '_' and '-' of the name before
  // its first '.', upper case, at most eight; never a device's name.
  function dosBase(fileName) {
    const base = fileName.split('.')[0].toUpperCase().replace(/[^A-Z0-9_-]/g, '').slice(0, 8);
    return base && !/^(NUL|EMMXXXX0)$/.test(base) ? base : 'PICTURE';
  }

  function showGraphics(shown, width, height) {
    canvas.classList.toggle('shown', shown);
    if (shown) {
      performance.mark('snipora:shown');
      canvas.width = width;
      canvas.height = height;
      canvas.focus({preventScroll: true});
      setState('Drag a rectangle with the left button. End saves it, Esc leaves.');
    } else {
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      setState('Working...');
    }
  }

  function showFrame(pixels, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const image = context.createImageData(width, height);
    const data = image.data;
    for (let i = 0, j = 0; i < pixels.length; ++i, j += 4) {
      const v = pixels[i] ? 255 : 0;
      data[j] = data[j + 1] = data[j + 2] = v;
      data[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  }

  function offerFragment(bytes) {
    const name = destName + '.GIF';
    const url = URL.createObjectURL(new Blob([bytes], {type: 'image/gif'}));
    const width = bytes[6] | (bytes[7] << 8);
    const height = bytes[8] | (bytes[9] << 8);
    const figure = document.createElement('figure');
    const img = document.createElement('img');
    img.src = url;
    img.alt = `The fragment cut from ${current.name}`;
    const caption = document.createElement('figcaption');
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    caption.append(link, ` - ${bytes.length} bytes, ${width} x ${height} pixels, from ${current.name}`);
    figure.append(img, caption);
    $('fragments').prepend(figure);
    link.click();
  }

  function writeString(text) {
    const size = pc.lengthBytesUTF8(text) + 1;
    const at = pc._malloc(size);
    pc.stringToUTF8(text, at, size);
    return at;
  }

  async function runOnce(file) {
    current = file;
    const base = dosBase(file.name);
    destName = base + '_CUT';
    for (const name of pc.FS.readdir(DRIVE_C)) {
      if (name !== '.' && name !== '..') pc.FS.unlink(`${DRIVE_C}/${name}`);
    }
    pc.FS.writeFile(`${DRIVE_C}/${base}.GIF`, file.bytes);
    textScreen.clear();
    showText('');
    showGraphics(false);
    setState(`Opening ${file.name}...`);
    const adapter = $('adapter').value;
    const ems = $('ems').checked ? String(EMS_KB) : '0';
    performance.mark('snipora:run');
    const status = await pc.ccall('web_run', 'number', ['string', 'string', 'string', 'string'],
                                  [adapter, ems, base, destName], {async: true});
    showGraphics(false);
    // The run's last words show by the time its end is told.
    drawText();
    if (!next) setState(`${ENDINGS[status] || 'Ended.'} (exit status ${status})`);
    return status;
  }

  // Opens a file: a run in progress is ended first (at its next wait).
  async function open(file) {
    next = file;
    if (running) {
      pc._web_stop();
      return;
    }
    running = true;
    try {
      while (next) {
        const file = next;
        next = null;
        await runOnce(file);
      }
    } catch (e) {
      setState(`The virtual PC failed: ${e}`);
      throw e;
    } finally {
      running = false;
    }
  }

  async function openFile(file) {
    if (!file) return;
    performance.mark('snipora:chosen');
    open({name: file.name, bytes: new Uint8Array(await file.arrayBuffer())});
  }

  // The pointer over the canvas in frame pixels; the driver holds it inside
  // its range, so a pointer that left the canvas stops at the screen's edge.
  function sendPointer(e) {
    if (!running) return;
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    pc._web_pointer(x, y, e.buttons & 3);
  }

  function keyName(e) {
    if (KEY_NAMES[e.key]) return KEY_NAMES[e.key];
    if (/^F([1-9]|10)$/.test(e.key)) return e.key;
    if (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) return e.key;
    return null;
  }

  function onKey(e) {
    if (!running) return;
    const target = e.target;
    if (target instanceof HTMLSelectElement || target instanceof HTMLInputElement) return;
    if (e.ctrlKey && (e.key === 'Pause' || e.key === 'Cancel')) {
      pc._web_break();
      e.preventDefault();
      return;
    }
    const name = keyName(e);
    if (!name) return;
    const at = writeString(name);
    pc._web_key(at);
    pc._free(at);
    e.preventDefault();
  }

  function wire() {
    $('file').addEventListener('change', async e => {
      await openFile(e.target.files[0]);
      e.target.value = '';  // the same file chosen again is opened again
    });
    $('sample').addEventListener('click', async () => {
      const response = await fetch('sample.gif');
      open({name: 'SAMPLE.GIF', bytes: new Uint8Array(await response.arrayBuffer())});
    });
    const drop = $('drop');
    for (const target of [drop, canvas]) {
      target.addEventListener('dragover', e => {
        e.preventDefault();
        drop.classList.add('over');
      });
      target.addEventListener('dragleave', () => drop.classList.remove('over'));
      target.addEventListener('drop', e => {
        e.preventDefault();
        drop.classList.remove('over');
        openFile(e.dataTransfer.files[0]);
      });
    }
    // Another machine: a picture being cropped starts again on it.
    for (const id of ['adapter', 'ems']) {
      $(id).addEventListener('change', () => {
        if (running) open(current);
      });
    }
    $('break').addEventListener('click', () => {
      if (running) pc._web_break();
    });
    canvas.addEventListener('pointerdown', e => {
      canvas.setPointerCapture(e.pointerId);
      sendPointer(e);
      e.preventDefault();
    });
    canvas.addEventListener('pointermove', sendPointer);
    canvas.addEventListener('pointerup', sendPointer);
    canvas.addEventListener('pointerleave', sendPointer);
    canvas.addEventListener('contextmenu', e => e.preventDefault());
    document.addEventListener('keydown', onKey);
  }

  createSnipora({
    sniporaText: showText,
    sniporaFrame: showFrame,
    sniporaGraphics: showGraphics,
    sniporaFragment: offerFragment,
  }).then(module => {
    pc = module;
    pc.FS.mkdir(DRIVE_C);
    wire();
    setState('Open a GIF picture, or the sample.');
  }, e => setState(`The virtual PC could not be loaded: ${e}`));
})();
