#!/usr/bin/python3
"""Loopback SMTP server for the mail tests (aiosmtpd).

Listens on 127.0.0.1 and a free port, writes the port to --port-file once it listens, saves
every message received as msg-N.eml (raw bytes) with msg-N.json (envelope), keeps counters in
stats.json, and stops by itself after --lifetime seconds. Its answers after the final dot and
to QUIT can be scripted.
"""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

p = argparse.ArgumentParser()
p.add_argument("--port-file", required=True)
p.add_argument("--out", required=True)
p.add_argument("--lifetime", type=float, default=30)
p.add_argument("--user")              # AUTH required with this user ...
p.add_argument("--password")          # ... and this password
p.add_argument("--exclude-auth", default="")  # mechanisms not offered, comma-separated
p.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
p.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"))
p.add_argument("--refuse-mail", type=int, default=0)  # MAIL FROM refused this many times
p.add_argument("--refuse-rcpt", default="")           # recipients always refused
p.add_argument("--dsn", action="store_true")          # offer DSN and take NOTIFY on RCPT
p.add_argument("--data-reply")        # the reply after the final dot (the message is kept anyway)
p.add_argument("--quit-reply")        # the reply to QUIT, then the connection is closed
p.add_argument("--quit-drop", action="store_true")    # QUIT closes the connection unanswered
args = p.parse_args()

# "data" counts the messages received, "data_commands" every DATA command.
stats = {"mail": 0, "rcpt": 0, "auth": 0, "data": 0, "data_commands": 0, "connections": 0,
         "auth_mechanisms": []}


def save_stats():
    tmp = os.path.join(args.out, "stats.json.tmp")
    with open(tmp, "w") as f:
        json.dump(stats, f)
    os.replace(tmp, os.path.join(args.out, "stats.json"))


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if args.dsn:
            responses.insert(len(responses) - 1, "250-DSN")
        return responses

    async def handle_MAIL(self, server, session, envelope, address, options):
        stats["mail"] += 1
        save_stats()
        if stats["mail"] <= args.refuse_mail:
            return "451 4.3.0 Try again later"
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        stats["rcpt"] += 1
        save_stats()
        if address in args.refuse_rcpt.split(","):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        stats["data"] += 1
        n = stats["data"]
        with open(os.path.join(args.out, f"msg-{n}.eml"), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(args.out, f"msg-{n}.json"), "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                       "mail_options": envelope.mail_options,
                       "rcpt_options": envelope.rcpt_options,
                       "tls": session.ssl is not None or
                              server.transport.get_extra_info("ssl_object") is not None}, f)
        save_stats()
        return args.data_reply or "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    stats["auth"] += 1
    stats["auth_mechanisms"].append(mechanism)
    save_stats()
    ok = (isinstance(auth_data, LoginPassword) and
          auth_data.login == args.user.encode() and auth_data.password == args.password.encode())
    return AuthResult(success=ok, handled=False)


def context(cert, key):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


class Counting(SMTP):
    async def smtp_RCPT(self, arg):
        # aiosmtpd knows no RCPT parameters: NOTIFY is taken off and kept with the envelope.
        if args.dsn and arg and " NOTIFY=" in arg.upper():
            i = arg.upper().index(" NOTIFY=")
            self.envelope.rcpt_options.append(arg[i + 1:].strip())
            arg = arg[:i]
        return await super().smtp_RCPT(arg)

    async def smtp_DATA(self, arg):
        stats["data_commands"] += 1
        save_stats()
        return await super().smtp_DATA(arg)

    async def smtp_QUIT(self, arg):
        if not (args.quit_reply or args.quit_drop):
            return await super().smtp_QUIT(arg)
        if args.quit_reply:
            await self.push(args.quit_reply)
        self._handler_coroutine.cancel()
        self.transport.close()

    def connection_made(self, transport):
        stats["connections"] += 1
        save_stats()
        super().connection_made(transport)


async def main():
    loop = asyncio.get_running_loop()
    kw = {"hostname": "mx.test", "timeout": 10}
    if args.user is not None:
        kw.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
        if args.exclude_auth:
            kw["auth_exclude_mechanism"] = args.exclude_auth.split(",")
    if args.starttls:
        kw["tls_context"] = context(*args.starttls)
    server_ssl = context(*args.implicit_tls) if args.implicit_tls else None
    server = await loop.create_server(lambda: Counting(Handler(), **kw), "127.0.0.1", 0,
                                      ssl=server_ssl)
    port = server.sockets[0].getsockname()[1]
    save_stats()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.replace(tmp, args.port_file)
    await asyncio.sleep(args.lifetime)
    server.close()


asyncio.run(main())
sys.exit(0)
