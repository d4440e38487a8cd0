#!/usr/bin/python3
"""A stand-in results service for the tests of the HTTP client and the upload.

    results_service.py PLAN RECORD_DIR

Listens on 127.0.0.1 on a port of the system's choosing, writes that port
as one line to the standard output, and answers one request per entry of
the plan's "replies", in order. It stops by itself once every reply is
given or after the plan's "seconds" (20 unless given), whichever comes
first.

PLAN is a JSON file:
    {"seconds": 20,
     "salt": "KEY",            # optional: record md5(KEY + document field)
     "tls": true,              # optional: speak TLS with a fresh self-signed
                               # certificate, which clients must refuse
     "replies": [REPLY, ...]}
REPLY is an object; every member is optional:
    "status": 200              the reply's status
    "body": "text"             the reply's body (UTF-8)
    "repeat": 1                the body is sent this many times over
    "length": true             false: no Content-Length, the connection's
                               end marks the end of the body
    "cut": N                   announce the whole body, send N bytes, close
    "delay": 0.0               seconds to wait before answering
    "raw": "text"              send these bytes instead of an HTTP reply

Request i (from 0) is recorded as RECORD_DIR/request-i: the line
"METHOD PATH", the header lines as received, an empty line, then the body's
bytes. With a salt, RECORD_DIR/request-i.md5 holds the MD5 (hexadecimal) of
the salt followed by the value of the multipart field "document". Both are
in place before the reply goes out.
"""

import hashlib
import http.server
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import time

MAX_BODY = 64 << 20
BOUNDARY = b"0xKhTmLbOuNdArY"


def write_file(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def document_field(body):
    match = re.search(
        rb'Content-Disposition: form-data; name="document"\r\n\r\n(.*?)\r\n--' + BOUNDARY,
        body, re.S)
    return match.group(1) if match else b""


def make_handler(plan, record_dir, served):
    replies = plan["replies"]
    salt = plan.get("salt")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        timeout = 10  # a client that stalls mid-request

        def log_message(self, format, *args):
            pass

        def answer(self):
            index = served[0]
            served[0] += 1
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(min(length, MAX_BODY))
            name = os.path.join(record_dir, "request-%d" % index)
            head = "%s %s\r\n" % (self.command, self.path)
            head += "".join("%s: %s\r\n" % item for item in self.headers.items()) + "\r\n"
            write_file(name, head.encode("latin-1") + body)
            if salt is not None:
                digest = hashlib.md5(salt.encode() + document_field(body)).hexdigest()
                write_file(name + ".md5", digest.encode())

            reply = replies[index] if index < len(replies) else {"status": 503}
            time.sleep(float(reply.get("delay", 0)))
            self.close_connection = True
            if "raw" in reply:
                self.wfile.write(reply["raw"].encode())
                return
            content = reply.get("body", "").encode() * int(reply.get("repeat", 1))
            self.send_response_only(int(reply.get("status", 200)))
            self.send_header("Content-Type", "application/json")
            if reply.get("length", True):
                self.send_header("Content-Length", str(len(content)))
            self.send_header("Connection", "close")
            self.end_headers()
            if "cut" in reply:
                content = content[:int(reply["cut"])]
            self.wfile.write(content)

        do_POST = answer
        do_GET = answer
        do_PUT = answer

        def handle_one_request(self):
            try:
                super().handle_one_request()
            except (BrokenPipeError, ConnectionResetError, socket.timeout, ssl.SSLError):
                self.close_connection = True

    return Handler


def self_signed_context(record_dir):
    cert = os.path.join(record_dir, "service-cert.pem")
    key = os.path.join(record_dir, "service-key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main():
    plan_path, record_dir = sys.argv[1], sys.argv[2]
    with open(plan_path) as f:
        plan = json.load(f)
    deadline = time.monotonic() + float(plan.get("seconds", 20))
    served = [0]
    server = http.server.HTTPServer(("127.0.0.1", 0), make_handler(plan, record_dir, served))
    if plan.get("tls"):
        server.socket = self_signed_context(record_dir).wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    attempts = 0
    while served[0] < len(plan["replies"]) and attempts < 4 * len(plan["replies"]) + 4:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        server.timeout = left
        server.handle_request()
        attempts += 1
    server.server_close()


if __name__ == "__main__":
    main()
