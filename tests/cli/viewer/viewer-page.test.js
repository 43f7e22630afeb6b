// The viewer of a converted submission, driven in headless Chromium as a reviewer would
// use it: search, folding and keys in the contents, the document pane, the fragments
// that links carry, unknown ids, hostile texts, printing. Saves screenshots of the main
// states. Usage: node viewer-page.test.js BIN_DIR SCREENSHOT_DIR
"use strict";

const assert = require("assert");
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const vm = require("vm");
const { TChromium } = require("./chromium-pipe.js");
const { elements } = require("./viewer-support.js");

const BIN = path.resolve(process.argv[2] || "build/bin");
const SHOTS = path.resolve(process.argv[3] || "build/screenshots");
if (!fs.existsSync(process.env.DORVI_CHROMIUM || "/usr/bin/chromium")) {
  console.log("chromium is not installed: skipped");
  process.exit(77);
}

// ---- The submission ------------------------------------------------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), "dorvi-viewer-"));
const env = Object.assign({}, process.env, {
  HOME: path.join(work, "home"), XDG_CONFIG_HOME: path.join(work, "config"), XDG_DATA_HOME: path.join(work, "data"),
});
const sample = execFileSync(path.join(BIN, "dorvi-sample"),
  ["--pages", "400", "--documents", "60", "--attachments", "12", "--toc-depth", "3", path.join(work, "sample")],
  { env, encoding: "utf8" });
const indexVolume = sample.trim().split("\n").pop();
execFileSync(path.join(BIN, "dorvi-convert"), ["--assume-yes", "--verify", "-q", indexVolume, path.join(work, "out")], { env });
function findIndex(dir) {
  for (const name of fs.readdirSync(dir)) {
    const p = path.join(dir, name);
    if (name === "index.html") return dir;
    if (fs.statSync(p).isDirectory()) { const f = findIndex(p); if (f) return f; }
  }
  return null;
}
const folder = findIndex(path.join(work, "out"));
assert.ok(folder, "no index.html in the submission");
const xml = fs.readFileSync(path.join(folder, "dorvi.xml"), "utf8");

const all = elements(xml);
const docs = all.filter((e) => e.name === "document");
const tocs = all.filter((e) => e.name === "toc-entry");
const atts = all.filter((e) => e.name === "attachment");
const docOf = (id) => docs.find((d) => d.attrs.id === id);
const entriesOf = (id) => tocs.filter((t) => t.kids.some((k) => k.name === "document-ref" && k.attrs.docId === id));
const roots = tocs.filter((t) => t.parent && t.parent.name === "toc");
assert.ok(docs.length >= 50 && atts.length >= 10 && roots.length >= 2, "the sample is too small to test with");

const indexUrl = "file://" + folder + "/index.html";

// Replaces the viewer's parts of the submission in Copy by the texts Pieces, one part
// each (none: the viewer then reads dorvi.xml.js).
function writeParts(copy, pieces) {
  const dir = path.join(copy, "dorvi.xml.parts");
  fs.rmSync(dir, { recursive: true, force: true });
  if (!pieces.length) return;
  fs.mkdirSync(dir);
  pieces.forEach((piece, i) => fs.writeFileSync(path.join(dir, "part-" + String(i).padStart(4, "0") + ".js"),
    "var DORVI_XML_PART = [" + i + ", " + pieces.length + ", " + JSON.stringify(piece).replace(/</g, "\\u003C") + "];\n"));
}

// ---- Running the checks --------------------------------------------------------------

let passed = 0, failed = 0;
async function check(name, body) {
  if (process.env.DORVI_VIEWER_CHECK && !name.includes(process.env.DORVI_VIEWER_CHECK)) return;
  try {
    await body();
    passed++;
    console.log("ok   " + name);
  } catch (e) {
    failed++;
    console.log("FAIL " + name + "\n     " + String(e.stack || e).split("\n").slice(0, 14).join("\n     "));
  }
}

