// The overlay page in a real browser: headless Chromium loads it from the
// running overlay server and draws what the server pushes: now playing (from
// the stand-in's live channel), an accepted request (a guest's request the
// central state confirms), the guest count (a guest joining) and a sponsor ad
// that shows and hides itself. Texts from outside stay text.
// Usage: node overlay-browser-check.mjs <jukora-service> <jukora-overlay-server> [screenshot.png]
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { requireModules, requireBrowser, launchBrowser, startService, signInAndCreateEvent, call, check, waitUntil, djJoins,
  giveUpMs } from './service.mjs';
import { startOverlayServer } from './overlay.mjs';

await requireModules('socket.io-client', 'playwright-core');
const { io } = await import('socket.io-client');
const { chromium } = await import('playwright-core');

const [serviceBinary, overlayBinary, screenshot] = process.argv.slice(2);
if (!serviceBinary || !overlayBinary) {
  console.error('usage: node overlay-browser-check.mjs <jukora-service> <jukora-overlay-server> [screenshot.png]');
  process.exit(2);
}
requireBrowser();

const service = await startService(serviceBinary);
const profile = mkdtempSync(join(tmpdir(), 'jukora-overlay-check-'));
let overlay;
let browser;
let guest;
let failed = false;
try {
  const eventId = 'overlay-browser-check';
  const session = await signInAndCreateEvent(service.base, eventId);
  overlay = await startOverlayServer(overlayBinary, service.base, eventId);
  // Votes shown, the ad short, the sponsor line on.
  const initial = await (await fetch(overlay.base)).text();
  const config = JSON.parse(/var config = (\{.*\});\n/.exec(initial)[1]);
  Object.assign(config, {
    showNowPlayingVotes: true, adWidgetDuration: 3, showSponsor: true, sponsorName: '<b>Club</b> & Co',
  });
  overlay.send({ config });

  browser = await launchBrowser(chromium, profile, { viewport: { width: 1280, height: 720 } });
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  // Through the machine's address form rather than "localhost": the page
  // connects back to whatever host served it.
  await page.goto(`${overlay.base}/`);
  await page.waitForFunction(() => document.getElementById('w-sponsor').textContent.includes('Club'));
  check(await page.evaluate(() => document.querySelector('#w-sponsor b')) === null, 'the sponsor name stays text');
  // Wait for the socket (the initial state marks the guest count).
  await page.waitForFunction(() => document.getElementById('gc-count').textContent === '0');
  await waitUntil(() => djJoins(service, eventId) >= 1, 'the overlay server to join the live channel');

  // Now playing from the live channel.
  await call(service.base, 'POST', `/api/events/${eventId}/now-playing`,
    { title: 'One <i>More</i> Time', artist: 'Daft Punk' }, session.accessToken);
  await page.waitForFunction(() => document.getElementById('np-title').textContent === 'One <i>More</i> Time');
  check(await page.evaluate(() => document.getElementById('w-nowplaying').classList.contains('visible')),
    'now playing is shown');

  // A guest joins: the guest count follows.
  guest = io(service.base, { path: '/ws/', transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => { guest.once('connect', resolve); guest.once('connect_error', reject); });
  guest.emit('join-guest', { eventId, deviceId: 'overlay-device-1', sessionId: 'overlay-session-1' });
  await page.waitForFunction(() => Number(document.getElementById('gc-count').textContent) >= 1);

  // A guest's request, confirmed by the DJ: the request widget.
  await call(service.base, 'POST', `/api/guest/events/${eventId}/requests`,
    { title: 'Around the World', artist: 'Daft Punk', guestName: 'Anna', deviceId: 'overlay-device-1',
      sessionId: 'overlay-session-1' });
  // Confirmed again until it shows: a confirmation of a request that has
  // not reached the central state yet does nothing.
  const waitRequest = async () => {
    const started = Date.now();
    for (;;) {
      overlay.send({ confirm: 'Around the World' });
      try {
        await page.waitForFunction(() => document.getElementById('req-title').textContent === 'Around the World', null,
          { timeout: 300 });
        return;
      } catch { /* not yet: confirm again */ }
      if (Date.now() - started > giveUpMs) throw new Error(`the accepted request did not show within ${giveUpMs} ms`);
    }
  };
  await waitRequest();
  check(await page.evaluate(() => document.getElementById('req-guest').textContent) === '\u2014 von Anna', 'the guest line');
  // Both cards share the bottom left: the request sits beside now playing,
  // never over its label.
  const overlap = (first = 'w-nowplaying', second = 'w-request') => page.evaluate(([one, two]) => {
    const a = document.getElementById(one).getBoundingClientRect();
    const b = document.getElementById(two).getBoundingClientRect();
    return a.width > 0 && b.width > 0 && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }, [first, second]);
  // Both shown at once (now playing may have ended its time meanwhile).
  await page.evaluate(() => {
    window.__jkHandleEvent({ type: 'nowPlaying', title: 'One <i>More</i> Time', artist: 'Daft Punk' });
    window.__jkHandleEvent({ type: 'requestAccepted', title: 'Around the World', artist: 'Daft Punk', guestName: 'Anna' });
  });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  check(await page.evaluate(() => ['w-nowplaying', 'w-request'].every((id) => document.getElementById(id).classList.contains('visible'))),
    'now playing and the request are shown together');
  for (let i = 0; i < 5; ++i) {
    check(!(await overlap()), 'the request card does not cover now playing');
    await new Promise((resolve) => setTimeout(resolve, 150));
  }

  // An ad shows and hides itself after its duration; shown with a broadcast
  // (both at the top centre by default) it sits beside it.
  await page.evaluate(() => window.__jkHandleEvent({ type: 'broadcast', content: 'Last call at the bar' }));
  await page.waitForFunction(() => document.getElementById('w-broadcast').classList.contains('visible'));
  overlay.send({ broadcast: { type: 'adShow', adHtml: '<div class="ad-card" style="padding:12px;background:#7C3AED;color:#fff;font:20px sans-serif">Sponsor ad</div>' } });
  await page.waitForFunction(() => document.getElementById('w-ad').style.display === 'block');
  check(await page.evaluate(() => document.querySelector('#w-ad .ad-card') !== null), 'the ad card is markup');
  check(!(await overlap('w-broadcast', 'w-ad')), 'the ad card does not cover the broadcast');
  if (screenshot) {
    mkdirSync(dirname(screenshot), { recursive: true });
    await page.screenshot({ path: screenshot, omitBackground: true });
  }
  await page.waitForFunction(() => document.getElementById('w-ad').style.display === 'none');

  // Nothing is draggable in a page served to streaming software.
  check(await page.evaluate(() => !document.querySelector('[style*="dashed"]')), 'no drag outline outside the preview');
  check(problems.length === 0, 'no script errors: ' + problems.join('; '));
  console.log('overlay browser check passed' + (screenshot ? `; screenshot ${screenshot}` : ''));
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  if (overlay) console.error(overlay.log());
} finally {
  if (guest) guest.close();
  if (browser) await browser.close();
  if (overlay) overlay.stop();
  service.child.kill('SIGTERM');
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
