// Ads in a real browser. The builders' output (the golden files the C++
// tests hold the builders to) keeps every text a text. On the guest page an
// active banner is a 48-pixel strip at the top, styled inside its frame; a
// full-screen ad covers the page; both go on "ad-hide", the full-screen one
// also when its time is up.
// Usage: node guest-ad-check.mjs <jukora-service binary> [screenshot.png]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { requireModules, requireBrowser, launchBrowser, startService, signInAndCreateEvent, call, nextEvent, joinDj, check } from './service.mjs';

await requireModules('socket.io-client', 'playwright-core');
const { io } = await import('socket.io-client');
const { chromium } = await import('playwright-core');

const binary = process.argv[2];
const screenshot = process.argv[3];
if (!binary) {
  console.error('usage: node guest-ad-check.mjs <jukora-service> [screenshot.png]');
  process.exit(2);
}
requireBrowser();

const golden = join(dirname(fileURLToPath(import.meta.url)), '..', 'model', 'golden', 'ads');
const read = (name) => readFileSync(join(golden, name), 'utf8');

const service = await startService(binary);
const profile = mkdtempSync(join(tmpdir(), 'jukora-ad-check-'));
let browser;
let dj;
let failed = false;
try {
  browser = await launchBrowser(chromium, profile, { viewport: { width: 390, height: 844 } });
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));

  // The builders: the headline reads back as typed, and the markup is only
  // the template's own.
  const builders = [
    ['snippet-banner-elegant-solid.html', 'Tom & Jerry\'s "Bar" <Happy Hour>', 'Bier für &lt;5 €', 5],
    ['snippet-interstitial-modern-gradient.html', 'Jetzt Cocktail Hour!', '2 Drinks zum Preis von einem – nur bis 23 Uhr', 4],
    ['overlay-themed.html', 'Tom & Jerry\'s "Bar" <Happy Hour>', 'Bier für &lt;5 €', 5],
  ];
  for (const [file, headline, subtext, elements] of builders) {
    await page.setContent(read(file));
    const texts = await page.evaluate(() => [...document.querySelectorAll('body div, body span')].map((e) => e.textContent));
    check(texts.includes(headline), `${file}: the headline reads back as typed`);
    check(texts.includes(subtext), `${file}: the subtext reads back as typed`);
    const count = await page.evaluate(() => document.querySelectorAll('body *').length);
    check(count === elements, `${file}: ${count} elements, as the template has`);
  }

  const eventId = 'guest-ad-check';
  const session = await signInAndCreateEvent(service.base, eventId);
  const token = session.accessToken;
  dj = io(service.base, { path: '/ws/', transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => { dj.once('connect', resolve); dj.once('connect_error', reject); });
  await joinDj(service, dj, eventId);

  // The page is in the event's live channel before the first ad goes out.
  // Its time runs from before the page loads, which takes long on a loaded machine.
  const joined = nextEvent(dj, 'guest-count', (n) => n >= 1, 90000);
  await page.goto(`${service.base}/${eventId}`);
  await page.waitForFunction(() => document.getElementById('event-name').textContent === 'Node check');
  await joined;

  // A banner with a gradient, as the app sends it.
  const banner = read('snippet-banner-elegant-solid.html')
    .replace('background-color: #112233;', 'background: linear-gradient(135deg, #7C3AED 0%, #1E1B4B 100%);');
  await call(service.base, 'POST', `/api/events/${eventId}/ads/active`, { html: banner, type: 'banner', durationSeconds: 1 }, token);
  await page.waitForSelector('#ad:not([hidden]) #ad-frame');
  const frameHandle = await page.$('#ad-frame');
  const frame = await frameHandle.contentFrame();
  await frame.waitForSelector('div');
  const box = await frameHandle.boundingBox();
  check(box.y === 0 && box.height === 48 && box.width === 390, `the banner is a 48-pixel strip at the top: ${JSON.stringify(box)}`);
  const style = await frame.evaluate(() => {
    const strip = document.querySelector('body > div');
    const s = getComputedStyle(strip);
    return { image: s.backgroundImage, height: strip.getBoundingClientRect().height };
  });
  check(style.image.startsWith('linear-gradient'), `the banner's own style applies: ${style.image}`);
  check(style.height === 48, `the banner inside its frame is 48 pixels high: ${style.height}`);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  check(await page.isVisible('#ad'), 'a banner stays past its duration');
  if (screenshot) await page.screenshot({ path: screenshot });

  const hidden = nextEvent(dj, 'ad-hide');
  await call(service.base, 'DELETE', `/api/events/${eventId}/ads/active`, undefined, token);
  await hidden;
  await page.waitForSelector('#ad', { state: 'hidden' });

  // A full-screen ad covers the page and ends by itself. It lasts long
  // enough to be measured while it shows, also on a loaded machine.
  const expired = nextEvent(dj, 'ad-hide');
  await call(service.base, 'POST', `/api/events/${eventId}/ads/active`,
    { html: read('snippet-interstitial-modern-gradient.html'), type: 'interstitial', durationSeconds: 8 }, token);
  await page.waitForSelector('#ad:not([hidden]) #ad-frame');
  const full = await (await page.$('#ad-frame')).boundingBox();
  check(full.x === 0 && full.y === 0 && full.width === 390 && full.height === 844, `the card covers the page: ${JSON.stringify(full)}`);
  check(await page.isVisible('#ad-close'), 'the card has its close button');
  await expired;
  await page.waitForSelector('#ad', { state: 'hidden', timeout: 20000 });

  check(problems.length === 0, 'the page reported no errors: ' + problems.join('; '));
  console.log('guest ad check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('--- service log ---\n' + service.log());
} finally {
  if (browser) await browser.close().catch(() => {});
  if (dj) dj.close();
  service.child.kill('SIGTERM');
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
