// Tests of the site's file server as `bash scripts/web.sh serve` runs it: a process of
// its own, sent requests that a browser would never send, which must each get their
// answer while the server goes on serving.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const LIMIT_MS = 5000;

// A root with a page, a folder and a link out of it; a file beside the root to protect.
function makeFixture() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-serve-'));
  const root = path.join(top, 'site');
  fs.mkdirSync(path.join(root, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(root, 'index.html'), 'home');
  fs.writeFileSync(path.join(root, 'sub', 'index.html'), 'sub home');
  fs.writeFileSync(path.join(root, 'sub', 'file.txt'), 'a file');
  fs.writeFileSync(path.join(top, 'secret.txt'), 'secret');
  fs.symlinkSync(path.join(top, 'secret.txt'), path.join(root, 'link.txt'));
  return { top, root };
}

// Starts `node serve.mjs ROOT 0` in a process group of its own; resolves with its port.
function startServer(root) {
  const child = spawn(process.execPath, [path.join(here, 'serve.mjs'), root, '0'], {
    detached: true, stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.output = '';
  child.stderr.on('data', (d) => { child.output += d; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not say where it listens')), LIMIT_MS);
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ child, port: Number(m[1]) });
      }
    });
    child.once('exit', (code) => reject(new Error(`the server ended at start (${code}): ${child.output}`)));
  });
}

// Sends `text` as it is and gives the answer's status, headers and body.
function rawRequest(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no answer within ${LIMIT_MS} ms`));
    }, LIMIT_MS);
    socket.on('data', (d) => chunks.push(d));
    socket.on('error', (e) => { clearTimeout(timer); reject(e); });
    socket.on('close', () => {
      clearTimeout(timer);
      const reply = Buffer.concat(chunks).toString('latin1');
      const [head, ...body] = reply.split('\r\n\r\n');
      const lines = head.split('\r\n');
      const m = /^HTTP\/1\.1 (\d{3})/.exec(lines[0]);
      const headers = {};
      for (const line of lines.slice(1)) {
        const colon = line.indexOf(':');
        if (colon > 0) headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
      }
      resolve({ status: m ? Number(m[1]) : null, headers, body: body.join('\r\n'), reply });
    });
    socket.write(text); // the server closes the connection after its answer
  });
}

const get = (port, target, method = 'GET') =>
  rawRequest(port, `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);

let fixture, server;
before(async () => {
  fixture = makeFixture();
  server = await startServer(fixture.root);
});
after(() => {
  if (server && server.child.exitCode === null) process.kill(-server.child.pid, 'SIGKILL');
  fs.rmSync(fixture.top, { recursive: true, force: true });
});

test('bad and odd requests get 400 or 404, and the server goes on serving', { timeout: 60000 }, async () => {
  const cases = [
    ['/%E0%A4%A', 400], // an escape cut short
    ['/%E0%A4', 400], // no whole UTF-8 character
    ['/%', 400],
    ['/%ZZ', 400],
    ['/%00', 400],
    ['/index.html%00.png', 400],
    ['/../secret.txt', 400],
    ['/sub/../../secret.txt', 400],
    ['/%2e%2e/secret.txt', 400],
    ['/..%2fsecret.txt', 400],
    ['/sub%2f..%2f..%2fsecret.txt', 400],
    ['/%5c..%5csecret.txt', 400],
    ['/./index.html', 400],
    ['*', 400],
    ['http://127.0.0.1/index.html', 400],
    ['/link.txt', 404], // a link out of the root
    ['/nothing.html', 404],
    ['/index.html/more', 404],
    ['/index.html/', 404], // a file as a folder: its scripts would load from under it
    ['/index.html//', 404],
    ['/' + 'a'.repeat(5000), 404], // longer than a file name may be
    ['/' + 'a/'.repeat(3000), 404], // longer than a path may be
    ['/' + 'a'.repeat(100000), 400], // longer than the server reads
  ];
  for (const [target, status] of cases) {
    const shown = target.length > 40 ? `${target.slice(0, 20)}... (${target.length} characters)` : target;
    const reply = await get(server.port, target);
    assert.equal(reply.status, status, `${shown}: ${reply.reply.slice(0, 80)}`);
    assert.ok(!reply.body.includes('secret'), `${shown} gave the file outside the root`);
    const home = await get(server.port, '/');
    assert.equal(home.status, 200, `after ${shown}`);
    assert.equal(home.body, 'home');
  }
  assert.equal((await rawRequest(server.port, 'HELLO\r\n\r\n')).status, 400);
  assert.equal((await get(server.port, '/', 'POST')).status, 405);
  assert.equal((await get(server.port, '/')).status, 200, 'still serving after it all');
  assert.equal(server.child.exitCode, null, `the server ended: ${server.child.output}`);
  assert.equal(server.child.output, '', 'nothing reported on its standard error');
});

test('a folder without its slash is redirected to it; files come with their type', { timeout: 30000 }, async () => {
  const cases = [
    ['/sub', 301, '/sub/', null],
    ['/sub?x=1', 301, '/sub/', null],
    ['//sub', 301, '/sub/', null], // never a Location that names another host
    ['/sub/', 200, null, 'sub home'],
    ['/sub/file.txt', 200, null, 'a file'],
    ['/index.html', 200, null, 'home'],
  ];
  for (const [target, status, location, body] of cases) {
    const reply = await get(server.port, target);
    assert.equal(reply.status, status, target);
    if (location !== null) assert.equal(reply.headers.location, location, target);
    if (body !== null) assert.equal(reply.body, body, target);
  }
  const page = await get(server.port, '/');
  assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
  const head = await get(server.port, '/index.html', 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-length'], '4');
  assert.equal(head.body, '', 'HEAD gives no body');
});
