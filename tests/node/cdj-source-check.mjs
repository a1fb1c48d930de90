// Checks the whole CDJ library source with an independent client: the
// source starts in standby, a player announcing itself wakes it, and
// prolink-connect's remote database client browses the event's playlists
// and reads a track's metadata, artwork and waveform, and its NFS client
// fetches the tracks' files by the paths the track info names, as a player
// would. The library is an encrypted one in a Wine prefix, found by the
// source itself.
//
//   node cdj-source-check.mjs <jukora-cdj-source-serve> <folder> <source address> <player address>
// Runs where the source's fixed ports are free (source-check.sh makes a
// network namespace for it). Exit 0: all values match; 1: a mismatch or a
// time-out (printed); 77: prolink-connect missing.

import dgram from 'node:dgram';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import {spawnTied} from './children.mjs';

import {checker, databaseOf, internal, remotedb} from './prolink-remotedb.mjs';
import {settles} from './waits.mjs';

const [serveBinary, folder, sourceAddress, playerAddress] = process.argv.slice(2);
const {check, finish} = checker();
const fail = message => {
  console.log(`FAIL: ${message}`);
  process.exit(1);
};

const source = spawnTied(serveBinary, [folder], {stdio: ['pipe', 'pipe', 'inherit']});
source.on('exit', code => fail(`the source ended with ${code}`));
const lines = readline.createInterface({input: source.stdout});
const nextLine = (pattern, what) => settles(new Promise(resolve => {
  lines.on('line', line => {
    const match = pattern.exec(line);
    if (match) resolve(match);
  });
}), what).catch(error => fail(error.message));

await nextLine(/^standby$/, 'the source to wait for players');

// A player announces itself on the Pro DJ Link port, as it does every 1.5 s.
const {getVirtualCDJ, makeAnnouncePacket} = internal('./src/virtualcdj/index.ts');
const player = {...getVirtualCDJ({address: playerAddress, mac: '02:00:00:00:00:03'}, 3), name: 'CDJ-3000'};
const announce = makeAnnouncePacket(player);
const socket = dgram.createSocket('udp4');
await new Promise(resolve => socket.bind(0, playerAddress, resolve));
const ready = nextLine(/^ready (\S+)$/, 'the source to publish the event');
const sendAnnounce = () => socket.send(announce, 50000, sourceAddress);
const interval = setInterval(sendAnnounce, 1500);
sendAnnounce();
const [, address] = await ready;
check('source address', address, sourceAddress);
console.log(`source active at ${address}`);

const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'manifest.json'), 'utf8'));
const ask = await databaseOf(sourceAddress, 17);

const folderRows = await ask(remotedb.Query.MenuPlaylist, {id: 0, folder: true});
const names = folderRows.map(row => row.name);
console.log(`playlists: ${JSON.stringify(names)}`);
for (const [name, expected] of Object.entries(manifest.playlists)) {
  const row = folderRows.find(r => r.name === name);
  check(`playlist ${name}`, row !== undefined, true);
  if (!row) continue;
  const tracks = await ask(remotedb.Query.MenuPlaylist, {id: row.id, folder: false});
  check(`tracks of ${name}`, tracks.map(t => [t.title ?? t.label1, t.artist?.name ?? t.label2]), expected);
}

const want = manifest.track;
const meta = await ask(remotedb.Query.GetMetadata, {trackId: want.id});
check('metadata', {
  id: meta.id, title: meta.title, artist: meta.artist?.name, album: meta.album?.name, genre: meta.genre?.name,
  key: meta.key?.name, tempo: meta.tempo, duration: meta.duration, rating: meta.rating, comment: meta.comment,
  artwork: meta.artwork?.id,
}, {
  id: want.id, title: want.title, artist: want.artist, album: want.album, genre: want.genre, key: want.key,
  tempo: want.tempo, duration: want.duration, rating: want.rating, comment: want.comment, artwork: want.id,
});
const art = await ask(remotedb.Query.GetArtwork, {artworkId: want.id});
check('artwork', Buffer.compare(Buffer.from(art ?? []), Buffer.from(want.artwork, 'base64')), 0);
const preview = await ask(remotedb.Query.GetWaveformPreview, {trackId: want.id});
check('waveform preview', preview.map(p => p.height), [...Buffer.from(want.columns, 'base64')].map(b => b & 0x1f));

// The files, recorded by rekordbox as C:/, D:\ (a dosdevices drive) and Z:/
// paths. prolink-connect's RPC client asks the port mapper on the standard
// port 111 (the source's listens where the players ask, on 50111) and takes
// the next datagram as the answer whatever its transaction id; the source
// sends port mapper and MOUNT answers twice, as the players expect, so the
// check's client skips answers to earlier calls, as an RPC client should.
const {RpcConnection} = internal('./src/nfs/rpc.ts');
const udp = internal('./src/utils/udp.ts');
const rpcCall = RpcConnection.prototype.call;
RpcConnection.prototype.call = function ({port, ...rest}) {
  this.socket.expectedXid = this.xid + 1; // call() counts it up before sending
  return rpcCall.call(this, {port: port === 111 ? 50111 : port, ...rest});
};
udp.udpRead = socket => new Promise(resolve => {
  const take = message => {
    if (message.length >= 4 && message.readUInt32BE(0) !== socket.expectedXid) return;
    socket.off('message', take);
    resolve(message);
  };
  socket.on('message', take);
});
// It also reads export names as UTF-16, as the players' own servers write
// them, while the source names its one export "/C/" in single bytes (the
// export list is checked by the RFC client of tests/cdjlink/nfs): the check
// mounts /C/ without reading the list.
internal('./src/nfs/programs.ts').getExports = async () => [{filesystem: '/C/', groups: []}];
const nfs = internal('./src/nfs/index.ts');
const sourceDevice = {id: 17, name: 'Jukora Library', type: 1, ip: {address: sourceAddress}, macAddr: Buffer.alloc(6)};
for (const file of manifest.files) {
  const filePath = await ask(remotedb.Query.GetTrackInfo, {trackId: file.id});
  const bytes = await nfs.fetchFile({device: sourceDevice, slot: 3, path: filePath});
  check(`file of ${file.id} (${filePath})`, Buffer.compare(bytes, fs.readFileSync(file.path)), 0);
}

clearInterval(interval);
socket.close();
source.removeAllListeners('exit');
source.stdin.end();
finish('the source browsed by prolink-connect, its files fetched over NFS');
