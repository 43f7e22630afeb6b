// The viewer's search of the pages' text. A recognised submission holds its text index
// in textindex/ beside index.html (written by the converter): index.js names the
// documents and the other files; w-KEY.js holds the words whose folded form starts with
// KEY, each with the pages it stands on; tN.js holds the text of the pages of a run of
// documents. A page opened from a file may not read files, so each is a script that hands
// its data to one of the functions below, and only the scripts that a search needs are
// added: nothing at the first paint, the manifest and one or two word files at the first
// search, the page text only for the hits that are drawn.
//
// Words are runs of letters, digits and combining marks, compared decomposed, without
// accents and in lower case (as the converter folds them). A word matches itself, a word
// ending in "*" every word it begins, and words in double quotes (or joined by a
// hyphen or an apostrophe) only in that order, one after the other. Several words
// find the pages that hold all of them.
(function () {
  "use strict";

  var FOLDER = "textindex/";
  var PART = 200;            // hits drawn at a time
  var WORD = /[\p{L}\p{N}\p{M}]+/gu;
  var LAST = "0123456789abcdefghijklmnopqrstuv", MORE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&*";
  var STORE = "dorvi-text-search:" + location.pathname;

  var manifest = null;       // what index.js told, once loaded
  var shardKeys = null;      // the word files there are, by key
  var firstOfFile = null;    // text file number -> index of its first document
  var shards = {};           // key -> {word: pages}
  var texts = {};            // text file number -> [[page text, ...] for each document]
  var loads = {};            // file name -> promise of its loading
  var generation = 0;        // the search now shown; an older one stops

  window.DORVI_TEXT_INDEX = function (m) { manifest = m; };
  window.DORVI_TEXT_WORDS = function (key, words) { shards[key] = words; };
  window.DORVI_TEXT_PAGES = function (n, docs) { texts[n] = docs; };

  function $(id) { return document.getElementById(id); }
  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function plural(n, one, many) { return n.toLocaleString("en") + " " + (n === 1 ? one : many); }

  // ---- Words ---------------------------------------------------------------------------

  function fold(word) { return word.normalize("NFD").replace(/\p{Mn}/gu, "").toLowerCase(); }

  // The words of a text with where they stand: [{word, start, end}].
  function wordsOf(text) {
    var out = [];
    WORD.lastIndex = 0;
    for (var m; (m = WORD.exec(text));) {
      var w = fold(m[0]);
      if (w) out.push({ word: w, start: m.index, end: m.index + m[0].length });
    }
    return out;
  }

  function shardKey(folded) {
    return Array.from(folded).slice(0, 2).map(function (c) {
      return /[a-z0-9]/.test(c) ? c : "_" + c.codePointAt(0).toString(16) + "_";
    }).join("");
  }

  // A query as clauses, each a run of words that must stand one after the other:
  // {words: [...], prefix: whether the last one only begins a word}.
  function parseQuery(query) {
    var clauses = [], m, re = /"([^"]*)"?|(\S+)/g;
    while ((m = re.exec(query))) {
      var quoted = m[1] !== undefined, raw = quoted ? m[1] : m[2];
      var prefix = !quoted && /\*$/.test(raw);
      var words = wordsOf(raw).map(function (w) { return w.word; });
      if (words.length) clauses.push({ words: words, prefix: prefix });
    }
    return clauses;
  }

  // ---- Loading the index ---------------------------------------------------------------

  function load(name) {
    if (!loads[name]) {
      loads[name] = new Promise(function (resolve, reject) {
        var s = document.createElement("script");
        s.src = FOLDER + name;
        s.onload = function () { s.remove(); resolve(); };
        s.onerror = function () { s.remove(); reject(new Error(name)); };
        document.head.appendChild(s);
      });
    }
    return loads[name];
  }

  function damaged(name) { return new Error("The text index is damaged: " + FOLDER + name + " does not hold what index.js says."); }

  function loadManifest() {
    return load("index.js").then(function () {
      var whole = function (n) { return Number.isInteger(n) && n >= 0; };
      if (!manifest || manifest.format !== 1 || !Array.isArray(manifest.documents) || !Array.isArray(manifest.files) ||
          !manifest.documents.every(function (d) { return Array.isArray(d) && typeof d[0] === "string" && whole(d[1]) && whole(d[2]); }) ||
          !manifest.files.every(function (f) { return Array.isArray(f) && typeof f[0] === "string"; }))
        throw damaged("index.js");
      shardKeys = new Set();
      firstOfFile = new Map();
      manifest.documents.forEach(function (d, i) { if (!firstOfFile.has(d[2])) firstOfFile.set(d[2], i); });
      manifest.files.forEach(function (f) {
        var m = /^w-(.+)\.js$/.exec(f[0]);
        if (m) shardKeys.add(m[1]);
      });
    }, function () { throw { noIndex: true }; });
  }

  function loadShard(key) {
    var name = "w-" + key + ".js";
    return load(name).then(function () { if (!shards[key]) throw damaged(name); return shards[key]; },
      function () { throw damaged(name); });
  }

  function loadText(n) {
    var name = "t" + n + ".js";
    return load(name).then(function () { if (!texts[n]) throw damaged(name); return texts[n]; },
      function () { throw damaged(name); });
  }

  // A word's pages as numbers document * 2^20 + page, ascending.
  var SCALE = 1048576;
  function decodePages(s) {
    var out = [], n = 0, numbers = [];
    for (var i = 0; i < s.length; i++) {
      var c = s.charAt(i), last = LAST.indexOf(c);
      if (last >= 0) { numbers.push(n * 32 + last); n = 0; } else n = n * 32 + MORE.indexOf(c);
    }
    var doc = 0, page = 0;
    for (var k = 0; k + 1 < numbers.length; k += 2) {
      if (k === 0 || numbers[k] > 0) { doc += numbers[k]; page = numbers[k + 1]; } else page += numbers[k + 1];
      out.push(doc * SCALE + page);
    }
    return out;
  }

  // The pages of one word (every word it begins, with prefix).
  function pagesOfWord(word, prefix) {
    var key = shardKey(word);
    var keys = [];
    if (prefix && Array.from(word).length < 2) shardKeys.forEach(function (k) { if (k.indexOf(key) === 0) keys.push(k); });
    else if (shardKeys.has(key)) keys.push(key);
    return Promise.all(keys.map(loadShard)).then(function (found) {
      if (!prefix) return found.length && found[0].hasOwnProperty(word) ? decodePages(found[0][word]) : [];
      var all = new Set();
      found.forEach(function (words) {
        Object.keys(words).forEach(function (w) { if (w.indexOf(word) === 0) decodePages(words[w]).forEach(function (p) { all.add(p); }); });
      });
      return Array.from(all).sort(function (a, b) { return a - b; });
    });
  }

  function intersect(a, b) {
    var out = [], i = 0, j = 0;
    while (i < a.length && j < b.length) {
      if (a[i] === b[j]) { out.push(a[i]); i++; j++; } else if (a[i] < b[j]) i++; else j++;
    }
    return out;
  }

  // The text of a page (document index, page from 1), once its text file is loaded.
  function pageText(doc, page) {
    var d = manifest.documents[doc];
    return loadText(d[2]).then(function (docs) {
      var pages = docs[doc - firstOfFile.get(d[2])];
      if (!pages || pages.length !== d[1]) throw damaged("t" + d[2] + ".js");
      return pages[page - 1] || "";
    });
  }

  // Where the clauses stand in a page's words: [[start, end], ...] in the text.
  function matchesIn(text, clauses) {
    var words = wordsOf(text), spans = [];
    clauses.forEach(function (c) {
      var n = c.words.length;
      for (var i = 0; i + n <= words.length; i++) {
        var ok = true;
        for (var k = 0; ok && k < n; k++) {
          var w = words[i + k].word, q = c.words[k];
          ok = k === n - 1 && c.prefix ? w.indexOf(q) === 0 : w === q;
        }
        if (ok) spans.push([words[i].start, words[i + n - 1].end, c]);
      }
    });
    return spans.sort(function (a, b) { return a[0] - b[0]; });
  }

  // ---- Searching -----------------------------------------------------------------------

  // A test of a folded page text for a clause of several words: the words one after the
  // other with only other characters between them, as the page's words would give them.
  function phraseTest(c) {
    var escape = function (w) { return w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"); };
    return new RegExp("(?<![\\p{L}\\p{N}\\p{M}])" + c.words.map(escape).join("[^\\p{L}\\p{N}\\p{M}]+") +
      (c.prefix ? "" : "(?![\\p{L}\\p{N}\\p{M}])"), "u");
  }

  // The pages that hold every clause; clauses of several words are checked against the
  // page's text.
  function findPages(clauses, current) {
    return loadManifest().then(function () {
      return Promise.all(clauses.map(function (c) {
        return Promise.all(c.words.map(function (w, k) { return pagesOfWord(w, c.prefix && k === c.words.length - 1); }))
          .then(function (lists) { return lists.reduce(intersect); });
      }));
    }).then(function (lists) {
      var pages = lists.reduce(intersect);
      var phrases = clauses.filter(function (c) { return c.words.length > 1; }).map(phraseTest);
      if (!phrases.length) return pages;
      // The pages are checked in runs, the page given back to the browser between two, so
      // that a phrase of common words does not stall it.
      var kept = [], at = 0;
      function run() {
        if (current !== generation || at >= pages.length) return kept;
        var part = pages.slice(at, at += PART);
        return Promise.all(part.map(function (p) { return pageText(Math.floor(p / SCALE), p % SCALE); })).then(function (found) {
          found.forEach(function (text, n) {
            var folded = fold(text);
            if (phrases.every(function (t) { return t.test(folded); })) kept.push(part[n]);
          });
          return new Promise(function (resolve) { setTimeout(resolve, 0); }).then(run);
        });
      }
      return run();
    });
  }

  // The line of the page around its first match, with every match in it marked.
  function snippet(text, clauses) {
    var spans = matchesIn(text, clauses);
    var line = el("span", "snippet");
    if (!spans.length) { line.textContent = text.split("\n")[0] || ""; return line; }
    var start = text.lastIndexOf("\n", spans[0][0]) + 1, end = text.indexOf("\n", spans[0][1]);
    if (end < 0) end = text.length;
    if (end - start > 220) {
      start = Math.max(start, spans[0][0] - 80);
      end = Math.min(end, spans[0][1] + 120);
      if (start > 0 && text.charAt(start - 1) !== "\n") line.appendChild(document.createTextNode("\u2026"));
    }
    var at = start;
    spans.forEach(function (s) {
      if (s[0] < at || s[1] > end) return;
      line.appendChild(document.createTextNode(text.slice(at, s[0])));
      line.appendChild(el("mark", null, text.slice(s[0], s[1])));
      at = s[1];
    });
    line.appendChild(document.createTextNode(text.slice(at, end)));
    if (end < text.length && text.charAt(end) !== "\n") line.appendChild(document.createTextNode("\u2026"));
    return line;
  }

  // ---- Drawing the results -------------------------------------------------------------

  var results = null;        // {pages, clauses, drawn, query, docs}
  var observer = "IntersectionObserver" in window ? new IntersectionObserver(function (seen) {
    seen.forEach(function (s) { if (s.isIntersecting && s.target.isConnected) s.target.click(); });
  }) : null;

  function say(text) {
    var m = $("text-message");
    m.textContent = text || "";
    m.hidden = !text;
  }

  function documentBlock(doc) {
    var id = manifest.documents[doc][0];
    var info = window.DorviViewer ? window.DorviViewer.describeDocument(id) : null;
    var li = el("li", "text-doc");
    li.setAttribute("data-doc", id);
    var head = el("div", "text-doc-head");
    head.appendChild(el("span", "id", id));
    head.appendChild(el("span", "title", info ? info.title : "(not in dorvi.xml)"));
    var count = el("span", "hits");
    head.appendChild(count);
    li.appendChild(head);
    if (info && info.place.length) li.appendChild(el("div", "details", info.place.join(" \u203a ")));
    var ol = el("ol", "text-hits-list");
    li.appendChild(ol);
    li.count = count;
    li.list = ol;
    return li;
  }

  // Draws the next part of the hits, their page text loaded first.
  function drawPart(current) {
    var r = results, box = $("text-results");
    var part = r.pages.slice(r.drawn, r.drawn + PART);
    return Promise.all(part.map(function (p) { return pageText(Math.floor(p / SCALE), p % SCALE); })).then(function (pageTexts) {
      if (current !== generation) return;
      var more = box.querySelector(".more");
      if (more) more.remove();
      part.forEach(function (p, n) {
        var doc = Math.floor(p / SCALE), page = p % SCALE;
        var block = r.blocks.get(doc);
        if (!block) {
          block = documentBlock(doc);
          r.blocks.set(doc, block);
          block.count.textContent = plural(r.perDoc.get(doc), "page", "pages");
          box.appendChild(block);
        }
        var li = el("li"), a = el("a");
        var id = manifest.documents[doc][0];
        a.href = "#doc-id=" + encodeURIComponent(id) + "&page=" + page + (r.words ? "&search=" + encodeURIComponent(r.words) : "");
        a.setAttribute("data-page", String(page));
        a.appendChild(el("span", "page", "p. " + page));
        a.appendChild(snippet(pageTexts[n], r.clauses));
        li.appendChild(a);
        block.list.appendChild(li);
      });
      r.drawn += part.length;
      if (r.drawn < r.pages.length) {
        var b = el("button", "more plain", "Show " + plural(Math.min(PART, r.pages.length - r.drawn), "more hit", "more hits") +
          " of " + (r.pages.length - r.drawn).toLocaleString("en"));
        b.type = "button";
        b.addEventListener("click", function () { if (b.isConnected) { if (observer) observer.unobserve(b); b.disabled = true; drawPart(generation).catch(failed); } });
        box.appendChild(b);
        if (observer) observer.observe(b);
      }
      $("text-panel").setAttribute("data-state", r.drawn < r.pages.length ? "partial" : "done");
    });
  }

  function failed(e) {
    $("text-results").replaceChildren();
    $("text-hits").textContent = "";
    $("text-panel").setAttribute("data-state", e && e.noIndex ? "no-index" : "failed");
    say(e && e.noIndex
      ? "This submission has no text index: it was converted without text recognition, so the words on its pages are not known. " +
        "Converting it again with text recognition on (dorvi-convert --ocr, or \u201cMake documents searchable\u201d in the converter's " +
        "Configuration dialog) " +
        "makes its pages searchable and gives it a text index. The search box above the tabs still finds titles, ids and report data."
      : (e && e.message) || String(e));
  }

  // The viewer reads dorvi.xml while the page is in use; the hits name documents, so
  // they are drawn once it has read them all.
  function documentsRead() {
    return new Promise(function (resolve) {
      if (window.DorviViewer && window.DorviViewer.whenRead) window.DorviViewer.whenRead(resolve); else resolve();
    });
  }

  function searchText(query) {
    var current = ++generation, started = performance.now();
    try { sessionStorage.setItem(STORE, query); } catch (e) { /* storage refused: the query is not kept */ }
    var clauses = parseQuery(query);
    $("text-results").replaceChildren();
    $("text-hits").textContent = "";
    if (!clauses.length) {
      $("text-panel").setAttribute("data-state", "idle");
      say(query.trim() ? "Type a word of letters or digits." : "");
      results = null;
      return Promise.resolve();
    }
    $("text-panel").setAttribute("data-state", "searching");
    say("");
    return Promise.all([findPages(clauses, current), documentsRead()]).then(function (found) {
      var pages = found[0];
      if (current !== generation) return;
      var perDoc = new Map();
      pages.forEach(function (p) { var d = Math.floor(p / SCALE); perDoc.set(d, (perDoc.get(d) || 0) + 1); });
      $("text-hits").textContent = plural(pages.length, "page", "pages") + " in " + plural(perDoc.size, "document", "documents");
      results = {
        pages: pages, clauses: clauses, drawn: 0, blocks: new Map(), perDoc: perDoc,
        words: clauses.map(function (c) { return c.words.join(" "); }).join(" ")
      };
      if (!pages.length) {
        $("text-panel").setAttribute("data-state", "done");
        say("No page holds " + (clauses.length > 1 ? "all of these words." : "\u201c" + query.trim() + "\u201d."));
        performance.measure("dorvi-text-search", { start: started, end: performance.now() });
        return;
      }
      return drawPart(current).then(function () {
        if (current === generation) performance.measure("dorvi-text-search", { start: started, end: performance.now() });
      });
    }).catch(function (e) { if (current === generation) failed(e); });
  }

  // ---- Wiring --------------------------------------------------------------------------

  function markOpened(a) {
    document.querySelectorAll("#text-results a.opened").forEach(function (n) { n.classList.remove("opened"); });
    a.classList.add("opened");
  }

  function start() {
    var box = $("text-search");
    if (!box) return;
    var timer = 0;
    box.addEventListener("input", function () {
      clearTimeout(timer);
      timer = setTimeout(function () { searchText(box.value); }, 120);
    });
    box.addEventListener("keydown", function (ev) {
      if (ev.key === "Enter") { clearTimeout(timer); searchText(box.value); }
      if (ev.key === "Escape" && box.value) { box.value = ""; searchText(""); }
    });
    $("text-results").addEventListener("click", function (ev) {
      var a = ev.target.closest("a[data-page]");
      if (a) markOpened(a);
    });
    $("tab-text").addEventListener("click", function () { setTimeout(function () { box.focus(); }, 0); });
    $("text-panel").setAttribute("data-state", "idle");
    // The search of this session is shown again once the viewer knows the documents.
    var kept = "";
    try { kept = sessionStorage.getItem(STORE) || ""; } catch (e) { kept = ""; }
    if (!kept) return;
    box.value = kept;
    if (window.DorviViewer) searchText(kept);
    else document.addEventListener("dorvi-viewer-ready", function () { searchText(box.value); }, { once: true });
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
