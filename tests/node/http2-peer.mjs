// An HTTPS server speaking HTTP/2 only (chosen by ALPN) that notes every
// request it takes and, after reading a request whole, answers it or leaves
// it unanswered in one of the ways a server or a relay in front of it does.
// Node's own HTTP/2 implementation, not ours: a peer to check our client
// against.
//
// node http2-peer.mjs <cert.pem> <key.pem>
//
// Prints {"port": n} once it listens. Requests:
//   <METHOD> /write/<id>/<ending>   read whole, noted, then <ending>:
//     answer    201 with {"id", "bytes"} as JSON
//     close     the connection closed, nothing sent
//     goaway    GOAWAY naming this stream as taken, then the connection closed
//     refuse    GOAWAY naming no stream as taken, then the connection closed
//     reset     the stream reset (INTERNAL_ERROR)
//     unheard   the stream reset (REFUSED_STREAM: "not processed")
//   GET /seen/<id>                  the requests noted under <id>, as JSON:
//     [{"method", "protocol", "contentLength", "bytes", "sha256"}]
// A request is noted when its headers arrive; its body's size and hash once
// it is read to its end (a body never ended keeps bytes -1).
import http2 from 'node:http2';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';

const { constants } = http2;
const [certPath, keyPath] = process.argv.slice(2);
const seen = new Map();
// The connections by the client's port: HTTP/2 hides its socket from
// anything that would close it.
const sockets = new Map();
const closeConnection = (session) => sockets.get(session.socket.remotePort)?.destroy();
const endConnection = (session) => sockets.get(session.socket.remotePort)?.end();

function end(stream, ending, id, bytes) {
  const session = stream.session;
  switch (ending) {
    case 'answer':
      stream.respond({ ':status': 201, 'content-type': 'application/json' });
      stream.end(JSON.stringify({ id, bytes }));
      break;
    case 'close':
      closeConnection(session);
      break;
    case 'goaway':
    case 'refuse':
      session.goaway(constants.NGHTTP2_NO_ERROR, ending === 'goaway' ? stream.id : 0);
      // Closed once the client has read the GOAWAY: it answers a PING sent
      // after it (or closes by itself).
      session.ping(() => endConnection(session));
      break;
    case 'reset':
      stream.close(constants.NGHTTP2_INTERNAL_ERROR);
      break;
    case 'unheard':
      stream.close(constants.NGHTTP2_REFUSED_STREAM);
      break;
    default:
      stream.respond({ ':status': 400 });
      stream.end();
  }
}

function onStream(stream, headers) {
  const [, kind, id, ending] = headers[':path'].split('/');
  if (kind === 'seen') {
    stream.respond({ ':status': 200, 'content-type': 'application/json' });
    stream.end(JSON.stringify(seen.get(id) ?? []));
    return;
  }
  const noted = {
    method: headers[':method'],
    protocol: stream.session.alpnProtocol,
    contentLength: headers['content-length'] ?? null,
    bytes: -1,
    sha256: '',
  };
  if (!seen.has(id)) seen.set(id, []);
  seen.get(id).push(noted);
  const hash = createHash('sha256');
  let bytes = 0;
  stream.on('data', (chunk) => {
    bytes += chunk.length;
    hash.update(chunk);
  });
  stream.on('end', () => {
    noted.bytes = bytes;
    noted.sha256 = hash.digest('hex');
    end(stream, ending, id, bytes);
  });
  stream.on('error', () => {});
}

const server = http2.createSecureServer({ cert: readFileSync(certPath), key: readFileSync(keyPath) });
server.on('stream', onStream);
server.on('secureConnection', (socket) => {
  sockets.set(socket.remotePort, socket);
  socket.on('close', () => sockets.delete(socket.remotePort));
});
server.on('sessionError', () => {});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});
