// Benchmarks of the site in headless Chromium, printed as a table (figures, not tests):
// page load to banner, key to new picture, processor time while waiting, D over 10,000
// shapes against the native build in the same run, the presents beside putImageData of a
// ready ImageData, and the site's size. `node bench.mjs presents` runs the presents alone.
// Needs the environment that the web script sets (BW_WEB_ROOT, BW_WEB_SHAPES,
// BW_WEB_NATIVE_WORKLOAD).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import * as B from './browser.mjs';

const root = process.env.BW_WEB_ROOT;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const percentile = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.ceil((p / 100) * v.length) - 1)];
const rows = [];
const row = (what, figure, goal = '', met = '') => rows.push([what, figure, goal, met]);
const yes = (ok) => (ok ? 'yes' : 'NO');

// Notes the time of the first present that shows the banner (white in rows 0 to 29).
function watchBanner() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (window.__bannerAt === undefined) {
      const d = image.data;
      for (let i = 0; i < image.width * 30 * 4; i += 4)
        if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 255) {
          window.__bannerAt = performance.now();
          break;
        }
    }
  };
}

async function loadToBanner(session) {
  const times = [];
  for (let i = 0; i < 10; i++) {
    const page = await B.openPage(session, { before: watchBanner });
    await page.waitForFunction(() => window.__bannerAt !== undefined, { timeout: 10000 });
    times.push(await page.evaluate(() => window.__bannerAt));
    await page.close();
  }
  return times;
}

// Keys b, c and e at random moments of the poll; each latency is from the key's event in
// the page to the putImageData of the new picture.
async function keyLatency(session, count) {
  const page = await B.openPage(session);
  await B.waitForPresents(page, 0);
  await sleep(200);
  const latencies = [];
  for (let i = 0; i < count; i++) {
    const before = await B.presentCount(page);
    await page.keyboard.press('bce'[i % 3]);
    await B.waitForPresents(page, before, 2000);
    latencies.push(await page.evaluate((n) => window.__bw.presents[n] - window.__bw.keys.at(-1), before));
    await sleep(Math.random() * 60);
  }
  await page.close();
  return latencies;
}

// Processor time of every Chromium process, from /proc, in seconds.
function chromiumCpuSeconds(browserPid) {
  const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  const stats = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const s = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = s.slice(s.lastIndexOf(')') + 2).split(' ');
      stats.push({ pid: Number(entry), ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]) });
    } catch { /* gone meanwhile */ }
  }
  const ours = new Set([browserPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of stats) if (!ours.has(p.pid) && ours.has(p.ppid)) { ours.add(p.pid); grew = true; }
  }
  return stats.filter((p) => ours.has(p.pid)).reduce((sum, p) => sum + p.cpu, 0) / ticks;
}

// The page's main-thread task time and all of Chromium's processor time while the
// program waits (or, for comparison, while a page does nothing but run a 50 ms timer).
async function idleCpu(session, seconds, url = null) {
  let page;
  if (url) {
    page = await session.browser.newPage();
    await page.goto(`${session.base}${url}`, { waitUntil: 'load' });
  } else {
    page = await B.openPage(session);
    await B.waitForPresents(page, 0);
    await page.keyboard.press('e');
  }
  await sleep(1000);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const pid = session.browser.process().pid;
  const t0 = await task(), c0 = chromiumCpuSeconds(pid), w0 = performance.now();
  await sleep(seconds * 1000);
  const t1 = await task(), c1 = chromiumCpuSeconds(pid), wall = (performance.now() - w0) / 1000;
  await page.close();
  return { page: (t1 - t0) / wall, chromium: (c1 - c0) / wall };
}

