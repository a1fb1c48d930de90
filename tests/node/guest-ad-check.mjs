// Ads in a real browser. Every output of the ad builders (the golden files
// the C++ tests hold the builders to) renders without a script error, shows
// its ad, and keeps every text a text; the outputs of a hostile design carry
// no markup but the template's. On the guest page an active banner is a
// 48-pixel strip at the top, styled inside its frame, and a re-read answered
// with older state does not take it away; a full-screen ad covers the page;
// both go on "ad-hide", the full-screen one also when its time is up. A
// broadcast's ad shows in the conversation.
// Usage: node guest-ad-check.mjs <jukora-service binary> [screenshot.png]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { requireModules, requireBrowser, launchBrowser, startService, signInAndCreateEvent, call, nextEvent, joinDj, waitUntil, check } from './service.mjs';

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

// The designs of the golden files (tests/model/AdHtmlTest.cpp): headline and subtext.
const cocktail = ['Jetzt Cocktail Hour!', '2 Drinks zum Preis von einem – nur bis 23 Uhr'];
const bar = ['Tom & Jerry\'s "Bar" <Happy Hour>', 'Bier für &lt;5 €'];
const neon = ['Neon Night', ''];
const teal = ['Minimal', 'Teal'];
const builderOutputs = [
  ['snippet-interstitial-modern-gradient.html', cocktail],
  ['snippet-banner-elegant-solid.html', bar],
  ['snippet-banner-neon-dark.html', neon],
  ['snippet-interstitial-energetic-dark.html', neon],
  ['overlay-original-neon-dark.html', neon],
  ['overlay-original-minimal-gradient.html', teal],
  ['overlay-themed.html', bar],
  ['preview-interstitial-modern-logo.html', cocktail],
  ['preview-interstitial-elegant-nologo.html', bar],
  ['preview-banner-neon-logo.html', neon],
  ['phone-banner-minimal.html', teal],
  ['phone-banner-neon.html', neon],
];
// The same builders fed a design whose emoji is markup and whose colours
// try to close their attribute (AdHtml.HostileEmojiAndColorsAddNoMarkup).
const hostileEmoji = '<img src=x onerror=alert(1)>';
const hostileOutputs = [
  'hostile-snippet-interstitial.html', 'hostile-snippet-banner.html', 'hostile-overlay-original.html',
  'hostile-overlay-themed.html', 'hostile-preview-interstitial.html', 'hostile-preview-banner.html',
  'hostile-phone-banner.html',
];
// Every element a builder's template has.
const templateTags = ['HTML', 'HEAD', 'BODY', 'META', 'LINK', 'STYLE', 'DIV', 'SPAN', 'svg', 'text'];

// What a document shows: the visible element whose own text is exactly the
// given one, and what is in the markup besides the template's elements.
function inspect(texts) {
  const shown = texts.map((wanted) => [...document.querySelectorAll('body *')].some((e) => {
    if (e.textContent !== wanted || [...e.children].some((c) => c.textContent === wanted)) return false;
    const box = e.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && box.bottom > 0 && box.right > 0 && e.checkVisibility();
  }));
  const elements = [...document.querySelectorAll('*')];
  return {
    shown,
    tags: [...new Set(elements.map((e) => e.tagName))],
    handlers: elements.flatMap((e) => [...e.attributes].filter((a) => a.name.startsWith('on')).map((a) => `${e.tagName} ${a.name}`)),
  };
}

