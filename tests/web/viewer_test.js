// The viewer in headless Chromium, from file:// and from a static server on
// the loopback address, against the native build's enwconv:
//   - a sample's page is enwconv's HTML of it, element for element;
//   - every page's paragraphs, put together, are `enwconv --to text`, for
//     the samples and the builder documents, going forward with Next and
//     back with Previous, and with another code page;
//   - #p=N shows the page that holds paragraph N; the keys page; a file
//     dropped on the page opens;
//   - a damaged document shows its warnings, a foreign file its message,
//     a file that cannot be read any more says so;
//   - find goes to the page of each hit and marks it;
//   - each download is enwconv's output for its format, byte for byte;
//   - nothing is requested but the page's own files, and the policy blocks
//     nothing the page needs.
// Usage: node viewer_test.js VIEWER_DIR ENWCONV DOCUMENT... (with WORK_DIR
// in the environment: a folder for downloads and the browser's profile).
'use strict';
const assert = require('assert/strict');
const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {launch, serve, openDocument, shownParagraphs} = require('./harness');

const [viewerDir, enwconv, ...documents] = process.argv.slice(2);
const workDir = process.env.WORK_DIR;
const PAGE_SIZE = 40;

// enwconv's output; exit 3 (converted with warnings) is an output too.
function enwconvOutput(args) {
  try {
    return execFileSync(enwconv, args, {stdio: ['ignore', 'pipe', 'ignore']});
  } catch (e) {
    if (e.status === 3) return e.stdout;
    throw e;
  }
}
const textOf = (file, codePage = 'CP437') => {
  const text = enwconvOutput(['--to', 'text', '--encoding', codePage, file]).toString('utf8');
  return text === '' ? [] : text.replace(/\n$/, '').split('\n');
};

