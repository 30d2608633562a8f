// What the web tests share: the site served from 127.0.0.1, Debian's chromium
// or firefox-esr driven by puppeteer-core, and the native program run by an
// input script.
import {execFile} from 'node:child_process';
import {createReadStream, promises as fs} from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {promisify} from 'node:util';

import puppeteer from 'puppeteer-core';

export const ROOT = path.resolve(import.meta.dirname, '../..');
export const SITE = process.env.SNIPORA_SITE || path.join(ROOT, 'build-web/site');
export const NATIVE = path.resolve(process.env.SNIPORA_NATIVE || path.join(ROOT, 'build/snipora'));
export const SAMPLE = path.join(ROOT, 'samples/sample.gif');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.gif': 'image/gif', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// A static server of the site on a free port of 127.0.0.1.
export async function serveSite() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(SITE, name === '/' ? 'index.html' : name);
    if (!file.startsWith(SITE + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    const stream = createReadStream(file);
    stream.on('error', () => response.writeHead(404).end());
    stream.on('open', () => {
      response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
      stream.pipe(response);
    });
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return {server, url: `http://127.0.0.1:${server.address().port}/`};
}

// The site gone: the server closed, its connections cut.
export async function stopServing(site) {
  site.server.closeAllConnections();
  await new Promise(resolve => site.server.close(resolve));
}

export async function tempDir(prefix) {
  return fs.mkdtemp(path.join(os.tmpdir(), prefix));
}

// The browser the tests drive: Debian's chromium, or with
// SNIPORA_BROWSER=firefox Debian's firefox-esr. Its downloads land in
// `downloads`.
export const BROWSER = process.env.SNIPORA_BROWSER || 'chromium';

export async function launchBrowser(downloads) {
  const profile = await tempDir(`snipora-${BROWSER}-`);
  await fs.mkdir(downloads, {recursive: true});
  if (BROWSER === 'firefox') {
    const browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: profile,
      extraPrefsFirefox: {'browser.download.folderList': 2, 'browser.download.dir': downloads,
                          'browser.download.useDownloadDir': true},
    });
    return {browser, profile};
  }
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const session = await browser.target().createCDPSession();
  // Each download under a name of its own (its GUID): the same name twice
  // would replace the first.
  await session.send('Browser.setDownloadBehavior', {behavior: 'allowAndName', downloadPath: downloads});
  return {browser, profile};
}

