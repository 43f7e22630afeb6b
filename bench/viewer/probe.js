// What the viewer benchmarks read from a page once it is ready, in milliseconds from the
// start of the navigation (first contentful paint, the viewer's marks of contents painted
// and page usable, the DOM content and load events), and the medians of several runs.
"use strict";

const probe = `(function(){
  var t = performance.getEntriesByType("navigation")[0] || {};
  var mark = function (n) { var e = performance.getEntriesByName(n)[0]; return e ? Math.round(e.startTime) : null; };
  var fcp = performance.getEntriesByName("first-contentful-paint")[0];
  return { fcp: fcp ? Math.round(fcp.startTime) : null, painted: mark("dorvi-tree-painted"), usable: mark("dorvi-usable"),
           domContentLoaded: Math.round(t.domContentLoadedEventEnd || 0), load: Math.round(t.loadEventEnd || 0) };
})()`;

// The median of each time over the runs (a time a run lacks is left out).
function medians(rows) {
  const median = (k) => { const v = rows.map((r) => r[k]).filter((x) => x !== null).sort((a, b) => a - b); return v.length ? v[v.length >> 1] : null; };
  const result = {};
  ["fcp", "painted", "usable", "domContentLoaded", "load"].forEach((k) => { result[k] = median(k); });
  return result;
}

module.exports = { probe, medians };
