"""FTP server on 127.0.0.1 for the stream tests.

Usage: ftp_server.py ROOT [PORT [LOG]]. Serves ROOT to user "pilot" with password "secret" on
PORT (0 or none: any free port) and prints the port it listens on. With LOG, every command the
server answered is appended to that file as one line "COMMAND argument code" (passwords left out); paths of
file commands are the server's absolute paths. Writing more than LIMIT bytes to one file fails, like a full disk, so that
an upload can break off halfway.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

LIMIT = 100000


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


class LoggingHandler(FTPHandler):
    command_log = None

    def log_cmd(self, cmd, arg, respcode, respstr):
        if self.command_log and cmd != "PASS":
            with open(self.command_log, "a") as log:
                log.write("%s %s %d\n" % (cmd, arg, respcode))


def main():
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("pilot", "secret", sys.argv[1], perm="elradfmwMT")
    handler = LoggingHandler
    handler.command_log = sys.argv[3] if len(sys.argv) > 3 else None
    handler.authorizer = authorizer
    handler.abstracted_fs = LimitedFS
    handler.auth_failed_timeout = 0.1
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    server = FTPServer(("127.0.0.1", port), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


main()
