#!/usr/bin/env python3
"""Generates numeric cases with their expected results, computed with Python's decimal
module as an exact oracle, for numeric_oracle_test.cpp. Deterministic (fixed seed).

One case a line, fields separated by '|':
  N|text|max bytes|expected value hex or OVF        text to numeric, rounded
  C|value hex|precision|scale|U, OVF or hex          rounding to a column
  L|value hex|integer or OVF                         numeric to signed 64-bit
  R|value hex|places hex|hex or OVF                  rounding to places
Values are the server's numeric bytes in hex (length byte first).
"""
import random
import sys
from decimal import Decimal, ROUND_HALF_UP, localcontext

SEED = 20261214
COUNT = int(sys.argv[1]) if len(sys.argv) > 1 else 1500


class Overflow(Exception):
    pass


def encode(v):
    """The canonical numeric bytes of an exact value with at most 40 significant digits."""
    if v.is_zero():
        return bytes([1, 0x80])
    d = v.adjusted() + 1            # v lies in [10^(d-1), 10^d)
    e = -(-d // 2)                  # base-100 exponent
    if e > 63:
        raise Overflow()
    if e < -63:
        return bytes([1, 0x80])
    scaled = abs(v).scaleb(2 * (20 - e))
    assert scaled == scaled.to_integral_value(), v
    digits = str(int(scaled)).zfill(40)
    assert len(digits) == 40, v
    mant = [int(digits[2 * i:2 * i + 2]) for i in range(20)]
    while mant and mant[-1] == 0:
        mant.pop()
    if v < 0:
        return bytes([1 + len(mant), 64 - e] + [99 - m for m in mant])
    return bytes([1 + len(mant), 0xC0 + e] + mant)


def hexs(b):
    return b.hex().upper()


def round_to_bytes(v, max_bytes):
    """What a numeric of max_bytes mantissa bytes keeps of v: half away from zero."""
    if v.is_zero():
        return v
    d = v.adjusted() + 1
    allowed = 2 * max_bytes - (d & 1)
    return v.quantize(Decimal(1).scaleb(d - allowed), rounding=ROUND_HALF_UP)


def digit_run(rng, n):
    out = []
    while len(out) < n:
        r = rng.random()
        if r < 0.15:
            out.extend('9' * rng.randint(1, 12))
        elif r < 0.25:
            out.extend('0' * rng.randint(1, 6))
        elif r < 0.35:
            out.append(rng.choice('45'))
        else:
            out.append(rng.choice('0123456789'))
    return ''.join(out[:n])


def number_text(rng, max_int=30, max_frac=30, exp_range=(-170, 150)):
    """A decimal text that both numeric readers accept."""
    sign = rng.choice(['', '', '-', '+'])
    int_part = digit_run(rng, rng.randint(0, max_int))
    frac = None
    if rng.random() < 0.6 or not int_part:
        frac = digit_run(rng, rng.randint(0 if int_part else 1, max_frac))
    exp = ''
    if rng.random() < 0.5:
        exp_sign = rng.choice(['', '-', '+'])
        exp = rng.choice('eE') + exp_sign + str(rng.randint(0, -exp_range[0] if exp_sign == '-' else exp_range[1]))
    # After leading zeros the canonical-form reader wants a digit or a point.
    if int_part and set(int_part) == {'0'} and frac is None:
        frac = ''
    text = sign + int_part + ('' if frac is None else '.' + frac) + exp
    if rng.random() < 0.1:
        text = ' ' * rng.randint(1, 3) + text
    return text


def main():
    rng = random.Random(SEED)
    out = sys.stdout
    with localcontext() as ctx:
        ctx.prec = 600
        ctx.Emax = 999999
        ctx.Emin = -999999

        # Text to numeric, with every limit of mantissa bytes.
        for _ in range(COUNT):
            text = number_text(rng)
            max_bytes = 20 if rng.random() < 0.6 else rng.randint(1, 20)
            try:
                expect = hexs(encode(round_to_bytes(Decimal(text), max_bytes)))
            except Overflow:
                expect = 'OVF'
            out.write(f'N|{text}|{max_bytes}|{expect}\n')

        # Rounding to a column's precision and scale.
        for _ in range(COUNT):
            v = round_to_bytes(Decimal(number_text(rng, 20, 20, (-40, 40))), 19)
            if rng.random() < 0.7:
                # Near the value: digits cut off, carries into a new digit, the limit itself.
                scale = rng.randint(-3, 10) - (v.adjusted() if rng.random() < 0.3 else 0)
                magnitude = 1 if v.is_zero() else v.adjusted() + 1
                precision = min(38, max(1, magnitude + scale + rng.randint(-1, 2)))
            else:
                precision = rng.randint(1, 38)
                scale = rng.randint(-84, 128)
            r = v.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_HALF_UP)
            if not r.is_zero() and abs(r) >= Decimal(1).scaleb(precision - scale):
                expect = 'OVF'
            elif r == v:
                expect = 'U'
            else:
                expect = hexs(encode(r))
            out.write(f'C|{hexs(encode(v))}|{precision}|{scale}|{expect}\n')

        # Numeric to signed 64-bit, around the limits and across magnitudes.
        for _ in range(COUNT):
            pick = rng.random()
            if pick < 0.4:
                base = rng.choice([2 ** 63, -(2 ** 63), 2 ** 63 - 1, -(2 ** 63) - 1, 10 ** 19, -(10 ** 18)])
                v = Decimal(base + rng.randint(-3, 3)) + Decimal(rng.choice(['0', '0.5', '0.999', '-0.25']))
            else:
                v = Decimal(number_text(rng, 22, 10, (-5, 5)))
            v = round_to_bytes(v, 20)
            try:
                enc = encode(v)
            except Overflow:
                continue
            t = int(v)
            expect = str(t) if -(2 ** 63) <= t < 2 ** 63 else 'OVF'
            out.write(f'L|{hexs(enc)}|{expect}\n')

        # Rounding to a number of places (the places may be fractional).
        for _ in range(COUNT):
            v = round_to_bytes(Decimal(number_text(rng, 30, 30, (-140, 130))), 20)
            try:
                enc = encode(v)
            except Overflow:
                continue
            places = Decimal(rng.randint(-140, 140))
            if rng.random() < 0.2:
                places += Decimal(rng.choice(['0.5', '-0.5', '0.9', '-0.99']))
            n = int(places)
            r = v.quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_UP)
            try:
                expect = 'OVF' if abs(r) >= Decimal(10) ** 126 else hexs(encode(r))
            except Overflow:
                expect = 'OVF'
            out.write(f'R|{hexs(enc)}|{hexs(encode(places))}|{expect}\n')


if __name__ == '__main__':
    main()
