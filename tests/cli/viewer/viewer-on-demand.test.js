// The viewer reading a submission of many parts as the reviewer needs them, in a real
// browser: the page is served by a small HTTP server of this test that holds back every
// part but the first until the test lets it go, so that what the page has read at each
// moment is known. Right after the first screen the page has not asked for the last part;
// unfolding a late entry, following a link to a document of the last part and a search
// wait with "Reading N %", read the parts up to what they need and no further, and then
// give the right result. A missing or foreign part is told when it is reached.
// Usage: node viewer-on-demand.test.js BIN_DIR chromium|firefox
"use strict";

const assert = require("assert");
const { execFileSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const BIN = path.resolve(process.argv[2] || "build/bin");
const BROWSER = process.argv[3] || "chromium";
const { browserOrSkip, programEnv, elements } = require("./viewer-support.js");
const { puppeteer, executable: EXECUTABLE } = browserOrSkip(BROWSER);

// ---- The submission, cut into many parts ---------------------------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), "dorvi-on-demand-"));
const env = programEnv(work);
const made = execFileSync(path.join(BIN, "dorvi-sample"),
  ["--pages", "400", "--documents", "60", "--attachments", "12", "--toc-depth", "3", path.join(work, "sample")],
  { env, encoding: "utf8" });
execFileSync(path.join(BIN, "dorvi-convert"), ["--assume-yes", "-q", made.trim().split("\n").pop(), path.join(work, "out")], { env });
const version = path.join(work, "out", fs.readdirSync(path.join(work, "out"))[0]);
const folder = path.join(version, fs.readdirSync(version).find((n) => fs.existsSync(path.join(version, n, "index.html"))));
const converted = fs.readFileSync(path.join(folder, "dorvi.xml"), "utf8");

// The late document: one near the end of the list, with a plain title and an entry in
// the contents. Two entries early in the contents are made to name two documents: the
// first names the late one before its own, the second its own and one the submission
// does not hold. Each opens the first of its documents that the submission holds.
const before = elements(converted);
const named = (d) => before.some((t) => t.name === "toc-entry" && t.kids.some((k) => k.name === "document-ref" && k.attrs.docId === d.attrs.id));
const lastDocId = before.filter((d) => d.name === "document" && /^[\w ()-]+$/.test(d.attrs.title) && d.attrs.title !== "not defined" && named(d)).pop().attrs.id;
const [twoFirst, twoSecond] = before.filter((t) => t.name === "toc-entry" && t.kids.filter((k) => k.name === "document-ref").length === 1 &&
  t.kids[0].name === "document-ref" && t.kids[0].attrs.docId !== lastDocId).slice(0, 2);
const refTag = (e) => converted.slice(e.kids[0].start, converted.indexOf(">", e.kids[0].start) + 1);
const xml = converted.slice(0, twoFirst.kids[0].start) + '<document-ref docId="' + lastDocId + '" />\n' +
  converted.slice(twoFirst.kids[0].start, twoSecond.kids[0].start) + refTag(twoSecond) + '\n<document-ref docId="IDD99999" />' +
  converted.slice(twoSecond.kids[0].start + refTag(twoSecond).length);

const all = elements(xml);
const tocs = all.filter((e) => e.name === "toc-entry");
const docs = all.filter((e) => e.name === "document");
const roots = tocs.filter((t) => t.parent.name === "toc");
const subEntries = (t) => t.kids.filter((k) => k.name === "toc-entry");

// The first part ends inside the largest top entry, after the start of its first child:
// the entry shows with a twisty, but most of it comes later. The rest is cut into
// REST parts of about the same number of lines.
const REST = 12;
const late = roots.reduce((a, b) => (b.end - b.start > a.end - a.start ? b : a));
assert.ok(subEntries(late).length >= 2, "the sample's largest top entry has too few entries");
const lines = xml.split(/(?<=\n)/);
const lineOf = (offset) => xml.slice(0, offset).split("\n").length - 1;
const firstLines = lineOf(subEntries(late)[0].start) + 1;
const pieces = [lines.slice(0, firstLines).join("")];
for (let i = 0; i < REST; i++)
  pieces.push(lines.slice(firstLines + Math.floor(i * (lines.length - firstLines) / REST),
    firstLines + Math.floor((i + 1) * (lines.length - firstLines) / REST)).join(""));
const COUNT = pieces.length, LAST = COUNT - 1;
// The part that holds the character at Offset.
function partOf(offset) {
  for (let i = 0, at = 0; i < COUNT; at += pieces[i].length, i++) if (offset < at + pieces[i].length) return i;
  return LAST;
}
const lastDoc = docs.find((d) => d.attrs.id === lastDocId);
assert.strictEqual(partOf(lastDoc.start), LAST, "no document lies in the last part");
assert.ok(partOf(late.end) > 1 && partOf(late.end) < LAST - 1, "the late entry ends in part " + partOf(late.end));

function partScript(i, count, text) {
  return "var DORVI_XML_PART = [" + i + ", " + count + ", " + JSON.stringify(text).replace(/</g, "\\u003C") + "];\n";
}
const partName = (i) => "part-" + String(i).padStart(4, "0") + ".js";
fs.rmSync(path.join(folder, "dorvi.xml.parts"), { recursive: true, force: true });
fs.mkdirSync(path.join(folder, "dorvi.xml.parts"));
pieces.forEach((p, i) => fs.writeFileSync(path.join(folder, "dorvi.xml.parts", partName(i)), partScript(i, COUNT, p)));

// ---- The server, which holds parts back ----------------------------------------------

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".pdf": "application/pdf", ".xml": "text/xml" };
const server = {
  held: new Set(),          // parts answered only once let go
  waiting: new Map(),       // part -> answers that wait for it
  asked: new Set(),         // parts the page asked for
  replaced: new Map(),      // part -> [status, body] given instead of the file
  listeners: [],
  reset(hold) {
    this.held = new Set(hold);
    this.waiting.forEach((list) => list.forEach((answer) => answer()));
    this.waiting.clear();
    this.asked.clear();
    this.replaced.clear();
  },
  release(part) {
    this.held.delete(part);
    (this.waiting.get(part) || []).forEach((answer) => answer());
    this.waiting.delete(part);
  },
  // Resolves once the page has asked for Part.
  askedFor(part) {
    return new Promise((resolve) => {
      if (this.asked.has(part)) resolve();
      else this.listeners.push(() => this.asked.has(part) && (resolve(), true));
    });
  },
};
const httpServer = http.createServer((req, res) => {
  const url = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
  const file = path.join(folder, path.normalize(url).replace(/^(\.\.[/\\])+/, ""));
  const answer = () => {
    const m = /dorvi\.xml\.parts\/part-(\d{4})\.js$/.exec(url);
    if (m && server.replaced.has(+m[1])) {
      const [status, body] = server.replaced.get(+m[1]);
      res.writeHead(status, { "Content-Type": "text/javascript", "Cache-Control": "no-store" });
      res.end(body);
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream", "Cache-Control": "no-store" });
      res.end(data);
    });
  };
  const m = /dorvi\.xml\.parts\/part-(\d{4})\.js$/.exec(url);
  if (m) {
    const part = +m[1];
    server.asked.add(part);
    server.listeners = server.listeners.filter((l) => !l());
    if (server.held.has(part)) {
      if (!server.waiting.has(part)) server.waiting.set(part, []);
      server.waiting.get(part).push(answer);
      return;
    }
  }
  answer();
});

