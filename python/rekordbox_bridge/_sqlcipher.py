"""SQLCipher page encryption, read and written without a SQLCipher library.

rekordbox 6 and 7 keep their master database in the SQLCipher 4 format.
Debian 12 ships SQLCipher 3.4, which cannot open that format, so this module
reads and writes the format itself: AES-256-CBC from the system's libcrypto
(through ctypes), PBKDF2 and HMAC from the standard library.

The file is a sequence of pages. Page 1 begins with a 16-byte random salt in
place of SQLite's header text. Every page ends with a reserved area: the
page's random IV, then the HMAC of (encrypted bytes + IV + page number as
4 bytes little-endian). The rest of the page is encrypted without padding.

The plain database never touches the disk: it is decrypted into memory and
handed to SQLite with `Connection.deserialize`; a write serializes it again,
encrypts every page with fresh IVs and replaces the file atomically.
"""

import ctypes
import ctypes.util
import hashlib
import hmac
import os

SQLITE_HEADER = b"SQLite format 3\x00"
SALT_SIZE = 16
IV_SIZE = 16
KEY_SIZE = 32
HMAC_SALT_MASK = 0x3A
HMAC_KEY_ITERATIONS = 2


class CipherError(Exception):
    """The file is not what the key and the format say it should be. `code`
    names the failure for the application, `detail` is a plain technical
    detail or ""."""

    def __init__(self, code, detail=""):
        super().__init__(code, detail)
        self.code = code
        self.detail = detail

    def __str__(self):
        return self.code + (": " + self.detail if self.detail else "")


class Format:
    def __init__(self, page_size, kdf_iterations, digest):
        self.page_size = page_size
        self.kdf_iterations = kdf_iterations
        self.digest = digest
        self.hmac_size = hashlib.new(digest).digest_size
        reserve = IV_SIZE + self.hmac_size
        self.reserve = (reserve + 15) // 16 * 16


# The current format (rekordbox 6 and 7) and the older one, which the
# `sqlcipher` command of Debian 12 writes (the tests check both against it).
SQLCIPHER_4 = Format(4096, 256000, "sha512")
SQLCIPHER_3 = Format(1024, 64000, "sha1")


class _Aes:
    """AES-256-CBC without padding through libcrypto's EVP interface."""

    _lib = None

    @classmethod
    def library(cls):
        if cls._lib is None:
            names = ["libcrypto.so.3", ctypes.util.find_library("crypto")]
            for name in names:
                if not name:
                    continue
                try:
                    lib = ctypes.CDLL(name)
                except OSError:
                    continue
                lib.EVP_CIPHER_CTX_new.restype = ctypes.c_void_p
                lib.EVP_CIPHER_CTX_free.argtypes = [ctypes.c_void_p]
                lib.EVP_aes_256_cbc.restype = ctypes.c_void_p
                lib.EVP_CipherInit_ex.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                                  ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
                lib.EVP_CIPHER_CTX_set_padding.argtypes = [ctypes.c_void_p, ctypes.c_int]
                lib.EVP_CipherUpdate.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.c_char_p, ctypes.c_int]
                lib.EVP_CipherFinal_ex.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
                cls._lib = lib
                break
            else:
                raise CipherError(LIBCRYPTO_MISSING)
        return cls._lib

    def __init__(self, key):
        self.lib = self.library()
        self.key = key
        self.cipher = self.lib.EVP_aes_256_cbc()

    def run(self, data, iv, encrypt):
        lib = self.lib
        ctx = lib.EVP_CIPHER_CTX_new()
        if not ctx:
            raise MemoryError("EVP_CIPHER_CTX_new")
        try:
            if lib.EVP_CipherInit_ex(ctx, self.cipher, None, self.key, iv, 1 if encrypt else 0) != 1:
                raise CipherError(CIPHER_FAILED, "EVP_CipherInit_ex")
            lib.EVP_CIPHER_CTX_set_padding(ctx, 0)
            out = ctypes.create_string_buffer(len(data) + 32)
            written = ctypes.c_int(0)
            if lib.EVP_CipherUpdate(ctx, out, ctypes.byref(written), data, len(data)) != 1:
                raise CipherError(CIPHER_FAILED, "EVP_CipherUpdate")
            total = written.value
            rest = ctypes.create_string_buffer(32)
            if lib.EVP_CipherFinal_ex(ctx, rest, ctypes.byref(written)) != 1:
                raise CipherError(CIPHER_FAILED, "EVP_CipherFinal_ex")
            return out.raw[:total] + rest.raw[:written.value]
        finally:
            lib.EVP_CIPHER_CTX_free(ctx)


