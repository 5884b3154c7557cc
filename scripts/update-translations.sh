#!/usr/bin/env bash
# Brings the English translation's .ts files up to date after texts were added or changed: the
# sources' tr() strings through Qt's lupdate, the command tables' texts (context "resources") by the
# small script below. Translations already made are kept; new texts come in unfinished, to be filled
# in with Qt Linguist or by hand. Removed texts are dropped.
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
LUPDATE="${LUPDATE:-/usr/lib/qt6/bin/lupdate}"
cd "$VIZPAIR_ROOT"

"$LUPDATE" -silent -locations none -no-obsolete -source-language zh_CN -target-language en \
    engine framework view app -ts res/translations/vizpair_en.ts

python3 - res/translations/vizpair_tables_en.ts <<'EOF'
import sys
import xml.etree.ElementTree as ET

def unescape(field):
    if field == "-":
        return ""
    return field.replace("\\t", "\t").replace("\\n", "\n").replace("\\\\", "\\")

def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.strip() and not line.strip().startswith("#"):
                yield line

texts = []
for line in data_lines("res/commands.tsv"):
    f = line.split("\t")
    texts += [unescape(f[2]), unescape(f[3])]
for line in data_lines("res/menus.txt"):
    f = line.strip().split("\t")
    if f[0] == "popup" and len(f) == 2:
        texts.append(f[1])
    if "text" in f[1:]:
        texts.append(unescape(f[f.index("text", 1) + 1]))
for line in data_lines("res/strings.tsv"):
    texts.append(unescape(line.split("\t", 1)[1]))
# Only texts with letters of the interface's language need a translation.
wanted = []
for t in texts:
    if any(ord(c) > 127 for c in t) and t not in wanted:
        wanted.append(t)

path = sys.argv[1]
known = {}
try:
    for message in ET.parse(path).getroot().iter("message"):
        translation = message.find("translation")
        if translation is not None and translation.text and translation.get("type") != "unfinished":
            known[message.find("source").text] = translation.text
except FileNotFoundError:
    pass

ts = ET.Element("TS", version="2.1", language="en", sourcelanguage="zh_CN")
context = ET.SubElement(ts, "context")
ET.SubElement(context, "name").text = "resources"
for t in wanted:
    message = ET.SubElement(context, "message")
    ET.SubElement(message, "source").text = t
    translation = ET.SubElement(message, "translation")
    if t in known:
        translation.text = known[t]
    else:
        translation.set("type", "unfinished")
ET.indent(ts)
with open(path, "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
    f.write(ET.tostring(ts, encoding="unicode"))
    f.write("\n")
EOF
