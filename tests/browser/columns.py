"""enwconv's HTML in headless chromium: its columns are exact.  A line as
wide as its ruler stays on one line (and a paragraph of two such lines
takes two), every tab ends where the layer put the text after it, and the
text after a decimal stop has its decimal point in the stop's column, the
text after a centre stop its middle there.  Positions are measured in the
page's own ch (the advance of the monospaced face the browser picked),
from the article's left edge, which is column 0.

Without chromium the test is skipped (exit 77), except under CI=true.
Usage: /usr/bin/python3 columns.py ENWCONV MAKE_DOCUMENTS"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

COL = 144

PROBE = """<script>
addEventListener("load", () => {
  const art = document.querySelector("article");
  const x0 = art.getBoundingClientRect().left;
  const m = document.createElement("div");
  m.style.width = "100ch";
  art.appendChild(m);
  const ch = m.getBoundingClientRect().width / 100;
  m.remove();
  const col = (x) => +((x - x0) / ch).toFixed(2);
  const paras = [];
  for (const p of document.querySelectorAll("article p")) {
    const lh = parseFloat(getComputedStyle(p).lineHeight);
    const para = {lines: Math.round(p.getBoundingClientRect().height / lh), tabs: [], texts: []};
    for (const t of p.querySelectorAll(".tab"))
      para.tabs.push(col(t.getBoundingClientRect().right));
    const w = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    for (let n; (n = w.nextNode());) {
      if (n.data === "\\t") continue;
      const r = document.createRange();
      r.setStart(n, 0);
      r.setEnd(n, 1);
      para.texts.push([col(r.getBoundingClientRect().left), n.data]);
    }
    paras.push(para);
  }
  const pre = document.createElement("pre");
  pre.id = "result";
  pre.textContent = JSON.stringify(paras);
  document.body.appendChild(pre);
});
</script>
"""


def browser():
    for b in ("chromium", "chromium-browser", "google-chrome"):
        if shutil.which(b):
            return b
    return None


def measure(chrome, tmp, html_path):
    with open(html_path, encoding="utf-8") as f:
        page = f.read().replace("</body>", PROBE + "</body>")
    probed = html_path + ".probed.html"
    with open(probed, "w", encoding="utf-8") as f:
        f.write(page)
    args = [chrome, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.join(tmp, "profile"),
            "--dump-dom", "file://" + probed]
    if os.getuid() == 0:
        args.append("--no-sandbox")
    dom = subprocess.run(args, capture_output=True, timeout=120, check=True).stdout.decode()
    m = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
    assert m, "no result in the DOM"
    return json.loads(m.group(1).replace("&quot;", '"').replace("&amp;", "&").replace("&lt;", "<")
                      .replace("&gt;", ">"))


def events(enwconv, path):
    """Each paragraph's tab events, from --to json."""
    doc = json.loads(subprocess.run([enwconv, "--to", "json", path], capture_output=True, check=True).stdout)
    paras, cur = [], None
    for e in doc["documents"][0]["events"]:
        if e["event"] == "begin_paragraph":
            cur = []
        elif e["event"] == "tab":
            cur.append(e)
        elif e["event"] == "end_paragraph":
            paras.append(cur)
    return paras


def main():
    enwconv, make = sys.argv[1:3]
    chrome = browser()
    if not chrome:
        if os.environ.get("CI") == "true":
            print("FAIL: no chromium, and CI=true (scripts/install-deps installs it)")
            return 1
        print("SKIP: no chromium")
        return 77
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([make, tmp], check=True)
        html = {}
        for name in ("columns", "tabs"):
            html[name] = os.path.join(tmp, name + ".html")
            subprocess.run([enwconv, "--to", "html", "-o", html[name], os.path.join(tmp, name + ".enw")], check=True)

        # A line exactly as wide as its ruler, a full-width line, and a
        # paragraph of two such lines.
        got = [p["lines"] for p in measure(chrome, tmp, html["columns"])]
        check(got == [1, 1, 2], "lines of columns.html: %s, not [1, 1, 2]" % got)

        paras = measure(chrome, tmp, html["tabs"])
        checked = set()
        for i, (p, tabs) in enumerate(zip(paras, events(enwconv, os.path.join(tmp, "tabs.enw")))):
            if not tabs:
                continue
            check(p["lines"] == 1, "tabs.html paragraph %d takes %d lines" % (i, p["lines"]))
            want = [t["to"] / COL for t in tabs]
            check(len(p["tabs"]) == len(want) and all(abs(a - b) < 0.05 for a, b in zip(p["tabs"], want)),
                  "tabs.html paragraph %d: tabs end at %s, not %s" % (i, p["tabs"], want))
            # The text after each tab, where its stop puts it.
            for tab, end in zip(tabs, p["tabs"]):
                after = [t for at, t in p["texts"] if abs(at - end) < 0.05]
                stop = tab["stop"]
                if not after or not stop:
                    continue
                text = after[0]
                if stop["type"] == "decimal" and "." in text:
                    dot = end + text.index(".")
                    check(abs(dot - stop["position"] / COL) < 0.05,
                          "tabs.html paragraph %d: %r has its point at column %s, its stop at %s"
                          % (i, text, dot, stop["position"] / COL))
                elif stop["type"] == "center":
                    middle = end + len(text) / 2
                    check(abs(middle - stop["position"] / COL) <= 0.5,
                          "tabs.html paragraph %d: %r is centred on column %s, its stop at %s"
                          % (i, text, middle, stop["position"] / COL))
                checked.add(stop["type"])
        check({"decimal", "center"} <= checked, "no decimal or centre stop was checked: %s" % checked)
    for f in failures:
        print("FAIL: " + f)
    if failures:
        return 1
    print("browser columns: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
