// Starts Debian's chromium-headless-shell under puppeteer-core: the one in $BLOBCOUNT_CHROMIUM,
// else the first on PATH; and the helpers that the page's tests and its bench share.

import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';

function chromiumPath() {
  if (process.env.BLOBCOUNT_CHROMIUM) {
    return process.env.BLOBCOUNT_CHROMIUM;
  }
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(folder, 'chromium-headless-shell');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error('no chromium-headless-shell on PATH; set BLOBCOUNT_CHROMIUM');
}

export function launchBrowser() {
  const args = ['--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--disable-gpu'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Chooses `path` in the page's file input and waits until the page shows a result or a
// message, and no work runs.
export async function chooseFile(page, path) {
  await page.evaluate(() => {
    document.getElementById('message').textContent = '';
  });
  const input = await page.$('#file');
  await input.uploadFile(path);
  await page.waitForFunction(() =>
    document.getElementById('progress-box').hidden &&
    (!document.getElementById('result').hidden ||
     (document.getElementById('message').textContent !== '' &&
      !document.getElementById('message').textContent.startsWith('Opening'))),
  { timeout: 120000, polling: 50 });
}

// A text image of side x side cells, each 0 or 1 at random from a fixed seed: half foreground,
// the most labels for its size short of a checkerboard.
export function noiseImage(side) {
  let state = 12345;
  const rows = [];
  for (let row = 0; row < side; ++row) {
    const cells = [];
    for (let column = 0; column < side; ++column) {
      state = (state * 1103515245 + 12345) >>> 0;
      cells.push(state >>> 31);
    }
    rows.push(cells.join(','));
  }
  return `${rows.join('\n')}\n`;
}
