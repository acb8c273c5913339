# Sourced by scripts/test.sh: a throw-away certificate for the local TLS peers of the tests,
# valid for localhost and 127.0.0.1. Tests trust it through their client's TLS configuration.
tls_dir="$VOXTREL_TEST_RUNTIME/tls"
mkdir -p "$tls_dir"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -keyout "$tls_dir/peer.key" -out "$tls_dir/peer.crt" 2>/dev/null
export VOXTREL_TEST_TLS_CERT="$tls_dir/peer.crt"
export VOXTREL_TEST_TLS_KEY="$tls_dir/peer.key"
