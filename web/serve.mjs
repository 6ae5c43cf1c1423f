// A static file server for the site, on the loopback interface only. No request can end
// it: a path that cannot be decoded, holds a NUL or a ".." segment gets 400; one that
// names nothing under the root, or is too long for the file system, gets 404, and so does
// a file asked for as a folder (with a closing slash: its page's links would resolve
// under it); a folder asked for without its closing slash is redirected to it, so that
// the page's relative links resolve inside the folder.
// Usage: node serve.mjs DIR [PORT]   (PORT 0 picks a free one)
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.bin': 'application/octet-stream',
  '.png': 'image/png',
};

function plain(response, status, text, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  response.end(response.req.method === 'HEAD' ? undefined : text + '\n');
}

// The request's path as a list of decoded segments, or null when it is no sound path.
function segmentsOf(rawUrl) {
  if (!rawUrl.startsWith('/')) return null; // "*" or an absolute URL: not for a file server
  const rawPath = rawUrl.split(/[?#]/, 1)[0];
  let decoded;
  try {
    decoded = rawPath.split('/').map(decodeURIComponent);
  } catch {
    return null; // a broken %-escape, or one that is no UTF-8
  }
  // A segment that decodes to a slash or backslash would be split again by the file system.
  const unsafe = (s) => s === '..' || s === '.' || /[\0\\/]/.test(s);
  if (decoded.some(unsafe)) return null;
  return decoded.slice(1);
}

async function answer(base, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    plain(response, 405, 'Method not allowed', { Allow: 'GET, HEAD' });
    return;
  }
  const segments = segmentsOf(request.url);
  if (segments === null) {
    plain(response, 400, 'Bad request');
    return;
  }
  let file = path.join(base, ...segments);
  let info;
  try {
    info = await fs.stat(file);
    if (info.isDirectory()) {
      if (segments[segments.length - 1] !== '') {
        const location = segments.filter((s) => s !== '').map(encodeURIComponent).join('/');
        plain(response, 301, 'Moved', { Location: `/${location}/` });
        return;
      }
      file = path.join(file, 'index.html');
      info = await fs.stat(file);
    } else if (segments[segments.length - 1] === '') {
      throw new Error('a file asked for as a folder');
    }
    // A link inside the root that points out of it is not followed.
    const real = await fs.realpath(file);
    if (!real.startsWith(base + path.sep) || !info.isFile()) throw new Error('outside');
  } catch {
    plain(response, 404, 'Not found');
    return;
  }
  const data = await fs.readFile(file);
  response.writeHead(200, {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Content-Length': data.length,
    'Cache-Control': 'no-store',
  });
  response.end(request.method === 'HEAD' ? undefined : data);
}

// Serves the files under root; resolves with the server once it listens on 127.0.0.1.
export async function serve(root, port = 0) {
  const base = await fs.realpath(path.resolve(root));
  const server = http.createServer((request, response) => {
    answer(base, request, response).catch((error) => {
      // A file that went away or could not be read in the middle: this request fails alone.
      if (!response.headersSent) plain(response, 500, 'Cannot read the file');
      else response.destroy();
      console.error(`serve: ${request.url.slice(0, 200)}: ${error.message}`);
    });
  });
  // A request that is no HTTP, or whose request line or headers are too long for Node's
  // parser, gets 400 instead of a dropped connection.
  server.on('clientError', (error, socket) => {
    if (socket.writable && !socket.writableEnded)
      socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
    else socket.destroy();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node serve.mjs DIR [PORT]');
    process.exit(2);
  }
  try {
    const server = await serve(root, Number(port || 8000));
    console.log(`Serving ${path.resolve(root)} at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  } catch (error) {
    console.error(`serve: ${error.message}`);
    process.exit(1);
  }
}
