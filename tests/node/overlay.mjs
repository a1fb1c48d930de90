// Starts jukora-overlay-server against a running stand-in service and feeds
// it control lines.
import { spawnTied } from './children.mjs';
import { nextEmission, settles } from './waits.mjs';

export function startOverlayServer(binary, serviceBase, eventId) {
  const child = spawnTied(binary, ['--server', serviceBase, '--event', eventId, '--port', '0'], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' },
  });
  let output = '';
  const ready = new Promise((resolve, reject) => {
    const onData = (chunk) => {
      output += chunk;
      const match = /\[OverlayServerMain\] ready on port (\d+)/.exec(output);
      if (match) {
        resolve({
          port: Number(match[1]),
          base: `http://127.0.0.1:${match[1]}`,
          child,
          log: () => output,
          send: (command) => child.stdin.write(JSON.stringify(command) + '\n'),
          stop: () => { child.kill('SIGTERM'); },
        });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(`overlay server exited with ${code}`)));
  });
  return settles(ready, 'the overlay server to start', () => child.kill('SIGKILL')).catch((error) => {
    throw new Error(`${error.message}:\n${output}`);
  });
}

// Resolves with the first parsed message on the ws socket that passes the test.
export async function nextMessage(socket, test = () => true) {
  const parsed = (data) => {
    try { return JSON.parse(data.toString()); } catch { return undefined; }
  };
  const [data] = await nextEmission(socket, 'message', (message) => {
    const event = parsed(message);
    return event !== undefined && test(event);
  }, 'a matching overlay message');
  return parsed(data);
}
