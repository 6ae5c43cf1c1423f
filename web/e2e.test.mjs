// End-to-end tests of the site in headless Chromium: the real page and program, typed
// into as a person would, read back from the canvas and from screenshots.
// Needs BW_WEB_ROOT (the web build folder, holding site/) and BW_WEB_PICTURE (the
// native build's picture at start, 800x600 colour numbers).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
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
