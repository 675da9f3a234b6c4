"""The soak's own idea of what a database update and a dump must give.

Written apart from the tool's code, from the description of the scrambling
and of the dump's text, so that a build that scrambles, dumps or compares
wrongly cannot agree with itself here. Nothing in it is taken from the tool.
"""

import re

BLOCK = 16
HEADER_MASK = 0xD6
MODE_BYTE = 14
SERIAL_MODE = HEADER_MASK
IDENTITY_MODE = 0xBC
KEY_STRING = b"Tarqo!Tarqo!Tarqo"
IDENTITY_LIMIT = 32
# The simulated device fills the end of a last, part record as erased flash reads.
ERASED_FLASH = 0xFF

# Per mode: the key position j -> which key byte, besides j = 0.
SERIAL_POSITIONS = {1: "s0", 2: "s0", 5: "s1", 6: "s1"}
IDENTITY_POSITIONS = {1: "kI", 2: "kI", 5: "kI", 6: "kI"}
STRING_POSITIONS = (1, 4, 5, 7, 9, 12)

# A dump line: shown positions carry their byte, the others a placeholder.
HIDDEN_POSITIONS = frozenset({1, 2, 5, 7, 9, 10, 11, 12})
_FIELD_SHOWN = r"0x([0-9A-F]{2}) "
_FIELD_HIDDEN = r"0xxx  "
DUMP_LINE = re.compile(
    "".join(_FIELD_HIDDEN if j in HIDDEN_POSITIONS else _FIELD_SHOWN for j in range(BLOCK))
    .encode() + rb"\r\n")


class Keys:
    """What the device's information record gives as keys."""

    def __init__(self, serial, identity):
        self.s0 = serial & 0xFF
        self.s1 = (serial >> 8) & 0xFF
        k = 0
        for c in identity.encode("latin-1")[:IDENTITY_LIMIT]:
            if c == 0:
                break
            k ^= c
        self.kI = k

    def table(self, mode):
        """Key byte for every position of a block, 0 where none applies."""
        keys = [0] * BLOCK
        if mode == SERIAL_MODE:
            keys[0] = self.s0
            for j, name in SERIAL_POSITIONS.items():
                keys[j] = getattr(self, name)
        elif mode == IDENTITY_MODE:
            keys[0] = self.kI
            for j in IDENTITY_POSITIONS:
                keys[j] = self.kI
        else:
            keys[0] = KEY_STRING[0]
            for j in STRING_POSITIONS:
                keys[j] = KEY_STRING[j]
        return keys


def file_mode(database):
    return database[MODE_BYTE] ^ HEADER_MASK


def scramble(database, keys):
    """The image a device keeps after taking `database` with these keys."""
    image = bytearray(database)
    mode = file_mode(database) if len(database) > MODE_BYTE else None
    for i in range(10, min(16, len(image))):
        image[i] ^= HEADER_MASK
    table = keys.table(mode)
    for b in range(1, len(image) // BLOCK):
        o = database[b * BLOCK:(b + 1) * BLOCK]
        for j in range(BLOCK):
            image[b * BLOCK + j] = o[j] ^ (o[j - 1] if j else 0) ^ table[j]
    return bytes(image)


def unscramble_record(record, number, mode, keys):
    """One dump record decoded as the tool must: record 0 unmasked, the
    others chained from their already decoded previous byte."""
    q = bytearray(record)
    if number == 0:
        for j in range(10, BLOCK):
            q[j] ^= HEADER_MASK
        return bytes(q)
    table = keys.table(mode)
    for j in range(BLOCK):
        q[j] = record[j] ^ (q[j - 1] if j else 0) ^ table[j]
    return bytes(q)


def flash_records(flash):
    """The records a dump of this flash brings, the last one filled up."""
    records = []
    for start in range(0, len(flash), BLOCK):
        record = flash[start:start + BLOCK]
        records.append(record + bytes([ERASED_FLASH]) * (BLOCK - len(record)))
    return records


def decoded_flash(flash, keys):
    """What each line of a dump of this flash shows, before the placeholders."""
    mode = flash[MODE_BYTE] if len(flash) > MODE_BYTE else 0
    return [unscramble_record(r, n, mode, keys) for n, r in enumerate(flash_records(flash))]


def parse_dump(text):
    """The dump file's lines as lists of 16 values, None at the placeholders;
    raises ValueError naming the first line that has not the dump's shape."""
    lines = []
    for number, line in enumerate(text.splitlines(keepends=True)):
        match = DUMP_LINE.fullmatch(line)
        if not match:
            raise ValueError(f"line {number + 1} has not the dump's shape: {line[:100]!r}")
        shown = iter(int(v, 16) for v in match.groups())
        lines.append([None if j in HIDDEN_POSITIONS else next(shown) for j in range(BLOCK)])
    return lines


def dump_difference(text, flash, keys, records=None):
    """Why the dump text does not show the flash (its first `records` records
    when a dump was cut short), or None when it does."""
    try:
        lines = parse_dump(text)
    except ValueError as error:
        return str(error)
    expected = decoded_flash(flash, keys)
    if records is not None:
        expected = expected[:records]
    if len(lines) != len(expected):
        return f"{len(lines)} lines, not {len(expected)}"
    for number, (line, record) in enumerate(zip(lines, expected)):
        for j, value in enumerate(line):
            if value is not None and value != record[j]:
                return (f"line {number + 1} position {j} shows {value:02X}, "
                        f"the flash decodes to {record[j]:02X}")
    return None


def verify_verdict(database, flash, keys):
    """(matching, blocks, dump blocks) as a comparison of a whole dump of this
    flash with the database file must count: each block of the file against
    its line at the shown positions it covers. A trailing part block is kept
    plain by the device and decoded by the dump all the same, so its line is
    the file's tail decoded with the file's own mode."""
    shown = decoded_flash(flash, keys)
    blocks = (len(database) + BLOCK - 1) // BLOCK
    matching = 0
    for b in range(min(blocks, len(shown))):
        part = database[b * BLOCK:(b + 1) * BLOCK]
        expected = part
        if b > 0 and len(part) < BLOCK:
            padded = part + bytes(BLOCK - len(part))
            expected = unscramble_record(padded, b, file_mode(database), keys)[:len(part)]
        if all(shown[b][j] == expected[j] for j in range(len(part)) if j not in HIDDEN_POSITIONS):
            matching += 1
    return matching, blocks, len(shown)
