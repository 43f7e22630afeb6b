// What the viewer's browser tests share: the browser through puppeteer-core (or the
// skip when it is not there), the environment of the programs they run, and the
// elements of a dorvi.xml.
"use strict";

const fs = require("fs");
const path = require("path");

// puppeteer-core and the executable of Browser (chromium or firefox); exits with 77, the
// tests' "skipped", when either is missing.
function browserOrSkip(browser) {
  const executable = browser === "firefox" ? "/usr/bin/firefox-esr" : process.env.DORVI_CHROMIUM || "/usr/bin/chromium";
  let puppeteer;
  try {
    puppeteer = require("puppeteer-core");
  } catch (e) {
    console.log("puppeteer-core is not installed (./test.sh installs it): skipped");
    process.exit(77);
  }
  if (!fs.existsSync(executable)) {
    console.log(executable + " is not installed: skipped");
    process.exit(77);
  }
  return { puppeteer, executable };
}

// The environment for the programs a test runs: a home and settings of its own in Work.
function programEnv(work) {
  return Object.assign({}, process.env, {
    HOME: path.join(work, "home"), XDG_CONFIG_HOME: path.join(work, "config"), XDG_DATA_HOME: path.join(work, "data"),
    XDG_CACHE_HOME: path.join(work, "cache"),
  });
}

// The elements of dorvi.xml with their attributes, in document order (the converter
// writes every attribute in double quotes), each with where its start and end tags begin
// in the text.
function unescape(s) {
  return s.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, "&");
}
function elements(text) {
  const out = [];
  const tag = /<([a-z-]+)((?:\s+[\w:-]+="[^"]*")*)\s*(\/?)>|<\/([a-z-]+)>/g;
  const stack = [];
  for (let m; (m = tag.exec(text));) {
    if (m[4]) { stack.pop().end = m.index; continue; }
    const attrs = {};
    for (const a of m[2].matchAll(/([\w:-]+)="([^"]*)"/g)) attrs[a[1]] = unescape(a[2]);
    const e = { name: m[1], attrs, start: m.index, end: m.index, parent: stack.length ? stack[stack.length - 1] : null, kids: [] };
    if (e.parent) e.parent.kids.push(e);
    out.push(e);
    if (!m[3]) stack.push(e);
  }
  return out;
}

// The checks of a test, each named and told as it ends ("ok" or "FAIL" with why);
// DORVI_VIEWER_CHECK runs only those whose name holds it.
function checks(label) {
  const counts = { passed: 0, failed: 0 };
  async function check(name, body) {
    if (process.env.DORVI_VIEWER_CHECK && !name.includes(process.env.DORVI_VIEWER_CHECK)) return;
    try {
      await body();
      counts.passed++;
      console.log("ok   " + label + ": " + name);
    } catch (e) {
      counts.failed++;
      console.log("FAIL " + label + ": " + name + "\n     " + String((e && e.stack) || e).split("\n").slice(0, 14).join("\n     "));
    }
  }
  return { check, counts };
}

module.exports = { browserOrSkip, programEnv, elements, checks };
