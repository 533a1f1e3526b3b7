// The HTTP stack's certificate checks: one store of trusted authorities per
// process (the system's bundle, or the file PLT_HttpSetCaFile names), loaded
// once and shared by every TLS context; and the security flags, which
// excuse exactly the certificate errors they name.
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <mutex>
#include <string>

#include "platform/winhttp_internal.h"

namespace plt_http {

namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

std::mutex g_store_lock;
std::string g_ca_file;     // empty: the system's bundle
X509_STORE* g_store = nullptr;
bool g_store_loaded = false;

X509_STORE* LoadStore(const std::string& file) {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  std::string path = file;
  if (path.empty()) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    path = info && info->cainfo ? info->cainfo : kSystemBundle;
  }
  // A missing bundle leaves the store empty: every certificate is then
  // unknown, which the checks report as such.
  X509_STORE_load_file(store, path.c_str());
  return store;
}

int ExIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

bool Excused(int error, std::uint32_t flags) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return flags & SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    case X509_V_ERR_INVALID_PURPOSE:
      return flags & SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return flags & SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return flags & SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    default:
      return false;
  }
}

int Verify(int ok, X509_STORE_CTX* store_ctx) {
  if (ok) return 1;
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store_ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (!ssl) return 0;
  auto* flags = static_cast<std::uint32_t*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ExIndex()));
  if (!flags || !Excused(X509_STORE_CTX_get_error(store_ctx), *flags)) return 0;
  // The excused error must not stay as the chain's verdict either.
  X509_STORE_CTX_set_error(store_ctx, X509_V_OK);
  return 1;
}

}  // namespace

CURLcode SetUpTls(CURL*, void* ssl_ctx, void* request) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  auto* r = static_cast<Request*>(request);
  {
    std::lock_guard<std::mutex> lock(g_store_lock);
    if (!g_store_loaded) {
      g_store = LoadStore(g_ca_file);
      g_store_loaded = true;
    }
    if (!g_store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(ctx, g_store);
  }
  if (r->security_flags) {
    SSL_CTX_set_ex_data(ctx, ExIndex(), &r->security_flags);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, Verify);
  }
  return CURLE_OK;
}

}  // namespace plt_http

void PLT_HttpSetCaFile(std::string_view path) {
  using namespace plt_http;
  std::lock_guard<std::mutex> lock(g_store_lock);
  g_ca_file = std::string(path);
  if (g_store) X509_STORE_free(g_store);
  g_store = nullptr;
  g_store_loaded = false;
}