// A page of the site that records everything it logs as an error, and the
// address of every request it makes.
export async function openPage(browser, url, viewport = {width: 1440, height: 900}) {
  const page = await browser.newPage();
  const errors = [];
  const requests = [];
  page.on('console', m => {
    if (m.type() === 'error' || m.type() === 'warn') errors.push(`${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', e => errors.push(`page error: ${e.message}`));
  page.on('requestfailed', r => errors.push(`request failed: ${r.url()}`));
  page.on('request', r => requests.push(r.url()));
  await page.setViewport(viewport);
  await page.goto(url);
  await waitForReady(page);
  return {page, errors, requests};
}

export async function waitForReady(page) {
  await page.waitForFunction(() => document.getElementById('state').textContent.startsWith('Open'));
}

// The downloads in `dir`, each once it is complete, in the order they come.
export function watchDownloads(dir) {
  const seen = new Set();
  const next = async () => {
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline) {
      const names = await fs.readdir(dir);
      const partial = names.some(n => /\.(crdownload|part)$/.test(n));
      for (const name of names) {
        if (seen.has(name) || partial) continue;
        const file = path.join(dir, name);
        const size = (await fs.stat(file)).size;
        await new Promise(resolve => setTimeout(resolve, 50));
        if (size === 0 || (await fs.stat(file)).size !== size) continue;
        seen.add(name);
        return file;
      }
      await new Promise(resolve => setTimeout(resolve, 50));
    }
    throw new Error('no download came within 30 s');
  };
  return {next};
}

// The browser's client position of a frame pixel on the canvas: the whole
// CSS pixel nearest its middle, as Firefox rounds a fraction.
export async function canvasPoint(page, x, y) {
  return page.$eval('#screen', (c, x, y) => {
    // A person scrolls the screen into sight before pointing at it.
    c.scrollIntoView({block: 'nearest', inline: 'nearest'});
    const r = c.getBoundingClientRect();
    const at = (start, size, i) => {
      const edge = start + i * size;
      const middle = Math.floor(edge + size / 2);
      return middle >= edge ? middle : Math.ceil(edge);
    };
    return {x: at(r.left, r.width / c.width, x), y: at(r.top, r.height / c.height, y)};
  }, x, y);
}

export async function waitForGraphics(page, shown = true) {
  await page.waitForFunction(s => document.getElementById('screen').classList.contains('shown') === s,
                             {}, shown);
}

export async function waitForEnd(page) {
  await page.waitForFunction(() => /exit status \d+/.test(document.getElementById('state').textContent));
  return page.$eval('#state', e => e.textContent);
}

// The screen on the page in device pixels (its size, where it starts on the
// page), with the frame's size and the monitor around it.
export async function screenGeometry(page) {
  return page.evaluate(() => {
    const ratio = window.devicePixelRatio;
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    const m = document.getElementById('monitor').getBoundingClientRect();
    return {width: c.width, height: c.height, ratio, device: [r.width * ratio, r.height * ratio],
            at: [(r.left + window.scrollX) * ratio, (r.top + window.scrollY) * ratio],
            room: [m.width * ratio, m.height * ratio],
            bars: [(r.left - m.left) * ratio, (m.right - r.right) * ratio, (r.top - m.top) * ratio,
                   (m.bottom - r.bottom) * ratio]};
  });
}

export async function textScreen(page) {
  return page.$eval('#text', e => e.textContent);
}

// Drags with the left button from one frame pixel to another, in steps.
export async function drag(page, from, to) {
  const a = await canvasPoint(page, from[0], from[1]);
  const b = await canvasPoint(page, to[0], to[1]);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, {steps: 8});
  await page.mouse.up();
}

// The native program's fragment for the same drag, run by an input script
// without a screen; resolves with the fragment's bytes.
// `drags` holds one [from, to] a picture; the last fragment saved is the
// file's. Each next picture is given machine time to be read and shown.
// `args` are the program's switches (`/ALL`), which follow the names, and
// options with their values (`--crop ...`), which go before them.
export async function nativeFragment(picture, drags, env = {}, args = []) {
  const switches = args.filter((a) => a.startsWith('/'));
  const options = args.filter((a) => !a.startsWith('/'));
  const dir = await tempDir('snipora-native-');
  await fs.copyFile(picture, path.join(dir, 'PICTURE.GIF'));
  const script = drags.flatMap(([from, to], i) => [
    ...(i > 0 ? ['wait 2000'] : []),
    `move ${from[0]} ${from[1]}`, 'press', `move ${to[0]} ${to[1]}`, 'release', 'key End']);
  await fs.writeFile(path.join(dir, 'input.txt'), script.join('\n') + '\n');
  await promisify(execFile)(NATIVE, [...options, 'PICTURE', 'PART', ...switches], {
    cwd: dir,
    env: {PATH: process.env.PATH, SNIPORA_DISPLAY: 'none', SNIPORA_CONSOLE: 'stderr',
          SNIPORA_INPUT: 'input.txt', ...env},
  });
  const bytes = await fs.readFile(path.join(dir, 'PART.GIF'));
  await fs.rm(dir, {recursive: true});
  return bytes;
}

// The GIF with its images (everything between the colour table and the
// trailer) given twice: a file of two images.
export async function twoImageCopy(picture, dir) {
  const bytes = await fs.readFile(picture);
  const flags = bytes[10];
  const head = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
  const images = bytes.subarray(head, bytes.length - 1);
  const file = path.join(dir, 'twice.gif');
  await fs.writeFile(file, Buffer.concat([bytes.subarray(0, head), images, images, Buffer.from([0x3b])]));
  return file;
}
