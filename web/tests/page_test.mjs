// The page in a real browser: its counts and downloads against the native programs' output,
// pictures of known counts, bad input, a large image, and no request beyond its own file.
//
// Environment: PAGE (index.html), BLOBCOUNT and FIRSTPASS (the native programs), EXAMPLES and
// FIXTURES (folders of inputs), and BLOBCOUNT_BROWSER (see browser.mjs).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { chooseFile, firefox, launchBrowser, noiseImage } from './browser.mjs';

const { PAGE, BLOBCOUNT, FIRSTPASS, EXAMPLES, FIXTURES } = process.env;
const pageUrl = `file://${PAGE}`;
const prompt = 'Enter input filename: ';
const scratch = mkdtempSync(join(tmpdir(), 'page-test-'));

// What a native program writes after its prompt when given `path`.
function nativeOutput(program, path) {
  const output = execFileSync(program, { input: `${path}\n`, maxBuffer: 1 << 30 });
  assert.equal(output.subarray(0, prompt.length).toString(), prompt);
  return output.subarray(prompt.length);
}

let browser;
let page;
let downloads;
const requests = [];
const violations = [];

before(async () => {
  browser = await launchBrowser();
  downloads = firefox ? null : await browser.target().createCDPSession();
});

// The page afresh, in a new tab: Chromium stops a tab's downloads after ten or so, even with
// a real click for each. Firefox stops answering in a tab opened after one was closed, so
// there the one tab loads the page again.
async function openPage() {
  if (firefox && page) {
    await page.goto(pageUrl);
    return;
  }
  await page?.close();
  page = await browser.newPage();
  page.on('request', (request) => requests.push(request.url()));
  // Firefox reports each blocked load as an error of the page too; the policy's own events
  // count those.
  page.on('pageerror', (error) => {
    if (!error.message.startsWith('Content-Security-Policy:')) {
      violations.push(`page error: ${error.message}`);
    }
  });
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      window.policyViolations = window.policyViolations || [];
      window.policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  await page.goto(pageUrl);
}

