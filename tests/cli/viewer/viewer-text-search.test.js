// The viewer's search of the pages' text, in a real browser opened on the submission's
// folder (file://): a recognised sample converted with its text index, every search
// checked against the words the sample printed on each page (text-pages.tsv), a click
// on a hit, a submission without an index, accents, and dorvi-verify on a damaged and on
// a stray index file. Saves screenshots of the results.
// Usage: node viewer-text-search.test.js BIN_DIR SCREENSHOT_DIR chromium|firefox
"use strict";

const assert = require("assert");
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const BIN = path.resolve(process.argv[2] || "build/bin");
const SHOTS = path.resolve(process.argv[3] || "build/screenshots");
const BROWSER = process.argv[4] || "chromium";
const { browserOrSkip, programEnv } = require("./viewer-support.js");
const { puppeteer, executable: EXECUTABLE } = browserOrSkip(BROWSER);

// ---- The submissions -----------------------------------------------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), "dorvi-text-search-"));
const env = programEnv(work);
function convert(name, sampleArgs, convertArgs) {
  const out = execFileSync(path.join(BIN, "dorvi-sample"), sampleArgs.concat([path.join(work, name)]), { env, encoding: "utf8" });
  const volume = out.trim().split("\n").pop();
  execFileSync(path.join(BIN, "dorvi-convert"), ["--assume-yes", "--verify", "-q"].concat(convertArgs, [volume, path.join(work, name + "-out")]), { env });
  const version = path.join(work, name + "-out", fs.readdirSync(path.join(work, name + "-out"))[0]);
  return path.join(version, fs.readdirSync(version)[0]);
}
const SAMPLE = ["--pages", "9", "--documents", "3", "--attachments", "0", "--links", "0", "--files", "0"];
const recognised = convert("recognised", SAMPLE.concat(["--text-pages", "--text-lines", "8"]), ["--ocr=eng"]);
const plain = convert("plain", SAMPLE, []);

// The truth: the words printed on each page of the dossier, folded as a reader would
// type them, and the document and page each dossier page became.
const WORD = /[\p{L}\p{N}\p{M}]+/gu;
const fold = (w) => w.normalize("NFD").replace(/\p{Mn}/gu, "").toLowerCase();
const printed = new Map();  // dossier page -> [words in reading order]
for (const line of fs.readFileSync(path.join(work, "recognised", "text-pages.tsv"), "utf8").split("\n").slice(1)) {
  if (!line) continue;
  const [page, word] = line.split("\t");
  if (!printed.has(+page)) printed.set(+page, []);
  for (const m of word.matchAll(WORD)) printed.get(+page).push(fold(m[0]));
}
const xml = fs.readFileSync(path.join(recognised, "dorvi.xml"), "utf8");
const documents = [...xml.matchAll(/<document id="([^"]+)" title="([^"]*)" xlink:href="\.\.\/[^/]+\/([^"]+)"/g)]
  .map((m) => ({ id: m[1], title: m[2], file: path.join(recognised, m[3]) }));
const placeOf = [];  // dossier page -> [document id, page]
for (const d of documents) {
  const pages = +execFileSync("qpdf", ["--show-npages", d.file], { encoding: "utf8" }).trim();
  for (let p = 1; p <= pages; p++) placeOf.push([d.id, p]);
}
assert.strictEqual(placeOf.length, printed.size, "every printed page is in a document");
// The pages, as "ID page", where the words stand one after the other (the last one only
// beginning a word with prefix).
function truth(words, prefix) {
  const hits = [];
  placeOf.forEach(([id, page], i) => {
    const text = printed.get(i + 1);
    for (let k = 0; k + words.length <= text.length; k++) {
      if (words.every((w, j) => (prefix && j === words.length - 1 ? text[k + j].startsWith(w) : text[k + j] === w))) {
        hits.push(id + " " + page);
        return;
      }
    }
  });
  return hits;
}
// Words printed on some pages but not on all, longest first: they tell pages apart.
const counts = new Map();
for (const text of printed.values()) for (const w of new Set(text)) counts.set(w, (counts.get(w) || 0) + 1);
const telling = [...counts].filter(([w, n]) => /^[a-z]{6,}$/.test(w) && n > 1 && n < printed.size).map(([w]) => w).sort();
assert.ok(telling.length > 3, "the sample prints too few words to tell pages apart");
const word = telling[0];
const prefix = telling.find((w) => truth([w.slice(0, 4)], true).length > truth([w], false).length) || telling[1];
const text1 = printed.get(1);
const phrase = [text1[3], text1[4]];

