// The web edition beside the native program on the same picture: the run
// from the machine's start to the picture on the adapter (reading, storing,
// dithering, showing), and in the page the time from choosing the file to
// the picture painted on the canvas.
//   node bench/web_bench.mjs [PICTURE] [NATIVE-SNIPORA]
// Needs the site (web/build.sh) and web/node_modules (web/test.sh installs
// them); each case runs nine times, interleaved, and the best counts.
import {execFile} from 'node:child_process';
import {promises as fs} from 'node:fs';
import path from 'node:path';
import {promisify} from 'node:util';

import {launchBrowser, openPage, ROOT, serveSite, tempDir, waitForEnd, waitForGraphics} from
    '../web/tests/harness.mjs';

const picture = path.resolve(process.argv[2] || path.join(ROOT, 'samples/sample.gif'));
const native = path.resolve(process.argv[3] || path.join(ROOT, 'build/snipora'));
const RUNS = 9;

// The native process run to the picture and straight out again by Esc; on
// a missing picture it measures only the process's start and end (loading
// its shared libraries takes most of that).
async function nativeRun(dir, name = 'PICTURE') {
  const start = process.hrtime.bigint();
  await promisify(execFile)(native, [name, 'PART'], {
    cwd: dir,
    env: {PATH: process.env.PATH, SNIPORA_DISPLAY: 'none', SNIPORA_CONSOLE: 'stderr',
          SNIPORA_INPUT: 'input.txt'},
  }).catch(() => {});
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function pageRun(page) {
  await page.evaluate(() => performance.clearMarks());
  await (await page.$('#file')).uploadFile(picture);
  await waitForGraphics(page);
  const times = await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => {
    const at = name => performance.getEntriesByName(name)[0].startTime;
    resolve({run: at('snipora:shown') - at('snipora:run'), painted: performance.now() - at('snipora:chosen'),
             before: at('snipora:run') - at('snipora:chosen')});
  })));
  await page.keyboard.press('Escape');
  await waitForEnd(page);
  return times;
}

const dir = await tempDir('snipora-web-bench-');
await fs.copyFile(picture, path.join(dir, 'PICTURE.GIF'));
await fs.writeFile(path.join(dir, 'input.txt'), 'key Esc\n');
const site = await serveSite();
const {browser, profile} = await launchBrowser(path.join(dir, 'downloads'));
try {
  const {page} = await openPage(browser, site.url);
  const best = {native: Infinity, process: Infinity, page: Infinity, painted: Infinity};
  for (let i = 0; i < RUNS; ++i) {
    best.native = Math.min(best.native, await nativeRun(dir));
    best.process = Math.min(best.process, await nativeRun(dir, 'MISSING'));
    const t = await pageRun(page);
    best.page = Math.min(best.page, t.run);
    best.painted = Math.min(best.painted, t.painted);
  }
  const ms = v => v.toFixed(1).padStart(8);
  console.log(`picture: ${path.basename(picture)}, best of ${RUNS}`);
  const work = best.native - best.process;
  console.log(`native process, to the picture and out       ${ms(best.native)} ms`);
  console.log(`native process on a missing picture          ${ms(best.process)} ms`);
  console.log(`native run to the picture (the difference)   ${ms(work)} ms`);
  console.log(`page run to the picture (WebAssembly)        ${ms(best.page)} ms  (${(best.page / work).toFixed(2)} x native)`);
  console.log(`page: file chosen to picture painted         ${ms(best.painted)} ms`);
} finally {
  await browser.close();
  site.server.close();
  await fs.rm(profile, {recursive: true, force: true});
  await fs.rm(dir, {recursive: true, force: true});
}
