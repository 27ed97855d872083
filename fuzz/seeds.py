#!/usr/bin/env python3
"""Writes the seed corpus of the fuzzing harnesses: a few valid inputs of
each format, into fuzz/corpus/<harness>/. Run it again after changing a
format; seeds of harnesses it does not know are left alone.

  fuzz/seeds.py            all harnesses it knows
  fuzz/seeds.py tsdemux    one
"""
import math
import os
import struct
import sys

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')


# --- relay packets -------------------------------------------------------

def relay(kind, payload=b'', sender=b'alice', conference=0, direction=1):
    return struct.pack('<BBHI24sH', kind, direction, 0, conference, sender, len(payload)) + payload


def fan_out(targets, media):
    out = bytes([len(targets)])
    for address, port in targets:
        out += b'\0\0' + struct.pack('>H', port) + bytes(address)
    return out + media


def chat_payload(text):
    return struct.pack('<i', 5) + 'alice'.encode('utf-16-le').ljust(100, b'\0') + bytes(96) + text.encode('utf-16-le')


NAT_ANSWER = b'127.0.0.1\x0154321\x01'


def relaypacket():
    return {
        'nat-request': relay(1),
        'nat-answer': relay(1, NAT_ANSWER, b'', 0, 2),
        'join': relay(31, conference=7),
        'fan-out': relay(43, fan_out([((127, 0, 0, 1), 5000), ((10, 1, 2, 3), 6000)], b'whiteboard'), conference=7),
        'chat': relay(15, chat_payload('hello \ud55c'), conference=7),
        'nat-answer-payload': NAT_ANSWER,
        'address': b'192.168.100.254',
    }


def relayframer():
    voice = struct.pack('<IHH', 1, 90, 33) + bytes(range(33))
    video = video_packet(1, 5, bytes(i * 7 & 0xFF for i in range(3000)), 0, 1)
    stream = relay(1) + relay(31, conference=3) + relay(12, voice, conference=3) + relay(13, video, conference=3)
    return {'session': stream, 'one-packet': relay(30)}


# --- packet texts --------------------------------------------------------

def pktparser():
    return {
        'server-event': b'alice\x01Alice\x011\x02bob\x01Bob\x010\x02',
        'control-text': b'1,4021,1688812345,',
        'wide-text': '\ud55c\uae00\x01name\x01\x02'.encode('utf-16-le'),
    }


# --- digests and text ----------------------------------------------------

def md5checksum():
    return {'empty': b'', 'abc': b'abc', 'block': bytes(range(64)), 'text': b'The login sends this digest. ' * 20}


def base64():
    return {'text': b'SGVsbG8sIHdvcmxkIQ==', 'bytes': bytes(range(0, 256, 3))}


# --- transport stream ----------------------------------------------------

def stamp(prefix, value):
    return bytes([prefix << 4 | (value >> 29) & 0x0E | 1, (value >> 22) & 0xFF, (value >> 14) & 0xFE | 1,
                  (value >> 7) & 0xFF, (value << 1) & 0xFE | 1])


def pes(es, fixed=False):
    header = bytes([0x80, 0x80, 5]) + stamp(2, 90000)
    length = len(header) + len(es) if fixed else 0
    return b'\0\0\x01\xe0' + struct.pack('>H', length) + header + es


def ts_packets(pid, data, counter):
    out = b''
    first = True
    while data or first:
        take = data[:184]
        data = data[184:]
        head = bytes([0x47, (0x40 if first else 0) | pid >> 8, pid & 0xFF])
        if len(take) < 184:
            stuffing = 183 - len(take)
            field = bytes([stuffing]) + (bytes([0]) + b'\xff' * (stuffing - 1) if stuffing else b'')
            out += head + bytes([0x30 | counter[0]]) + field + take
        else:
            out += head + bytes([0x10 | counter[0]]) + take
        counter[0] = (counter[0] + 1) & 15
        first = False
    return out


def tsdemux():
    unit = b'\0\0\0\x01\x67\x42' + bytes(i * 7 & 0xFF for i in range(900))
    counter = [0]
    open_length = ts_packets(0x401, pes(unit), counter) + ts_packets(0x401, pes(unit[:40]), counter)
    counter = [3]
    fixed = ts_packets(0x401, pes(unit[:300], True), counter)
    return {'open-length': open_length, 'fixed-length': fixed}


