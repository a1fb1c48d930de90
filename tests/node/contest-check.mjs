// Contests end to end in a real browser against a seeded service: two
// guests enter a designed tombola, the DJ (a Socket.IO peer) follows the
// entries, draws and announces; the winner's page shows the win and the
// link to the verification page, where the prize is redeemed with the DJ
// PIN; a quiz keeps its answer order across reloads and goes to the earliest
// right answer; a new round opens entering again; a guest without a name is
// asked for it before the entry is sent.
// Usage: node contest-check.mjs <jukora-service binary> [screenshot.png]
import { requireModules, browserCheckArgs, launchBrowserForContexts, newContext, startService, signInAndCreateEvent, call,
  nextEvent, joinDj, check, unreadableButtons } from './service.mjs';

await requireModules('socket.io-client', 'playwright-core');
const { io } = await import('socket.io-client');
const { chromium } = await import('playwright-core');

const { binary, screenshot } = browserCheckArgs('contest-check.mjs');

const service = await startService(binary, ['--random-seed', '20261214']);
let browser;
let dj;
let failed = false;
try {
  const eventId = 'contest-check';
  const { accessToken: token } = await signInAndCreateEvent(service.base, eventId);
  dj = io(service.base, { path: '/ws/', transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => { dj.once('connect', resolve); dj.once('connect_error', reject); });
  await joinDj(service, dj, eventId, token);

  const create = async (body) => {
    const { contest } = await call(service.base, 'POST', '/api/dj/contests', {
      title: 'Drink gratis', prize: '1x Cocktail', description: 'Nur heute', emoji: '🍹', eventId,
      notifyAllOnWin: false, ...body,
    }, token);
    await call(service.base, 'PATCH', `/api/dj/contests/${contest.id}/activate`, {}, token);
    return contest.id;
  };
  const djContest = async (id) => (await call(service.base, 'GET', '/api/dj/contests', undefined, token))
    .contests.find((c) => c.id === id);

  browser = await launchBrowserForContexts(chromium);
  const problems = [];
  // Each guest in a browser context of its own: own device and session.
  const guest = async (name) => {
    const context = await newContext(browser, { locale: 'de-DE' });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error' && !/status of (401|409)/.test(msg.text())) problems.push(msg.text());
    });
    await page.goto(`${service.base}/${eventId}`);
    await page.waitForFunction(() => document.getElementById('event-name').textContent === 'Node check');
    await page.fill('#name', name);
    return page;
  };

  // A tombola with a solid background.
  const tombola = await create({ type: 'tombola' });
  await call(service.base, 'PATCH', `/api/dj/contests/${tombola}/design`, {
    backgroundStyle: { type: 'solidColor', value: '#123456' }, fontPreset: 'elegant', textColor: '#FFEEDD',
    accentColor: '#22AA44',
  }, token);
  const anna = await guest('Anna');
  const ben = await guest('<i>Ben</i>');
  await anna.waitForSelector('#contest:not([hidden])');
  const look = await anna.evaluate(() => {
    const s = getComputedStyle(document.getElementById('contest'));
    return { background: s.backgroundColor, color: s.color, font: s.fontFamily,
      button: getComputedStyle(document.getElementById('contest-enter')).backgroundColor,
      rule: document.getElementById('contest-rule').textContent };
  });
  check(look.background === 'rgb(18, 52, 86)', 'the contest has the design\'s background: ' + look.background);
  check(look.color === 'rgb(255, 238, 221)' && look.button === 'rgb(34, 170, 68)', 'text and accent colours apply');
  check(look.font.includes('Georgia'), 'the font preset applies');
  check(look.rule === "Tippe auf 'Teilnehmen' um ins Los zu kommen!", 'guests read the type\'s rule');
  // Every button reads at 4.5:1, the contest's on the DJ's accent too.
  let unreadable = await anna.evaluate(unreadableButtons);
  check(unreadable.length === 0, 'buttons read on a green accent: ' + unreadable.join(', '));

  let entry = nextEvent(dj, 'contest-entry');
  await anna.click('#contest-enter');
  check((await entry).count === 1, 'the DJ hears of the first entry');
  entry = nextEvent(dj, 'contest-entry');
  await ben.click('#contest-enter');
  check((await entry).count === 2, 'then of the second');
  await anna.waitForFunction(() => document.getElementById('contest-ticket').textContent.endsWith(' 1'));
  await ben.waitForFunction(() => document.getElementById('contest-ticket').textContent.endsWith(' 2'));
  check(await anna.isHidden('#contest-enter'), 'an entered guest cannot enter twice');

  // The draw: only the winner's page shows the win.
  const { winner } = await call(service.base, 'POST', `/api/dj/contests/${tombola}/draw`, {}, token);
  const [winPage, otherPage] = winner.guestName === 'Anna' ? [anna, ben] : [ben, anna];
  await winPage.waitForSelector('#wins:not([hidden]) a.verify');
  const link = await winPage.getAttribute('#wins a.verify', 'href');
  check(link === winner.verifyUrl, 'the winner\'s page links to the verification page');
  await otherPage.reload();
  await otherPage.waitForSelector('#contest:not([hidden])');
  check(await otherPage.isHidden('#wins') && await otherPage.isHidden('#contest-winner'),
    'the other guest sees no win and no winner');
  check(await otherPage.locator('a.verify').count() === 0, 'nor anyone\'s verification link');

  // The announcement, as the app sends it, shows as text.
  await call(service.base, 'POST', `/api/events/${eventId}/broadcast`,
    { content: `🎉 Gewinner: ${winner.guestName}! Bitte an der Bar melden. Preis: 1x Cocktail` }, token);
  await anna.waitForFunction(() => document.getElementById('conversation').textContent.includes('Gewinner:'));
  await ben.waitForFunction(() => document.getElementById('conversation').textContent.includes('Gewinner:'));
  check(await anna.locator('#conversation i').count() === 0, 'a name made of markup shows as text');

  // The bar redeems the prize with the DJ PIN; the DJ's list follows.
  const bar = await (await newContext(browser)).newPage();
  await bar.goto(link);
  check(await bar.getAttribute('#status', 'data-redeemed') === 'false', 'the prize is not redeemed yet');
  await bar.fill('input[name=pin]', '0000');
  await bar.click('button[type=submit]');
  await bar.waitForSelector('#notice');
  check(await bar.getAttribute('#status', 'data-redeemed') === 'false', 'a wrong PIN redeems nothing');
  const redeemed = nextEvent(dj, 'contest-winner');
  await bar.fill('input[name=pin]', '1234');
  await bar.click('button[type=submit]');
  await bar.waitForSelector('#status[data-redeemed=true]');
  await redeemed;
  check((await djContest(tombola)).winner.redeemed === true, 'the DJ\'s list reads the prize as redeemed');
  await bar.goto(link);
  check(await bar.locator('form').count() === 0, 'a redeemed prize cannot be redeemed again');

  // A new round with everyone told: entering opens again, the win stays.
  await call(service.base, 'PATCH', `/api/dj/contests/${tombola}/meta`, { notifyAllOnWin: true }, token);
  await call(service.base, 'POST', `/api/dj/contests/${tombola}/reset`, {}, token);
  await anna.waitForSelector('#contest-enter:not([hidden])');
  await winPage.reload();
  await winPage.waitForSelector('#wins:not([hidden])');
  entry = nextEvent(dj, 'contest-entry');
  await otherPage.click('#contest-enter');
  await entry;
  const second = (await call(service.base, 'POST', `/api/dj/contests/${tombola}/draw`, {}, token)).winner;
  for (const page of [anna, ben]) {
    await page.waitForFunction((name) => document.getElementById('contest-winner').textContent.endsWith(name),
      second.guestName);
  }
  check(await winPage.locator('#contest-winner i').count() === 0, 'the announced name shows as text');

  // A quiz: the buttons keep their order, the earliest right answer wins.
  const quiz = await create({ type: 'trivia', title: 'Wer sang es?', triviaQuestion: 'Wer sang es?',
    triviaAnswer: 'Lina', triviaWrongAnswer1: 'Mara', triviaWrongAnswer2: 'Ola' });
  await anna.reload();
  await anna.waitForSelector('#contest-options button');
  const order = await anna.locator('#contest-options button').allTextContents();
  unreadable = await anna.evaluate(unreadableButtons);
  check(unreadable.length === 0, 'buttons read on the default design\'s accent: ' + unreadable.join(', '));
  check(order.length === 3 && order.includes('Lina'), 'the quiz shows one button per answer');
  for (let i = 0; i < 3; ++i) {
    await ben.reload();
    await ben.waitForSelector('#contest-options button');
    check(JSON.stringify(await ben.locator('#contest-options button').allTextContents()) === JSON.stringify(order),
      'the answers keep their order');
  }
  entry = nextEvent(dj, 'contest-entry');
  await ben.click('#contest-options button:text-is("Lina")');
  await entry;
  entry = nextEvent(dj, 'contest-entry');
  await anna.click('#contest-options button:text-is("Lina")');
  await entry;

  // A guest who gave no name is asked for it in the contest, before anything
  // is sent; the name typed there enters them and is the page's one name.
  const cleo = await guest('');
  await cleo.waitForSelector('#contest-options button');
  // The DJ's name sits as close above the first section as the sections sit to each other.
  const spacing = await cleo.evaluate(() => {
    const shown = [...document.querySelectorAll('main > section')].filter((s) => !s.hidden);
    const dj = document.getElementById('dj-name').getBoundingClientRect();
    const [first, second] = shown.map((s) => s.getBoundingClientRect());
    return { underName: first.top - dj.bottom, between: second.top - first.bottom };
  });
  check(spacing.underName <= spacing.between + 1,
    `no gap under the DJ's name: ${spacing.underName} px there, ${spacing.between} px between sections`);

  let sent = 0;
  cleo.on('request', (request) => { if (request.url().endsWith('/enter')) ++sent; });
  await cleo.click('#contest-options button:text-is("Lina")');
  await cleo.waitForSelector('#contest-refusal:not([hidden])');
  check(sent === 0, 'an entry without a name is not sent');
  check(await cleo.textContent('#contest-refusal') === 'Bitte gib deinen Namen ein, um mitzumachen.',
    'the contest asks for the name: ' + await cleo.textContent('#contest-refusal'));
  check(await cleo.isVisible('#contest-name') && await cleo.evaluate(() => document.activeElement.id) === 'contest-name',
    'the name field in the contest is shown and has the focus');
  entry = nextEvent(dj, 'contest-entry');
  await cleo.fill('#contest-name', 'Cleo');
  await cleo.click('#contest-options button:text-is("Lina")');
  check((await entry).count === 3 && sent === 1, 'with the name typed there the guest is entered');
  await cleo.waitForSelector('#contest-ticket:not([hidden])');
  check(await cleo.inputValue('#name') === 'Cleo' && await cleo.isHidden('#contest-name'),
    'the request form has the same name; an entered guest is not asked again');

  const quizWinner = (await call(service.base, 'POST', `/api/dj/contests/${quiz}/draw`, {}, token)).winner;
  check(quizWinner.guestName === '<i>Ben</i>', 'the earliest right answer wins the quiz');

  check(problems.length === 0, 'the pages reported no errors: ' + problems.join('; '));
  if (screenshot) await ben.screenshot({ path: screenshot, fullPage: true });
  console.log('contest check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('--- service log ---\n' + service.log());
} finally {
  if (browser) await browser.close().catch(() => {});
  if (dj) dj.close();
  service.child.kill('SIGTERM');
}
process.exit(failed ? 1 : 0);
