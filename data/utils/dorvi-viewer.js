// The submission viewer. dorvi.xml.js holds the text of dorvi.xml in the global DORVI_XML
// (a page opened from a file may not read dorvi.xml itself). The text is parsed once into
// flat arrays; the page then shows the top levels of the contents first and renders
// deeper levels and long lists only when they are opened or scrolled to, so that a
// dossier of many thousands of documents appears at once.
//
// It follows the fragments #toc-id=ID, #doc-id=ID&page=N and #att-id=ID, keeps the
// folding of the contents and the search in session storage, and moves the selection
// through the fragment so that Back returns to the previous one.
//
// Every text from dorvi.xml is set with textContent, never parsed as HTML; links to files
// are relative paths with each segment encoded.
(function () {
  "use strict";
  performance.mark("dorvi-start");

  var CHUNK = 200;            // rows rendered at a time in the tree and the lists
  var FIRST_ROWS = 60;        // the opening tree shows levels while they fit in this
  var STORE = "dorvi-viewer:" + location.pathname;

  // ---- The model ---------------------------------------------------------------------

  var M = {
    toc: [],        // {id, number, title, parent, depth, kids: [], docs: [], links: [], key}
    roots: [],
    docs: [],       // {id, title, name, href, confidential, attrs, report, atts: [], entries: [], key}
    atts: [],       // {id, title, href, type, doc, key}
    files: [],      // {id, comment, href, key}
    tocById: new Map(), docById: new Map(), attById: new Map(),
    header: null, version: null
  };

  function lower(s) { return s ? String(s).toLowerCase() : ""; }

  var ENTITIES = { amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'" };
  function decode(s) {
    if (s.indexOf("&") < 0) return s;
    return s.replace(/&(#[xX][0-9a-fA-F]+|#[0-9]+|[a-z]+);/g, function (all, name) {
      if (name.charAt(0) !== "#") {
        if (!ENTITIES.hasOwnProperty(name)) throw new Error("unknown entity &" + name + ";");
        return ENTITIES[name];
      }
      var code = name.charAt(1) === "x" || name.charAt(1) === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10FFFF ? String.fromCodePoint(code) : "\uFFFD";
    });
  }

  // dorvi.xml holds only elements with attributes (no text that matters), so one pass of
  // a tag scanner reads it many times faster than building an XML document would. The
  // scanner still refuses what is not well formed: text with "<" between tags, a closing
  // tag that does not match, an unknown entity.
  var TAG = /<!--[\s\S]*?-->|<\?[\s\S]*?\?>|<!DOCTYPE[^>[]*>|<(\/?)([A-Za-z_][\w:.-]*)((?:\s+[A-Za-z_][\w:.-]*\s*=\s*(?:"[^"<]*"|'[^'<]*'))*)\s*(\/?)>/g;
  var ATTR = /([A-Za-z_][\w:.-]*)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;

  // The attributes of a tag, from the text between its name and its end.
  function attributes(raw) {
    var attrs = {};
    if (raw) {
      ATTR.lastIndex = 0;
      for (var a; (a = ATTR.exec(raw));) attrs[a[1]] = decode(a[2] !== undefined ? a[2] : a[3]);
    }
    return attrs;
  }

  // Returns run(limit): reads the tags that start before limit, from where the last call
  // stopped; the call that reaches the end checks that every element was closed. The text
  // may come in parts, each cut after a line end: run.feed(text, last) goes on with the
  // next one, and only the end of the last part must close every element.
  function scanner(text, open, close, last) {
    var stack = [], at = 0, ends = last !== false;
    function run(limit) {
      var m;
      TAG.lastIndex = at;
      while ((m = TAG.exec(text)) && m.index < limit) {
        if (text.indexOf("<", at) !== m.index) throw new Error("dorvi.xml is not well formed near character " + at);
        at = TAG.lastIndex;
        if (!m[2]) continue;
        if (m[1]) {
          if (stack.pop() !== m[2]) throw new Error("dorvi.xml is not well formed: </" + m[2] + "> does not match");
          close(m[2]);
          continue;
        }
        open(m[2], m[3], stack.length ? stack[stack.length - 1] : "");
        if (m[4]) close(m[2]); else stack.push(m[2]);
      }
      if (limit >= text.length && ((ends && stack.length) || text.indexOf("<", at) >= 0))
        throw new Error("dorvi.xml is not well formed at its end");
    }
    run.feed = function (more, isLast) { text = more; at = 0; ends = isLast; };
    run.at = function () { return at; };
    run.size = function () { return text.length; };
    return run;
  }

  // Reads dorvi.xml from its start: parse(text, last) reads the header and the contents
  // as far as the text goes (or up to the documents), which is all the first view needs;
  // the reader below goes on with the rest of this text and the next parts
  // (reader.run, the scanner) while the page is in use. What has been read is complete
  // as far as it goes: an entry is closed once all of it was read, and a document is
  // linked to its contents entries as soon as it is read, because the contents come
  // before the documents.
  var read = { tocDone: false, docsClosed: 0, refsByDoc: null, grew: false, linkedInOrder: true };
  function parse(text, last) {
    var inVersion = false, tocStack = [], doc = null, docRefs = [];
    var run = scanner(text, function (name, raw, parent) {
      // Links and report data are many and only needed when their document is shown or
      // searched: their attributes are read then.
      if (name === "hyperlink") {
        if (inVersion && parent === "toc-entry" && tocStack.length) M.toc[tocStack[tocStack.length - 1]].links.push(raw);
        return;
      }
      if (name === "report-data") {
        if (inVersion && parent === "document" && doc && doc.reportRaw === null) doc.reportRaw = raw;
        return;
      }
      var attrs = attributes(raw);
      if (name === "version" && parent === "dorvi-xml" && !M.version) { M.version = attrs; inVersion = true; return; }
      if (!inVersion) return;
      switch (name) {
        case "header":
          if (parent === "version" && !M.header) {
            M.header = attrs;
            attrs.companies = []; attrs.products = []; attrs.substances = []; attrs.concentrations = [];
          }
          break;
        case "company": if (parent === "header" && M.header) M.header.companies.push(attrs); break;
        case "product": if (parent === "header" && M.header) M.header.products.push(attrs); break;
        case "active-substance": if (parent === "header" && M.header) M.header.substances.push(attrs); break;
        case "concentration": if (parent === "header" && M.header) M.header.concentrations.push(attrs); break;
        case "toc-entry":
          if (parent !== "toc" && parent !== "toc-entry") break;
          var up = parent === "toc-entry" && tocStack.length ? tocStack[tocStack.length - 1] : -1;
          var e = {
            id: attrs.id || "", number: attrs.number || "", title: attrs.title || "",
            parent: up, depth: up < 0 ? 1 : M.toc[up].depth + 1, kids: [], refs: [], docs: [], links: [], key: "", closed: false, linked: 0
          };
          var index = M.toc.length;
          M.toc.push(e);
          if (up < 0) M.roots.push(index); else M.toc[up].kids.push(index);
          // The tree on the screen changes when the new row shows or its parent gains a twisty.
          if (up < 0 || state.open.has(up) || M.toc[up].kids.length === 1) read.grew = true;
          if (e.id && !M.tocById.has(e.id)) M.tocById.set(e.id, index);
          tocStack.push(index);
          break;
        case "document-ref":
          if (parent === "toc-entry" && tocStack.length) {
            docRefs.push([tocStack[tocStack.length - 1], attrs.docId || ""]);
            M.toc[tocStack[tocStack.length - 1]].refs.push(attrs.docId || "");
            // A reference after the contents (a second list of them) is joined at the end.
            if (read.tocDone) read.linkedInOrder = false;
          }
          break;
        case "document":
          if (parent !== "document-list") break;
          doc = {
            id: attrs.id || "", title: attrs.title || "", name: "", href: attrs["xlink:href"] || "",
            confidential: attrs.confidential === "true", attrs: attrs, reportRaw: null, report: undefined,
            atts: [], entries: [], key: null
          };
          if (!M.docById.has(doc.id)) M.docById.set(doc.id, M.docs.length);
          M.docs.push(doc);
          break;
        case "attachment":
          if (parent !== "document" || !doc) break;
          var att = {
            id: attrs.id || "", title: attrs.title || "", href: attrs["xlink:href"] || "",
            type: attrs.attachmentType || "", doc: M.docs.length - 1, key: ""
          };
          att.key = lower(att.id + "\n" + att.title + "\n" + att.href.split("/").pop() + "\n" + att.type);
          doc.atts.push(M.atts.length);
          if (!M.attById.has(att.id)) M.attById.set(att.id, M.atts.length);
          M.atts.push(att);
          break;
        case "additional-file":
          if (parent !== "additional-files-list") break;
          var file = { id: attrs.id || "", comment: attrs.comment || "", href: attrs["xlink:href"] || "", key: "" };
          file.key = lower(file.id + "\n" + file.comment + "\n" + file.href);
          M.files.push(file);
          break;
      }
    }, function (name) {
      if (name === "toc-entry" && inVersion) M.toc[tocStack.pop()].closed = true;
      else if (name === "document" && doc) { read.docsClosed = M.docs.length; if (read.tocDone) linkDocument(M.docs.length - 1); doc = null; }
      else if (name === "toc" && inVersion && !read.tocDone) tocRead(docRefs);
      else if (name === "version") inVersion = false;
    }, last);
    var split = text.indexOf("<document-list");
    run(split < 0 ? text.length : split);
    if (!M.version) { run(text.length); throw new Error("dorvi.xml cannot be read"); }
    reader.run = run;
    reader.docRefs = docRefs;
  }

  // The contents are read whole: from now on every document read joins its entries.
  function tocRead(docRefs) {
    read.tocDone = true;
    read.refsByDoc = new Map();
    docRefs.forEach(function (r) {
      var list = read.refsByDoc.get(r[1]);
      if (list) list.push(r[0]); else read.refsByDoc.set(r[1], [r[0]]);
    });
    for (var d = 0; d < read.docsClosed; d++) linkDocument(d);
  }

  function linkDocument(d) {
    var doc = M.docs[d], entries = M.docById.get(doc.id) === d ? read.refsByDoc.get(doc.id) : null;
    if (entries) entries.forEach(function (t) {
      doc.entries.push(t);
      // An entry that names several documents takes them in its own order once all are read.
      var e = M.toc[t];
      if (e.refs.length === 1) e.docs.push(d);
      else if (++e.linked === e.refs.length) e.docs = e.refs.map(function (id) { return M.docById.get(id); });
    });
    nameDocument(doc);
  }

  // Once everything is read: the documents of every entry in the order the entry names
  // them, however the parts came.
  function resolve(docRefs) {
    M.toc.forEach(function (e) { e.docs = []; });
    M.docs.forEach(function (doc) { doc.entries = []; });
    docRefs.forEach(function (r) {
      var d = M.docById.get(r[1]);
      if (d !== undefined) { M.toc[r[0]].docs.push(d); M.docs[d].entries.push(r[0]); }
    });
    M.docs.forEach(nameDocument);
  }

  // One name per document, the same in the list and the tree: a document whose title
  // was not given ("not defined", no report data) takes the title of its contents entry.
  function nameDocument(doc) {
    var untitled = !doc.title || (doc.title === "not defined" && doc.reportRaw === null);
    var e = doc.entries.length ? M.toc[doc.entries[0]] : null;
    doc.name = untitled ? (e && e.title ? e.title : "Document " + doc.id) : doc.title;
  }

  function reportOf(doc) {
    if (doc.report === undefined) doc.report = doc.reportRaw === null ? null : attributes(doc.reportRaw);
    return doc.report;
  }

  // The lower-case texts that the search looks in, made in parts while the page is idle
  // after the start, or all at once by the first search that comes earlier.
  var keysMade = 0;
  function makeKeys(upTo) {
    for (; keysMade < Math.min(upTo, M.docs.length); keysMade++) {
      var doc = M.docs[keysMade], r = reportOf(doc) || {};
      doc.key = lower([doc.id, doc.name, doc.title, r.dossierFilenumber, r.companyFilenumber, r.authors,
        r.source, r.owners, r.testFacility, r.date].join("\n"));
      for (var a = 0; a < doc.atts.length; a++) doc.key += "\n" + M.atts[doc.atts[a]].key;
    }
    if (keysMade >= M.docs.length && M.toc.length && M.toc[0].key === "") {
      M.toc.forEach(function (e) { e.key = lower(e.number + "\n" + e.title + "\n" + e.id); });
    }
  }
  function makeKeysLater() {
    makeKeys(keysMade + 1500);
    if (keysMade < M.docs.length || (M.toc.length && M.toc[0].key === "")) setTimeout(makeKeysLater, 0);
  }

  // ---- Small helpers -----------------------------------------------------------------

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = text;
    return node;
  }

  function $(id) { return document.getElementById(id); }

  function fragment(params) {
    return "#" + params.map(function (p) { return p[0] + "=" + encodeURIComponent(p[1]); }).join("&");
  }

  function link(text, target, title) {
    var a = el("a", null, text);
    a.href = target;
    if (title) a.title = title;
    return a;
  }

  // The relative address of a file of the submission, each segment encoded; null for a
  // value that names a scheme or an absolute path, so that no value can point the page
  // elsewhere.
  function fileUrl(path) {
    if (!path || /^[a-z][a-z0-9+.-]*:/i.test(path) || path.charAt(0) === "/" || path.charAt(0) === "\\") return null;
    return path.split("/").map(encodeURIComponent).join("/");
  }

  function fileLink(text, path, title) {
    var url = fileUrl(path);
    if (!url) return el("span", null, text);
    var a = link(text, url, title);
    a.target = "_blank";
    a.rel = "noopener";
    return a;
  }

  function plural(n, one, many) { return n.toLocaleString("en") + " " + (n === 1 ? one : many); }

  // Text with every occurrence of the search terms wrapped in <mark>.
  var terms = [];
  function marked(tag, className, text) {
    var node = el(tag, className);
    text = text || "";
    var low = text.toLowerCase();
    if (!terms.length || low.length !== text.length) { node.textContent = text; return node; }
    var spans = [];
    terms.forEach(function (t) {
      for (var p = low.indexOf(t); p >= 0; p = low.indexOf(t, p + t.length)) spans.push([p, p + t.length]);
    });
    if (!spans.length) { node.textContent = text; return node; }
    spans.sort(function (a, b) { return a[0] - b[0]; });
    var at = 0;
    spans.forEach(function (s) {
      if (s[1] <= at) return;
      var from = Math.max(s[0], at);
      if (from > at) node.appendChild(document.createTextNode(text.slice(at, from)));
      node.appendChild(el("mark", null, text.slice(from, s[1])));
      at = s[1];
    });
    if (at < text.length) node.appendChild(document.createTextNode(text.slice(at)));
    return node;
  }

  function matches(key) {
    for (var i = 0; i < terms.length; i++) if (key.indexOf(terms[i]) < 0) return false;
    return true;
  }

  // ---- Stored state ------------------------------------------------------------------

  var state = { open: new Set(), query: "", tab: "contents", details: false };
  // Open entries of the stored state that the part of the text read so far does not hold.
  var pendingOpen = [];
  function openPending() {
    var before = pendingOpen.length;
    pendingOpen = pendingOpen.filter(function (id) {
      var i = M.tocById.get(id);
      if (i !== undefined) state.open.add(i);
      return i === undefined;
    });
    return pendingOpen.length !== before;
  }

  function loadState() {
    try {
      var s = JSON.parse(sessionStorage.getItem(STORE) || "null");
      if (!s) return false;
      (s.open || []).forEach(function (id) { var i = M.tocById.get(id); if (i !== undefined) state.open.add(i); else pendingOpen.push(id); });
      state.query = typeof s.query === "string" ? s.query : "";
      state.tab = s.tab === "documents" || s.tab === "files" ? s.tab : "contents";
      state.details = !!s.details;
      return true;
    } catch (e) { return false; }
  }

  var saveTimer = 0;
  function saveState() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(function () {
      try {
        var open = [];
        state.open.forEach(function (i) { open.push(M.toc[i].id); });
        open.push.apply(open, pendingOpen);
        sessionStorage.setItem(STORE, JSON.stringify({ open: open, query: state.query, tab: state.tab, details: state.details }));
      } catch (e) { /* storage may be off for file pages; folding then lasts for the visit */ }
    }, 200);
  }

  // The opening view: levels are opened from the top while the rows fit in FIRST_ROWS.
  function openFirstLevels() {
    var level = M.roots.slice(), rows = level.length;
    while (level.length) {
      var next = [];
      level.forEach(function (i) { next.push.apply(next, M.toc[i].kids); });
      if (!next.length || rows + next.length > FIRST_ROWS) break;
      level.forEach(function (i) { if (M.toc[i].kids.length) state.open.add(i); });
      rows += next.length;
      level = next;
    }
  }

  // ---- Header ------------------------------------------------------------------------

  function showHeader() {
    var h = M.header || {}, v = M.version || {};
    var title = h.dossierTitle || "DORVI.xml (v3) submission";
    $("title").textContent = title;
    document.title = title;
    var facts = [];
    if (h.dossierSubtitle) facts.push(h.dossierSubtitle);
    if (v.version) facts.push("Version " + v.version);
    if (v.masterDate) facts.push("Master date " + v.masterDate);
    if (v.issueDate) facts.push("Issue date " + v.issueDate);
    $("facts").textContent = facts.join(" \u00b7 ");

    var box = $("header-details");
    function group(name, rows) {
      rows = rows.filter(function (r) { return r; });
      if (!rows.length) return;
      var g = el("section", "group");
      g.appendChild(el("h3", null, name));
      var ul = el("ul");
      rows.forEach(function (r) {
        var li = el("li");
        li.appendChild(el("span", "name", r[0]));
        if (r[1]) li.appendChild(el("span", "value", r[1]));
        ul.appendChild(li);
      });
      g.appendChild(ul);
      box.appendChild(g);
    }
    function joined(parts) { return parts.filter(function (p) { return p; }).join(" \u00b7 "); }
    group("Dossier", [
      h.uniqueDossierID ? ["Dossier id", h.uniqueDossierID] : null,
      h.authority ? ["Authority", h.authority] : null,
      h.rapporteur ? ["Rapporteur", h.rapporteur] : null,
      h.guideline ? ["Guideline", h.guideline] : null,
      h.regulation ? ["Regulation", h.regulation] : null
    ]);
    var substanceName = new Map();
    (h.substances || []).forEach(function (s) { substanceName.set(s.id, s.name); });
    group("Companies", (h.companies || []).map(function (c) {
      return [c.name || c.id, joined([c.code, c.country])];
    }));
    group("Products", (h.products || []).map(function (p) {
      var parts = (h.concentrations || []).filter(function (c) { return c.productId === p.id; }).map(function (c) {
        return (substanceName.get(c.substanceId) || c.substanceId) + " " + (c.concentration || "");
      });
      return [p.name || p.id, joined([p.formulation, parts.join(", ")])];
    }));
    group("Active substances", (h.substances || []).map(function (s) {
      return [s.name || s.id, joined([s.cas ? "CAS " + s.cas : "", s.cipac ? "CIPAC " + s.cipac : ""])];
    }));
    var toggle = $("header-toggle");
    toggle.hidden = !box.firstChild;
    function showDetails(on) {
      state.details = on;
      box.hidden = !on;
      toggle.setAttribute("aria-expanded", on ? "true" : "false");
    }
    showDetails(state.details);
    toggle.addEventListener("click", function () { showDetails(!state.details); saveState(); });
  }

  // ---- The tree ----------------------------------------------------------------------

  var tree = {
    rows: [],          // toc indices of the visible rows, in order
    rendered: 0,
    rowOf: new Map(),  // toc index -> its rendered row
    focus: -1,         // toc index of the row that takes the keyboard
    shown: null,       // while searching: Uint8Array, 1 = matches, 2 = holds a match below
    hits: 0
  };

  function isOpen(i) { return tree.shown ? true : state.open.has(i); }

  function visibleKids(i) {
    var kids = M.toc[i].kids;
    return tree.shown ? kids.filter(function (k) { return tree.shown[k]; }) : kids;
  }

  function computeRows() {
    var rows = [];
    var stack = (tree.shown ? M.roots.filter(function (k) { return tree.shown[k]; }) : M.roots).slice().reverse();
    while (stack.length) {
      var i = stack.pop();
      rows.push(i);
      if (isOpen(i)) {
        var kids = visibleKids(i);
        for (var k = kids.length - 1; k >= 0; k--) stack.push(kids[k]);
      }
    }
    tree.rows = rows;
  }

  function renderRow(i, pos) {
    var e = M.toc[i];
    var row = el("div");
    row.setAttribute("role", "treeitem");
    row.setAttribute("data-t", i);
    row.setAttribute("aria-level", e.depth);
    row.tabIndex = -1;
    var kids = visibleKids(i);
    if (kids.length) row.setAttribute("aria-expanded", isOpen(i) ? "true" : "false");
    row.style.paddingLeft = (0.25 + (e.depth - 1) * 1.1) + "em";
    var twisty = el("span", "twisty");
    twisty.setAttribute("aria-hidden", "true");
    if (kids.length) twisty.title = isOpen(i) ? "Close this level" : "Open this level";
    row.appendChild(twisty);
    if (e.number) row.appendChild(marked("span", "number", e.number));
    var a = link("", fragment([["toc-id", e.id]]), e.refs.length ? "Show the document of this entry" : "Select this entry");
    a.tabIndex = -1;
    a.appendChild(marked("span", null, e.title || "(no title)"));
    row.appendChild(a);
    e.refs.forEach(function (id) { row.appendChild(marked("span", "id", id)); });
    if (tree.shown && tree.shown[i] === 1) row.classList.add("hit");
    if (isCurrent("t", i) || e.docs.some(function (d) { return isCurrent("d", d); })) row.className = "current";
    if (i === tree.focus) row.tabIndex = 0;
    tree.rowOf.set(i, row);
    return row;
  }

  function renderTree() {
    computeRows();
    var box = $("toc");
    tree.rowOf = new Map();
    tree.rendered = 0;
    box.replaceChildren();
    if (tree.focus < 0 || tree.rows.indexOf(tree.focus) < 0) tree.focus = tree.rows.length ? tree.rows[0] : -1;
    renderMoreRows(CHUNK);
    $("toc-empty").hidden = tree.rows.length > 0;
  }

  function renderMoreRows(count) {
    var box = $("toc"), end = Math.min(tree.rows.length, tree.rendered + count);
    var frag = document.createDocumentFragment();
    for (var p = tree.rendered; p < end; p++) frag.appendChild(renderRow(tree.rows[p], p));
    var more = box.querySelector(".more");
    if (more) more.remove();
    box.appendChild(frag);
    tree.rendered = end;
    if (end < tree.rows.length) box.appendChild(moreButton(tree.rows.length - end, function () { renderMoreRows(CHUNK); }));
  }

  // A row at the end of a long list that renders the next part when it comes into view
  // (or is clicked).
  var observer = "IntersectionObserver" in window ? new IntersectionObserver(function (seen) {
    seen.forEach(function (s) { if (s.isIntersecting && s.target.isConnected) s.target.click(); });
  }, { rootMargin: "400px" }) : null;

  function moreButton(left, action) {
    var b = el("button", "more plain", "Show " + plural(left, "more row", "more rows"));
    b.type = "button";
    b.addEventListener("click", function () { if (b.isConnected) { observer && observer.unobserve(b); action(); } });
    if (observer) observer.observe(b);
    return b;
  }

  function ensureRendered(i) {
    var p = tree.rows.indexOf(i);
    if (p < 0) return null;
    if (p >= tree.rendered) renderMoreRows(p - tree.rendered + CHUNK);
    return tree.rowOf.get(i);
  }

  function setOpen(i, on) {
    if (tree.shown || !M.toc[i].kids.length) return;
    if (on) state.open.add(i); else state.open.delete(i);
    saveState();
    renderTreeKeepingScroll();
  }

  function renderTreeKeepingScroll() {
    var pane = $("contents-panel"), top = pane.scrollTop;
    var want = tree.rendered, focused = document.activeElement && $("toc").contains(document.activeElement);
    renderTree();
    if (want > tree.rendered) renderMoreRows(want - tree.rendered);
    pane.scrollTop = top;
    // A row that had the keyboard keeps it in the new rows.
    var row = focused ? tree.rowOf.get(tree.focus) : null;
    if (row) row.focus({ preventScroll: true });
  }

  function focusRow(i) {
    var row = ensureRendered(i);
    if (!row) return;
    var old = tree.rowOf.get(tree.focus);
    if (old) old.tabIndex = -1;
    tree.focus = i;
    row.tabIndex = 0;
    row.focus({ preventScroll: true });
    row.scrollIntoView({ block: "nearest" });
  }

  // Opens the parents of toc entry i so that its row is in the tree.
  function reveal(i) {
    var changed = false;
    for (var p = M.toc[i].parent; p >= 0; p = M.toc[p].parent) if (!state.open.has(p)) { state.open.add(p); changed = true; }
    if (changed) saveState();
    return changed;
  }

  function treeKey(ev) {
    var row = ev.target.closest("[data-t]");
    if (!row) return;
    var i = +row.getAttribute("data-t"), p = tree.rows.indexOf(i), e = M.toc[i];
    var hasKids = visibleKids(i).length > 0;
    switch (ev.key) {
      case "ArrowDown": if (p + 1 < tree.rows.length) focusRow(tree.rows[p + 1]); break;
      case "ArrowUp": if (p > 0) focusRow(tree.rows[p - 1]); break;
      case "Home": if (tree.rows.length) focusRow(tree.rows[0]); break;
      case "End": if (tree.rows.length) focusRow(tree.rows[tree.rows.length - 1]); break;
      case "ArrowRight":
        if (!isOpen(i) && (hasKids || !e.closed)) toggleWhenRead(i);
        else if (hasKids) focusRow(visibleKids(i)[0]);
        break;
      case "ArrowLeft":
        if (hasKids && isOpen(i) && !tree.shown) { setOpen(i, false); focusRow(i); }
        else if (e.parent >= 0) focusRow(e.parent);
        break;
      case "Enter": case " ":
        openEntry(i);
        break;
      default: return;
    }
    ev.preventDefault();
  }

  // Folds an entry; one that opens shows all its entries, so they are read first.
  function toggleWhenRead(i) {
    if (isOpen(i)) { setOpen(i, false); focusRow(i); return; }
    need(null, function () { return M.toc[i].closed; }, function () { setOpen(i, true); focusRow(i); });
  }

  function openEntry(i) {
    var target = fragment([["toc-id", M.toc[i].id]]);
    if (location.hash === target) follow(); else location.hash = target;
  }

  // ---- The document list -------------------------------------------------------------

  var docList = { items: [], rendered: 0, rowOf: new Map() };
  var fileList = { items: [], rendered: 0 };

  function reportSummary(doc) {
    var r = reportOf(doc);
    if (!r) return "";
    return [r.dossierFilenumber, r.date ? shownDate(r) : "", r.authors].filter(function (x) { return x; }).join(" \u00b7 ");
  }

  function renderDoc(d) {
    var doc = M.docs[d];
    var li = el("li");
    li.setAttribute("data-d", d);
    li.appendChild(marked("span", "id", doc.id));
    var a = link("", fragment([["doc-id", doc.id]]), "Show this document beside the list");
    a.appendChild(marked("span", null, doc.name));
    li.appendChild(a);
    if (doc.confidential) li.appendChild(el("span", "badge", "confidential"));
    var summary = reportSummary(doc);
    if (summary) li.appendChild(marked("p", "details", summary));
    if (terms.length && reportOf(doc)) {
      // Show the field that matched when it is not one of those above.
      var r = reportOf(doc);
      [["Company file number", r.companyFilenumber], ["Source", r.source], ["Owners", r.owners], ["Test facility", r.testFacility]]
        .forEach(function (f) {
          if (f[1] && terms.some(function (t) { return f[1].toLowerCase().indexOf(t) >= 0; })) {
            var p = el("p", "details");
            p.appendChild(document.createTextNode(f[0] + ": "));
            p.appendChild(marked("span", null, f[1]));
            li.appendChild(p);
          }
        });
    }
    if (doc.atts.length) {
      var ul = el("ul", "atts");
      doc.atts.forEach(function (x) {
        var att = M.atts[x];
        var line = el("li");
        line.setAttribute("data-a", x);
        line.appendChild(marked("span", "id", att.id));
        line.appendChild(fileLink("", att.href, "Open the attachment file")).appendChild(marked("span", null, att.title || att.href.split("/").pop()));
        if (att.type) line.appendChild(el("span", "kind", att.type));
        // The file's name, when the search found it there rather than in the title.
        var file = att.href.split("/").pop();
        if (terms.length && terms.some(function (t) { return file.toLowerCase().indexOf(t) >= 0 && lower(att.title).indexOf(t) < 0; }))
          line.appendChild(marked("span", "file", file));
        if (isCurrent("a", x)) line.className = "current";
        ul.appendChild(line);
      });
      li.appendChild(ul);
    }
    if (isCurrent("d", d) && current.t < 0) li.className = "current";
    docList.rowOf.set(d, li);
    return li;
  }

  function renderDocs() {
    docList.items = [];
    for (var d = 0; d < M.docs.length; d++) if ((!terms.length || matches(M.docs[d].key)) && addedIn(d)) docList.items.push(d);
    docList.rendered = 0;
    docList.rowOf = new Map();
    $("documents").replaceChildren();
    renderMoreDocs(CHUNK);
    $("documents-empty").hidden = docList.items.length > 0;
  }

  function renderMoreDocs(count) {
    var box = $("documents"), end = Math.min(docList.items.length, docList.rendered + count);
    var frag = document.createDocumentFragment();
    for (var p = docList.rendered; p < end; p++) frag.appendChild(renderDoc(docList.items[p]));
    var more = box.querySelector(".more");
    if (more) more.remove();
    box.appendChild(frag);
    docList.rendered = end;
    if (end < docList.items.length) box.appendChild(moreButton(docList.items.length - end, function () { renderMoreDocs(CHUNK); }));
  }

  function docRow(d) {
    var p = docList.items.indexOf(d);
    if (p < 0) return null;
    if (p >= docList.rendered) renderMoreDocs(p - docList.rendered + CHUNK);
    return docList.rowOf.get(d);
  }

  function renderFiles() {
    var box = $("additional-files");
    box.replaceChildren();
    fileList.items = M.files.filter(function (f) { return !terms.length || matches(f.key); });
    fileList.items.forEach(function (f) {
      var li = el("li");
      li.appendChild(marked("span", "id", f.id));
      li.appendChild(fileLink("", f.href, "Open the file")).appendChild(marked("span", null, f.comment || f.href.split("/").pop()));
      box.appendChild(li);
    });
    $("files-empty").hidden = fileList.items.length > 0;
  }

  // ---- Search ------------------------------------------------------------------------

  function search(query) {
    var started = performance.now();
    state.query = query;
    terms = lower(query).split(/\s+/).filter(function (t) { return t; });
    if (terms.length) makeKeys(M.docs.length);
    if (!terms.length) {
      tree.shown = null;
      tree.hits = 0;
    } else {
      var shown = new Uint8Array(M.toc.length), hits = 0;
      for (var i = 0; i < M.toc.length; i++) {
        var e = M.toc[i], hit = matches(e.key);
        for (var k = 0; !hit && k < e.docs.length; k++) hit = matches(M.docs[e.docs[k]].key);
        if (hit) {
          shown[i] = 1;
          hits++;
          for (var p = e.parent; p >= 0 && !shown[p]; p = M.toc[p].parent) shown[p] = 2;
        }
      }
      tree.shown = shown;
      tree.hits = hits;
    }
    narrowToAddedVersion();
    renderTree();
    showLists();
    showHits();
    $("expand-all").disabled = $("collapse-all").disabled = !!terms.length;
    document.body.classList.toggle("searching", !!terms.length);
    saveState();
    performance.measure("dorvi-search", { start: started, end: performance.now() });
  }

  // The document and file lists with their counts on the tabs.
  var listsShown = false;
  function showLists() {
    renderDocs();
    renderFiles();
    $("tab-documents").textContent = "Documents (" + docList.items.length.toLocaleString("en") + ")";
    $("tab-files").textContent = "Files (" + fileList.items.length.toLocaleString("en") + ")";
    listsShown = true;
  }

  function showHits() {
    $("hits").textContent = terms.length
      ? plural(tree.hits, "entry", "entries") + ", " + plural(docList.items.length, "document", "documents") +
        (fileList.items.length ? ", " + plural(fileList.items.length, "file", "files") : "")
      : "";
  }

  function allRead() { return reader.complete; }

  // ---- Documents by the version they were added in ------------------------------------

  // A row of buttons above the tabs, one per version that documents were added in (shown
  // when there are two or more): a chosen version keeps only the documents added in it
  // in the list, and in the contents only the entries that hold one of them (with the
  // entries above), so that what a version adds is one click away. It works together
  // with the search: both must match.
  var addedVersion = "";
  function addedIn(d) { return !addedVersion || M.docs[d].attrs.addedVersion === addedVersion; }

  function narrowToAddedVersion() {
    if (!addedVersion) return;
    var searched = tree.shown, shown = new Uint8Array(M.toc.length), hits = 0;
    for (var i = 0; i < M.toc.length; i++) {
      if (searched && searched[i] !== 1) continue;
      var e = M.toc[i], hit = false;
      for (var k = 0; !hit && k < e.docs.length; k++)
        hit = addedIn(e.docs[k]) && (!terms.length || matches(e.key) || matches(M.docs[e.docs[k]].key));
      if (!hit) continue;
      shown[i] = 1;
      hits++;
      for (var p = e.parent; p >= 0 && !shown[p]; p = M.toc[p].parent) shown[p] = 2;
    }
    tree.shown = shown;
    tree.hits = hits;
  }

  function chooseAddedVersion(version) {
    addedVersion = version;
    $("version-filter").querySelectorAll("button").forEach(function (b) {
      b.setAttribute("aria-pressed", String(b.getAttribute("data-version") === version));
    });
    document.body.classList.toggle("by-version", !!version);
    try { sessionStorage.setItem(STORE + ":added", version); } catch (e) { /* kept for the visit only */ }
    search(state.query);
    $("version-hits").textContent = version
      ? plural(docList.items.length, "document", "documents") + " added in " + version : "";
  }

  function wireAddedVersionFilter() {
    var bar = $("version-filter"), versions = [];
    if (!bar) return;
    M.docs.forEach(function (doc) {
      var v = doc.attrs.addedVersion;
      if (v && versions.indexOf(v) < 0) versions.push(v);
    });
    if (versions.length < 2) return;
    versions.sort();
    var buttons = $("version-buttons");
    [""].concat(versions).forEach(function (v) {
      var b = el("button", "plain", v || "every version");
      b.type = "button";
      b.setAttribute("data-version", v);
      b.setAttribute("aria-pressed", String(v === addedVersion));
      b.title = v ? "Show only the documents added in version " + v : "Show the documents of every version";
      b.addEventListener("click", function () { chooseAddedVersion(v); });
      buttons.appendChild(b);
    });
    bar.hidden = false;
    // The choice lasts for the browser session, as the search does.
    var kept = "";
    try { kept = sessionStorage.getItem(STORE + ":added") || ""; } catch (e) { /* storage off */ }
    if (kept && versions.indexOf(kept) >= 0) chooseAddedVersion(kept);
  }

  // ---- Selection and the document pane -----------------------------------------------

  var current = { t: -1, d: -1, a: -1 };
  function isCurrent(kind, i) { return current[kind] === i && i >= 0; }

  function clearCurrent() {
    document.querySelectorAll(".current").forEach(function (n) { n.classList.remove("current"); if (!n.className) n.removeAttribute("class"); });
  }

  function markCurrent(node, scroll) {
    if (!node) return;
    node.className = "current";
    if (scroll) node.scrollIntoView({ block: "center" });
  }

  function notice(text) {
    var n = $("notice");
    n.hidden = !text;
    n.replaceChildren();
    if (!text) return;
    n.appendChild(el("strong", null, "Not found. "));
    n.appendChild(document.createTextNode(text));
  }

  var LABELS = {
    id: "Report id", dossierFilenumber: "Dossier file number", companyFilenumber: "Company file number",
    date: "Date", authors: "Authors", source: "Source", owners: "Owners", testFacility: "Test facility",
    glp: "GLP", published: "Published", vertebrates: "Vertebrate study", protect: "Protection claimed",
    changedVersion: "Changed in version", validDay: null, validMonth: null
  };
  var DOC_LABELS = {
    id: "Document id", confidential: "Confidential", addedVersion: "Added in version", operation: "Operation",
    changedVersion: "Changed in version", checksum: "Checksum (MD5)", title: null, "xlink:href": null
  };

  function words(name) {
    var s = name.replace(/^xlink:/, "").replace(/([a-z])([A-Z])/g, "$1 $2").toLowerCase();
    return s.charAt(0).toUpperCase() + s.slice(1);
  }

  function flag(value) { return value === "true" ? "Yes" : value === "false" ? "No" : value; }

  // The date as far as it is known: the day or the month may be marked as not given.
  function shownDate(r) {
    var d = r.date || "";
    if (r.validMonth === "false") return d.slice(0, 4);
    if (r.validDay === "false") return d.slice(0, 7);
    return d;
  }

  function table(attrs, labels, flags) {
    var t = el("table", "facts");
    var body = el("tbody");
    Object.keys(labels).concat(Object.keys(attrs)).forEach(function (k, n, all) {
      if (all.indexOf(k) !== n || labels[k] === null || !(k in attrs) || attrs[k] === "") return;
      var tr = el("tr");
      tr.appendChild(el("th", null, labels[k] || words(k)));
      var value = k === "date" ? shownDate(attrs) : flags.indexOf(k) >= 0 ? flag(attrs[k]) : attrs[k];
      tr.appendChild(marked("td", null, value));
      body.appendChild(tr);
    });
    t.appendChild(body);
    return t;
  }

  // A part of the pane that folds; whether it is open carries over to the next document.
  var folds = { report: false, document: false, attachments: true, links: true, entries: true };
  function foldable(name, title, summary, content) {
    var d = el("details", "block");
    d.open = !!folds[name];
    var s = el("summary");
    s.appendChild(el("span", "label", title));
    if (summary) s.appendChild(marked("span", "summary", summary));
    d.appendChild(s);
    d.appendChild(content);
    d.addEventListener("toggle", function () { folds[name] = d.open; });
    return d;
  }

  function section(title, content) {
    var s = el("section", "block");
    s.appendChild(el("h3", null, title));
    s.appendChild(content);
    return s;
  }

  function breadcrumb(i) {
    var box = $("breadcrumb");
    box.replaceChildren();
    var path = [];
    for (var p = i; p >= 0; p = M.toc[p].parent) path.unshift(p);
    path.forEach(function (p) {
      var e = M.toc[p], li = el("li");
      li.appendChild(link((e.number ? e.number + " " : "") + (e.title || "(no title)"), fragment([["toc-id", e.id]]), "Select this entry in the contents"));
      box.appendChild(li);
    });
  }

  function hyperlinkTarget(h) {
    var type = h.targetType, target = h.targetId;
    if (!target) return null;
    if (type === "attachment") return { href: fragment([["att-id", target]]), text: attachmentName(target) };
    if (type === "document") {
      var i = M.tocById.get(target);
      if (i !== undefined && M.toc[i].docs.length) {
        var doc = M.docs[M.toc[i].docs[0]];
        var params = [["doc-id", doc.id]];
        if (/^\d+$/.test(h.targetPage || "")) params.push(["page", h.targetPage]);
        return { href: fragment(params), text: doc.name + (params.length > 1 ? ", page " + h.targetPage : "") };
      }
    }
    var t = M.tocById.get(target);
    return { href: fragment([["toc-id", target]]), text: t !== undefined ? entryName(t) : target };
  }

  function attachmentName(id) {
    var a = M.attById.get(id);
    return a === undefined ? id : (M.atts[a].title || id);
  }

  function entryName(i) { return (M.toc[i].number ? M.toc[i].number + " " : "") + (M.toc[i].title || M.toc[i].id); }

  function linksOf(entries) {
    var ul = el("ul", "links");
    entries.forEach(function (i) {
      M.toc[i].links.forEach(function (raw) {
        var h = attributes(raw);
        var target = hyperlinkTarget(h), li = el("li");
        li.appendChild(el("span", "where", h.sourcePage ? "p. " + h.sourcePage : ""));
        if (target) li.appendChild(link(target.text, target.href, "Follow this link in the viewer"));
        else li.appendChild(el("span", null, h.title || h.id || ""));
        ul.appendChild(li);
      });
    });
    return ul;
  }

  // A new frame for every document: changing the address of a frame would add an entry
  // to the window's history, and Back would then step through the frame first.
  function setFrame(url) {
    var frame = $("document-frame");
    if ((frame.getAttribute("src") || null) === (url || null)) return;
    var fresh = el("iframe");
    fresh.id = "document-frame";
    fresh.title = "Document";
    if (url) fresh.src = url;
    fresh.hidden = !url;
    frame.replaceWith(fresh);
  }

  function actions(list) {
    var p = $("pane-actions");
    p.replaceChildren();
    list.forEach(function (a) { if (a) p.appendChild(a); });
  }

  function attachmentList(doc) {
    var ul = el("ul", "files");
    doc.atts.forEach(function (x) {
      var att = M.atts[x], li = el("li");
      li.appendChild(el("span", "id", att.id));
      li.appendChild(fileLink(att.title || att.href.split("/").pop(), att.href, "Open the attachment file in a new tab"));
      if (att.type) li.appendChild(el("span", "kind", att.type));
      if (/\.pdf$/i.test(att.href)) li.appendChild(el("span", "kind", "PDF rendition"));
      if (current.a === x) li.className = "current-att";
      ul.appendChild(li);
    });
    return ul;
  }

  function showDocument(d, page, entry) {
    var doc = M.docs[d];
    var url = fileUrl(doc.href);
    var pageUrl = url && /^\d+$/.test(page || "") ? url + "#page=" + page + pdfSearch() : url;
    $("document-view-title").textContent = doc.name + (page ? " \u2013 page " + page : "");
    breadcrumb(entry >= 0 ? entry : doc.entries.length ? doc.entries[0] : -1);
    var open = url ? link("Open PDF in a new tab", pageUrl, "Open the document's PDF file on its own") : null;
    if (open) { open.target = "_blank"; open.rel = "noopener"; open.className = "button"; }
    actions([open]);
    var info = $("pane-info");
    info.replaceChildren();
    var r = reportOf(doc);
    if (r) {
      var brief = [shownDate(r), r.authors, "GLP " + flag(r.glp || "false"), r.published === "true" ? "published" : "unpublished"];
      info.appendChild(foldable("report", "Report data", brief.filter(function (x) { return x; }).join(" \u00b7 "),
        table(r, LABELS, ["glp", "published", "vertebrates", "protect"])));
    }
    info.appendChild(foldable("document", "Document", doc.id + (doc.confidential ? " \u00b7 confidential" : ""),
      table(doc.attrs, DOC_LABELS, ["confidential"])));
    if (doc.atts.length) info.appendChild(foldable("attachments", "Attachments and renditions", String(doc.atts.length), attachmentList(doc)));
    var links = linksOf(doc.entries);
    if (links.firstChild) info.appendChild(foldable("links", "Links in this document", String(links.childNodes.length), links));
    if (doc.entries.length > 1) {
      var ul = el("ul", "links");
      doc.entries.forEach(function (i) {
        var li = el("li");
        li.appendChild(link(entryName(i), fragment([["toc-id", M.toc[i].id]]), "Select this entry in the contents"));
        ul.appendChild(li);
      });
      info.appendChild(foldable("entries", "Listed in the contents as", String(doc.entries.length), ul));
    }
    setFrame(pageUrl);
    document.body.classList.add("pane-open");
  }

  function showEntry(i) {
    var e = M.toc[i];
    if (e.docs.length) { showDocument(e.docs[0], null, i); return; }
    $("document-view-title").textContent = entryName(i);
    breadcrumb(M.toc[i].parent);
    actions([]);
    var info = $("pane-info");
    info.replaceChildren();
    var kids = el("ul", "links");
    e.kids.forEach(function (k) {
      var li = el("li");
      li.appendChild(link(entryName(k), fragment([["toc-id", M.toc[k].id]]), "Select this entry in the contents"));
      kids.appendChild(li);
    });
    info.appendChild(section(e.kids.length ? "Entries in this section" : "This entry holds no document", kids));
    setFrame(null);
    document.body.classList.add("pane-open");
  }

  function showAttachment(x) {
    var att = M.atts[x], doc = M.docs[att.doc];
    $("document-view-title").textContent = att.title || att.id;
    breadcrumb(doc.entries.length ? doc.entries[0] : -1);
    var open = fileUrl(att.href) ? fileLink("Open the attachment", att.href, "Open the attachment file in a new tab") : null;
    if (open) open.className = "button";
    actions([open, link("Show its document", fragment([["doc-id", doc.id]]), "Show the document this attachment belongs to")]);
    var info = $("pane-info");
    info.replaceChildren();
    var t = table({ id: att.id, attachmentType: att.type, file: att.href.split("/").pop(), document: doc.id + " " + doc.name },
      { id: "Attachment id", attachmentType: "Type", file: "File", document: "Belongs to" }, []);
    info.appendChild(section("Attachment", t));
    info.appendChild(section("All attachments of the document", attachmentList(doc)));
    setFrame(null);
    document.body.classList.add("pane-open");
  }

  function showWelcome() {
    $("document-view-title").textContent = "Select a document";
    $("breadcrumb").replaceChildren();
    actions([]);
    var info = $("pane-info");
    info.replaceChildren();
    var p = el("p", "hint", "Choose an entry in the contents or a document in the list to read it here. " +
      "Use the search box to filter by title, id, file number, author, company or attachment name; " +
      "in the contents, the arrow keys move and fold, Enter opens.");
    info.appendChild(p);
    // The counts are known once everything is read; the welcome is shown again then.
    if (!reader.complete) { setFrame(null); document.body.classList.remove("pane-open"); return; }
    var facts = el("p", "hint", [plural(M.docs.length, "document", "documents"), plural(M.toc.length, "contents entry", "contents entries"),
      plural(M.atts.length, "attachment", "attachments"), plural(M.files.length, "other file", "other files")].join(" \u00b7 "));
    info.appendChild(facts);
    setFrame(null);
    document.body.classList.remove("pane-open");
  }

  // Selects what the fragment names: highlights it in the tree and the lists and shows
  // it in the pane. An id the submission does not hold gives a notice. What the
  // fragment names is read first when it lies further on.
  function follow() { need("follow", fragmentRead, followNow); }
  function followNow() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ""));
    clearCurrent();
    current = { t: -1, d: -1, a: -1 };
    notice("");
    var missing = null, entry = -1;
    if (params.has("doc-id")) {
      var d = M.docById.get(params.get("doc-id"));
      if (d === undefined) missing = "This submission holds no document with the id \u201c" + params.get("doc-id") + "\u201d.";
      else { current.d = d; entry = M.docs[d].entries.length ? M.docs[d].entries[0] : -1; showDocument(d, params.get("page"), -1); }
    } else if (params.has("toc-id")) {
      var t = M.tocById.get(params.get("toc-id"));
      if (t === undefined) missing = "This submission holds no contents entry with the id \u201c" + params.get("toc-id") + "\u201d.";
      else { current.t = t; entry = t; if (M.toc[t].docs.length) current.d = M.toc[t].docs[0]; showEntry(t); }
    } else if (params.has("att-id")) {
      var x = M.attById.get(params.get("att-id"));
      if (x === undefined) missing = "This submission holds no attachment with the id \u201c" + params.get("att-id") + "\u201d.";
      else { current.a = x; entry = M.docs[M.atts[x].doc].entries[0]; entry = entry === undefined ? -1 : entry; showAttachment(x); }
    }
    if (missing) {
      showWelcome();
      notice(missing + " The link may belong to another submission or another version of this one.");
      document.body.classList.add("pane-open");
      return;
    }
    if (current.t < 0 && current.d < 0 && current.a < 0) { showWelcome(); return; }

    // The tree: open the parents so that the entries show, then mark every row of them.
    var rows = [];
    if (current.t >= 0) rows.push(current.t);
    else if (current.d >= 0) rows = M.docs[current.d].entries.slice();
    if (!tree.shown) {
      var opened = entry >= 0 && reveal(entry);
      rows.forEach(function (i) { opened = reveal(i) || opened; });
      if (opened) renderTreeKeepingScroll();
    }
    rows.forEach(function (i, n) {
      var row = ensureRendered(i);
      if (row) { markCurrent(row, n === 0 && activeTab() === "contents"); if (n === 0) { tree.focus = i; } }
    });
    if (current.d >= 0 && current.t < 0) markCurrent(docRow(current.d), activeTab() === "documents");
    if (current.a >= 0) {
      var line = document.querySelector('#documents [data-a="' + current.a + '"]');
      if (!line && docRow(M.atts[current.a].doc)) line = document.querySelector('#documents [data-a="' + current.a + '"]');
      markCurrent(line, activeTab() === "documents");
    }
  }

  // ---- Tabs and wiring ---------------------------------------------------------------

  function activeTab() { return state.tab; }

  function selectTab(name) {
    state.tab = name;
    [["contents", "tab-contents", "contents-panel"], ["documents", "tab-documents", "documents-panel"], ["files", "tab-files", "files-panel"],
      ["text", "tab-text", "text-panel"]]
      .forEach(function (t) {
        var on = t[0] === name;
        $(t[1]).setAttribute("aria-selected", on ? "true" : "false");
        $(t[1]).tabIndex = on ? 0 : -1;
        $(t[2]).hidden = !on;
      });
    document.body.setAttribute("data-tab", name);
    saveState();
  }

  function wire() {
    var searchBox = $("search"), timer = 0;
    searchBox.value = state.query;
    searchBox.addEventListener("input", function () {
      clearTimeout(timer);
      timer = setTimeout(function () { need("search", allRead, function () { search(searchBox.value); follow(); }); }, 60);
    });
    searchBox.addEventListener("keydown", function (ev) {
      if (ev.key === "Escape" && searchBox.value) { searchBox.value = ""; need("search", allRead, function () { search(""); follow(); }); }
      if (ev.key === "ArrowDown" && state.tab === "contents" && tree.rows.length) { focusRow(tree.rows[0]); ev.preventDefault(); }
    });
    document.addEventListener("keydown", function (ev) {
      if (ev.key === "/" && document.activeElement !== searchBox && !ev.ctrlKey && !ev.metaKey) { searchBox.focus(); ev.preventDefault(); }
    });
    var toc = $("toc");
    toc.addEventListener("keydown", treeKey);
    toc.addEventListener("click", function (ev) {
      var row = ev.target.closest("[data-t]");
      if (!row) return;
      var i = +row.getAttribute("data-t");
      if (ev.target.closest(".twisty")) {
        toggleWhenRead(i);
        ev.preventDefault();
      } else if (!ev.target.closest("a")) {
        // A row of an entry without a document folds; one with a document opens it.
        // Closing one that names no document needs nothing read.
        need(null, function () { return (isOpen(i) && !M.toc[i].refs.length) || (M.toc[i].closed && refsRead(i)); }, function () {
          if (M.toc[i].docs.length) openEntry(i); else { setOpen(i, !isOpen(i)); focusRow(i); }
        });
        ev.preventDefault();
      } else if (location.hash === ev.target.closest("a").getAttribute("href")) {
        follow();
      }
      tree.focus = i;
    });
    $("expand-all").addEventListener("click", function () {
      need("expand", function () { return read.tocDone; }, function () {
        M.toc.forEach(function (e, i) { if (e.kids.length) state.open.add(i); });
        saveState();
        renderTree();
        follow();
      });
    });
    $("collapse-all").addEventListener("click", function () {
      state.open.clear();
      saveState();
      renderTree();
      follow();
    });
    ["contents", "documents", "files", "text"].forEach(function (name) {
      $("tab-" + name).addEventListener("click", function () {
        selectTab(name);
        // The lists show every document: they are drawn once everything is read.
        if (name === "documents" || name === "files") need("lists", allRead, function () {});
      });
    });
    $("pane-close").addEventListener("click", function () { document.body.classList.remove("pane-open"); });
    window.addEventListener("hashchange", follow);
    window.addEventListener("beforeprint", printContents);
    if (window.matchMedia) {
      var print = window.matchMedia("print");
      if (print.addEventListener) print.addEventListener("change", function (m) { if (m.matches) printContents(); });
    }
  }

  // The whole table of contents as nested lists, for printing only.
  var printed = false;
  function printContents() {
    if (printed) return;
    printed = true;
    var box = $("print-toc");
    box.appendChild(el("h2", null, "Table of contents"));
    function list(indices) {
      var ul = el("ul");
      indices.forEach(function (i) {
        var e = M.toc[i], li = el("li");
        li.appendChild(el("span", "number", e.number));
        li.appendChild(el("span", "title", e.title || "(no title)"));
        e.docs.forEach(function (d) { li.appendChild(el("span", "id", M.docs[d].id)); });
        if (e.kids.length) li.appendChild(list(e.kids));
        ul.appendChild(li);
      });
      return ul;
    }
    box.appendChild(list(M.roots));
  }

  // ---- What the text search asks of the viewer -----------------------------------------

  // The words the fragment's "search" names, as the PDF open parameter that the browsers'
  // PDF viewers use to find and mark them on the page ("&search=word").
  function pdfSearch() {
    var words = new URLSearchParams(location.hash.replace(/^#/, "")).get("search");
    return words ? "&search=" + encodeURIComponent(words) : "";
  }

  // A document's id, title and place in the contents, for the text search's results.
  function describeDocument(id) {
    var d = M.docById.get(id);
    if (d === undefined) return null;
    var doc = M.docs[d], place = [];
    for (var p = doc.entries.length ? doc.entries[0] : -1; p >= 0; p = M.toc[p].parent) place.unshift(entryName(p));
    return { id: doc.id, title: doc.name, place: place };
  }

  // ---- Reading the rest while the page is in use ------------------------------------

  // After the first screen the scanner goes on through the rest of the text and the
  // other parts, in order, in slices: at idle priority while nothing waits (a slice takes
  // a few milliseconds, so a click is never held up for long), and at once, with
  // "Reading N %" beside the search box, while an action waits for what is not read yet.
  // Each waiting action runs as soon as what it needs is read (those that can, in the
  // order they came), so that one that waits long holds up no other; what is read stays
  // read.
  var SLICE = 131072;          // characters of the text scanned at a time
  var IDLE_BUDGET = 15;        // milliseconds of reading in one idle period (less than a frame)
  var AHEAD = 2;               // parts loaded ahead of the one the scanner reads, one at a time
  var reader = {
    run: null, docRefs: null,
    count: 1,                  // parts in all (the text of dorvi.xml.js is one)
    fed: 1,                    // parts handed to the scanner
    ended: false,              // the scanner reached the end of the part it holds
    loaded: [],                // texts of parts loaded, not yet handed on
    next: 1, loading: false,   // the next part to load
    complete: false, failed: false,
    scheduled: null, idleId: 0, drawn: 0, showing: false
  };
  var wants = [];              // [{key, ready, then, since}]

  // Runs then once ready() holds, or once everything is read; an action of the same key
  // that still waits is replaced (the search box typed on, another link followed).
  function need(key, ready, then) {
    if (key) wants = wants.filter(function (w) { return w.key !== key; });
    if (reader.complete || ready()) {
      var since = performance.now();
      then();
      performance.measure("dorvi-wait", { start: since, end: performance.now() });
      return;
    }
    wants.push({ key: key, ready: ready, then: then, since: performance.now() });
    showReading();
    schedule();
  }

  function serveWants() {
    for (var k = 0; k < wants.length; k++) {
      var w = wants[k];
      if (!reader.complete && !w.ready()) continue;
      wants.splice(k, 1);
      // What it does may add or drop waiting actions: look again from the first.
      k = -1;
      try {
        w.then();
      } catch (e) {
        setTimeout(function () { throw e; }, 0);
      }
      performance.measure("dorvi-wait", { start: w.since, end: performance.now() });
    }
    showReading();
  }

  function percent() {
    var part = reader.run.size() ? reader.run.at() / reader.run.size() : 1;
    return Math.min(99, Math.floor((reader.fed - 1 + part) * 100 / reader.count));
  }

  function showReading() {
    if (wants.length && !reader.complete && !reader.failed) {
      $("hits").textContent = "Reading " + percent() + " %";
      reader.showing = true;
    } else if (reader.showing) {
      reader.showing = false;
      showHits();
    }
  }

  function schedule() {
    if (reader.complete || reader.failed || (reader.loading && !reader.loaded.length && reader.ended)) return;
    var hurry = wants.length > 0;
    if (reader.scheduled === "now" || (reader.scheduled === "idle" && !hurry)) return;
    if (reader.scheduled === "idle") window.cancelIdleCallback(reader.idleId);
    if (!hurry && window.requestIdleCallback) {
      reader.scheduled = "idle";
      reader.idleId = window.requestIdleCallback(function (deadline) {
        reader.scheduled = null;
        work(wants.length ? 25 : Math.min(IDLE_BUDGET, deadline.timeRemaining()));
      });
    } else {
      reader.scheduled = "now";
      setTimeout(function () { reader.scheduled = null; work(25); }, 0);
    }
  }

  function work(budget) {
    try {
      readFor(budget);
    } catch (e) {
      reader.failed = true;
      fail(e);
      return;
    }
    serveWants();
    schedule();
  }

  // Reads on for about budget milliseconds, or until a part must be waited for.
  function readFor(budget) {
    var until = performance.now() + budget;
    do {
      var r = reader.run;
      if (!reader.ended) {
        var at = r.at(), limit = at + SLICE >= r.size() ? Infinity : at + SLICE;
        r(limit);
        // A slice without a tag start (a very long attribute) is read with the rest.
        if (limit !== Infinity && r.at() === at) { r(Infinity); limit = Infinity; }
        if (limit === Infinity) reader.ended = true;
      } else if (reader.fed === reader.count) {
        finishReading();
        return;
      } else if (reader.loaded.length) {
        r.feed(reader.loaded.shift(), reader.fed === reader.count - 1);
        reader.fed++;
        reader.ended = false;
        loadNext();
      } else {
        loadNext();
        return;
      }
      grown();
    } while (performance.now() < until);
  }

  // The contents grow on the screen at most a few times a second while they are read.
  function grown() {
    if (pendingOpen.length && M.toc.length > reader.drawn && openPending()) read.grew = true;
    reader.drawn = M.toc.length;
    if (read.grew && (read.tocDone || performance.now() - (reader.rendered || 0) > 250)) {
      read.grew = false;
      reader.rendered = performance.now();
      renderTreeKeepingScroll();
    }
  }

  // The text in parts (dorvi.xml.parts/part-NNNN.js, each setting DORVI_XML_PART to
  // [index, count, text]): the page loads the first, short part itself; the reader loads
  // the others one after the other, each while the one before is read.
  function partFile(n) { return "dorvi.xml.parts/part-" + ("000" + n).slice(-4) + ".js"; }
  function takePart(n, count) {
    var part = window.DORVI_XML_PART;
    window.DORVI_XML_PART = null;
    if (!Array.isArray(part) || part[0] !== n || (count !== undefined && part[1] !== count) || typeof part[2] !== "string")
      throw new Error(partFile(n) + " is not part " + (n + 1) + " of this submission");
    return part;
  }

  function loadNext() {
    if (reader.loading || reader.next >= reader.count || reader.loaded.length >= AHEAD) return;
    var n = reader.next;
    reader.loading = true;
    loadScript(partFile(n), function () {
      reader.loading = false;
      try {
        reader.loaded.push(takePart(n, reader.count)[2]);
      } catch (e) {
        reader.failed = true;
        fail(e);
        return;
      }
      reader.next++;
      loadNext();
      schedule();
    }, function () {
      reader.loading = false;
      reader.failed = true;
      fail(new Error(partFile(n) + " is missing beside index.html"));
    });
  }

  // Everything is read: the lists, the search kept from before, the filter by version.
  function finishReading() {
    reader.complete = true;
    if (!read.tocDone || !read.linkedInOrder) resolve(reader.docRefs);
    else M.toc.forEach(function (e) {
      // An entry naming several documents, not all of them in the submission.
      if (e.refs.length > 1 && e.linked < e.refs.length)
        e.docs = e.refs.map(function (id) { return M.docById.get(id); }).filter(function (d) { return d !== undefined; });
    });
    grown();
    performance.mark("dorvi-documents-read");
    wireAddedVersionFilter();
    serveWants();
    if (!listsShown) {
      if (state.query) { search(state.query); follow(); } else showLists();
    }
    if (current.t < 0 && current.d < 0 && current.a < 0 && $("notice").hidden && !wants.length) showWelcome();
    // A document the fragment named before the list was there: the list shows it now.
    if (current.d >= 0 && current.t < 0) markCurrent(docRow(current.d), activeTab() === "documents");
    performance.mark("dorvi-lists-rendered");
    document.body.setAttribute("data-ready", "true");
    setTimeout(makeKeysLater, 0);
  }

  // What the fragment names, the entry a click opens or unfolds: read far enough?
  function docRead(d) { return d !== undefined && d < read.docsClosed; }
  function refsRead(i) {
    var refs = M.toc[i].refs;
    return !refs.length || (read.tocDone && refs.every(function (id) { return docRead(M.docById.get(id)); }));
  }
  // An entry with the documents it names, and those its links lead to.
  function entryRead(i) {
    return M.toc[i].closed && refsRead(i) && (!M.toc[i].docs.length || targetsRead(M.toc[i].docs[0]));
  }
  function targetsRead(d) {
    return M.docs[d].entries.every(function (i) {
      return M.toc[i].links.every(function (raw) {
        var h = attributes(raw);
        if (!h.targetId) return true;
        if (h.targetType === "attachment") return attRead(M.attById.get(h.targetId));
        var t = M.tocById.get(h.targetId);
        return t === undefined || refsRead(t);
      });
    });
  }
  function attRead(x) { return x !== undefined && docRead(M.atts[x].doc); }
  function fragmentRead() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ""));
    if (params.has("doc-id")) {
      var d = M.docById.get(params.get("doc-id"));
      return docRead(d) && targetsRead(d);
    }
    if (params.has("toc-id")) {
      var t = M.tocById.get(params.get("toc-id"));
      return t !== undefined && entryRead(t);
    }
    if (params.has("att-id")) {
      var x = M.attById.get(params.get("att-id"));
      return attRead(x) && targetsRead(M.atts[x].doc);
    }
    return true;
  }

  // ---- Start -------------------------------------------------------------------------

  var status = $("status");
  function fail(e) {
    status.textContent = "The submission cannot be shown: " + e.message;
    status.className = "error";
    if (!status.isConnected) document.body.insertBefore(status, $("main"));
    $("main").hidden = true;
  }

  // The first screen: the header and the top levels of the contents. The page is usable
  // from here on; what an action needs beyond it is read first.
  function showFirstScreen() {
    performance.mark("dorvi-parsed");
    if (!loadState()) openFirstLevels();
    showHeader();
    status.remove();
    $("main").hidden = false;
    selectTab(state.tab);
    renderTree();
    reader.drawn = M.toc.length;
    read.grew = false;
    performance.mark("dorvi-tree-rendered");
    window.DorviViewer = { describeDocument: describeDocument, whenRead: function (then) { need(null, allRead, then); } };
    document.dispatchEvent(new Event("dorvi-viewer-ready"));
    wire();
    follow();
    // A search kept from before and the lists need every document: read without waiting
    // for idle time.
    if (state.query || state.tab === "documents" || state.tab === "files") need("lists", allRead, function () {});
    performance.mark("dorvi-usable");
    document.body.setAttribute("data-usable", "true");
  }

  // Reading goes on once the contents are on the screen.
  function afterPaint(then) {
    requestAnimationFrame(function () {
      setTimeout(function () {
        performance.mark("dorvi-tree-painted");
        then();
      }, 0);
    });
  }

  // The whole text from dorvi.xml.js: read as one part.
  function startWhole() {
    try {
      if (typeof DORVI_XML !== "string") throw new Error("dorvi.xml.js is missing beside index.html");
      parse(DORVI_XML, true);
    } catch (e) {
      fail(e);
      return;
    }
    showFirstScreen();
    afterPaint(schedule);
  }

  // Loads a script beside the page; onload or onerror once it has run or failed.
  function loadScript(src, onload, onerror) {
    var script = document.createElement("script");
    script.src = src;
    script.onload = function () { script.remove(); onload(); };
    script.onerror = function () { script.remove(); onerror(); };
    document.head.appendChild(script);
  }

  function startInParts() {
    try {
      var first = takePart(0);
      reader.count = first[1];
      parse(first[2], reader.count === 1);
    } catch (e) {
      fail(e);
      return;
    }
    showFirstScreen();
    afterPaint(function () {
      loadNext();
      schedule();
    });
  }

  // The page loads the first part; without parts (an older or a partial copy of the
  // submission), dorvi.xml.js.
  if (window.DORVI_XML_PART) startInParts();
  else if (typeof DORVI_XML === "string") startWhole();
  else loadScript("dorvi.xml.js", startWhole, startWhole);
})();
