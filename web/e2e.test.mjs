// End-to-end tests of the site in headless Chromium: the real page and program, typed
// into as a person would, read back from the canvas and from screenshots.
// Needs BW_WEB_ROOT (the web build folder, holding site/) and BW_WEB_PICTURE (the
// native build's picture at start, 800x600 colour numbers).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import * as B from './browser.mjs';
import { decodePng } from './png.mjs';

const root = process.env.BW_WEB_ROOT;
const reference = fs.readFileSync(process.env.BW_WEB_PICTURE);
const W = 800, H = 600, BAND = 30;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ENDED = 'The program has ended. Reload the page to start it again.';

let session;
before(async () => { session = await B.start(root); });
after(async () => { await session.stop(); });

// Opens the page and waits until the program waits for keys (its first present done).
async function openProgram(options) {
  const page = await B.openPage(session, options);
  await B.waitForPresents(page, 0);
  await settle(page);
  return page;
}

// Waits until no present came for a little longer than one keyboard poll.
async function settle(page) {
  let count = await B.presentCount(page);
  for (;;) {
    await sleep(80);
    const now = await B.presentCount(page);
    if (now === count) return;
    count = now;
  }
}

// The canvas, checked to hold only the 16 colours.
async function picture(page) {
  const c = await B.readCanvas(page);
  assert.equal(c.width, W);
  assert.equal(c.height, H);
  const bad = c.pixels.indexOf(-1);
  assert.equal(bad, -1, `pixel (${bad % W}, ${Math.floor(bad / W)}) is no BGI colour`);
  return c.pixels;
}

// Presses a key that draws, and gives the picture once it is shown.
async function press(page, key) {
  const count = await B.presentCount(page);
  await page.keyboard.press(key);
  await B.waitForPresents(page, count, 2000);
  await settle(page);
  return picture(page);
}

// Presses a key that must change nothing: nothing is presented and the program goes on.
async function pressIgnored(page, key) {
  const count = await B.presentCount(page);
  await page.keyboard.press(key);
  await sleep(150); // three polls
  assert.equal(await B.presentCount(page), count, `${key} drew something`);
}

const band = (p) => p.subarray(0, W * BAND);
const mask = (p) => Array.from(p.subarray(W * BAND), (v) => (v ? 1 : 0));
const unite = (...masks) => masks[0].map((_, i) => (masks.some((m) => m[i]) ? 1 : 0));
const viewportColours = (p) => new Set(p.subarray(W * BAND));

function assertNoPageErrors(page) {
  assert.deepEqual(page.messages, [], 'the page logged no error');
}

test('the page opens titled, with the keyboard and the banner exactly as on Linux', async () => {
  const page = await openProgram();
  assert.equal(await page.title(), 'Blotterwhimsey');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  assert.equal(await B.statusText(page), 'Type the commands into the picture.');
  const p = await picture(page);
  let differing = 0;
  for (let i = 0; i < W * H; i++) if (p[i] !== reference[i]) differing++;
  assert.equal(differing, 0, 'pixels that differ from the native build\'s picture');
  assert.ok(band(p).filter((v) => v === 15).length > 500, 'the banner is there');
  assertNoPageErrors(page);
  await page.close();
});

test('every command', async () => {
  const page = await openProgram();
  const start = await picture(page);
  const b = await press(page, 'b');
  const c = await press(page, 'c');
  const e = await press(page, 'e');
  for (const p of [b, c, e]) {
    assert.ok(viewportColours(p).size <= 3, 'one shape alone: background, fill, border');
    assert.ok(viewportColours(p).size >= 2, 'a shape is shown');
    assert.deepEqual(band(p), band(start), 'banner intact');
  }
  assert.deepEqual(mask(await press(page, 'B')), mask(b));
  assert.deepEqual(mask(await press(page, 'C')), mask(c));
  assert.deepEqual(mask(await press(page, 'E')), mask(e));
  const all = await press(page, 'D');
  assert.deepEqual(mask(all), unite(mask(b), mask(c), mask(e)));
  assert.deepEqual(mask(await press(page, 'd')), mask(all), 'd draws the same over it');

  const wiped = await press(page, 'W');
  assert.deepEqual([...viewportColours(wiped)], [0]);
  assert.deepEqual(band(wiped), band(start));
  await pressIgnored(page, 'D'); // nothing left to draw after a wipe
  await pressIgnored(page, 'd');
  assert.deepEqual(await picture(page), wiped);
  await press(page, 'e');
  assert.deepEqual([...viewportColours(await press(page, 'w'))], [0], 'w wipes too');
  assert.deepEqual(await press(page, 'B'), wiped, 'no box left to show');
  assertNoPageErrors(page);
  await page.close();
});

