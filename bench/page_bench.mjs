// The page's worker against the native build, in one run: each operation's median time over
// RUNS runs, in the worker (the page's own figures) and natively (operation_times), on 2048²
// and 4096² images, a real picture's text form and noise; and the median time from choosing
// the file to the map shown on the page. The native map is printed into a file in the
// system's temporary folder (best on a tmpfs, like the worker's file in memory).
//
// Environment: PAGE (index.html, or several, comma-separated, to compare builds side by side in
// one run), OPERATION_TIMES (the native timer), PICTURES (a folder with
// coins-2048.txt and coins-4096.txt from bench/real_pictures.py), RUNS (default 5).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { chooseFile, launchBrowser, noiseImage } from './browser.mjs';

const { PAGE, OPERATION_TIMES, PICTURES } = process.env;
const runs = Number(process.env.RUNS || 5);
const operations = ['read', 'first pass', 'second pass', 'print', 'count'];
const scratch = mkdtempSync(join(tmpdir(), 'page-bench-'));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// printImage's bytes go to a file, as the worker's go to one in memory: /dev/null would time
// the formatting alone.
function nativeTimes(file) {
  const output = execFileSync('sh', ['-c', '"$0" "$1" "$2" 2>&1 > "$3"',
    OPERATION_TIMES, file, String(runs), join(scratch, 'printed.txt')], { maxBuffer: 1 << 20 });
  return JSON.parse(output.toString());
}

async function pageTimes(page, file) {
  const each = [];
  const shown = [];
  for (let run = 0; run < runs; ++run) {
    await chooseFile(page, file);
    const times = await page.$eval('#times', (element) => ({ ...element.dataset }));
    each.push(JSON.parse(times.milliseconds));
    shown.push(Number(times.shownAfter));
  }
  const medians = Object.fromEntries(
    operations.map((name) => [name, median(each.map((times) => times[name]))]));
  return { ...medians, shown: median(shown) };
}

const images = [];
for (const side of [2048, 4096]) {
  images.push([`coins ${side}²`, join(PICTURES, `coins-${side}.txt`)]);
  const noise = join(scratch, `noise-${side}.txt`);
  writeFileSync(noise, noiseImage(side));
  images.push([`noise ${side}²`, noise]);
}

const browser = await launchBrowser();
const pages = [];
for (const path of PAGE.split(',')) {
  const page = await browser.newPage();
  await page.goto(`file://${path}`);
  pages.push([path, page]);
}
const cell = (text, width = 12) => String(text).padStart(width);
console.log(`${'image'.padEnd(12)}${operations.map((name) => cell(name)).join('')}` +
            `${cell('file to map', 14)}   (ms: WebAssembly / native = ratio)`);
for (const [name, file] of images) {
  const native = nativeTimes(file);
  for (const [path, page] of pages) {
    const wasm = await pageTimes(page, file);
    console.log(`${name.padEnd(12)}${operations.map((operation) =>
      cell(`${(wasm[operation] / native[operation]).toFixed(2)}x`)).join('')}${
      cell(`${wasm.shown.toFixed(0)} ms`, 14)}   ${pages.length > 1 ? path : ''}`);
    console.log(`${''.padEnd(12)}${operations.map((operation) =>
      cell(`${wasm[operation].toFixed(1)}/${native[operation].toFixed(1)}`)).join('')}`);
  }
}
await browser.close();
rmSync(scratch, { recursive: true, force: true });
