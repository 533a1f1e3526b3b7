/*
 * Builds, with OpenSSL, a throwaway P-256 authority and leaf certificates that each differ from a
 * good one in a single property, and runs a TLS server that decrypts each connection and relays
 * the plaintext to a loopback port. TestCa creates one TestAuthority on first use. Its Impl makes
 * all keys and certificates up front and writes the authority's PEM to a per-process temporary
 * folder, which its destructor deletes. A TlsFront loads the PEM of the chosen kind into an
 * SSL_CTX, then starts a listener whose callback, Serve, performs the handshake and hands the
 * socket to Relay.
 */
#include "tests/support/tls_stub.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "tests/support/stub_net_internal.h"

namespace http_stub {

namespace {

constexpr long kDay = 24 * 60 * 60;

// OpenSSL builds the extension from a config string, with issuer and subject set in the context so
// that "hash" and "keyid" values can be derived from their keys; a string OpenSSL rejects yields
// null, and that extension is silently left out.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// from and to are offsets in seconds from the current time, so {-kDay, 30 * kDay} is valid from a
// day ago for thirty days; a null san or eku omits that extension.
struct CertSpec {
  const char* cn;
  long from, to;  // seconds from now
  bool ca;
  const char* san;
  const char* eku;
};

X509* MakeCert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const CertSpec& spec) {
  // One counter is shared by every certificate this process makes; it is seeded with a random
  // value masked to 24 bits, and each call increments it atomically, so no two certificates of a
  // run share a serial.
  static std::atomic<long> serial{static_cast<long>(std::random_device{}() & 0xFFFFFF)};
  X509* x = X509_new();
  // Version value 2 denotes an X.509 v3 certificate, which is needed to carry the extensions
  // below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(x), spec.from);
  X509_gmtime_adj(X509_getm_notAfter(x), spec.to);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(spec.cn), -1, -1, 0);
  // Without an issuer, the certificate names itself as issuer and is signed with its own key; this
  // is how both the authority and the SelfSigned kind are made.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : x;
  AddExt(x, signer, NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExt(x, signer, NID_key_usage,
         spec.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  AddExt(x, signer, NID_subject_key_identifier, "hash");
  // The authority key identifier is taken from the issuer's subject key id, so it is added only
  // when a separate issuer exists.
  if (issuer) AddExt(x, signer, NID_authority_key_identifier, "keyid");
  if (spec.san) AddExt(x, signer, NID_subject_alt_name, spec.san);
  if (spec.eku) AddExt(x, signer, NID_ext_key_usage, spec.eku);
  X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256());
  return x;
}

// The pointer from BIO_get_mem_data points into the BIO's own buffer, so the text is copied into a
// string before the BIO is freed.
std::string Pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

// The same certificate with one bit of its signature turned.
X509* Tampered(X509* cert) {
  unsigned char* der = nullptr;
  int n = i2d_X509(cert, &der);
  // The DER encoding ends with the signature bit string, so flipping the low bit of the last byte
  // alters the signature while the certificate still parses.
  der[n - 1] ^= 0x01;
  const unsigned char* p = der;
  X509* out = d2i_X509(nullptr, &p, n);
  OPENSSL_free(der);
  return out;
}

}  // namespace

struct TestAuthority::Impl {
  EVP_PKEY* ca_key = nullptr;
  EVP_PKEY* leaf_key = nullptr;
  X509* ca = nullptr;
  std::map<CertKind, X509*> certs;
  std::filesystem::path folder;

