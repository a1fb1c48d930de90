// A program a check starts ends with the check, however the check ends (its
// own exit, an uncaught error, process.abort(), SIGKILL from ctest's timeout
// or a person): the kernel kills it when the check's process ends. Node has
// no such option of its own; setpriv sets the parent-death signal and then
// runs the program in its place, so the child's pid is the program's.
import { spawn } from 'node:child_process';

export function spawnTied(program, args, options) {
  return spawn('setpriv', ['--pdeathsig', 'KILL', '--', program, ...args], options);
}
