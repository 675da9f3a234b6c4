#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/, one folder per fuzz target.

Each seed is a meaningful case in the input layout its target's source
describes. Rerun after changing a layout; the files are committed.
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

ENTRY_REPLY = b"KV GPS+BT\0"
DONE = b"KV Update Over\0"
CHECKSUM_OK = b"Checksum    OK\0"
CHECKSUM_BAD = b"Checksum Error\0"
HEADER_MASK = 0xD6
IDENTITY_MODE = 0xBC

OPEN, TEST_WAVE, UPDATE_DATABASE, UPDATE_WAVE, DUMP = range(5)
HANG_UP_ON_FAILURE, HANG_UP_WHEN_DONE, TOLERANT_DUMP, DUMP_BLOCKED = 0x10, 0x20, 0x40, 0x80


def padded(text, size):
    return text + bytes(size - len(text))


def info_record(status=b"\x01\x0a\x11\x00", serial=0x00C0FFEE, identity=b"KV-DEMO-001"):
    record = status + struct.pack("<I", serial) + padded(identity, 32)
    return padded(record, 72)


VERSION_RECORD = padded(b"DB-2024-01", 16)
# What a device says of itself, as an upload or a dump asks first.
INFO_ANSWER = (info_record(), VERSION_RECORD, DONE)
# The same of a device with serial 0 and no identity, whose keys are the plainest.
PLAIN_INFO_ANSWER = (info_record(serial=0, identity=b""), VERSION_RECORD, DONE)


def replies(*pieces):
    """The link's script: each reply as a length byte and its bytes."""
    out = b""
    for piece in pieces:
        assert len(piece) < 256
        out += bytes([len(piece)]) + piece
    return out


def device(command, faults, *pieces):
    return bytes([command, faults]) + replies(*pieces)


def dump_header(count, mode):
    header = bytearray(16)
    header[0:4] = struct.pack("<I", count)
    header[14] = mode
    return bytes(header)


# With the plainest keys and the identity mode this record decodes to 00 01 .. 0F.
STORED_BLOCK = bytes.fromhex("00010301070103010F01030107010301")
STORED_HEADER = bytes(10) + bytes([HEADER_MASK] * 4) + bytes([HEADER_MASK ^ IDENTITY_MODE, HEADER_MASK])

DEVICE_SEEDS = {
    "open_good": device(OPEN, 0, ENTRY_REPLY, info_record(), VERSION_RECORD, DONE),
    "open_one_burst": device(OPEN, 0, ENTRY_REPLY, info_record() + VERSION_RECORD + DONE),
    "open_record_marked_invalid": device(OPEN, 0, ENTRY_REPLY, info_record(status=b"\xff\x0a\x11\x00"),
                                         VERSION_RECORD, DONE),
    "open_identity_without_nul": device(OPEN, 0, ENTRY_REPLY, info_record(identity=b"I" * 32), VERSION_RECORD, DONE),
    "open_entry_reply_without_nul": device(OPEN, 0, ENTRY_REPLY[:-1]),
    "open_silent_device": device(OPEN, 0),
    "test_wave_good": device(TEST_WAVE, 0, ENTRY_REPLY, b"\x00" * 15, DONE),
    "test_wave_split_token": device(TEST_WAVE, 0, ENTRY_REPLY, DONE[:8], DONE[8:], DONE),
    "test_wave_hang_up": device(TEST_WAVE, HANG_UP_WHEN_DONE, ENTRY_REPLY),
    "database_upload_good": device(UPDATE_DATABASE, 0, ENTRY_REPLY, *INFO_ANSWER, CHECKSUM_OK, DONE,
                                   *INFO_ANSWER),
    "database_upload_checksum_bad": device(UPDATE_DATABASE, 0, ENTRY_REPLY, *INFO_ANSWER, CHECKSUM_BAD,
                                           CHECKSUM_OK, DONE, *INFO_ANSWER),
    "database_upload_invalid_record": device(UPDATE_DATABASE, 0, ENTRY_REPLY,
                                             info_record(status=b"\xff\x0a\x11\x00"), VERSION_RECORD, DONE),
    # The entry token, the query and the begin frame go out; the second block fails.
    "database_upload_write_fails": device(UPDATE_DATABASE, 5, ENTRY_REPLY, *INFO_ANSWER),
    "wave_upload_good": device(UPDATE_WAVE, 0, ENTRY_REPLY, DONE, info_record(), VERSION_RECORD, DONE),
    "wave_upload_hang_up": device(UPDATE_WAVE, HANG_UP_ON_FAILURE | 3, ENTRY_REPLY, DONE),
    "dump_good": device(DUMP, 0, ENTRY_REPLY, *PLAIN_INFO_ANSWER, dump_header(1, IDENTITY_MODE), STORED_HEADER,
                        STORED_BLOCK, STORED_BLOCK),
    "dump_one_burst": device(DUMP, 0, ENTRY_REPLY, *PLAIN_INFO_ANSWER,
                             dump_header(1, HEADER_MASK) + STORED_HEADER + STORED_BLOCK * 2),
    "dump_wrapping_count": device(DUMP, 0, ENTRY_REPLY, *PLAIN_INFO_ANSWER, dump_header(0xFFFFFFFF, IDENTITY_MODE),
                                  STORED_HEADER),
    "dump_negative_count": device(DUMP, 0, ENTRY_REPLY, *PLAIN_INFO_ANSWER, dump_header(0x7FFFFFFE, IDENTITY_MODE)),
    "dump_missing_record": device(DUMP, TOLERANT_DUMP, ENTRY_REPLY, *PLAIN_INFO_ANSWER, dump_header(1, IDENTITY_MODE),
                                  STORED_HEADER, b"", STORED_BLOCK),
    "dump_short_records": device(DUMP, 0, ENTRY_REPLY, *INFO_ANSWER, dump_header(1, 0x00), STORED_HEADER[:10],
                                 STORED_HEADER[10:], STORED_BLOCK, STORED_BLOCK),
    "dump_no_header": device(DUMP, 0, ENTRY_REPLY, *PLAIN_INFO_ANSWER),
    "dump_no_info_answer": device(DUMP, 0, ENTRY_REPLY),
    "dump_file_blocked": device(DUMP, DUMP_BLOCKED, ENTRY_REPLY, *PLAIN_INFO_ANSWER, dump_header(1, IDENTITY_MODE),
                                STORED_HEADER),
}