# --- voice and video -----------------------------------------------------

def voicepacket():
    return {'voice': struct.pack('<IHH', 7, 120, 38) + bytes(range(38))}


def video_packet(kind, sequence, chunk, index, count):
    header = struct.pack('<BBBBII', kind, 1, 1, 0, 42, 320 * 240 * 4)
    header += struct.pack('<IiiHHIIiiIII', 40, 320, 240, 1, 32, 0x34363248, 0, 0, 0, 0, 0, 0)
    header += struct.pack('<II', sequence, 4 + len(chunk))
    return header + struct.pack('<BBH', count, index, len(chunk)) + chunk


def videopacket():
    unit = b'\0\0\0\x01\x67\x42\x00\x1e' + bytes(i * 13 & 0xFF for i in range(7000))
    return {'key-frame': unit, 'packet': video_packet(1, 3, unit[:3096], 0, 3)}


# --- pictures and sound --------------------------------------------------

def bmp(width, height, bits):
    row = (bits * width + 31) // 32 * 4
    palette = b''.join(bytes([i, i, i, 0]) for i in range(1 << bits)) if bits <= 8 else b''
    offset = 14 + 40 + len(palette)
    pixels = bytes((x * 31 + y) & 0xFF for y in range(height) for x in range(row))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    return struct.pack('<HIHHI', 0x4D42, offset + len(pixels), 0, 0, offset) + info + palette + pixels


def bmpformat():
    return {'grey-8bit': bmp(5, 4, 8), 'rgb-24bit': bmp(3, 2, 24), 'mono': bmp(9, 3, 1)}


def pcm(samples):
    return b''.join(struct.pack('<h', int(12000 * math.sin(i / 5.0))) for i in range(samples))


def g711():
    return {'pcm-block': pcm(80), 'codes': bytes(range(0, 240, 3))[:80]}


def g729packing():
    return {'frames': bytes(i * 29 & 0xFF for i in range(20))}


def wav(data, extra=b''):
    fmt = b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 8000, 16000, 2, 16)
    body = b'WAVE' + fmt + extra + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def wavformat():
    return {'plain': wav(pcm(400)), 'with-list': wav(pcm(100), b'LIST' + struct.pack('<I', 5) + b'INFOx\0')}


# --- whiteboard records ---------------------------------------------------

def draw_record(kind, payload, pane=0):
    return struct.pack('<hhi', kind, pane, len(payload)) + payload + bytes(4)


def drawpacket():
    red = 0x241CED
    points = b''.join(struct.pack('<ii', 100 + 10 * i, 200) for i in range(10))
    return {
        'pen': draw_record(1, struct.pack('<iiIhh', -1, -1, red, 2, 10) + points),
        'pen-continued': draw_record(1, struct.pack('<iiIhh', 190, 200, red, 2, 1) + struct.pack('<ii', 200, 210), 1),
        'arrow': draw_record(4, struct.pack('<Ihhiiiiii', red, 3, 0, 20, 0, 10, 20, 300, 400)),
        'triangle': draw_record(18, struct.pack('<Ihhiiii', red, 2, 0, 50, 60, 250, 360)),
        'erase-point': draw_record(15, struct.pack('<iii', 512, 384, 20)),
        'erase-rect': draw_record(16, struct.pack('<iiii', 0, 0, 1024, 768)),
        'clear': draw_record(17, b''),
    }


# --- conference replies and control texts --------------------------------

def utf16(text):
    return text.encode('utf-16-le')


def reply(*records):
    return utf16(''.join('\x01'.join(fields) + '\x02' for fields in records))


def confrecords():
    member = ['alice', 'M', 'Alice \ud55c', 'N', 'Y', 'N', 'N', 'N', '', '192.168.0.2', 'host', '203.0.113.5',
              '7083', '10.0.0.2', '', '', 'key1']
    room = ['12', 'Morning room', 'text2', 'text3', 'topic', '5', 'text6', '7', '8', '2', 'C:\\share', 'text11']
    user = ['bob', 'Bob', 'Y', 'N', 'N', 'N', '12', 'a', 'b']
    return {'participants': reply(member, ['bob'] + member[1:]), 'rooms': reply(room), 'logged-in': reply(user),
            'short-record': reply(['carol', 'M'])}


