// TLS in front of a loopback stub, with certificates made for this run by
// OpenSSL (nothing is read from or written to the system's certificate
// store):
//
//   http_stub::Server plain;
//   http_stub::TlsFront tls(plain.Port());           // trusted certificate
//   PLT_HttpSetCaFile(http_stub::TestCa().CaFile()); // the client trusts the test authority
//   ... request tls.Url("/a") ...                     // "https://127.0.0.1:port/a"
//
// The test authority signs the certificates; each kind shows one fault a
// client must catch: an authority it does not know (SelfSigned), a
// certificate for clients only (WrongUsage), another host name (WrongName),
// a validity that ended (Expired), a signature that does not match
// (BadSignature). A Trusted certificate names localhost, 127.0.0.1 and ::1.
// `tls13_only` refuses every version below TLS 1.3.
//
// The front decrypts each connection and relays it to the target port on
// 127.0.0.1; what the target does (cuts, silence) reaches the client as it
// would over TLS.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace http_stub {

enum class CertKind { Trusted, SelfSigned, WrongUsage, WrongName, Expired, BadSignature };

class TestAuthority {
 public:
  // The PEM file of the authority (in a temporary folder of this run).
  const std::string& CaFile() const { return ca_file_; }
  // PEM of a certificate of that kind and of its private key.
  std::string CertPem(CertKind kind) const;
  std::string KeyPem() const;

  struct Impl;
  explicit TestAuthority(std::shared_ptr<Impl> impl);

 private:
  std::shared_ptr<Impl> impl_;
  std::string ca_file_;
};

// The run's authority, made on first use.
const TestAuthority& TestCa();

class TlsFront {
 public:
  explicit TlsFront(std::uint16_t target_port, CertKind kind = CertKind::Trusted, bool tls13_only = false);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  std::uint16_t Port() const;
  // "https://127.0.0.1:port" + path.
  std::string Url(std::string_view path = "/") const;
  // Handshakes that completed.
  int Handshakes() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace http_stub
