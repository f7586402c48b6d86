"""HTTP server on 127.0.0.1 for the stream tests; prints the port it listens on.

/echo answers 200 with one "name=value" line per query parameter; /lines answers three lines;
every other path answers 404 with an error page.

With a folder as argument it also plays recorded replies: a path whose last part names a file
of the folder answers that file's bytes, and every request line goes to requests.log there.
/stall waits five seconds before it answers.
"""
import http.server
import os
import sys
import time
import urllib.parse

REPLIES = sys.argv[1] if len(sys.argv) > 1 else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if REPLIES:
            with open(os.path.join(REPLIES, "requests.log"), "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
            name = os.path.basename(url.path)
            reply = os.path.join(REPLIES, name)
            if name and name != "requests.log" and os.path.isfile(reply):
                with open(reply, "rb") as data:
                    self.answer(200, data.read())
                return
        if url.path == "/stall":
            time.sleep(5)
            self.answer(200, "late\r\n")
        elif url.path == "/echo":
            lines = ["%s=%s" % pair for pair in urllib.parse.parse_qsl(url.query, keep_blank_values=True)]
            self.answer(200, "\r\n".join(lines) + "\r\n")
        elif url.path == "/lines":
            self.answer(200, "one\r\ntwo\r\nthree")
        else:
            self.answer(404, "<html><body>Not found</body></html>")

    def answer(self, status, body):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
