#!/usr/bin/python3
"""A mail server for tests: aiosmtpd on a free loopback port.

Usage: smtp_sink.py --mode ssl|starttls|plain --out DIR [--cert PEM --key PEM] [--user U --password P]

Prints "PORT <n>" once it listens. Every message accepted is kept as DIR/<n>.eml (the bytes as
received, after the SMTP layer removed the dot-stuffing) and DIR/<n>.json with the envelope, the
login used, whether the session was encrypted, and the decoded headers and body parts.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True, choices=["ssl", "starttls", "plain"])
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--no-login", action="store_true", help="offer AUTH PLAIN only")
    args = parser.parse_args()

    logins = []  # (mechanism, login) of the current connection's successful AUTH

    def authenticator(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = (auth_data.login.decode("utf-8") == args.user and
              auth_data.password.decode("utf-8") == args.password)
        if ok:
            session.kiv_login = (mechanism, auth_data.login.decode("utf-8"))
        return AuthResult(success=ok, handled=False)

    class Handler:
        count = 0

        async def handle_DATA(self, server, session, envelope):
            Handler.count += 1
            n = Handler.count
            raw = envelope.original_content
            with open(os.path.join(args.out, "%d.eml" % n), "wb") as f:
                f.write(raw)
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            parts = {}
            for part in msg.walk():
                if part.get_content_maintype() == "text":
                    parts[part.get_content_subtype()] = part.get_content().replace("\r\n", "\n")
            login = getattr(session, "kiv_login", None)
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "mechanism": login[0] if login else None,
                "login": login[1] if login else None,
                "tls": server.transport.get_extra_info("ssl_object") is not None,
                "header_names": [k for k in msg.keys()],
                "subject": str(msg["Subject"]),
                "from": str(msg["From"]),
                "from_name": msg["From"].addresses[0].display_name,
                "from_address": msg["From"].addresses[0].addr_spec,
                "to": str(msg["To"]),
                "content_type": msg.get_content_type(),
                "plain": parts.get("plain"),
                "html": parts.get("html"),
            }
            with open(os.path.join(args.out, "%d.json.tmp" % n), "w", encoding="utf-8") as f:
                json.dump(record, f, ensure_ascii=False)
            os.rename(os.path.join(args.out, "%d.json.tmp" % n), os.path.join(args.out, "%d.json" % n))
            return "250 Message accepted"

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def factory():
        kwargs = dict(authenticator=authenticator if args.user else None,
                      auth_require_tls=False, hostname="sink.test",
                      auth_exclude_mechanism=["LOGIN"] if args.no_login else None)
        if args.mode == "starttls":
            kwargs.update(tls_context=context, require_starttls=True, auth_require_tls=True)
        return SMTP(Handler(), **kwargs)

    async def serve():
        server = await asyncio.get_running_loop().create_server(
            factory, "127.0.0.1", 0, ssl=context if args.mode == "ssl" else None)
        port = server.sockets[0].getsockname()[1]
        print("PORT %d" % port, flush=True)
        async with server:
            await server.serve_forever()

    try:
        asyncio.run(serve())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