// D over the workload, in the browser and natively, interleaved: the medians of rounds.
async function drawComparison(session, rounds, reps) {
  const page = await session.browser.newPage();
  await page.goto(`${session.base}/web/bench.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.workloadReady === true);
  const shapes = fs.readFileSync(process.env.BW_WEB_SHAPES).toString('base64');
  await page.evaluate((bytes) => {
    const fields = new Int32Array(Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)).buffer);
    const at = Module._workloadBuffer(fields.length / 6);
    Module.HEAP32.set(fields, at >> 2);
    Module._workloadLoad();
    for (let i = 0; i < 5; i++) Module._workloadDraw(); // the engine's optimising tier takes over
  }, shapes);
  const web = [], native = [];
  for (let r = 0; r < rounds; r++) {
    web.push(await page.evaluate((n) => {
      const ms = [];
      for (let i = 0; i < n; i++) {
        const start = performance.now();
        Module._workloadDraw();
        ms.push(performance.now() - start);
      }
      ms.sort((a, b) => a - b);
      return [ms[Math.floor(n / 2)], ms[0]];
    }, reps));
    const out = execFileSync(process.env.BW_WEB_NATIVE_WORKLOAD, ['draw', process.env.BW_WEB_SHAPES, String(reps)]);
    native.push(out.toString().split(' ').slice(0, 2).map(Number));
  }
  await page.close();
  const fastest = (v) => Math.min(...v.map((r) => r[1]));
  return { web: median(web.map((r) => r[0])), native: median(native.map((r) => r[0])),
    webFastest: fastest(web), nativeFastest: fastest(native) };
}

// Serves the present page's three files with the headers that isolate it from other
// origins, where the page's clock steps by 5 us instead of 100 us.
async function isolate(page) {
  const types = { 'present.html': 'text/html', 'present.js': 'text/javascript', 'present.wasm': 'application/wasm' };
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = new URL(request.url());
    const name = url.pathname.replace(/^\/web\//, '');
    if (!(name in types) || url.pathname !== `/web/${name}`) {
      request.continue();
      return;
    }
    request.respond({
      status: 200, contentType: types[name], body: fs.readFileSync(path.join(root, 'web', name)),
      headers: { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' },
    });
  });
}

// The presents in a page of their own (web/present.html: the program's canvas on a real
// <canvas>), each beside putImageData of a ready ImageData, alternately in every
// iteration: after one new random shape, ours (only what changed), the same backend
// putting the whole frame, and the peer's rectangle; then the whole frame, ours and the
// peer's. The peer's ImageData holds the picture's own pixels, so the canvas shows the
// same picture throughout. Per round the mean of each; figures are the rounds' medians,
// each ratio the median of the rounds' ratios.
async function presentComparison(session, rounds, iterations) {
  const page = await session.browser.newPage();
  await isolate(page);
  await page.goto(`${session.base}/web/present.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.presentReady !== undefined, { timeout: 10000 });
  if (!(await page.evaluate(() => window.presentReady))) throw new Error('present.html: the window did not open');
  const result = await page.evaluate((rounds, iterations) => {
    const context = Module.canvas.getContext('2d');
    const colours = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
      0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff]
      .map((c) => 0xff000000 | (c & 0xff) << 16 | (c & 0xff00) | (c >> 16 & 0xff));
    const rect = Module._malloc(16);
    // A ready ImageData of the rectangle, from the picture's colour numbers.
    const ready = (x0, y0, x1, y1) => {
      const w = x1 - x0 + 1, h = y1 - y0 + 1;
      const image = new ImageData(w, h);
      const out = new Uint32Array(image.data.buffer);
      const pixels = Module._presentPixels();
      for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) out[y * w + x] = colours[Module.HEAPU8[pixels + (y0 + y) * 800 + x0 + x] & 15];
      return image;
    };
    const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
    const sync = () => time(() => Module._presentSync());
    const whole = () => { Module._presentMarkWhole(); return sync(); };
    const put = (image, x, y) => time(() => context.putImageData(image, x, y));
    const iterate = (s, oursFirst) => {
      Module._presentShape(rect);
      const [x0, y0, x1, y1] = Module.HEAP32.subarray(rect >> 2, (rect >> 2) + 4);
      if (x0 > x1) return;
      const image = ready(x0, y0, x1, y1);
      let ours, peer;
      if (oursFirst) { ours = sync(); peer = put(image, x0, y0); } else { peer = put(image, x0, y0); ours = sync(); }
      const wholeAfterShape = whole();
      const frame = ready(0, 0, 799, 599);
      let frameOurs, framePeer;
      if (oursFirst) { frameOurs = whole(); framePeer = put(frame, 0, 0); } else { framePeer = put(frame, 0, 0); frameOurs = whole(); }
      s.shapeOurs += ours; s.shapePeer += peer; s.shapeWhole += wholeAfterShape;
      s.frameOurs += frameOurs; s.framePeer += framePeer;
      s.share += (x1 - x0 + 1) * (y1 - y0 + 1) / (800 * 600);
      s.n++;
    };
    const fresh = () => ({ shapeOurs: 0, shapePeer: 0, shapeWhole: 0, frameOurs: 0, framePeer: 0, share: 0, n: 0 });
    for (let i = 0; i < 20; i++) iterate(fresh(), i % 2 === 0); // the engine's optimising tier takes over
    // The clock's step, as the page sees it: the smallest nonzero difference of readings.
    let step = Infinity;
    for (let i = 0, last = performance.now(); i < 100000; i++) {
      const t = performance.now();
      if (t > last) { step = Math.min(step, t - last); last = t; }
    }
    const perRound = [];
    for (let r = 0; r < rounds; r++) {
      const s = fresh();
      for (let i = 0; i < iterations; i++) iterate(s, (i + r) % 2 === 0);
      perRound.push(s);
    }
    Module._free(rect);
    return { perRound, step, isolated: window.crossOriginIsolated };
  }, rounds, iterations);
  await page.close();
  const m = (f) => median(result.perRound.map(f));
  const us = (k) => m((s) => (s[k] / s.n) * 1000);
  return {
    isolated: result.isolated, rounds, samples: result.perRound.reduce((t, s) => t + s.n, 0), clockStepUs: result.step * 1000,
    share: m((s) => s.share / s.n),
    shapeOursUs: us('shapeOurs'), shapeWholeUs: us('shapeWhole'), shapePeerUs: us('shapePeer'),
    frameOursUs: us('frameOurs'), framePeerUs: us('framePeer'),
    shapeRatioWhole: m((s) => s.shapeOurs / s.shapeWhole), shapeRatioPeer: m((s) => s.shapeOurs / s.shapePeer),
    frameRatioPeer: m((s) => s.frameOurs / s.framePeer),
  };
}