// ---- Running the checks --------------------------------------------------------------

const { check, counts } = require("./viewer-support.js").checks(BROWSER);

let browser, base;
// A fresh page on the submission with every part after the first held back, shown up
// to its first screen.
async function firstScreen(fragment = "") {
  server.reset(Array.from({ length: COUNT - 1 }, (_, i) => i + 1));
  const page = await browser.newPage();
  // Not up to the load event: the page may have asked for the second part, held back.
  await page.goto(base + "/index.html" + fragment, { waitUntil: "domcontentloaded" });
  await page.waitForFunction("document.body.getAttribute('data-usable') === 'true'", { polling: 50 });
  return page;
}
const until = (page, expression) => page.waitForFunction(expression, { polling: 50, timeout: 20000 });
const reading = "/^Reading \\d+ %$/.test(document.getElementById('hits').textContent)";
const rowIds = (page) => page.evaluate(() => Array.from(document.querySelectorAll("#toc [data-t] > a")).map((a) => a.getAttribute("href").slice(8)));
const frameSrc = (page) => page.evaluate(() => document.getElementById("document-frame").getAttribute("src"));

// Lets the parts go one after the other up to Part - 1; once the page asks for Part, what
// it waits for cannot be read yet: Waiting must hold then. Then Part goes.
async function releaseUpTo(page, part, waiting) {
  for (let p = 1; p < part; p++) server.release(p);
  await server.askedFor(part);
  await until(page, reading);
  assert.ok(await page.evaluate(waiting), "the action did not wait for part " + part);
  server.release(part);
}