after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// Clicks the download link `id` and returns the bytes the browser saved.
async function download(id) {
  const folder = mkdtempSync(join(scratch, 'download-'));
  await downloads.send('Browser.setDownloadBehavior',
    { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  const done = new Promise((resolve, reject) => {
    const progress = (event) => {
      if (event.state === 'completed' || event.state === 'canceled') {
        downloads.off('Browser.downloadProgress', progress);
        (event.state === 'completed' ? resolve : reject)(event.state);
      }
    };
    downloads.on('Browser.downloadProgress', progress);
  });
  // A real click: Chromium blocks a page's many downloads made without a user's gesture.
  await page.click(`#${id}`);
  await done;
  const [name] = readdirSync(folder);
  return readFileSync(join(folder, name));
}

// The download `id` holds `expected`. Firefox over WebDriver BiDi cannot say where its
// downloads go, and the page's policy lets no script read them back, so there the link is only
// checked to be offered; Chromium checks the bytes.
async function assertDownload(id, expected, name) {
  if (firefox) {
    assert.match(await page.$eval(`#${id}`, (link) => (link.hidden ? '' : link.href)), /^blob:/,
      name);
    return;
  }
  assert.deepEqual(await download(id), expected, name);
}

const text = (selector) => page.$eval(selector, (element) => element.textContent);
const visible = (selector) => page.$eval(selector, (element) => !element.hidden);

test('every example: the count line and both downloads are the programs\' bytes', async () => {
  for (const name of readdirSync(EXAMPLES).sort()) {
    const path = join(EXAMPLES, name);
    await openPage();
    await chooseFile(page, path);
    const blobcount = nativeOutput(BLOBCOUNT, path);
    const countLine = blobcount.toString().trimEnd().split('\n').pop();
    assert.equal(await text('#count'), countLine, name);
    await assertDownload('download-blobcount', blobcount, name);
    await assertDownload('download-firstpass', nativeOutput(FIRSTPASS, path), name);
    assert.equal(await visible('#download-cells'), false, name);
  }
});

test('pictures of known counts, and their text images give the programs the same count',
  async () => {
    const pictures = [
      ['bright-on-dark.png', 3],     // gray, bright objects on a dark ground
      ['dark-on-light-rgb.png', 4],  // RGB, dark objects on a light ground
      ['transparent-rgba.png', 3],   // two more black squares, fully transparent
      ['dark-on-light.jpg', 5],      // a JPEG's ringing around each disk
    ];
    for (const [name, objects] of pictures) {
      await openPage();
      await chooseFile(page, join(FIXTURES, name));
      const countLine = `${objects} objects found.`;
      assert.equal(await text('#count'), countLine, name);
      if (firefox) {
        continue;
      }
      const cells = join(scratch, `${name}.txt`);
      writeFileSync(cells, await download('download-cells'));
      assert.deepEqual(await download('download-blobcount'), nativeOutput(BLOBCOUNT, cells), name);
      assert.equal((await download('download-png')).subarray(1, 4).toString(), 'PNG', name);
    }
  });

// Waits until the page shows the result of the picture's latest cells.
const counted = () => page.waitForFunction(() =>
  !document.getElementById('result').hidden && document.getElementById('progress-box').hidden);

test('the threshold slider and the invert switch count the picture again', async () => {
  await openPage();
  await chooseFile(page, join(FIXTURES, 'bright-on-dark.png'));
  await page.click('#invert');
  await counted();
  assert.equal(await text('#count'), '1 objects found.');
  // Dark objects (gray 52) on a light ground (gray 237): above 237 nothing is brighter, and
  // the smaller side, the foreground, is empty.
  await chooseFile(page, join(FIXTURES, 'dark-on-light-rgb.png'));
  await page.$eval('#threshold', (slider) => {
    slider.value = 240;
    slider.dispatchEvent(new Event('input'));
  });
  await counted();
  assert.equal(await text('#count'), '0 objects found.');
});

test('a broken picture says so, and the next file is counted', async () => {
  await openPage();
  await chooseFile(page, join(FIXTURES, 'broken.png'));
  assert.match(await text('#message'), /broken\.png looks like a picture but could not be decoded/);
  assert.equal(await visible('#result'), false);
  await chooseFile(page, join(EXAMPLES, 'shapes.txt'));
  assert.equal(await text('#count'), '3 objects found.');
});

test('a picture too large for WebAssembly\'s memory says what it needs', async () => {
  await openPage();
  await chooseFile(page, join(FIXTURES, 'too-large.png'));
  assert.match(await text('#message'),
    /too-large\.png is too large for this page: it needs about 4579 MiB of WebAssembly memory/);
  assert.equal(await visible('#result'), false);
  await chooseFile(page, join(EXAMPLES, 'spiral.txt'));
  assert.match(await text('#message'), /^spiral\.txt/);
});

test('a 2048 x 2048 image, and a file chosen while it runs leaves no trace of it', async () => {
  await openPage();
  const large = join(scratch, 'noise-2048.txt');
  writeFileSync(large, noiseImage(2048));
  await chooseFile(page, large);
  await assertDownload('download-blobcount', nativeOutput(BLOBCOUNT, large));
  assert.equal(await text('#message'), 'noise-2048.txt: 2048 rows, 2048 columns.');

  await page.$('#file').then((input) => input.uploadFile(large));
  await chooseFile(page, join(EXAMPLES, 'shapes.txt'));
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.equal(await text('#count'), '3 objects found.');
  assert.equal(await text('#message'), 'shapes.txt: 5 rows, 5 columns.');
});

test('no request leaves the page\'s own file, and its policy blocks any that tries', async () => {
  // Firefox lets a page opened from file:// read other file:// URLs whatever its policy says;
  // the network stays blocked there too.
  const network = ['https://example.com/', 'http://127.0.0.1:9/'];
  const tried = firefox ? network : [...network, 'file:///etc/hostname'];
  const outcomes = await page.evaluate(async (urls) => {
    const results = [];
    for (const url of urls) {
      try {
        await fetch(url);
        results.push(`${url} fetched`);
      } catch {
        results.push(`${url} blocked`);
      }
    }
    return results;
  }, tried);
  assert.deepEqual(outcomes, tried.map((url) => `${url} blocked`));
  const policyViolations = await page.evaluate(() => window.policyViolations);
  // Each try is a connect-src violation, and nothing else is (Chromium names a blocked file
  // URL only "file").
  assert.deepEqual(policyViolations.map((violation) => violation.split(' ')[0]),
    tried.map(() => 'connect-src'));
  const foreign = requests.filter((url) => url !== pageUrl && !url.startsWith('blob:') &&
    !tried.includes(url));
  assert.deepEqual(foreign, []);
  assert.deepEqual(violations, []);
});
