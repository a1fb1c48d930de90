// Our live-channel client against the real socket.io 4 server: open packet,
// namespace connect and acknowledgement, join, ping/pong, every pushed event,
// a server-side disconnect, a link that goes silent (ping timeout) and the
// client's own leave with close code 1000.
// Usage: node live-channel-conformance.mjs <live_conformance_client binary>
// Exits 77 (skipped) when the npm packages are not installed.
import http from 'node:http';
import net from 'node:net';
import readline from 'node:readline';
import { isDeepStrictEqual } from 'node:util';
import { spawnTied } from './children.mjs';
import { waitUntil } from './waits.mjs';

let Server;
try {
  ({ Server } = await import('socket.io'));
} catch {
  console.log('socket.io is not installed (run npm ci in tests/node): check skipped');
  process.exit(77);
}

const clientBinary = process.argv[2];
if (!clientBinary) {
  console.error('usage: node live-channel-conformance.mjs <live_conformance_client>');
  process.exit(2);
}

// Both sides wait long for the other: a loaded machine may not run the
// client (or the server) within a second. The client's floors for short
// values are checked on their own in the unit tests.
const PING_INTERVAL = 300;
const PING_TIMEOUT = 2500;
// The client gives the server at least 1 s for each of the two.
const CLIENT_DEADLINE = Math.max(1000, PING_INTERVAL) + Math.max(1000, PING_TIMEOUT);
// How late a busy machine may run the client's deadline: far less than a
// client that ignored the server's values (25 s and 20 s by default) would be.
const SCHEDULING_SLACK = 3000;
// An id that a client pasting text into JSON would break.
const EVENT_ID = 'ev"1\\},{"x":1}-ü';

function check(condition, what) {
  if (!condition) throw new Error(`check failed: ${what}`);
  console.log(`ok - ${what}`);
}

function sameValue(actual, expected, what) {
  if (!isDeepStrictEqual(actual, expected)) {
    throw new Error(`check failed: ${what}\n  expected ${JSON.stringify(expected)}\n  actual   ${JSON.stringify(actual)}`);
  }
  console.log(`ok - ${what}`);
}

// A TCP relay between the client and the server that can go silent: a frozen
// link forwards nothing in either direction and keeps both sockets open, like
// a network that dropped off without a word.
class Relay {
  constructor(targetPort) {
    this.targetPort = targetPort;
    this.links = [];
    this.server = net.createServer((downstream) => this.accept(downstream));
  }

  listen() {
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () => resolve(this.server.address().port)));
  }

  accept(downstream) {
    const upstream = net.connect(this.targetPort, '127.0.0.1');
    const link = { downstream, upstream, frozen: false };
    this.links.push(link);
    downstream.on('data', (chunk) => { if (!link.frozen) upstream.write(chunk); });
    upstream.on('data', (chunk) => {
      if (link.frozen) return;
      downstream.write(chunk);
      this.lastForwardedAt = Date.now();
    });
    downstream.on('close', () => upstream.destroy());
    upstream.on('close', () => { if (!link.frozen) downstream.destroy(); });
    downstream.on('error', () => {});
    upstream.on('error', () => {});
  }

  freezeAll() {
    for (const link of this.links) link.frozen = true;
  }

  close() {
    for (const link of this.links) {
      link.downstream.destroy();
      link.upstream.destroy();
    }
    this.server.close();
  }
}

const httpServer = http.createServer();
const io = new Server(httpServer, {
  path: '/ws/',
  transports: ['websocket'],
  pingInterval: PING_INTERVAL,
  pingTimeout: PING_TIMEOUT,
});

const connections = [];      // server-side sockets, in order
const joins = [];            // { socket, payload }
const otherClientEvents = []; // anything the client emits besides join-dj
const engineErrors = [];
const wsCloses = [];         // close codes of the raw WebSockets, in order

io.engine.on('connection', (conn) => {
  let heartbeats = 0;
  conn.on('heartbeat', () => { heartbeats += 1; });
  conn.heartbeats = () => heartbeats;
  conn.on('error', (error) => engineErrors.push(String(error)));
  conn.transport.socket.once('close', (code) => wsCloses.push(code));
});

io.on('connection', (socket) => {
  const entry = { socket, disconnectReason: null };
  connections.push(entry);
  socket.on('disconnect', (reason) => { entry.disconnectReason = reason; });
  socket.onAny((name, ...args) => {
    if (name === 'join-dj') joins.push({ socket, payload: args[0], argCount: args.length });
    else otherClientEvents.push(name);
  });
});

