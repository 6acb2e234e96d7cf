// The page: takes a file, turns a picture into 0/1 cells, hands the work to the worker and
// shows what comes back. No labelling happens here: the numbers are the module's.

'use strict';

const $ = (id) => document.getElementById(id);
const operations = ['read', 'first pass', 'second pass', 'print', 'count'];

// WebAssembly's 32-bit addresses reach 4 GiB; a cell costs the module about 12 bytes at its
// peak (the image, the map copied out for the page, the second pass's table), a row 24.
const moduleMemory = 4 * 1024 ** 3;
const bytesNeeded = (cells, rows) => cells * 12 + rows * 24;

let worker = null;
let job = 0;
let picture = null;  // {name, gray, opaque, width, height} while a picture is shown
let shown = null;    // the finished result on screen
let links = [];      // blob: URLs of the downloads, released with the result

function startWorker() {
  const source = new Blob([$('worker-source').textContent], { type: 'text/javascript' });
  const url = URL.createObjectURL(source);
  worker = new Worker(url);
  URL.revokeObjectURL(url);
  worker.onmessage = ({ data }) => {
    if (data.job === job) {
      answer(data);
    }
  };
}

// Stops whatever runs: the worker is ended and another takes its place, so nothing of the old
// file can come back.
function stopWork() {
  if (worker.busy) {
    worker.terminate();
    startWorker();
  }
  showBusy(null);
}

function showBusy(operation, step = 0) {
  $('progress-box').hidden = operation === null;
  if (operation !== null) {
    $('operation').textContent = `Running: ${operation}`;
    $('progress').value = step;
  }
}

function say(text) {
  $('message').textContent = text;
}

function forgetResult() {
  shown = null;
  links.forEach((url) => URL.revokeObjectURL(url));
  links = [];
  $('result').hidden = true;
  $('count').textContent = '';
  for (const link of document.querySelectorAll('#downloads a')) {
    link.hidden = true;
    link.removeAttribute('href');
  }
}

function offer(id, blob, name) {
  const url = URL.createObjectURL(blob);
  links.push(url);
  const link = $(id);
  link.href = url;
  link.download = name;
  link.hidden = false;
}

const mib = (bytes) => Math.ceil(bytes / 1024 ** 2);

function sayTooLarge(name, cells, rows) {
  say(`${name} is too large for this page: it needs about ${mib(bytesNeeded(cells, rows))} MiB ` +
      `of WebAssembly memory, and WebAssembly gives at most ${mib(moduleMemory)} MiB.`);
}

function submit(message, name) {
  ++job;
  forgetResult();
  stopWork();
  worker.busy = true;
  worker.postMessage({ job, name, ...message }, message.transfer || []);
  showBusy('start', 0);
}

function answer(data) {
  if (data.operation) {
    showBusy(data.operation, data.step);
    return;
  }
  worker.busy = false;
  showBusy(null);
  if (data.failed) {
    const { name, cells, rows } = pending;
    if (data.outOfMemory) {
      sayTooLarge(name, cells, rows);
    } else {
      say(`${name} could not be counted: ${data.failed}`);
    }
    worker.terminate();
    startWorker();
    return;
  }
  show(data.result, data.cellsText);
}

let pending = null;  // what the running job works on, for its messages
let chosenAt = 0;    // when the file was chosen or the threshold moved, for the times shown

// The programs' own outputs after their prompts: blobcount-firstpass writes the reader's line
// end and its heading before the map, blobcount its heading, the map, an empty line and the count.
function programTexts(result) {
  const encoder = new TextEncoder();
  const countLine = `${result.count} objects found.`;
  return {
    countLine,
    blobcount: new Blob([encoder.encode('Second Pass:\n'), result.secondMapText,
                         encoder.encode(`\n${countLine}\n`)], { type: 'text/plain' }),
    firstpass: new Blob([encoder.encode('\nFirst Pass:\n'), result.firstMapText],
                        { type: 'text/plain' }),
  };
}