const PHONE = { width: 375, height: 667, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// Where the page's parts are, in CSS pixels, and how wide the page is.
async function layout(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width }; };
    return {
      viewport: window.innerWidth,
      scrollWidth: document.documentElement.scrollWidth,
      canvas: box(document.getElementById('screen')),
      smoothed: document.getElementById('screen').classList.contains('smoothed'),
      aside: box(document.querySelector('aside')),
      text: document.querySelector('aside').innerText,
      introTop: [...document.querySelectorAll('aside p')].find((p) => /draws boxes/.test(p.textContent)).getBoundingClientRect().top,
      keys: [...document.querySelectorAll('button.key')].map((b) => ({ key: b.dataset.key, disabled: b.disabled, ...box(b) })),
    };
  });
}

// Taps an on-screen key with a touch, as a finger would; gives the picture once shown.
async function tap(page, key) {
  const count = await B.presentCount(page);
  await page.tap(`button.key[data-key="${key}"]`);
  await B.waitForPresents(page, count, 2000);
  await settle(page);
  return picture(page);
}

async function tapIgnored(page, key) {
  const count = await B.presentCount(page);
  await page.tap(`button.key[data-key="${key}"]`);
  await sleep(150); // three polls
  assert.equal(await B.presentCount(page), count, `a tap on ${key} drew something`);
}

test('at 375x667 the picture fits, smoothed, the panel is below it, nothing scrolls sideways', { timeout: 60000 }, async () => {
  const page = await openProgram({ viewport: PHONE });
  const l = await layout(page);
  assert.equal(l.viewport, 375);
  assert.ok(l.scrollWidth <= l.viewport, `the page is ${l.scrollWidth} px wide`);
  assert.ok(l.canvas.left >= 0 && l.canvas.right <= l.viewport, `canvas ${JSON.stringify(l.canvas)}`);
  assert.ok(l.canvas.width > 300, 'the picture takes the width there is');
  assert.ok(l.smoothed, 'fewer device pixels than picture pixels: smoothed');
  assert.ok(l.aside.top >= l.canvas.bottom, 'the panel is below the picture');
  assert.ok(l.aside.right <= l.viewport);
  assert.deepEqual(l.keys.map((k) => k.key), ['b', 'c', 'e', 'B', 'C', 'E', 'D', 'W', 'Q', 'Escape']);
  for (const k of l.keys) {
    assert.ok(!k.disabled, `${k.key} can be tapped`);
    assert.ok(k.left >= 0 && k.right <= l.viewport, `key ${k.key} within the width`);
  }
  assert.match(l.text, /Blotterwhimsey draws boxes, circles and ellipses/);
  for (const key of ['d', 'w']) assert.match(l.text, new RegExp(`\\b${key}\\b`), `${key} is in the key list`);
  // All ten keys show without scrolling, and the text goes below them.
  const keysBottom = Math.max(...l.keys.map((k) => k.bottom));
  assert.ok(keysBottom <= PHONE.height, `the keys end at ${keysBottom} px, below the fold`);
  assert.ok(l.keys.every((k) => k.top >= l.canvas.bottom), 'the keys are below the picture');
  assert.ok(l.introTop >= keysBottom, `the text (at ${l.introTop} px) is below the keys`);
  if (process.env.BW_SHOT_DIR) await page.screenshot({ path: path.join(process.env.BW_SHOT_DIR, 'phone-web.png') });
  assertNoPageErrors(page);
  await page.close();

  // Wide enough: the picture at its own size, whole pixels, the panel beside it.
  const wide = await openProgram({ viewport: { width: 1280, height: 800, deviceScaleFactor: 1 } });
  const w = await layout(wide);
  assert.equal(w.canvas.width, W);
  assert.ok(!w.smoothed);
  assert.ok(w.aside.left >= w.canvas.right, 'the panel is beside the picture');
  assert.ok(w.scrollWidth <= w.viewport);
  await wide.close();
  // Between the two, at a ratio of 2: whole device pixels, one per picture pixel.
  const middle = await openProgram({ viewport: { width: 700, height: 800, deviceScaleFactor: 2 } });
  const m = await layout(middle);
  assert.equal(m.canvas.width, W / 2);
  assert.ok(!m.smoothed);
  await middle.close();
});

