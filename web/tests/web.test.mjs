// The web edition in a real browser: GIFs given through the page's file
// input or the clipboard, cropped with real mouse events and keys, downloaded
// byte for byte as the native program saves them; at the end, the page
// reaching for another origin, and the page with its site gone.
import assert from 'node:assert/strict';
import {promises as fs} from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {BROWSER, canvasPoint, drag, launchBrowser, nativeFragment, openPage, ROOT, SAMPLE,
        screenGeometry, serveSite, stopServing, tempDir, textScreen, twoImageCopy, waitForEnd,
        waitForGraphics, waitForReady, watchDownloads} from './harness.mjs';

const SMALL = path.join(ROOT, 'samples/small.gif');
const pause = ms => new Promise(resolve => setTimeout(resolve, ms));

// A GIF whose one image is 9000 pixels wide.
function wideGif() {
  const gif = Buffer.alloc(35);
  gif.write('GIF87a');
  gif.writeUInt16LE(9000, 6);
  gif.writeUInt16LE(1, 8);
  gif[10] = 0x80;  // two colours
  gif[19] = 0x2c;
  gif.writeUInt16LE(9000, 24);
  gif.writeUInt16LE(1, 26);
  gif.set([2, 2, 0x4c, 0x01, 0, 0x3b], 29);
  return gif;
}