function siteSize() {
  const site = path.join(root, 'site');
  let raw = 0, gzipped = 0;
  const parts = [];
  for (const name of fs.readdirSync(site).sort()) {
    const data = fs.readFileSync(path.join(site, name));
    const gz = zlib.gzipSync(data, { level: 9 }).length;
    raw += data.length;
    gzipped += gz;
    parts.push(`${name} ${(data.length / 1024).toFixed(1)}/${(gz / 1024).toFixed(1)}`);
  }
  return { raw, gzipped, parts };
}

// The rows of the presents, from presentComparison's figures.
function presentRows(p) {
  row(`present after one new shape (${(p.share * 100).toFixed(1)} % of the frame): ours ${p.shapeOursUs.toFixed(0)} us / `
      + `the same backend presenting the whole frame ${p.shapeWholeUs.toFixed(0)} us`, `${p.shapeRatioWhole.toFixed(2)}x`,
      '< 1x', yes(p.shapeRatioWhole < 1));
  row(`present after one new shape: ours ${p.shapeOursUs.toFixed(0)} us / putImageData of a ready ImageData of the `
      + `same rectangle ${p.shapePeerUs.toFixed(0)} us`, `${p.shapeRatioPeer.toFixed(2)}x`);
  row(`full-frame present: ours ${p.frameOursUs.toFixed(0)} us / putImageData of a ready 800x600 ImageData `
      + `${p.framePeerUs.toFixed(0)} us (${p.samples} iterations in ${p.rounds} rounds, the page's clock in steps of ${p.clockStepUs.toFixed(0)} us)`,
      `${p.frameRatioPeer.toFixed(2)}x`);
}

// `node bench.mjs presents`: the presents alone, as "name value" lines (scripts/bench.sh).
if (process.argv[2] === 'presents') {
  const session = await B.start(root);
  try {
    const p = await presentComparison(session, 5, 200);
    for (const [k, v] of Object.entries(p)) console.log(`present.${k} ${Number(v)}`);
  } finally {
    await session.stop();
  }
  process.exit(0);
}

const session = await B.start(root);
try {
  const loads = await loadToBanner(session);
  row('page load to banner, median of 10 fresh pages', `${median(loads).toFixed(0)} ms`, '< 500 ms', yes(median(loads) < 500));
  row('page load to banner, slowest of 10', `${Math.max(...loads).toFixed(0)} ms`);

  const latencies = await keyLatency(session, 240);
  row('key to new picture, median over 240 keys', `${median(latencies).toFixed(1)} ms`);
  const p99 = percentile(latencies, 99);
  row('key to new picture, 99th percentile', `${p99.toFixed(1)} ms`, '< 60 ms', yes(p99 < 60));

  const idle = await idleCpu(session, 10);
  row('processor time while waiting 10 s: the page (TaskDuration), share of one core',
      `${(idle.page * 100).toFixed(2)} %`, '< 1 %', yes(idle.page < 0.01));
  row('processor time while waiting 10 s: all Chromium processes', `${(idle.chromium * 100).toFixed(2)} %`);
  const timer = await idleCpu(session, 10, '/web/timer.html');
  row('the same for a page that only runs a 50 ms timer: the page / all Chromium',
      `${(timer.page * 100).toFixed(2)} % / ${(timer.chromium * 100).toFixed(2)} %`);

  const d = await drawComparison(session, 7, 11);
  const ratio = d.web / d.native;
  row(`D over 10,000 shapes: browser ${d.web.toFixed(1)} ms / native ${d.native.toFixed(1)} ms`,
      `${ratio.toFixed(2)}x`, '<= 2x', yes(ratio <= 2));
  row(`D over 10,000 shapes, fastest repetition: browser ${d.webFastest.toFixed(1)} ms / native ${d.nativeFastest.toFixed(1)} ms`,
      `${(d.webFastest / d.nativeFastest).toFixed(2)}x`);

  presentRows(await presentComparison(session, 5, 200));

  const size = siteSize();
  row(`site, gzipped (raw ${(size.raw / 1024).toFixed(1)} KB; KB raw/gzipped: ${size.parts.join(', ')})`,
      `${(size.gzipped / 1024).toFixed(1)} KB`, '< 300 KB', yes(size.gzipped < 300 * 1024));
} finally {
  await session.stop();
}

console.log('\n| measured | figure | goal | met |\n|---|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
