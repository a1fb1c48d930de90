// The overlay page over a streaming night: a streaming PC shows it for hours,
// so what it keeps must not grow with the updates it draws. Headless Chromium
// loads it from the running overlay server, which pushes rounds of every
// kind of update (now playing and its votes, accepted requests, broadcasts,
// the guest count, sponsor ads); after a garbage collection the page's DOM
// nodes, event listeners and documents are the same after many rounds as
// after a few, and its script heap stays within a small margin.
// Usage: node overlay-page-memory-check.mjs <jukora-service> <jukora-overlay-server>
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { requireModules, requireBrowser, launchBrowser, startService, signInAndCreateEvent, check, waitUntil, djJoins }
  from './service.mjs';
import { startOverlayServer } from './overlay.mjs';

await requireModules('playwright-core');
const { chromium } = await import('playwright-core');

const [serviceBinary, overlayBinary] = process.argv.slice(2);
if (!serviceBinary || !overlayBinary) {
  console.error('usage: node overlay-page-memory-check.mjs <jukora-service> <jukora-overlay-server>');
  process.exit(2);
}
requireBrowser();

// Rounds before the first measure (the page's caches and compiled code
// settle) and between the two.
const warmUpRounds = 20;
const laterRounds = 120;
// The script heap may differ by what a collection leaves at random.
const heapMarginBytes = 512 * 1024;

const service = await startService(serviceBinary);
const profile = mkdtempSync(join(tmpdir(), 'jukora-overlay-memory-'));
let overlay;
let browser;
let failed = false;
try {
  const eventId = 'overlay-page-memory-check';
  await signInAndCreateEvent(service.base, eventId);
  overlay = await startOverlayServer(overlayBinary, service.base, eventId);
  // Every widget on, short durations so that widgets also hide between updates.
  const initial = await (await fetch(overlay.base)).text();
  const config = JSON.parse(/var config = (\{.*\});\n/.exec(initial)[1]);
  Object.assign(config, {
    showNowPlaying: true, showNowPlayingVotes: true, showRequestAccepted: true, showBroadcast: true,
    showGuestCount: true, showSponsor: true, nowPlayingDuration: 1, requestDuration: 1, broadcastDuration: 1,
    adWidgetDuration: 1,
  });
  overlay.send({ config });

  browser = await launchBrowser(chromium, profile, { viewport: { width: 1280, height: 720 } });
  const page = browser.pages()[0] || await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(`${overlay.base}/`);
  await page.waitForFunction(() => document.getElementById('gc-count').textContent === '0');
  await waitUntil(() => djJoins(service, eventId) >= 1, 'the overlay server to join the live channel');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');

  let round = 0;
  // A round of updates, then a guest count that marks its end: the page has
  // drawn the round once it shows that count.
  const rounds = async (count) => {
    for (let i = 0; i < count; ++i, ++round) {
      const updates = [
        { type: 'nowPlaying', title: `Track ${round}`, artist: `Artist ${round % 17}`, upVotes: round, downVotes: 1 },
        { type: 'nowPlayingVotes', upVotes: round + 1, downVotes: 2 },
        { type: 'requestAccepted', title: `Request ${round}`, artist: 'Someone', guestName: `Guest ${round}` },
        { type: 'broadcast', content: `Shout-out ${round}` },
        { type: 'adShow', adHtml: `<div class="ad-card"><img alt="" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">Ad ${round}</div>` },
      ];
      for (const update of updates) overlay.send({ broadcast: update });
      const mark = 1000 + round;
      overlay.send({ broadcast: { type: 'guestCount', guestCount: mark } });
      await page.waitForFunction((m) => document.getElementById('gc-count').textContent === String(m), mark);
    }
  };
  // What the page keeps once its garbage is collected and its widgets have hidden.
  const kept = async () => {
    await page.waitForTimeout(1500);
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const value = (name) => metrics.find((m) => m.name === name).value;
    return { nodes: value('Nodes'), listeners: value('JSEventListeners'), documents: value('Documents'),
      heap: value('JSHeapUsedSize') };
  };

  await rounds(warmUpRounds);
  const early = await kept();
  await rounds(laterRounds);
  // A card replaced in the last round may still be held by its image's
  // pending load on a busy machine; a leak stays, that goes with a later
  // collection, so the late measure is taken again a few times.
  let late = await kept();
  for (let attempt = 0; attempt < 8 && late.nodes > early.nodes; ++attempt) late = await kept();
  console.log(`after ${warmUpRounds} rounds: ${JSON.stringify(early)}; after ${warmUpRounds + laterRounds}: ${JSON.stringify(late)}`);
  check(late.nodes <= early.nodes, `DOM nodes grew from ${early.nodes} to ${late.nodes}`);
  check(late.listeners <= early.listeners, `event listeners grew from ${early.listeners} to ${late.listeners}`);
  check(late.documents <= early.documents, `documents grew from ${early.documents} to ${late.documents}`);
  check(late.heap <= early.heap + heapMarginBytes, `the script heap grew from ${early.heap} to ${late.heap} bytes`);
  check(problems.length === 0, 'no script errors: ' + problems.join('; '));
  console.log('overlay page memory check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  if (overlay) console.error(overlay.log());
} finally {
  if (browser) await browser.close();
  if (overlay) overlay.stop();
  service.child.kill('SIGTERM');
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
