// Puts the worker's script together: the emscripten module, the bytes of
// its .wasm (base64, handed to the module as wasmBinary, so that nothing is
// fetched) and the worker's own code (worker.js), as the text of one string
// that the page makes the worker from.
// Usage: node pack_worker.js MODULE.js MODULE.wasm worker.js OUT.js
'use strict';
const fs = require('fs');
const [moduleJs, wasm, workerJs, out] = process.argv.slice(2);
const source = [
  fs.readFileSync(moduleJs, 'utf8'),
  `const ENW_VIEWER_WASM = ${JSON.stringify(fs.readFileSync(wasm).toString('base64'))};`,
  fs.readFileSync(workerJs, 'utf8'),
].join('\n');
fs.writeFileSync(out, `// Made by pack_worker.js: the viewer's worker, as text.\nself.enwViewerWorker = ${JSON.stringify(source)};\n`);
