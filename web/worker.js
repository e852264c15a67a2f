// The viewer's worker: holds the File the reader opened and the WebAssembly
// host (viewer.cpp), and answers the page's requests one at a time.  The
// host reads the file through Module.readFile, a slice at a time, with
// FileReaderSync: only the bytes the filter asks for are read.
//
// Requests: {id, op, ...} with op open (file, codePage, pageSize), show
// (page, or paragraph), check, find (text) or convert (format); each is answered by
// {id, ...} with what it found, or {id, error}.
'use strict';

const reader = new FileReaderSync();
let file = null;
let hits = [];
let chunks = [];

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const core = createViewerCore({
  wasmBinary: decodeBase64(ENW_VIEWER_WASM),
  // `count` bytes from offset `at`, or null when the file cannot be read.
  readFile(at, count) {
    try {
      return new Uint8Array(reader.readAsArrayBuffer(file.slice(at, at + count)));
    } catch (e) {
      return null;
    }
  },
  output(bytes) { chunks.push(bytes); },
  found(paragraph) { hits.push(paragraph); },
  print() {},
  printErr() {},
});

function page(m, n) {
  if (!m.ccall('viewer_show', 'number', ['number'], [n])) return null;
  return {
    page: n,
    html: m.ccall('viewer_html', 'string', [], []),
    first: m.ccall('viewer_first_paragraph', 'number', [], []),
    lastPage: m.ccall('viewer_last_page', 'number', [], []),
  };
}

const ops = {
  open(m, r) {
    file = r.file;
    const status = m.ccall('viewer_open', 'number', ['number', 'string', 'string', 'number'],
      [file.size, file.name, r.codePage, r.pageSize]);
    if (status !== 0) return {refused: status === 1, error: m.ccall('viewer_message', 'string', [], [])};
    return page(m, 0);
  },
  show(m, r) {
    // By paragraph: the page that holds it.  Past the end: the last page
    // (a page that turns out to hold nothing makes the one before it the
    // last).
    const n = r.paragraph ? m.ccall('viewer_page_of', 'number', ['number'], [r.paragraph]) : r.page;
    let shown = page(m, n);
    for (let tries = 0; !shown && tries < 2; tries++) {
      const last = m.ccall('viewer_last_page', 'number', [], []);
      if (last < 0) break;
      shown = page(m, last);
    }
    return shown || {error: 'the page cannot be shown'};
  },
  check(m) {
    const lines = m.ccall('viewer_check', 'string', [], []).split('\n');
    return {verdict: lines[0], lines: lines.slice(1)};
  },
  find(m, r) {
    hits = [];
    m.ccall('viewer_find', 'number', ['string'], [r.text]);
    return {hits};
  },
  convert(m, r) {
    chunks = [];
    const ok = m.ccall('viewer_convert', 'number', ['string'], [r.format]);
    const blob = new Blob(chunks);
    chunks = [];
    return ok ? {blob} : {error: 'the document cannot be converted to ' + r.format};
  },
};

let queue = Promise.resolve();
self.onmessage = (event) => {
  const request = event.data;
  queue = queue.then(() => core).then((m) => {
    let answer;
    try {
      answer = ops[request.op](m, request);
      if (m.ccall('viewer_unreadable', 'number', [], [])) answer = {error: 'the file can no longer be read'};
    } catch (e) {
      answer = {error: String(e && e.message || e)};
    }
    self.postMessage(Object.assign({id: request.id}, answer));
  });
};
