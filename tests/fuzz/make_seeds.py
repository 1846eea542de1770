#!/usr/bin/env python3
"""Writes the seed corpora (corpus/<target>) and the findings kept as
regressions (regressions/<target>) of the fuzz targets, from the real ECGs of
tests/data/real-ecg and small sample files. Each input follows the layout its
target's header comment gives. Run it again after changing a layout:

    python3 tests/fuzz/make_seeds.py
"""

import base64
import csv
import io
import struct
import zipfile
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
REAL = HERE.parent / "data" / "real-ecg"
RECORDS = ["cinc_E07500", "cinc_E07507", "cinc_JS20003"]


def cp1251(text):
    return text.encode("cp1251")


def leads_of(name):
    """The 12 leads of a real ECG, lead after lead (I..V6)."""
    with open(REAL / f"{name}.csv", newline="") as f:
        rows = list(csv.reader(f))[1:]
    return [[int(r[k]) for r in rows] for k in range(12)]


def i16(values):
    return b"".join(struct.pack("<h", max(-32768, min(32767, v))) for v in values)


def pack_lead(samples, start):
    """The W12 delta packing of one lead, running value from `start`."""
    out = bytearray()
    r = start
    for g in range(0, len(samples), 8):
        sign, steps = 0, bytearray()
        for k, x in enumerate(samples[g:g + 8]):
            d = x - r
            b = min(abs(d), 255)
            if d < 0:
                sign |= 1 << k
                r -= b
            else:
                r += b
            steps.append(b)
        out.append(sign)
        out += steps
    return bytes(out)


def frame_reply(model):
    """The cardiomodule's reply to the identify command carrying `model`."""
    payload = bytes([0, 0, 0, model, 0, 0, 0, 0, 0, 0, 0])
    body = bytes([3, 11, 0, 0, 0]) + payload
    return body + struct.pack("<I", zlib.crc32(payload)) + b"\x04"


def history(edition, items):
    xml = f'<?xml version="1.0"?><History><Version>1</Version><Edition>{edition}</Edition>'
    for k, doc in items:
        data = base64.b64encode(doc).decode()
        xml += (f"<Item{k}><Expert>ГКБ №1</Expert><Date>05.03.2024 9:07:09</Date>"
                f'<Data xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="bin.base64">{data}</Data></Item{k}>')
    return (xml + "</History>").encode()


def zip_of(items):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in items:
            z.writestr(name, data)
    return buf.getvalue()


def ini_input(image, ops=()):
    out = struct.pack("<H", len(image)) + image
    for kind, section, key, value in ops:
        out += bytes([kind])
        for t in (section, key, value):
            out += bytes([len(t)]) + t
    return out


def dan_header(fio, birth_year):
    h = bytearray(616)
    name = cp1251(fio)
    h[2] = len(name)
    h[3:3 + len(name)] = name
    h[93:95] = struct.pack("<h", birth_year)
    h[95], h[96] = 1, cp1251("М")[0]
    address = cp1251("ул. Ленина, 5")
    h[193] = len(address)
    h[194:194 + len(address)] = address
    return bytes(h)


def time_block(year, month, day, hour, minute, second):
    b = bytearray(32)
    for offset, v in ((6, year), (10, month), (14, day), (18, hour), (22, minute), (26, second)):
        b[offset:offset + 4] = struct.pack("<i", v)
    return bytes(b)


ECG_INI = cp1251(
    "; настройки рабочего места\r\n[Options]\r\nTermoPrinter=1\r\nPrinterName=HP LaserJet\r\n"
    "ECGDlitelnost=10\r\nscale=2\r\nLastBackUp=05.03.2024 9:07:30\r\nKolDay=30\r\n"
    "[Common]\r\nWorkBase=/srv/ecg\r\nDLLName=fbclient.dll\r\n")


def words(*values):
    return struct.pack("<" + "i" * len(values), *values)


def key_scramble(data, key):
    """The centre's scrambling: the key's bytes added, the shorter walked round."""
    b, k = bytearray(data), key.encode()
    if not b or not k:
        return bytes(b)
    for i in range(max(len(b), len(k))):
        b[i % len(b)] = (b[i % len(b)] + k[i % len(k)]) % 256
    return bytes(b)


