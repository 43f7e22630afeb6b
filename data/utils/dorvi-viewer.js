// Builds the submission page from the text of dorvi.xml, which dorvi.xml.js holds in the
// global DORVI_XML (a page opened from a file may not read dorvi.xml itself), and follows
// the fragments #toc-id=ID, #doc-id=ID&page=N and #att-id=ID.
// Every text from dorvi.xml is set with textContent, never parsed as HTML.
(function () {
  "use strict";

  var XLINK = "http://www.w3.org/1999/xlink";
  var byId = new Map();       // id of a toc entry, document or attachment -> its element
  var documents = new Map();  // document id -> its dorvi.xml element
  var toc = new Map();        // toc entry id -> its dorvi.xml element
  var entriesOfDocument = new Map();  // document id -> the toc items that refer to it
  var current = [];

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = text;
    return node;
  }

  function children(node, name) {
    return Array.prototype.filter.call(node.children, function (c) { return c.localName === name; });
  }

  function href(node) {
    return node.getAttributeNS(XLINK, "href") || node.getAttribute("xlink:href") || "";
  }

  function link(text, target) {
    var a = el("a", null, text);
    a.href = target;
    return a;
  }

  // A link to a file of the submission; only relative paths, so a value cannot
  // point the page at another scheme.
  function fileLink(text, path) {
    if (!path || /^[a-z][a-z0-9+.-]*:/i.test(path) || path.charAt(0) === "/") return el("span", null, text);
    var a = link(text, path.split("/").map(encodeURIComponent).join("/"));
    a.target = "_blank";
    return a;
  }

  function details(node, skip) {
    var parts = [];
    Array.prototype.forEach.call(node.attributes, function (attr) {
      if (skip.indexOf(attr.name) < 0) parts.push(attr.name + ": " + attr.value);
    });
    return el("p", "details", parts.join(" \u00b7 "));
  }

  function fragment(params) {
    return "#" + params.map(function (p) { return p[0] + "=" + encodeURIComponent(p[1]); }).join("&");
  }

  function showHeader(version) {
    var header = document.getElementById("header");
    var head = children(version, "header")[0];
    var title = head ? head.getAttribute("dossierTitle") : null;
    header.replaceChildren(el("h1", null, title || "DORVI.xml (v3) submission"));
    if (head && head.getAttribute("dossierSubtitle")) header.appendChild(el("p", null, head.getAttribute("dossierSubtitle")));
    var list = el("dl");
    function row(name, value) {
      if (!value) return;
      list.appendChild(el("dt", null, name));
      list.appendChild(el("dd", null, value));
    }
    row("Version", version.getAttribute("version"));
    row("Master date", version.getAttribute("masterDate"));
    row("Issue date", version.getAttribute("issueDate"));
    if (head) {
      row("Dossier id", head.getAttribute("uniqueDossierID"));
      row("Authority", head.getAttribute("authority"));
      row("Rapporteur", head.getAttribute("rapporteur"));
      children(head, "company").forEach(function (c) { row("Company", c.getAttribute("name")); });
      children(head, "product").forEach(function (p) { row("Product", p.getAttribute("name")); });
      children(head, "active-substance").forEach(function (s) { row("Active substance", s.getAttribute("name")); });
    }
    header.appendChild(list);
    document.title = title || document.title;
  }

  function hyperlinkTarget(h) {
    var type = h.getAttribute("targetType"), target = h.getAttribute("targetId");
    if (!target) return null;
    if (type === "attachment") return fragment([["att-id", target]]);
    if (type === "document") {
      // The target is the toc entry that holds the document.
      var entry = toc.get(target), ref = entry && children(entry, "document-ref")[0];
      if (ref) {
        var params = [["doc-id", ref.getAttribute("docId")]];
        if (h.getAttribute("targetPage")) params.push(["page", h.getAttribute("targetPage")]);
        return fragment(params);
      }
    }
    return fragment([["toc-id", target]]);
  }

  function tocEntry(entry) {
    var item = el("li");
    item.appendChild(el("span", "number", entry.getAttribute("number")));
    item.appendChild(link(entry.getAttribute("title") || "(no title)", fragment([["toc-id", entry.getAttribute("id")]])));
    var links = el("span", "links");
    children(entry, "document-ref").forEach(function (ref) {
      var id = ref.getAttribute("docId"), doc = documents.get(id);
      if (!entriesOfDocument.has(id)) entriesOfDocument.set(id, []);
      entriesOfDocument.get(id).push(item);
      links.appendChild(link("\u25b6 " + id, fragment([["doc-id", id]])));
      if (doc) links.appendChild(fileLink("PDF", href(doc)));
    });
    item.appendChild(links);
    var hyperlinks = children(entry, "hyperlink");
    if (hyperlinks.length) {
      var list = el("ul", "hyperlinks");
      hyperlinks.forEach(function (h) {
        var line = el("li", null, "\u2197 ");
        var text = (h.getAttribute("title") || h.getAttribute("id")) +
          (h.getAttribute("sourcePage") ? " (page " + h.getAttribute("sourcePage") + ")" : "");
        var target = hyperlinkTarget(h);
        line.appendChild(target ? link(text, target) : el("span", null, text));
        list.appendChild(line);
      });
      item.appendChild(list);
    }
    var sub = children(entry, "toc-entry");
    if (sub.length) {
      var nested = el("ul");
      sub.forEach(function (s) { nested.appendChild(tocEntry(s)); });
      item.appendChild(nested);
    }
    if (entry.getAttribute("id")) byId.set(entry.getAttribute("id"), item);
    return item;
  }

  function documentItem(doc) {
    var item = el("li");
    var id = doc.getAttribute("id");
    item.appendChild(el("span", "id", id));
    item.appendChild(fileLink(doc.getAttribute("title") || "(no title)", href(doc)));
    if (doc.getAttribute("confidential") === "true") item.appendChild(el("span", "details", " (confidential)"));
    children(doc, "report-data").forEach(function (r) {
      item.appendChild(details(r, ["id"]));
    });
    var attachments = children(doc, "attachment");
    if (attachments.length) {
      var list = el("ul", "tree");
      attachments.forEach(function (a) {
        var line = el("li");
        line.appendChild(el("span", "id", a.getAttribute("id")));
        line.appendChild(fileLink(a.getAttribute("title") || href(a), href(a)));
        if (a.getAttribute("attachmentType")) line.appendChild(el("span", "details", " (" + a.getAttribute("attachmentType") + ")"));
        byId.set(a.getAttribute("id"), line);
        list.appendChild(line);
      });
      item.appendChild(list);
    }
    byId.set(id, item);
    return item;
  }

  function build(text) {
    var xml = new DOMParser().parseFromString(text, "application/xml");
    var version = xml.documentElement && children(xml.documentElement, "version")[0];
    if (xml.getElementsByTagName("parsererror").length || !version) throw new Error("dorvi.xml cannot be read");
    showHeader(version);
    var docList = children(version, "document-list")[0];
    var docs = docList ? children(docList, "document") : [];
    docs.forEach(function (d) { documents.set(d.getAttribute("id"), d); });
    var tocNode = children(version, "toc")[0];
    if (tocNode) {
      Array.prototype.forEach.call(tocNode.getElementsByTagName("toc-entry"), function (e) {
        toc.set(e.getAttribute("id"), e);
      });
      children(tocNode, "toc-entry").forEach(function (e) {
        document.getElementById("toc").appendChild(tocEntry(e));
      });
    }
    var docItems = document.getElementById("documents");
    docs.forEach(function (d) { docItems.appendChild(documentItem(d)); });
    var files = document.getElementById("additional-files");
    var fileList = children(version, "additional-files-list")[0];
    (fileList ? children(fileList, "additional-file") : []).forEach(function (f) {
      var line = el("li");
      line.appendChild(el("span", "id", f.getAttribute("id")));
      line.appendChild(fileLink(f.getAttribute("comment") || href(f), href(f)));
      byId.set(f.getAttribute("id"), line);
      files.appendChild(line);
    });
  }

  // Highlights item; Scroll brings it into view within its pane.
  function mark(item, scroll) {
    if (!item) return;
    item.classList.add("current");
    if (scroll) item.scrollIntoView({ block: "center" });
    current.push(item);
  }

  function openDocument(id, page) {
    var view = document.getElementById("document-view"), doc = documents.get(id);
    var target = doc && fileLink("", href(doc)).getAttribute("href");
    view.hidden = !target;
    if (!target) return false;
    if (/^\d+$/.test(page || "")) target += "#page=" + page;
    document.getElementById("document-view-title").textContent =
      (doc.getAttribute("title") || id) + (page ? " \u2013 page " + page : "");
    document.getElementById("document-view-link").href = target;
    document.getElementById("document-frame").src = target;
    view.scrollIntoView({ block: "start" });
    return true;
  }

  function follow() {
    current.forEach(function (item) { item.classList.remove("current"); });
    current = [];
    var params = new URLSearchParams(location.hash.replace(/^#/, ""));
    if (params.has("doc-id")) {
      var id = params.get("doc-id");
      var shown = openDocument(id, params.get("page"));
      mark(byId.get(id), !shown);
      (entriesOfDocument.get(id) || []).forEach(function (item, i) { mark(item, i === 0); });
    }
    if (params.has("toc-id")) mark(byId.get(params.get("toc-id")), true);
    if (params.has("att-id")) mark(byId.get(params.get("att-id")), true);
  }

  var status = document.getElementById("status");
  try {
    if (typeof DORVI_XML !== "string") throw new Error("dorvi.xml.js is missing beside index.html");
    build(DORVI_XML);
    status.remove();
  } catch (e) {
    status.textContent = "The submission cannot be shown: " + e.message;
    status.className = "error";
    return;
  }
  window.addEventListener("hashchange", follow);
  follow();
})();
