// A guest's phone on the venue network, started by the console's venue test
// (tests/console/VenuePhoneTest.cpp) in a network namespace of its own that
// reaches nothing but the DJ machine's venue address. It scans the QR code the
// dashboard shows, loads the guest page as a browser does (the page, every
// script and style it names, its data), opens the DJ page the event's QR sheet
// links, finds the DJ's side closed, joins the live channel as the page does
// and, when told, requests a song and waits for the live hint that the list
// changed.
// It reports each step as one JSON line on its output ({"joined": true},
// {"requested": true}) and reads "request" from its input; a failure ends it
// with status 1 and the reason on its error output.
// Usage: node venue-phone.mjs <qr.png> <guest link> <DJ page link> <title> <artist> <guest name>
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';
import { requireModules, nextEvent, check } from './service.mjs';

await requireModules('socket.io-client');
const { io } = await import('socket.io-client');

const [qrFile, guestLink, djLink, title, artist, guestName] = process.argv.slice(2);
if (!guestName) {
  console.error('usage: node venue-phone.mjs <qr.png> <guest link> <DJ page link> <title> <artist> <guest name>');
  process.exit(2);
}

const say = (step) => console.log(JSON.stringify({ [step]: true }));
const input = createInterface({ input: process.stdin })[Symbol.asyncIterator]();

async function get(url, expected = 200) {
  const response = await fetch(url, { redirect: 'manual' });
  const body = await response.text();
  check(response.status === expected, `GET ${url} answered ${response.status}, not ${expected}: ${body.slice(0, 200)}`);
  return { response, body };
}

// Every address a page or style sheet loads: scripts, styles, images, fonts.
function referencesOf(text) {
  const patterns = [/\b(?:src|href)\s*=\s*["']([^"']*)["']/gi, /url\(\s*["']?([^"')]*)["']?\s*\)/gi,
    /@import\s+["']([^"']*)["']/gi];
  return patterns.flatMap((pattern) => [...text.matchAll(pattern)].map((m) => m[1]));
}

// Loads a page and what it names, style sheets with what they name; every
// reference stays on the page's own address (the phone has nothing else to
// reach).
async function loadPage(link) {
  const { response, body } = await get(link);
  check((response.headers.get('content-type') || '').startsWith('text/html'), `${link} is a page`);
  const pending = referencesOf(body).map((ref) => [ref, link]);
  while (pending.length > 0) {
    const [ref, from] = pending.shift();
    if (ref.startsWith('data:')) continue;
    const url = new URL(ref, from);
    check(url.origin === new URL(link).origin, `${from} loads ${ref} from elsewhere`);
    const loaded = await get(url.href);
    if ((loaded.response.headers.get('content-type') || '').startsWith('text/css'))
      pending.push(...referencesOf(loaded.body).map((inner) => [inner, url.href]));
  }
  return body;
}

let socket;
let failed = false;
try {
  // The phone's network is the venue's only: nothing else answers.
  const outside = await fetch('http://192.0.2.1/', { signal: AbortSignal.timeout(5000) }).then(() => true, () => false);
  check(!outside, 'the phone reaches an address outside the venue network');

  // The camera: the code on the dashboard is the link the dashboard shows.
  const scanned = execFileSync('zbarimg', ['--raw', '-q', qrFile], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).split('\n')[0].trim();
  check(scanned === guestLink, `the QR code reads ${scanned}, the dashboard shows ${guestLink}`);

  const link = new URL(guestLink);
  const origin = link.origin;
  const eventId = decodeURIComponent(link.pathname.split('/')[1] || '');
  const api = `${origin}/api/guest/events/${encodeURIComponent(eventId)}`;

  // The page's own ids of this phone and its visit.
  const deviceId = randomBytes(16).toString('hex');
  const sessionId = randomBytes(16).toString('hex');
  const pageData = `${api}?deviceId=${deviceId}&sessionId=${sessionId}`;

  await loadPage(guestLink);
  const page = JSON.parse((await get(pageData)).body);
  check(page.event && page.event.event_name && Array.isArray(page.requests), 'the page data names the event');
  await get(`${api}/conversation?sessionId=${sessionId}`);

  await loadPage(djLink);
  check(new URL(djLink).origin === origin, 'the DJ page is on the guests\' address');
  await get(`${api}/dj`);

  // The DJ's side is not there for a phone: no sign-in, no development
  // routes, no web console, no open reads of the DJ's API.
  for (const path of ['/console/', '/console/app.js', '/api/dev/otp?email=dj%40venue.example',
    `/api/events/${encodeURIComponent(eventId)}`, `/api/events/${encodeURIComponent(eventId)}/requests`]) {
    await get(origin + path, 404);
  }
  const signIn = await fetch(`${origin}/api/auth/otp/send`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email: 'dj@venue.example' }),
  });
  check(signIn.status === 404, `sign-in answered ${signIn.status} on the venue network`);
  await get(`${origin}/api/dj/profile`, 401);

  // The live channel, joined as the page joins it.
  socket = io(origin, { path: '/ws/', transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
  socket.emit('join-guest', { eventId, deviceId, sessionId });
  say('joined');

  const { value: command } = await input.next();
  check(command === 'request', `the test asked for "${command}"`);
  check(JSON.parse((await get(pageData)).body).event.is_active, 'the page takes requests (the event is live)');
  const changed = nextEvent(socket, 'requests-changed');
  const sent = await fetch(`${api}/requests`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ title, artist, guestName, deviceId, sessionId }),
  });
  check(sent.status === 201, `the request answered ${sent.status}: ${await sent.text()}`);
  await changed;
  const after = JSON.parse((await get(pageData)).body);
  check(after.requests.some((r) => r.title === title && r.guest_name === guestName), 'the page lists the request after the live hint');
  say('requested');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
} finally {
  if (socket) socket.close();
}
process.exit(failed ? 1 : 0);
