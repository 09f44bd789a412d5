#!/usr/bin/python3
"""A real FTP server for tests: Debian's pyftpdlib on a free loopback port, one user whose home
is the given folder (a router's flash), passive mode only. Prints "PORT <n>" once it listens.
Every command received is appended to --log (PASS masked). Options script the odd routers:
a PASV reply naming another address, a multi-line 230, a 426 in place of 226 after RETR or STOR,
and a RETR whose data connection stalls after some bytes."""

import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--masquerade")
parser.add_argument("--long-login", action="store_true")
parser.add_argument("--abort-transfer", action="store_true")
parser.add_argument("--stall-retr", type=int, default=-1)
args = parser.parse_args()


def record(text):
    with open(args.log, "a", encoding="utf-8") as log:
        log.write(text + "\n")


class ScriptedDTP(DTPHandler):
    def push_with_producer(self, producer):
        if args.stall_retr >= 0 and not self.receive:
            # Some bytes, then silence with the connection left open.
            data = b""
            while len(data) < args.stall_retr:
                chunk = producer.more()
                if not chunk:
                    break
                data += chunk
            self.push(data[: args.stall_retr])
            return
        super().push_with_producer(producer)

    def close_when_done(self):
        if args.stall_retr >= 0 and not self.receive:
            return
        super().close_when_done()

    def close(self):
        if args.abort_transfer and self._resp and self._resp[0].startswith("226"):
            self._resp = ("426 Connection closed; transfer aborted.", self._resp[1])
        super().close()


class ScriptedHandler(FTPHandler):
    dtp_handler = ScriptedDTP
    permit_foreign_addresses = True

    def on_connect(self):
        record("CONNECT")

    def pre_process_command(self, line, cmd, arg):
        record("PASS ***" if cmd == "PASS" else line)
        super().pre_process_command(line, cmd, arg)


authorizer = DummyAuthorizer()
login = "Welcome to the router's flash. " * 4 if args.long_login else "Login successful."
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT", msg_login=login)
ScriptedHandler.authorizer = authorizer
if args.masquerade:
    ScriptedHandler.masquerade_address = args.masquerade

server = FTPServer(("127.0.0.1", 0), ScriptedHandler)
print("PORT %d" % server.address[1], flush=True)
try:
    server.serve_forever(handle_exit=True)
except KeyboardInterrupt:
    pass
sys.exit(0)
