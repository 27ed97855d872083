"""Turns a UTF-8 profile source into UTF-16LE with a byte-order mark and CR LF line ends."""
import sys

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8") as f:
    text = f.read()
text = text.replace("\r\n", "\n").replace("\n", "\r\n")
with open(target, "wb") as f:
    f.write(b"\xff\xfe" + text.encode("utf-16-le"))