// The submission without an index, with a small index of accented text made by hand for
// its first two documents, in the files' documented format (the converter's own writer
// is tested on its own): "Hématologie" must be found as "hematologie".
const accented = path.join(work, "accented");
fs.cpSync(path.dirname(plain), accented, { recursive: true });
const accentedFolder = path.join(accented, path.basename(plain));
const plainIds = [...fs.readFileSync(path.join(plain, "dorvi.xml"), "utf8").matchAll(/<document id="([^"]+)"/g)].map((m) => m[1]);
fs.mkdirSync(path.join(accentedFolder, "textindex"));
const listed = [];
const write = (name, text) => {
  fs.writeFileSync(path.join(accentedFolder, "textindex", name), text);
  listed.push('["' + name + '",' + Buffer.byteLength(text) + ',"' + require("crypto").createHash("md5").update(text).digest("hex") + '"]');
};
const pagesOf = (id) => +execFileSync("qpdf", ["--show-npages", path.join(plain, [...fs.readFileSync(path.join(plain, "dorvi.xml"), "utf8")
  .matchAll(/<document id="([^"]+)" [^>]*xlink:href="\.\.\/[^/]+\/([^"]+)"/g)].find((m) => m[1] === id)[2])], { encoding: "utf8" }).trim();
const fixturePages = [pagesOf(plainIds[0]), pagesOf(plainIds[1])].map((n) => Array(n).fill(""));
fixturePages[0][0] = "Analyse de l'H\u00C9MATOLOGIE des rats\n";
fixturePages[1][0] = "Rien ici\n";
fixturePages[1][1] = "La h\u00E9matologie \u00E9tait normale\n";
const ascii = (v) => JSON.stringify(v).replace(/[\u0080-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
write("t0.js", "DORVI_TEXT_PAGES(0, [\n" + fixturePages.map(ascii).join(",\n") + "\n]);\n");
write("w-he.js", 'DORVI_TEXT_WORDS("he", {\n"hematologie":"0112"\n});\n');
write("index.js", 'DORVI_TEXT_INDEX({"format":1,\n"documents":[\n' + fixturePages.map((p, i) => '["' + plainIds[i] + '",' + p.length + ",0]").join(",\n") +
  '\n],\n"files":[\n' + listed.join(",\n") + '\n]});\n');

// ---- dorvi-verify on the index ---------------------------------------------------------

// Each case spoils a copy of the recognised submission's index in one way; dorvi-verify
// must name the file and fail.
const verifyCases = [
  { name: "a damaged shard", spoil: (dir) => fs.appendFileSync(path.join(dir, "textindex", "w-" + word.slice(0, 2) + ".js"), " "),
    finding: new RegExp("problem: textindex/w-" + word.slice(0, 2) + "\\.js: is damaged") },
  { name: "a stray shard", spoil: (dir) => fs.writeFileSync(path.join(dir, "textindex", "w-zz.js"), 'DORVI_TEXT_WORDS("zz", {});\n'),
    finding: /problem: textindex\/w-zz\.js: is not listed/ },
  { name: "a missing page text", spoil: (dir) => fs.rmSync(path.join(dir, "textindex", "t0.js")),
    finding: /problem: textindex\/t0\.js: is missing/ },
  { name: "a document that dorvi.xml does not hold", spoil: (dir) => {
    const f = path.join(dir, "textindex", "index.js");
    fs.writeFileSync(f, fs.readFileSync(f, "utf8").replace('["' + documents[0].id + '",', '["IDD09999",'));
  }, finding: /problem: textindex\/index\.js \[IDD09999\]: names a document that dorvi\.xml does not hold/ },
];
function verifyFindings(dir) {
  try {
    execFileSync(path.join(BIN, "dorvi-verify"), [dir], { env, encoding: "utf8" });
    return { status: 0, out: "" };
  } catch (e) {
    return { status: e.status, out: e.stdout + e.stderr };
  }
}

// ---- The browser ---------------------------------------------------------------------

const { check, counts: tally } = require("./viewer-support.js").checks(BROWSER);

async function openViewer(browser, folder) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  await page.goto("file://" + folder + "/index.html");
  await page.waitForSelector("body[data-ready=true]");
  // The text search's script is deferred: under load the viewer may be ready before the
  // search box listens, and a query typed then would wait for an answer that never comes.
  await page.waitForSelector("#text-panel[data-state]");
  await page.click("#tab-text");
  return page;
}

// Types the query and waits for its results; returns them as "ID page" and the snippets.
async function search(page, query) {
  await page.$eval("#text-search", (box, q) => {
    box.value = q;
    box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  }, query);
  await page.waitForFunction(() => /^(done|partial|no-index|failed)$/.test(document.getElementById("text-panel").getAttribute("data-state") || ""));
  return page.evaluate(() => ({
    state: document.getElementById("text-panel").getAttribute("data-state"),
    hits: [...document.querySelectorAll("#text-results li.text-doc")].flatMap((d) =>
      [...d.querySelectorAll("a[data-page]")].map((a) => d.getAttribute("data-doc") + " " + a.getAttribute("data-page"))),
    snippets: [...document.querySelectorAll("#text-results a[data-page]")].map((a) => ({
      text: a.querySelector(".snippet").textContent, marked: [...a.querySelectorAll("mark")].map((m) => m.textContent),
    })),
    count: document.getElementById("text-hits").textContent,
    message: document.getElementById("text-message").textContent,
    titles: [...document.querySelectorAll("#text-results .text-doc-head .title")].map((t) => t.textContent),
  }));
}

// Each hit's snippet: one line of words printed one after the other on its page, with
// the searched word marked in it.
function checkSnippets(found, words) {
  assert.ok(found.snippets.length > 0, "no snippet");
  found.snippets.forEach((s, n) => {
    assert.ok(s.marked.length > 0, "no word marked in " + JSON.stringify(s.text));
    for (const m of s.marked) assert.ok(words.some((w) => fold(m).startsWith(w.split(" ")[0])), "marked " + m);
    assert.ok(s.text.length > 10 && !/\n/.test(s.text), "a line of text: " + JSON.stringify(s.text));
    const [id, page] = found.hits[n].split(" ");
    const onPage = printed.get(placeOf.findIndex(([i, p]) => i === id && p === +page) + 1);
    const shown = [...s.text.matchAll(WORD)].map((m) => fold(m[0]));
    const at = onPage.findIndex((w, k) => shown.every((x, j) => onPage[k + j] === x));
    assert.ok(shown.length > 3 && at >= 0, "printed on " + found.hits[n] + ": " + JSON.stringify(s.text));
  });
}

(async () => {
  await check("dorvi-verify passes the index as written and the hand-made one", async () => {
    for (const dir of [recognised, accentedFolder]) assert.deepStrictEqual(verifyFindings(dir), { status: 0, out: "" }, dir);
  });
  for (const c of verifyCases) {
    await check("dorvi-verify finds " + c.name, async () => {
      const dir = path.join(work, "spoilt-" + c.name.replace(/\W+/g, "-"));
      fs.cpSync(path.dirname(recognised), dir, { recursive: true });
      const folder = path.join(dir, path.basename(recognised));
      c.spoil(folder);
      const found = verifyFindings(folder);
      assert.strictEqual(found.status, 1, found.out);
      assert.match(found.out, c.finding);
    });
  }
  const browser = await puppeteer.launch({
    browser: BROWSER === "firefox" ? "firefox" : "chrome",
    executablePath: EXECUTABLE,
    headless: true,
    userDataDir: path.join(work, "profile"),
    args: BROWSER === "firefox" ? [] : ["--no-sandbox", "--allow-file-access-from-files"],
    extraPrefsFirefox: { "pdfjs.disabled": false },
  });
  try {
    const page = await openViewer(browser, recognised);
    await check("a word is found on exactly the pages it is printed on, with its line marked", async () => {
      const found = await search(page, word.toUpperCase());
      assert.deepStrictEqual(found.hits, truth([word], false));
      const docsHit = new Set(found.hits.map((h) => h.split(" ")[0])).size;
      assert.strictEqual(found.count, found.hits.length + " page" + (found.hits.length === 1 ? "" : "s") + " in " + docsHit +
        " document" + (docsHit === 1 ? "" : "s"));
      checkSnippets(found, [word]);
      // Titles as the viewer names documents (one without a title by its number).
      const titles = documents.filter((d) => found.hits.some((h) => h.startsWith(d.id + " ")))
        .map((d) => (d.title === "not defined" ? "Document " + +d.id.slice(3) : d.title));
      assert.deepStrictEqual(found.titles, titles);
    });
    await check("a prefix with * finds every word it begins", async () => {
      const found = await search(page, prefix.slice(0, 4) + "*");
      assert.deepStrictEqual(found.hits, truth([prefix.slice(0, 4)], true));
      checkSnippets(found, [prefix.slice(0, 4)]);
    });
    await check("a phrase in quotes is found only where its words stand one after the other", async () => {
      const found = await search(page, '"' + phrase.join(" ") + '"');
      assert.deepStrictEqual(found.hits, truth(phrase, false));
      assert.ok(found.hits.includes(placeOf[0].join(" ")), "the first page holds the phrase");
      assert.ok(found.snippets[0].marked.some((m) => fold(m) === phrase.join(" ")), JSON.stringify(found.snippets[0]));
    });
    await check("a word on no page says so", async () => {
      const found = await search(page, "xylophonic");
      assert.deepStrictEqual(found.hits, []);
      assert.strictEqual(found.count, "0 pages in 0 documents");
      assert.match(found.message, /No page holds/);
    });
    await check("a click on a hit opens its document at its page and keeps the results", async () => {
      const found = await search(page, word);
      await page.screenshot({ path: path.join(SHOTS, "viewer-text-search-" + BROWSER + ".png") });
      const last = found.hits[found.hits.length - 1].split(" ");
      const links = await page.$$("#text-results a[data-page]");
      await links[links.length - 1].click();
      await page.waitForFunction((p) => / page (\d+)$/.test(document.getElementById("document-view-title").textContent) &&
        document.getElementById("document-view-title").textContent.endsWith(" page " + p), {}, last[1]);
      const shown = await page.evaluate(() => ({
        title: document.getElementById("document-view-title").textContent,
        frame: document.getElementById("document-frame").getAttribute("src"),
        results: document.querySelectorAll("#text-results a[data-page]").length,
        current: document.querySelector("#text-results a.opened").getAttribute("data-page"),
      }));
      const doc = documents.find((d) => d.id === last[0]);
      assert.ok(shown.frame.endsWith(path.basename(doc.file) + "#page=" + last[1] + "&search=" + word), shown.frame);
      assert.match(shown.title, new RegExp("page " + last[1] + "$"));
      assert.strictEqual(shown.results, found.hits.length);
      assert.strictEqual(shown.current, last[1]);
      // Firefox's PDF viewer runs in the page's frame: it shows that page and searches the word.
      if (BROWSER === "firefox") {
        const frame = await (await page.$("#document-frame")).contentFrame();
        await frame.waitForFunction((n) => window.PDFViewerApplication && PDFViewerApplication.pagesCount > 0 &&
          PDFViewerApplication.page === n, {}, +last[1]);
        await frame.waitForFunction((w) => {
          const state = PDFViewerApplication.findController && PDFViewerApplication.findController.state;
          return state && String(state.query) === w;
        }, {}, word);
        // Drawn, with the word marked on it, for the screenshot.
        await frame.waitForFunction((n) => PDFViewerApplication.pdfViewer.getPageView(n - 1).renderingState === 3 &&
          document.querySelector(".textLayer .highlight"), {}, +last[1]);
      }
      await page.screenshot({ path: path.join(SHOTS, "viewer-text-search-opened-" + BROWSER + ".png") });
    });
    await page.close();

    const none = await openViewer(browser, plain);
    await check("a submission without a text index says so and what would give one", async () => {
      const found = await search(none, word);
      assert.strictEqual(found.state, "no-index");
      assert.match(found.message, /no text index/);
      assert.match(found.message, /--ocr/);
      await none.screenshot({ path: path.join(SHOTS, "viewer-text-search-no-index-" + BROWSER + ".png") });
    });
    await none.close();

    const spoilt = path.join(work, "spoilt-viewer");
    fs.cpSync(path.dirname(recognised), spoilt, { recursive: true });
    const spoiltFolder = path.join(spoilt, path.basename(recognised));
    fs.writeFileSync(path.join(spoiltFolder, "textindex", "w-" + word.slice(0, 2) + ".js"), "DORVI_TEXT_WORDS(");
    const damagedPage = await openViewer(browser, spoiltFolder);
    await check("a damaged shard is named, not taken for a word on no page", async () => {
      const found = await search(damagedPage, word);
      assert.strictEqual(found.state, "failed");
      assert.match(found.message, new RegExp("damaged: textindex/w-" + word.slice(0, 2) + "\\.js"));
    });
    await damagedPage.close();

    const accents = await openViewer(browser, accentedFolder);
    await check("a word printed with accents is found without them, and with them", async () => {
      for (const query of ["hematologie", "HÉMATOLOGIE", "hémat*"]) {
        const found = await search(accents, query);
        assert.deepStrictEqual(found.hits, [plainIds[0] + " 1", plainIds[1] + " 2"], query);
        assert.deepStrictEqual(found.snippets.map((s) => s.marked), [["HÉMATOLOGIE"], ["hématologie"]], query);
      }
    });
    await accents.close();
  } finally {
    await browser.close();
  }
  console.log(tally.passed + " passed, " + tally.failed + " failed");
  if (!tally.failed) fs.rmSync(work, { recursive: true, force: true });
  process.exit(tally.failed ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(1); });
