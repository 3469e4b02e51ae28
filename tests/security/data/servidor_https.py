#!/usr/bin/python3
"""Loopback HTTPS server of the transport tests (standard library only).

Listens on 127.0.0.1 at a free port, prints the port on the first line of its output and
serves until terminated. With --ca it requires a client certificate issued by that CA.

POST paths:
  /eco           200, the body is the request as received: request line, header lines
                 (name: value, in the order sent), an empty line, then the request body
  /status/N      status N with a small SOAP body
  /lento/MS      waits MS milliseconds, then as /eco
  /fechar        closes the connection without an answer
  /html          200 typed text/html
  /vazio[/N]     status N (200 when absent) with an empty body
  /gotejar/N     200 announcing N bytes, then sends them one every 0.5 s
  /parar/MS      200 announcing 100 bytes, sends 10, then stays silent for MS milliseconds
  /redirecionar  302 to /eco with an empty body
  /codificado/C  200 with "Content-Encoding" though none was asked for: C gzip or deflate, the
                 body "<ok>decodificado</ok>" so encoded; C quebrado, "gzip" over bytes that
                 are not; any other C, that name over the plain body
  /sefaz/NOME    with --respostas DIR: a canned SEFAZ answer, the body of DIR/NOME with the
                 status in DIR/NOME.status (200 when absent); the request body is kept in
                 DIR/NOME.pedido (the last one) and counted in DIR/NOME.pedidos; every
                 request is also kept, in the order received, as DIR/NOME.pedido.1, .2 ...;
                 DIR/NOME.tipo, when there, is the Content-Type sent, and DIR/NOME.semtamanho
                 leaves out the Content-Length (the body ends when the connection closes);
                 DIR/NOME.bloquear, when there, names folders (one a line) that are replaced
                 by plain files before the answer goes out, as a disk that stops taking
                 files between the request and its answer
"""
import argparse
import gzip
import http.server
import os
import shutil
import socket
import ssl
import sys
import time
import zlib

CRLF = "\r\n"
LIMITE_CORPO = 1 << 20


class Tratador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def responder(self, status, corpo, tipo="application/soap+xml; charset=utf-8", extras=(),
                  com_tamanho=True):
        self.send_response(status)
        for nome, valor in extras:
            self.send_header(nome, valor)
        self.send_header("Content-Type", tipo)
        if com_tamanho:
            self.send_header("Content-Length", str(len(corpo)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(corpo)
        self.close_connection = True

    def do_POST(self):
        tamanho = min(int(self.headers.get("Content-Length") or 0), LIMITE_CORPO)
        corpo = self.rfile.read(tamanho)
        partes = self.path.split("/")
        rota = partes[1] if len(partes) > 1 else ""
        if rota == "fechar":
            self.close_connection = True
            return
        if rota == "lento":
            time.sleep(int(partes[2]) / 1000.0)
            rota = "eco"
        if rota == "gotejar":
            n = int(partes[2])
            self.send_response(200)
            self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
            self.send_header("Content-Length", str(n))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            for _ in range(n):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.5)
            self.close_connection = True
            return
        if rota == "parar":
            self.send_response(200)
            self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
            self.send_header("Content-Length", "100")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"<resposta>")
            self.wfile.flush()
            time.sleep(int(partes[2]) / 1000.0)
            self.close_connection = True
            return
        if rota == "codificado":
            claro = b"<ok>decodificado</ok>"
            nome = partes[2]
            corpo = {"gzip": gzip.compress(claro), "deflate": zlib.compress(claro),
                     "quebrado": b"isto nao esta em gzip"}.get(nome, claro)
            self.responder(200, corpo, extras=[("Content-Encoding",
                                                "gzip" if nome == "quebrado" else nome)])
            return
        if rota == "sefaz" and self.server.respostas and len(partes) == 3:
            self.sefaz(partes[2], corpo)
            return
        if rota == "status":
            codigo = int(partes[2])
            self.responder(codigo, ("<soap:Fault>%d</soap:Fault>" % codigo).encode())
        elif rota == "html":
            self.responder(200, b"<html>erro</html>", "text/html; charset=utf-8")
        elif rota == "vazio":
            self.responder(int(partes[2]) if len(partes) > 2 else 200, b"")
        elif rota == "redirecionar":
            self.responder(302, b"", extras=[("Location", "/eco")])
        else:
            cabeca = self.requestline + CRLF
            cabeca += "".join("%s: %s%s" % (n, v, CRLF) for n, v in self.headers.items())
            self.responder(200, cabeca.encode("latin-1") + CRLF.encode() + corpo)


    def sefaz(self, nome, pedido):
        if not nome or nome.startswith(".") or "/" in nome or "\\" in nome:
            self.responder(404, b"")
            return
        base = os.path.join(self.server.respostas, nome)
        with open(base + ".pedido", "wb") as f:
            f.write(pedido)
        contagem = base + ".pedidos"
        n = int(open(contagem).read()) if os.path.exists(contagem) else 0
        with open(contagem, "w") as f:
            f.write(str(n + 1))
        with open(base + ".pedido." + str(n + 1), "wb") as f:
            f.write(pedido)
        try:
            with open(base, "rb") as f:
                resposta = f.read()
        except OSError:
            self.responder(404, b"")
            return
        if os.path.exists(base + ".bloquear"):
            for pasta in open(base + ".bloquear").read().splitlines():
                if pasta:
                    shutil.rmtree(pasta, ignore_errors=True)
                    with open(pasta, "w") as f:
                        f.write("not a folder")
        status = 200
        if os.path.exists(base + ".status"):
            status = int(open(base + ".status").read())
        tipo = "application/soap+xml; charset=utf-8"
        if os.path.exists(base + ".tipo"):
            tipo = open(base + ".tipo").read().strip()
        # NOME.semtamanho: no Content-Length, the end of the body told only by the connection
        # closing (as an HTTP/1.0 server or a proxy cut short would).
        self.responder(status, resposta, tipo,
                       com_tamanho=not os.path.exists(base + ".semtamanho"))


class Servidor(http.server.ThreadingHTTPServer):
    daemon_threads = True
    contexto = None
    respostas = None

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the request's own thread, so a client that never
        # completes it cannot stall the server.
        request.settimeout(20)
        try:
            tls = self.contexto.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        pass


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--cert", required=True)
    args.add_argument("--key", required=True)
    args.add_argument("--ca")
    args.add_argument("--respostas")
    opcoes = args.parse_args()
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(opcoes.cert, opcoes.key)
    if opcoes.ca:
        contexto.verify_mode = ssl.CERT_REQUIRED
        contexto.load_verify_locations(opcoes.ca)
    servidor = Servidor(("127.0.0.1", 0), Tratador)
    servidor.contexto = contexto
    servidor.respostas = opcoes.respostas
    print(servidor.server_address[1], flush=True)
    try:
        servidor.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
