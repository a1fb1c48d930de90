// The guest page's live channel outlives a dead network path. The page is
// loaded through a proxy that can stop forwarding a connection without ever
// closing it: what a phone sees when the venue's network drops under an open
// socket. The service pings every second; a healthy socket is kept while
// pings come, and once the path goes dead the page gives up the silent socket
// within the ping interval and timeout the service announced, opens a new
// one and hears the DJ's next now-playing on it.
// Usage: node guest-live-check.mjs <jukora-service binary>
import net from 'node:net';
import { requireModules, browserCheckArgs, launchBrowser, startService, signInAndCreateEvent, call, waitUntil, check } from './service.mjs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

await requireModules('playwright-core');
const { chromium } = await import('playwright-core');
const { binary } = browserCheckArgs('guest-live-check.mjs');

// A TCP proxy to the service. `freezeLive()` stops the live channel's
// connections dead: nothing is forwarded either way any more, and a close
// from either side is not passed on. Plain HTTP connections go on.
function startProxy(port) {
  const links = [];
  const server = net.createServer((client) => {
    const upstream = net.connect(port, '127.0.0.1');
    const link = { client, upstream, live: false, frozen: false };
    links.push(link);
    client.on('data', (data) => {
      if (!link.live && data.subarray(0, 8).toString('latin1') === 'GET /ws/') link.live = true;
      if (!link.frozen) upstream.write(data);
    });
    upstream.on('data', (data) => { if (!link.frozen) client.write(data); });
    client.on('close', () => { if (!link.frozen) upstream.destroy(); });
    upstream.on('close', () => { if (!link.frozen) client.destroy(); });
    client.on('error', () => {});
    upstream.on('error', () => {});
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port,
    freezeLive() { for (const link of links) if (link.live) link.frozen = true; },
    close() {
      for (const link of links) { link.client.destroy(); link.upstream.destroy(); }
      server.close();
    },
  })));
}

// A ping every second; the page has 5 s for each pong, which a browser on
// two busy cores keeps (with 1.5 s it missed pongs there, and the service
// closed its socket again and again).
const PING_INTERVAL_MS = 1000;
const PING_TIMEOUT_MS = 5000;
// Pings that span the interval and the timeout together.
const PINGS_PAST_BOTH = 1 + Math.ceil((PING_INTERVAL_MS + PING_TIMEOUT_MS) / PING_INTERVAL_MS);
const service = await startService(binary,
  ['--ping-interval-ms', String(PING_INTERVAL_MS), '--ping-timeout-ms', String(PING_TIMEOUT_MS)]);
const profile = mkdtempSync(join(tmpdir(), 'jukora-guest-live-'));
let browser;
let proxy;
let failed = false;
try {
  const eventId = 'guest-live-check';
  const { accessToken: token } = await signInAndCreateEvent(service.base, eventId);
  proxy = await startProxy(Number(new URL(service.base).port));

  browser = await launchBrowser(chromium, profile, { locale: 'en-US' });
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  // Every socket the page opens, with the frames it received.
  const sockets = [];
  page.on('websocket', (ws) => {
    const seen = { frames: [], joinedAt: 0 };
    sockets.push(seen);
    ws.on('framereceived', (frame) => {
      seen.frames.push(String(frame.payload));
      if (!seen.joinedAt && String(frame.payload).startsWith('40{')) seen.joinedAt = Date.now();
    });
  });
  const overviewReads = [];
  page.on('requestfinished', (request) => {
    if (request.url().includes(`/api/guest/events/${eventId}?`)) overviewReads.push(Date.now());
  });

  await page.goto(`http://127.0.0.1:${proxy.port}/${eventId}`);
  await page.waitForFunction(() => document.getElementById('event-name').textContent === 'Node check');
  // A socket that hears its pings stays, past the interval and timeout together.
  await waitUntil(() => sockets.length > 0 && sockets[0].frames.filter((f) => f === '2').length >= PINGS_PAST_BOTH,
    `${PINGS_PAST_BOTH} pings`);
  check(sockets.length === 1, 'a healthy socket is kept');

  proxy.freezeLive();
  await waitUntil(() => sockets.length === 2 && sockets[1].joinedAt > 0,
    'the page to open a new live socket after its old one fell silent');
  // The page joins and reads the event again once it is back in the
  // channel; then the DJ's next change reaches it live.
  await waitUntil(() => overviewReads.some((at) => at >= sockets[1].joinedAt), 'the page to read the event after rejoining');
  await call(service.base, 'POST', `/api/events/${eventId}/now-playing`, { title: 'Back Again', artist: 'Live' }, token);
  await waitUntil(() => sockets[1].frames.some((f) => f.includes('now-playing')), 'the hint on the new socket');
  await page.waitForFunction(() => document.getElementById('now-playing').textContent.includes('Back Again'));
  check(problems.length === 0, 'the page reported no errors: ' + problems.join('; '));
  console.log('guest live check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('--- service log ---\n' + service.log());
} finally {
  if (browser) await browser.close().catch(() => {});
  if (proxy) proxy.close();
  service.child.kill('SIGTERM');
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