function show(result, cellsText) {
  const base = pending.name.replace(/\.[^.]*$/, '') || pending.name;
  const texts = programTexts(result);
  shown = result;
  $('count').textContent = texts.countLine;
  say(`${pending.name}: ${result.height} rows, ${result.width} columns.`);
  offer('download-blobcount', texts.blobcount, `${base}-blobcount.txt`);
  offer('download-firstpass', texts.firstpass, `${base}-firstpass.txt`);
  if (cellsText) {
    offer('download-cells', new Blob([cellsText], { type: 'text/plain' }), `${base}-cells.txt`);
  }
  const times = operations.map((name) => `${name} ${result.times[name].toFixed(1)} ms`);
  $('times').textContent = `In WebAssembly: ${times.join(', ')}.`;
  $('times').dataset.milliseconds = JSON.stringify(result.times);
  $('result').hidden = false;
  $('zoom').value = fittingZoom(result.width, result.height);
  drawMap();
  const ownJob = job;
  requestAnimationFrame(() => {
    $('times').dataset.shownAfter = String(performance.now() - chosenAt);
  });
  $('map').toBlob((png) => {
    if (ownJob === job && png) {
      offer('download-png', png, `${base}-labels.png`);
    }
  }, 'image/png');
}

// 256 colours whose hues step by the golden angle, in three lightnesses, so that labels
// handed out one after the other (neighbours, mostly) look far apart. Index 0 is never used.
const palette = Array.from({ length: 256 }, (_, index) => {
  const hue = (index * 137.508) % 360;
  const lightness = [0.45, 0.62, 0.35][index % 3];
  const k = (n) => (n + hue / 30) % 12;
  const a = 0.75 * Math.min(lightness, 1 - lightness);
  const channel = (n) =>
    Math.round(255 * (lightness - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1))));
  return [channel(0), channel(8), channel(4)];
});

function drawMap() {
  const { width, height } = shown;
  const map = $('first-pass').checked ? shown.firstMap : shown.secondMap;
  const canvas = $('map');
  canvas.width = width;
  canvas.height = height;
  if (width === 0 || height === 0) {
    return;
  }
  const context = canvas.getContext('2d');
  const pixels = context.createImageData(width, height);
  const rgba = pixels.data;
  for (let cell = 0; cell < map.length; ++cell) {
    const label = map[cell];
    const at = cell * 4;
    if (label > 0) {
      const colour = palette[label & 255];
      rgba[at] = colour[0];
      rgba[at + 1] = colour[1];
      rgba[at + 2] = colour[2];
      rgba[at + 3] = 255;
    } else if (label === 0) {
      rgba[at] = rgba[at + 1] = rgba[at + 2] = rgba[at + 3] = 255;
    }
  }
  context.putImageData(pixels, 0, 0);
  zoom();
}

// The largest zoom at which the whole map fits in a box of 768 pixels a side.
function fittingZoom(width, height) {
  const scales = [...$('zoom').options].map((option) => Number(option.value));
  const fitting = scales.filter((scale) => Math.max(width, height) * scale <= 768);
  return String(fitting.length ? Math.max(...fitting) : Math.min(...scales));
}

function zoom() {
  const canvas = $('map');
  const scale = Number($('zoom').value);
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
}

function hover(event) {
  if (!shown) {
    return;
  }
  const canvas = $('map');
  const box = canvas.getBoundingClientRect();
  const column = Math.floor((event.clientX - box.left) * canvas.width / box.width);
  const row = Math.floor((event.clientY - box.top) * canvas.height / box.height);
  if (row < 0 || column < 0 || row >= shown.height || column >= shown.width) {
    $('hover').textContent = '';
    return;
  }
  const map = $('first-pass').checked ? shown.firstMap : shown.secondMap;
  const label = map[row * shown.width + column];
  const what = label > 0 ? `label ${label}` : label === 0 ? 'background' : 'no cell';
  $('hover').textContent = `row ${row}, column ${column}: ${what}`;
}

// A picture by its first bytes: PNG, JPEG, GIF, BMP or WebP.
function isPicture(bytes) {
  const starts = (...signature) => signature.every((byte, i) => bytes[i] === byte);
  return starts(0x89, 0x50, 0x4e, 0x47) || starts(0xff, 0xd8, 0xff) ||
         starts(0x47, 0x49, 0x46, 0x38) || starts(0x42, 0x4d) ||
         (starts(0x52, 0x49, 0x46, 0x46) &&
          String.fromCharCode(...bytes.subarray(8, 12)) === 'WEBP');
}

// Gray from the colour channels (ITU-R BT.601 weights); a pixel more than half transparent is
// background whatever its colour.
async function decodePicture(file) {
  const bitmap = await createImageBitmap(file);
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const rgba = context.getImageData(0, 0, width, height).data;
  const gray = new Uint8Array(width * height);
  const opaque = new Uint8Array(width * height);
  for (let pixel = 0; pixel < gray.length; ++pixel) {
    const at = pixel * 4;
    gray[pixel] = Math.round(0.299 * rgba[at] + 0.587 * rgba[at + 1] + 0.114 * rgba[at + 2]);
    opaque[pixel] = rgba[at + 3] >= 128 ? 1 : 0;
  }
  return { width, height, gray, opaque };
}

