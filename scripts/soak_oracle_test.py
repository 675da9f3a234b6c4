#!/usr/bin/env python3
"""The soak's oracle against the worked examples of the scrambling and the
dump, and against itself both ways: a wrong oracle would pass wrong builds."""

import random
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import soak_oracle as oracle  # noqa: E402

PLAIN_BLOCK = bytes(range(16))
CHAINED_BLOCK = bytes.fromhex("00 01 03 01 07 01 03 01 0F 01 03 01 07 01 03 01")
NO_KEYS = oracle.Keys(0, "")


def database(mode, blocks, tail=0, seed=1):
    rng = random.Random(seed)
    data = bytearray(rng.getrandbits(8) for _ in range(16 * blocks + tail))
    data[oracle.MODE_BYTE] = mode ^ oracle.HEADER_MASK
    return bytes(data)


def dump_text(records):
    """Dump lines written out field by field, as the description of the file
    reads, apart from the oracle's pattern."""
    lines = []
    for record in records:
        fields = ["0xxx  " if j in (1, 2, 5, 7, 9, 10, 11, 12) else f"0x{record[j]:02X} "
                  for j in range(16)]
        lines.append("".join(fields) + "\r\n")
    return "".join(lines).encode()


class ScramblingTest(unittest.TestCase):
    def test_worked_example_with_the_initial_keys(self):
        # Both device-keyed modes reduce to the chaining alone.
        for mode in (oracle.SERIAL_MODE, oracle.IDENTITY_MODE):
            with self.subTest(mode=hex(mode)):
                header = bytearray(16)
                header[oracle.MODE_BYTE] = mode ^ oracle.HEADER_MASK
                image = oracle.scramble(bytes(header) + PLAIN_BLOCK, NO_KEYS)
                self.assertEqual(image[16:], CHAINED_BLOCK)
                self.assertEqual(image[oracle.MODE_BYTE], mode)

    def test_keys_land_on_their_positions(self):
        keys = oracle.Keys(0x1234, "AB")  # s0 0x34, s1 0x12, kI 'A' ^ 'B' = 0x03
        cases = [
            (oracle.SERIAL_MODE, {0: 0x34, 1: 0x34, 2: 0x34, 5: 0x12, 6: 0x12}),
            (oracle.IDENTITY_MODE, {0: 0x03, 1: 0x03, 2: 0x03, 5: 0x03, 6: 0x03}),
            (0x5A, {j: oracle.KEY_STRING[j] for j in (0, 1, 4, 5, 7, 9, 12)}),
        ]
        for mode, keyed in cases:
            with self.subTest(mode=hex(mode)):
                header = bytearray(16)
                header[oracle.MODE_BYTE] = mode ^ oracle.HEADER_MASK
                image = oracle.scramble(bytes(header) + PLAIN_BLOCK, keys)
                key_part = bytes(a ^ b for a, b in zip(image[16:], CHAINED_BLOCK))
                self.assertEqual(key_part, bytes(keyed.get(j, 0) for j in range(16)))

    def test_header_masked_and_tail_left_plain(self):
        data = database(oracle.IDENTITY_MODE, 3, tail=9)
        image = oracle.scramble(data, oracle.Keys(7, "xyz"))
        self.assertEqual(image[:10], data[:10])
        self.assertEqual(bytes(b ^ oracle.HEADER_MASK for b in image[10:16]), data[10:16])
        self.assertEqual(image[48:], data[48:])
        self.assertNotEqual(image[16:48], data[16:48])

    def test_identity_key_counts_at_most_32_characters(self):
        self.assertEqual(oracle.Keys(0, "A" * 32 + "B").kI, oracle.Keys(0, "A" * 32).kI)


class DumpTest(unittest.TestCase):
    def test_dump_of_a_flash_decodes_to_the_file(self):
        keys = oracle.Keys(0xCAFEBABE, "KV GPS+BT V2")
        for mode in (oracle.SERIAL_MODE, oracle.IDENTITY_MODE, 0x11):
            with self.subTest(mode=hex(mode)):
                data = database(mode, 6)
                records = oracle.decoded_flash(oracle.scramble(data, keys), keys)
                self.assertEqual(b"".join(records), data)

    def test_record_zero_of_zeros_shows_the_mask(self):
        line = oracle.parse_dump(dump_text([oracle.unscramble_record(bytes(16), 0, 0, NO_KEYS)]))
        self.assertEqual([line[0][j] for j in (0, 3, 4, 6, 8)], [0] * 5)
        self.assertEqual([line[0][j] for j in (13, 14, 15)], [oracle.HEADER_MASK] * 3)

    def test_dump_text_against_the_flash(self):
        keys = oracle.Keys(99, "id")
        data = database(oracle.SERIAL_MODE, 5, tail=3)
        flash = oracle.scramble(data, keys)
        text = dump_text(oracle.decoded_flash(flash, keys))
        wrong_digit = text.replace(b"\r\n0x", b"\r\n0y", 1)
        lf_only = text.replace(b"\r\n", b"\n")
        other_keys = dump_text(oracle.decoded_flash(flash, oracle.Keys(98, "id")))
        cases = [
            ("the dump itself", text, None, None),
            ("its first records", b"".join(text.splitlines(keepends=True)[:2]), 2, None),
            ("a line too few", b"".join(text.splitlines(keepends=True)[:-1]), None, "lines"),
            ("a line out of shape", wrong_digit, None, "shape"),
            ("no carriage returns", lf_only, None, "shape"),
            ("decoded with other keys", other_keys, None, "position"),
        ]
        for name, dump, records, problem in cases:
            with self.subTest(name):
                found = oracle.dump_difference(dump, flash, keys, records)
                if problem is None:
                    self.assertIsNone(found)
                else:
                    self.assertIn(problem, found)


class VerdictTest(unittest.TestCase):
    def test_verdicts(self):
        keys = oracle.Keys(0x00010203, "identity")
        whole = database(oracle.SERIAL_MODE, 8, seed=2)
        part = database(oracle.IDENTITY_MODE, 8, tail=5, seed=3)
        changed = bytearray(part)
        changed[16 * 4 + 3] ^= 0x40  # a shown position of block 4
        hidden = bytearray(part)
        hidden[16 * 4 + 1] ^= 0x40  # a placeholder's position: never compared
        cases = [
            ("its own flash", whole, oracle.scramble(whole, keys), (8, 8, 8)),
            ("a part block kept plain", part, oracle.scramble(part, keys), (9, 9, 9)),
            ("one byte changed", bytes(changed), oracle.scramble(part, keys), (8, 9, 9)),
            ("a hidden byte changed", bytes(hidden), oracle.scramble(part, keys), (9, 9, 9)),
            ("another device's keys", whole, oracle.scramble(whole, oracle.Keys(1, "")),
             (1, 8, 8)),
            ("a shorter flash", part, oracle.scramble(part[:16 * 5], keys), (5, 9, 5)),
        ]
        for name, data, flash, expected in cases:
            with self.subTest(name):
                self.assertEqual(oracle.verify_verdict(data, flash, keys), expected)


if __name__ == "__main__":
    unittest.main()
