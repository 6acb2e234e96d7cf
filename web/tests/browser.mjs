// Starts a browser under puppeteer-core: Debian's chromium-headless-shell (the one in
// $BLOBCOUNT_CHROMIUM, else the first on PATH), or with BLOBCOUNT_BROWSER=firefox Debian's
// firefox-esr ($BLOBCOUNT_FIREFOX, else PATH), driven over WebDriver BiDi. Also the helpers that
// the page's tests and its bench share.

import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const firefox = process.env.BLOBCOUNT_BROWSER === 'firefox';

function programPath(setting, name) {
  if (process.env[setting]) {
    return process.env[setting];
  }
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(folder, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`no ${name} on PATH; set ${setting}`);
}

export function launchBrowser() {
  if (firefox) {
    return puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
                              executablePath: programPath('BLOBCOUNT_FIREFOX', 'firefox-esr') });
  }
  const args = ['--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--disable-gpu'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  return puppeteer.launch({
    executablePath: programPath('BLOBCOUNT_CHROMIUM', 'chromium-headless-shell'), headless: true,
    args,
  });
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