const service = await startService(binary);
const profile = mkdtempSync(join(tmpdir(), 'jukora-ad-check-'));
let browser;
let dj;
let failed = false;
try {
  browser = await launchBrowser(chromium, profile, { viewport: { width: 390, height: 844 } });
  // Font links and the like go nowhere: this check talks to the service only.
  await browser.route((url) => url.hostname !== '127.0.0.1', (route) => route.abort());
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('dialog', (dialog) => { problems.push(`a script opened a ${dialog.type()}`); dialog.dismiss().catch(() => {}); });

  for (const [file, [headline, subtext]] of builderOutputs) {
    await page.setContent(read(file));
    const seen = await page.evaluate(inspect, subtext ? [headline, subtext] : [headline]);
    check(seen.shown[0], `${file}: the headline shows as typed`);
    check(!subtext || seen.shown[1], `${file}: the subtext shows as typed`);
    check(seen.tags.every((t) => templateTags.includes(t)), `${file}: only the template's elements: ${seen.tags}`);
    check(seen.handlers.length === 0, `${file}: no event handlers: ${seen.handlers}`);
    check(problems.length === 0, `${file}: no script errors: ${problems.join('; ')}`);
  }
  for (const file of hostileOutputs) {
    await page.setContent(read(file));
    // (A long emoji may squeeze the headline out of a card; it stays a text.)
    const seen = await page.evaluate(inspect, [hostileEmoji]);
    check(seen.shown[0], `${file}: the hostile emoji shows as text`);
    check((await page.textContent('body')).includes('Jetzt Cocktail Hour!'), `${file}: the headline is there`);
    check(seen.tags.every((t) => templateTags.includes(t)), `${file}: only the template's elements: ${seen.tags}`);
    check(seen.handlers.length === 0, `${file}: no event handlers: ${seen.handlers}`);
    check(problems.length === 0, `${file}: no script ran: ${problems.join('; ')}`);
    if (file !== 'hostile-overlay-themed.html') {
      // The colours that were no #RRGGBB gave way to the defaults.
      const colors = await page.evaluate(() => {
        const headline = [...document.querySelectorAll('body *')].find((e) => e.textContent === 'Jetzt Cocktail Hour!' && e.children.length === 0);
        const backgrounds = [document.body, ...document.querySelectorAll('body *')].map((e) => getComputedStyle(e).backgroundColor);
        return { text: getComputedStyle(headline).color, defaultBackground: backgrounds.includes('rgb(107, 33, 168)') };
      });
      check(colors.text === 'rgb(255, 255, 255)', `${file}: the text colour is the default: ${colors.text}`);
      check(colors.defaultBackground, `${file}: the background is the default solid colour`);
    }
  }

  const eventId = 'guest-ad-check';
  const session = await signInAndCreateEvent(service.base, eventId);
  const token = session.accessToken;
  dj = io(service.base, { path: '/ws/', transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => { dj.once('connect', resolve); dj.once('connect_error', reject); });
  await joinDj(service, dj, eventId, token);

  // The page's state replies (its first load and the re-read after joining
  // the live channel) are read by the service at once but held back from
  // the page, so that they arrive after the ad that follows them.
  const held = [];
  let holding = true;
  await page.route((url) => url.pathname === `/api/guest/events/${eventId}`, async (route) => {
    const response = await route.fetch();
    if (holding) held.push({ route, response });
    else await route.fulfill({ response });
  });

  // The page is in the event's live channel before the first ad goes out.
  const joined = nextEvent(dj, 'guest-count', (n) => n >= 1);
  await page.clock.install();
  await page.goto(`${service.base}/${eventId}`);
  await joined;
  await waitUntil(() => held.length >= 2, 'the page to ask for its state twice');

  // A banner with a gradient, as the app sends it.
  const banner = read('snippet-banner-elegant-solid.html')
    .replace('background-color: #112233;', 'background: linear-gradient(135deg, #7C3AED 0%, #1E1B4B 100%);');
  await call(service.base, 'POST', `/api/events/${eventId}/ads/active`, { html: banner, type: 'banner', durationSeconds: 1 }, token);
  await page.waitForSelector('#ad:not([hidden]) #ad-frame');

  // The held replies, without the ad, come in one after the other; each
  // names itself in the page's title line.
  holding = false;
  for (const [n, { route, response }] of held.entries()) {
    const data = await response.json();
    data.event.event_name = `Node check ${n + 1}`;
    await route.fulfill({ response, json: data });
    await page.waitForFunction((name) => document.getElementById('event-name').textContent === name, `Node check ${n + 1}`);
    check(await page.isVisible('#ad'), `the banner stays after an older state reply (${n + 1})`);
  }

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
  // The page's clock runs past the banner's duration: nothing on the page takes it down.
  await page.clock.runFor(5000);
  check(await page.isVisible('#ad'), 'a banner stays past its duration');
  if (screenshot) await page.screenshot({ path: screenshot });

  const hidden = nextEvent(dj, 'ad-hide');
  await call(service.base, 'DELETE', `/api/events/${eventId}/ads/active`, undefined, token);
  await hidden;
  await page.waitForSelector('#ad', { state: 'hidden' });

  // A full-screen ad covers the page and ends by itself: the page's own
  // timer takes it down when its time is up, and so does the service's
  // "ad-hide". The page's clock stands still from here on and the service's
  // end is an hour away, so nothing ends the card before it is measured,
  // however slow the machine: the page's clock is set just short of the ad's
  // end before it arrives, and then run until the card is gone.
  const hour = 3600;
  // The page's clock runs on while its time is read, so a slow round trip
  // that lands past the time asked for asks again.
  for (let attempt = 1; ; ++attempt) {
    try {
      await page.clock.pauseAt(await page.evaluate(() => Date.now()) + 1000);
      break;
    } catch (error) {
      if (attempt === 10 || !String(error).includes('to the past')) throw error;
    }
  }
  await page.clock.setSystemTime(Date.now() + hour * 1000 - 3000);
  await call(service.base, 'POST', `/api/events/${eventId}/ads/active`,
    { html: read('snippet-interstitial-modern-gradient.html'), type: 'interstitial', durationSeconds: hour }, token);
  await page.waitForSelector('#ad:not([hidden]) #ad-frame');
  const full = await (await page.$('#ad-frame')).boundingBox();
  check(full.x === 0 && full.y === 0 && full.width === 390 && full.height === 844, `the card covers the page: ${JSON.stringify(full)}`);
  check(await page.isVisible('#ad-close'), 'the card has its close button');
  // A second at a time, well short of the channel's ping time-out.
  for (let second = 0; await page.isVisible('#ad'); ++second) {
    if (second === 20) throw new Error('the full-screen ad outlasted its end on the page\'s clock');
    await page.clock.runFor(1000);
  }

  // The service ends one by itself after its time: "ad-hide" with nothing
  // else sent (the page's timers stand still meanwhile).
  const expired = nextEvent(dj, 'ad-hide');
  await call(service.base, 'POST', `/api/events/${eventId}/ads/active`,
    { html: read('snippet-interstitial-modern-gradient.html'), type: 'interstitial', durationSeconds: 1 }, token);
  await expired;
  await page.waitForSelector('#ad', { state: 'hidden' });
  await page.clock.resume();

  // A broadcast with an ad: the guest sees the message with the ad beneath it.
  await call(service.base, 'POST', `/api/events/${eventId}/broadcast`,
    { content: '⚡ Neon Night', ad_html: read('snippet-banner-neon-dark.html') }, token);
  const broadcastFrame = await page.waitForSelector('#conversation li iframe.broadcast-ad');
  check(await broadcastFrame.getAttribute('sandbox') === '', 'the broadcast ad runs in a sandboxed frame');
  const inner = await broadcastFrame.contentFrame();
  await inner.waitForSelector('text=Neon Night');
  const shown = await inner.evaluate(inspect, ['Neon Night']);
  check(shown.shown[0], 'the broadcast ad shows its headline');
  const adBox = await broadcastFrame.boundingBox();
  const itemBox = await (await page.$('#conversation li:has(iframe.broadcast-ad)')).boundingBox();
  check(adBox.height === 48 && adBox.width > 0 && adBox.x >= itemBox.x && adBox.x + adBox.width <= itemBox.x + itemBox.width + 1,
    `the broadcast ad is a 48-pixel strip in its message: ${JSON.stringify(adBox)} in ${JSON.stringify(itemBox)}`);
  check((await page.textContent('#conversation')).includes('Neon Night'), 'the broadcast text shows');
  if (screenshot) {
    await broadcastFrame.scrollIntoViewIfNeeded();
    await page.screenshot({ path: screenshot.replace(/\.png$/, '-broadcast.png') });
  }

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
