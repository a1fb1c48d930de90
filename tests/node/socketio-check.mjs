// The live channel as an independent Socket.IO 4 client sees it: connect on
// the "/ws/" path, join an event as the DJ, and receive "new-request" after
// a guest's request. Usage: node socketio-check.mjs <jukora-service binary>
import { requireModules, startService, call, signInAndCreateEvent, nextEvent, joinDj, check } from './service.mjs';
import { waitUntil } from './waits.mjs';

await requireModules('socket.io-client');
const { io } = await import('socket.io-client');

const binary = process.argv[2];
if (!binary) {
  console.error('usage: node socketio-check.mjs <jukora-service>');
  process.exit(2);
}

const service = await startService(binary, ['--ping-interval-ms', '300', '--ping-timeout-ms', '2000']);
let socket;
let failed = false;
try {
  const eventId = 'sio-check';
  const session = await signInAndCreateEvent(service.base, eventId);

  socket = io(service.base, { path: '/ws/', transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });
  check(typeof socket.id === 'string' && socket.id.length > 0, 'the namespace acknowledgement carries a sid');
  await joinDj(service, socket, eventId, session.accessToken);

  const newRequest = nextEvent(socket, 'new-request');
  await call(service.base, 'POST', `/api/guest/events/${eventId}/requests`, {
    title: 'Around the World', artist: 'Daft Punk', guestName: 'Node guest', deviceId: 'node-device-1', sessionId: 'node-session-1',
  });
  const payload = await newRequest;
  check(Array.isArray(payload.requests), '"new-request" carries the request list');
  check(payload.requests.length === 1, 'the list holds the one request');
  const request = payload.requests[0];
  check(request.title === 'Around the World' && request.artist === 'Daft Punk', 'title and artist arrive');
  check(request.status === 'pending' && request.guest_name === 'Node guest', 'status and guest name arrive');
  check(Number.isInteger(request.id) && typeof request.created_at === 'string', 'id and creation time have their types');

  const updated = nextEvent(socket, 'requests-updated');
  await call(service.base, 'PATCH', `/api/events/${eventId}/requests/${request.id}`, { status: 'confirmed' }, session.accessToken);
  check((await updated).requests[0].status === 'confirmed', '"requests-updated" follows a status change');

  const nowPlaying = nextEvent(socket, 'now-playing');
  await call(service.base, 'POST', `/api/events/${eventId}/now-playing`, { title: 'One More Time', artist: 'Daft Punk' },
    session.accessToken);
  const np = await nowPlaying;
  check(np.track_title === 'One More Time' && typeof np.updated_at === 'string', '"now-playing" carries the track');

  // Several server pings pass; the client answers them and stays connected
  // (the service closes a client that leaves a ping unanswered).
  let pings = 0;
  socket.io.on('ping', () => { pings += 1; });
  await waitUntil(() => pings >= 4, 'four server pings');
  check(socket.connected, 'the connection survives the heartbeat');
  console.log('socket.io-client check passed');
} catch (error) {
  failed = true;
  console.error(error.stack || String(error));
  console.error('--- service log ---\n' + service.log());
} finally {
  if (socket) socket.close();
  service.child.kill('SIGTERM');
}
process.exit(failed ? 1 : 0);