def ctrltext():
    return {'invitation': utf16('1,12,5000,'), 'answer': utf16('2,4,'), 'unclosed': utf16('3,7,tail')}


# -------------------------------------------------------------------------

# --- fax job service frames ---------------------------------------------

def fax_frame(command, body):
    return struct.pack('<III', 0xFFFF, command, 12 + len(body)) + body


def faxframes():
    login = fax_frame(2, struct.pack('<IIII', 1, 0, 0, 0).ljust(300, b'\0'))
    answer = fax_frame(14, struct.pack('<II', 1, 7).ljust(24, b'\0') + b'J2026-0001'.ljust(40, b'\0'))
    result = fax_frame(19, struct.pack('<I', 1).ljust(32, b'\0') + b'J2026-0001'.ljust(130, b'\0'))
    return {
        'session': b'\x00\xff\x12' + login + answer + result,
        'one-frame': answer,
        'bad-length': fax_frame(2, b'')[:8] + struct.pack('<I', 11),
    }


# --- the launcher: zip entry names, update replies, product records -----

def entryname():
    """Names separated by 0xFF; bytes 0x80-0xFE stand for chosen characters
    (fuzz/WindowsPathModel.h, WideAlphabet: 0x86 is a superscript 1, 0x87 and
    0x88 an E with acute in either case, 0x93 a Hangul syllable, 0x8B a dotless
    i, 0x8C a long s, 0x8D the Kelvin sign, 0x99 a right-to-left override)."""
    return {
        'package': b'bin/\xffbin/Plugin.dll\xffconfig/Ruvo.dat\xffreadme.txt\xff\x93.txt',
        'trailing': b'RuvoRun.exe.\xffbin/Plugin.dll \xffbin /a.txt',
        'nul': b'RuvoRun.exe\x00.txt',
        'stream-device': b'readme.txt:evil.exe\xffNUL.txt\xffCOM\x86.log\xffconin$\xffCONOUT$.txt\xffprn\xff'
                         b'Aux.dat\xffLPT0 .txt',
        'twins': b'readme.txt\xffREADME.TXT\xff\x87t\x88.txt\xff\x88t\x88.txt',
        'climb': b'..\\x\xffbin/../../a\xffC:\\a\xff/a\xffa//b',
        'short': b'RUVORU~1.EXE\xffbin/PROGRA~1/a.dll\xffa~long~name.txt',
        'kinds': b'start.cmd\xffrun.vbs\xffx.hta\xffHelp.lnk\xffRuvoLIME.exe.manifest\xffRuvoLIME.exe.local/x.txt\xff'
                 b'read\x99txt.cmd\xffRuvoLIME.exe\xfffiles/Reelsmith.exe\xffskins/a.bmp\xffbin/Plugin.dll',
        'folding': b'conf\x8bg/Ruvo.dat\xffconfig/Ruvo.dat\xff\x8dey.txt\xffkey.txt\xffRuvoLIME.exe.LOCAL/\xff'
                   b'mani\x8cfest.txt\xffRuvoRun.install/journal',
    }


def update_reply(*fields):
    return b'\x01'.join(fields) + b'\x02'


def updatereply():
    return {
        'zip': update_reply(b'1.2.3', b'pack.zip', b'x'),
        'exe': update_reply(b'2.0', b'Update.EXE', b''),
        'climb': update_reply(b'2.0', b'..\\RuvoRun.exe', b'x'),
        'dots': update_reply(b'2.0', b'.', b'x') + update_reply(b'2.0', b'pack.zip.', b'x'),
        'device': update_reply(b'2.0', b'nul.zip', b'x'),
        'two-fields': update_reply(b'2.0', b'pack.zip'),
        'header': struct.pack('<HHHH', 2, 2, 0, 15) + update_reply(b'1.0', b'p.zip', b'x'),
    }


