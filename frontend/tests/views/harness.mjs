// Serves the built page under the production content security policy and drives it in
// headless Chromium with the mocked native side.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = fileURLToPath(new URL('.', import.meta.url));
export const DIST = resolve(here, '../../dist');
const MOCK = readFileSync(join(here, 'mock-bridge.js'), 'utf8');

export const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost";

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

// Replies the mock hands over as addresses, as the native side keeps them: each served once.
const replies = new Map();
const held = new Map();
let replySeq = 0;
// Reply texts made here rather than in the page: the page's own thread building, copying and
// uploading a list of 100,000 sessions held the page up for half a minute before it could start.
const prepared = new Map();

/** Makes `text` the body of every reply that the mock asks for as `from=name`. */
export function prepareReply(name, text) {
  prepared.set(name, Buffer.from(text));
}

/**
 * A POST to /__reply keeps its body and answers a token; GET /__reply/<token> serves it once, in
 * pieces. With ?hold=N the serving stops after N bytes until a POST to /__release/<token>.
 */
function answerReply(req, res, url) {
  if (url.pathname.startsWith('/__release/')) {
    held.get(url.pathname.slice('/__release/'.length))?.();
    res.writeHead(204);
    res.end();
    return;
  }
  if (req.method === 'POST') {
    const parts = [];
    req.on('data', (p) => parts.push(p));
    req.on('end', () => {
      const from = url.searchParams.get('from');
      const body = from === null ? Buffer.concat(parts) : prepared.get(from);
      if (!body) {
        res.writeHead(400, { 'content-type': 'text/plain' });
        res.end(`no reply prepared as ${from}`);
        return;
      }
      const token = `r${++replySeq}`;
      replies.set(token, { body, hold: Number(url.searchParams.get('hold') ?? Infinity) });
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end(token);
    });
    return;
  }
  const token = url.pathname.slice('/__reply/'.length);
  const reply = replies.get(token);
  replies.delete(token);
  if (!reply) {
    res.writeHead(404);
    res.end();
    return;
  }
  const { body, hold } = reply;
  res.writeHead(200, { 'content-type': 'application/json; charset=utf-8' });
  const send = (from, to) => {
    for (let at = from; at < to; at += 65536) res.write(body.subarray(at, Math.min(at + 65536, to)));
  };
  if (hold >= body.length) {
    send(0, body.length);
    res.end();
    return;
  }
  send(0, hold);
  held.set(token, () => {
    held.delete(token);
    send(hold, body.length);
    res.end();
  });
}

/** Like the native asset server: a path that names no file gets index.html. */
export function serve() {
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname === '/__reply' || /^\/__(reply|release)\//.test(url.pathname)) {
      answerReply(req, res, url);
      return;
    }
    let file = normalize(join(DIST, decodeURIComponent(url.pathname)));
    if (!file.startsWith(DIST) || !existsSync(file) || statSync(file).isDirectory()) file = join(DIST, 'index.html');
    const headers = { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' };
    if (file.endsWith('.html')) headers['content-security-policy'] = CSP;
    res.writeHead(200, headers);
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

export async function launch() {
  const userDataDir = mkdtempSync(join(tmpdir(), 'tessellane-chromium-'));
  const args = [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
    viewport: { width: 1280, height: 800 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

/**
 * How long any wait of a view test may take. Waits are on conditions; the limit only ends a test
 * that hangs, so it stands far above the slowest wait seen on a machine loaded with busy loops.
 */
export const WAIT_LIMIT = 300000;

/**
 * A fresh page with the mock installed and `fixture` (a function, or a list of them, run in the
 * page after the mock, before the page's script) applied. Collects page errors and policy violations.
 */
export async function openPage(context, base, fixture) {
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_LIMIT);
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  await page.addInitScript({ content: MOCK });
  await page.addInitScript({
    content: `document.addEventListener('securitypolicyviolation', (e) => console.error('CSP violation: ' + e.violatedDirective + ' ' + e.blockedURI));`,
  });
  for (const f of [fixture ?? []].flat()) await page.addInitScript(f);
  await page.goto(base);
  await page.waitForSelector('.sidebar');
  return { page, problems };
}
