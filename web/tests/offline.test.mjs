// The page after one visit, with its site gone: it loads and crops from the
// service worker's copy. And it reaches nothing but its own origin.
import assert from 'node:assert/strict';
import {promises as fs} from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {BROWSER, drag, launchBrowser, nativeFragment, openPage, SAMPLE, serveSite, stopServing,
        tempDir, waitForEnd, waitForGraphics, waitForReady, watchDownloads} from './harness.mjs';

describe(`the web edition offline in ${BROWSER}`, () => {
  let site, other, browser, page, errors, requests, downloads, dir;

  before(async () => {
    site = await serveSite();
    other = await serveSite();
    dir = await tempDir('snipora-web-offline-');
    browser = await launchBrowser(path.join(dir, 'downloads'));
    ({page, errors, requests} = await openPage(browser.browser, site.url));
    downloads = watchDownloads(path.join(dir, 'downloads'));
  });

  after(async () => {
    await browser?.browser.close();
    if (site.server.listening) site.server.close();
    other?.server.close();
    await fs.rm(browser.profile, {recursive: true, force: true});
    await fs.rm(dir, {recursive: true, force: true});
  });

  test('a request to another origin is refused by the page\'s policy', async () => {
    const outcome = await page.evaluate(url => new Promise(resolve => {
      document.addEventListener('securitypolicyviolation', e => resolve(e.effectiveDirective));
      fetch(url, {mode: 'no-cors'}).then(() => resolve('fetched'),
                                         () => setTimeout(() => resolve('failed unreported'), 2000));
    }), other.url + 'sample.gif');
    assert.match(outcome, /^(connect-src|default-src)$/);
    assert.deepEqual(requests.filter(url => !url.startsWith(site.url) && url !== other.url + 'sample.gif'),
                     []);
  });

  test('with the site gone, the page reloads and crops', async () => {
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
    // Firefox tells the refusal above late.
    assert.deepEqual(errors.filter(e => !/request failed/.test(e) && !e.includes(other.url)), []);
  });
});
