#!/usr/bin/python3
"""Prints identifier cases judged by python-stdnum, one per line: "<kind> <number> <0|1>".

Kinds: cpf, cnpj, gtin, luhn. For each kind, valid numbers built with stdnum's own check-digit
functions, the same numbers with one digit changed, wrong lengths and repeated digits; the
verdict is stdnum's is_valid. The seed is fixed, so every run prints the same cases.
Exits with 77 when stdnum is not installed (the test then skips).
"""
import random
import sys

try:
    from stdnum import ean, luhn
    from stdnum.br import cnpj, cpf
except ImportError:
    sys.exit(77)

rnd = random.Random(20240613)
POR_TIPO = 1000


def digitos(n):
    return ''.join(rnd.choice('0123456789') for _ in range(n))


def trocar_um(numero):
    i = rnd.randrange(len(numero))
    novo = rnd.choice([d for d in '0123456789' if d != numero[i]])
    return numero[:i] + novo + numero[i + 1:]


def emitir(tipo, numero, valido):
    print(tipo, numero, 1 if valido(numero) else 0)


def gerar(tipo, valido, construir, comprimentos_errados):
    for _ in range(POR_TIPO):
        numero = construir()
        emitir(tipo, numero, valido)
        emitir(tipo, trocar_um(numero), valido)
    for n in comprimentos_errados:
        for _ in range(5):
            emitir(tipo, digitos(n), valido)
    for d in '0123456789':
        emitir(tipo, d * len(construir()), valido)


def cpf_valido():
    corpo = digitos(9)
    return corpo + cpf._calc_check_digits(corpo)


def cnpj_valido():
    corpo = digitos(12)
    return corpo + cnpj.calc_check_digits(corpo)


def gtin_valido():
    corpo = digitos(rnd.choice([8, 12, 13, 14]) - 1)
    return corpo + ean.calc_check_digit(corpo)


def luhn_valido():
    corpo = digitos(rnd.choice([12, 14, 15, 18] + list(range(1, 19))))
    return corpo + luhn.calc_check_digit(corpo)


gerar('cpf', cpf.is_valid, cpf_valido, [9, 10, 12])
gerar('cnpj', cnpj.is_valid, cnpj_valido, [12, 13, 15])
gerar('gtin', ean.is_valid, gtin_valido, [7, 9, 10, 11, 15])
gerar('luhn', luhn.is_valid, luhn_valido, [])
