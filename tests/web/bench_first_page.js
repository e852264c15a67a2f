// Benchmark: how long the viewer takes to show the first page of a large
// document against a small one, in the same run, in headless Chromium.
// Both are made by make_large_document (a paragraph, empty skip records up
// to the size, two paragraphs); each is opened ROUNDS times in turn, after
// one opening of each to warm up, and the median time from the file's
// choice to the first page shown is printed, with the ratio.
// Usage: node bench_first_page.js VIEWER_DIR MAKE_LARGE_DOCUMENT [WORK_DIR]
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {launch, openDocument} = require('./harness');

const ROUNDS = 7;
const SIZES = [['64 KiB', 64 << 10], ['64 MiB', 64 << 20]];

async function main() {
  const [viewerDir, maker, given] = process.argv.slice(2);
  const work = fs.mkdtempSync(path.join(given || os.tmpdir(), 'viewer-bench-'));
  const files = SIZES.map(([label, size]) => {
    const file = path.join(work, `large-${size}.enw`);
    execFileSync(maker, [file, String(size)]);
    return {label, file, times: []};
  });
  const browser = await launch(work);
  const page = await browser.newPage();
  await page.goto('file://' + path.resolve(viewerDir) + '/index.html');
  // The time from the input's change to the first page, taken in the page.
  await page.evaluate(() => {
    const main = document.querySelector('main');
    document.getElementById('file').addEventListener('change', () => { window.chosen = performance.now(); }, true);
    new MutationObserver(() => {
      if (main.dataset.firstParagraph) window.shown = performance.now();
    }).observe(main, {attributes: true, attributeFilter: ['data-first-paragraph']});
  });
  for (let round = -1; round < ROUNDS; round++) {
    for (const f of files) {
      await page.evaluate(() => { window.shown = 0; });
      await openDocument(page, f.file);
      await page.waitForFunction(() => window.shown > 0);
      const ms = await page.evaluate(() => window.shown - window.chosen);
      if (round >= 0) f.times.push(ms);
    }
  }
  await browser.close();
  fs.rmSync(work, {recursive: true, force: true});
  const median = (t) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
  for (const f of files) console.log(`first page of ${f.label}: ${median(f.times).toFixed(1)} ms (median of ${ROUNDS})`);
  const ratio = median(files[1].times) / median(files[0].times);
  console.log(`ratio ${ratio.toFixed(2)} (the aim: at most 2)`);
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