// Each adapter pixel a whole block of device pixels, the screen centred on
// the monitor (whose size is rarely whole) within two device pixels.
function assertWholePixels(g, what) {
  const [w, h] = g.device;
  for (const [size, frame] of [[w, g.width], [h, g.height]]) {
    assert.ok(Math.abs(size - Math.round(size)) < 0.05 && Math.round(size) % frame === 0,
              `${what}: ${w} x ${h} device pixels for ${g.width} x ${g.height}`);
  }
  for (const [at, axis] of [[g.at[0], 'left'], [g.at[1], 'top']]) {
    assert.ok(Math.abs(at - Math.round(at)) < 0.05, `${what}: the ${axis} edge at device pixel ${at}`);
  }
  const [left, right, top, bottom] = g.bars;
  assert.ok(Math.abs(left - right) <= 2 && Math.abs(top - bottom) <= 2, `${what}: bars ${g.bars}`);
  assert.ok(Math.min(...g.bars) >= -0.05, `${what}: the screen leaves the monitor (${g.bars})`);
}
describe(`the web edition in ${BROWSER}`, () => {
  let site, browser, page, errors, requests, downloads, dir;

  before(async () => {
    site = await serveSite();
    dir = await tempDir('snipora-web-test-');
    browser = await launchBrowser(path.join(dir, 'downloads'));
    ({page, errors, requests} = await openPage(browser.browser, site.url));
    downloads = watchDownloads(path.join(dir, 'downloads'));
  });

  after(async () => {
    await browser?.browser.close();
    if (site?.server.listening) site.server.close();
    await fs.rm(browser.profile, {recursive: true, force: true});
    await fs.rm(dir, {recursive: true, force: true});
  });

  // The state line is cleared first, so the end of an earlier run is not
  // taken for this one's.
  async function open(file) {
    await page.$eval('#state', e => { e.textContent = ''; });
    await (await page.$('#file')).uploadFile(file);
  }

  let dragged;  // the fragment of the first test's drag

  test('a drag and End download the fragment the native program saves', async () => {
    const from = [130, 75], to = [421, 302];
    await open(SAMPLE);
    await waitForGraphics(page);
    await drag(page, from, to);
    const shot = process.env.SNIPORA_WEB_SHOT;
    if (shot) await page.screenshot({path: shot});
    await page.keyboard.press('End');
    dragged = await fs.readFile(await downloads.next());
    assert.equal(await page.$eval('#fragments a', a => a.download), 'sample-cut.gif');
    assert.deepEqual(dragged, await nativeFragment(SAMPLE, [[from, to]]));
    assert.match(await waitForEnd(page), /exit status 0/);
    const caption = await page.$eval('#fragments figcaption', e => e.textContent);
    assert.match(caption, new RegExp(`sample-cut\\.gif - ${dragged.length} bytes, 292 x 228 pixels`));
    // The PC's own name stays inside the PC.
    assert.match(await textScreen(page), /Saving fragment \(130,75\)-\(421,302\) to SAMPLE_CUT\.GIF/);
  });

  // The pointer starts in the middle of what is shown, (320,240).
  test('crop again, by keyboard only: the same fragment as the drag, under the next name', async () => {
    const again = await page.$eval('#again', b => [b.hidden, b.textContent]);
    assert.deepEqual(again, [false, 'Crop sample.gif again']);
    await page.$eval('#state', e => { e.textContent = ''; });
    await page.click('#again');
    await waitForGraphics(page);
    assert.equal(await page.$eval('#again', b => b.hidden), true);
    const press = async (key, times, shift = false) => {
      if (shift) await page.keyboard.down('Shift');
      for (let i = 0; i < times; ++i) await page.keyboard.press(key);
      if (shift) await page.keyboard.up('Shift');
    };
    // To (130,75): 190 left and 165 up; then to (421,302).
    await press('ArrowLeft', 23, true);
    await press('ArrowLeft', 6);
    await press('ArrowUp', 20, true);
    await press('ArrowUp', 5);
    await press(' ', 1);
    await press('ArrowRight', 36, true);
    await press('ArrowRight', 3);
    await press('ArrowDown', 28, true);
    await press('ArrowDown', 3);
    await press(' ', 1);
    await page.keyboard.press('End');
    const saved = await fs.readFile(await downloads.next());
    assert.match(await waitForEnd(page), /exit status 0/);
    assert.match(await textScreen(page), /Saving fragment \(130,75\)-\(421,302\)/);
    assert.deepEqual(saved, dragged);
    assert.equal(await page.$eval('#fragments a', a => a.download), 'sample-cut-2.gif');
  });

  // The line by the screen follows the pointer and the band; the fields
  // with Crop select as a drag does, also beyond one screen.
  test('the numbers by the screen, and Crop by numbers giving the drag\'s bytes', async () => {
    await open(SAMPLE);
    await waitForGraphics(page);
    const numbersAre = text => page.waitForFunction(
        t => document.getElementById('numbers').textContent === t, {timeout: 10000}, text);
    const a = await canvasPoint(page, 130, 75), b = await canvasPoint(page, 200, 100);
    await page.mouse.move(a.x, a.y);
    await numbersAre('(130,75)');
    await page.mouse.down();
    await page.mouse.move(b.x, b.y, {steps: 4});
    await numbersAre('(130,75)-(200,100)  71 x 26');
    await page.mouse.up();
    const crop = async (x, y, w, h) => {
      for (const [id, v] of [['crop-x', x], ['crop-y', y], ['crop-w', w], ['crop-h', h]])
        await page.$eval(`#${id}`, (e, value) => { e.value = value; }, String(v));
      await page.click('#crop-button');
      return fs.readFile(await downloads.next());
    };
    assert.deepEqual(await crop(130, 75, 292, 228), dragged);
    await waitForEnd(page);
    await open(SAMPLE);
    await waitForGraphics(page);
    const whole = await crop(0, 0, 1024, 768);
    assert.match(await waitForEnd(page), /exit status 0/);
    assert.match(await textScreen(page), /Saving fragment \(0,0\)-\(1023,767\)/);
    assert.deepEqual(whole, await nativeFragment(SAMPLE, [], {}, ['--crop', '0,0-1023,767']));
  });

  test('the pointer resting on the right edge scrolls the picture', async () => {
    await open(SAMPLE);
    await waitForGraphics(page);
    const edge = await canvasPoint(page, 639, 240);
    const inside = await canvasPoint(page, 320, 240);
    await page.mouse.move(edge.x, edge.y);
    await pause(400);
    // A press within a scroll step's pause is taken as the end of that step.
    await page.mouse.move(inside.x, inside.y);
    await pause(300);
    await drag(page, [10, 10], [100, 100]);
    await page.keyboard.press('End');
    await downloads.next();
    await waitForEnd(page);
    const [, x0, y0] = (await textScreen(page)).match(/Saving fragment \((\d+),(\d+)\)/).map(Number);
    assert.ok(x0 > 10 && (x0 - 10) % 24 === 0, `the fragment starts at column ${x0}`);
    assert.equal(y0, 10);
  });

  test('each image of a file is cropped in turn', async () => {
    const first = [[10, 20], [200, 150]], second = [[300, 190], [40, 5]];
    await open(await twoImageCopy(SMALL, dir));
    await waitForGraphics(page);
    await drag(page, ...first);
    await page.keyboard.press('End');
    // The first fragment comes when the second picture is shown.
    const one = await fs.readFile(await downloads.next());
    await waitForGraphics(page);
    await drag(page, ...second);
    await page.keyboard.press('End');
    const two = await fs.readFile(await downloads.next());
    assert.match(await waitForEnd(page), /exit status 0/);
    assert.deepEqual(one, await nativeFragment(SMALL, [first]));
    assert.deepEqual(two, await nativeFragment(await twoImageCopy(SMALL, dir), [first, second]));
  });

  test('every frame of a file of several images: one animation, as the native program cuts it',
       async () => {
    const area = [[10, 20], [200, 150]];
    const twice = await twoImageCopy(SMALL, dir);
    await page.$eval('#every', e => { e.checked = true; });
    try {
      await open(twice);
      await waitForGraphics(page);
      assert.equal(await page.$eval('#every-frame', e => e.hidden), false);
      await drag(page, ...area);
      await page.keyboard.press('End');
      const animation = await fs.readFile(await downloads.next());
      assert.match(await waitForEnd(page), /exit status 0/);
      assert.deepEqual(animation, await nativeFragment(twice, [area], {}, ['/ALL']));
      assert.equal(animation.subarray(0, 6).toString(), 'GIF89a');
    } finally {
      await page.$eval('#every', e => { e.checked = false; });
    }
    // A file of one image offers nothing of the kind.
    await open(SMALL);
    await waitForGraphics(page);
    assert.equal(await page.$eval('#every-frame', e => e.hidden), true);
    await page.keyboard.press('Escape');
    await waitForEnd(page);
  });

  test('the Hercules card crops as the native program on one', async () => {
    const from = [700, 300], to = [500, 100];
    await page.select('#adapter', 'hercules');
    await open(SAMPLE);
    await waitForGraphics(page);
    // 720 x 348 pixels, crisp, under the driver's arrow only.
    const screen = await page.$eval('#screen', c => {
      const style = getComputedStyle(c);
      return [c.width, c.height, style.imageRendering, style.cursor];
    });
    assert.deepEqual(screen, [720, 348, 'pixelated', 'none']);
    assertWholePixels(await screenGeometry(page), 'Hercules');
    await drag(page, from, to);
    await page.keyboard.press('End');
    const saved = await fs.readFile(await downloads.next());
    assert.match(await textScreen(page), /Saving fragment \(500,100\)-\(700,300\)/);
    assert.deepEqual(saved, await nativeFragment(SAMPLE, [[from, to]], {SNIPORA_ADAPTER: 'hercules'}));
    await waitForEnd(page);
    await page.select('#adapter', 'vga');
  });

  test('another file opens in place of the one being cropped; Esc leaves it', async () => {
    const before = (await page.$$('#fragments figure')).length;
    await open(SAMPLE);
    await waitForGraphics(page);
    await open(SMALL);
    await page.waitForFunction(() => document.getElementById('screen').width === 640 &&
                                     document.getElementById('screen').classList.contains('shown') &&
                                     document.getElementById('text').textContent.includes('SMALL.GIF'));
    // The status line that brought the picture up gives way to what to do.
    const shownText = await textScreen(page);
    assert.match(shownText, /SMALL\.GIF is on the screen: select a rectangle, End saves, Esc leaves\./);
    assert.doesNotMatch(shownText, /Dithering/);
    await page.keyboard.press('Escape');
    assert.match(await waitForEnd(page), /exit status 0/);
    assert.match(await textScreen(page), /Aborting SMALL_CUT\.GIF/);
    assert.equal((await page.$$('#fragments figure')).length, before);
  });

  // Window sizes: the larger at 1.5 device pixels to a CSS pixel and then at
  // 1 (as on another screen: the same CSS size; chromium's emulated screens
  // tell the page no such change), and one at 1.25 whose room holds the
  // screen one and a half times and more (a rounded scale would not fit); a
  // square-pixelled adapter and one of pixels 2.4 times as tall as wide.
  test('the screen is scaled by whole device pixels, centred', async () => {
    const moved = BROWSER === 'firefox';
    const sizes = [{width: 800, height: 600, deviceScaleFactor: 1},
                   {width: 1000, height: 1400, deviceScaleFactor: 1.5},
                   ...(moved ? [{width: 1000, height: 1400, deviceScaleFactor: 1}] : []),
                   {width: 1100, height: 900, deviceScaleFactor: 1.25}];
    const seen = [];
    for (const adapter of ['vga', 'cga']) {
      await page.select('#adapter', adapter);
      await open(SAMPLE);
      await waitForGraphics(page);
      for (const size of sizes) {
        await page.setViewport(size);
        await page.waitForFunction(r => window.devicePixelRatio === r, {}, size.deviceScaleFactor);
        await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
        const g = await screenGeometry(page);
        assertWholePixels(g, `${adapter} at ${size.width} x ${size.height} x ${size.deviceScaleFactor}`);
        seen.push(g.device.map(Math.round).join(' x '));
        if (size.width === 1100) assert.ok(g.room[0] / g.width % 1 >= 0.5, `room ${g.room}`);
      }
      await page.keyboard.press('Escape');
      await waitForEnd(page);
    }
    await page.setViewport({width: 1440, height: 900});
    // The larger window at 1.5: VGA twice, CGA twice as wide and 5 times as
    // tall; at 1, once and 1 x 2.
    // At 1.25, room for 1.8 screens across: still once.
    assert.deepEqual(seen, ['640 x 480', '1280 x 960', ...(moved ? ['640 x 480'] : []), '640 x 480',
                            '640 x 400', '1280 x 1000', ...(moved ? ['640 x 400'] : []), '640 x 400']);
    await page.select('#adapter', 'vga');
  });

  // Where the text screen moves beside the monitor, the monitor must not
  // shrink below what the narrower window gave: at 1.5 device pixels to a
  // CSS pixel a tall window holds the screen twice below the text screen.
  test('a wider window never gives a smaller screen', async () => {
    await open(SAMPLE);
    await waitForGraphics(page);
    let last = 0;
    for (let width = 900; width <= 1600; width += 25) {
      await page.setViewport({width, height: 1400, deviceScaleFactor: 1.5});
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
      const wide = Math.round((await screenGeometry(page)).device[0]);
      assert.ok(wide >= last, `${wide} device pixels wide at ${width}, ${last} before`);
      last = wide;
    }
    await page.setViewport({width: 1440, height: 900});
    await page.keyboard.press('Escape');
    await waitForEnd(page);
  });

  // The state line tells the program's own reason.
  // A file the reader refuses is told in a sentence first; none can be
  // cropped again.
  for (const [what, name, make, status, reason] of [
    ['a file that is no GIF', 'broken.gif', () => 'this is not a picture', 4,
     /^broken\.gif is not a GIF file: it holds no picture Snipora knows\. .*open a GIF file\. Error code 2 unpacking BROKEN\.GIF/],
    ['a PNG picture', 'web.png', () => fs.readFile(path.join(ROOT, 'docs/web.png')), 4,
     /^web\.png is not a GIF file: it holds a PNG picture\. .*Error code 2 unpacking WEB\.GIF/],
    ['a GIF cut short in its header', 'cut.gif', async () => (await fs.readFile(SMALL)).subarray(0, 9), 4,
     /^cut\.gif is a GIF file that is cut short or damaged before its first picture: .*Error code 2 unpacking CUT\.GIF/],
    ['an image wider than the reader takes', 'wide.gif', wideGif, 1,
     /^Fatal error - Image wider than 8192 pixels/],
  ]) {
    test(`${what} ends with the reason, and no crop again`, async () => {
      const broken = path.join(dir, name);
      await fs.writeFile(broken, await make());
      await open(broken);
      const state = await waitForEnd(page);
      assert.match(state, reason);
      assert.match(state, new RegExp(`\\(exit status ${status}\\)$`));
      assert.equal(await page.$eval('#again', b => b.hidden), true);
    });
  }

  test('without expanded memory the sample does not fit', async () => {
    await page.click('#ems');
    await open(SAMPLE);
    assert.match(await waitForEnd(page), /^Error allocating memory for GIF file \(exit status 1\)/);
    await page.click('#ems');
  });

  // A bitmap on the real clipboard (a copied picture) is refused; a GIF file
  // pasted opens. Firefox's headless clipboard holds text only, and it gives
  // a made-up paste event no files, so this runs in chromium.
  test('a PNG bitmap pasted is refused with the reason; a GIF file pasted opens',
       {skip: BROWSER === 'firefox' && 'no files on headless Firefox\'s clipboard'}, async () => {
    const png = [...await fs.readFile(path.join(ROOT, 'docs/web.png'))];
    await browser.browser.defaultBrowserContext().overridePermissions(
        site.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await page.evaluate(png => navigator.clipboard.write([new ClipboardItem(
        {'image/png': new Blob([new Uint8Array(png)], {type: 'image/png'})})]), png);
    await page.$eval('#state', e => { e.textContent = ''; });
    await page.click('h1');
    await page.keyboard.down('Control');
    await page.keyboard.press('v');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.getElementById('state').textContent !== '');
    assert.match(await page.$eval('#state', e => e.textContent),
                 /^The clipboard holds a PNG picture, not a GIF file\. .*copy the GIF file itself/);
    await page.evaluate(bytes => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'small.gif', {type: 'image/gif'}));
      document.body.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true}));
    }, [...await fs.readFile(SMALL)]);
    await waitForGraphics(page);
    assert.match(await textScreen(page), /SMALL\.GIF/);
    await page.keyboard.press('Escape');
    assert.match(await waitForEnd(page), /exit status 0/);
    assert.equal(await page.$eval('#again', b => b.textContent), 'Crop small.gif again');
  });

  test('the page logged no errors and asked nothing of another origin', () => {
    assert.deepEqual(errors, []);
    assert.deepEqual(requests.filter(url => !url.startsWith(site.url) && !url.startsWith('blob:')), []);
  });

  test('a request to another origin is refused by the page\'s policy', async () => {
    const other = await serveSite();
    const outcome = await page.evaluate(url => new Promise(resolve => {
      document.addEventListener('securitypolicyviolation', e => resolve(e.effectiveDirective));
      fetch(url, {mode: 'no-cors'}).then(() => resolve('fetched'),
                                         () => setTimeout(() => resolve('failed unreported'), 2000));
    }), other.url + 'sample.gif');
    other.server.close();
    assert.match(outcome, /^(connect-src|default-src)$/);
  });

  test('after one visit, with the site gone, the page reloads and crops', async () => {
    await page.evaluate(() => Promise.race([
      navigator.serviceWorker.ready,
      new Promise((_, reject) => setTimeout(() => reject(new Error('no service worker')), 10000))
    ]).then(() => undefined));
    await stopServing(site);
    if (BROWSER === 'chromium') await page.setOfflineMode(true);
    await page.reload();
    await waitForReady(page);
    assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
    const from = [40, 30], to = [250, 200];
    await page.click('#sample');
    await waitForGraphics(page);
    await drag(page, from, to);
    await page.keyboard.press('End');
    const saved = await fs.readFile(await downloads.next());
    assert.match(await waitForEnd(page), /exit status 0/);
    assert.deepEqual(saved, await nativeFragment(SAMPLE, [[from, to]]));
  });
});
