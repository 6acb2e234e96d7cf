// Makes the page one self-contained index.html: the style, the page's script and the worker's
// source (the module's factory, its bytes in base64 and the worker) inline, and a
// Content-Security-Policy that lets run exactly those scripts and styles and lets nothing
// connect. One file needs no fetch, which file:// does not allow.
//
// node assemble_page.mjs TEMPLATE STYLE PAGE WORKER MODULE_JS MODULE_WASM OUTPUT

import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const [template, style, page, worker, moduleJs, moduleWasm, output] = process.argv.slice(2);
const text = (path) => readFileSync(path, 'utf8');
const hash = (source) => `'sha256-${createHash('sha256').update(source).digest('base64')}'`;

const styleText = text(style);
const pageText = text(page);
const workerText = `${text(moduleJs)}\nconst moduleBase64 = '${
  readFileSync(moduleWasm).toString('base64')}';\n${text(worker)}`;

// Text inside a <script> element ends at the first "</script", and "<!--" changes how the
// parser looks for it.
for (const [name, source] of [['page', pageText], ['worker', workerText]]) {
  if (/<\/script|<!--/i.test(source)) {
    console.error(`${name} source holds </script or <!--, which would break the page`);
    process.exit(1);
  }
}

// The worker, built from a blob: URL, takes this policy too: WebAssembly needs
// 'wasm-unsafe-eval'; the map's PNG is a blob: URL.
const policy = [
  "default-src 'none'",
  `script-src ${hash(pageText)} 'wasm-unsafe-eval'`,
  `style-src ${hash(styleText)}`,
  'worker-src blob:',
  'img-src blob:',
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const html = text(template)
  .replace('@POLICY@', () => policy)
  .replace('@STYLE@', () => styleText)
  .replace('@WORKER@', () => workerText)
  .replace('@PAGE@', () => pageText);
writeFileSync(output, html);
