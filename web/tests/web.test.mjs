// The web edition in a real browser: GIFs given through the page's file
// input, cropped with real mouse events and keys, downloaded byte for byte as
// the native program saves them.
import assert from 'node:assert/strict';
import {promises as fs} from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {BROWSER, canvasPoint, drag, launchBrowser, nativeFragment, openPage, ROOT, SAMPLE, serveSite,
        tempDir, textScreen, twoImageCopy, waitForEnd, waitForGraphics, watchDownloads} from
    './harness.mjs';

const SMALL = path.join(ROOT, 'samples/small.gif');
const pause = ms => new Promise(resolve => setTimeout(resolve, ms));

describe(`the web edition in ${BROWSER}`, () => {
  let site, browser, page, errors, downloads, dir;

  before(async () => {
    site = await serveSite();
    dir = await tempDir('snipora-web-test-');
    browser = await launchBrowser(path.join(dir, 'downloads'));
    ({page, errors} = await openPage(browser.browser, site.url));
    downloads = watchDownloads(path.join(dir, 'downloads'));
  });

  after(async () => {
    await browser?.browser.close();
    site?.server.close();
    await fs.rm(browser.profile, {recursive: true, force: true});
    await fs.rm(dir, {recursive: true, force: true});
  });

  // The state line is cleared first, so the end of an earlier run is not
  // taken for this one's.
  async function open(file) {
    await page.$eval('#state', e => { e.textContent = ''; });
    await (await page.$('#file')).uploadFile(file);
  }

  test('a drag and End download the fragment the native program saves', async () => {
    const from = [130, 75], to = [421, 302];
    await open(SAMPLE);
    await waitForGraphics(page);
    await drag(page, from, to);
    const shot = process.env.SNIPORA_WEB_SHOT;
    if (shot) await page.screenshot({path: shot});
    await page.keyboard.press('End');
    const saved = await fs.readFile(await downloads.next());
    assert.equal(await page.$eval('#fragments a', a => a.download), 'SAMPLE_CUT.GIF');
    assert.deepEqual(saved, await nativeFragment(SAMPLE, [[from, to]]));
    assert.match(await waitForEnd(page), /exit status 0/);
    const caption = await page.$eval('#fragments figcaption', e => e.textContent);
    assert.match(caption, new RegExp(`SAMPLE_CUT\\.GIF - ${saved.length} bytes, 292 x 228 pixels`));
    assert.match(await textScreen(page), /Saving fragment \(130,75\)-\(421,302\) to SAMPLE_CUT\.GIF/);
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

  test('the Hercules card crops as the native program on one', async () => {
    const from = [700, 300], to = [500, 100];
    await page.select('#adapter', 'hercules');
    await open(SAMPLE);
    await waitForGraphics(page);
    // 720 x 348 pixels on a 4:3 screen, crisp, under the driver's arrow only.
    const screen = await page.$eval('#screen', c => {
      const r = c.getBoundingClientRect();
      const style = getComputedStyle(c);
      return [c.width, c.height, Math.round(r.width / r.height * 300), style.imageRendering, style.cursor];
    });
    assert.deepEqual(screen, [720, 348, 400, 'pixelated', 'none']);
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
    await page.keyboard.press('Escape');
    assert.match(await waitForEnd(page), /exit status 0/);
    assert.match(await textScreen(page), /Aborting SMALL_CUT\.GIF/);
    assert.equal((await page.$$('#fragments figure')).length, before);
  });

  test('without expanded memory the sample does not fit', async () => {
    await page.click('#ems');
    await open(SAMPLE);
    assert.match(await waitForEnd(page), /exit status 1/);
    assert.match(await textScreen(page), /Error allocating memory for GIF file/);
    await page.click('#ems');
  });

  test('a file that is no GIF shows the program\'s error', async () => {
    const broken = path.join(dir, 'broken.gif');
    await fs.writeFile(broken, 'this is not a picture');
    await open(broken);
    assert.match(await waitForEnd(page), /exit status 4/);
    assert.match(await textScreen(page), /Error code \d+ unpacking BROKEN\.GIF/);
  });

  test('the page logged no errors', () => {
    assert.deepEqual(errors, []);
  });
});
