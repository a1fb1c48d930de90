// Starts jukora-service on a free loopback port for a check and talks to it.
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { spawnTied } from './children.mjs';
import { giveUpMs, nextEmission, settles, waitLikeTheTests, waitUntil } from './waits.mjs';

export { giveUpMs, waitUntil };

export const SKIP = 77;

// Exits with the skip code when `npm ci` has not been run in tests/node.
export async function requireModules(...names) {
  const require = createRequire(import.meta.url);
  for (const name of names) {
    try {
      require.resolve(name);
    } catch {
      console.log(`node module ${name} is missing (run npm ci in tests/node); skipping`);
      process.exit(SKIP);
    }
  }
}

// Debian's Chromium, headless, with its own profile folder; exits with the
// skip code when it is not installed. Its waits (its start, pages, selectors,
// functions) give up at the tests' deadline.
export const browserPath = '/usr/bin/chromium';
export function requireBrowser() {
  if (!existsSync(browserPath)) {
    console.log(`${browserPath} is missing; skipping`);
    process.exit(SKIP);
  }
}
const browserOptions = {
  executablePath: browserPath,
  headless: true,
  timeout: giveUpMs,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
};
// One browser context with its profile folder.
export async function launchBrowser(chromium, profile, options = {}) {
  return waitLikeTheTests(await chromium.launchPersistentContext(profile, { ...browserOptions, ...options }));
}
// A browser for several contexts of their own (newContext).
export function launchBrowserForContexts(chromium) {
  return chromium.launch(browserOptions);
}
export async function newContext(browser, options = {}) {
  return waitLikeTheTests(await browser.newContext(options));
}

// The check's arguments: the service binary and an optional screenshot path.
// Exits with 2 without a binary, and with the skip code without a browser.
export function browserCheckArgs(script) {
  const [binary, screenshot] = process.argv.slice(2);
  if (!binary) {
    console.error(`usage: node ${script} <jukora-service> [screenshot.png]`);
    process.exit(2);
  }
  requireBrowser();
  return { binary, screenshot, browserPath };
}

export function startService(binary, extraArgs = []) {
  const child = spawnTied(binary, ['--port', '0', '--data-dir', ':memory:', '--dev', ...extraArgs], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const ready = new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /\[Service\] ready on (http:\/\/\S+)/.exec(output);
      if (match) resolve({ base: match[1], child, log: () => output });
    });
    child.on('exit', (code) => reject(new Error(`service exited with ${code}`)));
  });
  child.stderr.on('data', (chunk) => { output += chunk; });
  return settles(ready, 'the service to start', () => child.kill('SIGKILL')).catch((error) => {
    throw new Error(`${error.message}:\n${output}`);
  });
}

export async function call(base, method, path, body, token) {
  const headers = {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = 'Bearer ' + token;
  const response = await fetch(base + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  let json = {};
  try { json = JSON.parse(text); } catch { /* not JSON */ }
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return json;
}

export async function signInAndCreateEvent(base, eventId) {
  const email = 'dj@example.com';
  await call(base, 'POST', '/api/auth/otp/send', { email });
  const { code } = await call(base, 'GET', '/api/dev/otp?email=' + encodeURIComponent(email));
  const session = await call(base, 'POST', '/api/auth/otp/verify', { email, code });
  await call(base, 'POST', '/api/events', { djName: 'DJ Node', eventName: 'Node check', djPin: '1234', id: eventId },
    session.accessToken);
  return session;
}

// How many joins of the event's DJ room the service has read, by its log.
export function djJoins(service, eventId) {
  return service.log().split(`DJ console joined event ${eventId}\n`).length - 1;
}

// Joins the DJ room with the owner's access token (the room is the owner's)
// and resolves once the service has read the join: it travels on its own
// connection, and a check that acted sooner could miss what the room is sent.
export async function joinDj(service, socket, eventId, token) {
  const before = djJoins(service, eventId);
  socket.emit('join-dj', { eventId, token });
  await waitUntil(() => djJoins(service, eventId) > before, `the service to read the join of ${eventId}`);
}

// Resolves with the first payload of the event that passes the test.
export async function nextEvent(socket, name, test = () => true) {
  const [payload] = await nextEmission(socket, name, test, `"${name}"`);
  return payload;
}

export function check(condition, message) {
  if (!condition) throw new Error('check failed: ' + message);
}

// Runs in the page (page.evaluate): every shown button whose text reads under
// 4.5:1 against its own fill (or, without one, the first fill behind it), as
// "#id 'text' 2.15:1".
export function unreadableButtons() {
  const rgb = (text) => (text.match(/[\d.]+/g) || []).map(Number);
  const luminance = ([r, g, b]) => {
    const channel = (v) => { const c = v / 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const found = [];
  for (const button of document.querySelectorAll('button')) {
    if (button.closest('[hidden]') || !button.getClientRects().length || !button.textContent.trim()) continue;
    let back = [255, 255, 255];
    for (let el = button; el; el = el.parentElement) {
      const c = rgb(getComputedStyle(el).backgroundColor);
      if (c.length === 3 || (c.length === 4 && c[3] > 0)) { back = c; break; }
    }
    const [a, b] = [luminance(rgb(getComputedStyle(button).color)), luminance(back)];
    const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    if (ratio < 4.5) found.push(`#${button.id}.${button.className} '${button.textContent.trim()}' ${ratio.toFixed(2)}:1`);
  }
  return found;
}