await new Promise((resolve) => httpServer.listen(0, '127.0.0.1', resolve));
const relay = new Relay(httpServer.address().port);
const relayPort = await relay.listen();

// The client under test, speaking JSON lines.
const lines = [];
const client = spawnTied(clientBinary, [`http://127.0.0.1:${relayPort}`, EVENT_ID], { stdio: ['pipe', 'pipe', 'inherit'] });
let clientExit = null;
client.on('exit', (code, signal) => { clientExit = { code, signal }; });
readline.createInterface({ input: client.stdout }).on('line', (line) => {
  try {
    lines.push(JSON.parse(line));
  } catch {
    lines.push({ type: 'garbage', line });
  }
});
const states = () => lines.filter((l) => l.type === 'state');
const events = () => lines.filter((l) => l.type === 'event');
const lastState = () => states().at(-1)?.state;

let failed = false;
try {
  // 1. Open, namespace connect, acknowledgement and join.
  await waitUntil(() => joins.length >= 1, 'the first join-dj');
  sameValue(joins[0].payload, { eventId: EVENT_ID }, 'join-dj carries exactly the event id, escaped as JSON');
  check(joins[0].argCount === 1, 'join-dj has one argument and asks for no acknowledgement');
  const first = connections[0].socket;
  check(first.handshake.query.EIO === '4' && first.handshake.query.transport === 'websocket', 'the URL asks for EIO=4 over websocket');
  check(first.handshake.url.startsWith('/ws/?'), 'the client connects on the "/ws/" path');
  sameValue(first.handshake.auth, {}, 'the namespace connect carries no auth payload');
  check(first.handshake.headers.authorization === undefined, 'no credential travels on the channel');
  await waitUntil(() => lastState() === 'connected', 'the client to report connected');
  sameValue(states().map((s) => s.state), ['connecting', 'connected'], 'states: connecting, then connected');

  // 2. The heartbeat: server pings, client pongs, the link stays up.
  const conn = first.conn;
  await waitUntil(() => conn.heartbeats() >= 3, 'three pongs');
  check(first.connected, 'the connection survives several heartbeats');

  // 3. Every event the service pushes, decoded into its typed value.
  const requestWire = {
    id: 11, track_id: 7, title: 'Around the World', artist: 'Daft Punk', bpm: 121.5, key_notation: '8A',
    vote_count: 4, status: 'confirmed', created_at: '2024-05-01T20:00:00Z', confirmed_at: '2024-05-01T20:05:00Z',
    guest_name: 'Zoë', extra_key: 'ignored',
  };
  const requestTyped = {
    id: 11, trackId: 7, title: 'Around the World', artist: 'Daft Punk', bpm: 121.5, keyNotation: '8A',
    voteCount: 4, status: 'confirmed', createdAt: '2024-05-01T20:00:00Z', guestName: 'Zoë',
    confirmedAt: '2024-05-01T20:05:00Z',
  };
  const minimalWire = { id: 12, title: 'Song', artist: '', status: 'pending', created_at: 'c' };
  const minimalTyped = {
    id: 12, trackId: 0, title: 'Song', artist: '', bpm: 0, keyNotation: '', voteCount: 0, status: 'pending',
    createdAt: 'c', guestName: '',
  };
  const messageWire = { id: 3, content: 'Hallo DJ', is_read: 0, created_at: 'm', session_id: 's', message_type: 'track_vote' };
  const messageTyped = {
    id: 3, content: 'Hallo DJ', isRead: false, createdAt: 'm', guestName: '', sessionId: 's', deviceId: '',
    isDjReply: false, messageType: 'track_vote',
  };
  const pushes = [
    ['requests-updated', [{ requests: [requestWire, minimalWire] }], [requestTyped, minimalTyped]],
    ['new-request', [{ requests: [minimalWire], eventId: 'x' }], [minimalTyped]],
    ['new-message', [{ messages: [messageWire] }], [messageTyped]],
    ['guest-count', ['12'], undefined],          // a text: not a count
    ['requests-updated', [{ requests: [{ id: 'bad' }] }], undefined], // one bad element: nothing
    ['guest-count', [12], 12],
    ['now-playing', [{ track_title: 'One More Time', track_artist: 'Daft Punk', updated_at: 'u' }],
      { trackTitle: 'One More Time', trackArtist: 'Daft Punk', updatedAt: 'u' }],
    ['preferences-updated', [{ voteOnlyMode: true, voteOnlyThreshold: 3 }], { voteOnlyMode: true, voteOnlyThreshold: 3 }],
    ['contest-updated', [{ contestId: 'c1', status: 'active', nested: { a: [1, null] } }],
      { contestId: 'c1', status: 'active', nested: { a: [1, null] } }],
    ['contest-winner', [{ contestId: 'c1', winner: 'Ana' }], { contestId: 'c1', winner: 'Ana' }],
    ['contest-entry', [{ contestId: 'c1', entries: 5 }, 'third argument is never read'], { contestId: 'c1', entries: 5 }],
    ['ad-show', [{ adId: 'ad-1' }], { adId: 'ad-1' }],
    ['Ad-Hide', [], undefined],                   // names are exact
    ['ad-hide', [], null],
  ];
  for (const [name, args] of pushes) first.emit(name, ...args);
  const expected = pushes.filter(([, , value]) => value !== undefined).map(([name, , value]) => ({ name, value }));
  await waitUntil(() => events().length >= expected.length, `${expected.length} decoded events`);
  sameValue(events().map(({ name, value }) => ({ name, value })), expected, 'all eleven events decode, the bad ones are dropped');

  // 4. The server disconnects the client: "41", then the socket closes; the
  // client fails, reconnects after 1 s and joins again.
  const beforeDisconnect = states().length;
  first.disconnect(true);
  await waitUntil(() => joins.length >= 2, 'the join after a server-side disconnect');
  sameValue(joins[1].payload, { eventId: EVENT_ID }, 'the reconnected client joins the same event');
  await waitUntil(() => lastState() === 'connected', 'connected again');
  const afterDisconnect = states().slice(beforeDisconnect).map((s) => s.state);
  sameValue(afterDisconnect, ['disconnected', 'error', 'connecting', 'connected'],
    'server disconnect: disconnected ("41"), error (socket closed), connecting, connected');
  check(states().at(-1).reconnectAttempts === 0, 'the acknowledgement resets the reconnect counter');

  // 5. The link goes silent: no more pings reach the client. It gives up
  // after pingInterval + pingTimeout and reconnects through a fresh link.
  // Timed from the last bytes (a ping) that reached the client.
  const beforeFreeze = states().length;
  relay.freezeAll();
  await waitUntil(() => states().slice(beforeFreeze).some((s) => s.state === 'error'), 'the ping timeout');
  const timedOutAfter = Date.now() - relay.lastForwardedAt;
  const failure = states().slice(beforeFreeze).find((s) => s.state === 'error');
  sameValue(failure.error, 'Ping timeout', 'a silent link fails with "Ping timeout"');
  // A coarse timer may fire up to 5 % early.
  check(timedOutAfter >= CLIENT_DEADLINE * 0.95 && timedOutAfter < CLIENT_DEADLINE + SCHEDULING_SLACK,
    `the client gave up after ${timedOutAfter} ms (deadline ${CLIENT_DEADLINE} ms after the last ping)`);
  await waitUntil(() => joins.length >= 3, 'the join after the ping timeout');
  await waitUntil(() => lastState() === 'connected', 'connected after the ping timeout');

  // 6. The client leaves: a WebSocket close with code 1000, nothing else.
  const closesBefore = wsCloses.length;
  const statesBeforeLeave = states().length;
  const last = connections.at(-1);
  client.stdin.write('close\n');
  await waitUntil(() => last.disconnectReason !== null, 'the server to see the client leave');
  await waitUntil(() => wsCloses.length > closesBefore, 'the raw close');
  sameValue(wsCloses.at(-1), 1000, 'the client closes with code 1000');
  sameValue(last.disconnectReason, 'transport close', 'the client leaves by closing the socket, not with "41"');
  // The server may see the close before the client's line about it arrives.
  await waitUntil(() => states().length > statesBeforeLeave, "the client's state after leaving");
  sameValue(states()[statesBeforeLeave].state, 'disconnected', 'the client reports disconnected');
  await new Promise((resolve) => setTimeout(resolve, 1500)); // a short look: no reconnect comes
  sameValue(joins.length, 3, 'no reconnect after leaving');

  sameValue(otherClientEvents, [], 'the client emits nothing but join-dj');
  sameValue(engineErrors, [], 'the server saw no protocol error (the client never pings)');
  check(!lines.some((l) => l.type === 'garbage'), 'the client printed only JSON lines');

  client.stdin.write('quit\n');
  await waitUntil(() => clientExit !== null, 'the client to exit');
  sameValue(clientExit.code, 0, 'the client exits cleanly');
  console.log('live channel conformance passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('client output:\n' + lines.map((l) => JSON.stringify(l)).join('\n'));
} finally {
  if (clientExit === null) client.kill('SIGKILL');
  relay.close();
  io.close();
  httpServer.close();
}
process.exit(failed ? 1 : 0);
