#!/bin/sh
# Makes the certificates of the HTTPS transport tests in the folder given: a test CA, a server
# certificate for 127.0.0.1/localhost, a client certificate (PEM and PFX with password 1234),
# a server certificate from an unknown CA and one for another host name, and a server chain
# (servidor_cadeia.pem: the server certificate and its intermediate CA) that ends in a root of
# its own (raiz.pem), known to nothing but what the test gives it.
set -eu
cd "$1"
cat > openssl.cnf <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = teste
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[servidor]
basicConstraints = critical,CA:FALSE
subjectAltName = IP:127.0.0.1,DNS:localhost
extendedKeyUsage = serverAuth
[cliente]
basicConstraints = critical,CA:FALSE
extendedKeyUsage = clientAuth
[outronome]
basicConstraints = critical,CA:FALSE
subjectAltName = DNS:outro.example
extendedKeyUsage = serverAuth
CNF
chave="-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
ca() { openssl req -x509 -config openssl.cnf -extensions ca $chave -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" 2>/dev/null; }
emitir() {  # nome extensões CA assunto
  openssl req -x509 -config openssl.cnf -extensions "$2" $chave -keyout "$1.key" -out "$1.pem" \
    -days 2 -CA "$3.pem" -CAkey "$3.key" -subj "/CN=$4" 2>/dev/null
}
ca ca "Fiscorra Teste CA"
ca outraca "Outra CA"
emitir servidor servidor ca localhost
emitir cliente cliente ca "EMPRESA TESTE:11222333000181"
emitir servidor_outraca servidor outraca localhost
emitir servidor_outronome outronome ca outro.example
ca raiz "Fiscorra Teste Raiz"
emitir intermediaria ca raiz "Fiscorra Teste Intermediaria"
emitir servidor_cadeia servidor intermediaria localhost
cat intermediaria.pem >> servidor_cadeia.pem
openssl pkcs12 -export -in cliente.pem -inkey cliente.key -out cliente.pfx -passout pass:1234
cat cliente.pem cliente.key > cliente_com_chave.pem
