// The page's worker: runs the programs' operations in the WebAssembly module, one message a
// file, and posts which operation runs, then the results. The page builds this worker from
// text in itself, after the module's factory and its bytes (moduleBase64), because file://
// lets a page start a worker from a blob: URL only.

const operations = ['read', 'first pass', 'second pass', 'print', 'count'];

// What printImage writes, one copy of each write's bytes.
let printed = [];

const modulePromise = createPageModule({
  wasmBinary: Uint8Array.from(atob(moduleBase64), (c) => c.charCodeAt(0)),
  print() {},
  printErr() {},
}).then((module) => {
  pointOutputAtDevice(module.FS);
  return module;
});

// Standard output becomes a device that keeps each write's bytes, so printImage's bytes come
// out exactly as written: emscripten's own standard output splits them into lines and drops
// the line ends. A file in its memory file system would do too, but it grows by an eighth at
// a time, copying itself each time: printing took noise at 4096² 6.8x the time, coins 4.6x
// (at 025c9e3).
function pointOutputAtDevice(fs) {
  const device = fs.makedev(64, 0);
  fs.registerDevice(device, {
    write(stream, buffer, offset, length) {
      printed.push(buffer.slice(offset, offset + length));
      return length;
    },
  });
  fs.mkdev('/output', device);
  fs.close(fs.getStream(1));
  if (fs.open('/output', 'w').fd !== 1) {
    throw new Error('standard output did not become /output');
  }
}

// The text image made from 0/1 cells: each row's cells with commas between, then a line feed.
function textOfCells(cells, width, height) {
  const text = new Uint8Array(cells.length * 2);
  for (let row = 0; row < height; ++row) {
    for (let column = 0; column < width; ++column) {
      const at = (row * width + column) * 2;
      text[at] = cells[row * width + column] ? 0x31 : 0x30;
      text[at + 1] = column + 1 < width ? 0x2c : 0x0a;
    }
  }
  return text;
}

function run(module, job, input) {
  const { FS } = module;
  const times = {};
  const timed = (name, call) => {
    postMessage({ job, operation: name, step: operations.indexOf(name) });
    const start = performance.now();
    const result = call();
    times[name] = performance.now() - start;  // print: the final map's, as blobcount's
    return result;
  };
  const printedMap = () => {
    printed = [];
    timed('print', () => module._runPrintImage());
    return new Blob(printed, { type: 'text/plain' });
  };
  const copiedMap = (width) => {
    const height = module._rowCount();
    const bytes = height * width * 4;
    const at = module._malloc(Math.max(bytes, 4));
    if (!at) {
      throw new RangeError('no memory for the map');
    }
    module._copyMap(at, width);
    const map = new Int32Array(module.HEAP32.buffer, at, height * width).slice();
    module._free(at);
    return map;
  };

  FS.writeFile('/input', input);
  timed('read', () => module._readInput());
  FS.unlink('/input');
  const width = module._widestRow();
  const height = module._rowCount();
  timed('first pass', () => module._runFirstPass());
  const firstMap = copiedMap(width);
  const firstMapText = printedMap();
  timed('second pass', () => module._runSecondPass());
  const secondMapText = printedMap();
  const count = timed('count', () => module._runCountObjects());
  const secondMap = copiedMap(width);
  module._releaseImage();
  return { width, height, firstMap, secondMap, firstMapText, secondMapText, count, times };
}

onmessage = async ({ data }) => {
  const { job } = data;
  const input =
    data.kind === 'cells' ? textOfCells(data.cells, data.width, data.height) : data.bytes;
  let module;
  try {
    module = await modulePromise;
  } catch (error) {
    postMessage({ job, failed: `The WebAssembly module did not start: ${error}` });
    return;
  }
  try {
    const result = run(module, job, input);
    const cellsText = data.kind === 'cells' ? input : null;
    postMessage({ job, result, cellsText }, [result.firstMap.buffer, result.secondMap.buffer]);
  } catch (error) {
    // A failed allocation aborts the module (a RuntimeError), or a copy fails in JavaScript (a
    // RangeError): the module cannot run again, and the page starts another worker.
    const outOfMemory = error instanceof WebAssembly.RuntimeError || error instanceof RangeError;
    postMessage({ job, outOfMemory, failed: String(error) });
  }
};
