// Long unbroken words on the pages guests' phones show: the guest page, the
// DJ's public page and the verification page, at 320 and 390 CSS pixels, in
// both languages. Every text the DJ or a guest can type is one word of 60 to
// 500 characters; the page must wrap it (no sideways scrolling, no element
// past the right edge) and still show the whole word. Links on the dark
// pages read at a contrast of at least 4.5:1.
// Usage: node guest-page-width-check.mjs <jukora-service binary> [screenshot.png]
import { requireModules, browserCheckArgs, launchBrowserForContexts, newContext, startService, signInAndCreateEvent, call, check } from './service.mjs';

await requireModules('playwright-core');
const { chromium } = await import('playwright-core');
const { binary, screenshot } = browserCheckArgs('guest-page-width-check.mjs');

const word = (stem, length) => stem.repeat(Math.ceil(length / stem.length)).slice(0, length);
const device = 'width-check-device-01';
const session = 'width-check-session-01';

// What sticks out of the page: its scroll width, and elements shown past the right edge.
function overflow() {
  const width = document.documentElement.clientWidth;
  const wide = [];
  for (const el of document.querySelectorAll('body *')) {
    if (el.closest('[hidden]') || !el.getClientRects().length) continue;
    const box = el.getBoundingClientRect();
    if (box.right > width + 0.5) wide.push(`${el.tagName.toLowerCase()}#${el.id}.${el.className} ${Math.round(box.right)}px`);
  }
  return { width, scrollWidth: document.documentElement.scrollWidth, wide: wide.slice(0, 5) };
}