test('at 375x667 a tap on each on-screen key gives its command, as the typed key does', { timeout: 60000 }, async () => {
  const page = await openProgram({ viewport: PHONE });
  const start = await picture(page);
  const b = await tap(page, 'b');
  const c = await tap(page, 'c');
  const e = await tap(page, 'e');
  for (const p of [b, c, e]) {
    assert.ok(viewportColours(p).size >= 2, 'a shape is shown');
    assert.ok(viewportColours(p).size <= 3, 'one shape alone');
    assert.deepEqual(band(p), band(start), 'banner intact');
  }
  assert.notDeepEqual(mask(b), mask(c));
  assert.deepEqual(mask(await tap(page, 'B')), mask(b));
  assert.deepEqual(mask(await tap(page, 'C')), mask(c));
  assert.deepEqual(mask(await tap(page, 'E')), mask(e));
  const all = await tap(page, 'D');
  assert.deepEqual(mask(all), unite(mask(b), mask(c), mask(e)));
  assert.deepEqual(mask(await press(page, 'd')), mask(all), 'typed keys still work beside taps');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the picture keeps the keyboard');
  const wiped = await tap(page, 'W');
  assert.deepEqual([...viewportColours(wiped)], [0]);
  await tapIgnored(page, 'D'); // nothing left to draw
  await tap(page, 'c');
  const cleared = await tap(page, 'Q');
  assert.deepEqual([...viewportColours(cleared)], [0]);
  await page.waitForFunction(() => document.getElementById('status').className === 'ended');
  assert.equal(await B.statusText(page), ENDED);
  assert.ok((await layout(page)).keys.every((k) => k.disabled), 'no key to tap once it has ended');
  assertNoPageErrors(page);
  await page.close();

  const second = await openProgram({ viewport: PHONE });
  const shown = await tap(second, 'e');
  await tapIgnored(second, 'Escape');
  await second.waitForFunction(() => document.getElementById('status').className === 'ended');
  assert.equal(await B.statusText(second), ENDED);
  assert.deepEqual(await picture(second), shown, 'ESC ends at once, nothing cleared');
  assertNoPageErrors(second);
  await second.close();
});

test('opened from a file, the page says that it needs a web server and how to start one', { timeout: 60000 }, async () => {
  const page = await session.browser.newPage();
  const messages = [];
  page.on('pageerror', (e) => messages.push(e.message));
  await page.goto(`file://${root}/site/index.html`, { waitUntil: 'load' });
  assert.equal(await B.statusText(page),
    'Opened from a file, this page cannot start the program: it needs a web server. ' +
    'In the Blotterwhimsey folder, run bash scripts/web.sh serve and open http://127.0.0.1:8000/.');
  assert.equal(await page.$eval('#status code', (e) => e.textContent), 'bash scripts/web.sh serve');
  assert.deepEqual(messages, []);
  await page.close();
});

