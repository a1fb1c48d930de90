// The web console page in a real browser, opened at the address the app's
// button hands to the browser: it shows the DJ's e-mail and the event's name,
// and its address no longer carries the session fragment.
// Usage: node web-console-check.mjs <address> <e-mail> <event name> [screenshot.png]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { requireModules, requireBrowser, launchBrowser, check } from './service.mjs';

await requireModules('playwright-core');
const { chromium } = await import('playwright-core');

const [address, email, eventName, screenshot] = process.argv.slice(2);
if (!address || !email || !eventName) {
  console.error('usage: node web-console-check.mjs <address> <e-mail> <event name> [screenshot.png]');
  process.exit(2);
}
requireBrowser();

const profile = mkdtempSync(join(tmpdir(), 'jukora-console-check-'));
let browser;
let failed = false;
try {
  browser = await launchBrowser(chromium, profile);
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (msg) => { if (msg.type() === 'error') problems.push(msg.text()); });
  await page.goto(address);
  await page.waitForFunction((mail) => document.getElementById('dj-email').textContent === mail, email);
  await page.waitForFunction((name) => document.getElementById('event-name').textContent === name, eventName);
  check(!page.url().includes('#'), `the address still carries the fragment: ${page.url()}`);
  check(!page.url().includes('jkAccess'), 'the token is still in the address');
  const shown = await page.evaluate(() => location.hash);
  check(shown === '', `location.hash is "${shown}"`);
  check(problems.length === 0, `page errors: ${problems.join('; ')}`);
  if (screenshot)
    await page.screenshot({ path: screenshot, fullPage: true });
  console.log('web console page: e-mail, event name, fragment removed');
} catch (error) {
  console.error(error.message || error);
  failed = true;
} finally {
  if (browser)
    await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