def product_record(folder=b'Halvenix', client=b'', edition=0, port=0):
    record = bytearray(1700)
    for offset, size, text in ((0, 68, b'Halvenix'), (68, 148, folder), (260, 128, b'10.0.0.1'),
                               (388, 580, b'2.1.0'), (1108, 136, b'2.1'), (1244, 448, client)):
        record[offset:offset + len(text)] = text[:size]
    record[216:220] = struct.pack('<i', edition)
    record[1692:1696] = struct.pack('<i', port)
    return bytes(record)


def productrecord():
    return {
        'default': product_record(),
        'client': product_record(client=b'RuvoLIME.exe', edition=3, port=7090),
        'script': product_record(client=b'start.cmd'),
        'path': product_record(folder=b'..\\..', client=b'bin\\client.exe'),
        'device': product_record(folder=b'CON', client=b'nul.exe'),
        'full': bytes(range(256)) * 7,
    }


def faxrequests():
    # Texts from the front, numbers from the back; the rest is the uploaded file.
    texts = b'alice\x00' * 8 + bytes(range(256))
    return {
        'short': b'alice',
        'texts-and-file': texts + b'[JOB]\r\nalice|s|f||0|2026\r\n[TASK]\r\n' + bytes(4096) + b'\x01\x02\x03\x04',
        'long-texts': b'x' * 3000 + b'\xff' * 64,
    }


def faxreportpath():
    return {
        'job-id': b'FX100001',
        'escaped': b'J 7?#%&.x~',
        'korean': '\ud55c\uae00'.encode('cp949'),
        'device': b'COM1.log',
        'dots': b'a..b',
    }


HARNESSES = [relaypacket, relayframer, pktparser, md5checksum, base64, tsdemux, voicepacket, videopacket,
             bmpformat, g711, g729packing, wavformat, drawpacket, confrecords, ctrltext,
             faxframes, entryname, updatereply, productrecord, faxrequests, faxreportpath]


# --- the assembling program (Reelsmith) ----------------------------------

def reelsmithargs():
    pre = b'"C:\\Program Files\\Vistelle\\files\\avc2avi.exe" -f 30.000000 -i "C:\\T\\RecordTemp.H264" -o "v.avi"'
    return {
        'six-fields': b'C:\\T\\v.avi|C:\\T\\RecordTemp.wav|D:\\talk.avi|0|' + pre + b'|1|',
        'upload': b'v.avi|s.wav|o.avi|2|1|127.0.0.1|7100|recordings|1|',
        'three-fields': b'v.avi|s|o.avi|tail',
        'five-fields': b'x|v.avi|C:s.wav|o.avi| 2x|',
    }


def riff_chunk(tag, body):
    return tag + struct.pack('<I', len(body)) + body + (b'\0' if len(body) & 1 else b'')


def riff_list(kind, body):
    return riff_chunk(b'LIST', kind + body)


def avi_segment(chunks, index_order, with_index=True):
    """An AVI file of one picture stream: the chunks (id, size) in its 'movi'
    list and an idx1 naming them in index_order, offsets from the list's type."""
    pictures = sum(1 for tag, _ in chunks if tag.startswith(b'00'))
    main = bytes(24) + struct.pack('<I', 1) + bytes(28)
    header = b'vids' + bytes(24) + struct.pack('<IIIII', 0, pictures, 0, 0, 0) + bytes(8)
    headers = riff_list(b'hdrl', riff_chunk(b'avih', main) +
                        riff_list(b'strl', riff_chunk(b'strh', header) + riff_chunk(b'strf', bytes(40))))
    movi, offsets, at = b'', [], 4
    for tag, size in chunks:
        data = riff_chunk(tag, bytes([at & 0xFF]) * size)
        offsets.append(at)
        movi += data
        at += len(data)
    index = b''.join(chunks[i][0] + struct.pack('<III', 0x10, offsets[i], chunks[i][1]) for i in index_order)
    body = b'AVI ' + headers + riff_list(b'movi', movi)
    if with_index:
        body += riff_chunk(b'idx1', index)
    return riff_chunk(b'RIFF', body)


def aviindexorder():
    joined = [(b'01wb', 160), (b'01wb', 160), (b'00db', 59), (b'01wb', 160), (b'00db', 41), (b'01wb', 159),
              (b'00dc', 0), (b'00db', 60)]
    return {
        'sound-first': avi_segment(joined, [2, 4, 6, 7, 0, 1, 3, 5]),
        'in-order': avi_segment(joined, range(len(joined))),
        'no-index': avi_segment(joined, [], False),
        # A RIFF list too short for its own type.
        'riff-size-1': b'RIFF' + struct.pack('<I', 1) + b'AVI abc',
    }