  Impl() {
    // All leaves share one key, which is why KeyPem takes no kind.
    ca_key = EVP_EC_gen("P-256");
    leaf_key = EVP_EC_gen("P-256");
    ca = MakeCert(ca_key, nullptr, nullptr, {"VRK Test Authority", -kDay, 30 * kDay, true, nullptr, nullptr});
    const char* names = "DNS:localhost,IP:127.0.0.1,IP:::1";
    certs[CertKind::Trusted] =
        MakeCert(leaf_key, ca, ca_key, {"localhost", -kDay, 30 * kDay, false, names, "serverAuth"});
    certs[CertKind::SelfSigned] =
        MakeCert(leaf_key, nullptr, nullptr, {"localhost", -kDay, 30 * kDay, false, names, "serverAuth"});
    certs[CertKind::WrongUsage] =
        MakeCert(leaf_key, ca, ca_key, {"localhost", -kDay, 30 * kDay, false, names, "clientAuth"});
    certs[CertKind::WrongName] = MakeCert(leaf_key, ca, ca_key,
                                          {"other.invalid", -kDay, 30 * kDay, false, "DNS:other.invalid", "serverAuth"});
    // Valid from thirty days ago until one day ago.
    certs[CertKind::Expired] = MakeCert(leaf_key, ca, ca_key, {"localhost", -30 * kDay, -kDay, false, names, "serverAuth"});
    // Copied from Trusted, so it differs only in the signature.
    certs[CertKind::BadSignature] = Tampered(certs[CertKind::Trusted]);
    // The process id and a random number keep test processes running at the same time from sharing
    // a folder.
    folder = std::filesystem::temp_directory_path() / ("vrk_tls_" + std::to_string(getpid()) + "_" +
                                                       std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ca.pem") << Pem(ca);
  }
  ~Impl() {
    for (auto& [kind, cert] : certs) X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(ca_key);
    EVP_PKEY_free(leaf_key);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in a destructor.
    std::filesystem::remove_all(folder, ec);
  }
};

TestAuthority::TestAuthority(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {
  ca_file_ = (impl_->folder / "ca.pem").string();
}

// at throws for a kind missing from the map; the constructor fills all six.
std::string TestAuthority::CertPem(CertKind kind) const { return Pem(impl_->certs.at(kind)); }

std::string TestAuthority::KeyPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, impl_->leaf_key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

const TestAuthority& TestCa() {
  // A function-local static is built once, even with concurrent first calls, and is destroyed at
  // exit, which removes the folder.
  static const TestAuthority ca(std::make_shared<TestAuthority::Impl>());
  return ca;
}

struct TlsFront::State {
  SSL_CTX* ctx = nullptr;
  std::uint16_t target = 0;
  std::atomic<int> handshakes{0};
  std::unique_ptr<net::Listener> listener;

  void Serve(int fd) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    timeval tv{5, 0};
    // A five-second receive limit keeps a client that stalls in the handshake from holding this
    // connection forever.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      return;
    }
    ++handshakes;
    // A zero value removes the limit, so inside the relay an SSL_read on a partial record waits
    // instead of failing after five seconds.
    tv = timeval{0, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Each client gets its own connection to the target; if that connection fails, the TLS session
    // is shut down without relaying.
    int up = net::ConnectLoopback("127.0.0.1", target);
    if (up >= 0) Relay(ssl, fd, up);
    if (up >= 0) close(up);
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }

  void Relay(SSL* ssl, int fd, int up) {
    char buf[65536];
    for (;;) {
      if (listener->Stopping()) return;
      pollfd p[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
      // Bytes already decrypted and buffered in OpenSSL do not make the socket readable, so poll
      // is skipped while SSL_pending is positive; the 100 ms limit makes the loop check Stopping
      // regularly.
      int r = SSL_pending(ssl) > 0 ? 1 : poll(p, 2, 100);
      if (r < 0 && errno != EINTR) return;
      if (r <= 0) continue;
      if (SSL_pending(ssl) > 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) {
          // The client closed the connection or failed, so a half-close passes end of input on to
          // the target.
          shutdown(up, SHUT_WR);
          return;
        }
        if (!net::SendAll(up, std::string_view(buf, static_cast<std::size_t>(n)))) return;
      }
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = recv(up, buf, sizeof buf, 0);
        if (n <= 0) return;
        if (SSL_write(ssl, buf, static_cast<int>(n)) <= 0) return;
      }
    }
  }
};

// The certificate and key make a round trip through PEM, and the context keeps its own references,
// so the local copies are freed at once.
TlsFront::TlsFront(std::uint16_t target_port, CertKind kind, bool tls13_only) : state_(std::make_shared<State>()) {
  const TestAuthority& ca = TestCa();
  state_->target = target_port;
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  const std::string cert_pem = ca.CertPem(kind), key_pem = ca.KeyPem();
  BIO* cert_bio = BIO_new_mem_buf(cert_pem.c_str(), -1);
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(key_pem.c_str(), -1);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  if (tls13_only) SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
  state_->ctx = ctx;
  State* s = state_.get();
  // The callback holds a raw State pointer; this works because the destructor stops the listener
  // before anything in State is released.
  state_->listener = std::make_unique<net::Listener>(false, [s](int fd) { s->Serve(fd); });
}

TlsFront::~TlsFront() {
  state_->listener->Stop();
  // Freed only after Stop, because Serve uses ctx.
  SSL_CTX_free(state_->ctx);
}

std::uint16_t TlsFront::Port() const { return state_->listener->Port(); }

std::string TlsFront::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

int TlsFront::Handshakes() const { return state_->handshakes; }

}  // namespace http_stub
