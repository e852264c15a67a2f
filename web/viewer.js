// The viewer's page: opens a document on the reader's machine and shows it
// a page at a time.  Two workers run the WebAssembly host (worker.js): one
// shows pages, the other does what needs the whole document (the verdict
// and the warnings, finding, downloads), so that neither waits for the other.
// Both are made from the text in viewer-worker.js, as blobs, which works
// from file:// as from a server; the document never leaves the browser.
'use strict';

(function () {
  const PAGE_SIZE = 40; // paragraphs on a page, at most
  const $ = (id) => document.getElementById(id);
  const ui = {
    file: $('file'), codePage: $('codepage'), previous: $('previous'), next: $('next'), where: $('where'),
    jump: $('jump'), paragraph: $('paragraph'), go: $('go'), find: $('find'), findText: $('find-text'),
    findNext: $('find-next'), hits: $('hits'), download: $('download'), format: $('format'), save: $('save'),
    status: $('status'), main: $('document'),
  };
  const EXTENSIONS = {text: 'txt', html: 'html', md: 'md', rtf: 'rtf', fodt: 'fodt', json: 'json'};

  // A worker, with each request answered by a promise.
  function makeWorker() {
    const url = URL.createObjectURL(new Blob([self.enwViewerWorker], {type: 'text/javascript'}));
    const worker = new Worker(url);
    const waiting = new Map();
    let next = 1;
    worker.onmessage = (event) => {
      const answer = event.data;
      const settle = waiting.get(answer.id);
      waiting.delete(answer.id);
      if (settle) settle(answer);
    };
    return (request) => new Promise((resolve) => {
      const id = next++;
      waiting.set(id, resolve);
      worker.postMessage(Object.assign({id}, request));
    });
  }
  const pages = makeWorker();
  const whole = makeWorker();

  // The document open now.
  let doc = null; // {file, page, first, lastPage, styled, hits, hit, opening}
  let generation = 0; // a newer open makes answers to an older one stale

  function setStatus(text, kind) {
    ui.status.textContent = text;
    ui.status.className = kind || '';
  }

  function enable(on) {
    for (const e of [ui.paragraph, ui.go, ui.findText, ui.findNext, ui.format, ui.save]) e.disabled = !on;
    if (!on) ui.previous.disabled = ui.next.disabled = true;
  }

  // The generator's stylesheet, taken once from the first page it makes.
  function adoptStyle(html) {
    if (document.getElementById('enw-style')) return;
    const css = /<style>([\s\S]*?)<\/style>/.exec(html);
    if (!css) return;
    const style = document.createElement('style');
    style.id = 'enw-style';
    style.textContent = css[1];
    document.head.appendChild(style);
  }

  function articleOf(html) {
    const start = html.indexOf('<article');
    const end = html.lastIndexOf('</article>');
    return start < 0 || end < 0 ? '' : html.slice(start, end + '</article>'.length);
  }

  function show(answer) {
    adoptStyle(answer.html);
    ui.main.innerHTML = articleOf(answer.html);
    doc.page = answer.page;
    doc.first = answer.first;
    doc.lastPage = answer.lastPage;
    const shown = ui.main.querySelectorAll('p').length;
    ui.main.dataset.firstParagraph = String(doc.first);
    const of = doc.lastPage >= 0 ? ' of ' + (doc.lastPage + 1) : '';
    ui.where.textContent = 'Page ' + (doc.page + 1) + of;
    ui.where.title = shown ? 'paragraphs ' + doc.first + ' to ' + (doc.first + shown - 1) : 'no paragraphs';
    ui.previous.disabled = doc.page === 0;
    ui.next.disabled = doc.lastPage >= 0 && doc.page >= doc.lastPage;
    history.replaceState(null, '', '#p=' + doc.first);
    markHits();
  }

  // Shows page `page` (from 0), or the page that holds paragraph
  // `paragraph` (from 1).
  async function goTo(page, paragraph) {
    if (!doc || page < 0) return;
    const mine = generation;
    const answer = await pages({op: 'show', page, paragraph});
    if (mine !== generation) return;
    if (answer.error) setStatus(doc.file.name + ': ' + answer.error, 'error');
    else show(answer);
  }
  const goToParagraph = (n) => goTo(0, Math.max(1, n));
  const onPage = (n) => doc && n >= doc.first && n < doc.first + ui.main.querySelectorAll('p').length;

  function hashParagraph() {
    const m = /^#p=(\d+)$/.exec(location.hash);
    return m ? Number(m[1]) : 0;
  }

  async function open(file, atParagraph) {
    const mine = ++generation;
    doc = null;
    enable(false);
    ui.main.innerHTML = '';
    delete ui.main.dataset.firstParagraph;
    ui.hits.textContent = '';
    ui.where.textContent = 'Opening';
    setStatus(file.name + ': opening');
    const request = {file, codePage: ui.codePage.value, pageSize: PAGE_SIZE};
    const answer = await pages(Object.assign({op: 'open'}, request));
    if (mine !== generation) return;
    if (answer.error) {
      ui.where.textContent = 'No document';
      setStatus(file.name + ': ' + answer.error, 'error');
      return;
    }
    doc = {file, page: 0, first: 1, lastPage: -1, hits: [], hit: -1};
    enable(true);
    // #p=N: the page that holds paragraph N is the first one shown.
    if (atParagraph > 1) await goToParagraph(atParagraph);
    else show(answer);
    if (mine !== generation) return;
    setStatus(file.name + ': checking the whole document');
    check(request, mine);
  }

  // What enwconv's conversion says of the document: the verdict and the
  // warnings, once the whole of it has been read; the other worker reads it
  // while this one shows pages.
  async function check(request, mine) {
    const opened = await whole(Object.assign({op: 'open'}, request, {pageSize: 1}));
    const answer = opened.error ? opened : await whole({op: 'check'});
    if (mine !== generation) return;
    const name = request.file.name;
    if (answer.error) {
      // The file went away (or changed) while it was being read: the pages
      // already shown stay, and the reason is what the status says.
      setStatus(name + ': ' + answer.error, 'error');
      return;
    }
    if (answer.verdict === 'not a document') {
      doc = null;
      enable(false);
      ui.main.innerHTML = '';
      delete ui.main.dataset.firstParagraph;
      ui.where.textContent = 'No document';
      setStatus(name + ': ' + answer.lines.join('; '), 'error');
      return;
    }
    setStatus([name + ': ' + answer.verdict].concat(answer.lines).join('\n'),
      answer.verdict === 'document' ? 'clean' : 'warning');
  }

  // Find: the paragraphs holding the text, each hit's page in turn.
  async function find() {
    const text = ui.findText.value;
    if (!doc || !text) return;
    if (doc.findText !== text) {
      const mine = generation;
      ui.hits.textContent = 'Looking';
      const answer = await whole({op: 'find', text});
      if (mine !== generation) return;
      doc.findText = text;
      doc.hits = answer.hits || [];
      doc.hit = -1;
    }
    if (doc.hits.length === 0) {
      ui.hits.textContent = 'Not found';
      markHits();
      return;
    }
    doc.hit = (doc.hit + 1) % doc.hits.length;
    const paragraph = doc.hits[doc.hit];
    if (!onPage(paragraph)) await goToParagraph(paragraph);
    else markHits();
    ui.hits.textContent = 'Paragraph ' + paragraph + ' (' + (doc.hit + 1) + ' of ' + doc.hits.length + ')';
  }

  // Marks every place the text looked for stands in the page shown, within
  // one run of text.
  function markHits() {
    for (const m of Array.from(ui.main.querySelectorAll('mark'))) m.replaceWith(...m.childNodes);
    ui.main.normalize();
    if (!doc || !doc.findText) return;
    const wanted = doc.findText.toLowerCase();
    const walker = document.createTreeWalker(ui.main, NodeFilter.SHOW_TEXT);
    const nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    const current = doc.hit >= 0 ? doc.hits[doc.hit] : 0;
    const paragraphs = Array.from(ui.main.querySelectorAll('p'));
    for (const node of nodes) {
      let at = node.data.toLowerCase().indexOf(wanted);
      let rest = node;
      while (at >= 0) {
        const match = rest.splitText(at);
        rest = match.splitText(wanted.length);
        const mark = document.createElement('mark');
        match.replaceWith(mark);
        mark.appendChild(match);
        const p = mark.closest('p');
        if (p && doc.first + paragraphs.indexOf(p) === current) mark.className = 'current';
        at = rest.data.toLowerCase().indexOf(wanted);
      }
    }
    const first = ui.main.querySelector('mark.current');
    if (first) first.scrollIntoView({block: 'center'});
  }

  async function download() {
    if (!doc) return;
    const format = ui.format.value;
    const mine = generation;
    setStatus(doc.file.name + ': making ' + format);
    const answer = await whole({op: 'convert', format});
    if (mine !== generation) return;
    if (answer.error) {
      setStatus(doc.file.name + ': ' + answer.error, 'error');
      return;
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(answer.blob);
    a.download = doc.file.name.replace(/\.[^.]*$/, '') + '.' + EXTENSIONS[format];
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    setStatus(doc.file.name + ': saved as ' + a.download);
  }

  async function last() {
    if (!doc) return;
    await goTo(doc.lastPage >= 0 ? doc.lastPage : 0x7fffffff);
  }

  ui.file.addEventListener('change', () => {
    if (ui.file.files.length) open(ui.file.files[0], hashParagraph());
  });
  ui.codePage.addEventListener('change', () => {
    if (doc) open(doc.file, doc.first);
  });
  ui.previous.addEventListener('click', () => doc && goTo(doc.page - 1));
  ui.next.addEventListener('click', () => doc && goTo(doc.page + 1));
  ui.jump.addEventListener('submit', (e) => {
    e.preventDefault();
    const n = Number(ui.paragraph.value);
    if (doc && n >= 1) goToParagraph(n);
  });
  ui.find.addEventListener('submit', (e) => {
    e.preventDefault();
    find();
  });
  ui.download.addEventListener('submit', (e) => {
    e.preventDefault();
    download();
  });
  window.addEventListener('hashchange', () => {
    const n = hashParagraph();
    if (doc && n >= 1 && !onPage(n)) goToParagraph(n);
  });

  // Keys, when no field has them: arrows and Page Up/Down page, Home and End
  // go to the first and the last page.
  document.addEventListener('keydown', (e) => {
    if (!doc || e.altKey || e.ctrlKey || e.metaKey) return;
    const t = e.target;
    if (t instanceof HTMLInputElement || t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement) return;
    const moves = {
      ArrowRight: () => goTo(doc.page + 1), PageDown: () => goTo(doc.page + 1),
      ArrowLeft: () => goTo(doc.page - 1), PageUp: () => goTo(doc.page - 1),
      Home: () => goTo(0), End: last,
    };
    const move = moves[e.key];
    if (!move) return;
    e.preventDefault();
    move();
  });

  // A file dropped anywhere on the page.
  document.body.classList.add('viewer');
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('drop');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('drop'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('drop');
    if (e.dataTransfer.files.length) open(e.dataTransfer.files[0], 0);
  });
})();
