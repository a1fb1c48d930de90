// Checks the whole CDJ library source with an independent client: the
// source starts in standby, a player announcing itself wakes it, and
// prolink-connect's remote database client browses the event's playlists
// and reads a track's metadata, artwork and waveform, as a player would.
//
//   node cdj-source-check.mjs <jukora-cdj-source-serve> <folder> <source address> <player address>
// Runs where the source's fixed ports are free (source-check.sh makes a
// network namespace for it). Exit 0: all values match; 1: a mismatch or a
// time-out (printed); 77: prolink-connect missing.

import {spawn} from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

import {checker, databaseOf, internal, remotedb} from './prolink-remotedb.mjs';

const [serveBinary, folder, sourceAddress, playerAddress] = process.argv.slice(2);
const {check, finish} = checker();
const fail = message => {
  console.log(`FAIL: ${message}`);
  process.exit(1);
};

const source = spawn(serveBinary, [folder], {stdio: ['pipe', 'pipe', 'inherit']});
source.on('exit', code => fail(`the source ended with ${code}`));
const lines = readline.createInterface({input: source.stdout});
const nextLine = (pattern, what, seconds) => new Promise(resolve => {
  const timer = setTimeout(() => fail(`${what} within ${seconds} s`), seconds * 1000);
  lines.on('line', line => {
    const match = pattern.exec(line);
    if (match) {
      clearTimeout(timer);
      resolve(match);
    }
  });
});

await nextLine(/^standby$/, 'the source did not wait for players', 30);

// A player announces itself on the Pro DJ Link port, as it does every 1.5 s.
const {getVirtualCDJ, makeAnnouncePacket} = internal('./src/virtualcdj/index.ts');
const player = {...getVirtualCDJ({address: playerAddress, mac: '02:00:00:00:00:03'}, 3), name: 'CDJ-3000'};
const announce = makeAnnouncePacket(player);
const socket = dgram.createSocket('udp4');
await new Promise(resolve => socket.bind(0, playerAddress, resolve));
const ready = nextLine(/^ready (\S+)$/, 'the source did not publish the event', 60);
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

clearInterval(interval);
socket.close();
source.removeAllListeners('exit');
source.stdin.end();
finish('the source browsed by prolink-connect');
