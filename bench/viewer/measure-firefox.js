// Opens a converted submission's index.html in headless Firefox (Debian's firefox-esr,
// driven by puppeteer-core over WebDriver BiDi) several times and prints the same times
// as measure.js does for Chromium, in milliseconds from the start of the navigation:
// first contentful paint, the viewer's marks (contents painted, page usable) and the
// load event. Usage: node measure-firefox.js INDEX_HTML [RUNS]
// NODE_PATH must name the folder that holds puppeteer-core (build/node/node_modules).
"use strict";
const path = require("path");
const fs = require("fs");
const os = require("os");
const puppeteer = require("puppeteer-core");

const url = "file://" + path.resolve(process.argv[2]);
const runs = +(process.argv[3] || 3);
const { probe, medians, lateEntries, clickLate, lateShown } = require(path.join(__dirname, "probe.js"));

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "dorvi-bench-firefox-"));
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: process.env.DORVI_FIREFOX || "/usr/bin/firefox-esr", headless: true,
    userDataDir: profile, args: ["--width=1280", "--height=800"],
  });
  const rows = [];
  const lateClicks = {};
  try {
    const page = await browser.newPage();
    for (let i = 0; i < runs + 1; i++) {
      await page.goto(url + "?run=" + i, { waitUntil: "load", timeout: 180000 });
      await page.waitForFunction("document.body.getAttribute('data-ready') === 'true' || document.title === 'blank'",
        { timeout: 180000, polling: 50 });
      await new Promise((r) => setTimeout(r, 300));
      const r = await page.evaluate(probe);
      if (i > 0) rows.push(r);  // the first run warms the file cache
    }
    // First clicks on late entries right after the page became usable (see measure.js).
    const late = (await page.evaluate("document.body.hasAttribute('data-usable')")) ? lateEntries(process.argv[2]) : null;
    for (const kind of late ? ["entry", "document"] : []) {
      await page.goto(url + "?click-" + kind, { waitUntil: "domcontentloaded", timeout: 180000 });
      await page.waitForFunction("document.body.getAttribute('data-usable') === 'true'", { timeout: 180000, polling: 25 });
      await page.evaluate(clickLate(late[kind]));
      lateClicks["late" + kind] = await (await page.waitForFunction(lateShown, { timeout: 180000, polling: 10 })).jsonValue();
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  const result = medians(rows);
  Object.assign(result, lateClicks);
  console.log(JSON.stringify(result));
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
