// Benchmarks of the site in headless Chromium, printed as a table (figures, not tests):
// page load to banner, key to new picture, processor time while waiting, D over 10,000
// shapes against the native build in the same run, and the site's size.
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

  const size = siteSize();
  row(`site, gzipped (raw ${(size.raw / 1024).toFixed(1)} KB; KB raw/gzipped: ${size.parts.join(', ')})`,
      `${(size.gzipped / 1024).toFixed(1)} KB`, '< 300 KB', yes(size.gzipped < 300 * 1024));
} finally {
  await session.stop();
}

console.log('\n| measured | figure | goal | met |\n|---|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
