#!/usr/bin/env python3
"""Checks the players' file service against peers that share no code with it:
an NFS client written from the RFCs, Debian's rpcinfo and tshark. Everything
stays on the loopback interface.

    nfs_peer_checks.py <jukora-nfs-serve> client|rpcinfo|tshark
Exit code 77 means the check could not run here (a tool is missing)."""

import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rfc_nfs_client as nfs  # noqa: E402

HOST = "127.0.0.1"
SKIP = 77


def fixture_track(folder, size=300_001):
    # A stand-in audio file: deterministic bytes, a size that is no multiple of four.
    path = os.path.join(folder, "fixture track.mp3")
    seed = hashlib.sha256(b"fixture").digest()
    with open(path, "wb") as f:
        written = 0
        while written < size:
            seed = hashlib.sha256(seed).digest()
            f.write(seed[: size - written])
            written += len(seed[: size - written])
    return path


class Server:
    def __init__(self, binary, track):
        self.proc = subprocess.Popen([binary, "--address", HOST, "--netmask", "255.0.0.0", "--ports", "0",
                                      "--track", "4711=" + track],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        if not line or line[0] != "ready":
            self.proc.kill()
            raise SystemExit("server did not start: %r" % line)
        self.ports = {k: int(v) for k, v in (item.split("=") for item in line[1:])}

    def stop(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=nfs.GIVE_UP_SECONDS)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def check_client(server, track):
    expected = sha256(open(track, "rb").read())
    for proto in ("udp", "tcp"):
        data = nfs.fetch(HOST, server.ports["portmap"], "4711.mp3", proto)
        got = sha256(data)
        print("%s: %d bytes, sha256 %s" % (proto, len(data), got))
        if got != expected:
            print("FAIL: expected sha256 %s" % expected)
            return 1
    try:
        nfs.fetch(HOST, server.ports["portmap"], "4712.mp3", "udp")
        print("FAIL: a name outside the library was served")
        return 1
    except nfs.RpcError as e:
        print("unknown name refused: %s" % e)
    return 0


def check_rpcinfo(server, _track):
    rpcinfo = shutil.which("rpcinfo") or ("/usr/sbin/rpcinfo" if os.path.exists("/usr/sbin/rpcinfo") else None)
    if not rpcinfo:
        print("rpcinfo is not installed (Debian package rpcbind)")
        return SKIP
    p = server.ports
    # rpcinfo asks rpcbind on port 111 unless it is given the service's
    # universal address (host.port-high.port-low); each probe calls NULL.
    probes = [("udp", p["portmap"], "100000", "2"), ("udp", p["mount"], "100005", "1"),
              ("udp", p["nfs-udp"], "100003", "2"), ("tcp", p["nfs-tcp"], "100003", "2"),
              ("tcp", p["nfs-tcp"], "100005", "1")]
    for netid, port, prog, vers in probes:
        address = "%s.%d.%d" % (HOST, port >> 8, port & 0xFF)
        out = subprocess.run([rpcinfo, "-a", address, "-T", netid, prog, vers],
                             capture_output=True, text=True, timeout=nfs.GIVE_UP_SECONDS)
        text = (out.stdout + out.stderr).strip()
        print("rpcinfo -a %s -T %s %s %s: %s" % (address, netid, prog, vers, text))
        if out.returncode != 0 or "ready and waiting" not in text:
            return 1
    return 0


def check_tshark(server, track):
    tshark = shutil.which("tshark")
    if not tshark:
        print("tshark is not installed")
        return SKIP
    p = server.ports
    udp = [p["portmap"], p["mount"], p["nfs-udp"]]
    capture_filter = " or ".join(["udp port %d" % port for port in udp] + ["tcp port %d" % p["nfs-tcp"]])
    with tempfile.TemporaryDirectory() as folder:
        pcap = os.path.join(folder, "nfs.pcapng")
        os.chmod(folder, 0o777)
        cap = subprocess.Popen([tshark, "-i", "lo", "-f", capture_filter, "-w", pcap, "-q"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.time() + nfs.GIVE_UP_SECONDS
        started = False
        while time.time() < deadline:
            line = cap.stderr.readline()
            if not line:
                break
            if "Capture started" in line:
                started = True
                break
        if not started:
            cap.kill()
            print("tshark cannot capture on lo here: %s" % (cap.stderr.read() if cap.poll() is not None else ""))
            return SKIP
        decode = []
        for port in udp:
            decode += ["-d", "udp.port==%d,rpc" % port]
        decode += ["-d", "tcp.port==%d,rpc" % p["nfs-tcp"]]
        wanted = ["GETPORT Reply", "EXPORT Reply", "MNT Reply", "V2 LOOKUP Reply", "V2 READ Reply", "V2 READDIR Reply",
                  "V2 GETATTR Reply"]

        def decoded():
            return subprocess.run([tshark, "-r", pcap] + decode, capture_output=True, text=True,
                                  timeout=nfs.GIVE_UP_SECONDS).stdout

        # The capture may begin a moment after tshark says it started: the
        # track is fetched again, and the capture read as it is written, until
        # every reply is in it (or the deadline passes); then it ends.
        deadline = time.time() + nfs.GIVE_UP_SECONDS
        while time.time() < deadline:
            for proto in ("udp", "tcp"):
                nfs.fetch(HOST, p["portmap"], "4711.mp3", proto)
            if all(w in decoded() for w in wanted):
                break
            time.sleep(0.2)
        cap.send_signal(signal.SIGINT)
        cap.wait(timeout=nfs.GIVE_UP_SECONDS)
        summary = decoded()
        detail = subprocess.run([tshark, "-r", pcap, "-V"] + decode, capture_output=True, text=True,
                                timeout=nfs.GIVE_UP_SECONDS).stdout
    lines = summary.splitlines()
    print("%d packets decoded" % len(lines))
    for line in lines:
        if " READ " not in line:
            print("  " + line.strip())
    missing = [w for w in wanted if w not in summary]
    bad = [l for l in detail.splitlines() if "Malformed" in l or "Expert Info (Error" in l]
    if missing:
        print("FAIL: not decoded: %s" % ", ".join(missing))
    if bad:
        print("FAIL: tshark reports:")
        for line in bad[:20]:
            print("  " + line.strip())
    return 1 if missing or bad else 0


def main():
    binary, check = sys.argv[1], sys.argv[2]
    checks = {"client": check_client, "rpcinfo": check_rpcinfo, "tshark": check_tshark}
    with tempfile.TemporaryDirectory() as folder:
        track = fixture_track(folder)
        server = Server(binary, track)
        try:
            return checks[check](server, track)
        finally:
            server.stop()


if __name__ == "__main__":
    sys.exit(main())
