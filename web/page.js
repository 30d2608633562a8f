// The page: opens a GIF (chosen, dropped or pasted) into the virtual PC's
// drive C:, runs Snipora on it, shows the adapter's frame on the canvas and the
// text screen beside it, sends the pointer and the keys to the PC, and offers
// each fragment saved under the picture's own name.
'use strict';

(() => {
  const $ = id => document.getElementById(id);
  const canvas = $('screen');
  const monitor = $('monitor');
  const context = canvas.getContext('2d');
  const textScreen = new TextScreen();
  const DRIVE_C = '/c';
  const EMS_KB = 8192;

  // What each exit status means to the person at the page, where the
  // program said nothing more precise.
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
  const EXIT_BREAK = 6;  // nothing more to say than ENDINGS does
  // Keys of the page as the input script names them.
  const KEY_NAMES = {
    Escape: 'Esc', End: 'End', Enter: 'Enter', Home: 'Home', PageUp: 'PgUp', PageDown: 'PgDn',
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  };

  let pc = null;         // the WebAssembly module
  let running = false;   // a run is in progress
  let next = null;       // the file to run once the current run has ended
  let current = null;    // the file in the PC: {name, bytes}
  let destName = '';     // the fragment's name on drive C:, without .GIF
  let textPending = false;
  const downloadNames = new Set();  // the names fragments were offered under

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

  // The fragment's download name: `hopper.gif` gives hopper-cut.gif, then
  // hopper-cut-2.gif, hopper-cut-3.gif...
  function downloadName(sourceName) {
    const base = sourceName.replace(/\.[^.]*$/, '') || 'picture';
    let name = `${base}-cut.gif`;
    for (let n = 2; downloadNames.has(name); ++n) name = `${base}-cut-${n}.gif`;
    downloadNames.add(name);
    return name;
  }

  // The adapter's pixels, each a whole block of device pixels: the largest
  // whole width that fits the monitor, the height nearest a 4:3 screen's,
  // centred on the monitor's black. The monitor holds one device pixel a
  // pixel at least; a narrower window scrolls.
  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    monitor.style.minWidth = `${canvas.width / ratio}px`;
    const box = monitor.getBoundingClientRect();
    const roomX = Math.floor(box.width * ratio + 0.01);
    const roomY = Math.floor(box.height * ratio + 0.01);
    const w = canvas.width, h = canvas.height;
    const tall = (w * 3) / (4 * h);  // a pixel's height in widths on a 4:3 screen
    let sx = Math.max(1, Math.floor(roomX / w));
    while (sx > 1 && h * Math.max(1, Math.round(sx * tall)) > roomY) --sx;
    const sy = Math.max(1, Math.min(Math.round(sx * tall), Math.floor(roomY / h)));
    canvas.style.width = `${(w * sx) / ratio}px`;
    canvas.style.height = `${(h * sy) / ratio}px`;
    canvas.style.left = `${Math.max(0, Math.floor((roomX - w * sx) / 2)) / ratio}px`;
    canvas.style.top = `${Math.max(0, Math.floor((roomY - h * sy) / 2)) / ratio}px`;
  }

  function showGraphics(shown, width, height) {
    canvas.classList.toggle('shown', shown);
    if (shown) {
      performance.mark('snipora:shown');
      canvas.width = width;
      canvas.height = height;
      fitScreen();
      canvas.focus({preventScroll: true});
      setState('Drag a rectangle with the left button, or move with the arrows (Shift: 8 pixels) ' +
               'and press Space at each corner. End saves it, Esc leaves.');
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
      fitScreen();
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
    const name = downloadName(current.name);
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
    $('again').hidden = true;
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
    // The run's last words show by the time its end is told; a failure is
    // told in the program's own words.
    drawText();
    if (!next) {
      const reason = status !== 0 && status !== EXIT_BREAK && textScreen.lastLine();
      setState(`${reason || ENDINGS[status] || 'Ended.'} (exit status ${status})`);
      $('again').textContent = `Crop ${file.name} again`;
      $('again').hidden = false;
    }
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

  // A GIF file on the clipboard opens as a chosen one; a copied picture is
  // a bitmap that has lost the GIF's palette and indices.
  async function paste(e) {
    const target = e.target;
    if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return;
    const file = e.clipboardData && e.clipboardData.files[0];
    if (!file) {
      setState('There is no file on the clipboard: copy a GIF file, then paste it here.');
      return;
    }
    e.preventDefault();
    const bytes = new Uint8Array(await file.arrayBuffer());
    const signature = String.fromCharCode(...bytes.subarray(0, 6));
    if (signature !== 'GIF87a' && signature !== 'GIF89a') {
      const kind = (file.type.split('/')[1] || '').toUpperCase();
      setState(`The clipboard holds ${kind ? `a ${kind} picture` : 'a file'}, not a GIF file. ` +
               'Snipora cuts GIF files only, keeping their palette and colour indices, which a ' +
               'copied picture has lost: copy the GIF file itself, or open it.');
      return;
    }
    open({name: file.name || 'pasted.gif', bytes});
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

  // Keys go to the PC, the arrows and Space with Shift as the keyboard's
  // pointer takes them; a held Space presses once.
  function onKey(e) {
    if (!running) return;
    const target = e.target;
    if (target instanceof HTMLSelectElement || target instanceof HTMLInputElement) return;
    if (target instanceof HTMLButtonElement && (e.key === ' ' || e.key === 'Enter')) return;
    if (e.ctrlKey && (e.key === 'Pause' || e.key === 'Cancel')) {
      pc._web_break();
      e.preventDefault();
      return;
    }
    const name = keyName(e);
    if (!name) return;
    e.preventDefault();
    if (e.repeat && name === ' ') return;
    const at = writeString(name);
    pc._web_key(at, e.shiftKey ? 1 : 0);
    pc._free(at);
  }

  function wire() {
    $('file').addEventListener('change', async e => {
      await openFile(e.target.files[0]);
      e.target.value = '';  // the same file chosen again is opened again
    });
    $('sample').addEventListener('click', async () => {
      const response = await fetch('sample.gif');
      open({name: 'sample.gif', bytes: new Uint8Array(await response.arrayBuffer())});
    });
    $('again').addEventListener('click', () => {
      if (current) open(current);
    });
    document.addEventListener('paste', paste);
    const drop = $('drop');
    for (const target of [drop, monitor]) {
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
    // A rectangle by numbers, selected on the screen as a drag would be.
    $('crop').addEventListener('submit', e => {
      e.preventDefault();
      if (!running) return;
      const value = `${$('crop-x').value},${$('crop-y').value}+${$('crop-w').value}x${$('crop-h').value}`;
      // Called straight, as the keys are: a ccall while the run sleeps would
      // take the run's own ending for its own.
      const at = writeString(value);
      pc._web_crop(at);
      pc._free(at);
    });
    $('break').addEventListener('click', () => {
      if (running) pc._web_break();
    });
    // The black around the screen is past its edge.
    monitor.addEventListener('pointerdown', e => {
      monitor.setPointerCapture(e.pointerId);
      sendPointer(e);
      canvas.focus({preventScroll: true});
      e.preventDefault();
    });
    monitor.addEventListener('pointermove', sendPointer);
    monitor.addEventListener('pointerup', sendPointer);
    monitor.addEventListener('pointerleave', sendPointer);
    monitor.addEventListener('contextmenu', e => e.preventDefault());
    new ResizeObserver(fitScreen).observe(monitor);
    // A window moved to a screen of other device pixels keeps its CSS size.
    const watchRatio = () => {
      matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
        fitScreen();
        watchRatio();
      }, {once: true});
    };
    watchRatio();
    document.addEventListener('keydown', onKey);
  }

  // After one visit the page loads and crops with no network.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('service_worker.js');

  createSnipora({
    sniporaText: showText,
    sniporaFrame: showFrame,
    sniporaGraphics: showGraphics,
    sniporaFragment: offerFragment,
    sniporaNumbers: text => {
      $('numbers').textContent = text;
    },
  }).then(module => {
    pc = module;
    pc.FS.mkdir(DRIVE_C);
    wire();
    setState('Open a GIF picture, or the sample.');
  }, e => setState(`The virtual PC could not be loaded: ${e}`));
})();
