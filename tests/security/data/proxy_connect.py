#!/usr/bin/python3
"""Loopback HTTP proxy of the transport tests (standard library only): CONNECT tunnels to
127.0.0.1 only. With --usuario/--senha it requires those Basic credentials (407 otherwise).
Listens on 127.0.0.1 at a free port and prints the port on the first line of its output."""
import argparse
import base64
import http.server
import select
import socket
import sys


class Tratador(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    credenciais = None

    def log_message(self, *args):
        pass

    def recusar(self, codigo, extra=None):
        self.send_response(codigo)
        for nome, valor in (extra or {}).items():
            self.send_header(nome, valor)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def do_CONNECT(self):
        if self.credenciais is not None:
            esperado = "Basic " + base64.b64encode(self.credenciais.encode()).decode()
            if self.headers.get("Proxy-Authorization") != esperado:
                self.recusar(407, {"Proxy-Authenticate": 'Basic realm="teste"'})
                return
        host, _, porta = self.path.rpartition(":")
        if host not in ("127.0.0.1", "localhost"):
            self.recusar(403)
            return
        try:
            destino = socket.create_connection(("127.0.0.1", int(porta)), timeout=10)
        except OSError:
            self.recusar(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        canais = [self.connection, destino]
        try:
            while True:
                prontos, _, _ = select.select(canais, [], [], 20)
                if not prontos:
                    break
                for origem in prontos:
                    dados = origem.recv(65536)
                    if not dados:
                        return
                    (destino if origem is self.connection else self.connection).sendall(dados)
        except OSError:
            pass
        finally:
            destino.close()


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--usuario")
    args.add_argument("--senha", default="")
    opcoes = args.parse_args()
    if opcoes.usuario is not None:
        Tratador.credenciais = opcoes.usuario + ":" + opcoes.senha
    servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Tratador)
    servidor.daemon_threads = True
    print(servidor.server_address[1], flush=True)
    try:
        servidor.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