# The rule files in the loader's order: name, record size (0: the text file
# ust.dta), how many records it is read with ("all", "first", "exactly 4").
RULE_FILES = [("us0.dta", 2000, "first"), ("us1.dta", 70, "all"), ("us2.dta", 70, "all"), ("us3.dta", 74, "all"),
              ("us4.dta", 26, "all"), ("us5.dta", 173, "all"), ("us6.dta", 153, "all"), ("usp.dta", 3115, "first"),
              ("us7.dta", 785, "all"), ("ust.dta", 0, "lines"), ("us8.dta", 206, "all"), ("ud0.dta", 2000, "first"),
              ("ud5.dta", 173, "all"), ("ud6.dta", 153, "all"), ("ud9.dta", 74, "all"), ("ud10.dta", 42, "all"),
              ("ud91.dta", 180, "exactly"), ("ud92.dta", 2288, "first")]


def rule_record(size, fields):
    """A record of `size` bytes with the (offset, struct format, value) fields set."""
    b = bytearray(size)
    for at, fmt, value in fields:
        struct.pack_into("<" + fmt, b, at, value)
    return bytes(b)


def kb_input(files):
    """The kbbinary input of rule files given by name: a list of records, or
    the bytes of ust.dta; files not given have no records."""
    out = b""
    for name, size, read in RULE_FILES:
        given = files.get(name)
        if read == "lines":
            text = given or b""
            out += struct.pack("<H", len(text)) + text
        elif read == "all":
            records = given or []
            out += struct.pack("<H", len(records)) + b"".join(records)
        elif read == "first":
            out += (given or [bytes(size)])[0]
        else:
            records = (given or []) + [bytes(size)] * 4
            out += b"".join(records[:4])
    return out


def kb_input_from_us(us):
    """The kbbinary input holding the rule files of a US folder."""
    files = {}
    for name, size, read in RULE_FILES:
        data = (us / name).read_bytes()
        files[name] = data if read == "lines" else [data[i:i + size] for i in range(0, len(data), size)]
    return kb_input(files)