// The contrast of a link's colour against the first background behind it.
function contrast(selector) {
  const rgb = (text) => (text.match(/[\d.]+/g) || []).map(Number);
  const luminance = ([r, g, b]) => {
    const channel = (v) => { const c = v / 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const link = document.querySelector(selector);
  let back = [255, 255, 255];
  for (let el = link; el; el = el.parentElement) {
    const c = rgb(getComputedStyle(el).backgroundColor);
    if (c.length === 3 || (c.length === 4 && c[3] > 0)) { back = c; break; }
  }
  const [a, b] = [luminance(rgb(getComputedStyle(link).color)), luminance(back)];
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

const service = await startService(binary);
let browser;
let failed = false;
try {
  const eventId = 'width-check';
  const { accessToken: token } = await signInAndCreateEvent(service.base, eventId);
  const long = {
    event: word('Geburtstagsfeier', 200), dj: word('Plattenaufleger', 200), welcome: word('Willkommen', 500),
    title: word('Supercalifragilistic', 200), artist: word('Interpretinnen', 200), name: word('Namenlos', 60),
    message: word('Nachricht', 500), reply: word('Antwort', 500), broadcast: word('Rundruf', 500),
    contestTitle: word('Gewinnspiel', 200), prize: word('Hauptgewinn', 500), description: word('Beschreibung', 2000),
    playing: word('Jetztläuft', 500), library: word('Bibliothekstitel', 200), bio: word('Lebenslauf', 2000),
    website: 'https://example.com/' + word('pfad', 300),
  };
  await call(service.base, 'POST', '/api/events', { djName: long.dj, eventName: long.event, djPin: '1234', id: eventId }, token);
  const { profile } = await call(service.base, 'POST', '/api/dj/profiles', {
    profileName: long.dj, djPin: '1234', bio: long.bio, website: long.website, socials: { instagram: long.name },
  }, token);
  await call(service.base, 'PATCH', `/api/events/${eventId}/preferences`, {
    welcomeMessage: long.welcome, djProfileId: profile.id, messageCooldownSeconds: 0,
  }, token);
  await call(service.base, 'POST', `/api/events/${eventId}/now-playing`, { title: long.playing, artist: long.artist }, token);
  await call(service.base, 'POST', `/api/events/${eventId}/tracks`, { libraryName: 'Main', tracks: [
    { title: long.library, artist: long.artist, source: 'serato', sourceId: '/m/long.mp3' },
  ] }, token);

  // One guest's request, message and contest win, shared by every page
  // below through the guest's stored device and session.
  const guest = { deviceId: device, sessionId: session, guestName: long.name };
  const api = `/api/guest/events/${eventId}`;
  await call(service.base, 'POST', `${api}/requests`, { ...guest, title: long.title, artist: long.artist });
  const { message } = await call(service.base, 'POST', `${api}/messages`, { ...guest, content: long.message });
  await call(service.base, 'POST', `/api/events/${eventId}/messages/${message.id}/reply`, { content: long.reply, sessionId: session }, token);
  await call(service.base, 'POST', `/api/events/${eventId}/broadcast`, { content: long.broadcast }, token);
  const { contest } = await call(service.base, 'POST', '/api/dj/contests', {
    type: 'tombola', title: long.contestTitle, prize: long.prize, description: long.description, emoji: '🎁', eventId,
    notifyAllOnWin: true,
  }, token);
  await call(service.base, 'PATCH', `/api/dj/contests/${contest.id}/activate`, {}, token);
  await call(service.base, 'POST', `${api}/contests/${contest.id}/enter`, guest);
  const { winner } = await call(service.base, 'POST', `/api/dj/contests/${contest.id}/draw`, {}, token);

  browser = await launchBrowserForContexts(chromium);
  const problems = [];
  const shot = (name) => (screenshot ? screenshot.replace(/\.png$/, '') + `-${name}.png` : null);
  for (const width of [320, 390]) {
    for (const locale of ['de-DE', 'en-US']) {
      const context = await newContext(browser, { viewport: { width, height: 800 }, locale });
      await context.addInitScript(([d, s, e]) => {
        if (window !== window.top) return; // the ad's sandboxed frame has no storage
        localStorage.setItem('jukora.deviceId', d);
        localStorage.setItem('jukora.session.' + e, s);
      }, [device, session, eventId]);
      const page = await context.newPage();
      page.on('pageerror', (error) => problems.push(error.message));
      const where = `${width} px, ${locale}`;
      const fits = async (what) => {
        const o = await page.evaluate(overflow);
        check(o.scrollWidth <= o.width && o.wide.length === 0,
          `${what} at ${where} fits its width ${o.width}: scroll width ${o.scrollWidth}, ${o.wide.join(', ')}`);
      };

      await page.goto(`${service.base}/${eventId}`);
      await page.waitForSelector('#requests li');
      await page.waitForSelector('#wins:not([hidden]) a.verify');
      await page.waitForSelector('#contest-winner:not([hidden])');
      await page.waitForFunction((reply) => document.getElementById('conversation').textContent.includes(reply), long.reply);
      await page.fill('#library-search', long.library.slice(0, 40));
      await page.waitForSelector('#library-results button.pick');
      await fits('the guest page');
      // The request list starts where its card's text starts, not indented like a numbered list.
      const indent = await page.evaluate(() => {
        const card = document.getElementById('requests').closest('section');
        const row = document.querySelector('#requests li');
        return row.getBoundingClientRect().left - (card.getBoundingClientRect().left + parseFloat(getComputedStyle(card).paddingLeft));
      });
      check(Math.abs(indent) < 1, `the request list at ${where} starts at its card's text: indented ${indent} px`);
      const body = await page.textContent('body');
      for (const [key, text] of Object.entries(long)) {
        if (['bio', 'website'].includes(key)) continue; // the DJ page's
        check(body.includes(text), `the guest page at ${where} shows the whole ${key}`);
      }
      check(await page.evaluate(contrast, '#wins a.verify') >= 4.5, `the win link reads at ${where}`);
      if (shot(`guest-${width}-${locale}`)) await page.screenshot({ path: shot(`guest-${width}-${locale}`), fullPage: true });

      await page.goto(`${service.base}/dj/${eventId}`);
      await page.waitForSelector('#dj-event:not([hidden])');
      await fits('the DJ page');
      const djBody = await page.textContent('body');
      for (const key of ['dj', 'bio', 'website', 'event']) check(djBody.includes(long[key]), `the DJ page at ${where} shows the whole ${key}`);
      for (const link of ['#dj-website', '#dj-guest-link']) {
        const ratio = await page.evaluate(contrast, link);
        check(ratio >= 4.5, `the DJ page's link ${link} reads at ${where}: contrast ${ratio.toFixed(2)}`);
      }
      if (shot(`dj-${width}-${locale}`)) await page.screenshot({ path: shot(`dj-${width}-${locale}`), fullPage: true });

      await page.goto(winner.verifyUrl);
      await fits('the verification page');
      const verifyBody = await page.textContent('body');
      for (const key of ['name', 'prize', 'contestTitle', 'event']) {
        check(verifyBody.includes(long[key]), `the verification page at ${where} shows the whole ${key}`);
      }
      if (shot(`verify-${width}-${locale}`)) await page.screenshot({ path: shot(`verify-${width}-${locale}`), fullPage: true });
      await context.close();
    }
  }
  check(problems.length === 0, 'the pages reported no errors: ' + problems.join('; '));
  console.log('guest page width check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('--- service log ---\n' + service.log());
} finally {
  if (browser) await browser.close().catch(() => {});
  service.child.kill('SIGTERM');
}
process.exit(failed ? 1 : 0);