def aviriffwalk():
    pictures = [(b'00dc', 30), (b'00dc', 17), (b'00dc', 0)]
    return {
        'segment': avi_segment(pictures, [0, 1, 2]),
        'no-index': avi_segment(pictures, [], False),
    }


def wav_segment(fmt_fields, data, extra=b'', cb=None):
    """A WAV file: its format's fields (tag, channels, rate, bytes a second,
    block, bits) and extra bytes, then its data."""
    fmt = struct.pack('<HHIIHH', *fmt_fields) + (struct.pack('<H', cb) if cb is not None else b'') + extra
    return riff_chunk(b'RIFF', b'WAVE' + riff_chunk(b'fmt ', fmt) + riff_chunk(b'data', data))


def wavriffwalk():
    subformat = struct.pack('<HI', 16, 3) + struct.pack('<H', 1) + bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0,
                                                                           0x38, 0x9B, 0x71])
    return {
        'pcm': wav_segment((1, 1, 8000, 16000, 2, 16), pcm(200)),
        'stereo-8bit': wav_segment((1, 2, 11025, 22050, 2, 8), bytes(range(100))),
        'extensible': wav_segment((0xFFFE, 2, 44100, 176400, 4, 16), pcm(100), subformat, 22),
        'block-align-0': wav_segment((1, 1, 8000, 16000, 0, 16), pcm(50)),
    }


def capturefile():
    headers = riff_list(b'hdrl', riff_chunk(b'avih', bytes(56)))
    def avi(movi):
        return riff_chunk(b'RIFF', b'AVI ' + headers + riff_chunk(b'JUNK', bytes(40)) + riff_list(b'movi', movi))
    return {
        'picture': avi(riff_chunk(b'01wb', bytes(16)) + riff_chunk(b'00dc', b'p' * 30)),
        'headers-only': avi(b''),
        'record-list': avi(riff_list(b'rec ', riff_chunk(b'00db', b'k' * 7))),
    }


HARNESSES += [reelsmithargs, aviindexorder, aviriffwalk, wavriffwalk, capturefile]


# --- picture viewer layout, chat records, speex -----------------------------

def view_input(width, height, x_dpi, y_dpi):
    """The picture's size and resolutions, then choices of window sizes and operations."""
    return struct.pack('<IIff', width, height, x_dpi, y_dpi) + bytes(i * 53 & 0xFF for i in range(48))


def viewlayout():
    return {
        'fax-fine': view_input(1728, 2200, 204.0, 196.0),
        'square': view_input(640, 480, 96.0, 96.0),
        'no-resolution': view_input(64, 48, 0.0254, -1.016),
        'wide-strip': view_input(100000, 1, 72.0, 72.0),
    }


def chatrecord():
    record = chat_payload('hello \ud55c')
    face = 'Arial'.encode('utf-16-le').ljust(64, b'\0')
    styled = (struct.pack('<i', 5) + 'bob'.encode('utf-16-le').ljust(100, b'\0')
              + struct.pack('<iiiii8B', -13, 0, 0, 0, 700, 1, 0, 0, 129, 0, 0, 0, 0) + face
              + struct.pack('<I', 0x0000FF) + 'bold red'.encode('utf-16-le'))
    return {'plain': record, 'styled': styled, 'header-only': record[:200]}


def speexcodec():
    # Captured tone frames and received blocks; the choices come from the end.
    tone = b''.join(struct.pack('<h', int(8000 * math.sin(0.3 * i))) for i in range(160))
    refused = bytes([0x78]) + bytes(9)
    return {'tone-and-blocks': tone + refused + tone + bytes(i * 37 & 0xFF for i in range(38)) + bytes(range(24))}


HARNESSES += [viewlayout, chatrecord, speexcodec]


def main(names):
    for make in HARNESSES:
        if names and make.__name__ not in names:
            continue
        folder = os.path.join(CORPUS, make.__name__)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), 'wb') as out:
                out.write(data)


if __name__ == '__main__':
    main(sys.argv[1:])
