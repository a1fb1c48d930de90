// Checks the players' database server with an independent client: the
// remote database client and the ANLZ Kaitai Struct parser of prolink-connect.
//
//   node cdj-database-check.mjs client <jukora-db-serve>
//     browses the fixture library over loopback (playlists, metadata,
//     artwork, waveforms, beat grid) and compares with the fixture manifest.
//   node cdj-database-check.mjs anlz <jukora-db-serve>
//     parses the fixture analysis files with the Kaitai definition and
//     compares them with the manifest and with what the server sends.
// Exit 0: all values match; 1: a mismatch (printed); 77: prolink-connect missing.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import {spawnTied} from './children.mjs';

import {checker, databaseOf, internal, remotedb, require} from './prolink-remotedb.mjs';
import {settles} from './waits.mjs';

const [mode, serveBinary] = process.argv.slice(2);
const {check, finish} = checker();

// Start the server on a fixture folder.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'jukora-db-'));
const server = spawnTied(serveBinary, [folder], {stdio: ['pipe', 'pipe', 'inherit']});
const ready = await settles(new Promise((resolve, reject) => {
  const lines = readline.createInterface({input: server.stdout});
  lines.on('line', line => {
    const match = /^ready query=(\d+) db=(\d+)$/.exec(line);
    if (match) resolve({query: Number(match[1]), db: Number(match[2])});
  });
  server.on('exit', code => reject(new Error(`jukora-db-serve ended with ${code}`)));
}), 'jukora-db-serve to get ready');
const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'manifest.json'), 'utf8'));
const bytesOf = text => Buffer.from(text, 'base64');

// The client asks the fixed port-query port; ours listens on a free one.
internal('./src/remotedb/constants.ts').REMOTEDB_SERVER_QUERY_PORT = ready.query;
const ask = await databaseOf('127.0.0.1');
const [night, sunrise] = manifest.tracks;

if (mode === 'client') {
  const folderRows = await ask(remotedb.Query.MenuPlaylist, {id: 0, folder: true});
  check('playlists', folderRows.map(row => row.name), manifest.playlists);
  const wishes = await ask(remotedb.Query.MenuPlaylist, {id: folderRows[0].id, folder: false});
  check('playlist tracks', wishes.map(row => [row.title ?? row.label1, row.artist?.name ?? row.label2]),
        [[night.title, night.artist], [sunrise.title, sunrise.artist]]);

  const meta = await ask(remotedb.Query.GetMetadata, {trackId: night.id});
  check('metadata', {
    id: meta.id, title: meta.title, artist: meta.artist.name, album: meta.album.name, genre: meta.genre.name,
    key: meta.key.name, tempo: meta.tempo, duration: meta.duration, rating: meta.rating, comment: meta.comment,
    color: meta.color.name, artwork: meta.artwork.id,
  }, {
    id: night.id, title: night.title, artist: night.artist, album: night.album, genre: night.genre, key: night.key,
    tempo: night.bpm100 / 100, duration: night.duration, rating: night.rating, comment: night.comment,
    color: 'Green', artwork: night.id,
  });
  const plain = await ask(remotedb.Query.GetMetadata, {trackId: sunrise.id});
  check('metadata without artwork', [plain.title, plain.artist.name, plain.artwork.id], [sunrise.title, sunrise.artist, 0]);

  const art = await ask(remotedb.Query.GetArtwork, {artworkId: night.id});
  check('artwork', Buffer.compare(art, bytesOf(manifest.artwork)), 0);
  const noArt = await ask(remotedb.Query.GetArtwork, {artworkId: sunrise.id});
  check('missing artwork', noArt.length, 0);

  const columns = bytesOf(manifest.columns);
  const preview = await ask(remotedb.Query.GetWaveformPreview, {trackId: night.id});
  check('preview heights', preview.map(p => p.height), [...columns].map(b => b & 0x1f));
  check('preview whiteness', preview.map(p => Math.round(p.whiteness * 7)), [...columns].map(b => b >> 5));
  const detail = await ask(remotedb.Query.GetWaveformDetailed, {trackId: night.id});
  check('detail heights', detail.map(d => d.height), [...bytesOf(manifest.scroll)].map(b => b & 0x1f));
  const grid = await ask(remotedb.Query.GetBeatGrid, {trackId: night.id});
  check('beat grid', grid.map(b => [b.count, b.bpm, b.offset]), manifest.beats.map(b => [b.beat, b.tempo / 100, b.time]));
} else if (mode === 'anlz') {
  const KaitaiStream = require('kaitai-struct/KaitaiStream');
  const Anlz = internal('./src/localdb/kaitai/rekordbox_anlz.ksy');
  const parse = file => new Anlz(new KaitaiStream(fs.readFileSync(file)));
  const tags = Anlz.SectionTags;
  const dat = parse(manifest.dat);
  const ext = parse(manifest.ext);
  const section = (file, tag) => file.sections.find(s => s.fourcc === tag)?.body;

  check('dat sections', dat.sections.map(s => s.fourcc), [tags.WAVE_PREVIEW, tags.WAVE_TINY, tags.BEAT_GRID]);
  check('ext sections', ext.sections.map(s => s.fourcc), [tags.WAVE_SCROLL, tags.CUES_2]);
  check('kaitai preview', Buffer.compare(Buffer.from(section(dat, tags.WAVE_PREVIEW).data), bytesOf(manifest.columns)), 0);
  check('kaitai scroll', Buffer.compare(Buffer.from(section(ext, tags.WAVE_SCROLL).entries), bytesOf(manifest.scroll)), 0);
  const beats = section(dat, tags.BEAT_GRID).beats;
  check('kaitai beats', beats.map(b => [b.beatNumber, b.tempo, b.time]), manifest.beats.map(b => [b.beat, b.tempo, b.time]));
  const cues = section(ext, tags.CUES_2).cues;
  check('kaitai cues', cues.map(c => [c.hotCue, c.type, c.time, c.loopTime, c.colorCode ?? 0]),
        manifest.cues.map(c => [c.hotCue, c.type, c.time, c.loop, c.colorCode]));

  // What the server sends, read as the Kaitai parse says the file holds.
  const preview = await ask(remotedb.Query.GetWaveformPreview, {trackId: night.id});
  check('served preview', preview.map(p => p.height), [...Buffer.from(section(dat, tags.WAVE_PREVIEW).data)].map(b => b & 0x1f));
  const grid = await ask(remotedb.Query.GetBeatGrid, {trackId: night.id});
  check('served beat grid', grid.map(b => [b.count, b.bpm * 100, b.offset]), beats.map(b => [b.beatNumber, b.tempo, b.time]));
  const served = await ask(remotedb.Query.GetAdvCueAndLoops, {trackId: night.id});
  const kind = c => (c.hotCue > 0 ? 'hot_' : '') + (c.type === 2 ? 'loop' : 'cue');
  check('served cues', served.map(c => [c.button || 0, c.type]), cues.map(c => [c.hotCue, kind(c)]));
} else {
  console.log(`unknown mode ${mode}`);
  process.exit(2);
}

server.stdin.end();
finish(mode);
