// Headless Chromium with the site loaded, for the browser tests and benchmarks.
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { serve } from './serve.mjs';

export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

// The 16 BGI colours, as the canvas shows them.
export const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500,
  0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];

// Starts a browser of its own (fresh profile, no network of its own) and the file server.
export async function start(root) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const server = await serve(root);
  const browser = await puppeteer.launch({
    executablePath: chromiumPath, headless: true, args, defaultViewport: null,
    userDataDir: profile,
  });
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    browser, base,
    async stop() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Runs in the page before its scripts: notes when keys arrive and when the canvas gets a
// new picture, without the page's cooperation.
function instrument() {
  window.__bw = { presents: [], keys: [] };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    window.__bw.presents.push(performance.now());
  };
  document.addEventListener('keydown', (e) => window.__bw.keys.push(performance.now()), true);
}

// A new page at the site, 1200x700 at the given pixel ratio unless `viewport` says
// otherwise (puppeteer's viewport: size, ratio, touch), instrumented; `before` runs in
// the page ahead of its scripts too.
export async function openPage(session, { ratio = 1, before = null, viewport = null } = {}) {
  const page = await session.browser.newPage();
  await page.setViewport(viewport || { width: 1200, height: 700, deviceScaleFactor: ratio });
  const messages = [];
  page.on('console', (m) => { if (m.type() === 'error') messages.push(m.text()); });
  page.on('pageerror', (e) => messages.push(`page error: ${e.message}`));
  await page.evaluateOnNewDocument(instrument);
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(`${session.base}/site/index.html`, { waitUntil: 'load' });
  page.messages = messages;
  return page;
}

export async function presentCount(page) {
  return page.evaluate(() => window.__bw.presents.length);
}

// Waits until the canvas has had more than `count` presents.
export async function waitForPresents(page, count, timeout = 5000) {
  await page.waitForFunction((n) => window.__bw.presents.length > n, { timeout, polling: 5 }, count);
}

// The canvas as colour numbers, row-major; -1 for a pixel that is no BGI colour.
export async function readCanvas(page) {
  const rgba = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < data.length; i += 4096) s += String.fromCharCode.apply(null, data.subarray(i, i + 4096));
    return { width: c.width, height: c.height, bytes: btoa(s) };
  });
  const bytes = Buffer.from(rgba.bytes, 'base64');
  const index = new Map(palette.map((rgb, i) => [rgb, i]));
  const pixels = new Int8Array(rgba.width * rgba.height);
  for (let i = 0; i < pixels.length; i++) {
    const rgb = (bytes[4 * i] << 16) | (bytes[4 * i + 1] << 8) | bytes[4 * i + 2];
    pixels[i] = bytes[4 * i + 3] === 255 && index.has(rgb) ? index.get(rgb) : -1;
  }
  return { width: rgba.width, height: rgba.height, pixels };
}

export async function statusText(page) {
  return page.$eval('#status', (e) => e.textContent);
}
