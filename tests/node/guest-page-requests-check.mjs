// The guest page's list of requests says "no requests yet" only while the
// event has had none: requests the DJ confirmed (the guest's own among them)
// are listed as confirmed, and once every request is played the page says
// none is open rather than that none was ever made.
// Usage: node guest-page-requests-check.mjs <jukora-service binary> [screenshot.png]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { requireModules, browserCheckArgs, launchBrowser, startService, signInAndCreateEvent, call, check } from './service.mjs';

await requireModules('playwright-core');
const { chromium } = await import('playwright-core');
const { binary, screenshot } = browserCheckArgs('guest-page-requests-check.mjs');

// What the requests section shows, as the guest sees it; given what is
// wanted (as JSON), whether it shows that.
function shown(want) {
  const visible = (id) => !document.getElementById(id).closest('[hidden]');
  const rows = (id) => Array.from(document.querySelectorAll(`#${id} li`), (li) => li.querySelector('strong').textContent);
  const now = {
    open: rows('requests'),
    confirmed: visible('confirmed-heading') ? rows('confirmed') : [],
    empty: visible('requests-empty') ? document.getElementById('requests-empty').textContent : null,
    votes: document.querySelectorAll('#confirmed button').length,
  };
  return want === undefined ? now : JSON.stringify(now) === want;
}

const service = await startService(binary);
const profile = mkdtempSync(join(tmpdir(), 'jukora-guest-requests-'));
let browser;
let failed = false;
try {
  const eventId = 'guest-requests-check';
  const { accessToken: token } = await signInAndCreateEvent(service.base, eventId);
  const setStatus = async (status) => {
    const { requests } = await call(service.base, 'GET', `/api/events/${eventId}/requests`, undefined, token);
    for (const r of requests)
      await call(service.base, 'PATCH', `/api/events/${eventId}/requests/${r.id}`, { status }, token);
    return requests.length;
  };
  const waitShown = async (wanted, what) => {
    try {
      await page.waitForFunction(shown, JSON.stringify(wanted));
    } catch (error) {
      throw new Error(`${what}: the page shows ${JSON.stringify(await page.evaluate(shown))}, not ${JSON.stringify(wanted)}`);
    }
  };

  browser = await launchBrowser(chromium, profile, { locale: 'en-US' });
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(`${service.base}/${eventId}`);
  await page.waitForFunction(() => document.getElementById('event-name').textContent === 'Node check');
  await waitShown({ open: [], confirmed: [], empty: 'No requests yet – request the first song!', votes: 0 },
    'an event without requests');

  // The guest's own request, then two of other phones: all three open.
  await page.fill('#title', 'Own Song');
  await page.fill('#artist', 'Me');
  await page.click('#send-request');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Request sent!');
  for (const n of [1, 2]) {
    await call(service.base, 'POST', `/api/guest/events/${eventId}/requests`,
      { title: `Other ${n}`, artist: 'Them', deviceId: `other-device-000${n}`, sessionId: `other-session-000${n}` });
  }
  await waitShown({ open: ['Own Song', 'Other 1', 'Other 2'], confirmed: [], empty: null, votes: 0 }, 'three open requests');

  // The DJ confirms every one: nothing is open, all three are listed as
  // confirmed (with nothing to vote on), and no "no requests" text shows.
  check(await setStatus('confirmed') === 3, 'the event holds three requests');
  await waitShown({ open: [], confirmed: ['Other 2', 'Other 1', 'Own Song'], empty: null, votes: 0 },
    'three confirmed requests');
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

  // All played: nothing to list, and the page says none is open now.
  await setStatus('played');
  await waitShown({ open: [], confirmed: [], empty: 'No open requests right now – request the next song!', votes: 0 },
    'every request played');
  check(problems.length === 0, 'the page reported no errors: ' + problems.join('; '));
  console.log('guest page requests check passed');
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
