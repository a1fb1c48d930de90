// The overlay server's WebSocket with an independent client (ws): handshake,
// initial state first, ping and pong, close, fan-out to several pages, and a
// page of another origin refused. Events come from the stand-in service's
// live channel through the central state.
// Usage: node overlay-ws-check.mjs <jukora-service> <jukora-overlay-server>
import { requireModules, startService, signInAndCreateEvent, call, check, waitUntil, djJoins, SKIP } from './service.mjs';
import { startOverlayServer, nextMessage } from './overlay.mjs';

await requireModules('ws');
const { default: WebSocket } = await import('ws');

const [serviceBinary, overlayBinary] = process.argv.slice(2);
if (!serviceBinary || !overlayBinary) {
  console.error('usage: node overlay-ws-check.mjs <jukora-service> <jukora-overlay-server>');
  process.exit(2);
}

function open(url, options = {}) {
  const socket = new WebSocket(url, options);
  // Messages that arrive before a test listens are kept for it.
  socket.early = [];
  socket.on('message', (data) => socket.early.push(JSON.parse(data.toString())));
  return new Promise((resolve, reject) => {
    socket.once('open', () => resolve(socket));
    socket.once('error', reject);
    socket.once('unexpected-response', (request, response) => reject(new Error('refused with ' + response.statusCode)));
  });
}

const service = await startService(serviceBinary);
let overlay;
const sockets = [];
let failed = false;
try {
  const eventId = 'overlay-ws-check';
  const session = await signInAndCreateEvent(service.base, eventId);
  overlay = await startOverlayServer(overlayBinary, service.base, eventId);
  await waitUntil(() => djJoins(service, eventId) >= 1, 'the overlay server to join the live channel');
  const url = `ws://127.0.0.1:${overlay.port}`;

  // The page itself: any path, full page, counted in bytes.
  const page = await fetch(`${overlay.base}/favicon.ico`);
  const body = Buffer.from(await page.arrayBuffer());
  check(page.status === 200 && body.length === Number(page.headers.get('content-length')), 'the page and its length');
  check(body.toString().includes('window.__jkHandleEvent'), 'the page carries its script');

  // Handshake, then the initial state before anything else.
  const first = await open(url, { origin: overlay.base });
  sockets.push(first);
  await waitUntil(() => first.early.length >= 1, 'the first message');
  check(first.early.length >= 1 && first.early[0].type === 'initialState', 'the initial state comes first');
  check(first.early[0].config && first.early[0].config.enabled === true && 'guestCount' in first.early[0],
    'the initial state carries the configuration and the guest count');

  // Ping and pong.
  const pong = new Promise((resolve) => first.once('pong', resolve));
  first.ping('are you there');
  await pong;

  // Fan-out: three pages receive the same now-playing push from the live channel.
  const others = [await open(url), await open(url)];
  sockets.push(...others);
  const all = [first, ...others];
  const arrivals = all.map((s) => nextMessage(s, (e) => e.type === 'nowPlaying'));
  await call(service.base, 'POST', `/api/events/${eventId}/now-playing`, { title: 'One More Time', artist: 'Daft Punk' },
    session.accessToken);
  for (const event of await Promise.all(arrivals))
    check(event.title === 'One More Time' && event.artist === 'Daft Punk', 'every page gets now playing');

  // A forced event from the control line reaches every page too.
  const ads = all.map((s) => nextMessage(s, (e) => e.type === 'adShow'));
  overlay.send({ broadcast: { type: 'adShow', adHtml: '<b>Sponsor</b>' } });
  for (const event of await Promise.all(ads))
    check(event.adHtml === '<b>Sponsor</b>', 'every page gets the ad');

  // Close: the server answers the close frame.
  const closed = new Promise((resolve) => others[1].once('close', (code) => resolve(code)));
  others[1].close(1000, 'bye');
  check(await closed === 1000, 'the server answers a close');

  // Another origin is refused.
  let refused = false;
  try {
    sockets.push(await open(url, { origin: 'https://evil.example' }));
  } catch (error) {
    refused = /403/.test(String(error));
  }
  check(refused, 'a page of another origin is refused');

  // The remaining pages still work.
  const still = nextMessage(first, (e) => e.type === 'nowPlaying' && e.title === 'Around the World');
  await call(service.base, 'POST', `/api/events/${eventId}/now-playing`, { title: 'Around the World', artist: 'Daft Punk' },
    session.accessToken);
  await still;
  console.log('overlay ws check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  if (overlay) console.error(overlay.log());
} finally {
  for (const s of sockets) s.terminate();
  if (overlay) overlay.stop();
  service.child.kill('SIGTERM');
}
process.exit(failed ? 1 : 0);
