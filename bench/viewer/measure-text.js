// Times the viewer's text search in headless Chromium on a submission with a text index:
// the first search (which loads the index's manifest, the words' shard and the page text
// of the first hits), then further ones, each from the query to its first hits drawn (the
// viewer's "dorvi-text-search" measure); and for the query with the most hits, the
// longest task the page ran while it drew them all, part after part.
// Usage: node measure-text.js INDEX_HTML QUERY...   (the first query is the cold one)
"use strict";
const path = require("path");
const { TChromium } = require(path.join(__dirname, "../../tests/cli/viewer/chromium-pipe.js"));

const url = "file://" + path.resolve(process.argv[2]);
const queries = process.argv.slice(3);

(async () => {
  const browser = await TChromium.start(1280, 800);
  try {
    await browser.open(url);
    await browser.until("document.body.getAttribute('data-ready') === 'true'", 120000);
    await browser.eval(`(function(){
      window.longest = 0;
      new PerformanceObserver(function (l) { l.getEntries().forEach(function (e) { window.longest = Math.max(window.longest, e.duration); }); })
        .observe({ type: "longtask" });
      document.getElementById("tab-text").click();
    })()`);
    const results = [];
    for (const q of queries) {
      await browser.eval("performance.clearMeasures('dorvi-text-search'); window.longest = 0;");
      await browser.eval("(function(){var s=document.getElementById('text-search');s.value=" + JSON.stringify(q) +
        ";s.dispatchEvent(new KeyboardEvent('keydown',{key:'Enter',bubbles:true}));})()");
      const ms = await browser.until("(function(){var m=performance.getEntriesByName('dorvi-text-search')[0];return m?Math.max(1,Math.round(m.duration)):0;})()", 60000);
      const hits = await browser.eval("document.getElementById('text-hits').textContent");
      // Every part drawn, as a reader scrolling to the end would have them.
      const started = Date.now();
      for (;;) {
        const more = await browser.eval("(function(){var b=document.querySelector('#text-results .more');if(b&&!b.disabled){b.click();return 1;}return document.getElementById('text-panel').getAttribute('data-state')==='done'?0:1;})()");
        if (!more) break;
        await new Promise((r) => setTimeout(r, 5));
      }
      const all = Date.now() - started;
      const drawn = await browser.eval("document.querySelectorAll('#text-results a[data-page]').length");
      process.stderr.write(q + " " + ms + " ms, all drawn in " + all + " ms\n");
      results.push({ query: q, firstHitsMs: ms, hits, drawn, allDrawnMs: all, longestTaskMs: Math.round(await browser.eval("window.longest")) });
    }
    console.log(JSON.stringify(results));
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
