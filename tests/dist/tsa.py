#!/usr/bin/env python3
"""A local RFC 3161 time-stamp authority on 127.0.0.1 for the signing tests, answering as told:

    tsa.py MODE DIR

MODE: good (a token for the request), garbage (bytes that are no reply), refuse (an HTTP error),
stall (takes the request and never answers), other (a well-signed token for another imprint),
broken (the request's token with a byte of its signature changed). DIR holds the authority's
tsa.pem, tsa.key and chain.pem; the port it listens on is written to DIR/MODE.port once it
listens, and each request it takes is counted in DIR/MODE.requests.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

MODE, DIR = sys.argv[1], sys.argv[2]
CONFIG = """[tsa]
default_tsa = authority
[authority]
signer_cert = {dir}/tsa.pem
signer_key = {dir}/tsa.key
certs = {dir}/chain.pem
serial = {dir}/{mode}.serial
default_policy = 1.2.3.4.1
digests = sha256
signer_digest = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def reply(query):
    with tempfile.TemporaryDirectory() as scratch:
        config = os.path.join(scratch, "tsa.cnf")
        with open(config, "w", encoding="ascii") as f:
            f.write(CONFIG.format(dir=DIR, mode=MODE))
        path = os.path.join(scratch, "query.tsq")
        with open(path, "wb") as f:
            f.write(query)
        return subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", path],
                              check=True, capture_output=True).stdout


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(os.path.join(DIR, MODE + ".requests"), "a", encoding="ascii") as f:
            f.write("1\n")
        if MODE == "stall":
            threading.Event().wait()
        if MODE == "refuse":
            self.send_error(503, "not now")
            return
        if MODE == "garbage":
            body = b"\x30\x03\x02\x01\x07 this is no time-stamp reply"
        elif MODE == "other":
            body = reply(subprocess.run(["openssl", "ts", "-query", "-digest", "00" * 32, "-sha256", "-cert"],
                                        check=True, capture_output=True).stdout)
        else:
            body = reply(query)
            if MODE == "broken":
                body = body[:-1] + bytes([body[-1] ^ 0xFF])
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(os.path.join(DIR, MODE + ".port.new"), "w", encoding="ascii") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(DIR, MODE + ".port.new"), os.path.join(DIR, MODE + ".port"))
server.serve_forever()