def database_input(file, serial=0x00C0FFEE, identity=b"KV-DEMO-001", kind=0):
    return bytes([kind]) + struct.pack("<I", serial) + bytes([len(identity)]) + identity + file


def database_file(size, mode_byte):
    file = bytearray((i * 37 + 11) & 0xFF for i in range(size))
    if size > 14:
        file[14] = mode_byte
    return bytes(file)


def waves_input(lengths):
    out = b"\x01"
    for index, length in enumerate(lengths):
        out += bytes([length])
        if length < 0xFE:
            out += bytes([index]) * length
    return out


WAVE_LENGTHS = [i % 5 for i in range(28)]
IMAGE_SEEDS = {
    "database_serial_mode": database_input(database_file(64, 0x00)),
    "database_identity_mode": database_input(database_file(64, IDENTITY_MODE ^ HEADER_MASK)),
    "database_key_string_mode": database_input(database_file(50, 0x55)),
    "database_shorter_than_a_block": database_input(database_file(5, 0)),
    "database_empty": database_input(b"", serial=0, identity=b""),
    "database_identity_with_nul": database_input(database_file(48, IDENTITY_MODE ^ HEADER_MASK),
                                                 identity=b"AB\0CD" + b"E" * 35),
    "database_is_a_folder": database_input(b"", kind=0x80),
    "waves_all_present": waves_input(WAVE_LENGTHS),
    "waves_one_missing": waves_input(WAVE_LENGTHS[:10] + [0xFF] + WAVE_LENGTHS[11:]),
    "waves_one_a_folder": waves_input([0xFE] + WAVE_LENGTHS[1:]),
}


SHOWN = [True, False, False, True, True, False, True, False, True, False, False, False, False, True, True, True]


def dump_line(block, end=b"\r\n"):
    line = b""
    for j, value in enumerate(block):
        line += b"0x" + (b"%02X " % value if SHOWN[j] else b"xx  ")
    assert len(line) == 88
    return line + end


def dump_lines(database, end=b"\r\n"):
    return b"".join(dump_line(database[i:i + 16], end) for i in range(0, len(database) - 15, 16))


def compare_input(database, dump, own_lines=False):
    return bytes([1 if own_lines else 0]) + struct.pack("<H", len(database)) + database + dump


DATABASE = bytes((i * 13 + 5) & 0xFF for i in range(48))
# Line 1, position 3 (field offset 17): its high digit changed.
MISMATCH = bytearray(dump_lines(DATABASE))
MISMATCH[90 + 17 + 2] = ord("F") if MISMATCH[90 + 17 + 2] != ord("F") else ord("E")
COMPARE_SEEDS = {
    "own_lines": compare_input(DATABASE, b"", own_lines=True),
    "valid_lines": compare_input(DATABASE, dump_lines(DATABASE)),
    "valid_lines_lf_only": compare_input(DATABASE, dump_lines(DATABASE, b"\n")),
    "byte_differs": compare_input(DATABASE, bytes(MISMATCH)),
    "line_cut_short": compare_input(DATABASE, dump_lines(DATABASE)[:150]),
    "lower_case_hex": compare_input(DATABASE, dump_lines(DATABASE).lower()),
    "partial_last_block": compare_input(DATABASE + b"\x01\x02\x03", dump_lines(DATABASE)),
    "empty_dump": compare_input(DATABASE, b""),
}


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    write("device_replies", DEVICE_SEEDS)
    write("image_files", IMAGE_SEEDS)
    write("dump_compare", COMPARE_SEEDS)
