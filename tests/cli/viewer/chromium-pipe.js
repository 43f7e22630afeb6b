// Drives a headless Chromium over its DevTools pipe (fd 3: commands in, fd 4: events and
// answers out, each message JSON followed by a NUL byte). No packages beyond Node itself.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const CHROMIUM = process.env.DORVI_CHROMIUM || "/usr/bin/chromium";

class TChromium {
  // Starts the browser with an empty profile of its own; Width x Height is the window.
  static async start(Width = 1280, Height = 800) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "dorvi-chromium-"));
    // The sandbox cannot start for root, and only for root is it left out.
    const args = ["--headless", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []), "--disable-gpu",
      "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--hide-scrollbars", "--user-data-dir=" + profile, "--window-size=" + Width + "," + Height,
      "--remote-debugging-pipe", "about:blank"];
    const child = spawn(CHROMIUM, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    const browser = new TChromium(child, profile);
    const { targetInfos } = await browser.send("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
    browser.session = sessionId;
    await browser.page("Page.enable");
    await browser.page("Runtime.enable");
    await browser.page("Emulation.setFocusEmulationEnabled", { enabled: true });
    await browser.page("Emulation.setDeviceMetricsOverride", { width: Width, height: Height, deviceScaleFactor: 1, mobile: false });
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.stderr = "";
    let buffer = Buffer.alloc(0);
    child.stdio[4].on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (let end; (end = buffer.indexOf(0)) >= 0;) {
        const message = JSON.parse(buffer.subarray(0, end).toString("utf8"));
        buffer = buffer.subarray(end + 1);
        if (message.id && this.waiting.has(message.id)) {
          const { resolve, reject, method } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) reject(new Error(method + ": " + message.error.message));
          else resolve(message.result);
        } else if (message.method) {
          this.listeners.slice().forEach((l) => l(message));
        }
      }
    });
    child.stderr.on("data", (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    child.on("exit", () => {
      this.waiting.forEach(({ reject }) => reject(new Error("chromium ended: " + this.stderr)));
      this.waiting.clear();
    });
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + "\0");
    });
  }

  page(method, params = {}) { return this.send(method, params, this.session); }

  // Resolves with the first event named Method (of the page) for which Test holds.
  event(method, test = () => true, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { drop(); reject(new Error("no " + method + " within " + timeoutMs + " ms")); }, timeoutMs);
      const listener = (m) => {
        if (m.method === method && test(m.params)) { drop(); clearTimeout(timer); resolve(m.params); }
      };
      const drop = () => { this.listeners = this.listeners.filter((l) => l !== listener); };
      this.listeners.push(listener);
    });
  }

  // Opens Url and waits for its load event.
  async open(url) {
    const loaded = this.event("Page.loadEventFired", () => true, 60000);
    await this.page("Page.navigate", { url });
    await loaded;
  }

  async reload() {
    const loaded = this.event("Page.loadEventFired", () => true, 60000);
    await this.page("Page.reload");
    await loaded;
  }

  // The value of Expression in the page; promises are awaited.
  async eval(expression) {
    const r = await this.page("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error("in page: " + (r.exceptionDetails.exception ? r.exceptionDetails.exception.description : r.exceptionDetails.text));
    return r.result.value;
  }

  // Waits until Expression is truthy in the page and returns its value.
  async until(expression, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.eval(expression);
      if (v) return v;
      if (Date.now() > end) throw new Error("timed out waiting for " + expression);
      await new Promise((r) => setTimeout(r, 25));
    }
  }

  async key(key, code = key, keyCode = 0) {
    const base = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
    await this.page("Input.dispatchKeyEvent", Object.assign({ type: "rawKeyDown" }, base));
    if (key === "Enter") await this.page("Input.dispatchKeyEvent", Object.assign({ type: "char", text: "\r" }, base));
    await this.page("Input.dispatchKeyEvent", Object.assign({ type: "keyUp" }, base));
  }

  async type(text) { await this.page("Input.insertText", { text }); }

  async click(selector) {
    const box = await this.eval("(function(){var n=document.querySelector(" + JSON.stringify(selector) +
      ");if(!n)return null;n.scrollIntoView({block:'center'});var r=n.getClientRects()[0]||n.getBoundingClientRect();return {x:r.left+Math.min(r.width/2,20),y:r.top+r.height/2};})()");
    if (!box) throw new Error("nothing to click at " + selector);
    for (const type of ["mousePressed", "mouseReleased"])
      await this.page("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", clickCount: 1 });
  }

  async screenshot(file) {
    const { data } = await this.page("Page.captureScreenshot", { format: "png" });
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(data, "base64"));
  }

  async printToPdf(file) {
    const { data } = await this.page("Page.printToPDF", { printBackground: false, preferCSSPageSize: false });
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(data, "base64"));
  }

  async close() {
    try { await Promise.race([this.send("Browser.close"), new Promise((r) => setTimeout(r, 3000))]); } catch (e) { /* already gone */ }
    if (this.child.exitCode === null) this.child.kill("SIGKILL");
    await new Promise((r) => (this.child.exitCode !== null ? r() : this.child.on("exit", r)));
    try { fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 }); } catch (e) { /* the browser may still write into it; it lies in the temporary folder */ }
  }
}

module.exports = { TChromium };
