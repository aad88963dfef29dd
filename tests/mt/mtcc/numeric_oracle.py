#!/usr/bin/env python3
"""Generates numeric cases with their expected results, computed with Python's decimal
module as an exact oracle, for numeric_oracle_test.cpp. Deterministic (fixed seed).

One case a line, fields separated by '|':
  N|text|max bytes|expected value hex or OVF        text to numeric, rounded
  C|value hex|precision|scale|U, OVF or hex          rounding to a column
  L|value hex|integer or OVF                         numeric to signed 64-bit
  R|value hex|places hex|hex or OVF                  rounding to places
  A|first hex|second hex|canonical hex or OVF         first + second, cut as the sum keeps it
  S|first hex|second hex|canonical hex or OVF         first - second, likewise
  M|first hex|second hex|hex or OVF                   first x second, byte for byte
  D|first hex|second hex|hex,hex,hex, OVF or ZDIV     first / second: the truncated quotient,
                                                      or one unit of its 20th digit either way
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

        arithmetic(rng, out, COUNT)


def random_operand(rng, near=None):
    """(digits, exponent, sign) of a canonical numeric, and its exact value."""
    count = 20 if rng.random() < 0.3 else rng.randint(1, 20)
    digits = [rng.randint(0, 99) for _ in range(count)]
    if rng.random() < 0.2:
        digits = [rng.choice([0, 99]) for _ in range(count)]
    digits[0] = digits[0] or rng.randint(1, 99)
    digits[-1] = digits[-1] or rng.randint(1, 99)
    if near is not None:
        exponent = max(-63, min(63, near + rng.randint(-2, 2)))
    else:
        exponent = rng.randint(-63, 63)
    return digits, exponent, rng.choice([1, -1])


def value_of(digits, exponent, sign):
    v = Decimal(0)
    for i, d in enumerate(digits):
        v += Decimal(d).scaleb(2 * (exponent - i - 1))
    return v * sign


def operand_bytes(digits, exponent, sign):
    if sign > 0:
        return bytes([1 + len(digits), 0xC0 + exponent] + digits)
    return bytes([1 + len(digits), 64 - exponent] + [99 - d for d in digits])


def exponent_of(v):
    """The base-100 exponent of a nonzero value: |v| lies in [100^(e-1), 100^e)."""
    d = v.adjusted() + 1
    return -(-d // 2)


def trunc_to(v, unit_exp):
    """v cut toward zero to a multiple of 100^unit_exp."""
    unit = Decimal(1).scaleb(2 * unit_exp)
    return (v / unit).to_integral_value(rounding='ROUND_DOWN') * unit


def expected_sum(a, b):
    (da, ea, sa), (db, eb, sb) = a, b
    hi, lo = (a, b) if ea >= eb else (b, a)
    e = hi[1]
    s = value_of(*hi) + trunc_to(value_of(*lo), e - 20)
    if s.is_zero():
        return s
    if exponent_of(s) > e:
        s = trunc_to(s, exponent_of(s) - 20)
    return s


def sum_case(rng):
    pick = rng.random()
    if pick < 0.15:
        a = random_operand(rng, 63)
        b = random_operand(rng, 63)
    elif pick < 0.3:
        a = random_operand(rng, -63)
        b = random_operand(rng, -63)
    elif pick < 0.55:
        # Near-cancellation: the second shares the first's leading digits.
        a = random_operand(rng)
        digits = list(a[0])
        keep = rng.randint(0, len(digits))
        tail = [rng.randint(0, 99) for _ in range(rng.randint(0, 20 - keep))]
        digits = digits[:keep] + tail
        while digits and digits[-1] == 0:
            digits.pop()
        if not digits:
            digits = [1]
        if digits[0] == 0:
            digits[0] = 1
        b = (digits, a[1], rng.choice([1, -1]))
    else:
        a = random_operand(rng)
        b = random_operand(rng, a[1] + rng.randint(-25, 25) if rng.random() < 0.7 else None)
    return a, b


def product_bytes(a, b):
    """The product as the multiplication keeps it: exact digits, cut to 20."""
    (da, ea, sa), (db, eb, sb) = a, b
    x = int(''.join(f'{d:02d}' for d in da))
    y = int(''.join(f'{d:02d}' for d in db))
    n = len(da) + len(db)
    text = str(x * y).zfill(2 * n)
    k = [int(text[2 * i:2 * i + 2]) for i in range(n)]
    e = ea + eb
    if k[0] == 0:
        e -= 1
        k = k[1:]
    while k and k[-1] == 0:
        k.pop()
    k = k[:20]
    if e > 63:
        return 'OVF'
    if e < -63:
        return hexs(bytes([1, 0x80]))
    return hexs(operand_bytes(k, e, sa * sb))


def quotient_case(rng):
    a = random_operand(rng, 63 if rng.random() < 0.1 else (-63 if rng.random() < 0.1 else None))
    b = random_operand(rng, rng.randint(-3, 3) if abs(a[1]) > 55 else None)
    q = value_of(*a) / value_of(*b)
    e = exponent_of(q)
    if e > 64:
        return a, b, 'OVF'
    if e < -65:
        return a, b, hexs(bytes([1, 0x80]))
    if e > 62 or e < -62:
        return a, b, None
    t = trunc_to(q, e - 20)
    unit = Decimal(1).scaleb(2 * (e - 20))
    return a, b, ','.join(hexs(encode(v)) for v in (t, t + unit if t > 0 else t - unit,
                                                      t - unit if t > 0 else t + unit))


def arithmetic(rng, out, count):
    for _ in range(count):
        a, b = sum_case(rng)
        x, y = operand_bytes(*a), operand_bytes(*b)
        for kind, second in (('A', b), ('S', (b[0], b[1], -b[2]))):
            try:
                expect = hexs(encode(expected_sum(a, second)))
                if exponent_of(expected_sum(a, second) or Decimal(1)) > 63:
                    expect = 'OVF'
            except Overflow:
                expect = 'OVF'
            out.write(f'{kind}|{hexs(x)}|{hexs(y)}|{expect}\n')
    for _ in range(count):
        a = random_operand(rng, 63 if rng.random() < 0.15 else None)
        b = random_operand(rng, -a[1] + rng.randint(-3, 3) if rng.random() < 0.3 else None)
        out.write(f'M|{hexs(operand_bytes(*a))}|{hexs(operand_bytes(*b))}|{product_bytes(a, b)}\n')
    written = 0
    while written < count:
        a, b, expect = quotient_case(rng)
        if expect is None:
            continue
        out.write(f'D|{hexs(operand_bytes(*a))}|{hexs(operand_bytes(*b))}|{expect}\n')
        written += 1


if __name__ == '__main__':
    main()