let passed = 0, failed = 0;
async function check(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}\n${e.stack || e}`);
  }
}

// Opens the viewer at `url` on a fresh page, watching its requests and the
// policy's reports.
async function viewerPage(browser, url, watch) {
  const page = await browser.newPage();
  page.on('request', (r) => watch.requests.push(r.url()));
  page.on('pageerror', (e) => watch.errors.push(String(e)));
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      (window.violations = window.violations || []).push(e.violatedDirective + ' ' + e.blockedURI);
    });
  });
  await page.goto(url);
  return page;
}

const state = (page) => page.evaluate(() => ({
  first: Number(document.querySelector('main').dataset.firstParagraph),
  nextDisabled: document.getElementById('next').disabled,
  previousDisabled: document.getElementById('previous').disabled,
  status: document.querySelector('[role=status]').textContent,
}));

// Clicks the button of that accessible name and waits for the page after.
async function press(page, name) {
  const before = (await state(page)).first;
  const button = await page.$(`aria/${name}[role="button"]`);
  assert.ok(button, `a button named ${name}`);
  await button.click();
  await page.waitForFunction((b) => Number(document.querySelector('main').dataset.firstParagraph) !== b, {}, before);
}

// Every page forward, then back: the paragraphs of each, with the
// paragraph it starts at.
async function pageThrough(page, wanted) {
  const seen = [];
  const pages = [];
  for (;;) {
    const s = await state(page);
    assert.equal(s.first, seen.length + 1, 'each page starts after the one before');
    const ps = await shownParagraphs(page);
    pages.push(ps);
    seen.push(...ps);
    if (s.nextDisabled) break;
    assert.ok(pages.length <= wanted.length + 1, 'no page without a paragraph');
    await press(page, 'Next');
  }
  assert.deepEqual(seen, wanted);
  for (let i = pages.length - 2; i >= 0; i--) {
    await press(page, 'Previous');
    assert.deepEqual(await shownParagraphs(page), pages[i], `page ${i + 1} again`);
  }
  assert.ok((await state(page)).previousDisabled);
  return pages;
}

async function main() {
  const browser = await launch(workDir);
  const server = await serve(path.resolve(viewerDir));
  const fileUrl = 'file://' + path.resolve(viewerDir) + '/index.html';
  const watch = {requests: [], errors: []};
  const named = (base) => documents.find((d) => path.basename(d) === base);
  const docs = documents.filter((d) => d.endsWith('.enw'));

  for (const [where, url] of [['file://', fileUrl], ['server', server.url + 'index.html']]) {
    for (const doc of where === 'file://' ? docs : [named('pages.enw')]) {
      await check(`${where} ${path.basename(doc)}: the pages are enwconv's text`, async () => {
        const page = await viewerPage(browser, url, watch);
        await openDocument(page, doc);
        const pages = await pageThrough(page, textOf(doc));
        // Long paragraphs: a page ends by its size, before its 40th.
        if (path.basename(doc) === 'long.enw') assert.ok(pages.length > 1 && pages[0].length < PAGE_SIZE);
        assert.deepEqual(await page.evaluate(() => window.violations || []), []);
        await page.close();
      });
    }
  }

  const pages = named('pages.enw');
  const lines = textOf(pages);
  await check('#p=N shows the page that holds paragraph N', async () => {
    for (const n of [1, 40, 41, 95, lines.length]) {
      const page = await viewerPage(browser, fileUrl + '#p=' + n, watch);
      await openDocument(page, pages);
      const s = await state(page);
      const ps = await shownParagraphs(page);
      assert.ok(s.first <= n && n < s.first + ps.length, `paragraph ${n} on the page from ${s.first}`);
      assert.deepEqual(ps, lines.slice(s.first - 1, s.first - 1 + ps.length));
      await page.close();
    }
  });

  await check('the keys page: arrows, Page Up and Down, Home and End', async () => {
    const page = await viewerPage(browser, fileUrl, watch);
    await openDocument(page, pages);
    const lastFirst = Math.floor((lines.length - 1) / PAGE_SIZE) * PAGE_SIZE + 1;
    for (const [key, first] of [['ArrowRight', 41], ['PageDown', 81], ['ArrowLeft', 41], ['PageUp', 1],
      ['End', lastFirst], ['Home', 1]]) {
      const before = (await state(page)).first;
      await page.keyboard.press(key);
      await page.waitForFunction((b) => Number(document.querySelector('main').dataset.firstParagraph) !== b, {}, before);
      assert.equal((await state(page)).first, first, key);
    }
    await page.close();
  });

  await check('a document dropped on the page opens as one chosen does', async () => {
    const letter = named('letter.enw');
    const page = await viewerPage(browser, fileUrl, watch);
    const bytes = Array.from(fs.readFileSync(letter));
    await page.evaluate((bytes) => {
      const dropped = new DataTransfer();
      dropped.items.add(new File([new Uint8Array(bytes)], 'letter.enw'));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));
    }, bytes);
    await page.waitForFunction(() => document.querySelector('main').dataset.firstParagraph);
    assert.deepEqual(await shownParagraphs(page), textOf(letter));
    await page.close();
  });

  await check('a page of a sample is enwconv\'s HTML of it', async () => {
    for (const name of ['letter.enw', 'report.enw', 'cut.enw']) {
      const html = enwconvOutput(['--to', 'html', named(name)]).toString('utf8');
      const article = html.slice(html.indexOf('<article'), html.lastIndexOf('</article>') + '</article>'.length);
      const page = await viewerPage(browser, fileUrl, watch);
      await openDocument(page, named(name));
      const same = await page.evaluate((article) => {
        const t = document.createElement('template');
        t.innerHTML = article;
        return t.content.firstElementChild.isEqualNode(document.querySelector('main article'));
      }, article);
      assert.ok(same, name);
      await page.close();
    }
  });

  await check('a damaged document shows its warnings beside its text', async () => {
    const cut = named('cut.enw');
    const page = await viewerPage(browser, fileUrl, watch);
    await openDocument(page, cut);
    await page.waitForFunction(() => /damaged document/.test(document.querySelector('[role=status]').textContent));
    assert.match((await state(page)).status, /the data ends at byte 164 before the end of the text/);
    assert.deepEqual(await shownParagraphs(page), textOf(cut));
    await page.close();
  });

  await check('a file that is not a document gets a message and nothing else', async () => {
    const page = await viewerPage(browser, fileUrl, watch);
    await openDocument(page, named('notes.txt'));
    assert.match((await state(page)).status, /notes\.txt: not an Enable Word Processor 3\.x document/);
    assert.equal(await page.$eval('main', (m) => m.childNodes.length), 0);
    assert.ok((await state(page)).nextDisabled);
    await page.close();
  });

  await check('a file that cannot be read any more is said to be so', async () => {
    // Larger than what the host reads ahead: the last page needs a read.
    const copy = path.join(workDir, 'moved.enw');
    fs.copyFileSync(named('long.enw'), copy);
    const page = await viewerPage(browser, fileUrl, watch);
    await openDocument(page, copy);
    // Once the whole document has been checked, so that only the page's
    // own read can meet the missing file.
    await page.waitForFunction(() => document.querySelector('[role=status]').classList.contains('clean'));
    fs.unlinkSync(copy);
    await page.keyboard.press('End');
    await page.waitForFunction(() => document.querySelector('[role=status]').classList.contains('error'));
    assert.match((await state(page)).status, /moved\.enw: the file can no longer be read/);
    await page.close();
  });

  await check('find goes to the page of each hit and marks it', async () => {
    const page = await viewerPage(browser, fileUrl, watch);
    await openDocument(page, pages);
    const wanted = lines.map((l, i) => [l, i + 1]).filter(([l]) => /bold 1/i.test(l)).map(([, n]) => n);
    assert.ok(wanted.length >= 2 && wanted.some((n) => n > PAGE_SIZE), 'hits on more than one page');
    await page.type('#find-text', 'BOLD 1');
    for (const n of wanted) {
      await page.click('#find-next');
      await page.waitForFunction((n) => document.getElementById('hits').textContent.startsWith(`Paragraph ${n} `),
        {}, n);
      const s = await state(page);
      assert.ok(s.first <= n && n < s.first + PAGE_SIZE);
      const current = await page.$eval('mark.current', (m) => [m.textContent, m.closest('p').textContent]);
      assert.equal(current[0].toLowerCase(), 'bold 1');
      assert.equal(current[1], lines[n - 1]);
    }
    // The text is still the text: marks add no characters.
    const s = await state(page);
    const ps = await shownParagraphs(page);
    assert.deepEqual(ps, lines.slice(s.first - 1, s.first - 1 + ps.length));
    await page.close();
  });

  await check('another code page reads the same bytes as enwconv --encoding does', async () => {
    const doc = named('random-1.enw');
    const page = await viewerPage(browser, fileUrl, watch);
    await openDocument(page, doc);
    assert.deepEqual(await shownParagraphs(page), textOf(doc).slice(0, PAGE_SIZE));
    // Chosen while the document is open: it is read again with it.
    const want = textOf(doc, 'CP1252');
    assert.notDeepEqual(want, textOf(doc));
    await page.select('#codepage', 'CP1252');
    await page.waitForFunction((wanted) => JSON.stringify(Array.from(document.querySelectorAll('main p'),
      (p) => p.textContent)) === wanted, {}, JSON.stringify(want.slice(0, PAGE_SIZE)));
    await page.close();
  });

  await check('downloads are enwconv\'s output, made in the page', async () => {
    const letter = named('letter.enw');
    const downloads = fs.mkdtempSync(path.join(workDir, 'downloads-'));
    const page = await viewerPage(browser, fileUrl, watch);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await openDocument(page, letter);
    for (const [format, extension] of [['text', 'txt'], ['html', 'html'], ['md', 'md'], ['rtf', 'rtf'],
      ['fodt', 'fodt'], ['json', 'json']]) {
      await page.select('#format', format);
      await page.click('#save');
      const saved = path.join(downloads, 'letter.' + extension);
      for (let i = 0; i < 200 && !fs.existsSync(saved); i++) await new Promise((r) => setTimeout(r, 50));
      assert.ok(fs.existsSync(saved), `${format} saved`);
      assert.ok(enwconvOutput(['--to', format, letter]).equals(fs.readFileSync(saved)), `${format} as enwconv's`);
    }
    await page.close();
  });

  await check('a narrow window keeps every control in reach without sideways scrolling', async () => {
    const page = await viewerPage(browser, fileUrl, watch);
    await page.setViewport({width: 360, height: 640});
    await openDocument(page, pages);
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
    // Every control has a name a screen reader reads out.
    const unnamed = await page.evaluate(() => Array.from(document.querySelectorAll('input, select, button'))
      .filter((e) => !(e.labels && e.labels.length) && !e.textContent.trim() && !e.getAttribute('aria-label'))
      .map((e) => e.id));
    assert.deepEqual(unnamed, []);
    await page.close();
  });

  await check('nothing is requested but the page\'s own files', async () => {
    const own = [fileUrl.replace(/index\.html$/, ''), server.url];
    const foreign = watch.requests.filter((u) => !own.some((o) => u.startsWith(o)) && !u.startsWith('blob:'));
    assert.deepEqual(foreign, []);
    assert.ok(watch.requests.some((u) => u.endsWith('viewer-worker.js')));
    assert.deepEqual(watch.errors, []);
    // The page's policy allows no connection, not even to its own server.
    const page = await viewerPage(browser, server.url + 'index.html', watch);
    const fetched = await page.evaluate((url) => fetch(url).then(() => 'fetched', () => 'refused'), server.url);
    assert.equal(fetched, 'refused');
    assert.match((await page.evaluate(() => window.violations || [])).join(), /connect-src/);
    await page.close();
  });

  // Pictures for a person to look at: SCREENSHOTS names a folder.
  if (process.env.SCREENSHOTS) {
    const shots = [['report.enw', 1100, ''], ['cut.enw', 1100, ''], ['pages.enw', 1100, 'Bold 1'],
      ['letter.enw', 360, '']];
    for (const [name, width, find] of shots) {
      const page = await viewerPage(browser, fileUrl, watch);
      await page.setViewport({width, height: 900});
      await openDocument(page, named(name));
      await page.waitForFunction(() => !/checking/.test(document.querySelector('[role=status]').textContent));
      if (find) {
        await page.type('#find-text', find);
        for (let i = 0; i < 3; i++) await page.click('#find-next');
        await page.waitForFunction(() => /\(3 of/.test(document.getElementById('hits').textContent));
      }
      await page.screenshot({path: path.join(process.env.SCREENSHOTS, `${name}-${width}.png`), fullPage: !find});
      await page.close();
    }
  }

  await server.close();
  await browser.close();
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log(e.stack || String(e));
  process.exit(1);
});
