// The guest-facing pages speak one language, the browser's choice of German
// and English (German when it names neither): the guest page's own texts,
// the contest, the service's refusals (by their code, with the seconds to
// wait), a fetch that never got an answer, the DJ's public page and the
// verification page, whose times are the viewer's local time. And the
// event's state reaches the guests: taken offline, the page says the event
// is closed for requests, takes nothing in and shows neither the contest nor
// the ad (not even one the DJ starts meanwhile); back online, both return.
// Usage: node guest-page-language-check.mjs <jukora-service binary> [screenshot.png]
import { requireModules, browserCheckArgs, launchBrowserForContexts, newContext, startService, signInAndCreateEvent, call, waitUntil, check } from './service.mjs';

await requireModules('playwright-core');
const { chromium } = await import('playwright-core');
const { binary, screenshot } = browserCheckArgs('guest-page-language-check.mjs');

// The page's own texts per language; none of the other language's may show.
const TEXTS = {
  de: ['Song wünschen', 'Wunsch senden', 'Titel', 'Interpret', 'Dein Name', 'Wünsche', 'Nachricht an den DJ',
    'Nachricht senden', 'Teilnehmen', "Tippe auf 'Teilnehmen' um ins Los zu kommen!"],
  en: ['Request a song', 'Send request', 'Title', 'Artist', 'Your name', 'Requests', 'Message to the DJ',
    'Send message', 'Join', "Tap 'Join' to get into the draw!"],
};
const SAYS = {
  de: {
    closed: 'Dieses Event nimmt gerade keine Wünsche an.', cooldown: /^Bitte warte noch \d+ s bis zur nächsten Nachricht\.$/,
    blocked: 'Bitte wähle einen anderen Namen.', network: 'Keine Verbindung – bitte prüfe dein Netz und versuch es noch einmal.',
    failed: 'Da ist etwas schiefgegangen – bitte versuch es noch einmal.', sent: 'Wunsch gesendet!',
    djLink: 'Song wünschen', live: 'Jetzt live: Wünsche sind offen.', notLive: 'Gerade nicht live.',
    valid: 'Gültiger Gewinn', ticket: 'Deine Ticketnummer: 1', empty: 'Noch keine Wünsche – wünsch dir den ersten Song!',
  },
  en: {
    closed: 'This event is closed for requests right now.', cooldown: /^Please wait \d+ s before your next message\.$/,
    blocked: 'Please choose another name.', network: 'No connection – please check your network and try again.',
    failed: 'Something went wrong – please try again.', sent: 'Request sent!',
    djLink: 'Request a song', live: 'Live now: requests are open.', notLive: 'Not live right now.',
    valid: 'Valid win', ticket: 'Your ticket number: 1', empty: 'No requests yet – request the first song!',
  },
};