def seeds():
    records = [leads_of(n) for n in RECORDS]
    corpus, regressions = {}, {}

    def add(table, target, name, data):
        table.setdefault(target, {})[name] = data

    # container: mode, lead count, seconds, rate index (0 = 250), data.
    for name, leads in zip(RECORDS, records):
        stored = [0, 1, 6, 7, 8, 9, 10, 11, 3, 5]
        blob = b"".join(pack_lead(leads[k][:1000], leads[k][0]) for k in stored)
        add(corpus, "container", f"blob-{name}", bytes([0, 12, 4, 0]) + blob)
    add(corpus, "container", "samples-12-leads", bytes([1, 12, 4, 0]) + b"".join(i16(l[:1000]) for l in records[0]))
    add(corpus, "container", "samples-one-lead-3-per-second", bytes([1, 1, 1, 3]) + i16([5, -7, 300]))
    wave = [-32768] + [v for v in records[0][1][1:1000]]
    add(regressions, "container", "first-sample-on-the-rail", bytes([1, 1, 4, 0]) + i16(wave))

    # ini: a file image and operations.
    add(corpus, "ini", "ecg-ini", ini_input(ECG_INI, [(0, b"Options", b"KolECG", b"1000")]))
    add(corpus, "ini", "list-ini", ini_input(b"[WithOutAnswer]\r\n17=\r\n18=\r\n[AnswerLater]\r\n12=1\r\n",
                                           [(1, b"WithOutAnswer", b"17", b""), (0, b"AnswerLater", b"17", b"1")]))
    add(regressions, "ini", "key-with-undefined-byte",
        ini_input(b"[WithOutAnswer]\r\n12\x98=\r\n17=\r\n", [(1, b"WithOutAnswer", b"12\xef\xbf\xbd", b"")]))
    add(regressions, "ini", "key-starting-with-a-bracket", ini_input(b"[s]\r\n[x=1\r\n", [(0, b"s", b"[x", b"a]b")]))
    add(regressions, "ini", "two-byte-order-marks", ini_input(b"\xef\xbb\xbf\xef\xbb\xbf[Options]\r\nPort=3\r\n"))
    add(regressions, "ini", "byte-order-mark-after-a-damaged-line",
        ini_input(b";\0\r\n\xef\xbb\xbf[Options]\r\nPort=3\r\n"))
    add(regressions, "ini", "values-read-and-written-back",
        ini_input(b'[s]\r\ncr=a\rb\r\nundefined=a\x98b\r\nquotes=""q""\r\nblanks=" a "\r\n'))
    add(regressions, "ini", "zero-byte-in-a-value", ini_input(b"", [(0, b"Options", b"PrinterName", b"HP\0LaserJet")]))
    add(regressions, "ini", "overlong-zero-in-a-value",
        ini_input(b"", [(0, b"Options", b"PrinterName", b"HP\xc0\x80LaserJet")]))

    # record: mode (0 header, 1 input time, 2 record image, 3 dan.dta), bytes.
    header = dan_header("ИВАНОВ ИВАН ИВАНОВИЧ", 1961)
    add(corpus, "record", "header", b"\x00" + header)
    add(corpus, "record", "input-time", b"\x01" + time_block(24, 3, 5, 9, 7, 30))
    add(corpus, "record", "record-image", b"\x02" + i16(records[0][1][:500]))
    add(corpus, "record", "dan-dta", b"\x03" + header + dan_header("ПЕТРОВА", 55))
    add(regressions, "record", "input-month-257", b"\x01" + time_block(24, 257, 5, 9, 7, 30))
    add(regressions, "record", "input-year-67536", b"\x01" + time_block(67536, 3, 5, 9, 7, 30))

    # zip: mode 0 a package, mode 1 items (name, 16-bit length, bytes).
    add(corpus, "zip", "package", b"\x00" + zip_of([("t_zakl.txt", cp1251("1\r\n Норма \r\n")),
                                                   ("1234/Measurements/050324/data.bin", i16(records[0][0][:200])),
                                                   ("1234/data.xml", b'<?xml version="1.0"?><ROOT/>')]))
    own = b""
    for name, data in ((b"dan", header[:100]), (b"zakl", b"1\r\n")):
        own += name + b"\0" + struct.pack("<H", len(data)) + data
    add(corpus, "zip", "own-items", b"\x01" + own)
    add(regressions, "zip", "item-expanding-beyond-the-limit", b"\x00" + zip_of([("bomb.bin", bytes(2 << 20))]))

    # longlead: file (0 tqz.dta, 1 tqzn.dta), the tqzn predictor, samples.
    add(corpus, "longlead", "tqz-lead-II", b"\x00" + i16(records[1][1]))
    add(corpus, "longlead", "tqzn-lead-V2", b"\x01" + struct.pack("<h", 40) + i16(records[2][7]))
    # tqz.dta: steps of 70 up to 32690, then 32700, then the rail 67 above
    # it: the step of 70 the table gives would carry the predictor past 32767.
    climb = [min(70 * (i + 1), 32690) for i in range(467)] + [32700] + [32767] * 1000
    add(regressions, "longlead", "tqz-step-past-the-rail", b"\x00" + i16(climb))
    rails = [-32768] * 1500 + [32767] * 1500
    add(regressions, "longlead", "tqzn-rail-to-rail", b"\x01" + struct.pack("<h", 0) + i16(rails))

    # history: a 16-bit length and the new conclusion, then the column's value.
    def decision(document, value):
        return struct.pack("<H", len(document)) + document + value

    new = cp1251("{\\rtf1 Синусовый ритм}")
    add(corpus, "history", "three-editions", decision(new, history(3, [(k, cp1251(f"{{\\rtf1 {k}}}")) for k in (1, 2, 3)])))
    add(corpus, "history", "answer", decision(new, b'<?xml version="1.0" encoding="windows-1251"?><ROOT><Items>'
                                               b'<Item StyleNo="0" ParaNo="0">Norma</Item></Items></ROOT>'))
    add(corpus, "history", "first", decision(new, b""))
    add(regressions, "history", "edition-at-the-largest-int", decision(new, history(2147483647, [(1, b"a"), (2, b"b")])))
    add(regressions, "history", "edition-below-the-last-item",
        decision(new, history(1, [(1, b"a"), (2, b"b"), (3, b"c")])))
    add(regressions, "history", "older-document", decision(new, cp1251("{\\rtf1 старое заключение}")))

    # cardiomodule: FTDI description, port name, what the device sends.
    add(corpus, "cardiomodule", "serial-model-3", b"\0ttyACM7\0" + bytes(13) + frame_reply(3))
    add(corpus, "cardiomodule", "serial-model-0", b"\0ttyACM1\0" + bytes(13) + frame_reply(0))
    add(corpus, "cardiomodule", "ftdi", b"TALVESK-12D\0ttyACM2\0" + bytes(13) + frame_reply(3))
    add(regressions, "cardiomodule", "device-that-keeps-sending", b"\0ttyACM0\0" + b"\xa5" * 50)

    # datafiles: kind (0 ecg.ini, 1 option flags, 2 nast.nsi, 3 pos.dta,
    # 4 Termoprinter.dta, 5 list.ini), then the file.
    nast = bytearray(415)
    for k in range(9):
        nast[2 * k] = k % 2
    add(corpus, "datafiles", "ecg-ini", b"\x00" + ECG_INI)
    add(corpus, "datafiles", "option-flags", b"\x01" + bytes(nast))
    add(corpus, "datafiles", "nast-nsi", b"\x02" + bytes(nast))
    add(corpus, "datafiles", "pos-dta", b"\x03" + struct.pack("<hhhi", 4, 3, 2024, 57))
    add(corpus, "datafiles", "termoprinter-dta", b"\x04" + bytes([0, 1, 230] + [0] * 36) * 3)
    add(corpus, "datafiles", "list-ini", b"\x05" + b"[WithOutAnswer]\r\n17=\r\n14=\r\n18=x\r\n8=\r\n")
    add(regressions, "datafiles", "zero-byte-line-in-ecg-ini", b"\x00" + ECG_INI + b"PrinterName=HP\0\r\n")
    add(regressions, "datafiles", "backup-month-257", b"\x00[Options]\r\nLastBackUp=05.257.2024 9:07:30\r\n")
    add(regressions, "datafiles", "backup-year-67536", b"\x00[Options]\r\nLastBackUp=05.03.67536 9:07:30\r\n")
    add(regressions, "datafiles", "work-base-C-colon", b"\x00[Common]\r\nWorkBase=C:\r\n")
    add(regressions, "datafiles", "pos-month-257", b"\x03" + struct.pack("<hhhi", 4, 257, 2024, 57))
    add(regressions, "datafiles", "queued-id-with-undefined-byte", b"\x05[WithOutAnswer]\r\n12\x98=\r\n17=\r\n")

    # measurement: channels, kind, lead order, seconds, flags, samples.
    order = bytes(range(1, 13))
    for name, leads in zip(RECORDS, records):
        add(corpus, "measurement", name, bytes([12, 0]) + order + bytes([10, 0]) + b"".join(i16(l) for l in leads))
    add(regressions, "measurement", "lead-named-twice",
        bytes([3, 1, 1, 1, 3] + [0] * 9 + [10, 0]) + b"".join(i16(l) for l in records[0][:3]))
    # history: counts whose text a comment, a processing instruction or CDATA splits.
    add(regressions, "history", "edition-split-by-a-comment", decision(new, history("1<!-- x -->0", [(1, b"a")])))
    add(regressions, "history", "edition-split-by-a-processing-instruction",
        decision(new, history("2<?pi x?>1", [(1, b"a"), (2, b"b")])))
    add(regressions, "history", "edition-split-by-cdata", decision(new, history("<![CDATA[1]]>5", [(1, b"a")])))

    # zip: a name whose bytes the zip reader takes for a 64-bit archive's record.
    name = b"1234PK\x06\x07" + b"b" * 16
    add(regressions, "zip", "name-with-a-zip64-locator-signature",
        b"\x01" + name + b"\0" + struct.pack("<H", 4) + b"data")

    # centre: a byte choosing the server (0 device, 1 managers), then its answers
    # (the device server: greeting, status after the id, the login's status).
    reply = key_scramble(cp1251('<?xml version="1.0"?><ROOT><Objects><Item1><Name>ИВАНОВ</Name></Item1>'
                                '</Objects></ROOT>'), "ключ")
    add(corpus, "centre", "device-reply", b"\x00" + words(1, 0, 0, len(reply)) + reply)
    add(corpus, "centre", "device-empty-reply", b"\x00" + words(1, 0, 0, 0))
    add(corpus, "centre", "device-wrong-password", b"\x00" + words(1, 0, -13))
    release = key_scramble(cp1251("<ROOT><Version>1</Version><Domain><Name>Россия</Name><Items><Zone><Name>Москва"
                                  "</Name></Zone></Items></Domain></ROOT>"), "ключ")
    add(corpus, "centre", "managers-release", b"\x01" + words(1, 0, len(release)) + release)
    add(corpus, "centre", "managers-not-authorised", b"\x01" + words(1, -4))
    add(regressions, "centre", "device-length-2-gib-then-the-end", b"\x00" + words(1, 0, 0, 0x7FFFFFFF))
    add(regressions, "centre", "device-length-16-mib-and-5-bytes", b"\x00" + words(1, 0, 0, 16 << 20) + b"x" * 5)
    add(regressions, "centre", "managers-length-2-gib-and-3-bytes", b"\x01" + words(1, 0, 0x7FFFFFFF) + b"xyz")
    add(regressions, "centre", "managers-one-past-the-largest-blob", b"\x01" + words(1, 0, (16 << 20) + 1))

    # kbsource: main.kb, a zero byte, serial.kb.
    kb = HERE.parent.parent / "src" / "conclusion" / "kb"
    add(corpus, "kbsource", "authored", (kb / "main.kb").read_bytes() + b"\0" + (kb / "serial.kb").read_bytes())
    add(corpus, "kbsource", "every-form",
        b"program\n  entries: 3 0 4\n  answers: 1 0 2\n  section: 9 1\n\nnote 1\n  text: \"n\"\n\n"
        b"param 2\n  scope: 1\n  param: 31 (\xd0\xa7\xd0\xa1\xd0\xa1)\n  op: >=\n  threshold: nan:7FA00001\n"
        b"  addend: -inf\n  mode: share\n  count: 2\n  leads: I aVF V6\n\n"
        b"compound 1\n  term: none\n  term: not param 2\n  term: code 1 negation 3\n  combine: or\n\n"
        b"counting 2\n  element: none\n  element: compound 1\n\n"
        b"textitem 1\n  placement: before\n  text1: \"(x)\"\n  when1: none\n  when1: param 2 5\n\n"
        b"answer 3\n  phrase: \"p\"\n  item: none\n  veto: none\n  veto: code 1 ruleout 2\n"
        b"  exclude: param 2 ruleout\n\norder\n  answers: 3\n\ncode 4\n"
        b"\0condition 75\n\nchange 2\n  text: \"c\"\n")
    add(regressions, "kbsource", "threshold-3e38", b"param 1\n  op: >\n  threshold: 3e38\n\0")
    add(regressions, "kbsource", "threshold-1e-20", b"param 1\n  op: >\n  threshold: 1e-20\n\0")
    add(regressions, "kbsource", "program-entries-after-its-end", b"program\n  answers: 1 0 5\n\0")
    add(regressions, "kbsource", "compound-term-after-an-empty-slot",
        b"compound 1\n  term: none\n  term: code 1\n\0")
    add(regressions, "kbsource", "text-item-required-5", b"textitem 1\n  when2: code 1 5\n\0")

    # kbbinary: rule files by name (records, or the bytes of ust.dta).
    def param(number, threshold_bits):
        return rule_record(70, [(0, "h", number), (2, "h", 1), (6, "h", 31), (8, "h", 3), (10, "I", threshold_bits)])

    add(corpus, "kbbinary", "empty", kb_input({}))
    add(corpus, "kbbinary", "one-of-each", kb_input({
        "us0.dta": [rule_record(2000, [(0, "h", -5), (2, "h", 1), (4, "h", -7), (6, "h", 1)])],
        "us1.dta": [rule_record(70, [(0, "h", 1), (2, "h", 1), (6, "h", 21), (8, "h", 9)])],
        "us2.dta": [param(1, 0x3F000000)],
        "us5.dta": [rule_record(173, [(0, "h", 1), (6, "h", 2), (16, "h", 1), (90, "B", 5)] +
                                [(91 + i, "B", c) for i, c in enumerate(cp1251("текст"))])],
        "us7.dta": [rule_record(785, [(0, "h", 1), (2, "B", 2), (3, "B", 0xCD), (4, "B", 0xEE), (227, "B", 2),
                                      (309, "h", 5), (325, "h", 1)])],
        "ust.dta": cp1251("примечание\r\n"),
    }))
    us = HERE.parent.parent / "build" / "default" / "US"
    if (us / "us7.dta").exists():
        add(corpus, "kbbinary", "authored", kb_input_from_us(us))
    add(regressions, "kbbinary", "threshold-3e38", kb_input({"us2.dta": [param(1, 0x7F61B1E6)]}))
    add(regressions, "kbbinary", "threshold-1e-20", kb_input({"us2.dta": [param(1, 0x1E3CE508)]}))
    add(regressions, "kbbinary", "threshold-signalling-nan", kb_input({"us2.dta": [param(1, 0x7FA00001)]}))
    add(regressions, "kbbinary", "program-entries-after-its-end",
        kb_input({"us0.dta": [rule_record(2000, [(6, "h", 7)])]}))
    add(regressions, "kbbinary", "text-item-required-5",
        kb_input({"us8.dta": [rule_record(206, [(0, "h", 1), (172, "h", 1), (184, "h", 3), (196, "h", 5)])]}))
    add(regressions, "kbbinary", "answer-with-a-rule-out-flag-only",
        kb_input({"us7.dta": [rule_record(785, [(0, "h", 1), (296, "B", 1)])]}))
    add(regressions, "kbbinary", "compound-with-its-first-term-slot-empty",
        kb_input({"us5.dta": [rule_record(173, [(0, "h", 1), (8, "h", 2), (18, "h", 1)])]}))
    add(regressions, "kbbinary", "table-ending-in-a-blank-record",
        kb_input({"us1.dta": [rule_record(70, [(0, "h", 1), (2, "h", 1)]), rule_record(70, [(0, "h", 2)])]}))
    add(regressions, "kbbinary", "phrase-with-a-quote",
        kb_input({"us7.dta": [rule_record(785, [(0, "h", 1), (2, "B", 3), (3, "B", 0x61), (4, "B", 0x22),
                                                (5, "B", 0x62)])]}))
    # studyblobs: 16-bit sample count, then the qrsdata blob of 28-byte
    # spike records (3 x 3 int16 amplitudes, 6 bytes unread, int32 position).
    def spike(position, amplitudes):
        return struct.pack("<9h", *amplitudes) + bytes(6) + struct.pack("<i", position)

    add(corpus, "studyblobs", "three-spikes-in-10-s",
        struct.pack("<H", 2500) + spike(2, [90] * 9) + spike(100, [5, 0, 9, 7, 3, 9, 0, 0, 9]) +
        spike(1200, [40, 40, 40, 0, 0, 0, 0, 0, 0]) + spike(2498, [1] * 9))
    add(corpus, "studyblobs", "full-buffer-with-a-tail", struct.pack("<H", 15200) + spike(15196, [3] * 9) + b"\xff" * 27)
    for name, position in (("int-max", 0x7FFFFFFF), ("int-max-1", 0x7FFFFFFE), ("int-min", -0x80000000)):
        add(regressions, "studyblobs", f"position-{name}",
            struct.pack("<H", 2500) + spike(100, [4] * 9) + spike(position, [70] * 9))
    add(regressions, "studyblobs", "count-past-the-buffer", struct.pack("<H", 15400) + spike(15250, [6] * 9))

    xml_files(add, corpus, regressions)
    referrals(add, corpus)
    return corpus, regressions


