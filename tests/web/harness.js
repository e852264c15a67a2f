// What the viewer's browser test and its benchmark share: Debian's
// Chromium, headless, driven by puppeteer-core; a static server on the
// loopback address for the page's folder; and opening a document in the
// page through its <input type="file">.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

function findChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch (e) { /* not here */ }
    }
  }
  throw new Error('no chromium on PATH');
}

async function launch(workDir) {
  const profile = fs.mkdtempSync(path.join(workDir || os.tmpdir(), 'profile-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox'); // Chromium refuses its sandbox to root
  const browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args,
    userDataDir: profile});
  return browser;
}

// Serves `dir` on 127.0.0.1 at a free port; resolves to {url, close}.
function serve(dir) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};
  const server = http.createServer((req, res) => {
    const name = path.join(dir, path.normalize(decodeURIComponent(req.url.split(/[?#]/)[0])));
    if (!name.startsWith(dir) || !fs.existsSync(name) || !fs.statSync(name).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream'});
    fs.createReadStream(name).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => server.close(done)),
  })));
}

// Opens `file` in the page already at the viewer; resolves when the first
// page, or a message, is there.
async function openDocument(page, file) {
  const input = await page.$('input[type=file]');
  await input.uploadFile(file);
  await page.waitForFunction(() => document.querySelector('main').dataset.firstParagraph ||
    document.querySelector('[role=status]').classList.contains('error'));
}

// The paragraphs of the page shown: the text of each <p> inside <main>.
function shownParagraphs(page) {
  return page.$$eval('main p', (ps) => ps.map((p) => p.textContent));
}

module.exports = {launch, serve, openDocument, shownParagraphs};
