// The web edition in a real browser: a GIF given through the page's file
// input, cropped with real mouse events and End, downloaded byte for byte as
// the native program saves it.
import assert from 'node:assert/strict';
import {promises as fs} from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {catchDownloads, drag, launchChromium, nativeFragment, openPage, ROOT, SAMPLE,
        serveSite, tempDir, textScreen, waitForEnd, waitForGraphics} from './harness.mjs';

describe('the web edition in chromium', () => {
  let site, chromium, page, errors, downloads, downloadDir;

  before(async () => {
    site = await serveSite();
    chromium = await launchChromium();
    ({page, errors} = await openPage(chromium.browser, site.url));
    downloadDir = await tempDir('snipora-downloads-');
    downloads = await catchDownloads(chromium.browser, page, downloadDir);
  });

  after(async () => {
    await chromium?.browser.close();
    site?.server.close();
    await fs.rm(chromium.profile, {recursive: true, force: true});
    await fs.rm(downloadDir, {recursive: true, force: true});
  });

  test('a drag and End download the fragment the native program saves', async () => {
    const from = [130, 75], to = [421, 302];
    const input = await page.$('#file');
    await input.uploadFile(SAMPLE);
    await waitForGraphics(page);
    await drag(page, from, to);
    const shot = process.env.SNIPORA_WEB_SHOT;
    if (shot) await page.screenshot({path: shot});
    await page.keyboard.press('End');
    const file = await downloads.next();
    assert.equal(path.basename(file), 'SAMPLE_CUT.GIF');
    const saved = await fs.readFile(file);
    assert.deepEqual(saved, await nativeFragment(SAMPLE, from, to));
    assert.match(await waitForEnd(page), /exit status 0/);
    const caption = await page.$eval('#fragments figcaption', e => e.textContent);
    assert.match(caption, new RegExp(`SAMPLE_CUT\\.GIF - ${saved.length} bytes, 292 x 228 pixels`));
    assert.match(await textScreen(page), /Saving fragment \(130,75\)-\(421,302\) to SAMPLE_CUT\.GIF/);
  });

  test('a file that is no GIF shows the program\'s error', async () => {
    const dir = await tempDir('snipora-broken-');
    const broken = path.join(dir, 'broken.gif');
    await fs.writeFile(broken, 'this is not a picture');
    await (await page.$('#file')).uploadFile(broken);
    assert.match(await waitForEnd(page), /exit status 4/);
    assert.match(await textScreen(page), /Error code \d+ unpacking BROKEN\.GIF/);
    await fs.rm(dir, {recursive: true});
  });

  test('the page logged no errors', () => {
    assert.deepEqual(errors, []);
  });
});
