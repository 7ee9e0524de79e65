#!/usr/bin/env python3
"""A stand-in for the maker's web service, for tests only: it listens on a loopback address only (127.0.0.1
unless --bind names another of 127.0.0.0/8, as a second host for tests of where requests go).

Usage: service_double.py --scenario FILE --log DIR [--lifetime SECONDS] [--bind ADDRESS]

It binds an ephemeral port, prints "PORT <n>" as its first line on stdout, serves until it is killed, the
process that started it ends, or its lifetime (default 600 s) runs out, and never reaches any other address
itself.

Scenario file (JSON): {"routes": [ROUTE, ...]}. A request takes the first ROUTE whose "path" equals its path
(without the query; "*" matches every path), whose "method" (optional) equals its method and that is not used
up. A request no route takes gets 404. A ROUTE may hold:
  "status"   answer status, default 200
  "headers"  {name: value} sent with the answer (a "Location" makes a redirect with "status" 302); in a value
             "{base}" is replaced as in "body" and "{authority}" by "<address>:<port>"
  "body"     answer text (UTF-8; "{base}" in it becomes the double's own "http://<address>:<port>"), or
             "body_b64" (base64 bytes), or "body_file" (a file's bytes)
  "encode"   "inverted-hex": the body is sent as upper-case hex pairs of its bytes, each byte complemented
             (the DLL search's reply encoding)
  "delay"    seconds to wait before answering (slow service)
  "hold"     a name: the answer waits until the file "release-<name>" appears in the log folder (a service that
             answers only once the test has seen what it waits for), at most two minutes
  "times"    how many requests the route answers before it is used up (default: no limit)
  "drop"     true: close the connection without any answer

Log: every request, answered or not, is written to DIR as NNNN.body (the raw body) and then NNNN.txt, one
field a line: "method M", "path P", "query Q" (raw, as sent), then "header Name: value" per header. The .txt
appears whole (written beside and renamed), so a reader that sees it also sees the body.
"""
import argparse
import base64
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Double:
    def __init__(self, scenario, log_dir):
        self.routes = scenario.get("routes", [])
        self.used = [0] * len(self.routes)
        self.log_dir = log_dir
        self.count = 0
        self.lock = threading.Lock()

    def take(self, method, path):
        with self.lock:
            for i, r in enumerate(self.routes):
                if r.get("path") not in ("*", path):
                    continue
                if "method" in r and r["method"].upper() != method:
                    continue
                if "times" in r and self.used[i] >= r["times"]:
                    continue
                self.used[i] += 1
                return r
        return None

    def log(self, handler, body):
        with self.lock:
            self.count += 1
            n = self.count
        base = os.path.join(self.log_dir, "%04d" % n)
        with open(base + ".body", "wb") as f:
            f.write(body)
        path, _, query = handler.path.partition("?")
        lines = ["method " + handler.command, "path " + path, "query " + query]
        lines += ["header %s: %s" % (k, v) for k, v in handler.headers.items()]
        with open(base + ".tmp", "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        os.rename(base + ".tmp", base + ".txt")


def body_of(route, base):
    if "body_b64" in route:
        data = base64.b64decode(route["body_b64"])
    elif "body_file" in route:
        with open(route["body_file"], "rb") as f:
            data = f.read()
    else:
        data = route.get("body", "").replace("{base}", base).encode("utf-8")
    if route.get("encode") == "inverted-hex":
        data = "".join("%02X" % (~b & 0xFF) for b in data).encode("ascii")
    return data


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    double = None

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.double.log(self, body)
        route = self.double.take(self.command, self.path.partition("?")[0])
        if route is None:
            route = {"status": 404, "body": "not found"}
        if route.get("delay"):
            time.sleep(float(route["delay"]))
        if route.get("hold"):
            released = os.path.join(self.double.log_dir, "release-" + route["hold"])
            until = time.monotonic() + 120
            while not os.path.exists(released) and time.monotonic() < until:
                time.sleep(0.01)
        if route.get("drop"):
            self.close_connection = True
            return
        authority = "%s:%d" % self.server.server_address[:2]
        base = "http://" + authority
        data = body_of(route, base)
        headers = {k: v.replace("{base}", base).replace("{authority}", authority)
                   for k, v in route.get("headers", {}).items()}
        status = route.get("status", 302 if "Location" in headers else 200)
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    do_GET = do_POST = do_HEAD = do_PUT = handle_any


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenario", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--lifetime", type=float, default=600.0)
    ap.add_argument("--bind", default="127.0.0.1")
    args = ap.parse_args()
    if not args.bind.startswith("127."):
        ap.error("--bind takes a loopback address only")
    with open(args.scenario, encoding="utf-8") as f:
        scenario = json.load(f)
    os.makedirs(args.log, exist_ok=True)
    Handler.double = Double(scenario, args.log)
    server = ThreadingHTTPServer((args.bind, 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    # A test killed before it could stop the double leaves no server behind.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