class Codec:
    """The keys of one file (its salt and the DJ's passphrase) in one format."""

    def __init__(self, passphrase, salt, fmt=SQLCIPHER_4):
        if len(salt) != SALT_SIZE:
            raise CipherError(DAMAGED, "salt of %d bytes" % len(salt))
        self.fmt = fmt
        self.salt = salt
        secret = passphrase.encode("utf-8") if isinstance(passphrase, str) else bytes(passphrase)
        key = hashlib.pbkdf2_hmac(fmt.digest, secret, salt, fmt.kdf_iterations, KEY_SIZE)
        hmac_salt = bytes(b ^ HMAC_SALT_MASK for b in salt)
        self.hmac_key = hashlib.pbkdf2_hmac(fmt.digest, key, hmac_salt, HMAC_KEY_ITERATIONS, KEY_SIZE)
        self.aes = _Aes(key)

    def _mac(self, data_and_iv, page_number):
        mac = hmac.new(self.hmac_key, data_and_iv, self.fmt.digest)
        mac.update(page_number.to_bytes(4, "little"))
        return mac.digest()

    def decrypt_page(self, page, page_number):
        fmt = self.fmt
        offset = SALT_SIZE if page_number == 1 else 0
        end = fmt.page_size - fmt.reserve
        iv = page[end:end + IV_SIZE]
        stored = page[end + IV_SIZE:end + IV_SIZE + fmt.hmac_size]
        if not hmac.compare_digest(self._mac(page[offset:end + IV_SIZE], page_number), stored):
            raise CipherError(DAMAGED, "page %d" % page_number)
        plain = self.aes.run(page[offset:end], iv, encrypt=False)
        head = SQLITE_HEADER if page_number == 1 else b""
        return head + plain + page[end:]

    def encrypt_page(self, page, page_number):
        fmt = self.fmt
        offset = SALT_SIZE if page_number == 1 else 0
        end = fmt.page_size - fmt.reserve
        iv = os.urandom(IV_SIZE)
        sealed = self.aes.run(page[offset:end], iv, encrypt=True)
        mac = self._mac(sealed + iv, page_number)
        tail = bytes(fmt.reserve - IV_SIZE - len(mac))
        head = self.salt if page_number == 1 else b""
        return head + sealed + iv + mac + tail


# The failures' codes; the application has the words for each.
WRONG_KEY = "wrong_key"  # page 1 fails its HMAC
DAMAGED = "encrypted_damaged"  # a later page fails, or the file is cut
LIBCRYPTO_MISSING = "libcrypto_missing"
CIPHER_FAILED = "cipher_failed"  # libcrypto refused (detail: the call)
IMAGE_MISMATCH = "image_mismatch"  # a changed image no longer fits the file's format


def decrypt(data, passphrase, fmt=SQLCIPHER_4):
    """The plain SQLite image of an encrypted file's bytes and its codec.
    A wrong key (the first page does not verify) and a damaged page are told
    apart."""
    size = fmt.page_size
    if len(data) < size or len(data) % size:
        raise CipherError(DAMAGED, "size %d is no multiple of %d bytes" % (len(data), size))
    codec = Codec(passphrase, data[:SALT_SIZE], fmt)
    pages = []
    for index in range(len(data) // size):
        number = index + 1
        try:
            pages.append(codec.decrypt_page(data[index * size:(index + 1) * size], number))
        except CipherError:
            if number == 1:
                raise CipherError(WRONG_KEY) from None
            raise CipherError(DAMAGED, "page %d" % number) from None
    return b"".join(pages), codec


def encrypt(plain, codec):
    """The encrypted bytes of a plain SQLite image, every page with a new IV."""
    size = codec.fmt.page_size
    if len(plain) % size or plain[:len(SQLITE_HEADER)] != SQLITE_HEADER:
        raise CipherError(IMAGE_MISMATCH, "not a whole number of pages")
    page_size_field = int.from_bytes(plain[16:18], "big")
    page_size_field = 65536 if page_size_field == 1 else page_size_field
    if page_size_field != size or plain[20] != codec.fmt.reserve:
        raise CipherError(IMAGE_MISMATCH, "page size or reserve differs")
    return b"".join(codec.encrypt_page(plain[i:i + size], i // size + 1) for i in range(0, len(plain), size))


def new_codec(passphrase, fmt=SQLCIPHER_4):
    """A codec with a fresh salt, for a new encrypted file."""
    return Codec(passphrase, os.urandom(SALT_SIZE), fmt)
