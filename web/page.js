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
  const EXIT_REFUSED = 4;  // the reader took the file for no GIF
  // Keys of the page as the input script names them.
  const KEY_NAMES = {
    Escape: 'Esc', End: 'End', Enter: 'Enter', Home: 'Home', PageUp: 'PgUp', PageDown: 'PgDn',
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  };

  let pc = null;         // the WebAssembly module
  let running = false;   // a run is in progress
  let next = null;       // the file to run once the current run has ended
  let current = null;    // the file in the PC: {name, bytes}
  let sourceDosName = '';  // the picture's name on drive C:
  let destName = '';     // the fragment's name on drive C:, without .GIF
  let textPending = false;
  let shown = false;     // the run showed its picture
  const downloadNames = new Set();  // the names fragments were offered under

  // A state line of another height moves the monitor.
  function setState(text) {
    $('state').textContent = text;
    fitScreen();
  }

  // While the picture is up, the text screen's status line (the program's
  // last, "Dithering ...") is past: what to do stands in its place.
  function drawText() {
    textPending = false;
    const lines = textScreen.text().split('\n');
    if (canvas.classList.contains('shown')) {
      lines[textScreen.row] = `${sourceDosName} is on the screen: select a rectangle, End saves, ` +
                              'Esc leaves.';
    }
    $('text').textContent = lines.join('\n');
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

  // What a file that is no GIF holds, by its first bytes or its type (a
  // pasted one's; a chosen one's comes from its name alone).
  function fileKind(bytes, type = '') {
    const head = String.fromCharCode(...bytes.subarray(0, 12));
    if (head.startsWith('\x89PNG')) return 'a PNG picture';
    if (head.startsWith('\xff\xd8\xff')) return 'a JPEG picture';
    if (head.startsWith('BM')) return 'a BMP picture';
    if (head.startsWith('RIFF') && head.slice(8, 12) === 'WEBP') return 'a WebP picture';
    const kind = (type.split('/')[1] || '').toUpperCase();
    return kind ? `a ${kind} file` : 'no picture Snipora knows';
  }

  // Where the GIF signature stands: at the start, or after a 128-byte prefix.
  function looksLikeGif(bytes) {
    const at = i => String.fromCharCode(...bytes.subarray(i, i + 3));
    return at(0) === 'GIF' || (bytes[0] === 0 && at(128) === 'GIF');
  }

  // A refused file in plain words, before the program's own.
  function refusal(file) {
    if (looksLikeGif(file.bytes)) {
      return `${file.name} is a GIF file that is cut short or damaged before its first ` +
             'picture: Snipora cannot show it. Try another copy of it.';
    }
    return `${file.name} is not a GIF file: it holds ${fileKind(file.bytes)}. ` +
           'Snipora cuts GIF files only, keeping their palette and colour indices: open a GIF file.';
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
  // centred on the monitor's black and starting on a whole device pixel of
  // the page (a fraction blurs the edge columns). The monitor holds one
  // device pixel a pixel at least; a narrower window scrolls.
  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    monitor.style.minWidth = `${canvas.width / ratio}px`;
    const box = monitor.getBoundingClientRect();
    // The monitor's whole device pixels, on the page.
    const left = (box.left + window.scrollX) * ratio, top = (box.top + window.scrollY) * ratio;
    const x0 = Math.ceil(left - 0.01), y0 = Math.ceil(top - 0.01);
    const roomX = Math.floor(left + box.width * ratio + 0.01) - x0;
    const roomY = Math.floor(top + box.height * ratio + 0.01) - y0;
    const w = canvas.width, h = canvas.height;
    const tall = (w * 3) / (4 * h);  // a pixel's height in widths on a 4:3 screen
    let sx = Math.max(1, Math.floor(roomX / w));
    while (sx > 1 && h * Math.max(1, Math.round(sx * tall)) > roomY) --sx;
    const sy = Math.max(1, Math.min(Math.round(sx * tall), Math.floor(roomY / h)));
    canvas.style.width = `${(w * sx) / ratio}px`;
    canvas.style.height = `${(h * sy) / ratio}px`;
    const marginX = Math.max(0, Math.floor((roomX - w * sx) / 2));
    const marginY = Math.max(0, Math.floor((roomY - h * sy) / 2));
    canvas.style.left = `${(x0 + marginX - left) / ratio}px`;
    canvas.style.top = `${(y0 + marginY - top) / ratio}px`;
  }

  function showGraphics(graphics, width, height) {
    canvas.classList.toggle('shown', graphics);
    drawText();
    if (graphics) {
      shown = true;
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

  // Whether a GIF file holds more than one image: its blocks walked as far
  // as the second image.
  function severalImages(bytes) {
    if (bytes.length < 13) return false;
    let at = 13 + ((bytes[10] & 0x80) ? 3 * (2 << (bytes[10] & 7)) : 0);
    const skipSubBlocks = () => {
      while (at < bytes.length && bytes[at] !== 0) at += bytes[at] + 1;
      at += 1;
    };
    let images = 0;
    while (at < bytes.length) {
      const introducer = bytes[at];
      if (introducer === 0x21) {
        at += 2;
        skipSubBlocks();
      } else if (introducer === 0x2c) {
        if (++images > 1) return true;
        const flags = bytes[at + 9];
        at += 10 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0) + 1;
        skipSubBlocks();
      } else {
        return false;
      }
    }
    return false;
  }

  async function runOnce(file) {
    current = file;
    shown = false;
    $('every-frame').hidden = !severalImages(file.bytes);
    const programSwitch = !$('every-frame').hidden && $('every').checked ? '/ALL' : '';
    $('again').hidden = true;
    const base = dosBase(file.name);
    sourceDosName = `${base}.GIF`;
    destName = base + '_CUT';
    for (const name of pc.FS.readdir(DRIVE_C)) {
      if (name !== '.' && name !== '..') pc.FS.unlink(`${DRIVE_C}/${name}`);
    }
    pc.FS.writeFile(`${DRIVE_C}/${sourceDosName}`, file.bytes);
    textScreen.clear();
    showText('');
    showGraphics(false);
    setState(`Opening ${file.name}...`);
    const adapter = $('adapter').value;
    const ems = $('ems').checked ? String(EMS_KB) : '0';
    performance.mark('snipora:run');
    const status = await pc.ccall('web_run', 'number',
                                  ['string', 'string', 'string', 'string', 'string'],
                                  [adapter, ems, base, destName, programSwitch], {async: true});
    showGraphics(false);
    // The run's last words show by the time its end is told; a failure is
    // told in the program's own words.
    drawText();
    if (!next) {
      const reason = status !== 0 && status !== EXIT_BREAK && textScreen.lastLine();
      const words = status === EXIT_REFUSED ? `${refusal(file)} ` : '';
      setState(`${words}${reason || ENDINGS[status] || 'Ended.'} (exit status ${status})`);
      // Only a picture that was shown can be cropped again.
      $('again').textContent = `Crop ${file.name} again`;
      $('again').hidden = !shown;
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
      setState(`The clipboard holds ${fileKind(bytes, file.type)}, not a GIF file. ` +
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
    // Another machine, or every frame at once: a picture being cropped
    // starts again.
    for (const id of ['adapter', 'ems', 'every']) {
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
    window.addEventListener('resize', fitScreen);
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
