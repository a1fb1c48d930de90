// Starts jukora-overlay-server against a running stand-in service and feeds
// it control lines.
import { spawn } from 'node:child_process';

export function startOverlayServer(binary, serviceBase, eventId) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ['--server', serviceBase, '--event', eventId, '--port', '0'], {
      stdio: ['pipe', 'pipe', 'pipe'],
      env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' },
    });
    let output = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('overlay server did not start:\n' + output));
    }, 15000);
    const onData = (chunk) => {
      output += chunk;
      const match = /\[OverlayServerMain\] ready on port (\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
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
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`overlay server exited with ${code}:\n${output}`));
    });
  });
}

// Resolves with the first parsed message on the ws socket that passes the test.
export function nextMessage(socket, test = () => true, ms = 20000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.off('message', handler);
      reject(new Error(`no matching overlay message within ${ms} ms`));
    }, ms);
    function handler(data) {
      let event;
      try { event = JSON.parse(data.toString()); } catch { return; }
      if (!test(event)) return;
      clearTimeout(timer);
      socket.off('message', handler);
      resolve(event);
    }
    socket.on('message', handler);
  });
}
