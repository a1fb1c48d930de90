// How long a check waits for a state before it gives up, and the waits that
// use it. Checks wait for what they expect (a reply, an event, a page
// element), never for a span of time; the deadline only ends a run that will
// never get there. It is the C++ tests' own (tests/common/Waits.h), read
// from there so that the two cannot drift apart: sized for two busy cores.
import { readFileSync } from 'node:fs';

function sharedDeadline() {
  const header = readFileSync(new URL('../common/Waits.h', import.meta.url), 'utf8');
  const match = /\bkGiveUpMs\s*=\s*([\d']+)\s*;/.exec(header);
  if (!match) throw new Error('tests/common/Waits.h defines no kGiveUpMs');
  return Number(match[1].replaceAll("'", ''));
}

export const giveUpMs = sharedDeadline();

// Resolves with the predicate's value once it holds.
export async function waitUntil(predicate, what) {
  const started = Date.now();
  for (;;) {
    const value = predicate();
    if (value) return value;
    if (Date.now() - started > giveUpMs) throw new Error(`gave up after ${giveUpMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// Settles as the promise does; rejects if it has not settled by the deadline.
// `onGiveUp` runs first (to end a child process, say).
export function settles(promise, what, onGiveUp = () => {}) {
  let timer;
  const deadline = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      onGiveUp();
      reject(new Error(`gave up after ${giveUpMs} ms waiting for ${what}`));
    }, giveUpMs);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// Resolves with the arguments of the first `name` the emitter sends that
// passes the test (socket.io's and ws's sockets, a child's line reader).
export function nextEmission(emitter, name, test, what) {
  let handler;
  const seen = new Promise((resolve) => {
    handler = (...args) => {
      if (test(...args)) resolve(args);
    };
    emitter.on(name, handler);
  });
  return settles(seen, what).finally(() => emitter.off(name, handler));
}

// Browser contexts give up at the same deadline: Playwright's own default
// (30 s) is a budget a loaded machine overruns.
export function waitLikeTheTests(context) {
  context.setDefaultTimeout(giveUpMs);
  return context;
}
