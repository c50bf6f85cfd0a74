#!/usr/bin/env python3
"""Loopback HTTP server for the launcher's tests.

Serves the files of --root under paths whose first segments choose a behaviour:
  /files/<name>                 honours "Range: bytes=N-" (206), 416 past the end
  /norange/<name>               always 200 with the whole file
  /chunk/<n>/<name>             honours Range but answers at most n bytes per 206
  /chunk-total/<n>/<name>       like chunk, but a resumed answer claims another total
  /range/<content-range>/<name> 206 with the given (URL-encoded) Content-Range and the rest as body
  /short/<name>                 200, Content-Length of the whole file, half the body, then closes
  /nolength/<name>              200 without Content-Length, closes at the end
  /always416/<name>             416 to every Range request, else 200
  /status/<code>                that status with an empty body
  /stall/<name>                 headers and 10 bytes of 1000, then nothing until the client gives up
  /cutchunked/<name>            200 in chunked encoding: half the file as one chunk, then closes
                                without the last chunk
  /pause/<ms>/<name>            200 with Content-Length: the first 10 bytes, a pause of <ms>, the rest
  /json/<name>                  the file as application/json with status 200
  /big/<name>                   200 with the whole file sent straight from the disk (benchmarks)
  /<path>                       a file at that path below the root, served like /files/
Every request is appended to --log as "<path> <Range header or ->".
Prints "PORT <n>" once listening.
"""
import argparse
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def record(self):
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(f"{self.path} {self.headers.get('Range', '-')} {self.headers.get('User-Agent', '-')}\n")

    def body_of(self, name):
        path = os.path.join(self.server.root, urllib.parse.unquote(name))
        with open(path, "rb") as f:
            return f.read()

    def range_start(self):
        value = self.headers.get("Range")
        if not value or not value.startswith("bytes=") or not value.endswith("-"):
            return None
        return int(value[len("bytes="):-1])

    def send(self, status, body=b"", headers=(), length=True):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        if body:
            self.wfile.write(body)
        if not length:
            self.close_connection = True

    def send_ranged(self, data, start):
        """The whole file (200), or from byte `start` on (206; 416 past its end)."""
        if start is None:
            self.send(200, data)
        elif start >= len(data):
            self.send(416, headers=[("Content-Range", f"bytes */{len(data)}")])
        else:
            self.send(206, data[start:], [("Content-Range", f"bytes {start}-{len(data) - 1}/{len(data)}")])

    def send_half_and_close(self, data):
        """Claims the whole length, sends half the body and closes the connection."""
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        self.close_connection = True

    def do_GET(self):
        self.record()
        if self.serve_release_route():
            return
        parts = self.path.lstrip("/").split("/")
        kind = parts[0]
        try:
            if kind == "status":
                self.send(int(parts[1]))
            elif kind == "big":
                # Large files straight from the disk, for throughput figures.
                path = os.path.join(self.server.root, urllib.parse.unquote("/".join(parts[1:])))
                size = os.path.getsize(path)
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                self.wfile.flush()
                with open(path, "rb") as f:
                    offset = 0
                    while offset < size:
                        sent = os.sendfile(self.connection.fileno(), f.fileno(), offset, size - offset)
                        if sent == 0:
                            break
                        offset += sent
            elif kind in ("files", "norange", "always416", "json") or os.path.isfile(
                    os.path.join(self.server.root, urllib.parse.unquote(self.path.lstrip("/")))):
                if kind not in ("files", "norange", "always416", "json"):
                    # Any other path names a file below the root, served like /files/.
                    kind, parts = "files", [""] + parts
                data = self.body_of("/".join(parts[1:]))
                start = self.range_start()
                if kind == "json":
                    self.send(200, data, [("Content-Type", "application/json")])
                elif kind == "always416" and start is not None:
                    self.send(416)
                elif kind == "files":
                    self.send_ranged(data, start)
                else:
                    self.send(200, data)
            elif kind in ("chunk", "chunk-total"):
                n = int(parts[1])
                data = self.body_of("/".join(parts[2:]))
                start = self.range_start() or 0
                end = min(start + n, len(data)) - 1
                total = len(data) + (1 if kind == "chunk-total" and start > n else 0)
                self.send(206, data[start:end + 1], [("Content-Range", f"bytes {start}-{end}/{total}")])
            elif kind == "range":
                content_range = urllib.parse.unquote(parts[1])
                data = self.body_of("/".join(parts[2:]))
                start = self.range_start() or 0
                self.send(206, data[start:], [("Content-Range", content_range)])
            elif kind == "short":
                self.send_half_and_close(self.body_of("/".join(parts[1:])))
            elif kind == "nolength":
                self.send(200, self.body_of("/".join(parts[1:])), length=False)
            elif kind == "cutchunked":
                data = self.body_of("/".join(parts[1:]))
                half = data[: len(data) // 2]
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                self.wfile.write(f"{len(half):x}\r\n".encode() + half + b"\r\n")
                self.wfile.flush()
                self.close_connection = True
            elif kind == "pause":
                data = self.body_of("/".join(parts[2:]))
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[:10])
                self.wfile.flush()
                time.sleep(int(parts[1]) / 1000)
                self.wfile.write(data[10:])
            elif kind == "stall":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"0123456789")
                self.wfile.flush()
                time.sleep(120)
            else:
                self.send(404)
        except FileNotFoundError:
            self.send(404)
        except (BrokenPipeError, ConnectionResetError):
            pass


    # ---- release web API and release downloads (self-update tests) ----------
    # The addresses the launcher builds itself, reached through its base-address
    # hook; their files live in <root>/releases/:
    #   /repos/<owner>/<repo>/releases/latest
    #       latest.status holding a code other than 200: that status, empty body;
    #       else latest.json as application/json. A request whose Accept header is
    #       not the release API's media type gets 406.
    #   /<owner>/<repo>/releases/download/<tag>/<name>
    #       the file <name>, honouring "Range: bytes=N-"; while <name>.cut exists
    #       the next answer claims the whole length, sends half and closes (the
    #       marker is removed, so the following request can resume).
    def serve_release_route(self):
        parts = self.path.split("?")[0].lstrip("/").split("/")
        folder = os.path.join(self.server.root, "releases")
        try:
            if len(parts) == 5 and parts[0] == "repos" and parts[3:] == ["releases", "latest"]:
                if self.headers.get("Accept") != "application/vnd.github+json":
                    self.send(406)
                    return True
                status_file = os.path.join(folder, "latest.status")
                if os.path.exists(status_file):
                    with open(status_file, encoding="utf-8") as f:
                        code = int(f.read().strip())
                    if code != 200:
                        self.send(code)
                        return True
                with open(os.path.join(folder, "latest.json"), "rb") as f:
                    self.send(200, f.read(), [("Content-Type", "application/json")])
                return True
            if len(parts) == 6 and parts[2:4] == ["releases", "download"]:
                name = urllib.parse.unquote(parts[5])
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    data = f.read()
                cut = path + ".cut"
                if os.path.exists(cut):
                    os.remove(cut)
                    self.send_half_and_close(data)
                else:
                    self.send_ranged(data, self.range_start())
                return True
        except FileNotFoundError:
            self.send(404)
            return True
        except (BrokenPipeError, ConnectionResetError):
            return True
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = args.root
    server.log_path = args.log
    server.log_lock = threading.Lock()
    print(f"PORT {server.server_address[1]}", flush=True)
    # End with the test process that started us.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
