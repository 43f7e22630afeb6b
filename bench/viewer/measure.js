// Opens a converted submission's index.html in headless Chromium several times and prints
// the times the page reports, in milliseconds from the start of the navigation:
// first contentful paint, the viewer's marks (contents painted, page usable) and the load
// event; then the time one search takes. Usage: node measure.js INDEX_HTML [RUNS]
"use strict";
const path = require("path");
const { TChromium } = require(path.join(__dirname, "../../tests/cli/viewer/chromium-pipe.js"));

const url = "file://" + path.resolve(process.argv[2]);
const runs = +(process.argv[3] || 3);

const { probe, medians, lateEntries, clickLate, lateShown } = require(path.join(__dirname, "probe.js"));

(async () => {
  const browser = await TChromium.start(1280, 800);
  const rows = [];
  try {
    for (let i = 0; i < runs + 1; i++) {
      await browser.open(url + "?run=" + i);
      await browser.until("document.readyState === 'complete' && (!document.getElementById('tab-documents') || document.body.getAttribute('data-ready') || document.querySelector('#documents > li'))", 120000);
      await new Promise((r) => setTimeout(r, 300));
      const r = await browser.eval(probe);
      if (i > 0) rows.push(r);  // the first run warms the file cache
    }
    const result = medians(rows);
    // A search typed into the box: the time from the query to the filtered page.
    const hasSearch = await browser.eval("!!document.getElementById('search') && !!document.body.getAttribute('data-ready')");
    if (hasSearch) {
      const times = [];
      for (const q of ["toxicity", "IDD0999", "miller annex", "DFN-5555", "zzz"]) {
        await browser.eval("performance.clearMeasures('dorvi-search')");
        await browser.eval("(function(){var s=document.getElementById('search');s.value=" + JSON.stringify(q) + ";s.dispatchEvent(new Event('input'));})()");
        times.push(await browser.until("(function(){var m=performance.getEntriesByName('dorvi-search')[0];return m?Math.max(1,Math.round(m.duration)):0;})()", 20000));
      }
      result.searchMax = Math.max.apply(null, times);
      result.searches = times;
    }
    // A first click on a late entry right after the page became usable, on a fresh page
    // each: the wait until it shows (viewers usable only once everything is read have none).
    const late = (await browser.eval("document.body.hasAttribute('data-usable')")) ? lateEntries(process.argv[2]) : null;
    for (const kind of late ? ["entry", "document"] : []) {
      await browser.open(url + "?click-" + kind);
      await browser.until("document.body.getAttribute('data-usable') === 'true'", 120000);
      await browser.eval(clickLate(late[kind]));
      result["late" + kind] = await browser.until(lateShown, 120000);
    }
    console.log(JSON.stringify(result));
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