const service = await startService(binary);
let browser;
let failed = false;
try {
  const eventId = 'language-check';
  const { accessToken: token } = await signInAndCreateEvent(service.base, eventId);
  const { contest } = await call(service.base, 'POST', '/api/dj/contests', {
    type: 'tombola', title: 'Drink', prize: 'Cocktail', description: '', emoji: '🍹', eventId, notifyAllOnWin: false,
  }, token);
  await call(service.base, 'PATCH', `/api/dj/contests/${contest.id}/activate`, {}, token);
  await call(service.base, 'PATCH', `/api/events/${eventId}/preferences`, {
    eventName: 'Node check', guestMessageCooldownMinutes: 10, startsAt: '2026-05-01T20:00:00Z',
  }, token);
  await call(service.base, 'PATCH', '/api/moderation/settings', { autoBanEnabled: false, requestsPerWindow: 20,
    messagesPerWindow: 20, windowMinutes: 10, banDurationMinutes: 60, nameBlocklist: ['rude'] }, token);
  const showAd = () => call(service.base, 'POST', `/api/events/${eventId}/ads/active`,
    { html: '<p>Bar</p>', type: 'banner', durationSeconds: 8 }, token);
  await showAd();

  browser = await launchBrowserForContexts(chromium);
  const problems = [];
  const shot = (name) => (screenshot ? screenshot.replace(/\.png$/, '') + `-${name}.png` : null);
  // Each browser in a context of its own: its language, its zone, its guest.
  const cases = [
    { locale: 'de-DE', lang: 'de', zone: 'Europe/Berlin' },
    { locale: 'en-US', lang: 'en', zone: 'America/New_York' },
    { locale: 'fr-FR', lang: 'de', zone: 'Asia/Tokyo' }, // neither: German
  ];
  for (const c of cases) {
    const where = `${c.locale} (${c.lang})`;
    const context = await newContext(browser, { locale: c.locale, timezoneId: c.zone, viewport: { width: 390, height: 844 } });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error' && !/status of (400|429|500)|ERR_INTERNET_DISCONNECTED/.test(msg.text())) problems.push(msg.text());
    });
    const status = async (expected) => {
      await page.waitForFunction((want) => {
        const text = document.getElementById('status').textContent;
        return want.startsWith('/') ? new RegExp(want.slice(1, -1)).test(text) : text === want;
      }, expected instanceof RegExp ? String(expected) : expected);
      await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    };
    const say = SAYS[c.lang];

    await page.goto(`${service.base}/${eventId}`);
    await page.waitForSelector('#contest:not([hidden])');
    await page.waitForSelector('#ad:not([hidden])');
    check(await page.getAttribute('html', 'lang') === c.lang, `${where}: the page is in ${c.lang}`);
    const shown = await page.evaluate(() => document.body.innerText + ' ' + [...document.querySelectorAll('input, textarea')]
      .map((e) => e.placeholder).join(' '));
    for (const text of TEXTS[c.lang]) check(shown.includes(text), `${where}: the page shows "${text}"`);
    const other = c.lang === 'de' ? 'en' : 'de';
    for (const text of TEXTS[other]) {
      if (!TEXTS[c.lang].includes(text)) check(!shown.includes(text), `${where}: the page does not show "${text}"`);
    }

    // An empty request list says so; a listed request takes its place.
    if (await page.locator('#requests li').count() === 0) {
      check(await page.isVisible('#requests-empty') && await page.textContent('#requests-empty') === say.empty,
        `${where}: the empty request list says "${say.empty}"`);
    }

    // The service's refusals and a lost connection, in the page's words.
    await page.fill('#name', 'Ann');
    await page.fill('#title', 'Song ' + c.locale);
    await page.click('#send-request');
    await status(say.sent);
    await page.waitForSelector('#requests li');
    check(await page.isHidden('#requests-empty'), `${where}: the empty note goes once a request is listed`);
    await page.fill('#message', 'Hallo');
    await page.click('#send-message');
    await page.waitForFunction(() => document.getElementById('conversation').textContent.includes('Hallo'));
    await page.fill('#message', 'Noch mal');
    await page.click('#send-message');
    await status(say.cooldown);
    await page.fill('#name', 'Rude guest');
    await page.fill('#title', 'Other song');
    await page.click('#send-request');
    await status(say.blocked);
    await page.route('**/requests', (route) => route.abort('internetdisconnected'));
    await page.click('#send-request');
    await status(say.network);
    await page.unroute('**/requests');
    await page.route('**/requests', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"boom"}' }));
    await page.click('#send-request');
    await status(say.failed);
    await page.unroute('**/requests');
    await page.fill('#name', 'Ann');
    await page.click('#contest-enter');
    await page.waitForSelector('#contest-ticket:not([hidden])');
    const ticket = await page.textContent('#contest-ticket');
    check(/\d+$/.test(ticket) && ticket.startsWith(say.ticket.slice(0, -1)), `${where}: the ticket reads "${ticket}"`);
    if (shot(`guest-${c.locale}`)) await page.screenshot({ path: shot(`guest-${c.locale}`), fullPage: true });

    // The DJ's public page.
    const djPage = await context.newPage();
    djPage.on('pageerror', (error) => problems.push(error.message));
    await djPage.goto(`${service.base}/dj/${eventId}`);
    await djPage.waitForSelector('#dj-event:not([hidden])');
    check(await djPage.textContent('#dj-guest-link') === say.djLink, `${where}: the DJ page links "${say.djLink}"`);
    check(await djPage.textContent('#dj-event-state') === say.live, `${where}: the DJ page says the event is live`);
    const start = await djPage.textContent('#dj-event-start');
    const localStart = new Intl.DateTimeFormat('en-GB', { timeZone: c.zone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' })
      .format(new Date('2026-05-01T20:00:00Z'));
    const [hour, minute] = localStart.split(':').map(Number);
    const clock = c.lang === 'de' || c.locale.startsWith('fr') ? `${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}`
      : `${hour % 12 || 12}:${String(minute).padStart(2, '0')}`;
    check(start.includes(clock) && !start.includes('2026-05-01T'), `${where}: the start is local time ${clock}: "${start}"`);
    if (shot(`dj-${c.locale}`)) await djPage.screenshot({ path: shot(`dj-${c.locale}`), fullPage: true });
    await djPage.close();
    await context.close();
  }

  // The verification page in both languages, its draw time in the viewer's zone.
  const { winner } = await call(service.base, 'POST', `/api/dj/contests/${contest.id}/draw`, {}, token);
  for (const c of cases) {
    const context = await newContext(browser, { locale: c.locale, timezoneId: c.zone, viewport: { width: 390, height: 844 } });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(winner.verifyUrl);
    check((await page.textContent('h1')) === SAYS[c.lang].valid, `${c.locale}: the verification page speaks ${c.lang}`);
    const drawn = await page.textContent('time');
    const clock = new Intl.DateTimeFormat('en-GB', { timeZone: c.zone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' })
      .format(new Date(winner.drawnAt));
    const [hour, minute] = clock.split(':').map(Number);
    const wanted = c.lang === 'en' ? `${hour % 12 || 12}:${String(minute).padStart(2, '0')}` : clock;
    check(drawn.includes(wanted) && !/\d{4}-\d\d-\d\dT/.test(drawn), `${c.locale}: drawn at local ${wanted}: "${drawn}"`);
    if (shot(`verify-${c.locale}`)) await page.screenshot({ path: shot(`verify-${c.locale}`), fullPage: true });
    await context.close();
  }

  // Closed for requests: the DJ takes the event offline.
  for (const c of cases.slice(0, 2)) {
    const say = SAYS[c.lang];
    const context = await newContext(browser, { locale: c.locale, viewport: { width: 390, height: 844 } });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    const frames = [];
    page.on('websocket', (ws) => ws.on('framereceived', (f) => frames.push(String(f.payload))));
    await page.goto(`${service.base}/${eventId}`);
    await page.waitForSelector('#contest:not([hidden])');
    await page.waitForSelector('#ad:not([hidden])');
    await page.waitForSelector('#requests li button.vote');
    await call(service.base, 'PATCH', `/api/events/${eventId}/active`, { active: false }, token);
    await page.waitForSelector('#closed:not([hidden])');
    check(await page.textContent('#closed') === say.closed, `${c.locale}: the page says the event is closed`);
    check(await page.isHidden('#contest') && await page.isHidden('#ad'), `${c.locale}: neither contest nor ad shows`);
    for (const control of ['#send-request', '#send-message', '#title', '#library-search', '#requests li button.vote']) {
      check(await page.isDisabled(control), `${c.locale}: ${control} takes nothing while closed`);
    }
    // An ad the DJ starts while the event is closed stays away: the
    // broadcast after it, on the same socket, shows the page has taken the ad
    // in (a broadcast reloads only the conversation).
    const adFrames = frames.filter((f) => f.includes('"ad-show"')).length;
    await showAd();
    await waitUntil(() => frames.filter((f) => f.includes('"ad-show"')).length > adFrames, 'the page to hear the ad');
    await call(service.base, 'POST', `/api/events/${eventId}/broadcast`, { content: 'Closed ' + c.locale }, token);
    await page.waitForFunction((t) => document.getElementById('conversation').textContent.includes(t), 'Closed ' + c.locale);
    check(await page.isHidden('#ad'), `${c.locale}: the ad started while closed stays hidden`);
    if (shot(`closed-${c.locale}`)) await page.screenshot({ path: shot(`closed-${c.locale}`), fullPage: true });

    await call(service.base, 'PATCH', `/api/events/${eventId}/active`, { active: true }, token);
    await page.waitForSelector('#closed', { state: 'hidden' });
    await page.waitForSelector('#contest:not([hidden])');
    await page.waitForSelector('#ad:not([hidden])');
    check(!(await page.isDisabled('#send-request')), `${c.locale}: requests are taken again`);
    await context.close();
  }
  check(problems.length === 0, 'the pages reported no errors: ' + problems.join('; '));
  console.log('guest page language check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('--- service log ---\n' + service.log());
} finally {
  if (browser) await browser.close().catch(() => {});
  service.child.kill('SIGTERM');
}
process.exit(failed ? 1 : 0);
