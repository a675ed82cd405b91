#!/usr/bin/env bash
# Writes the certificate fuzzer's seed corpus into the folder given: small DER
# and PEM certificates of our own, one of each shape the engine meets (self-signed and
# CA-signed RSA, version 1 and 3, a long serial and many names, keys with
# algorithm parameters, keys that are not RSA, elliptic-curve keys on the
# curves the engine takes and one it refuses, and keyUsage extensions).
set -euo pipefail
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:1024 -nodes -keyout self.key -subj "/CN=Kari Nordmann/O=Eksempel AS" \
  -days 30 -outform DER -out "$out/rsa_self_signed.der" 2>/dev/null

# A CA and a leaf it signs, so issuer and subject differ.
openssl req -x509 -newkey rsa:1024 -nodes -keyout ca.key -subj "/CN=Test CA/O=Eksempel AS/C=NO" \
  -days 30 -out ca.pem 2>/dev/null
openssl req -new -newkey rsa:1024 -nodes -keyout leaf.key -subj "/CN=Ola Nordmann" -out leaf.csr 2>/dev/null
# Without extensions: a version 1 certificate (no version field).
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 30 \
  -outform DER -out "$out/rsa_ca_signed_v1.der" 2>/dev/null
printf 'subjectAltName=%s\nkeyUsage=keyEncipherment\n' \
  "$(for i in $(seq 1 12); do printf 'DNS:host%d.eksempel.no,' "$i"; done)email:ola@eksempel.no" > san.ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key \
  -set_serial 0x00f1e2d3c4b5a6978877665544332211 -days 30 -extfile san.ext \
  -outform DER -out "$out/rsa_long_serial_many_names.der" 2>/dev/null

# Keys with algorithm parameters, and keys that are not RSA.
openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:1024 -nodes -keyout pss.key \
  -subj "/CN=PSS" -days 30 -outform DER -out "$out/rsa_pss.der" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ec.key \
  -subj "/CN=EC" -days 30 -outform DER -out "$out/ec_p256.der" 2>/dev/null
# Elliptic-curve keys the engine encrypts for, one with keyAgreement allowed
# and one for signing only, and a curve it refuses.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:secp384r1 -nodes -keyout ec384.key \
  -subj "/CN=EC 384" -addext "keyUsage=critical,keyAgreement" -days 30 -outform DER \
  -out "$out/ec_p384_key_agreement.der" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:secp521r1 -nodes -keyout ec521.key \
  -subj "/CN=EC 521" -addext "keyUsage=digitalSignature" -days 30 -outform DER \
  -out "$out/ec_p521_signing_only.der" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:secp256k1 -nodes -keyout k1.key \
  -subj "/CN=secp256k1" -days 30 -outform DER -out "$out/ec_secp256k1.der" 2>/dev/null
openssl req -x509 -newkey rsa:1024 -nodes -keyout sign.key -subj "/CN=Signing" \
  -addext "keyUsage=critical,digitalSignature,nonRepudiation" -days 30 -outform DER \
  -out "$out/rsa_signing_only.der" 2>/dev/null
openssl req -x509 -newkey ed25519 -nodes -keyout ed.key -subj "/CN=Ed25519" -days 30 \
  -outform DER -out "$out/ed25519.der" 2>/dev/null

# PEM, as many recipients' files come: one certificate, and two in one file
# after some text (the first is used).
openssl x509 -inform DER -in "$out/rsa_self_signed.der" -out "$out/rsa_self_signed.pem"
{ echo "Mottaker:"; cat ca.pem; openssl x509 -inform DER -in "$out/ec_p256.der"; } > "$out/two_in_one.pem"