def referrals(add, corpus):
    """HL7 CDA referrals of the hospital system, as its service hands them over."""
    oid = "1.2.643.5.1.13.7730418862091.2.1"

    def referral(set_id, author_id=True, sections=True):
        author = (f'<id root="{oid}" extension="555"/>' if author_id else '<id root="1.2.3" extension="9"/>')
        body = ('<component><structuredBody>'
                '<component><section><code code="11450-4"/><entry><observation><code code="I20.8" '
                'codeSystem="2.16.840.1.113883.6.90"/></observation></entry></section></component>'
                '<component><section><code code="30954-2"/><text>x</text></section></component>'
                '<component><section><code code="93000"/></section></component>'
                '</structuredBody></component>') if sections else ""
        return ('<?xml version="1.0" encoding="utf-8"?><ClinicalDocument xmlns="urn:hl7-org:v3">'
                f'<setId extension="{set_id}"/><versionNumber value="1"/>'
                f'<recordTarget><patientRole><id root="{oid}" extension="0"/><addr><city>Тверь</city></addr>'
                '<patient><name><family>Сидоров</family><given>Пётр</given><suffix>Ильич</suffix></name>'
                '<administrativeGenderCode code="F"/><birthTime value="19610203"/></patient></patientRole></recordTarget>'
                f'<author><assignedAuthor>{author}<assignedPerson><name><family>Кузнецова</family></name>'
                '</assignedPerson></assignedAuthor></author>'
                '<componentOf><encompassingEncounter><id root="1.2.643.5.1.13.7730418862091.1.1.594" '
                'extension="MH-1"/></encompassingEncounter></componentOf>' + body + '</ClinicalDocument>').encode()

    add(corpus, "referral", "whole", referral("REF-1"))
    add(corpus, "referral", "author-without-patient-oid", referral(" 42 ", author_id=False))
    add(corpus, "referral", "without-sections", referral("S-2", sections=False))
    add(corpus, "referral", "set-id-climbing", referral("../x"))
    add(corpus, "referral", "windows-1251", referral("W").replace(b'encoding="utf-8"', b'encoding="windows-1251"'))


