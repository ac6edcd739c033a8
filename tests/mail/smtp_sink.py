"""A local SMTP server for the mail tests and for trying `arvenzactl mail-test`.

Listens on 127.0.0.1 (port 0 picks a free one), prints the port on the first
line of its output, saves each message it accepts and exits after the first
one or after --lifetime seconds, whichever comes first.

  /usr/bin/python3 smtp_sink.py --out DIR [--port N] [--lifetime SECONDS] [--keep-running]
      [--cert PEM --key PEM [--implicit-tls]] [--user NAME --password TEXT [--only-login]]
      [--echo-auth]

With --cert and --key it offers STARTTLS (or, with --implicit-tls, speaks TLS
from the first byte); with --user and --password it offers AUTH PLAIN and
LOGIN (--only-login: LOGIN alone) and accepts just that pair. With --echo-auth
it refuses every AUTH command with a reply that repeats the command, as some
servers do.

For each message DIR gets message.eml (the DATA content exactly as received,
dot-unstuffed) and envelope.json (HELO name, MAIL FROM, RCPT TO, whether the
session was under TLS and the user that logged in).
"""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class EchoingAuthSMTP(SMTP):
    """Refuses AUTH, repeating what the client sent (credentials included)."""

    async def smtp_AUTH(self, arg):
        await self.push("535 5.7.8 Authentication failed: you sent AUTH " + arg)


class SavingHandler:
    def __init__(self, out_dir, done, implicit_tls):
        self.out_dir = out_dir
        self.done = done
        self.implicit_tls = implicit_tls

    async def handle_DATA(self, server, session, envelope):
        with open(os.path.join(self.out_dir, "message.eml.part"), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(self.out_dir, "envelope.json"), "w") as f:
            json.dump({"helo": session.host_name, "mail_from": envelope.mail_from,
                       "rcpt_tos": envelope.rcpt_tos,
                       "tls": session.ssl is not None or self.implicit_tls,
                       "user": session.auth_data}, f)
        os.replace(os.path.join(self.out_dir, "message.eml.part"),
                   os.path.join(self.out_dir, "message.eml"))
        self.done.set()
        return "250 OK"


async def serve(args):
    done = asyncio.Event()
    loop = asyncio.get_running_loop()
    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    options = {"hostname": "arvenza-test-sink"}
    if context and not args.implicit_tls:
        options["tls_context"] = context
    if args.user:
        def authenticate(server, session, envelope, mechanism, auth_data):
            ok = auth_data.login.decode() == args.user and auth_data.password.decode() == args.password
            return AuthResult(success=ok, handled=False, auth_data=args.user if ok else None)
        options["authenticator"] = authenticate
        # Under TLS from the first byte the session is protected already.
        options["auth_require_tls"] = not args.implicit_tls
        if args.only_login:
            options["auth_exclude_mechanism"] = ["PLAIN"]
    protocol = EchoingAuthSMTP if args.echo_auth else SMTP
    server = await loop.create_server(
        lambda: protocol(SavingHandler(args.out, done, bool(args.implicit_tls)), **options),
        host=args.host, port=args.port, ssl=context if args.implicit_tls else None)
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        if args.keep_running:
            await asyncio.sleep(args.lifetime)
        else:
            await asyncio.wait_for(done.wait(), timeout=args.lifetime)
            await asyncio.sleep(0.5)  # let QUIT be answered
    except asyncio.TimeoutError:
        pass
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", choices=["127.0.0.1", "::1"], default="127.0.0.1")  # loopback only
    parser.add_argument("--lifetime", type=float, default=30.0)
    parser.add_argument("--keep-running", action="store_true")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--only-login", action="store_true")
    parser.add_argument("--echo-auth", action="store_true")
    args = parser.parse_args()
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