(async () => {
  await new Promise((resolve) => httpServer.listen(0, "127.0.0.1", resolve));
  base = "http://127.0.0.1:" + httpServer.address().port;
  browser = await puppeteer.launch({
    browser: BROWSER === "firefox" ? "firefox" : "chrome", executablePath: EXECUTABLE, headless: true,
    userDataDir: path.join(work, "profile"), args: BROWSER === "firefox" ? [] : ["--no-sandbox"],
  });

  await check("the first screen is usable from the first part, and the last part is not read", async () => {
    const page = await firstScreen();
    assert.strictEqual(await page.evaluate(() => document.getElementById("title").textContent), "Sample dossier DS000001");
    const rows = await rowIds(page);
    for (const r of roots.filter((t) => partOf(t.start) === 0)) assert.ok(rows.includes(r.attrs.id), "top entry " + r.attrs.id + " is not shown");
    assert.ok(!server.asked.has(LAST), "the page asked for the last part");
    assert.strictEqual(await page.evaluate(() => document.body.getAttribute("data-ready")), null);
    // Without an action the page reads the rest by itself, at idle time; the contents grow
    // on the screen, and the row that has the keyboard keeps it.
    await page.evaluate(() => document.querySelector("#toc [data-t]").focus());
    const focused = () => page.evaluate(() => { const r = document.activeElement.closest("#toc [data-t]"); return r && r.querySelector("a").getAttribute("href"); });
    const before = await focused();
    assert.strictEqual(before, "#toc-id=" + roots[0].attrs.id);
    for (let p = 1; p < COUNT; p++) server.release(p);
    await until(page, "document.body.getAttribute('data-ready') === 'true'");
    assert.deepStrictEqual((await rowIds(page)).filter((id) => roots.some((r) => r.attrs.id === id)), roots.map((r) => r.attrs.id));
    assert.strictEqual(await focused(), before);
    assert.strictEqual(await page.evaluate(() => document.querySelectorAll("#documents > li").length), docs.length);
    assert.strictEqual(await page.evaluate(() => document.getElementById("hits").textContent), "");
    await page.close();
  });

  // Each action, right after the first screen; the part it needs; what shows while it
  // waits; what shows once that part is read.
  const lateKids = subEntries(late).map((k) => k.attrs.id);
  const docShown = "(document.getElementById('document-frame').getAttribute('src')||'').split('#')[0].endsWith(" +
    JSON.stringify("/" + lastDoc.attrs["xlink:href"].split("/").pop()) + ")";
  const actions = [
    {
      what: "unfolding a late entry", part: partOf(late.end),
      act: async (page) => {
        const row = "#toc [data-t] > a[href='#toc-id=" + late.attrs.id + "']";
        // Shown open with the one entry read so far: closing it needs nothing read.
        if (await page.$eval(row, (a) => a.parentNode.getAttribute("aria-expanded") === "true")) {
          await page.$eval(row, (a) => a.parentNode.querySelector(".twisty").click());
          assert.ok(!(await rowIds(page)).includes(lateKids[0]), "the entry did not close at once");
        }
        await page.$eval(row, (a) => a.parentNode.querySelector(".twisty").click());
      },
      waiting: "!document.querySelector(\"#toc a[href='#toc-id=" + lateKids[lateKids.length - 1] + "']\")",
      done: "!!document.querySelector(\"#toc a[href='#toc-id=" + lateKids[lateKids.length - 1] + "']\")",
      check: async (page) => {
        const rows = await rowIds(page);
        assert.deepStrictEqual(rows.slice(rows.indexOf(late.attrs.id) + 1, rows.indexOf(late.attrs.id) + 1 + lateKids.length), lateKids);
        assert.strictEqual(await page.evaluate((id) => document.querySelector("#toc a[href='#toc-id=" + id + "']").parentNode.getAttribute("aria-expanded"), late.attrs.id), "true");
      },
    },
    {
      what: "following a link to a document of the last part", part: LAST,
      act: (page) => page.evaluate((id) => { location.hash = "#doc-id=" + id + "&page=2"; }, lastDoc.attrs.id),
      waiting: "document.getElementById('document-frame').getAttribute('src') === null && document.getElementById('notice').hidden",
      done: docShown,
      check: async (page) => {
        assert.ok((await frameSrc(page)).endsWith(lastDoc.attrs.id + ".pdf#page=2"), await frameSrc(page));
        assert.strictEqual(await page.evaluate(() => document.getElementById("document-view-title").textContent), lastDoc.attrs.title + " \u2013 page 2");
      },
    },
    {
      what: "opening the page on a link to a document of the last part", part: LAST, fragment: "#doc-id=" + lastDoc.attrs.id,
      act: async () => {},
      waiting: "document.getElementById('document-frame').getAttribute('src') === null && document.getElementById('notice').hidden",
      done: docShown,
      check: async (page) => {
        assert.strictEqual(await page.evaluate(() => document.querySelector("#toc .current > a").getAttribute("href")),
          "#toc-id=" + tocs.find((t) => t.kids.some((k) => k.name === "document-ref" && k.attrs.docId === lastDoc.attrs.id)).attrs.id);
      },
    },
    {
      what: "opening an entry that names a document of the last part first", part: LAST,
      act: (page) => page.evaluate((id) => { location.hash = "#toc-id=" + id; }, twoFirst.attrs.id),
      waiting: "document.getElementById('document-frame').getAttribute('src') === null && document.getElementById('notice').hidden",
      done: docShown,
      check: async (page) => assert.strictEqual(await page.evaluate(() => document.getElementById("document-view-title").textContent), lastDoc.attrs.title),
    },
    {
      what: "opening an entry that names a document the submission lacks", part: LAST,
      act: (page) => page.evaluate((id) => { location.hash = "#toc-id=" + id; }, twoSecond.attrs.id),
      waiting: "document.getElementById('document-frame').getAttribute('src') === null && document.getElementById('notice').hidden",
      done: "!!document.getElementById('document-frame').getAttribute('src')",
      check: async (page) => assert.ok((await frameSrc(page)).endsWith("/" + twoSecond.kids[0].attrs.docId + ".pdf"), await frameSrc(page)),
    },
    {
      what: "expanding every entry", part: partOf(all.find((e) => e.name === "toc").end),
      act: (page) => page.click("#expand-all"),
      waiting: "document.querySelectorAll('#toc [data-t]').length < " + tocs.length,
      done: "document.querySelectorAll('#toc [data-t]').length === " + tocs.length,
      check: async (page) => assert.deepStrictEqual(await rowIds(page), tocs.map((t) => t.attrs.id)),
    },
    {
      what: "opening the document list", part: LAST,
      act: (page) => page.click("#tab-documents"),
      waiting: "document.querySelectorAll('#documents > li').length === 0",
      done: "document.querySelectorAll('#documents > li').length > 0",
      check: async (page) => {
        assert.deepStrictEqual(await page.evaluate(() => Array.from(document.querySelectorAll("#documents > li > .id")).map((n) => n.textContent)),
          docs.map((d) => d.attrs.id));
        assert.strictEqual(await page.evaluate(() => document.getElementById("tab-documents").textContent), "Documents (" + docs.length + ")");
      },
    },
    {
      what: "a search", part: LAST,
      act: async (page) => { await page.focus("#search"); await page.keyboard.type(lastDoc.attrs.id); },
      waiting: "document.querySelectorAll('#documents > li').length === 0",
      done: "document.querySelectorAll('#documents > li').length === 1 && !" + reading,
      check: async (page) => {
        assert.strictEqual(await page.evaluate(() => document.querySelector("#documents > li > .id").textContent), lastDoc.attrs.id);
        assert.match(await page.evaluate(() => document.getElementById("hits").textContent), /, 1 document$/);
      },
    },
  ];
  for (const a of actions) {
    await check(a.what + " reads up to part " + a.part + " of " + LAST + " and then shows the result", async () => {
      const page = await firstScreen(a.fragment);
      assert.ok(!server.asked.has(LAST), "the page asked for the last part before the action");
      await a.act(page);
      await releaseUpTo(page, a.part, a.waiting);
      await until(page, a.done);
      await a.check(page);
      // What is read stays read, and no more than the next part was asked for.
      for (let p = a.part + 2; p < COUNT; p++) assert.ok(!server.asked.has(p), "part " + p + " was asked for");
      if (a.part < LAST) assert.strictEqual(await page.evaluate(() => document.body.getAttribute("data-ready")), null);
      for (let p = 1; p < COUNT; p++) server.release(p);
      await until(page, "document.body.getAttribute('data-ready') === 'true'");
      await a.check(page);
      await page.close();
    });
  }

  // An action that waits for a late part holds up none that needs only what is read.
  await check("a click on what is read works while a link waits for the last part", async () => {
    const early = roots.find((r) => partOf(r.end) === 0 && subEntries(r).length);
    assert.ok(early, "the first part holds no whole top entry with entries");
    const page = await firstScreen("#doc-id=" + lastDoc.attrs.id);
    await until(page, reading);
    const row = "#toc [data-t] > a[href='#toc-id=" + early.attrs.id + "']";
    const expanded = () => page.$eval(row, (a) => a.parentNode.getAttribute("aria-expanded"));
    const twisty = () => page.$eval(row, (a) => a.parentNode.querySelector(".twisty").click());
    // Closing never waits; opening waits for the entry, which is read.
    if ((await expanded()) === "true") await twisty();
    assert.strictEqual(await expanded(), "false");
    await twisty();
    assert.strictEqual(await expanded(), "true");
    assert.ok(await page.evaluate(new Function("return " + reading)), "the link no longer waits");
    assert.strictEqual(await frameSrc(page), null);
    for (let p = 1; p < COUNT; p++) server.release(p);
    await until(page, docShown);
    await page.close();
  });

  // The folding kept for the session holds entries that the first part does not: they
  // open as they are read after a reload.
  await check("entries kept open are opened again as they are read", async () => {
    const deep = subEntries(late).find((k) => partOf(k.start) > 0 && subEntries(k).length);
    assert.ok(deep, "the late entry holds no later entry with entries");
    const page = await firstScreen();
    for (let p = 1; p < COUNT; p++) server.release(p);
    await until(page, "document.body.getAttribute('data-ready') === 'true'");
    const twisty = (id) => page.$eval("#toc [data-t] > a[href='#toc-id=" + id + "']", (a) => a.parentNode.querySelector(".twisty").click());
    const shows = (id) => "!!document.querySelector(\"#toc a[href='#toc-id=" + id + "']\")";
    if (!(await page.evaluate(shows(deep.attrs.id)))) await twisty(late.attrs.id);
    await until(page, shows(deep.attrs.id));
    await twisty(deep.attrs.id);
    await until(page, shows(subEntries(deep)[0].attrs.id));
    await until(page, "(sessionStorage.getItem('dorvi-viewer:' + location.pathname) || '').includes('\"" + deep.attrs.id + "\"')");
    const opened = await rowIds(page);
    server.reset(Array.from({ length: COUNT - 1 }, (_, i) => i + 1));
    await page.reload({ waitUntil: "domcontentloaded" });
    await until(page, "document.body.getAttribute('data-usable') === 'true'");
    assert.ok(!(await rowIds(page)).includes(deep.attrs.id));
    for (let p = 1; p < COUNT; p++) server.release(p);
    await until(page, "document.body.getAttribute('data-ready') === 'true'");
    assert.deepStrictEqual(await rowIds(page), opened);
    await page.close();
  });

  // A part that is not there or belongs to another submission stops the page with a text
  // that names it, once an action reaches it.
  const broken = [
    { what: "missing", answer: [404, ""], text: "dorvi.xml.parts/" + partName(3) + " is missing beside index.html" },
    { what: "foreign", answer: [200, partScript(3, COUNT + 1, pieces[3])], text: "dorvi.xml.parts/" + partName(3) + " is not part 4 of this submission" },
    { what: "misplaced", answer: [200, partScript(4, COUNT, pieces[4])], text: "dorvi.xml.parts/" + partName(3) + " is not part 4 of this submission" },
  ];
  for (const b of broken) {
    await check("a " + b.what + " part is told when a search reaches it", async () => {
      const page = await firstScreen();
      server.replaced.set(3, b.answer);
      await page.focus("#search");
      await page.keyboard.type(lastDoc.attrs.id);
      for (let p = 1; p < COUNT; p++) server.release(p);
      await until(page, "(document.getElementById('status') || {}).className === 'error'");
      assert.strictEqual(await page.evaluate(() => document.getElementById("status").textContent), "The submission cannot be shown: " + b.text);
      assert.ok(!server.asked.has(4), "the page read on after the broken part");
      await page.close();
    });
  }

  await browser.close();
  httpServer.close();
  fs.rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  console.log(counts.passed + " passed, " + counts.failed + " failed");
  process.exit(counts.failed ? 1 : 0);
})().catch(async (e) => {
  console.log("FAIL " + (e.stack || e));
  if (browser) await browser.close();
  process.exit(1);
});
