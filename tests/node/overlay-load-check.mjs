// Load: 50 overlay pages (ws clients) receive 20 events per second for a
// bounded time; every page must receive every event, in order. Reports the
// delivery latency; it asserts nothing about time.
// Usage: node overlay-load-check.mjs <jukora-service> <jukora-overlay-server>   (OVERLAY_LOAD_SECONDS, default 5)
import { requireModules, startService, signInAndCreateEvent, check, waitUntil } from './service.mjs';
import { startOverlayServer } from './overlay.mjs';

await requireModules('ws');
const { default: WebSocket } = await import('ws');

const [serviceBinary, overlayBinary] = process.argv.slice(2);
if (!serviceBinary || !overlayBinary) {
  console.error('usage: node overlay-load-check.mjs <jukora-service> <jukora-overlay-server>');
  process.exit(2);
}
const PAGES = 50;
const RATE = 20;
const SECONDS = Number(process.env.OVERLAY_LOAD_SECONDS || 5);
const TOTAL = RATE * SECONDS;

const service = await startService(serviceBinary);
let overlay;
const pages = [];
let failed = false;
try {
  const eventId = 'overlay-load-check';
  await signInAndCreateEvent(service.base, eventId);
  overlay = await startOverlayServer(overlayBinary, service.base, eventId);
  const latencies = [];
  for (let i = 0; i < PAGES; ++i) {
    const socket = new WebSocket(`ws://127.0.0.1:${overlay.port}`);
    const page = { socket, received: [] };
    socket.on('message', (data) => {
      const event = JSON.parse(data.toString());
      if (event.type !== 'broadcast') return;
      const [n, sent] = event.content.split(':').map(Number);
      page.received.push(n);
      latencies.push(performance.timeOrigin + performance.now() - sent);
    });
    await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
    pages.push(page);
  }
  for (let n = 0; n < TOTAL; ++n) {
    overlay.send({ broadcast: { type: 'broadcast', content: `${n}:${performance.timeOrigin + performance.now()}` } });
    await new Promise((resolve) => setTimeout(resolve, 1000 / RATE));
  }
  // The last events on their way; past the deadline the checks below name what is missing.
  await waitUntil(() => pages.every((p) => p.received.length >= TOTAL), 'every event on every page').catch(() => {});
  for (const [i, page] of pages.entries()) {
    check(page.received.length === TOTAL, `page ${i} received ${page.received.length} of ${TOTAL}`);
    check(page.received.every((n, k) => n === k), `page ${i} received them in order`);
  }
  latencies.sort((a, b) => a - b);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))].toFixed(1);
  console.log(`overlay load: ${PAGES} pages x ${TOTAL} events (${RATE}/s for ${SECONDS} s), none lost; `
    + `latency ms p50 ${at(0.5)} p95 ${at(0.95)} p99 ${at(0.99)} max ${at(1)}`);
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  if (overlay) console.error(overlay.log());
} finally {
  for (const page of pages) page.socket.terminate();
  if (overlay) overlay.stop();
  service.child.kill('SIGTERM');
}
process.exit(failed ? 1 : 0);
