#!/usr/bin/python3
"""Reads a received message with Python's email package and prints what the tests check,
one "key<TAB>JSON value" line each; the decoded bytes of every leaf part go to OUT/part-N.bin."""
import email
import email.policy
import email.utils
import json
import os
import sys

path, out = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)


def put(key, value):
    print(key + "\t" + json.dumps(value, ensure_ascii=False))


def addresses(name):
    h = msg[name]
    if h is None:
        return None
    if hasattr(h, "addresses"):
        return [[a.display_name, a.addr_spec] for a in h.addresses]
    return [list(a) for a in email.utils.getaddresses([str(h)])]


def structure(part):
    if part.is_multipart():
        return part.get_content_type() + "(" + ",".join(structure(p) for p in part.iter_parts()) + ")"
    return part.get_content_type()


put("subject", str(msg["subject"]) if msg["subject"] is not None else None)
for name in ("from", "to", "cc", "reply-to", "disposition-notification-to", "return-receipt-to"):
    put(name, addresses(name))
for name in ("x-mailer", "mime-version", "date", "bcc", "x-priority", "message-id"):
    put(name, str(msg[name]) if msg[name] is not None else None)
put("header-names", [k for k in msg.keys()])
put("structure", structure(msg))
defects = list(msg.defects)
for i, part in enumerate(p for p in msg.walk() if not p.is_multipart()):
    defects += part.defects
    put(f"part.{i}.type", part.get_content_type())
    put(f"part.{i}.charset", part.get_content_charset())
    put(f"part.{i}.filename", part.get_filename())
    put(f"part.{i}.disposition", part.get_content_disposition())
    put(f"part.{i}.cid", str(part["content-id"]) if part["content-id"] is not None else None)
    put(f"part.{i}.description", str(part["content-description"]) if part["content-description"] is not None else None)
    put(f"part.{i}.encoding", part.get("content-transfer-encoding"))
    data = part.get_payload(decode=True)
    with open(os.path.join(out, f"part-{i}.bin"), "wb") as f:
        f.write(data)
    if part.get_content_maintype() == "text":
        put(f"part.{i}.text", part.get_content())
put("defects", [type(d).__name__ for d in defects])
