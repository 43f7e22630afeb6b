// What the viewer benchmarks read from a page once it is ready, in milliseconds from the
// start of the navigation (first contentful paint, the viewer's marks of contents painted
// and page usable, the DOM content and load events), and the medians of several runs.
"use strict";

const probe = `(function(){
  var t = performance.getEntriesByType("navigation")[0] || {};
  var mark = function (n) { var e = performance.getEntriesByName(n)[0]; return e ? Math.round(e.startTime) : null; };
  var fcp = performance.getEntriesByName("first-contentful-paint")[0];
  return { fcp: fcp ? Math.round(fcp.startTime) : null, painted: mark("dorvi-tree-painted"), usable: mark("dorvi-usable"),
           read: mark("dorvi-documents-read"), domContentLoaded: Math.round(t.domContentLoadedEventEnd || 0), load: Math.round(t.loadEventEnd || 0) };
})()`;

// The median of each time over the runs (a time a run lacks is left out).
function medians(rows) {
  const median = (k) => { const v = rows.map((r) => r[k]).filter((x) => x !== null).sort((a, b) => a - b); return v.length ? v[v.length >> 1] : null; };
  const result = {};
  ["fcp", "painted", "usable", "read", "domContentLoaded", "load"].forEach((k) => { result[k] = median(k); });
  return result;
}

// First clicks on late entries: the fragments of the last entry of the contents (the
// contents are read up to their end) and of the entry of the last document of the list
// (everything is read), found in the dorvi.xml beside INDEX_HTML; none without it.
function lateEntries(indexHtml) {
  const file = require("path").join(require("path").dirname(indexHtml), "dorvi.xml");
  if (!require("fs").existsSync(file)) return null;
  const xml = require("fs").readFileSync(file, "latin1");
  const idAt = (at, length) => xml.slice(at + length, xml.indexOf('"', at + length));
  const tocEnd = xml.indexOf("<document-list"), doc = xml.lastIndexOf('<document id="');
  if (tocEnd < 0 || doc < 0) return null;
  const ref = xml.indexOf('<document-ref docId="' + idAt(doc, 14) + '"');
  if (ref < 0) return null;
  return { entry: "#toc-id=" + idAt(xml.lastIndexOf('<toc-entry id="', tocEnd), 15),
           document: "#toc-id=" + idAt(xml.lastIndexOf('<toc-entry id="', ref), 15) };
}
// Once the page is usable: follows a link to an entry, as a click on it would.
const clickLate = (hash) => "(function(){performance.clearMeasures('dorvi-wait');location.hash=" + JSON.stringify(hash) + ";})()";
// The time the viewer took from the click to the entry shown, once it is.
const lateShown = "(function(){var m=performance.getEntriesByName('dorvi-wait')[0];return m?Math.max(1,Math.round(m.duration)):0;})()";

module.exports = { probe, medians, lateEntries, clickLate, lateShown };
