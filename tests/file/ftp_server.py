"""FTP server on 127.0.0.1 for the stream tests.

Usage: ftp_server.py ROOT [PORT [LOG [RENAMES [CERT [MODE]]]]]. Serves ROOT to user "pilot" with password "secret" on
PORT (0 or none: any free port) and prints the port it listens on. With LOG (empty: none), every command the
server answered is appended to that file as one line "COMMAND argument code" (passwords left out); paths of
file commands are the server's absolute paths. Writing more than LIMIT bytes to one file fails, like a full disk, so that
an upload can break off halfway. RENAMES is "all" (the default), "none" (every RNTO refused), "fresh" (RNTO refused
onto an existing file, as some servers do) or "lose" (as "fresh", and once a file was renamed to a name ending in
".aerotally-aside" for the first time, the connection is lost at each of the next two RNFR commands). With CERT, the server offers explicit TLS (AUTH TLS) with a self-signed
certificate for 127.0.0.1 that it makes and writes to CERT for the client to trust, and logs PASS as "PASS tls" or
"PASS clear". MODE "broken-tls" takes AUTH TLS and then breaks off the handshake, as someone on the path would
with a server that has TLS; "slow" takes uploads at 16 kB a second, so that one is still being written while
another client works; "hold-aside" serves each client on a thread of its own and, once a client renamed a file to a
name with ".aerotally-aside" in it, holds that client's next command for HOLD seconds, so that another client works
while the file waits aside.
"""
import time
import os
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer, ThreadedFTPServer

LIMIT = 100000
HOLD = 1.5


class LimitedFile:
    def __init__(self, file):
        self._file = file
        self._written = 0

    def write(self, data):
        self._written += len(data)
        if self._written > LIMIT:
            raise OSError(28, "No space left on device")
        return self._file.write(data)

    def __getattr__(self, name):
        return getattr(self._file, name)


class LimitedFS(AbstractedFS):
    def open(self, filename, mode):
        file = super().open(filename, mode)
        return LimitedFile(file) if "w" in mode or "a" in mode else file


class TestBehaviour:
    command_log = None
    renames = "all"
    lost_renames = 0
    lost_once = False
    hold_aside = False

    def ftp_RNFR(self, path):
        if TestBehaviour.lost_renames > 0:
            TestBehaviour.lost_renames -= 1
            self.respond("421 Connection lost.")
            self.close_when_done()
            return
        return super().ftp_RNFR(path)

    def ftp_RNTO(self, path):
        if self.renames == "none" or (self.renames in ("fresh", "lose") and os.path.exists(path)):
            self._rnfr = None
            self.respond("550 Rename refused.")
            return
        done = super().ftp_RNTO(path)
        if self.hold_aside and ".aerotally-aside" in path:
            time.sleep(HOLD)
        if self.renames == "lose" and ".aerotally-aside" in path and not TestBehaviour.lost_once:
            TestBehaviour.lost_once = True
            TestBehaviour.lost_renames = 2
        return done

    def log_cmd(self, cmd, arg, respcode, respstr):
        if not self.command_log:
            return
        if cmd == "PASS":
            arg = "tls" if getattr(self, "_ssl_established", False) else "clear"
        with open(self.command_log, "a") as log:
            log.write("%s %s %d\n" % (cmd, arg, respcode))


class LoggingHandler(TestBehaviour, FTPHandler):
    pass


class TlsHandler(TestBehaviour, TLS_FTPHandler):
    pass


class BrokenTlsHandler(LoggingHandler):
    proto_cmds = dict(FTPHandler.proto_cmds, AUTH=TLS_FTPHandler.proto_cmds["AUTH"])

    def ftp_AUTH(self, line):
        self.respond("234 AUTH TLS successful.")
        self.log_cmd("AUTH", line, 234, "")
        # A fatal handshake_failure alert where the server's hello should be.
        self.push(b"\x15\x03\x03\x00\x02\x02\x28")
        self.close_when_done()


class SlowUploads(ThrottledDTPHandler):
    read_limit = 16 * 1024


def make_certificate(client_copy, server_copy):
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.set_version(2)
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    pem = crypto.dump_certificate(crypto.FILETYPE_PEM, cert)
    with open(client_copy, "wb") as out:
        out.write(pem)
    with open(server_copy, "wb") as out:
        out.write(pem + crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


def main():
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("pilot", "secret", sys.argv[1], perm="elradfmwMT")
    handler = LoggingHandler
    mode = sys.argv[6] if len(sys.argv) > 6 else ""
    if mode == "broken-tls":
        handler = BrokenTlsHandler
    elif len(sys.argv) > 5 and sys.argv[5]:
        handler = TlsHandler
        handler.certfile = sys.argv[5] + ".server.pem"
        make_certificate(sys.argv[5], handler.certfile)
    handler.command_log = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    handler.renames = sys.argv[4] if len(sys.argv) > 4 else "all"
    handler.authorizer = authorizer
    handler.abstracted_fs = LimitedFS
    if mode == "slow":
        handler.dtp_handler = SlowUploads
    handler.auth_failed_timeout = 0.1
    handler.hold_aside = mode == "hold-aside"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    server = (ThreadedFTPServer if handler.hold_aside else FTPServer)(("127.0.0.1", port), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


main()
