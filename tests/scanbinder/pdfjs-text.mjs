// Prints the text of every page of a PDF as pdf.js (Firefox's viewer) reads it: the text
// items in their order, a line end where pdf.js ends a line, a form feed after each page.
// Usage: node pdfjs-text.mjs NODE_MODULES_DIR PDF
import path from "node:path";
import { pathToFileURL } from "node:url";

const [modules, pdf] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(path.join(modules, "pdfjs-dist/legacy/build/pdf.mjs")).href);
const doc = await pdfjs.getDocument({ url: pdf, verbosity: 0, useSystemFonts: false }).promise;
let out = "";
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  const content = await page.getTextContent();
  for (const item of content.items) {
    out += item.str;
    if (item.hasEOL) out += "\n";
  }
  out += "\n\f";
}
process.stdout.write(out);
