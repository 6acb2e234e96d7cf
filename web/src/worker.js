// The page's worker: runs the programs' operations in the WebAssembly module, one message a
// file, and posts which operation runs, then the results. The page builds this worker from
// text in itself, after the module's factory and its bytes (moduleBase64), because file://
// lets a page start a worker from a blob: URL only.

const operations = ['read', 'first pass', 'second pass', 'print', 'count'];

const modulePromise = createPageModule({
  wasmBinary: Uint8Array.from(atob(moduleBase64), (c) => c.charCodeAt(0)),
  print() {},
  printErr() {},
}).then((module) => {
  pointOutputAtFile(module.FS);
  return module;
});

// Standard output becomes the file /output, so printImage's bytes are kept exactly as written:
// emscripten's own standard output splits them into lines and drops the line ends.
function pointOutputAtFile(fs) {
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
  const printed = () => {
    FS.close(FS.getStream(1));
    FS.open('/output', 'w');
    timed('print', () => module._runPrintImage());
    return FS.readFile('/output');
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
  const firstMapText = printed();
  timed('second pass', () => module._runSecondPass());
  const secondMapText = printed();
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
    postMessage({ job, result, cellsText }, [
      result.firstMap.buffer, result.secondMap.buffer,
      result.firstMapText.buffer, result.secondMapText.buffer,
    ]);
  } catch (error) {
    // A failed allocation aborts the module (a RuntimeError), or a copy fails in JavaScript (a
    // RangeError): the module cannot run again, and the page starts another worker.
    const outOfMemory = error instanceof WebAssembly.RuntimeError || error instanceof RangeError;
    postMessage({ job, outOfMemory, failed: String(error) });
  }
};
