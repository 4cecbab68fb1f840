#!/usr/bin/env python3
"""Reference results for the decimal cross-check, from exact rational arithmetic.

Reads one case a line on standard input and writes one result a line:
  add|sub|mul|div A B      two decimals in plain text
  round A N MODE           MODE: even, away, zero, floor, ceiling
  double HEX               a double in C99 hexadecimal form (float.fromhex)
  float HEX                a float (exactly representable as a double) in the same form
A result is the decimal's plain text, "overflow" or "divzero".

The rules, stated independently of the C++ code:
  * A value is an integer below 2**96 and a scale 0..28.
  * Sums, differences and products are exact at their natural scale (the larger scale for a sum,
    the sum of the scales for a product) when that fits; otherwise the largest scale at which
    the value, rounded half to even, fits is used; none at all is an overflow.
  * A quotient exact at max(scale a - scale b, 0) keeps that scale when it fits. Otherwise it
    takes the smallest larger scale up to 28 at which it is exact and fits, or else the largest
    scale at which it fits rounded half to even; either way without trailing zeros.
  * A double whose magnitude is 2**96 or more is an overflow. Otherwise it is rounded half to
    even to 15 significant digits of its exact value (a float to 7), then half to even to at
    most 28 decimals; trailing zeros are dropped; beyond 96 bits it is an overflow.
"""
import sys
from fractions import Fraction

LIMIT = 2 ** 96
MAX_SCALE = 28


def parse(text):
    neg = text.startswith('-')
    if neg:
        text = text[1:]
    if '.' in text:
        whole, frac = text.split('.')
    else:
        whole, frac = text, ''
    n = int(whole + frac)
    scale = len(frac)
    return Fraction(-n if neg else n, 10 ** scale), scale


def round_int(value, mode):
    """Rounds a Fraction to an integer by the mode."""
    floor = value.numerator // value.denominator
    frac = value - floor
    if frac == 0:
        return floor
    if mode == 'floor':
        return floor
    if mode == 'ceiling':
        return floor + 1
    if mode == 'zero':
        return floor if value > 0 else floor + 1
    half = Fraction(1, 2)
    if frac > half:
        return floor + 1
    if frac < half:
        return floor
    if mode == 'away':
        return floor + 1 if value > 0 else floor
    return floor if floor % 2 == 0 else floor + 1


def text(n, scale):
    neg = n < 0
    digits = str(abs(n)).rjust(scale + 1, '0')
    if scale:
        digits = digits[:-scale] + '.' + digits[-scale:]
    return ('-' if neg and n != 0 else '') + digits


def fit_down(value, scale):
    """Largest scale <= scale (and <= 28) whose half-even rounding fits."""
    for s in range(min(scale, MAX_SCALE), -1, -1):
        n = round_int(value * 10 ** s, 'even')
        if abs(n) < LIMIT:
            return text(n, s)
    return 'overflow'


def exact(value, scale):
    n = value * 10 ** scale
    if n.denominator == 1 and abs(n.numerator) < LIMIT and scale <= MAX_SCALE:
        return text(n.numerator, scale)
    return fit_down(value, scale)


def divide(a, sa, b, sb):
    if b == 0:
        return 'divzero'
    q = a / b
    least = max(sa - sb, 0)
    for s in range(least, MAX_SCALE + 1):
        n = q * 10 ** s
        if n.denominator == 1:
            if abs(n.numerator) < LIMIT:
                return text(n.numerator, s)
            break
    return without_trailing_zeros(fit_down(q, MAX_SCALE))


def without_trailing_zeros(result):
    if result == 'overflow' or '.' not in result:
        return result
    result = result.rstrip('0').rstrip('.')
    return '0' if result in ('', '-0') else result


def from_binary(value, digits):
    if value == 0:
        return '0'
    v = Fraction(value)
    mag = abs(v)
    if mag >= LIMIT:
        return 'overflow'
    # Decimal exponent e with 10**e <= mag < 10**(e+1).
    e = len(str(mag.numerator)) - len(str(mag.denominator))
    while Fraction(10) ** e > mag:
        e -= 1
    while Fraction(10) ** (e + 1) <= mag:
        e += 1
    scale = digits - 1 - e
    n = round_int(v * Fraction(10) ** scale, 'even')
    if abs(n) == 10 ** digits:  # rounding added a digit
        n //= 10
        scale -= 1
    if scale > MAX_SCALE:
        n = round_int(Fraction(n, 10 ** (scale - MAX_SCALE)), 'even')
        scale = MAX_SCALE
    if scale < 0:
        n *= 10 ** (-scale)
        scale = 0
    if abs(n) >= LIMIT:
        return 'overflow'
    while scale > 0 and n % 10 == 0:
        n //= 10
        scale -= 1
    return text(n, scale)


def main():
    out = []
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        op = parts[0]
        if op in ('add', 'sub', 'mul', 'div'):
            a, sa = parse(parts[1])
            b, sb = parse(parts[2])
            if op == 'add':
                out.append(exact(a + b, max(sa, sb)))
            elif op == 'sub':
                out.append(exact(a - b, max(sa, sb)))
            elif op == 'mul':
                out.append(exact(a * b, sa + sb))
            else:
                out.append(divide(a, sa, b, sb))
        elif op == 'round':
            a, sa = parse(parts[1])
            decimals = int(parts[2])
            if sa <= decimals:
                out.append(parts[1].lstrip('-') if a == 0 else parts[1])
            else:
                out.append(text(round_int(a * 10 ** decimals, parts[3]), decimals))
        elif op == 'double':
            out.append(from_binary(float.fromhex(parts[1]), 15))
        elif op == 'float':
            out.append(from_binary(float.fromhex(parts[1]), 7))
        else:
            out.append('unknown')
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
