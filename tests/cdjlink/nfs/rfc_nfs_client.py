"""A minimal NFS version 2 client, written from RFC 1057 (RPC version 2, XDR,
the port mapper of its appendix A) and RFC 1094 (NFS version 2 and MOUNT
version 1). It shares nothing with the server under test."""

import os
import re
import socket
import struct
import time


def _shared_deadline_seconds():
    """How long a check waits for an answer before it gives up: the C++ tests'
    own deadline (tests/common/Waits.h), sized for two busy cores."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "Waits.h")
    with open(header, encoding="utf-8") as f:
        match = re.search(r"\bkGiveUpMs\s*=\s*([\d']+)\s*;", f.read())
    if not match:
        raise SystemExit("tests/common/Waits.h defines no kGiveUpMs")
    return int(match.group(1).replace("'", "")) / 1000


GIVE_UP_SECONDS = _shared_deadline_seconds()
# A UDP call is sent again after this long without an answer (a datagram may
# be lost), until the shared deadline.
RESEND_SECONDS = 2.0

PMAP_PROG, PMAP_VERS, PMAPPROC_GETPORT = 100000, 2, 3
MOUNT_PROG, MOUNT_VERS, MOUNTPROC_MNT, MOUNTPROC_EXPORT = 100005, 1, 1, 5
NFS_PROG, NFS_VERS = 100003, 2
NFSPROC_GETATTR, NFSPROC_LOOKUP, NFSPROC_READ, NFSPROC_READDIR = 1, 4, 6, 16
IPPROTO_TCP, IPPROTO_UDP = 6, 17
FHSIZE = 32


class RpcError(Exception):
    pass


class Unpacker:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def uint(self):
        if self.pos + 4 > len(self.data):
            raise RpcError("reply ends inside a word")
        (value,) = struct.unpack_from(">I", self.data, self.pos)
        self.pos += 4
        return value

    def fixed(self, n):
        if self.pos + n > len(self.data):
            raise RpcError("reply ends inside fixed opaque data")
        value = self.data[self.pos:self.pos + n]
        self.pos += n + (-n % 4)
        return value

    def opaque(self):
        return self.fixed(self.uint())

    def done(self):
        if self.pos != len(self.data):
            raise RpcError("%d bytes left over in the reply" % (len(self.data) - self.pos))


def pack_uint(v):
    return struct.pack(">I", v)


def pack_opaque(b):
    return pack_uint(len(b)) + b + b"\0" * (-len(b) % 4)


def auth_unix():
    # AUTH_UNIX credential (RFC 1057, 9.2): stamp, machine name, uid, gid, gids.
    body = pack_uint(0) + pack_opaque(b"checker") + pack_uint(0) + pack_uint(0) + pack_uint(0)
    return pack_uint(1) + pack_opaque(body)


class RpcClient:
    """One program on one host and port, over UDP or TCP (record marking)."""

    def __init__(self, host, port, prog, vers, proto, timeout=GIVE_UP_SECONDS):
        self.host, self.port, self.prog, self.vers, self.proto = host, port, prog, vers, proto
        self.xid = int.from_bytes(os.urandom(4), "big") & 0x7FFFFFFF
        if proto == "udp":
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        else:
            self.sock = socket.create_connection((host, port), timeout=timeout)
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.settimeout(RESEND_SECONDS if proto == "udp" else timeout)
        self.timeout = timeout

    def close(self):
        self.sock.close()

    def call(self, proc, args=b""):
        self.xid = (self.xid + 1) & 0xFFFFFFFF
        msg = (pack_uint(self.xid) + pack_uint(0) + pack_uint(2) + pack_uint(self.prog) + pack_uint(self.vers)
               + pack_uint(proc) + auth_unix() + pack_uint(0) + pack_opaque(b""))
        msg += args
        if self.proto == "udp":
            give_up = time.monotonic() + self.timeout
            while time.monotonic() < give_up:
                self.sock.sendto(msg, (self.host, self.port))
                try:
                    while True:
                        reply = self.sock.recv(65536)
                        # Late or repeated replies to earlier calls are skipped.
                        if len(reply) >= 4 and struct.unpack_from(">I", reply)[0] == self.xid:
                            return self.parse_reply(reply)
                except socket.timeout:
                    continue
            raise RpcError("no reply over UDP")
        self.sock.sendall(pack_uint(0x80000000 | len(msg)) + msg)
        record = b""
        while True:
            (mark,) = struct.unpack(">I", self.recv_exact(4))
            record += self.recv_exact(mark & 0x7FFFFFFF)
            if mark & 0x80000000:
                return self.parse_reply(record)

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RpcError("connection closed")
            data += chunk
        return data

    def parse_reply(self, reply):
        u = Unpacker(reply)
        if u.uint() != self.xid:
            raise RpcError("xid mismatch")
        if u.uint() != 1:
            raise RpcError("not a reply")
        if u.uint() != 0:
            raise RpcError("call denied")
        u.uint()
        u.opaque()  # verifier
        stat = u.uint()
        if stat != 0:
            raise RpcError("accept_stat %d" % stat)
        return u


def getport(host, pmap_port, prog, vers, proto):
    c = RpcClient(host, pmap_port, PMAP_PROG, PMAP_VERS, "udp")
    try:
        u = c.call(PMAPPROC_GETPORT, pack_uint(prog) + pack_uint(vers) + pack_uint(proto) + pack_uint(0))
        port = u.uint()
        u.done()
        return port
    finally:
        c.close()


def fattr(u):
    fields = [u.uint() for _ in range(17)]
    return {"type": fields[0], "mode": fields[1], "size": fields[5], "fileid": fields[10]}


def exports(host, mount_port):
    c = RpcClient(host, mount_port, MOUNT_PROG, MOUNT_VERS, "udp")
    try:
        u = c.call(MOUNTPROC_EXPORT)
        result = []
        while u.uint() == 1:
            directory = u.opaque().decode()
            groups = []
            while u.uint() == 1:
                groups.append(u.opaque().decode())
            result.append((directory, groups))
        u.done()
        return result
    finally:
        c.close()


def mount_root(host, mount_port, path=b"/C/"):
    c = RpcClient(host, mount_port, MOUNT_PROG, MOUNT_VERS, "udp")
    try:
        u = c.call(MOUNTPROC_MNT, pack_opaque(path))
        status = u.uint()
        if status != 0:
            raise RpcError("MNT status %d" % status)
        fh = u.fixed(FHSIZE)
        u.done()
        return fh
    finally:
        c.close()


def lookup(nfs, dir_fh, name):
    u = nfs.call(NFSPROC_LOOKUP, dir_fh + pack_opaque(name.encode()))
    status = u.uint()
    if status != 0:
        raise RpcError("LOOKUP status %d" % status)
    fh = u.fixed(FHSIZE)
    attrs = fattr(u)
    u.done()
    return fh, attrs


def readdir(nfs, dir_fh):
    names, cookie = [], 0
    while True:
        u = nfs.call(NFSPROC_READDIR, dir_fh + pack_uint(cookie) + pack_uint(4096))
        if u.uint() != 0:
            raise RpcError("READDIR failed")
        while u.uint() == 1:
            u.uint()
            names.append(u.opaque().decode())
            cookie = u.uint()
        eof = u.uint()
        u.done()
        if eof:
            return names


def read_file(nfs, fh, size, chunk=8192):
    data = bytearray()
    while True:
        u = nfs.call(NFSPROC_READ, fh + pack_uint(len(data)) + pack_uint(chunk) + pack_uint(0))
        if u.uint() != 0:
            raise RpcError("READ failed")
        attrs = fattr(u)
        block = u.opaque()
        u.done()
        if attrs["size"] != size:
            raise RpcError("size changed during the read")
        if not block:
            return bytes(data)
        data += block


def fetch(host, pmap_port, name, proto):
    """Mounts the export and reads one file over UDP or TCP; returns its bytes."""
    listing = exports(host, getport(host, pmap_port, MOUNT_PROG, MOUNT_VERS, IPPROTO_UDP))
    if not listing or any(not groups for _directory, groups in listing):
        raise RpcError("export list without groups: %r" % listing)
    root = mount_root(host, getport(host, pmap_port, MOUNT_PROG, MOUNT_VERS, IPPROTO_UDP), listing[0][0].encode())
    nfs_port = getport(host, pmap_port, NFS_PROG, NFS_VERS, IPPROTO_TCP if proto == "tcp" else IPPROTO_UDP)
    nfs = RpcClient(host, nfs_port, NFS_PROG, NFS_VERS, proto)
    try:
        if name not in readdir(nfs, root):
            raise RpcError("%s is not listed" % name)
        fh, attrs = lookup(nfs, root, name)
        u = nfs.call(NFSPROC_GETATTR, fh)
        if u.uint() != 0 or fattr(u)["size"] != attrs["size"]:
            raise RpcError("GETATTR disagrees with LOOKUP")
        return read_file(nfs, fh, attrs["size"])
    finally:
        nfs.close()