// Otsu's threshold over the opaque pixels: the gray level t that best splits them into
// <= t and > t, by the largest variance between the two sides.
function otsuThreshold({ gray, opaque }) {
  const histogram = new Float64Array(256);
  gray.forEach((level, pixel) => { histogram[level] += opaque[pixel]; });
  let total = 0;
  let sum = 0;
  histogram.forEach((n, level) => { total += n; sum += n * level; });
  let best = 127;
  let bestVariance = -1;
  let below = 0;
  let sumBelow = 0;
  for (let t = 0; t < 255; ++t) {
    below += histogram[t];
    sumBelow += t * histogram[t];
    const above = total - below;
    if (below === 0 || above === 0) {
      continue;
    }
    const difference = sumBelow / below - (sum - sumBelow) / above;
    const variance = below * above * difference * difference;
    if (variance > bestVariance) {
      bestVariance = variance;
      best = t;
    }
  }
  return best;
}

// Foreground is the smaller side of the threshold among the opaque pixels, so dark ink on
// paper and bright cells on a dark slide both come out as objects; invert swaps the sides.
function cellsOfPicture() {
  const { gray, opaque } = picture;
  const threshold = Number($('threshold').value);
  let bright = 0;
  let seen = 0;
  gray.forEach((level, pixel) => {
    seen += opaque[pixel];
    bright += opaque[pixel] && level > threshold ? 1 : 0;
  });
  const brightIsForeground = (bright <= seen - bright) !== $('invert').checked;
  return gray.map((level, pixel) => opaque[pixel] && (level > threshold) === brightIsForeground);
}

function countPicture() {
  chosenAt = performance.now();
  $('threshold-value').textContent = $('threshold').value;
  const { name, width, height } = picture;
  pending = { name, cells: width * height, rows: height };
  if (bytesNeeded(width * height, height) > moduleMemory) {
    forgetResult();
    sayTooLarge(name, width * height, height);
    return;
  }
  const cells = cellsOfPicture();
  submit({ kind: 'cells', cells, width, height, transfer: [cells.buffer] }, name);
}

async function open(file) {
  chosenAt = performance.now();
  ++job;
  const ownJob = job;
  stopWork();
  forgetResult();
  picture = null;
  $('picture-controls').hidden = true;
  say(`Opening ${file.name} …`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (ownJob !== job) {
    return;
  }
  if (!isPicture(bytes)) {
    // The text holds at least two bytes a cell, a digit and its comma or line end.
    pending = { name: file.name, cells: bytes.length / 2, rows: 0 };
    submit({ kind: 'text', bytes, transfer: [bytes.buffer] }, file.name);
    return;
  }
  // A PNG gives its size in its header, so one too large is known before the browser spends
  // its memory decoding it.
  const header = new DataView(bytes.buffer);
  if (bytes.length >= 24 && bytes[0] === 0x89 &&
      String.fromCharCode(...bytes.subarray(12, 16)) === 'IHDR') {
    const [width, height] = [header.getUint32(16), header.getUint32(20)];
    if (bytesNeeded(width * height, height) > moduleMemory) {
      sayTooLarge(file.name, width * height, height);
      return;
    }
  }
  let decoded;
  try {
    decoded = await decodePicture(file);
  } catch {
    if (ownJob === job) {
      say(`${file.name} looks like a picture but could not be decoded: the file is damaged ` +
          'or in a form this browser cannot read.');
    }
    return;
  }
  if (ownJob !== job) {
    return;
  }
  picture = { name: file.name, ...decoded };
  $('threshold').value = otsuThreshold(picture);
  $('invert').checked = false;
  $('picture-controls').hidden = false;
  countPicture();
}

startWorker();
$('file').addEventListener('change', () => {
  if ($('file').files.length) {
    open($('file').files[0]);
  }
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  if (event.dataTransfer.files.length) {
    open(event.dataTransfer.files[0]);
  }
});
$('cancel').addEventListener('click', () => {
  ++job;
  stopWork();
  forgetResult();
  say('Cancelled.');
});
$('threshold').addEventListener('input', countPicture);
$('invert').addEventListener('change', countPicture);
$('zoom').addEventListener('input', zoom);
$('first-pass').addEventListener('change', () => shown && drawMap());
$('second-pass').addEventListener('change', () => shown && drawMap());
$('map').addEventListener('mousemove', hover);
$('map').addEventListener('mouseleave', () => { $('hover').textContent = ''; });