test('a folder asked for without its slash is redirected, and the page loads there', { timeout: 60000 }, async () => {
  const page = await session.browser.newPage();
  await page.goto(`${session.base}/site`, { waitUntil: 'load' });
  assert.equal(page.url(), `${session.base}/site/`);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Type the commands into the picture.');
  await page.close();
});

test('keys without a command change nothing and keep the keyboard in the picture', async () => {
  const page = await openProgram();
  const shown = await press(page, 'c');
  const ignored = ['q', '0', '1', 'x', 'Z', ' ', 'Enter', 'Tab', 'Backspace', 'F1', 'F8', 'F9',
    'F10', 'PageDown', 'PageUp', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home',
    'End', 'Insert', 'Delete', 'Shift', 'Alt'];
  for (const key of ignored) await pressIgnored(page, key);
  await page.keyboard.down('Control');
  await pressIgnored(page, 'b'); // a shortcut, not a letter
  await page.keyboard.up('Control');
  assert.deepEqual(await picture(page), shown);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'Tab kept the focus');
  assert.equal(await B.statusText(page), 'Type the commands into the picture.');

  // Shift+b as Chromium reports it (key B): show the boxes, of which there are none.
  const count = await B.presentCount(page);
  const cdp = await page.createCDPSession();
  const shiftB = { modifiers: 8, key: 'B', code: 'KeyB', windowsVirtualKeyCode: 66 };
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: 'B', ...shiftB });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...shiftB });
  await B.waitForPresents(page, count, 2000);
  await settle(page);
  assert.deepEqual([...viewportColours(await picture(page))], [0]);
  assertNoPageErrors(page);
  await page.close();
});

test('a click on the canvas gives it the keyboard back', async () => {
  const page = await openProgram();
  await page.click('h1');
  await page.evaluate(() => document.activeElement.blur());
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'screen');
  assert.equal(await B.statusText(page), 'Click the picture to type into it.');
  await pressIgnored(page, 'b'); // typed into the page, not the picture
  await page.click('#screen');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  assert.equal(await B.statusText(page), 'Type the commands into the picture.');
  const p = await press(page, 'b');
  assert.ok(viewportColours(p).size >= 2);
  assertNoPageErrors(page);
  await page.close();
});

test('Q clears the drawing area and ends the program; the page says how to start again', async () => {
  const page = await openProgram();
  const start = await picture(page);
  await press(page, 'e');
  const cleared = await press(page, 'Q');
  assert.deepEqual([...viewportColours(cleared)], [0]);
  assert.deepEqual(band(cleared), band(start));
  await page.waitForFunction(() => document.getElementById('status').className === 'ended');
  assert.equal(await B.statusText(page), ENDED);
  await pressIgnored(page, 'b');
  assertNoPageErrors(page);
  await page.close();
});

test('ESC ends the program at once, nothing cleared', async () => {
  const page = await openProgram();
  const shown = await press(page, 'b');
  await pressIgnored(page, 'Escape');
  assert.equal(await B.statusText(page), ENDED);
  assert.deepEqual(await picture(page), shown);
  await pressIgnored(page, 'c');
  assertNoPageErrors(page);
  await page.close();
});

test('a failure of the layer shows the Error message box, then the program ends', async () => {
  const page = await B.openPage(session, {
    before: () => { HTMLCanvasElement.prototype.getContext = () => null; },
  });
  const shown = async () => page.$eval('#error-backdrop', (e) => !e.hidden);
  const message = async () => {
    await page.waitForFunction(() => !document.getElementById('error-backdrop').hidden);
    return page.evaluate(() => [document.getElementById('error-title').textContent,
      document.getElementById('error-text').textContent]);
  };
  assert.deepEqual(await message(),
    ['Error', 'Cannot open the window: the browser gives no 2D drawing context for the canvas.']);
  await sleep(200);
  assert.ok(await shown(), 'the program waits until the message is dismissed');
  assert.equal(await B.statusText(page), 'Starting…', 'no window, so no invitation to type');
  await page.click('#error-ok');
  assert.deepEqual(await message(),
    ['Error', 'Drawing operation was attempted when there was no current window.']);
  await page.click('#error-ok');
  await page.waitForFunction(() => document.getElementById('status').className === 'ended');
  assert.equal(await B.statusText(page), 'The program has ended (exit status 1). Reload the page to start it again.');
  assert.ok(!(await shown()));
  await page.close();
});

