// The guest page in a real browser: a guest opens the event's page, sends a
// request and a message, and the DJ's Socket.IO connection receives both.
// What the guest typed must show as text, never run as markup. The DJ's
// reply and broadcast, sent by the messages screen with the app's own client
// (the headless messages driver), show on the page as text; after the chat's
// ban the page shows the refusal; with three messages per window the fourth
// bans the device automatically. A song picked from the event's library
// carries its track, and the same song typed by another guest is a vote.
// Usage: node guest-page-check.mjs <jukora-service binary> <messages_client_driver binary> [screenshot.png]
import { mkdtempSync, rmSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnTied } from './children.mjs';
import { requireModules, requireBrowser, launchBrowser, startService, signInAndCreateEvent, call, nextEvent, joinDj, check } from './service.mjs';
import { settles } from './waits.mjs';

await requireModules('socket.io-client', 'playwright-core');
const { io } = await import('socket.io-client');
const { chromium } = await import('playwright-core');

const binary = process.argv[2];
const driverBinary = process.argv[3];
const screenshot = process.argv[4];
if (!binary || !driverBinary) {
  console.error('usage: node guest-page-check.mjs <jukora-service> <messages_client_driver> [screenshot.png]');
  process.exit(2);
}
requireBrowser();

// The messages screen without a window: one JSON command per line in, one
// JSON answer per line out, in order.
async function startMessagesDriver(base, token, eventId) {
  const child = spawnTied(driverBinary, [base, token, eventId], { stdio: ['pipe', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async (what) => {
    const { value, done } = await settles(lines.next(), `the messages driver ${what}`, () => child.kill('SIGKILL'));
    if (done) throw new Error(`the messages driver ended before ${what}:\n${errors}`);
    return JSON.parse(value);
  };
  check((await next('it was ready')).ready === true, 'the messages driver started');
  return {
    async send(command) {
      child.stdin.write(JSON.stringify(command) + '\n');
      const answer = await next(`answering ${command.command}`);
      if (!answer.ok) throw new Error(`the messages screen failed to ${command.command}: ${answer.error}\n${errors}`);
    },
    close() { child.stdin.end(); child.kill('SIGTERM'); },
  };
}

const service = await startService(binary);
const profile = mkdtempSync(join(tmpdir(), 'jukora-guest-check-'));
// The second guest is another phone: a browser of its own, with its own
// device credential (pages of one browser are one device to the service).
const secondProfile = mkdtempSync(join(tmpdir(), 'jukora-guest-check-second-'));
let secondBrowser;
let browser;
let dj;
let screen;
let failed = false;
try {
  const eventId = 'guest-page-check';
  const session = await signInAndCreateEvent(service.base, eventId);
  const token = session.accessToken;
  dj = io(service.base, { path: '/ws/', transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => { dj.once('connect', resolve); dj.once('connect_error', reject); });
  await joinDj(service, dj, eventId, token);

  browser = await launchBrowser(chromium, profile, { locale: 'en-US' });
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  // The browser logs each refused fetch; the refusals this check provokes (403) are expected.
  page.on('console', (msg) => {
    if (msg.type() === 'error' && !msg.text().includes('status of 403')) problems.push(msg.text());
  });

  const guestCount = nextEvent(dj, 'guest-count', (n) => n === 1);
  await page.goto(`${service.base}/${eventId}`);
  await page.waitForFunction(() => document.getElementById('event-name').textContent === 'Node check');
  await guestCount; // the open page counts as a guest

  // A request whose texts are markup.
  const hostile = '<img src=x onerror="window.__pwned=1">';
  const newRequest = nextEvent(dj, 'new-request');
  await page.fill('#title', hostile);
  await page.fill('#artist', '<b>Artist</b>');
  await page.fill('#name', 'Browser guest');
  await page.click('#send-request');
  const requests = (await newRequest).requests;
  check(requests.length === 1 && requests[0].title === hostile, 'the DJ receives the request as typed');
  check(requests[0].guest_name === 'Browser guest', 'the DJ sees the guest name');

  await page.waitForSelector('#requests li');
  const shown = await page.textContent('#requests li');
  check(shown.includes(hostile) && shown.includes('<b>Artist</b>'), 'the page shows the texts literally');
  check(await page.locator('#requests img, #requests b').count() === 0, 'no markup from the guest was created');
  check(await page.evaluate(() => window.__pwned === undefined), 'no script from the guest ran');

  const newMessage = nextEvent(dj, 'new-message');
  await page.fill('#message', 'Play something <i>loud</i>!');
  await page.click('#send-message');
  const messages = (await newMessage).messages;
  check(messages.length === 1 && messages[0].content === 'Play something <i>loud</i>!', 'the DJ receives the message');
  check(messages[0].guest_name === 'Browser guest' && messages[0].session_id.length > 0, 'the message names guest and session');
  await page.waitForFunction(() => document.getElementById('conversation').textContent.includes('loud'));
  check(await page.locator('#conversation i').count() === 0, 'the message shows as text');

  // The DJ answers and broadcasts from the messages screen, through the app's client.
  screen = await startMessagesDriver(service.base, token, eventId);
  await screen.send({ command: 'reply', messageId: messages[0].id, content: 'Gleich <b>kommt</b> er' });
  await page.waitForFunction(() => document.getElementById('conversation').textContent.includes('kommt'));
  await screen.send({ command: 'broadcast', content: 'Letzte <u>Runde</u>!' });
  await page.waitForFunction(() => document.getElementById('conversation').textContent.includes('Runde'));
  check(await page.locator('#conversation b, #conversation u').count() === 0, 'reply and broadcast show as text');

  // Another guest votes for the request from a second phone.
  secondBrowser = await launchBrowser(chromium, secondProfile);
  const voter = secondBrowser.pages()[0] || await secondBrowser.newPage();
  await voter.addInitScript(() => localStorage.setItem('jukora.deviceId', 'second-device-0001'));
  const voted = nextEvent(dj, 'requests-updated', (p) => p.requests[0].vote_count === 1);
  await voter.goto(`${service.base}/${eventId}`);
  await voter.click('#requests li button.vote');
  await voted;

  // A song from the event's library: found as the guest types and picked, the
  // request carries its track; the second guest types the same song in other
  // capitals and without the full stop, and it becomes a vote on that request.
  await call(service.base, 'POST', `/api/events/${eventId}/tracks`, { libraryName: 'Main', tracks: [
    { title: 'Mr. Brightside', artist: 'The Killers', source: 'serato', sourceId: '/m/1.mp3' },
    { title: 'Halo', artist: 'Beyoncé', source: 'serato', sourceId: '/m/2.mp3' },
  ] }, token);
  await page.fill('#library-search', 'bright');
  await page.waitForSelector('#library-results button.pick');
  check(await page.locator('#library-results button.pick').count() === 1, 'the library search finds the one track');
  const picked = nextEvent(dj, 'new-request', (p) => p.requests.some((r) => r.title === 'Mr. Brightside'));
  await page.click('#library-results button.pick');
  check(await page.inputValue('#title') === 'Mr. Brightside', 'the pick fills the form');
  await page.click('#send-request');
  const brightside = (await picked).requests.find((r) => r.title === 'Mr. Brightside');
  check(brightside.track_id > 0, 'the picked request carries the track id');
  const asVote = nextEvent(dj, 'requests-updated',
    (p) => p.requests.some((r) => r.id === brightside.id && r.vote_count === 1));
  await voter.fill('#title', 'mr brightside');
  await voter.fill('#artist', 'the killers');
  await voter.click('#send-request');
  const afterVote = (await asVote).requests;
  check(afterVote.filter((r) => /brightside/i.test(r.title)).length === 1, 'the same song stays one request');
  await voter.waitForFunction(() => document.getElementById('status').textContent.includes('vote was added'));

  // A ban from the chat: the page shows the refusal as the ban, and offers
  // the message form no more.
  await screen.send({ command: 'ban', messageId: messages[0].id });
  const { bans: chatBans } = await call(service.base, 'GET', '/api/moderation/bans', undefined, token);
  check(chatBans.length === 1 && chatBans[0].reason === 'Gesperrt aus Nachrichten-Ansicht', 'the chat bans the guest');
  // The live channel may tell the page of the ban before the guest sends (the
  // form is then gone); otherwise the send's refusal shows it. Both end alike.
  const shownBanned = page.waitForFunction(() => document.getElementById('banned').textContent
    === 'You can\'t take part in this event.' && document.getElementById('message-form').hidden);
  const sent = page.fill('#message', 'Still here?').then(() => page.click('#send-message')).catch(() => {});
  await Promise.race([sent, shownBanned]);
  await shownBanned;

  // Three messages per window: the second page's fourth message bans it.
  await call(service.base, 'PATCH', '/api/moderation/settings', { autoBanEnabled: true, requestsPerWindow: 20,
    messagesPerWindow: 3, windowMinutes: 10, banDurationMinutes: 60, nameBlocklist: [] }, token);
  await call(service.base, 'PATCH', `/api/events/${eventId}/preferences`, { messageCooldownSeconds: 0 }, token);
  for (let i = 1; i <= 3; ++i) {
    await voter.evaluate(() => { document.getElementById('status').textContent = ''; });
    await voter.fill('#message', `Spam ${i}`);
    await voter.click('#send-message');
    await voter.waitForFunction(() => document.getElementById('status').textContent === 'Message sent!');
  }
  await voter.fill('#message', 'Spam 4');
  await voter.click('#send-message');
  await voter.waitForFunction(() => document.getElementById('banned').textContent === 'Too much at once – you are paused for 60 minutes.');
  // Loaded again while the pause holds: the same text with the time left, not the general refusal.
  await voter.reload();
  await voter.waitForFunction(() => /^Too much at once – you are paused for (59|60) minutes\.$/.test(document.getElementById('banned').textContent));
  const { bans } = await call(service.base, 'GET', '/api/moderation/bans', undefined, token);
  // The ban names the second phone's device credential, not the id its page made up.
  check(bans.some((b) => b.device_id.startsWith('dev.') && b.device_id !== chatBans[0].device_id && b.created_by === 'auto'),
    'the flood ban is automatic and names the second phone');

  // The "DJ-Link": the DJ's public page shows the event, as text.
  const djPage = await browser.newPage();
  djPage.on('pageerror', (error) => problems.push(error.message));
  djPage.on('console', (msg) => { if (msg.type() === 'error') problems.push(msg.text()); });
  await djPage.goto(`${service.base}/dj/${eventId}`);
  await djPage.waitForFunction(() => document.getElementById('dj-event-name').textContent === 'Node check');
  check(await djPage.getAttribute('#dj-guest-link', 'href') === `/${eventId}`, 'the DJ page links the guest page');

  check(problems.length === 0, 'the page reported no errors: ' + problems.join('; '));
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });
  console.log('guest page check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('--- service log ---\n' + service.log());
} finally {
  if (browser) await browser.close().catch(() => {});
  if (secondBrowser) await secondBrowser.close().catch(() => {});
  if (dj) dj.close();
  if (screen) screen.close();
  service.child.kill('SIGTERM');
  rmSync(profile, { recursive: true, force: true });
  rmSync(secondProfile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
