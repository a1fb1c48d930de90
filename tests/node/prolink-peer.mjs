// An independent Pro DJ Link peer (prolink-connect) for the network-namespace
// check of the link source: waits until a device with the given name and
// number announces itself, connects as a virtual player (so that the source
// hears it) and stays until it is ended (SIGTERM: the source has listed it)
// or the tests' shared deadline passes.
//
//   node prolink-peer.mjs <name> <number>
// Exit 0: seen with that name and number and ended while connected; 1: not
// seen by the tests' shared deadline (waits.mjs) or wrong values.

import {bringOnline} from 'prolink-connect';
import {giveUpMs} from './waits.mjs';

const [name, numberText] = process.argv.slice(2);
const number = Number(numberText);
const timeoutMs = giveUpMs;

const fail = message => {
  console.log(`FAIL: ${message}`);
  process.exit(1);
};
const timer = setTimeout(() => fail(`no device "${name}" #${number} within ${timeoutMs / 1000} s`), timeoutMs);

const network = await bringOnline();
// Configures itself from the first device it hears (ours), on the interface of its subnet.
const configured = network.autoconfigFromPeers();
const found = new Promise(resolve => {
  network.deviceManager.on('connected', device => {
    console.log(`peer sees: "${device.name}" #${device.id} type ${device.type} @ ${device.ip.address}`);
    if (device.name === name) {
      resolve(device);
    }
  });
});
const device = await found;
if (device.id !== number) {
  fail(`device "${name}" announced number ${device.id}, expected ${number}`);
}
await configured;
network.connect();
clearTimeout(timer);
process.on('SIGTERM', () => {
  console.log(`OK: "${name}" #${number} seen`);
  process.exit(0);
});
console.log('peer connected as a virtual player; announcing to the source');
setTimeout(() => fail('not ended within the deadline after connecting'), timeoutMs);
