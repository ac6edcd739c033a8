"""A local SMTP server for the mail tests and for trying `arvenzactl mail-test`.

Listens on 127.0.0.1 (port 0 picks a free one), prints the port on the first
line of its output, saves each message it accepts and exits after the first
one or after --lifetime seconds, whichever comes first.

  /usr/bin/python3 smtp_sink.py --out DIR [--port N] [--lifetime SECONDS] [--keep-running]

For each message DIR gets message.eml (the DATA content exactly as received,
dot-unstuffed) and envelope.json (HELO name, MAIL FROM, RCPT TO).
"""
import argparse
import asyncio
import json
import os
import sys

from aiosmtpd.smtp import SMTP


class SavingHandler:
    def __init__(self, out_dir, done):
        self.out_dir = out_dir
        self.done = done

    async def handle_DATA(self, server, session, envelope):
        with open(os.path.join(self.out_dir, "message.eml.part"), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(self.out_dir, "envelope.json"), "w") as f:
            json.dump({"helo": session.host_name, "mail_from": envelope.mail_from,
                       "rcpt_tos": envelope.rcpt_tos}, f)
        os.replace(os.path.join(self.out_dir, "message.eml.part"),
                   os.path.join(self.out_dir, "message.eml"))
        self.done.set()
        return "250 OK"


async def serve(args):
    done = asyncio.Event()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(SavingHandler(args.out, done), hostname="arvenza-test-sink"),
        host="127.0.0.1", port=args.port)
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
    parser.add_argument("--lifetime", type=float, default=30.0)
    parser.add_argument("--keep-running", action="store_true")
    args = parser.parse_args()
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
