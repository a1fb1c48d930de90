// A guest the DJ banned learns of it as the page loads: the page says so and
// offers neither the request nor the message form (nor a vote), before the
// guest has typed anything. Lifted, the page offers them again. A ban that
// comes while the page is open is taken in at the guest's next action.
// Usage: node guest-page-ban-check.mjs <jukora-service binary> [screenshot.png]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { requireModules, browserCheckArgs, launchBrowser, startService, signInAndCreateEvent, call, check } from './service.mjs';

await requireModules('playwright-core');
const { chromium } = await import('playwright-core');
const { binary, screenshot } = browserCheckArgs('guest-page-ban-check.mjs');

// What the guest is offered; given what is wanted (as JSON), whether the page shows that.
function offered(want) {
  const visible = (id) => !document.getElementById(id).closest('[hidden]');
  const now = {
    banned: visible('banned') ? document.getElementById('banned').textContent : null,
    requestForm: visible('request-form'),
    search: visible('library-search'),
    messageForm: visible('message-form'),
    votes: Array.from(document.querySelectorAll('#requests button.vote'), (b) => !b.disabled),
  };
  return want === undefined ? now : JSON.stringify(now) === want;
}

const BANNED = "You can't take part in this event.";
const service = await startService(binary);
const profile = mkdtempSync(join(tmpdir(), 'jukora-guest-ban-'));
let browser;
let failed = false;
try {
  const eventId = 'guest-ban-check';
  const { accessToken: token } = await signInAndCreateEvent(service.base, eventId);
  browser = await launchBrowser(chromium, profile, { locale: 'en-US' });
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  const sent = [];
  page.on('request', (request) => { if (request.method() === 'POST') sent.push(request.url()); });
  const waitOffered = async (wanted, what) => {
    try {
      await page.waitForFunction(offered, JSON.stringify(wanted));
    } catch (error) {
      throw new Error(`${what}: the page offers ${JSON.stringify(await page.evaluate(offered))}, not ${JSON.stringify(wanted)}`);
    }
  };
  const load = async () => {
    await page.goto(`${service.base}/${eventId}`);
    await page.waitForFunction(() => document.getElementById('event-name').textContent === 'Node check');
  };

  // Another phone's open request, for the vote button; then this guest writes once.
  await call(service.base, 'POST', `/api/guest/events/${eventId}/requests`,
    { title: 'Other Song', artist: 'Them', deviceId: 'other-device-0001', sessionId: 'other-session-0001' });
  await load();
  const everything = { banned: null, requestForm: true, search: true, messageForm: true, votes: [true] };
  await waitOffered(everything, 'a guest without a ban');
  await page.fill('#message', 'hello');
  await page.click('#send-message');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Message sent!');
  const { devices } = await call(service.base, 'GET', `/api/events/${eventId}/moderation/guests`, undefined, token);
  const guest = devices.find((d) => d.deviceId !== 'other-device-0001');
  check(guest, 'the service lists the guest');

  // Banned, and the page loaded again: the ban shows before the guest acts.
  const ban = await call(service.base, 'POST', '/api/moderation/bans',
    { deviceId: guest.deviceId, reason: 'spam', banType: 'permanent', eventId }, token);
  await load();
  const sentBefore = sent.length;
  const nothing = { banned: BANNED, requestForm: false, search: false, messageForm: false, votes: [false] };
  await waitOffered(nothing, 'a banned guest after a reload');
  check(sent.length === sentBefore, 'the page sent nothing to learn of the ban');
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

  // Lifted: everything is offered again.
  await call(service.base, 'DELETE', `/api/moderation/bans/${ban.id}`, undefined, token);
  await load();
  await waitOffered(everything, 'a guest whose ban was lifted');

  // Banned while the page is open: the next action's refusal takes the ban in.
  await call(service.base, 'POST', '/api/moderation/bans',
    { deviceId: guest.deviceId, reason: 'spam', banType: 'temp', durationMinutes: 30, eventId }, token);
  // On a busy machine the page may reload its state (a new live socket) and
  // learn of the ban before the guest acts; then there is nothing to act on.
  if (await page.isVisible('#message')) {
    await page.fill('#message', 'again');
    await page.click('#send-message');
  }
  await waitOffered(nothing, 'a guest banned while the page was open, after acting');
  check(problems.length === 0, 'the page reported no errors: ' + problems.join('; '));
  console.log('guest page ban check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('--- service log ---\n' + service.log());
} finally {
  if (browser) await browser.close().catch(() => {});
  service.child.kill('SIGTERM');
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
