// prolink-connect's remote database client as the CDJ checks drive it. The
// package exports its network object only; its remote database client and
// Kaitai parser are modules inside the bundle, reached through its module
// loader. Exits 77 (skip) when the package is not installed.

import fs from 'node:fs';
import Module, {createRequire} from 'node:module';
import path from 'node:path';

export const require = createRequire(import.meta.url);

let bundlePath;
try {
  bundlePath = require.resolve('prolink-connect/lib/index.js');
} catch {
  console.log('SKIP: prolink-connect is not installed (npm ci in tests/node)');
  process.exit(77);
}

const bundle = fs
  .readFileSync(bundlePath, 'utf8')
  .replace('module.exports = __webpack_exports__;',
           'module.exports = __webpack_exports__; module.exports.__modules = __webpack_require__;');
const loaded = new Module(bundlePath);
loaded.filename = bundlePath;
loaded.paths = Module._nodeModulePaths(path.dirname(bundlePath));
loaded._compile(bundle, bundlePath);
export const internal = loaded.exports.__modules;

export const remotedb = internal('./src/remotedb/index.ts');
const queries = internal('./src/remotedb/queries.ts');
const {renderItems, fieldFromDescriptor} = internal('./src/remotedb/utils.ts');
const {Message} = internal('./src/remotedb/message/index.ts');
const {UInt32} = internal('./src/remotedb/fields.ts');
const {Request, Response} = internal('./src/remotedb/message/types.ts');

// A menu request answered with every rendered row, whatever its item type.
queries.queryHandlers[Request.MenuPlaylist] = async ({conn, lookupDescriptor, span, args}) => {
  const request = new Message({
    type: Request.MenuPlaylist,
    args: [fieldFromDescriptor(lookupDescriptor), new UInt32(0), new UInt32(args.id), new UInt32(args.folder ? 1 : 0)],
  });
  await conn.writeMessage(request, span);
  const response = await conn.readMessage(Response.Success, span);
  const rows = [];
  for await (const row of renderItems(conn, lookupDescriptor, response.data.itemsAvailable, span)) rows.push(row);
  return rows;
};

// A query function for the database of the device at that address, asked
// from device number 5 as a player would.
export async function databaseOf(address, deviceId = 2) {
  const device = {id: deviceId, name: 'Jukora Library', type: 1, ip: {address}, macAddr: Buffer.alloc(6)};
  const database = new remotedb.default({devices: new Map([[device.id, device]])}, {id: 5});
  const player = await database.get(device.id);
  const descriptor = {menuTarget: remotedb.MenuTarget.Main, trackSlot: 3, trackType: 1};
  return (query, args) => player.query({queryDescriptor: descriptor, query, args});
}

// Collects mismatches; finish() prints them and ends the process.
export function checker() {
  const failures = [];
  return {
    check(label, actual, expected) {
      const a = JSON.stringify(actual);
      const e = JSON.stringify(expected);
      if (a !== e) {
        failures.push(`${label}: got ${a.slice(0, 300)}, expected ${e.slice(0, 300)}`);
      }
    },
    finish(name) {
      if (failures.length) {
        for (const failure of failures) console.log(`FAIL: ${failure}`);
        process.exit(1);
      }
      console.log(`OK: ${name}`);
      process.exit(0);
    },
  };
}