let browser;
async function page(fragment = "", width = 1280, height = 800) {
  if (browser) await browser.close();
  browser = await TChromium.start(width, height);
  await browser.open(indexUrl + fragment);
  await browser.until("document.body.getAttribute('data-ready') === 'true'");
  return browser;
}
const ids = (selector, attr = "textContent") => browser.eval(
  "Array.from(document.querySelectorAll(" + JSON.stringify(selector) + ")).map(function(n){return n." + attr + ";})");
const frameSrc = () => browser.eval("document.getElementById('document-frame').getAttribute('src')");
// An expression true once the document view's frame shows the PDF of Document.
const shows = (Document) => "(document.getElementById('document-frame').getAttribute('src')||'').endsWith(" +
  JSON.stringify("/" + Document.attrs["xlink:href"].split("/").pop()) + ")";
const visibleRows = () => browser.eval("Array.from(document.querySelectorAll('#toc [data-t]')).map(function(r){return r.querySelector('a').getAttribute('href').slice(8);})");
async function search(text) {
  await browser.eval("(function(){var s=document.getElementById('search');s.focus();s.select();})()");
  await browser.page("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "Backspace", code: "Backspace", windowsVirtualKeyCode: 8 });
  await browser.page("Input.dispatchKeyEvent", { type: "keyUp", key: "Backspace", code: "Backspace", windowsVirtualKeyCode: 8 });
  if (text) await browser.type(text);
  await browser.until("performance.getEntriesByName('dorvi-search').length > " +
    (await browser.eval("performance.getEntriesByName('dorvi-search').length")));
}

(async () => {
  await check("the overview shows the top levels at once and every document in the list", async () => {
    await page();
    const marks = await browser.eval("['dorvi-tree-painted','dorvi-usable'].map(function(n){return performance.getEntriesByName(n).length;})");
    assert.deepStrictEqual(marks, [1, 1]);
    const rows = await visibleRows();
    for (const r of roots) assert.ok(rows.includes(r.attrs.id), "top entry " + r.attrs.id + " is not shown");
    assert.deepStrictEqual(await ids("#documents > li > .id"), docs.map((d) => d.attrs.id));
    assert.strictEqual(await browser.eval("document.getElementById('tab-documents').textContent"), "Documents (" + docs.length + ")");
    assert.strictEqual(await frameSrc(), null);
    await browser.screenshot(path.join(SHOTS, "viewer-overview.png"));
    await browser.click("#header-toggle");
    const groups = await ids("#header-details h3");
    assert.deepStrictEqual(groups, ["Dossier", "Companies", "Products", "Active substances"]);
    await browser.screenshot(path.join(SHOTS, "viewer-header-details.png"));
  });

  // Each query names what a reviewer would look for; the documents expected are found
  // in dorvi.xml by the same fields.
  const withReport = docs.filter((d) => d.kids.some((k) => k.name === "report-data"));
  const report = (d) => d.kids.find((k) => k.name === "report-data").attrs;
  const attDoc = atts[3].parent;
  const owned = withReport.filter((d) => report(d).owners);
  // What a document is found by: its name, id, report data and attachments.
  const searchable = (d) => [d.attrs.id, d.attrs.title === "not defined" && !d.kids.some((k) => k.name === "report-data") ? entriesOf(d.attrs.id)[0].attrs.title : d.attrs.title]
    .concat(d.kids.filter((k) => k.name === "report-data").map((k) => ["dossierFilenumber", "companyFilenumber", "authors", "source", "owners", "testFacility", "date"].map((n) => k.attrs[n] || "").join("\n")))
    .concat(d.kids.filter((k) => k.name === "attachment").map((k) => [k.attrs.id, k.attrs.title, k.attrs["xlink:href"].split("/").pop(), k.attrs.attachmentType].join("\n")))
    .join("\n").toLowerCase();
  const cases = [
    { what: "document id", query: docs[7].attrs.id.toLowerCase(), docs: [docs[7].attrs.id] },
    { what: "dossier file number", query: report(withReport[5]).dossierFilenumber, docs: [withReport[5].attrs.id] },
    { what: "attachment file name", query: atts[3].attrs["xlink:href"].split("/").pop(), docs: [attDoc.attrs.id] },
    { what: "company (owners)", query: report(owned[0]).owners.toUpperCase(), docs: docs.filter((d) => d.kids.some((k) => k.name === "report-data" && (k.attrs.owners || "").toLowerCase().includes(report(owned[0]).owners.toLowerCase()))).map((d) => d.attrs.id) },
    { what: "two words", query: "Acute  ORAL", docs: docs.filter((d) => ["acute", "oral"].every((w) => searchable(d).includes(w))).map((d) => d.attrs.id) },
    { what: "nothing", query: "no such text anywhere", docs: [] },
  ];
  assert.ok(attDoc && owned.length);
  await check("search filters the document list and the contents and counts the hits", async () => {
    await page();
    for (const c of cases) {
      await search(c.query);
      const listed = await ids("#documents > li > .id");
      assert.deepStrictEqual(listed.sort(), c.docs.slice().sort(), c.what + ": documents listed");
      // Every entry of a listed document shows in the contents, with its parents; no
      // entry of another document does.
      const rows = await visibleRows();
      const wanted = new Set();
      c.docs.forEach((id) => entriesOf(id).forEach((t) => { for (let e = t; e && e.name === "toc-entry"; e = e.parent) wanted.add(e.attrs.id); }));
      for (const id of wanted) assert.ok(rows.includes(id), c.what + ": entry " + id + " missing");
      const hitRows = await ids("#toc .hit > a, #toc .current > a", "getAttribute('href')");
      for (const r of rows) {
        const t = tocs.find((e) => e.attrs.id === r);
        const ownDocs = t.kids.filter((k) => k.name === "document-ref").map((k) => k.attrs.docId);
        if (ownDocs.length && !ownDocs.some((id) => c.docs.includes(id)) && !t.attrs.title.toLowerCase().includes(c.query.toLowerCase()))
          assert.ok(!hitRows.includes("#toc-id=" + r), c.what + ": entry " + r + " counted as a hit");
      }
      const hits = await browser.eval("document.getElementById('hits').textContent");
      assert.ok(hits.includes(c.docs.length + (c.docs.length === 1 ? " document" : " documents")), c.what + ": hit count " + hits);
      if (c.docs.length) {
        const marks = await ids("#documents mark");
        assert.ok(marks.length > 0, c.what + ": nothing highlighted");
        const first = c.query.toLowerCase().split(/\s+/);
        for (const m of marks) assert.ok(first.includes(m.toLowerCase()), c.what + ": highlighted " + m);
        assert.strictEqual(await browser.eval("document.querySelectorAll('#documents mark script, #toc mark *').length"), 0);
      } else {
        assert.strictEqual(await browser.eval("document.getElementById('documents-empty').hidden"), false);
      }
      if (c.what === "two words") await browser.screenshot(path.join(SHOTS, "viewer-search-contents.png"));
      if (c.what === "dossier file number") {
        await browser.click("#tab-documents");
        await browser.screenshot(path.join(SHOTS, "viewer-search.png"));
        await browser.click("#tab-contents");
      }
    }
    await search("");
    assert.strictEqual((await ids("#documents > li > .id")).length, docs.length);
    assert.strictEqual(await browser.eval("document.getElementById('hits').textContent"), "");
  });

  await check("the contents fold with the mouse, the keys and expand/collapse all; the folding outlives a reload", async () => {
    await page();
    await browser.click("#collapse-all");
    assert.deepStrictEqual(await visibleRows(), roots.map((r) => r.attrs.id));
    const parent = roots.find((r) => r.kids.some((k) => k.name === "toc-entry"));
    const kids = parent.kids.filter((k) => k.name === "toc-entry").map((k) => k.attrs.id);
    // Keys: focus the first row, move down to the parent, open it with Right, move into
    // it, and close it again from a child with Left, Left.
    await browser.eval("document.querySelector('#toc [data-t]').focus()");
    for (let i = 0; i < roots.indexOf(parent); i++) await browser.key("ArrowDown", "ArrowDown", 40);
    const focused = () => browser.eval("document.activeElement.querySelector('a').getAttribute('href').slice(8)");
    assert.strictEqual(await focused(), parent.attrs.id);
    await browser.key("ArrowRight", "ArrowRight", 39);
    let rows = await visibleRows();
    assert.deepStrictEqual(rows.slice(rows.indexOf(parent.attrs.id) + 1, rows.indexOf(parent.attrs.id) + 1 + kids.length), kids);
    assert.strictEqual(await browser.eval("document.activeElement.getAttribute('aria-expanded')"), "true");
    await browser.key("ArrowRight", "ArrowRight", 39);
    assert.strictEqual(await focused(), kids[0]);
    await browser.key("ArrowDown", "ArrowDown", 40);
    await browser.key("ArrowUp", "ArrowUp", 38);
    assert.strictEqual(await focused(), kids[0]);
    await browser.key("ArrowLeft", "ArrowLeft", 37);
    if ((await focused()) !== parent.attrs.id) await browser.key("ArrowLeft", "ArrowLeft", 37);
    assert.strictEqual(await focused(), parent.attrs.id);
    await browser.key("ArrowLeft", "ArrowLeft", 37);
    assert.deepStrictEqual(await visibleRows(), roots.map((r) => r.attrs.id));
    // The twisty opens with the mouse; the state is kept for a reload.
    await browser.click('#toc [data-t] .twisty' );
    const opened = await visibleRows();
    assert.ok(opened.length > roots.length);
    await new Promise((r) => setTimeout(r, 400));
    await browser.reload();
    await browser.until("document.body.getAttribute('data-ready') === 'true'");
    assert.deepStrictEqual(await visibleRows(), opened);
    await browser.click("#expand-all");
    await browser.until("document.querySelectorAll('#toc [data-t]').length === " + tocs.length);
    assert.deepStrictEqual(await visibleRows(), tocs.map((t) => t.attrs.id));
  });

  const target = docs.find((d) => entriesOf(d.attrs.id).length && d.kids.some((k) => k.name === "report-data") && d.kids.some((k) => k.name === "attachment"));
  await check("Enter on an entry and a click in the list open the document beside the contents; Back returns", async () => {
    await page();
    await browser.click("#expand-all");
    const entry = entriesOf(target.attrs.id)[0].attrs.id;
    await browser.eval("(function(){var r=document.querySelector('#toc a[href=\"#toc-id=" + entry + "\"]').parentNode;r.focus();})()");
    await browser.key("Enter", "Enter", 13);
    await browser.until("location.hash === '#toc-id=" + entry + "'");
    await browser.until("document.getElementById('document-frame').getAttribute('src')");
    assert.ok((await frameSrc()).endsWith(target.attrs["xlink:href"].split("/").pop()), await frameSrc());
    const rd = report(target);
    const table = await browser.eval("Array.from(document.querySelectorAll('#pane-info table.facts tr')).map(function(r){return r.cells[0].textContent+'='+r.cells[1].textContent;})");
    assert.ok(table.includes("GLP=" + (rd.glp === "true" ? "Yes" : "No")), table.join());
    assert.ok(table.includes("Published=" + (rd.published === "true" ? "Yes" : "No")), table.join());
    assert.ok(table.includes("Authors=" + rd.authors), table.join());
    assert.ok(!table.some((r) => /glp|validDay|dossierFilenumber/.test(r.split("=")[0])), "raw attribute names: " + table.join());
    const crumbs = await ids("#breadcrumb a");
    assert.strictEqual(crumbs[crumbs.length - 1], (entriesOf(target.attrs.id)[0].attrs.number + " " + entriesOf(target.attrs.id)[0].attrs.title));
    assert.ok((await ids("#pane-info .files .id")).includes(target.kids.find((k) => k.name === "attachment").attrs.id));
    // A second document from the list; Back goes to the first again.
    const other = docs[docs.length - 1];
    await browser.click("#tab-documents");
    await browser.click("#documents a[href='#doc-id=" + other.attrs.id + "']");
    await browser.until("location.hash === '#doc-id=" + other.attrs.id + "'");
    // The hash is set at once; the view follows it with the hashchange event, a task later.
    await browser.until(shows(other));
    assert.ok((await frameSrc()).endsWith(other.attrs.id + ".pdf"), await frameSrc());
    assert.strictEqual(await browser.eval("document.querySelector('#documents .current > .id').textContent"), other.attrs.id);
    await browser.screenshot(path.join(SHOTS, "viewer-document.png"));
    await browser.eval("history.back()");
    await browser.until("location.hash === '#toc-id=" + entry + "'");
    await browser.until("(document.getElementById('document-frame').getAttribute('src')||'').endsWith(" + JSON.stringify(target.attrs["xlink:href"].split("/").pop()) + ")");
  });

  await check("a link of a document is followed inside the viewer", async () => {
    const source = tocs.find((t) => t.kids.some((k) => k.name === "hyperlink" && k.attrs.targetType === "document" && k.attrs.targetPage) &&
      t.kids.some((k) => k.name === "document-ref"));
    assert.ok(source, "the sample has no link to a document page");
    const h = source.kids.find((k) => k.name === "hyperlink" && k.attrs.targetType === "document" && k.attrs.targetPage);
    const docId = source.kids.find((k) => k.name === "document-ref").attrs.docId;
    const dest = tocs.find((t) => t.attrs.id === h.attrs.targetId).kids.find((k) => k.name === "document-ref").attrs.docId;
    await page("#doc-id=" + docId);
    const href = "#doc-id=" + dest + "&page=" + h.attrs.targetPage;
    await browser.click("#pane-info .links a[href='" + href + "']");
    await browser.until("location.hash === " + JSON.stringify(href));
    await browser.until("(document.getElementById('document-frame').getAttribute('src')||'').endsWith(" + JSON.stringify(dest + ".pdf#page=" + h.attrs.targetPage) + ")");
  });

  await check("the three fragments select their target; an unknown id gives a notice", async () => {
    const doc = docs[10], entry = tocs[tocs.length - 1], att = atts[atts.length - 1];
    const table = [
      { fragment: "#doc-id=" + doc.attrs.id + "&page=3", frame: doc.attrs.id + ".pdf#page=3", current: [doc.attrs.id] },
      { fragment: "#toc-id=" + entry.attrs.id, current: ["#toc-id=" + entry.attrs.id] },
      { fragment: "#att-id=" + att.attrs.id, frame: null, current: [att.attrs.id] },
      { fragment: "#doc-id=IDD99999&page=2", frame: null, notice: "IDD99999" },
      { fragment: "#toc-id=IDT99999", frame: null, notice: "IDT99999" },
      { fragment: "#att-id=IDA99999", frame: null, notice: "IDA99999" },
      { fragment: "#att-id=" + encodeURIComponent("<b>x</b>"), frame: null, notice: "<b>x</b>" },
    ];
    for (const c of table) {
      await page(c.fragment);
      const src = await frameSrc();
      if (c.frame === null) assert.strictEqual(src, null, c.fragment);
      else if (c.frame) assert.ok(src && src.endsWith(c.frame), c.fragment + ": " + src);
      const notice = await browser.eval("document.getElementById('notice').hidden ? null : document.getElementById('notice').textContent");
      if (c.notice) {
        assert.ok(notice && notice.includes("\u201c" + c.notice + "\u201d"), c.fragment + ": " + notice);
        assert.strictEqual(await browser.eval("document.querySelectorAll('#notice b').length"), 0);
        if (c.notice === "IDD99999") await browser.screenshot(path.join(SHOTS, "viewer-unknown-id.png"));
      } else {
        assert.strictEqual(notice, null, c.fragment);
        const current = await browser.eval("Array.from(document.querySelectorAll('.current')).map(function(n){return n.innerHTML;})");
        assert.ok(current.length >= 1, c.fragment + ": nothing highlighted");
        for (const html of current) assert.ok(c.current.some((x) => html.includes(x)), c.fragment + ": " + html.slice(0, 200));
      }
    }
  });

  await check("a document without a title has the same name in the list and the contents", async () => {
    const untitled = docs.find((d) => d.attrs.title === "not defined" && !d.kids.some((k) => k.name === "report-data") && entriesOf(d.attrs.id).length);
    assert.ok(untitled, "the sample has no untitled document");
    await page("#doc-id=" + untitled.attrs.id);
    const name = entriesOf(untitled.attrs.id)[0].attrs.title;
    assert.strictEqual(await browser.eval("document.querySelector('#documents .current > a').textContent"), name);
    assert.strictEqual(await browser.eval("document.querySelector('#toc .current > a').textContent"), name);
    assert.strictEqual(await browser.eval("document.getElementById('document-view-title').textContent"), name);
  });

  await check("printing gives the header and the whole contents", async () => {
    await page();
    const pdf = path.join(work, "print.pdf");
    await browser.printToPdf(pdf);
    assert.ok(fs.statSync(pdf).size > 1000);
    const printed = await ids("#print-toc li > .number");
    assert.deepStrictEqual(printed, tocs.map((t) => t.attrs.number));
    try {
      execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, path.join(SHOTS, "viewer-print")]);
    } catch (e) { /* poppler-utils missing: no picture of the print */ }
    const text = execFileSync("pdftotext", ["-l", "1", pdf, "-"], { encoding: "utf8" });
    assert.ok(text.includes("Table of contents"), text.slice(0, 300));
    assert.ok(!text.includes("Expand all") && !text.includes("Search"), "the print shows controls");
  });

  await check("at a narrow width the document covers the list and closes again", async () => {
    await page("#doc-id=" + docs[2].attrs.id, 420, 800);
    assert.strictEqual(await browser.eval("getComputedStyle(document.getElementById('document-view')).position"), "fixed");
    await browser.screenshot(path.join(SHOTS, "viewer-narrow-document.png"));
    await browser.click("#pane-close");
    assert.strictEqual(await browser.eval("getComputedStyle(document.getElementById('document-view')).display"), "none");
    await browser.screenshot(path.join(SHOTS, "viewer-narrow.png"));
  });

  // The same submission read in other ways: the text cut into many parts (the page shows
  // the first one, then grows), and without parts (an older copy: dorvi.xml.js alone).
  // Every way shows the same contents, lists and search.
  for (const layout of [{ name: "in seven parts", parts: 7 }, { name: "without parts, from dorvi.xml.js", parts: 0 }]) {
    await check("a submission read " + layout.name + " shows the same", async () => {
      const copy = path.join(work, "layout-" + layout.parts);
      fs.cpSync(folder, copy, { recursive: true });
      const lines = xml.split(/(?<=\n)/), pieces = [];
      for (let i = 0; i < layout.parts; i++)
        pieces.push(lines.slice(Math.floor(i * lines.length / layout.parts), Math.floor((i + 1) * lines.length / layout.parts)).join(""));
      writeParts(copy, pieces);
      if (browser) await browser.close();
      browser = await TChromium.start(1280, 800);
      await browser.open("file://" + copy + "/index.html#doc-id=" + docs[docs.length - 1].attrs.id);
      await browser.until("document.body.getAttribute('data-ready') === 'true'");
      const rows = await visibleRows();
      for (const r of roots) assert.ok(rows.includes(r.attrs.id), "top entry " + r.attrs.id + " is not shown");
      assert.deepStrictEqual(await ids("#documents > li > .id"), docs.map((d) => d.attrs.id));
      await browser.until(shows(docs[docs.length - 1]));
      await search(docs[3].attrs.id);
      assert.deepStrictEqual(await ids("#documents > li > .id"), [docs[3].attrs.id]);
    });
  }

  // Hostile texts: a copy of the submission whose dorvi.xml.js names a document
  // "<script>...", an attachment "javascript:..." with such an address, and an entry
  // with markup in its title.
  await check("hostile titles and addresses stay text", async () => {
    const hostile = path.join(work, "hostile");
    fs.cpSync(folder, hostile, { recursive: true });
    const ctx = {};
    vm.runInNewContext(fs.readFileSync(path.join(folder, "dorvi.xml.js"), "utf8"), ctx);
    const esc = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
    const script = "<script>window.hacked=1</script><img src=x onerror=\"window.hacked=2\">";
    let text = ctx.DORVI_XML;
    const d = docs[4], a = atts[0], t = tocs[0];
    text = text.replace('id="' + d.attrs.id + '" title="' + esc(d.attrs.title) + '"', 'id="' + d.attrs.id + '" title="' + esc(script) + '"');
    text = text.replace(/(<attachment id="IDA00001"[^>]*?title=")[^"]*(" xlink:href=")[^"]*"/, "$1javascript:window.hacked=3$2javascript:window.hacked=4\"");
    text = text.replace('id="' + t.attrs.id + '" number="' + t.attrs.number + '" title="' + esc(t.attrs.title) + '"',
      'id="' + t.attrs.id + '" number="' + t.attrs.number + '" title="' + esc("<b onmouseover=x>bold</b>") + '"');
    assert.ok(text.includes(esc(script)) && text.includes("javascript:window.hacked=4") && text.includes(esc("<b onmouseover")), "the hostile copy was not made");
    fs.writeFileSync(path.join(hostile, "dorvi.xml.js"), "var DORVI_XML = " + JSON.stringify(text).replace(/</g, "\\u003C") + ";\n");
    writeParts(hostile, [text]);
    if (browser) await browser.close();
    browser = await TChromium.start(1280, 800);
    await browser.open("file://" + hostile + "/index.html#att-id=" + a.attrs.id);
    await browser.until("document.body.getAttribute('data-ready') === 'true'");
    await search("window.hacked");
    await browser.click("#tab-documents");
    await browser.click("#documents a[href='#doc-id=" + d.attrs.id + "']");
    await browser.until("location.hash === '#doc-id=" + d.attrs.id + "'");
    await browser.until(shows(d));
    assert.strictEqual(await browser.eval("typeof window.hacked"), "undefined");
    assert.strictEqual(await browser.eval("document.querySelectorAll('body script').length"), 3);
    assert.strictEqual(await browser.eval("document.querySelectorAll('img, b, [onerror], [onmouseover]').length"), 0);
    assert.strictEqual(await browser.eval("document.getElementById('document-view-title').textContent"), script);
    const hrefs = await ids("a[href]", "getAttribute('href')");
    for (const h of hrefs) assert.ok(/^(#|\.\.\/|[\w.-]+\/|dorvi\.xml$)/.test(h) && !/^[a-z][a-z0-9+.-]*:/i.test(h), "address " + h);
    assert.ok(await browser.eval("Array.from(document.querySelectorAll('#documents .atts span')).some(function(s){return s.textContent==='javascript:window.hacked=3';})"));
    await search("");
    assert.strictEqual(await browser.eval("document.querySelector('#toc [data-t] > a').textContent"), "<b onmouseover=x>bold</b>");
    assert.strictEqual(await browser.eval("typeof window.hacked"), "undefined");
  });

  // A dossier of three versions: one click on a version keeps the documents added in it,
  // in the list and in the contents, also together with a search; "every version" shows
  // them all again.
  await check("the documents added in a version are one click away", async () => {
    const versionsWork = path.join(work, "versions");
    const made = execFileSync(path.join(BIN, "dorvi-sample"),
      ["--pages", "120", "--documents", "24", "--dossier-version", "3", "--tiny-pages", path.join(versionsWork, "sample")],
      { env, encoding: "utf8" });
    execFileSync(path.join(BIN, "dorvi-convert"), ["--verify", "-q", made.trim().split("\n").pop(), path.join(versionsWork, "out")], { env });
    const versionFolder = findIndex(path.join(versionsWork, "out"));
    const parts = elements(fs.readFileSync(path.join(versionFolder, "dorvi.xml"), "utf8"));
    const vdocs = parts.filter((e) => e.name === "document"), ventries = parts.filter((e) => e.name === "toc-entry");
    const versions = [...new Set(vdocs.map((d) => d.attrs.addedVersion))].sort();
    assert.ok(versions.length >= 2, "the sample's documents were all added in one version");
    if (browser) await browser.close();
    browser = await TChromium.start(1280, 800);
    await browser.open("file://" + versionFolder + "/index.html");
    await browser.until("document.body.getAttribute('data-ready') === 'true'");
    assert.deepStrictEqual(await ids("#version-buttons button"), ["every version"].concat(versions));
    const choose = async (version) => {
      const before = await browser.eval("performance.getEntriesByName('dorvi-search').length");
      await browser.click("#version-buttons button[data-version='" + version + "']");
      await browser.until("performance.getEntriesByName('dorvi-search').length > " + before);
    };
    const last = versions[versions.length - 1];
    const added = vdocs.filter((d) => d.attrs.addedVersion === last).map((d) => d.attrs.id);
    await choose(last);
    assert.deepStrictEqual((await ids("#documents > li > .id")).sort(), added.slice().sort());
    assert.strictEqual(await browser.eval("document.getElementById('version-hits').textContent"),
      added.length + (added.length === 1 ? " document" : " documents") + " added in " + last);
    assert.deepStrictEqual(await ids("#version-buttons button[aria-pressed='true']"), [last]);
    // The entries marked as hits are those that hold a document added in that version.
    const hitRows = (await ids("#toc .hit > a", "getAttribute('href')")).map((h) => h.slice(8)).sort();
    const holding = ventries.filter((t) => t.kids.some((k) => k.name === "document-ref" && added.includes(k.attrs.docId))).map((t) => t.attrs.id);
    assert.deepStrictEqual(hitRows, holding.slice().sort());
    await browser.screenshot(path.join(SHOTS, "viewer-added-version.png"));
    // The choice lasts for the session, as the search does.
    await browser.reload();
    await browser.until("document.body.getAttribute('data-ready') === 'true'");
    assert.deepStrictEqual(await ids("#version-buttons button[aria-pressed='true']"), [last]);
    assert.deepStrictEqual((await ids("#documents > li > .id")).sort(), added.slice().sort());
    // With a search: both must match.
    const other = vdocs.find((d) => d.attrs.addedVersion !== last);
    await search(other.attrs.id.toLowerCase());
    assert.deepStrictEqual(await ids("#documents > li > .id"), []);
    await search(added[0].toLowerCase());
    assert.deepStrictEqual(await ids("#documents > li > .id"), [added[0]]);
    await search("");
    await choose("");
    assert.strictEqual((await ids("#documents > li > .id")).length, vdocs.length);
    assert.strictEqual(await browser.eval("document.getElementById('version-hits').textContent"), "");
  });

  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  console.log(passed + " passed, " + failed + " failed");
  process.exit(failed ? 1 : 0);
})().catch(async (e) => {
  console.log("FAIL " + (e.stack || e));
  if (browser) await browser.close();
  process.exit(1);
});
