#!/usr/bin/env python3
"""A tiny reply server for the README's screenshots.

POST /text answers with a short HTML page that echoes the form body; POST
/picture answers with the program's icon as a PNG; POST /redirect answers
302 to /thanks, which the program then asks for with GET, for the Headers
page. Listens on 127.0.0.1 at the port given as the only argument, and
serves until it is killed.
"""
import http.server
import pathlib
import sys

ICON = pathlib.Path(__file__).resolve().parent.parent / "packaging" / "icons" / "project2-128.png"


class ReplyHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        reply = b"<html><body><h1>Thanks</h1></body></html>\r\n"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path.startswith("/redirect"):
            self.send_response(302)
            self.send_header("Location", "/thanks")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith("/picture"):
            reply, kind = ICON.read_bytes(), "image/png"
        else:
            reply = (b"<html>\r\n<head><title>Thanks</title></head>\r\n<body>\r\n"
                     b"<h1>Form received</h1>\r\n<p>You sent: " + body + b"</p>\r\n"
                     b"<p>User-Agent: " + self.headers.get("User-Agent", "").encode() + b"</p>\r\n"
                     b"</body>\r\n</html>\r\n")
            kind = "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), ReplyHandler).serve_forever()