// The canvas as the screen shows it: each picture pixel a whole square of device pixels.
async function assertWholePixels(ratio, devicePixelsPerPixel) {
  const page = await openProgram({ ratio });
  const p = await press(page, 'c');
  const box = await page.$eval('#screen', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  assert.ok(Math.abs(box.width * ratio - W * devicePixelsPerPixel) < 0.01, `width ${box.width}`);
  const shot = decodePng(await page.screenshot({ clip: box, captureBeyondViewport: false }));
  const k = devicePixelsPerPixel;
  assert.equal(shot.width, W * k);
  assert.equal(shot.height, H * k);
  let wrong = 0;
  for (let y = 0; y < shot.height; y++)
    for (let x = 0; x < shot.width; x++) {
      const i = 4 * (y * shot.width + x);
      const rgb = (shot.rgba[i] << 16) | (shot.rgba[i + 1] << 8) | shot.rgba[i + 2];
      if (rgb !== B.palette[p[Math.floor(y / k) * W + Math.floor(x / k)]]) wrong++;
    }
  assert.equal(wrong, 0, `device pixels unlike their picture pixel at ratio ${ratio}`);
  await page.close();
}

test('on the screen every pixel is a whole square of device pixels', async () => {
  await assertWholePixels(1, 1);
  await assertWholePixels(2, 2);
  await assertWholePixels(1.5, 1); // no fraction of a pixel: shown at its own size
});

// Needs BW_WEB_SHAPES (the workload's shapes) and BW_WEB_NATIVE_HASH (the native build's
// picture hash after D over them).
test('the browser draws D over 10,000 shapes exactly as the native build', async () => {
  const page = await session.browser.newPage();
  await page.goto(`${session.base}/web/bench.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.workloadReady === true);
  const shapes = fs.readFileSync(process.env.BW_WEB_SHAPES);
  const hash = await page.evaluate(async (bytes) => {
    const fields = new Int32Array(Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)).buffer);
    const at = Module._workloadBuffer(fields.length / 6);
    Module.HEAP32.set(fields, at >> 2);
    if (Module._workloadLoad() !== fields.length / 6) return -1;
    return Module._workloadDraw() >>> 0;
  }, shapes.toString('base64'));
  assert.equal(String(hash), process.env.BW_WEB_NATIVE_HASH);
  await page.close();
});

// The box round every pixel that is not white on the first page of a PDF, in inches,
// rendered at 200 dpi with pdftoppm.
function printedBox(pdfFile) {
  const prefix = pdfFile + '.page';
  const run = spawnSync('pdftoppm', ['-gray', '-singlefile', '-f', '1', '-l', '1', '-r', '200', pdfFile, prefix],
    { timeout: 60000 });
  assert.equal(run.status, 0, `pdftoppm: ${run.stderr}`);
  const image = fs.readFileSync(prefix + '.pgm');
  fs.rmSync(prefix + '.pgm');
  const header = image.toString('latin1', 0, 40).match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, 'a greyscale page');
  const w = Number(header[1]), h = Number(header[2]), start = header[0].length;
  let x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++)
      if (image[start + y * w + x] < 250) {
        if (x < x0) x0 = x; if (x > x1) x1 = x; if (y < y0) y0 = y; if (y > y1) y1 = y;
      }
  assert.ok(x1 >= 0, 'the page is not blank');
  // The picture's centre less the page's, in inches.
  return { width: (x1 - x0 + 1) / 200, height: (y1 - y0 + 1) / 200,
           offsetX: ((x0 + x1 + 1) / 2 - w / 2) / 200, offsetY: ((y0 + y1 + 1) / 2 - h / 2) / 200 };
}

test('Save image downloads the picture as a PNG file', async () => {
  const page = await openProgram();
  await press(page, 'b');
  const shown = await press(page, 'e');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-web-save-'));
  const cdp = await page.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await page.click('#save-image');
  const file = path.join(dir, 'blotterwhimsey.png');
  for (let i = 0; i < 200 && !fs.existsSync(file); i++) await sleep(50);
  assert.ok(fs.existsSync(file), 'nothing downloaded');
  const png = decodePng(fs.readFileSync(file));
  assert.equal(png.width, W);
  assert.equal(png.height, H);
  const index = new Map(B.palette.map((rgb, i) => [rgb, i]));
  const saved = new Int8Array(W * H);
  for (let i = 0; i < W * H; i++) {
    const rgb = (png.rgba[4 * i] << 16) | (png.rgba[4 * i + 1] << 8) | png.rgba[4 * i + 2];
    saved[i] = index.has(rgb) ? index.get(rgb) : -1;
  }
  assert.ok(saved.every((v, i) => v === shown[i]), 'the file holds the picture on the screen');
  // The notice over the picture and the panel say where it went; the picture itself
  // never has it.
  const told = await page.evaluate(() => ({ over: document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent,
                                            panel: document.getElementById('said').textContent }));
  assert.match(told.over, /^Saved the picture as blotterwhimsey\.png, where the browser keeps downloads\.$/);
  assert.equal(told.panel, told.over);
  if (process.env.BW_SHOT_DIR) await page.screenshot({ path: path.join(process.env.BW_SHOT_DIR, 'notice-save-web.png') });
  assert.ok((await picture(page)).every((v, i) => v === shown[i]), 'the canvas has no notice');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the picture has the keyboard again');
  await press(page, 'c'); // and takes commands
  assertNoPageErrors(page);
  fs.rmSync(dir, { recursive: true, force: true });
  await page.close();
});

test('Print shows the picture alone at 2, 4.5 and 7 inches wide', async () => {
  const page = await openProgram();
  await press(page, 'b');
  await press(page, 'c');
  // The browser's own print dialog is the user's to answer; the page's print layout is
  // what goes to the printer, made here into a PDF.
  await page.evaluate(() => { window.__printed = 0; window.print = () => { window.__printed++; }; });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-web-print-'));
  let asked = 0;
  for (const inches of [2, 4.5, 7]) {
    await page.click(`[data-print-inches="${inches}"]`);
    await page.waitForFunction((n) => window.__printed > n, { timeout: 5000 }, asked++);
    const file = path.join(dir, `print-${inches}.pdf`);
    fs.writeFileSync(file, await page.pdf({ format: 'A4' }));
    const box = printedBox(file);
    console.log(`printed ${inches} in wide: ${box.width.toFixed(3)} x ${box.height.toFixed(3)} in`);
    assert.ok(Math.abs(box.width - inches) <= inches * 0.01, `${inches} in: printed ${box.width} in wide`);
    assert.ok(Math.abs(box.height - inches * 0.75) <= inches * 0.0075, `${inches} in: printed ${box.height} in high`);
    assert.ok(Math.abs(box.offsetX) <= 0.02 && Math.abs(box.offsetY) <= 0.02,
      `${inches} in: centred on the page, off by ${box.offsetX.toFixed(3)}, ${box.offsetY.toFixed(3)} in`);
    const told = await page.$eval('#notice', (e) => (e.hidden ? '' : e.textContent));
    assert.equal(told, `Sent the picture, ${inches} in wide, to the browser's print dialog.`);
    if (inches === 4.5 && process.env.BW_SHOT_DIR)
      await page.screenshot({ path: path.join(process.env.BW_SHOT_DIR, 'notice-print-web.png') });
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  assertNoPageErrors(page);
  fs.rmSync(dir, { recursive: true, force: true });
  await page.close();
});