def xml_files(add, corpus, regressions):
    """The XML files of the doctors' list, the templates and the questionnaire."""
    # doctorslist: the name of a doctor, a zero byte, the file.
    def doctors(name, file):
        return name.encode() + b"\0" + file

    listed = ('<?xml version="1.0"?>\n<Root>\n\t<Count>2</Count>\n\t<Items>\n\t\t<Item0>\n\t\t\t<DoctorFIO>Иванов И.И.'
              '</DoctorFIO>\n\t\t</Item0>\n\t\t<Item1>\n\t\t\t<DoctorFIO>Петрова А.И.</DoctorFIO>\n\t\t</Item1>\n'
              '\t</Items>\n</Root>\n').encode()
    add(corpus, "doctorslist", "two-doctors", doctors("Сидоров", listed))
    add(corpus, "doctorslist", "first-doctor", doctors("Иванов", b""))
    add(corpus, "doctorslist", "comments-and-attributes", doctors(
        "Сидоров", '<?xml version="1.0"?>\r\n<!-- врачи -->\r\n<Root v="2"><Count>1</Count><Items><Item0 id="7">'
                   '<DoctorFIO>Петров</DoctorFIO></Item0><!-- конец --></Items><Notes/></Root>\r\n'.encode()))
    add(regressions, "doctorslist", "no-items", doctors("Иванов", b'<?xml version="1.0"?><Root><Count>2</Count></Root>'))
    add(regressions, "doctorslist", "no-count",
        doctors("Иванов", "<Root><Items><Item0><DoctorFIO>Петров</DoctorFIO></Item0></Items></Root>".encode()))
    add(regressions, "doctorslist", "declaration-without-quotes", doctors(
        "Иванов", "<?xml version=1.0?><Root><Count>1</Count><Items><Item0><DoctorFIO>Петров</DoctorFIO></Item0>"
                  "</Items></Root>".encode()))
    add(regressions, "doctorslist", "windows-1251-without-declaration", doctors(
        "Иванов", cp1251("<Root><Count>1</Count><Items><Item0><DoctorFIO>Петров</DoctorFIO></Item0></Items></Root>")))
    add(regressions, "doctorslist", "root-not-root", doctors("Иванов", b"<Doctors><Item0/></Doctors>"))
    add(regressions, "doctorslist", "damaged", doctors("Иванов", b"<Root><Count>1</Count><Items><Item0>"))
    add(regressions, "doctorslist", "text-in-items",
        doctors("Иванов", '<?xml version="1.0"?>\n<Root>\n\t<Count>2</Count>\n\t<Items>И0>\n\t</Items>\n</Root>\n'.encode()))
    add(regressions, "doctorslist", "comment-holding-two-dashes",
        doctors("Иванов", b"<Root><Count>0</Count><Items/><!-- a <!-- b --></Root>"))

    # templates: the change (0 add, 1 rename, 2 delete, 3 store lines), the
    # listed template, a name, a zero byte, lines, a zero byte, the file.
    def templates(change, index, name, lines, file):
        return bytes([change, index]) + name.encode() + b"\0" + lines.encode() + b"\0" + file

    decl = b"<?xml version='1.0' encoding='windows-1251'?>\r\n"
    written = decl + cp1251("<Templates>\n  <Template1>\n    <Name>Норма</Name>\n    <Line0>Ритм синусовый</Line0>\n"
                            "  </Template1>\n  <Template3>\n    <Name>ИБС</Name>\n  </Template3>\n</Templates>\n")
    for change in range(4):
        add(corpus, "templates", f"change-{change}", templates(change, 1, "Новое", "строка 1\nстрока 2", written))
    add(corpus, "templates", "first-template", templates(0, 0, "Норма", "", b""))
    add(regressions, "templates", "rename-without-name",
        templates(1, 0, "Новое", "", decl + b"<Templates><Template1><Line0>a</Line0></Template1></Templates>"))
    add(regressions, "templates", "windows-1251-without-declaration", templates(
        0, 0, "Новый", "", cp1251("<Templates><Template1><Name>Норма</Name></Template1></Templates>")))
    add(regressions, "templates", "template03", templates(3, 1, "Б2", "b2", decl + cp1251(
        "<Templates><Template3><Name>А</Name><Line0>a</Line0></Template3><Template03><Name>Б</Name>"
        "<Line0>b</Line0></Template03></Templates>")))
    add(regressions, "templates", "second-template3", templates(2, 1, "", "", decl + cp1251(
        "<Templates><Template3><Name>А</Name></Template3><Template3><Name>В</Name></Template3></Templates>")))
    add(regressions, "templates", "comment-and-attributes", templates(3, 0, "", "новая", decl + cp1251(
        '<Templates kind="doctor"><!-- общие --><Template1 id="x"><Name>А</Name><Line0>старая</Line0></Template1>'
        '</Templates>')))

    add(regressions, "templates", "text-in-templates",
        templates(0, 0, "Новое", "", decl + cp1251("<Templates>\n  х</Templates>\n")))
    add(regressions, "templates", "comment-ending-in-a-dash",
        templates(3, 0, "", "x", decl + b"<Templates><Template1><Name>A</Name></Template1><!-- a ---></Templates>"))

    # questionnaire: the answer changed (0..8), its text, a zero byte, the value.
    def answers(field, text, stored):
        return bytes([field]) + text.encode() + b"\0" + stored

    nine = ("<ROOT><FIO>ИВАНОВ И.И.</FIO><Rost>170</Rost><Ves>80</Ves><AD>120/80</AD><Zabol></Zabol>"
            "<Zhalob>нет</Zhalob><BolCharact></BolCharact><Bol></Bol><Odyshka>нет</Odyshka></ROOT>")
    add(corpus, "questionnaire", "stored", answers(1, "182", b'<?xml version="1.0" encoding="windows-1251"?>' + cp1251(nine)))
    add(corpus, "questionnaire", "none", answers(0, "ИВАНОВ", b""))
    add(regressions, "questionnaire", "element-of-another-program", answers(
        5, "боли", b'<?xml version="1.0" encoding="windows-1251"?>' + cp1251(nine.replace("</ROOT>", "<Pulse>72</Pulse></ROOT>"))))
    add(regressions, "questionnaire", "utf-8-without-declaration", answers(2, "78", nine.encode()))
    add(regressions, "questionnaire", "answer-starting-with-a-byte-order-mark",
        answers(5, "\ufeff\ufeffболи", b""))
    add(regressions, "questionnaire", "stored-answer-starting-with-a-byte-order-mark",
        answers(1, "182", nine.replace("<Zhalob>нет", "<Zhalob>\ufeffнет").encode()))
    add(regressions, "questionnaire", "missing-answers", answers(
        4, "гипертония", cp1251("<ROOT><FIO>ИВАНОВ</FIO><AD>120/80</AD><Zhalob>нет</Zhalob></ROOT>")))


def main():
    corpus, regressions = seeds()
    # Files of the folders that this script does not make (findings kept as
    # they came from a fuzzer) stay.
    for folder, table in (("corpus", corpus), ("regressions", regressions)):
        for target, files in table.items():
            (HERE / folder / target).mkdir(parents=True, exist_ok=True)
            for name, data in files.items():
                (HERE / folder / target / name).write_bytes(data)


if __name__ == "__main__":
    main()
